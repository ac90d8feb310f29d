#include "app/core/calls/group_call_sdp.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

namespace norvel {
namespace {

using Json = nlohmann::json;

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

QStringList splitLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (auto& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  return lines;
}

QString joinLines(const QStringList& lines) {
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

std::int64_t parseDecimal(const QString& piece) {
  const std::string text = piece.toStdString();
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument("ssrc is not a decimal integer");
  }
  return value;
}

std::uint32_t unsignedSsrc(std::int64_t value) { return static_cast<std::uint32_t>(value); }

// A candidate value as the join answer wrote it: text as it is, anything else in JSON form.
QString candidateValue(const Json& candidate, const char* key) {
  const auto it = candidate.find(key);
  if (it == candidate.end()) return QStringLiteral("null");
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

bool presentNotNull(const Json& candidate, const char* key) {
  const auto it = candidate.find(key);
  return it != candidate.end() && !it->is_null();
}

QString text(const Json& object, const char* key, const char* what) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    throw JoinAnswerTypeError(std::string(what) + " \"" + key + "\" is not text");
  }
  return QString::fromStdString(it->get<std::string>());
}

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

QString candidateLine(const Json& candidate) {
  QString line = QStringLiteral("candidate:") + candidateValue(candidate, "foundation") + ' ' +
                 candidateValue(candidate, "component") + ' ' +
                 candidateValue(candidate, "protocol") + ' ' +
                 candidateValue(candidate, "priority") + ' ' + candidateValue(candidate, "ip") +
                 ' ' + candidateValue(candidate, "port") + QStringLiteral(" typ ") +
                 candidateValue(candidate, "type");
  if (presentNotNull(candidate, "rel-addr")) {
    line += QStringLiteral(" raddr ") + candidateValue(candidate, "rel-addr") +
            QStringLiteral(" rport ") + candidateValue(candidate, "rel-port");
  }
  if (presentNotNull(candidate, "tcptype")) {
    line += QStringLiteral(" tcptype ") + candidateValue(candidate, "tcptype");
  }
  line += QStringLiteral(" generation ") +
          (presentNotNull(candidate, "generation") ? candidateValue(candidate, "generation")
                                                   : QStringLiteral("0"));
  return line;
}

}  // namespace group_call_sdp_detail

QString normalizeOfferExtmaps(const QString& offerSdp) {
  QStringList kept;
  for (const QString& line : splitLines(offerSdp)) {
    if (line.startsWith(QLatin1String("a=extmap:"))) {
      const QStringList pieces = line.split(QLatin1Char(' '));
      if (pieces.size() < 2) throw std::out_of_range("extmap line without an extension URI");
      for (const auto& extension : kHeaderExtensions) {
        if (pieces[1] == QLatin1String(extension.uri)) {
          kept.push_back(QStringLiteral("a=extmap:%1 %2").arg(extension.id).arg(pieces[1]));
          break;
        }
      }
    } else if (!line.isEmpty()) {
      kept.push_back(line);
    }
  }
  return joinLines(kept);
}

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
      ssrc = parseDecimal(rest(line, QLatin1String("a=ssrc:")).split(QLatin1Char(' ')).first());
    } else if (line.startsWith(QLatin1String("a=mid:"))) {
      mids.push_back(rest(line, QLatin1String("a=mid:")));
    }
  }
  if (!ufrag || !pwd || !hash || !fingerprint || !ssrc) {
    throw SdpFormatError("local offer misses ICE, DTLS or SSRC data");
  }
  return {*ufrag, *pwd, *hash, *fingerprint, *ssrc, mids};
}

std::int64_t signedSsrc(std::int64_t value) {
  return static_cast<std::int32_t>(unsignedSsrc(value));
}

QString buildJoinPayload(const LocalOfferInfo& offer) {
  // Written by hand: the server reads the keys in this order.
  const auto str = [](const QString& value) { return Json(value.toStdString()).dump(); };
  const std::string payload = "{\"ufrag\":" + str(offer.ufrag) + ",\"pwd\":" + str(offer.pwd) +
                              ",\"fingerprints\":[{\"hash\":" + str(offer.hash) +
                              ",\"setup\":\"passive\",\"fingerprint\":" + str(offer.fingerprint) +
                              "}],\"ssrc\":" + std::to_string(signedSsrc(offer.ssrc)) + "}";
  return QString::fromStdString(payload);
}

GroupJoinTransport GroupJoinTransport::parse(const QString& joinAnswerJson) {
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
  for (const Json& candidate : list(transport, "candidates")) {
    if (!candidate.is_object()) throw JoinAnswerTypeError("candidate is not an object");
    result.candidates.push_back(group_call_sdp_detail::candidateLine(candidate));
  }
  return result;
}

QString buildRemoteAnswer(const QStringList& mids, const QString& ownMid,
                          const QMap<QString, std::int64_t>& ssrcByMid,
                          const GroupJoinTransport& transport, std::int64_t sessionVersion) {
  QStringList lines = {
      QStringLiteral("v=0"),
      QStringLiteral("o=- 1 %1 IN IP4 0.0.0.0").arg(sessionVersion),
      QStringLiteral("s=-"),
      QStringLiteral("t=0 0"),
      QStringLiteral("a=group:BUNDLE ") + mids.join(QLatin1Char(' ')),
  };
  for (qsizetype k = 0; k < mids.size(); ++k) {
    const QString& mid = mids[k];
    lines << QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111") << QStringLiteral("c=IN IP4 0.0.0.0")
          << QStringLiteral("a=rtcp:9 IN IP4 0.0.0.0")
          << QStringLiteral("a=ice-ufrag:") + transport.ufrag
          << QStringLiteral("a=ice-pwd:") + transport.pwd;
    for (const auto& fingerprint : transport.fingerprints) {
      lines << QStringLiteral("a=fingerprint:") + fingerprint.hash + ' ' + fingerprint.fingerprint;
    }
    lines << QStringLiteral("a=setup:active") << QStringLiteral("a=mid:") + mid;
    for (const auto& extension : kHeaderExtensions) {
      lines << QStringLiteral("a=extmap:%1 %2").arg(extension.id).arg(QLatin1String(extension.uri));
    }
    lines << QStringLiteral("a=rtcp-mux") << QStringLiteral("a=rtpmap:111 opus/48000/2")
          << QStringLiteral("a=fmtp:111 minptime=10;useinbandfec=1")
          << QStringLiteral("a=rtcp-fb:111 transport-cc");
    if (mid == ownMid) {
      lines << QStringLiteral("a=recvonly");
    } else if (const auto it = ssrcByMid.constFind(mid); it != ssrcByMid.constEnd()) {
      const QString u = QString::number(unsignedSsrc(*it));
      lines << QStringLiteral("a=sendonly") << QStringLiteral("a=msid:audio%1 audio%1").arg(u)
            << QStringLiteral("a=ssrc:%1 cname:audio%1").arg(u);
    } else {
      lines << QStringLiteral("a=inactive");
    }
    if (k == 0) {
      for (const QString& candidate : transport.candidates) lines << QStringLiteral("a=") + candidate;
      lines << QStringLiteral("a=end-of-candidates");
    }
  }
  return joinLines(lines);
}

}  // namespace norvel
