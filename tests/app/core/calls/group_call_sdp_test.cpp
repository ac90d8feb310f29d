/*
 * Checks both directions of the SDP exchange of a group call. The local offer is normalized, read
 * by parseLocalOffer() and turned into the JSON join payload; the JSON join answer is parsed into
 * a GroupJoinTransport, from which buildRemoteAnswer() writes the SDP answer. kOffer feeds the
 * first direction and joinAnswer() the second, with many tests changing one value in a copy of
 * that answer. The parsed values end up inside SDP lines, where a line break within a value would
 * start a line of its own, hence the many cases on their grammar.
 */
#include "app/core/calls/group_call_sdp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>

namespace norvel {
namespace {

// The tests rely on the irregular spots of this offer: a blank line, extension lines with a
// direction or a trailing attribute, one extension that is dropped, and repeated fingerprint, ssrc
// and ice-ufrag lines. The second section has only a mid.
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

// The text must hold bare line feeds; one that already had CRLF would end up with a doubled
// carriage return.
QString withCrLf(const char* text) { return QString::fromLatin1(text).replace("\n", "\r\n"); }

TEST(GroupCallSdpTest, NormalizedOfferKeepsKnownExtensionsWithFixedIds) {
  // Ids follow the extension, not the offer: 5 becomes 1, 9 becomes 2 and 7 becomes 3, while the
  // lines keep their places, so 3 comes before 2. The sdes:mid line and the blank line are gone,
  // and "/sendrecv" and "vad=on" are cut off.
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
  // Either line ending is accepted as input, and the output has CRLF in both cases.
  EXPECT_EQ(normalizeOfferExtmaps(withCrLf(kOffer)), expected);
  // An extmap line with an id but no URI is an error, not a line to skip.
  EXPECT_THROW(normalizeOfferExtmaps("v=0\na=extmap:1\n"), std::out_of_range);
}

TEST(GroupCallSdpTest, LocalOfferTakesFirstValuesAndEveryMid) {
  for (const QString& offer : {QString::fromLatin1(kOffer), withCrLf(kOffer)}) {
    // For repeated lines the first one counts: uF1 and not "later", sha-256 and not sha-1,
    // 3000000000 and not 17. The mids are gathered from all sections instead.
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
  // The smallest offer that parses: each of its four lines is needed, as the loop below shows by
  // removing them one at a time.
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
  // The ssrc line is present but its number is empty or has letters behind the digits, which is
  // reported as std::invalid_argument and not as missing data.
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
  // The low 32 bits are read as a signed number. 3000000000 lies above 2147483647, so it becomes
  // 3000000000 - 4294967296 = -1294967296; 2^31 is the first value to turn negative, and 2^32 has
  // no low bits left, which gives 0.
  for (const Case& c : {Case{123456, 123456}, Case{3000000000LL, -1294967296LL}, Case{2147483647LL, 2147483647LL},
                        Case{2147483648LL, -2147483648LL}, Case{4294967295LL, -1}, Case{4294967296LL, 0}}) {
    EXPECT_EQ(signedSsrc(c.in), c.out) << c.in;
  }
}

TEST(GroupCallSdpTest, JoinPayloadIsCompactWithKeysInOrder) {
  const LocalOfferInfo info = parseLocalOffer(kOffer);
  // Comparing the raw text pins the key order and the absence of spaces, which a comparison of
  // parsed JSON would not notice. The ssrc appears in its signed form, though LocalOfferInfo holds
  // the unsigned 3000000000.
  EXPECT_EQ(
      buildJoinPayload(info),
      R"({"ufrag":"uF1","pwd":"pW1","fingerprints":[{"hash":"sha-256","setup":"passive","fingerprint":"AB:CD:EF"}],"ssrc":-1294967296})");
  LocalOfferInfo quoted = info;
  // A quote inside a value has to be escaped, or it would end the JSON string early.
  quoted.ufrag = "a\"b";
  quoted.ssrc = 5;
  EXPECT_TRUE(buildJoinPayload(quoted).startsWith(R"({"ufrag":"a\"b","pwd")"));
  EXPECT_TRUE(buildJoinPayload(quoted).endsWith(R"("ssrc":5})"));
}

// `bytes` colon-separated hex bytes counting up from `first`, as an engine writes a digest.
std::string digest(int bytes, int first) {
  std::string text;
  for (int k = 0; k < bytes; ++k) {
    char byte[4];
    // The mask keeps the number to two digits, so with the terminating zero it fits the buffer
    // even when the count passes 255.
    std::snprintf(byte, sizeof byte, "%02X", (first + k) & 0xFF);
    if (k > 0) text += ':';
    text += byte;
  }
  return text;
}

// Four characters are the fewest a ufrag may have: "abc" is refused further down.
const std::string kUfrag = "sUf+";
const std::string kPwd = "sPwd/sPwd+sPwd0sPwd1x2";  // 22 ice-chars, the least RFC 8839 allows
// A digest must have the length its hash calls for, 32 bytes here and 64 for SHA-512. Both are
// well formed, so putting this one in the place of the other tests the length alone.
const std::string kSha256 = digest(32, 1);
const std::string kSha512 = digest(64, 3);

// The candidates mix the forms a field may take: ports and components as numbers or texts, a
// generation that is a text, a number, null or absent. Unknown keys such as "extra" and "other"
// are ignored. The tests that alter a candidate use index 1, the UDP one with foundation "2",
// which has neither a tcptype nor a generation.
std::string joinAnswer() {
  return R"({"transport":{"ufrag":")" + kUfrag + R"(","pwd":")" + kPwd + R"(","extra":1,
  "fingerprints":[{"hash":"sha-256","setup":"active","fingerprint":")" +
         kSha256 + R"("},
                  {"fingerprint":")" +
         kSha512 + R"(","hash":"sha-512"}],
  "candidates":[
    {"foundation":"1","component":1,"protocol":"udp","priority":2130706431,"ip":"10.0.0.1","port":"32000","type":"host","generation":"0"},
    {"foundation":"2","component":1,"protocol":"udp","priority":1694498815,"ip":"1.2.3.4","port":32001,"type":"srflx","rel-addr":"10.0.0.1","rel-port":"32000"},
    {"foundation":"3","component":1,"protocol":"tcp","priority":1,"ip":"10.0.0.1","port":443,"type":"host","tcptype":"passive","generation":null,"rel-addr":null},
    {"foundation":"4","component":"2","protocol":"UDP","priority":5,"ip":"::1","port":1,"type":"host","generation":2},
    {"foundation":"a+/5","component":1,"protocol":"udp","priority":4294967295,"ip":"2001:db8::ffff:10.0.0.1","port":65535,"type":"relay","rel-addr":"fe80::1:2","rel-port":0}
  ]},"other":true})";
}

TEST(GroupCallSdpTest, JoinAnswerTransportAndCandidateLines) {
  const GroupJoinTransport transport = GroupJoinTransport::parse(QString::fromStdString(joinAnswer()));
  EXPECT_EQ(transport.ufrag.toStdString(), kUfrag);
  EXPECT_EQ(transport.pwd.toStdString(), kPwd);
  EXPECT_EQ(transport.fingerprints, (std::vector<GroupJoinFingerprint>{{QString::fromStdString(kSha256), "sha-256"},
                                                                       {QString::fromStdString(kSha512), "sha-512"}}));
  // Each line has a fixed field order, whatever the order in the JSON. A missing or null
  // generation is written as 0, a null rel-addr leaves out raddr, and the protocol keeps its case.
  // A related port may be 0, unlike the port itself.
  EXPECT_EQ(transport.candidates,
            (QStringList{
                "candidate:1 1 udp 2130706431 10.0.0.1 32000 typ host generation 0",
                "candidate:2 1 udp 1694498815 1.2.3.4 32001 typ srflx raddr 10.0.0.1 rport 32000 generation 0",
                "candidate:3 1 tcp 1 10.0.0.1 443 typ host tcptype passive generation 0",
                "candidate:4 2 UDP 5 ::1 1 typ host generation 2",
                "candidate:a+/5 1 udp 4294967295 2001:db8::ffff:10.0.0.1 65535 typ relay raddr fe80::1:2 rport 0 "
                "generation 0",
            }));
}

// The ICE agent cannot use a TCP candidate that does not say which end connects, and misreads
// its line: such a candidate is left out of the answer, and the others are kept.
TEST(GroupCallSdpTest, TcpCandidatesWithoutTheirTcpTypeAreLeftOut) {
  using Json = nlohmann::json;
  const Json valid = Json::parse(joinAnswer());
  struct Case {
    Json protocol;
    Json tcptype;  // null: not in the answer
    bool kept;
  };
  // The protocol is compared without regard to case, so "TCP" without a type is dropped like
  // "tcp", while UDP needs no type.
  const Case cases[] = {
      {"tcp", nullptr, false}, {"TCP", nullptr, false}, {"tcp", "active", true},
      {"tcp", "so", true},     {"udp", nullptr, true},
  };
  for (const Case& c : cases) {
    Json answer = valid;
    answer["transport"]["candidates"][1]["protocol"] = c.protocol;
    // The candidate has no tcptype to begin with, so a null row simply leaves it as it is.
    if (!c.tcptype.is_null()) answer["transport"]["candidates"][1]["tcptype"] = c.tcptype;
    const GroupJoinTransport transport = GroupJoinTransport::parse(QString::fromStdString(answer.dump()));
    // The line is found by its foundation, "2", because its index means another candidate once
    // this one has been dropped.
    const bool kept = std::any_of(transport.candidates.begin(), transport.candidates.end(),
                                  [](const QString& line) { return line.startsWith(QLatin1String("candidate:2 ")); });
    EXPECT_EQ(kept, c.kept) << c.protocol << " " << c.tcptype;
    // The other four candidates stay in every case: leaving one out does not fail the answer.
    EXPECT_EQ(transport.candidates.size(), c.kept ? 5 : 4) << c.protocol << " " << c.tcptype;
    if (c.kept && !c.tcptype.is_null()) {
      // The spaces on both sides make sure the type stands as a field of its own, with the
      // generation behind it.
      EXPECT_TRUE(transport.candidates[1].contains(
          QStringLiteral(" tcptype %1 ").arg(QString::fromStdString(c.tcptype.get<std::string>()))));
    }
  }
}

TEST(GroupCallSdpTest, JoinAnswerTypeErrors) {
  // These answers have the wrong shape: no JSON, a missing member, or a member of the wrong JSON
  // type. Some rows also have a ufrag and a password below the least length, and
  // JoinAnswerTypeError must still be what the caller gets.
  for (const char* answer : {
           "not json",
           "[]",
           R"({"other":{}})",
           R"({"transport":1})",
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

// One value of a valid join answer replaced at a time: every one that could change the SDP it
// is written into fails the parse, and the message names the field without its value.
TEST(GroupCallSdpTest, JoinAnswerValuesOutsideTheirGrammarAreRefused) {
  using Json = nlohmann::json;
  const Json valid = Json::parse(joinAnswer());
  struct Case {
    const char* what;
    std::string pointer;  // JSON pointer into the answer
    Json value;
    // True for rows whose value has the wrong JSON type, such as a flag, a fraction or null, and
    // which therefore raise JoinAnswerTypeError instead of JoinAnswerValueError.
    bool typeError = false;
  };
  const std::string ufrag = "/transport/ufrag";
  const std::string pwd = "/transport/pwd";
  const std::string hash = "/transport/fingerprints/0/hash";
  // Index 1 is the SHA-512 entry, so the SHA-256 digest put here is valid hex but only half as
  // long as needed.
  const std::string fingerprint = "/transport/fingerprints/1/fingerprint";
  const std::string candidate = "/transport/candidates/1/";
  std::string nonHex = kSha256;
  // Position 3 is the first digit of the second byte, after "01:". The length and the colons stay
  // right, so only the check of the hex digits can refuse this text.
  nonHex[3] = 'G';
  const Case cases[] = {
      {"CR/LF in the ufrag", ufrag, kUfrag + "\r\na=ice-lite"},
      {"LF in the ufrag", ufrag, kUfrag + "\na=x"},
      {"a ufrag too short", ufrag, "abc"},
      {"a ufrag too long", ufrag, std::string(257, 'u')},
      {"a ufrag with a space", ufrag, "ab cd"},
      {"a ufrag with a NUL", ufrag, std::string("abcd\0e", 6)},
      {"a password too short", pwd, kPwd.substr(1)},
      {"CR/LF in the password", pwd, kPwd + "\r\nm=video 9 RTP/AVP 0"},
      {"an unknown hash", hash, "sha-999"},
      {"a hash with a space", hash, "sha-256 extra"},
      {"a fingerprint with a non-hex byte", "/transport/fingerprints/0/fingerprint", nonHex},
      {"a fingerprint short of its hash", fingerprint, kSha256},
      {"a fingerprint with a trailing LF", fingerprint, kSha512 + "\n"},
      {"a fingerprint with one-digit bytes", "/transport/fingerprints/0/fingerprint", "1:2"},
      {"port 0", candidate + "port", 0},
      {"port 65536", candidate + "port", 65536},
      {"a negative port", candidate + "port", -1},
      {"a port text with CR/LF", candidate + "port", "32001\r\na=x"},
      {"a port in exponent form", candidate + "port", "3e4"},
      {"a signed port text", candidate + "port", "+80"},
      {"a fractional port", candidate + "port", 80.5, true},
      {"a port that is a flag", candidate + "port", true, true},
      {"an address with CR/LF", candidate + "ip", "1.2.3.4\r\na=candidate:9 1 udp 1 6.6.6.6 1 typ host"},
      {"an address of three parts", candidate + "ip", "1.2.3"},
      {"an address part above 255", candidate + "ip", "256.1.1.1"},
      {"a host name", candidate + "ip", "relay.example.com"},
      {"two gaps in an IPv6 address", candidate + "ip", "1::2::3"},
      {"nine IPv6 groups", candidate + "ip", "1:2:3:4:5:6:7:8:9"},
      {"an IPv6 group of five digits", candidate + "ip", "12345::1"},
      {"a bad related address", candidate + "rel-addr", "10.0.0.1 rport 1"},
      {"a related port above 65535", candidate + "rel-port", 70000},
      {"an unknown type", candidate + "type", "host\r\n"},
      {"an unknown transport", candidate + "protocol", "sctp"},
      {"a foundation too long", candidate + "foundation", std::string(33, 'f')},
      {"a foundation with a space", candidate + "foundation", "1 2"},
      {"component 0", candidate + "component", 0},
      {"a priority of 2^32", candidate + "priority", 4294967296LL},
      {"a generation text", candidate + "generation", "x"},
      {"a bad TCP type", candidate + "tcptype", "listen"},
      {"a missing address", candidate + "ip", nullptr, true},
  };
  for (const Case& c : cases) {
    Json answer = valid;
    // With a JSON pointer, operator[] adds a member that is absent, which is how the generation
    // and tcptype rows work on a candidate that has neither.
    answer[Json::json_pointer(c.pointer)] = c.value;
    // dump() escapes CR, LF and NUL, so the answer stays valid JSON and the parser meets the real
    // characters only after decoding.
    const QString text = QString::fromStdString(answer.dump());
    try {
      GroupJoinTransport::parse(text);
      ADD_FAILURE() << c.what << " was taken";
    } catch (const JoinAnswerValueError& error) {
      EXPECT_FALSE(c.typeError) << c.what << ": " << error.what();
      // Only texts are searched for in the message. An empty text is excluded because find() would
      // report it in any message.
      if (c.value.is_string() && !c.value.get<std::string>().empty()) {
        EXPECT_EQ(std::string(error.what()).find(c.value.get<std::string>()), std::string::npos) << c.what;
      }
    } catch (const JoinAnswerTypeError& error) {
      EXPECT_TRUE(c.typeError) << c.what << ": " << error.what();
    }
  }
}

TEST(GroupCallSdpTest, JoinAnswerValuesAtTheEdgesOfTheirGrammarAreTaken) {
  using Json = nlohmann::json;
  const Json valid = Json::parse(joinAnswer());
  std::string lowerHex = kSha256;
  // The parameter is unsigned char because std::tolower() is undefined for negative values other
  // than EOF.
  std::transform(lowerHex.begin(), lowerHex.end(), lowerHex.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::pair<std::string, Json> cases[] = {
      {"/transport/ufrag", std::string(256, 'u')},       {"/transport/ufrag", "a+/9"},
      {"/transport/pwd", std::string(256, 'p')},         {"/transport/fingerprints/0/fingerprint", lowerHex},
      {"/transport/fingerprints/0/hash", "SHA-256"},     {"/transport/candidates/1/ip", "::"},
      {"/transport/candidates/1/ip", "1:2:3:4:5:6:7::"}, {"/transport/candidates/1/ip", "1:2:3:4:5:6:1.2.3.4"},
      {"/transport/candidates/1/ip", "0.0.0.0"},         {"/transport/candidates/1/port", "1"},
      {"/transport/candidates/1/component", 256},        {"/transport/candidates/1/protocol", "TCP"},
      {"/transport/candidates/1/type", "prflx"},
  };
  for (const auto& [pointer, value] : cases) {
    Json answer = valid;
    answer[Json::json_pointer(pointer)] = value;
    EXPECT_NO_THROW(GroupJoinTransport::parse(QString::fromStdString(answer.dump()))) << pointer << " " << value.dump();
  }
}

TEST(GroupCallSdpTest, RemoteAnswerGolden) {
  // Filled in by hand and not by parse(), which would refuse a ufrag as short as "sU".
  // buildRemoteAnswer() writes the values as they are, so their grammar is the concern of parse().
  GroupJoinTransport transport;
  transport.ufrag = "sU";
  transport.pwd = "sP";
  transport.fingerprints = {{"01:02", "sha-256"}, {"03:04", "sha-512"}};
  transport.candidates = {"candidate:1 1 udp 9 10.0.0.1 1 typ host generation 0"};
  // Mid "0" has an ssrc here, yet 77 appears nowhere in the expected text, because "0" is also
  // passed as the second argument and gets the receiving section. Mid "2" has no entry.
  const QMap<QString, std::int64_t> ssrcs = {{"1", 3000000000LL}, {"0", 77}};
  // The part that all sections share; arg() puts the mid in place of %1.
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
  // Three kinds of section follow: mid "0" is recvonly and the only one with candidates, mid "1"
  // is sendonly with the names made from its unsigned ssrc, and mid "2", without an ssrc, is
  // inactive. The last argument, 3, becomes the second number of the o= line.
  QString expected = QString("v=0\no=- 1 3 IN IP4 0.0.0.0\ns=-\nt=0 0\na=group:BUNDLE 0 1 2\n") + section.arg("0") +
                     "a=recvonly\n" + "a=candidate:1 1 udp 9 10.0.0.1 1 typ host generation 0\na=end-of-candidates\n" +
                     section.arg("1") + "a=sendonly\na=msid:audio3000000000 audio3000000000\n" +
                     "a=ssrc:3000000000 cname:audio3000000000\n" + section.arg("2") + "a=inactive\n";
  expected.replace("\n", "\r\n");
  EXPECT_EQ(buildRemoteAnswer({"0", "1", "2"}, "0", ssrcs, transport, 3), expected);

  // With one mid and no ssrcs, the group names only "0", and the text ends with the candidates of
  // that section.
  const QString single = buildRemoteAnswer({"0"}, "0", {}, transport, 1);
  EXPECT_TRUE(single.startsWith("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\nm=audio"));
  EXPECT_TRUE(
      single.endsWith("a=recvonly\r\na=candidate:1 1 udp 9 10.0.0.1 1 typ host generation 0\r\n"
                      "a=end-of-candidates\r\n"));
}

}  // namespace
}  // namespace norvel
