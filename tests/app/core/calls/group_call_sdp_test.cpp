#include "app/core/calls/group_call_sdp.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

const char* kOffer =
    "v=0\n"
    "o=- 4611 2 IN IP4 127.0.0.1\n"
    "s=-\n"
    "\n"
    "a=group:BUNDLE 0 1\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
    "a=ice-ufrag:uF1\n"
    "a=ice-pwd:pW1\n"
    "a=fingerprint:sha-256 AB:CD:EF\n"
    "a=fingerprint:sha-1 11:22\n"
    "a=mid:0\n"
    "a=extmap:5 urn:ietf:params:rtp-hdrext:ssrc-audio-level vad=on\n"
    "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\n"
    "a=extmap:7/sendrecv http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\n"
    "a=extmap:9 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\n"
    "a=ssrc:3000000000 cname:x\n"
    "a=ssrc:17 cname:y\n"
    "a=ice-ufrag:later\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
    "a=mid:1\n";

QString withCrLf(const char* text) { return QString::fromLatin1(text).replace("\n", "\r\n"); }

TEST(GroupCallSdpTest, NormalizedOfferKeepsKnownExtensionsWithFixedIds) {
  const QString expected = withCrLf(
      "v=0\n"
      "o=- 4611 2 IN IP4 127.0.0.1\n"
      "s=-\n"
      "a=group:BUNDLE 0 1\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
      "a=ice-ufrag:uF1\n"
      "a=ice-pwd:pW1\n"
      "a=fingerprint:sha-256 AB:CD:EF\n"
      "a=fingerprint:sha-1 11:22\n"
      "a=mid:0\n"
      "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\n"
      "a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\n"
      "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\n"
      "a=ssrc:3000000000 cname:x\n"
      "a=ssrc:17 cname:y\n"
      "a=ice-ufrag:later\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
      "a=mid:1\n");
  EXPECT_EQ(normalizeOfferExtmaps(kOffer), expected);
  EXPECT_EQ(normalizeOfferExtmaps(withCrLf(kOffer)), expected);
  EXPECT_THROW(normalizeOfferExtmaps("v=0\na=extmap:1\n"), std::out_of_range);
}

TEST(GroupCallSdpTest, LocalOfferTakesFirstValuesAndEveryMid) {
  for (const QString& offer : {QString::fromLatin1(kOffer), withCrLf(kOffer)}) {
    const LocalOfferInfo info = parseLocalOffer(offer);
    EXPECT_EQ(info.ufrag, "uF1");
    EXPECT_EQ(info.pwd, "pW1");
    EXPECT_EQ(info.hash, "sha-256");
    EXPECT_EQ(info.fingerprint, "AB:CD:EF");
    EXPECT_EQ(info.ssrc, 3000000000LL);
    EXPECT_EQ(info.mids, (QStringList{"0", "1"}));
  }
}

TEST(GroupCallSdpTest, LocalOfferFailures) {
  const QString complete = "a=ice-ufrag:u\na=ice-pwd:p\na=fingerprint:sha-256 F\na=ssrc:1 c\n";
  for (const char* missing : {"a=ice-ufrag:u\n", "a=ice-pwd:p\n", "a=fingerprint:sha-256 F\n", "a=ssrc:1 c\n"}) {
    QString offer = complete;
    offer.remove(QString::fromLatin1(missing));
    try {
      parseLocalOffer(offer);
      ADD_FAILURE() << missing;
    } catch (const SdpFormatError& error) {
      EXPECT_STREQ(error.what(), "local offer misses ICE, DTLS or SSRC data");
    }
  }
  for (const char* ssrc : {"a=ssrc: c\n", "a=ssrc:12x c\n", "a=ssrc:\n"}) {
    QString offer = complete;
    offer.replace("a=ssrc:1 c\n", QString::fromLatin1(ssrc));
    EXPECT_THROW(parseLocalOffer(offer), std::invalid_argument) << ssrc;
  }
}

TEST(GroupCallSdpTest, SignedSsrc) {
  struct Case {
    std::int64_t in, out;
  };
  for (const Case& c : {Case{123456, 123456}, Case{3000000000LL, -1294967296LL},
                        Case{2147483647LL, 2147483647LL}, Case{2147483648LL, -2147483648LL},
                        Case{4294967295LL, -1}, Case{4294967296LL, 0}}) {
    EXPECT_EQ(signedSsrc(c.in), c.out) << c.in;
  }
}

TEST(GroupCallSdpTest, JoinPayloadIsCompactWithKeysInOrder) {
  const LocalOfferInfo info = parseLocalOffer(kOffer);
  EXPECT_EQ(buildJoinPayload(info),
            R"({"ufrag":"uF1","pwd":"pW1","fingerprints":[{"hash":"sha-256","setup":"passive","fingerprint":"AB:CD:EF"}],"ssrc":-1294967296})");
  LocalOfferInfo quoted = info;
  quoted.ufrag = "a\"b";
  quoted.ssrc = 5;
  EXPECT_TRUE(buildJoinPayload(quoted).startsWith(R"({"ufrag":"a\"b","pwd")"));
  EXPECT_TRUE(buildJoinPayload(quoted).endsWith(R"("ssrc":5})"));
}

const char* kJoinAnswer = R"({"transport":{"ufrag":"sU","pwd":"sP","extra":1,
  "fingerprints":[{"hash":"sha-256","setup":"active","fingerprint":"01:02"},
                  {"fingerprint":"03:04","hash":"sha-512"}],
  "candidates":[
    {"foundation":"1","component":1,"protocol":"udp","priority":2130706431,"ip":"10.0.0.1","port":"32000","type":"host","generation":"0"},
    {"foundation":"2","component":1,"protocol":"udp","priority":1694498815,"ip":"1.2.3.4","port":32001,"type":"srflx","rel-addr":"10.0.0.1","rel-port":"32000"},
    {"foundation":"3","component":1,"protocol":"tcp","priority":1,"ip":"10.0.0.1","port":443,"type":"host","tcptype":"passive","generation":null,"rel-addr":null},
    {"foundation":"4","protocol":"udp","priority":5,"ip":"::1","port":1,"type":"host","generation":2}
  ]},"other":true})";

TEST(GroupCallSdpTest, JoinAnswerTransportAndCandidateLines) {
  const GroupJoinTransport transport = GroupJoinTransport::parse(kJoinAnswer);
  EXPECT_EQ(transport.ufrag, "sU");
  EXPECT_EQ(transport.pwd, "sP");
  EXPECT_EQ(transport.fingerprints,
            (std::vector<GroupJoinFingerprint>{{"01:02", "sha-256"}, {"03:04", "sha-512"}}));
  EXPECT_EQ(transport.candidates,
            (QStringList{
                "candidate:1 1 udp 2130706431 10.0.0.1 32000 typ host generation 0",
                "candidate:2 1 udp 1694498815 1.2.3.4 32001 typ srflx raddr 10.0.0.1 rport 32000 generation 0",
                "candidate:3 1 tcp 1 10.0.0.1 443 typ host tcptype passive generation 0",
                "candidate:4 null udp 5 ::1 1 typ host generation 2",
            }));
}

TEST(GroupCallSdpTest, JoinAnswerTypeErrors) {
  for (const char* answer : {
           "not json", "[]", R"({"other":{}})", R"({"transport":1})",
           R"({"transport":{"pwd":"p","fingerprints":[],"candidates":[]}})",
           R"({"transport":{"ufrag":1,"pwd":"p","fingerprints":[],"candidates":[]}})",
           R"({"transport":{"ufrag":"u","pwd":"p","candidates":[]}})",
           R"({"transport":{"ufrag":"u","pwd":"p","fingerprints":[{"hash":"h"}],"candidates":[]}})",
           R"({"transport":{"ufrag":"u","pwd":"p","fingerprints":[],"candidates":{}}})",
           R"({"transport":{"ufrag":"u","pwd":"p","fingerprints":[],"candidates":["c"]}})",
       }) {
    EXPECT_THROW(GroupJoinTransport::parse(answer), JoinAnswerTypeError) << answer;
  }
}

TEST(GroupCallSdpTest, RemoteAnswerGolden) {
  GroupJoinTransport transport;
  transport.ufrag = "sU";
  transport.pwd = "sP";
  transport.fingerprints = {{"01:02", "sha-256"}, {"03:04", "sha-512"}};
  transport.candidates = {"candidate:1 1 udp 9 10.0.0.1 1 typ host generation 0"};
  const QMap<QString, std::int64_t> ssrcs = {{"1", 3000000000LL}, {"0", 77}};
  const QString section =
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
      "c=IN IP4 0.0.0.0\n"
      "a=rtcp:9 IN IP4 0.0.0.0\n"
      "a=ice-ufrag:sU\n"
      "a=ice-pwd:sP\n"
      "a=fingerprint:sha-256 01:02\n"
      "a=fingerprint:sha-512 03:04\n"
      "a=setup:active\n"
      "a=mid:%1\n"
      "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\n"
      "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\n"
      "a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\n"
      "a=rtcp-mux\n"
      "a=rtpmap:111 opus/48000/2\n"
      "a=fmtp:111 minptime=10;useinbandfec=1\n"
      "a=rtcp-fb:111 transport-cc\n";
  QString expected =
      QString("v=0\no=- 1 3 IN IP4 0.0.0.0\ns=-\nt=0 0\na=group:BUNDLE 0 1 2\n") +
       section.arg("0") + "a=recvonly\n" +
       "a=candidate:1 1 udp 9 10.0.0.1 1 typ host generation 0\na=end-of-candidates\n" +
       section.arg("1") + "a=sendonly\na=msid:audio3000000000 audio3000000000\n" +
       "a=ssrc:3000000000 cname:audio3000000000\n" + section.arg("2") + "a=inactive\n";
  expected.replace("\n", "\r\n");
  EXPECT_EQ(buildRemoteAnswer({"0", "1", "2"}, "0", ssrcs, transport, 3), expected);

  const QString single = buildRemoteAnswer({"0"}, "0", {}, transport, 1);
  EXPECT_TRUE(single.startsWith("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\nm=audio"));
  EXPECT_TRUE(single.endsWith("a=recvonly\r\na=candidate:1 1 udp 9 10.0.0.1 1 typ host generation 0\r\n"
                              "a=end-of-candidates\r\n"));
}

}  // namespace
}  // namespace norvel
