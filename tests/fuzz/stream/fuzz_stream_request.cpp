// Arbitrary bytes as a request head and as a range header: the parser never crashes, a
// satisfiable range always lies inside the file, and no content type carries request text
// other than a plain extension.
#include "app/state/stream/stream_request.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkRange(std::string_view header, std::int64_t size) {
  const auto range = norvel::stream::resolveRange(header, size);
  if (range.satisfiable) {
    check(size > 0);
    check(range.start >= 0 && range.start <= range.end && range.end < size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  // The first eight bytes choose the file size, small or large.
  std::int64_t size = 0;
  if (length >= 8) {
    std::memcpy(&size, data, 8);
    if (size < 0) size = -(size + 1);
    if (data[0] & 1) size %= 4096;
    data += 8;
    length -= 8;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data), length);
  checkRange(bytes, size);

  const auto end = norvel::stream::headEnd(bytes);
  const auto request = norvel::stream::parseRequestHead(end ? bytes.substr(0, *end) : bytes);
  if (!request) return 0;
  checkRange(request->range, size);
  (void)norvel::stream::fileIdOf(request->segments, "0123456789abcdefghijklmn");
  if (request->segments.size() == 2) {
    const std::string type = norvel::stream::contentTypeOf(request->segments[1]);
    for (const char c : type) check((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-');
  }
  return 0;
}
