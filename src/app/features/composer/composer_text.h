#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the composer does to text on its own, without an account or a view: cutting a long
// text into messages, keeping the formatting of an edited message that its Markdown form
// cannot hold, finding the first link and telling videos from photos by name. Plain
// functions, any thread. Positions and lengths are UTF-16 code units, as TDLib counts them.
namespace norvel {

// The most UTF-16 code units TDLib takes in one text message.
inline constexpr int kMessagePieceLimit = 4096;

// `text` in pieces of at most `limit` units, in order. A piece that has to be cut ends after
// its last line break, else after its last white space, else at the last grapheme boundary
// (so a surrogate pair, a flag or a joined emoji is never split); a single grapheme longer
// than `limit` is cut before the unit that would end on a high surrogate. Pieces of white
// space only are left out; an empty or blank text gives no pieces.
QStringList splitMessageText(const QString& text, int limit = kMessagePieceLimit);

// `edited` (what the user's edit of `original` parses to) with the entities of `original`
// that the Markdown form put into the input could not carry: underline, custom emoji, block
// quotes, date-times, formatting nested in other formatting, and the language of a code
// block. Each is moved through the common prefix and suffix of the two plain texts: text
// before a change keeps its place, text after it shifts with it, and characters replaced in
// the change keep the entity. An entity whose characters were all deleted is dropped.
std::shared_ptr<const td_api::FormattedText> carryEntities(const td_api::FormattedText& original,
                                                          std::shared_ptr<const td_api::FormattedText> edited);

// The first link in `text`: "http://", "https://", the network's short-link host followed by
// "/" or "www." (any case), each followed by at least one character that is not white space.
std::optional<QString> firstLink(const QString& text);

// Whether a picked file goes as a video: its name ends with .mp4, .mov, .mkv, .webm or .3gp
// in any case. Every other file goes as a photo.
bool isVideoPath(const QString& path);

}  // namespace norvel
