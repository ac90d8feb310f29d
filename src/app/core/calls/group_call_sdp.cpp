/*
 * Translates between the SDP of a local WebRTC engine and the JSON of a group-call server. On the
 * way out, an offer is reduced to a LocalOfferInfo and written as the join payload; on the way
 * back, the join answer is parsed into a GroupJoinTransport, from which an SDP answer is built.
 * Texts from the join answer end up inside SDP lines, so each is held to its grammar first, which
 * also rules out spaces and line breaks. A wrong JSON shape throws JoinAnswerTypeError, a wrong
 * value JoinAnswerValueError.
 */
#include "app/core/calls/group_call_sdp.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace norvel {
namespace {

using Json = nlohmann::json;

// Pairs the number used in "a=extmap" lines with the URI that identifies the extension.
struct HeaderExtension {
  int id;
  const char* uri;
};

// The ids the group-call server expects; the same table serves offer and answer.
constexpr std::array<HeaderExtension, 3> kHeaderExtensions = {{
    {1, "urn:ietf:params:rtp-hdrext:ssrc-audio-level"},
    {2, "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time"},
    {3, "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01"},
}};

// Takes both LF and CRLF endings. A text that ends with a line break yields a last, empty entry:
// "a\r\nb\r\n" gives "a", "b" and "".
QStringList splitLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (auto& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  return lines;
}

// The last line gets its CRLF too, since SDP ends every line with one.
QString joinLines(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

// The whole piece must be consumed, so "12a", "+5" and a number beyond 64 bits all throw; a
// leading minus is accepted.
std::int64_t parseDecimal(const QString& piece) {
  const std::string text = piece.toStdString();
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument("ssrc is not a decimal integer");
  }
  return value;
}

// The conversion works modulo 2^32, so -1 becomes 4294967295; it undoes signedSsrc() for any
// 32-bit SSRC.
std::uint32_t unsignedSsrc(std::int64_t value) { return static_cast<std::uint32_t>(value); }

// ---- The grammars of the join answer's values ----

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// RFC 8839: ice-char = ALPHA / DIGIT / "+" / "/".
bool isIceChars(const QString& value, qsizetype least, qsizetype most) {
  if (value.size() < least || value.size() > most) return false;
  return std::all_of(value.begin(), value.end(), [](QChar c) {
    return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'+' || c == u'/';
  });
}

// A decimal number of at most `digits` digits (no sign, no space), or nothing.
std::optional<std::uint64_t> decimal(const QString& value, qsizetype digits) {
  // The length limit also keeps the sum below from overflowing: callers pass at most 10 digits,
  // far below the 64-bit range. Leading zeros are allowed but use up digits.
  if (value.isEmpty() || value.size() > digits) return std::nullopt;
  std::uint64_t number = 0;
  for (QChar c : value) {
    if (!isDigit(c)) return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c.unicode() - u'0');
  }
  return number;
}

// An empty part fails in decimal(), so "1..2.3" is refused although it splits into four.
bool isIpv4(QStringView value) {
  const auto parts = value.split(u'.');
  if (parts.size() != 4) return false;
  return std::all_of(parts.begin(), parts.end(), [](QStringView part) {
    const auto number = decimal(part.toString(), 3);
    return number && *number <= 255;
  });
}

// RFC 4291 text form: eight groups of one to four hex digits, one "::" standing for one or
// more zero groups, the last two groups optionally written as an IPv4 address.
bool isIpv6(const QString& value) {
  // The shortest form is "::"; the longest is six full groups with their colons (30 characters)
  // followed by a 15-character IPv4 part.
  if (value.size() < 2 || value.size() > 45) return false;
  const qsizetype gap = value.indexOf(QStringLiteral("::"));
  // Searching from gap + 1 lets the two matches overlap, so ":::" is refused as well.
  if (gap >= 0 && value.indexOf(QStringLiteral("::"), gap + 1) >= 0) return false;
  // Checks the groups on one side of the "::" and adds them to `count`. `last` marks the side that
  // ends the address, the one place where an IPv4 part may stand; that part counts as two groups.
  // An empty side is fine, as in "::1".
  const auto groupsOf = [](QStringView side, int& count, bool last) {
    if (side.isEmpty()) return true;
    const auto groups = side.split(u':');
    for (qsizetype k = 0; k < groups.size(); ++k) {
      const QStringView group = groups[k];
      if (last && k == groups.size() - 1 && group.contains(u'.')) {
        if (!isIpv4(group)) return false;
        count += 2;
        continue;
      }
      if (group.isEmpty() || group.size() > 4) return false;
      if (!std::all_of(group.begin(), group.end(), isHexDigit)) return false;
      ++count;
    }
    return true;
  };
  int count = 0;
  // Without a "::" nothing is left out, so all eight groups must be written.
  if (gap < 0) return groupsOf(value, count, true) && count == 8;
  const QStringView view(value);
  return groupsOf(view.left(gap), count, false) && groupsOf(view.mid(gap + 2), count, true) && count < 8;
}

bool isAddress(const QString& value) { return isIpv4(value) || isIpv6(value); }

// RFC 8122: the hash functions of the IANA table and their digest sizes in bytes.
std::optional<int> digestBytes(const QString& hash) {
  static const std::array<std::pair<const char*, int>, 7> kHashes = {{
      {"sha-1", 20},
      {"sha-224", 28},
      {"sha-256", 32},
      {"sha-384", 48},
      {"sha-512", 64},
      {"md5", 16},
      {"md2", 16},
  }};
  // Names match in any case, so "SHA-256" gives 32; an unknown name gives nothing, which the
  // parser turns into an error.
  for (const auto& [name, bytes] : kHashes) {
    if (hash.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return bytes;
  }
  return std::nullopt;
}

// RFC 8122: fingerprint = 2UHEX *(":" 2UHEX), as many bytes as the hash gives; lower-case
// digits are taken too, as engines accept them.
bool isFingerprint(const QString& value, int bytes) {
  // One piece per byte: a sha-256 value needs 32 pairs. A stray colon leaves an empty piece, which
  // fails the size test.
  const QStringList pieces = value.split(QLatin1Char(':'));
  if (pieces.size() != bytes) return false;
  return std::all_of(pieces.begin(), pieces.end(), [](const QString& piece) {
    return piece.size() == 2 && isHexDigit(piece[0]) && isHexDigit(piece[1]);
  });
}

bool isOneOf(const QString& value, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const char* name) { return value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; });
}

// Does not return, so code after a failed check may rely on the value being good. The text reads
// like: candidate "port" is not a port.
[[noreturn]] void badValue(const char* what, const char* key, const char* grammar) {
  throw JoinAnswerValueError(std::string(what) + " \"" + key + "\" is not " + grammar);
}

// A JSON null counts as absent, so optional fields may be sent either way.
bool presentNotNull(const Json& candidate, const char* key) {
  const auto it = candidate.find(key);
  return it != candidate.end() && !it->is_null();
}

// A candidate field as the join answer wrote it: a text, or a whole number in decimal.
QString candidateValue(const Json& candidate, const char* key) {
  const auto it = candidate.find(key);
  if (it == candidate.end() || it->is_null()) {
    throw JoinAnswerTypeError(std::string("candidate \"") + key + "\" is missing");
  }
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  // is_number_integer() is also true for unsigned numbers, so this test comes first to keep values
  // above the signed 64-bit range intact.
  if (it->is_number_unsigned()) return QString::number(it->get<std::uint64_t>());
  if (it->is_number_integer()) return QString::number(it->get<std::int64_t>());
  throw JoinAnswerTypeError(std::string("candidate \"") + key + "\" is neither text nor a whole number");
}

// Reads one field and holds it to the grammar its key selects. A key without a branch here comes
// back as it was read, so a new field in candidateLine() needs a branch of its own.
QString checkedCandidateValue(const Json& candidate, const char* key) {
  const QString value = candidateValue(candidate, key);
  const std::string name = key;
  // Limits the written length as well as the range: for a port, "00080" passes with five digits
  // and "000080" does not.
  const auto number = [&](qsizetype digits, std::uint64_t least, std::uint64_t most) {
    const auto parsed = decimal(value, digits);
    return parsed && *parsed >= least && *parsed <= most;
  };
  if (name == "foundation") {
    if (!isIceChars(value, 1, 32)) badValue("candidate", key, "a foundation");
  } else if (name == "component") {
    if (!number(3, 1, 256)) badValue("candidate", key, "a component id");
  } else if (name == "protocol") {
    if (!isOneOf(value, {"udp", "tcp"})) badValue("candidate", key, "a transport");
  } else if (name == "priority") {
    // The largest 32-bit unsigned number, which has ten digits.
    if (!number(10, 0, 4294967295ULL)) badValue("candidate", key, "a priority");
  } else if (name == "ip" || name == "rel-addr") {
    if (!isAddress(value)) badValue("candidate", key, "an IPv4 or IPv6 address");
  } else if (name == "port") {
    if (!number(5, 1, 65535)) badValue("candidate", key, "a port");
  } else if (name == "rel-port") {
    // Unlike "port", a related port may be 0.
    if (!number(5, 0, 65535)) badValue("candidate", key, "a port");
  } else if (name == "type") {
    if (!isOneOf(value, {"host", "srflx", "prflx", "relay"})) badValue("candidate", key, "a candidate type");
  } else if (name == "tcptype") {
    if (!isOneOf(value, {"active", "passive", "so"})) badValue("candidate", key, "a TCP candidate type");
  } else if (name == "generation") {
    if (!number(10, 0, 4294967295ULL)) badValue("candidate", key, "a generation");
  }
  return value;
}

// `what` only names the enclosing object in the error text.
QString text(const Json& object, const char* key, const char* what) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    throw JoinAnswerTypeError(std::string(what) + " \"" + key + "\" is not text");
  }
  return QString::fromStdString(it->get<std::string>());
}

// The reference points into `object`, which must outlive its use.
const Json& list(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) {
    throw JoinAnswerTypeError(std::string("transport \"") + key + "\" is not a list");
  }
  return *it;
}

}  // namespace

namespace group_call_sdp_detail {

QString candidateLine(const Json& candidate);

// Builds the line without its "a=" prefix, which buildRemoteAnswer() adds. The order of the fields
// is fixed by the candidate grammar, for example "candidate:1 1 udp 100 ::1 5000 typ host
// generation 0". A missing mandatory field throws from candidateValue().
QString candidateLine(const Json& candidate) {
  QString line = QStringLiteral("candidate:") + checkedCandidateValue(candidate, "foundation") + ' ' +
                 checkedCandidateValue(candidate, "component") + ' ' + checkedCandidateValue(candidate, "protocol") +
                 ' ' + checkedCandidateValue(candidate, "priority") + ' ' + checkedCandidateValue(candidate, "ip") +
                 ' ' + checkedCandidateValue(candidate, "port") + QStringLiteral(" typ ") +
                 checkedCandidateValue(candidate, "type");
  // A related address makes "rel-port" mandatory; a "rel-port" on its own is ignored.
  if (presentNotNull(candidate, "rel-addr")) {
    line += QStringLiteral(" raddr ") + checkedCandidateValue(candidate, "rel-addr") + QStringLiteral(" rport ") +
            checkedCandidateValue(candidate, "rel-port");
  }
  if (presentNotNull(candidate, "tcptype")) {
    line += QStringLiteral(" tcptype ") + checkedCandidateValue(candidate, "tcptype");
  }
  line +=
      QStringLiteral(" generation ") +
      (presentNotNull(candidate, "generation") ? checkedCandidateValue(candidate, "generation") : QStringLiteral("0"));
  return line;
}

}  // namespace group_call_sdp_detail

// Rewrites the offer's header extensions to the ids of kHeaderExtensions and drops those the table
// does not list. An audio-level extension offered as id 5 leaves as id 1. Other lines pass
// unchanged, except empty ones.
QString normalizeOfferExtmaps(const QString& offerSdp) {
  QStringList kept;
  for (const QString& line : splitLines(offerSdp)) {
    if (line.startsWith(QLatin1String("a=extmap:"))) {
      // The URI is the second piece; the old id, a direction written after it and any attributes
      // behind the URI are not carried over.
      const QStringList pieces = line.split(QLatin1Char(' '));
      if (pieces.size() < 2) throw std::out_of_range("extmap line without an extension URI");
      for (const auto& extension : kHeaderExtensions) {
        if (pieces[1] == QLatin1String(extension.uri)) {
          kept.push_back(QStringLiteral("a=extmap:%1 %2").arg(extension.id).arg(pieces[1]));
          break;
        }
      }
    } else if (!line.isEmpty()) {
      // Dropping empty lines removes the entry after the final line break, so joinLines() does not
      // end the text with a blank line.
      kept.push_back(line);
    }
  }
  return joinLines(kept);
}

// Takes the first ICE user fragment, password, fingerprint and SSRC found anywhere in the offer,
// and the media ids of all sections in their order. A repeat in a later section is skipped by the
// `!` tests.
LocalOfferInfo parseLocalOffer(const QString& offerSdp) {
  std::optional<QString> ufrag, pwd, hash, fingerprint;
  std::optional<std::int64_t> ssrc;
  QStringList mids;
  const auto rest = [](const QString& line, QLatin1String prefix) { return line.mid(prefix.size()); };
  for (const QString& line : splitLines(offerSdp)) {
    if (line.startsWith(QLatin1String("a=ice-ufrag:")) && !ufrag) {
      ufrag = rest(line, QLatin1String("a=ice-ufrag:"));
    } else if (line.startsWith(QLatin1String("a=ice-pwd:")) && !pwd) {
      pwd = rest(line, QLatin1String("a=ice-pwd:"));
    } else if (line.startsWith(QLatin1String("a=fingerprint:")) && !fingerprint) {
      const QStringList pieces = rest(line, QLatin1String("a=fingerprint:")).split(QLatin1Char(' '));
      hash = pieces.first();
      fingerprint = pieces.last();
    } else if (line.startsWith(QLatin1String("a=ssrc:")) && !ssrc) {
      // For "a=ssrc:1234 cname:x" this keeps 1234; a first piece that is not a number throws
      // std::invalid_argument.
      ssrc = parseDecimal(rest(line, QLatin1String("a=ssrc:")).split(QLatin1Char(' ')).first());
    } else if (line.startsWith(QLatin1String("a=mid:"))) {
      mids.push_back(rest(line, QLatin1String("a=mid:")));
    }
  }
  // Missing media ids are no error: `mids` is then simply empty.
  if (!ufrag || !pwd || !hash || !fingerprint || !ssrc) {
    throw SdpFormatError("local offer misses ICE, DTLS or SSRC data");
  }
  return {*ufrag, *pwd, *hash, *fingerprint, *ssrc, mids};
}

// Reads the low 32 bits as a signed number: 4294967295 becomes -1, while 1234 stays 1234.
std::int64_t signedSsrc(std::int64_t value) { return static_cast<std::int32_t>(unsignedSsrc(value)); }

QString buildJoinPayload(const LocalOfferInfo& offer) {
  // Written by hand: the server reads the keys in this order.
  const auto str = [](const QString& value) { return Json(value.toStdString()).dump(); };
  // A Json object would sort its keys by name, so only the values go through Json, whose dump()
  // adds the quotes and escapes. The "passive" role here pairs with "a=setup:active" in
  // buildRemoteAnswer(): the server's side opens the DTLS handshake.
  const std::string payload = "{\"ufrag\":" + str(offer.ufrag) + ",\"pwd\":" + str(offer.pwd) +
                              ",\"fingerprints\":[{\"hash\":" + str(offer.hash) +
                              ",\"setup\":\"passive\",\"fingerprint\":" + str(offer.fingerprint) +
                              "}],\"ssrc\":" + std::to_string(signedSsrc(offer.ssrc)) + "}";
  return QString::fromStdString(payload);
}

// Works in two passes: first the JSON types of the transport, its fingerprints and its candidate
// entries, then the values. A wrong type there is therefore reported before any bad value; the
// fields inside a candidate are checked only in the last loop.
GroupJoinTransport GroupJoinTransport::parse(const QString& joinAnswerJson) {
  // With exceptions switched off, broken JSON gives a discarded value, so it ends in the same
  // error as JSON that is not an object.
  const Json answer = Json::parse(joinAnswerJson.toStdString(), nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    throw JoinAnswerTypeError("join answer is not a JSON object");
  }
  const auto transportIt = answer.find("transport");
  if (transportIt == answer.end() || !transportIt->is_object()) {
    throw JoinAnswerTypeError("join answer has no transport");
  }
  const Json& transport = *transportIt;
  GroupJoinTransport result;
  result.ufrag = text(transport, "ufrag", "transport");
  result.pwd = text(transport, "pwd", "transport");
  for (const Json& fingerprint : list(transport, "fingerprints")) {
    if (!fingerprint.is_object()) throw JoinAnswerTypeError("fingerprint is not an object");
    result.fingerprints.push_back(
        {text(fingerprint, "fingerprint", "fingerprint"), text(fingerprint, "hash", "fingerprint")});
  }
  // Refers into `answer`, which lives until the function returns.
  const Json& candidates = list(transport, "candidates");
  for (const Json& candidate : candidates) {
    if (!candidate.is_object()) throw JoinAnswerTypeError("candidate is not an object");
  }
  if (!isIceChars(result.ufrag, 4, 256)) badValue("transport", "ufrag", "an ICE user fragment");
  if (!isIceChars(result.pwd, 22, 256)) badValue("transport", "pwd", "an ICE password");
  for (const GroupJoinFingerprint& fingerprint : result.fingerprints) {
    const std::optional<int> bytes = digestBytes(fingerprint.hash);
    if (!bytes) badValue("fingerprint", "hash", "a hash function name");
    // `bytes` holds a value here, since badValue() above does not return.
    if (!isFingerprint(fingerprint.fingerprint, *bytes)) badValue("fingerprint", "fingerprint", "a fingerprint");
  }
  for (const Json& candidate : candidates) {
    // Built before the TCP test, so a malformed candidate throws even if it would have been
    // skipped.
    QString line = group_call_sdp_detail::candidateLine(candidate);
    // An ICE-TCP candidate must say which end opens the connection (RFC 6544); the ICE agent
    // cannot use one that does not, and misreads its line.
    if (isOneOf(candidateValue(candidate, "protocol"), {"tcp"}) && !presentNotNull(candidate, "tcptype")) continue;
    result.candidates.push_back(std::move(line));
  }
  return result;
}

// Writes one audio section per entry of `mids`, in that order, because an SDP answer must mirror
// the offer's sections. They all repeat the same ICE and DTLS data, as the BUNDLE group puts them
// on one transport. Port 9 and the zero addresses are placeholders; the real ones come from the
// candidates.
QString buildRemoteAnswer(const QStringList& mids, const QString& ownMid, const QMap<QString, std::int64_t>& ssrcByMid,
                          const GroupJoinTransport& transport, std::int64_t sessionVersion) {
  QStringList lines = {
      QStringLiteral("v=0"),   QStringLiteral("o=- 1 %1 IN IP4 0.0.0.0").arg(sessionVersion),   QStringLiteral("s=-"),
      QStringLiteral("t=0 0"), QStringLiteral("a=group:BUNDLE ") + mids.join(QLatin1Char(' ')),
  };
  for (qsizetype k = 0; k < mids.size(); ++k) {
    const QString& mid = mids[k];
    lines << QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111") << QStringLiteral("c=IN IP4 0.0.0.0")
          << QStringLiteral("a=rtcp:9 IN IP4 0.0.0.0") << QStringLiteral("a=ice-ufrag:") + transport.ufrag
          << QStringLiteral("a=ice-pwd:") + transport.pwd;
    for (const auto& fingerprint : transport.fingerprints) {
      lines << QStringLiteral("a=fingerprint:") + fingerprint.hash + ' ' + fingerprint.fingerprint;
    }
    lines << QStringLiteral("a=setup:active") << QStringLiteral("a=mid:") + mid;
    // Uses the same table as normalizeOfferExtmaps(), so ids agree with an offer that went through
    // it.
    for (const auto& extension : kHeaderExtensions) {
      lines << QStringLiteral("a=extmap:%1 %2").arg(extension.id).arg(QLatin1String(extension.uri));
    }
    lines << QStringLiteral("a=rtcp-mux") << QStringLiteral("a=rtpmap:111 opus/48000/2")
          << QStringLiteral("a=fmtp:111 minptime=10;useinbandfec=1") << QStringLiteral("a=rtcp-fb:111 transport-cc");
    // Directions are seen from the server: it only receives on our own section and only sends on
    // those of other participants.
    if (mid == ownMid) {
      lines << QStringLiteral("a=recvonly");
    } else if (const auto it = ssrcByMid.constFind(mid); it != ssrcByMid.constEnd()) {
      // SDP needs the unsigned form: a stored -1 is written as 4294967295, and the stream is then
      // named "audio4294967295".
      const QString u = QString::number(unsignedSsrc(*it));
      lines << QStringLiteral("a=sendonly") << QStringLiteral("a=msid:audio%1 audio%1").arg(u)
            << QStringLiteral("a=ssrc:%1 cname:audio%1").arg(u);
    } else {
      // A section without a known SSRC is kept but carries no media; leaving it out would shift
      // the sections after it.
      lines << QStringLiteral("a=inactive");
    }
    // The bundled sections share the first one's transport, so the candidates are listed once. The
    // closing line tells the ICE agent that no more will follow.
    if (k == 0) {
      for (const QString& candidate : transport.candidates) lines << QStringLiteral("a=") + candidate;
      lines << QStringLiteral("a=end-of-candidates");
    }
  }
  return joinLines(lines);
}

}  // namespace norvel
