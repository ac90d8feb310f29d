#pragma once

#include <QPainterPath>

#include <string_view>

namespace norvel {

// The path of an SVG path text using the M, L, C and Z commands (either case: lower case is
// relative). Numbers of other commands are read as numbers of the current one. The text is
// TDLib's, but it is read as outside input: it ends, with the path built so far, where it
// stops making sense — a command that runs out of numbers, a number after a close (no command
// takes it), a number or point too large for a path to hold (1e128 and beyond). Filled with
// the non-zero rule.
QPainterPath parseSvgPath(std::string_view text);

// `path` filled with the non-zero rule; an empty path is left as it is (setting the rule would
// give it an element of its own).
QPainterPath withNonZeroFill(QPainterPath path);

}  // namespace norvel
