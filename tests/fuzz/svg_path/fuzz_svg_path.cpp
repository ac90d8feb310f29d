// Arbitrary bytes as the SVG path text of a sticker outline: the parser ends (libFuzzer's time
// limit catches a loop), every point it adds is finite, and the path holds no more elements
// than the text could have asked for (each command letter or pair of numbers adds at most a
// move and a close, a curve three elements for six numbers).
#include "app/widgets/svg_path.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const QPainterPath path = norvel::parseSvgPath(text);
  check(static_cast<std::size_t>(path.elementCount()) <= 2 * size + 2);
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    check(std::isfinite(e.x) && std::isfinite(e.y));
  }
  // The same text gives the same path.
  check(norvel::parseSvgPath(text) == path);
  return 0;
}
