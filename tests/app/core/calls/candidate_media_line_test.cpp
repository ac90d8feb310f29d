#include "app/core/calls/candidate_media_line.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace norvel {
namespace {

using Json = nlohmann::json;

TEST(SdpMediaIds, OneEntryPerMediaLineInOrder) {
  const QString sdp = QStringLiteral(
      "v=0\r\na=mid:session-level\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=sendrecv\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
      "a=mid:data\r\na=mid:second\r\n");
  EXPECT_EQ(sdpMediaIds(sdp), (QStringList{"0", "", "data"}));
  EXPECT_TRUE(sdpMediaIds(QString()).isEmpty());
}

// The session has three m-lines with the media ids "0", "1" and "data". The numbers are
// written as JSON texts so that the parser, not the compiler, makes them.
TEST(CandidateMediaLine, OnlyAWholeIndexInRangeCountsElseTheMidElseNothing) {
  const QStringList mids = {"0", "1", "data"};
  struct Case {
    const char* message;
    std::optional<int> line;
  };
  const Case cases[] = {
      {R"({"mline":1,"mid":"0"})", 1},  // a valid index wins over the mid
      {R"({"mline":0})", 0},
      {R"({"mline":2,"mid":"nope"})", 2},
      {R"({"mline":1e300,"mid":"1"})", 1},  // far beyond any int: the mid decides
      {R"({"mline":1e300})", std::nullopt},
      {R"({"mline":4294967296,"mid":"data"})", 2},  // 2^32 would wrap to 0 as an int
      {R"({"mline":4294967296})", std::nullopt},
      {R"({"mline":18446744073709551615})", std::nullopt},
      {R"({"mline":-1,"mid":"1"})", 1},
      {R"({"mline":-1})", std::nullopt},
      {R"({"mline":1.5,"mid":"0"})", 0},  // not truncated to 1
      {R"({"mline":1.5})", std::nullopt},
      {R"({"mline":1.0})", std::nullopt},  // a fraction in form
      {R"({"mline":"1"})", std::nullopt},  // a text is no index
      {R"({"mline":"1","mid":"1"})", 1},
      {R"({"mline":3,"mid":"data"})", 2},          // out of range, a valid mid
      {R"({"mline":3,"mid":"7"})", std::nullopt},  // out of range, an unknown mid
      {R"({"mline":null,"mid":"1"})", 1},
      {R"({"mline":true,"mid":"1"})", 1},
      {R"({"mid":"0"})", 0},
      {R"({"mid":""})", std::nullopt},
      {R"({"mid":1})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([1])", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(candidateMediaLine(Json::parse(c.message), mids), c.line) << c.message;
  }
}

TEST(CandidateMediaLine, NoMediaLinesMeansNoPlace) {
  EXPECT_EQ(candidateMediaLine(Json::parse(R"({"mline":0,"mid":"0"})"), {}), std::nullopt);
  // A section without a media id is reached by its index only.
  EXPECT_EQ(candidateMediaLine(Json::parse(R"({"mid":""})"), {"", "1"}), std::nullopt);
  EXPECT_EQ(candidateMediaLine(Json::parse(R"({"mline":0})"), {"", "1"}), 0);
}

}  // namespace
}  // namespace norvel
