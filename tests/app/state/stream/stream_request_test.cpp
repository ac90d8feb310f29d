/*
 * Checks the pure functions that turn the text of an HTTP request into an answer about one file.
 * They build on each other: the parser yields method, path segments and range text; the segments
 * give the file id once the secret matches; the last segment gives the content type; and the range
 * text is resolved against the file size. No socket or file is involved, so the edge cases sit in
 * tables of input and expected result.
 */
#include "app/state/stream/stream_request.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace norvel::stream {
namespace {

TEST(StreamRequest, ReadsMethodPathSegmentsAndTheFirstRangeHeader) {
  // The query after "?" belongs to no segment. Of the two range headers, which differ in case, the
  // first one counts.
  const auto request =
      parseRequestHead("GET /abc/12.mp4?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=5-\r\nrange: bytes=9-\r\n\r\n");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->segments, (std::vector<std::string>{"abc", "12.mp4"}));
  EXPECT_EQ(request->range, "bytes=5-");

  // A full address as target loses its scheme and host, and %62 is decoded to "b", giving "abc". A
  // missing range header reads as an empty string.
  const auto absolute = parseRequestHead("HEAD http://127.0.0.1:9/a%62c/7 HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(absolute);
  EXPECT_EQ(absolute->segments, (std::vector<std::string>{"abc", "7"}));
  EXPECT_EQ(absolute->range, "");

  // In turn: empty input, no target, no version, a foreign protocol, a lower-case method, a header
  // line without a colon, and a path without its leading slash.
  for (const char* bad : {"", "GET\r\n\r\n", "GET /a\r\n\r\n", "GET /a SPDY/3\r\n\r\n", "get /a HTTP/1.1\r\n\r\n",
                          "GET /a HTTP/1.1\r\nno colon\r\n\r\n", "GET a HTTP/1.1\r\n\r\n"}) {
    EXPECT_FALSE(parseRequestHead(bad)) << bad;
  }
}

// The id is the text before the first dot and must be a whole signed 64-bit number: "12.x.y" gives
// 12, "12a" gives nothing, and twenty nines overflow to nothing. An empty third segment still
// counts as a segment.
TEST(StreamRequest, TheFileIdNeedsTheSecretAndExactlyTwoSegments) {
  struct Case {
    std::vector<std::string> segments;
    std::optional<std::int64_t> id;
  };
  const Case cases[] = {
      {{"s3cret", "12.mp4"}, 12},
      {{"s3cret", "12"}, 12},
      {{"s3cret", "12.x.y"}, 12},
      {{"s3cret", "-4.mp4"}, -4},
      {{"wrong", "12.mp4"}, std::nullopt},
      {{"s3cret"}, std::nullopt},
      {{"s3cret", "12.mp4", ""}, std::nullopt},
      {{"s3cret", "a12.mp4"}, std::nullopt},
      {{"s3cret", ".mp4"}, std::nullopt},
      {{"s3cret", "12a.mp4"}, std::nullopt},
      {{"s3cret", "99999999999999999999.mp4"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // back() on an empty vector is undefined, hence the check for the row without segments.
    EXPECT_EQ(fileIdOf(c.segments, "s3cret"), c.id) << (c.segments.empty() ? "" : c.segments.back());
  }
}

// The part after the last dot is used, or the whole name when there is no dot, so "12" becomes
// "video/12". A line break must not get through, since it would end the header the type is written
// into.
TEST(StreamRequest, ContentTypesAreBuiltOnlyFromPlainExtensions) {
  EXPECT_EQ(contentTypeOf("12.mp4"), "video/mp4");
  EXPECT_EQ(contentTypeOf("12.a.webm"), "video/webm");
  EXPECT_EQ(contentTypeOf("12"), "video/12");
  EXPECT_EQ(contentTypeOf("12.mp4\r\nset-cookie: x"), "application/octet-stream");
  EXPECT_EQ(contentTypeOf("12.MP4"), "application/octet-stream");
  EXPECT_EQ(contentTypeOf("12."), "application/octet-stream");
  EXPECT_EQ(contentTypeOf("12.m p4"), "application/octet-stream");
}

TEST(StreamRequest, RangesResolveAgainstTheFileSize) {
  // `start` and `end` are both inclusive, so a whole file of 1000 bytes is 0 to 999.
  struct Case {
    const char* header;
    std::int64_t size;
    bool partial, satisfiable;
    std::int64_t start, end;
  };
  // A suffix of 100 starts at 1000 - 100 = 900. Text that holds no usable range is ignored and
  // gives the whole file, whereas a range that cannot be met is partial but unsatisfiable. For the
  // largest size the last byte is at the maximum minus 1, so a start at the maximum lies just
  // outside.
  const Case cases[] = {
      {"", 1000, false, true, 0, 999},
      {"bytes=100-", 1000, true, true, 100, 999},
      {"bytes=100-5000", 1000, true, true, 100, 999},
      // A suffix is the last N bytes; one longer than the file is the whole file.
      {"bytes=-100", 1000, true, true, 900, 999},
      {"bytes=-1", 1000, true, true, 999, 999},
      {"bytes=-5000", 1000, true, true, 0, 999},
      {"bytes=-99999999999999999999", 1000, true, true, 0, 999},
      {"bytes=-0", 1000, true, false, 0, -1},
      {"bytes=-", 1000, false, true, 0, 999},
      {"bytes=-10", 0, true, false, 0, -1},
      {"bytes=0-0", 1000, true, true, 0, 0},
      {"bytes=999-", 1000, true, true, 999, 999},
      {"bytes=1000-", 1000, true, false, 0, -1},
      {"bytes=7-3", 1000, true, false, 0, -1},
      {"x bytes=a-1, bytes=3-4", 1000, true, true, 3, 4},
      {"items=1-2", 1000, false, true, 0, 999},
      {"bytes=", 1000, false, true, 0, 999},
      {"", 0, false, false, 0, -1},
      {"bytes=0-", 0, true, false, 0, -1},
      {"bytes=99999999999999999999-", 1000, true, false, 0, -1},
      {"bytes=0-99999999999999999999", 1000, true, false, 0, -1},
      {"bytes=9223372036854775807-", std::numeric_limits<std::int64_t>::max(), true, false, 0, -1},
      {"bytes=9223372036854775806-", std::numeric_limits<std::int64_t>::max(), true, true,
       std::numeric_limits<std::int64_t>::max() - 1, std::numeric_limits<std::int64_t>::max() - 1},
  };
  for (const auto& c : cases) {
    const auto range = resolveRange(c.header, c.size);
    EXPECT_EQ(range.partial, c.partial) << c.header;
    EXPECT_EQ(range.satisfiable, c.satisfiable) << c.header << " of " << c.size;
    // For unsatisfiable rows the 0 and -1 in the table are only placeholders and are not compared.
    if (c.satisfiable) {
      EXPECT_EQ(range.start, c.start) << c.header;
      EXPECT_EQ(range.end, c.end) << c.header;
    }
  }
}

}  // namespace
}  // namespace norvel::stream
