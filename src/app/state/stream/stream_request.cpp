/*
 * Turns the raw head of an HTTP/1.x request into a method, decoded path segments and a Range
 * value, then works out what a reply needs: the file id the path names, the content type for a
 * name and the bytes to send. headEnd() finds where the head stops, parseRequestHead() splits it,
 * and the resulting segments and range suit fileIdOf() and resolveRange(). The functions share no
 * state, and a malformed head or id gives nullopt.
 */
#include "app/state/stream/stream_request.h"

#include <algorithm>
#include <limits>

namespace norvel::stream {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters only, whatever the locale. The size test comes first because std::equal
// reads as many characters from b as a has.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2F" becomes 2 * 16 + 15 = 47, a slash. A '%' without two hex digits after it is kept as it
// stands, and so is '+'.
std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Decimal digits as a non-negative number; nothing when it does not fit.
std::optional<std::int64_t> decimal(std::string_view digits) {
  std::int64_t value = 0;
  for (const char c : digits) {
    const int digit = c - '0';
    // Tested before multiplying, as signed overflow is undefined. With value 922337203685477580 a
    // next digit of 7 still passes and gives the largest 64-bit number, while 8 is refused.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// The result is the length of the head with its blank line, so a body would start at that offset;
// nullopt means the blank line has not arrived yet.
std::optional<std::size_t> headEnd(std::string_view bytes) {
  const auto at = bytes.find("\r\n\r\n");
  if (at == std::string_view::npos) return std::nullopt;
  return at + 4;
}

std::optional<StreamRequest> parseRequestHead(std::string_view head) {
  auto lineEnd = head.find("\r\n");
  if (lineEnd == std::string_view::npos) return std::nullopt;
  const std::string_view requestLine = head.substr(0, lineEnd);
  const auto firstSpace = requestLine.find(' ');
  const auto lastSpace = requestLine.rfind(' ');
  // Equal positions mean a single space, so the target or the version is missing.
  if (firstSpace == std::string_view::npos || firstSpace == 0 || lastSpace == firstSpace) return std::nullopt;
  const std::string_view method = requestLine.substr(0, firstSpace);
  std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string_view version = requestLine.substr(lastSpace + 1);
  if (version.substr(0, 7) != "HTTP/1." || target.empty()) return std::nullopt;
  for (const char c : method) {
    if (c < 'A' || c > 'Z') return std::nullopt;
  }

  // An absolute target ("http://127.0.0.1:port/path") names its path after the authority.
  if (target.front() != '/') {
    const auto scheme = target.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const auto path = target.find('/', scheme + 3);
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
  }
  // The target starts with '/' here and the cut falls after it, so at least "/" remains and
  // substr(1) below is in range.
  if (const auto query = target.find_first_of("?#"); query != std::string_view::npos) {
    target = target.substr(0, query);
  }

  StreamRequest request;
  request.method = std::string(method);
  std::string_view rest = target.substr(1);
  if (!rest.empty() || target.size() > 1) {
    while (true) {
      const auto slash = rest.find('/');
      // Split first and decoded after, so an encoded slash stays inside its segment: "/a%2Fb/c"
      // gives "a/b" and "c". Empty segments are kept, and "/" alone gives none.
      request.segments.push_back(percentDecoded(rest.substr(0, slash)));
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }

  bool haveRange = false;
  std::string_view headers = head.substr(lineEnd + 2);
  while (!headers.empty()) {
    lineEnd = headers.find("\r\n");
    const std::string_view line = headers.substr(0, lineEnd);
    headers = lineEnd == std::string_view::npos ? std::string_view() : headers.substr(lineEnd + 2);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    // The first Range header wins; later ones are still checked for a colon but not stored.
    if (!haveRange && equalsIgnoringCase(line.substr(0, colon), "range")) {
      request.range = std::string(trimmed(line.substr(colon + 1)));
      haveRange = true;
    }
  }
  return request;
}

// The path must be exactly the secret and a name, whose part before the first dot is the id:
// "-12.mp4" gives -12.
std::optional<std::int64_t> fileIdOf(const std::vector<std::string>& segments, std::string_view secret) {
  if (segments.size() != 2 || segments[0] != secret) return std::nullopt;
  std::string_view name = segments[1];
  name = name.substr(0, name.find('.'));
  bool negative = false;
  if (!name.empty() && (name.front() == '+' || name.front() == '-')) {
    negative = name.front() == '-';
    name.remove_prefix(1);
  }
  if (name.empty() || !std::all_of(name.begin(), name.end(), isDigit)) return std::nullopt;
  const auto value = decimal(name);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

std::string contentTypeOf(std::string_view name) {
  const auto dot = name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
  // Only lowercase letters and digits pass, so "a.mp4" gives "video/mp4" while "a.MP4" falls back
  // to the general type. A name without a dot counts as an extension itself.
  const bool plain = !extension.empty() && std::all_of(extension.begin(), extension.end(),
                                                       [](char c) { return isDigit(c) || (c >= 'a' && c <= 'z'); });
  return plain ? "video/" + std::string(extension) : std::string("application/octet-stream");
}

// Both ends are inclusive. For a size of 1000, "bytes=200-" gives 200 to 999, "bytes=-300" gives
// 700 to 999 and "bytes=900-5000" is cut to 900 to 999. Without a usable range the whole file is
// chosen and partial stays unset.
ByteRange resolveRange(std::string_view header, std::int64_t size) {
  ByteRange range;
  std::string_view startDigits;
  std::string_view endDigits;
  // Takes the first well-formed range and ignores the rest, so "bytes=0-9,20-29" gives 0 to 9.
  for (auto at = header.find("bytes="); at != std::string_view::npos; at = header.find("bytes=", at + 1)) {
    std::size_t i = at + 6;
    const std::size_t startFrom = i;
    while (i < header.size() && isDigit(header[i])) ++i;
    if (i >= header.size() || header[i] != '-') continue;
    startDigits = header.substr(startFrom, i - startFrom);
    const std::size_t endFrom = ++i;
    while (i < header.size() && isDigit(header[i])) ++i;
    endDigits = header.substr(endFrom, i - endFrom);
    // "bytes=-" names no byte at all: a range that is not valid is ignored.
    if (startDigits.empty() && endDigits.empty()) continue;
    range.partial = true;
    break;
  }
  if (!range.partial) {
    if (size <= 0) return range;
    range.satisfiable = true;
    range.start = 0;
    range.end = size - 1;
    return range;
  }
  if (size <= 0) return range;

  if (startDigits.empty()) {
    // A suffix: the last N bytes, the whole file when it is shorter; none at all is not
    // satisfiable.
    const std::optional<std::int64_t> length = decimal(endDigits);
    if (length && *length == 0) return range;
    range.satisfiable = true;
    // A suffix length too large for 64 bits exceeds any size, so it also means the whole file.
    range.start = length ? std::max<std::int64_t>(0, size - *length) : 0;
    range.end = size - 1;
    return range;
  }
  const std::optional<std::int64_t> start = decimal(startDigits);
  std::optional<std::int64_t> end = endDigits.empty() ? std::optional<std::int64_t>(size - 1) : decimal(endDigits);
  if (!start || !end) return range;
  end = std::min(*end, size - 1);
  // Also catches a start past the end of the file: "bytes=1000-" on 1000 bytes compares 1000 with
  // 999 and stays partial but not satisfiable.
  if (*start > *end) return range;
  range.satisfiable = true;
  range.start = *start;
  range.end = *end;
  return range;
}

}  // namespace norvel::stream
