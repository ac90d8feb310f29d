#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace norvel {

// The text layer of joining a group call: the local offer is condensed into the JSON join
// payload, and the server's JSON transport becomes the SDP answer. Pure functions; every
// failure is an exception for the join or renegotiation that called them.

// A local offer without ICE credentials, a DTLS fingerprint or an SSRC.
class SdpFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A join answer that is not JSON or whose fields have the wrong type or are missing.
class JoinAnswerTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A join answer with a value outside its grammar (ICE credentials of RFC 8839, a fingerprint
// of RFC 8122, an address, a port, a candidate field), which would otherwise change the SDP
// it is written into. The message names the field, never its value.
class JoinAnswerValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LocalOfferInfo {
  QString ufrag;
  QString pwd;
  QString hash;
  QString fingerprint;
  std::int64_t ssrc = 0;
  QStringList mids;
};

struct GroupJoinFingerprint {
  QString fingerprint;
  QString hash;
  bool operator==(const GroupJoinFingerprint&) const = default;
};

// Every value is checked against its grammar when parsed, so that nothing a server sends
// can add or change a line of the answer built from it.
struct GroupJoinTransport {
  QString ufrag;
  QString pwd;
  std::vector<GroupJoinFingerprint> fingerprints;
  // Candidate attribute values, without the leading "a="; TCP candidates without a TCP type
  // are left out, as no ICE agent can use them.
  QStringList candidates;

  // Throws JoinAnswerTypeError for a missing or mistyped field and JoinAnswerValueError for a
  // value outside its grammar.
  static GroupJoinTransport parse(const QString& joinAnswerJson);
};

// The offer with its header-extension lines rewritten to the group call's fixed ids; unknown
// extensions are dropped. Throws std::out_of_range on an extmap line without a space.
QString normalizeOfferExtmaps(const QString& offerSdp);
// Throws SdpFormatError when a value is missing, std::invalid_argument on a bad SSRC number.
LocalOfferInfo parseLocalOffer(const QString& offerSdp);
// The low 32 bits of `value` as a two's-complement signed number.
std::int64_t signedSsrc(std::int64_t value);
QString buildJoinPayload(const LocalOfferInfo& offer);
QString buildRemoteAnswer(const QStringList& mids, const QString& ownMid, const QMap<QString, std::int64_t>& ssrcByMid,
                          const GroupJoinTransport& transport, std::int64_t sessionVersion);

}  // namespace norvel
