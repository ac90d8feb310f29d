#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The request side of the media stream server's HTTP/1.1, free of sockets and of Qt, so that
// every rule can be tried on arbitrary bytes. Plain functions, safe on any thread.
namespace norvel::stream {

// The request head ends with an empty line; a head longer than this is refused.
inline constexpr std::size_t kMaxHeadSize = 16 * 1024;

struct StreamRequest {
  std::string method;  // as sent: "GET", "HEAD", ...
  // The path of the target, split at "/" and percent-decoded; the query is dropped.
  std::vector<std::string> segments;
  std::string range;  // the "range" header's value, empty when absent
};

// Where the head ends in `bytes`: the index just past its empty line, or nothing when the
// empty line has not arrived yet.
std::optional<std::size_t> headEnd(std::string_view bytes);

// Reads a complete request head (request line and header lines, up to the empty line).
// Nothing for a head that is not HTTP/1.x.
std::optional<StreamRequest> parseRequestHead(std::string_view head);

// The file id of a path "/<secret>/<id>[.<anything>]", or nothing when the path has not
// exactly two segments, the first is not `secret` or the second does not begin with a
// decimal integer (optional sign) that fits in 64 bits.
std::optional<std::int64_t> fileIdOf(const std::vector<std::string>& segments, std::string_view secret);

// The content type of a file name: "video/" and the text after its last ".", or after
// nothing when it has none, when that text is made of [a-z0-9] only;
// "application/octet-stream" for anything else, so that request text never shapes a header.
std::string contentTypeOf(std::string_view name);

struct ByteRange {
  bool partial = false;  // the request named a range: answer 206
  bool satisfiable = false;
  std::int64_t start = 0;  // first byte, within the file when satisfiable
  std::int64_t end = -1;   // last byte, within the file when satisfiable
};

// Resolves the first "bytes=<first>-<last>" found anywhere in `header` against a file of
// `size` bytes: an empty last byte, or one beyond the file, means the file's last; "bytes=-N"
// is a suffix, the last N bytes (the whole file when it is shorter). A first or last byte that
// does not fit in 64 bits, an empty file, a first byte after the last and an empty suffix ("bytes=-0") are not
// satisfiable (416); "bytes=-", which names no byte, is no range at all.
ByteRange resolveRange(std::string_view header, std::int64_t size);

}  // namespace norvel::stream
