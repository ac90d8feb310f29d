#pragma once

// Plain values of the WebRTC engine: configuration, descriptions, candidates, statistics and
// the states the engine reports. They carry no GStreamer type, so callers and tests include
// them without the media framework's headers.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvel::webrtc {

// A failure reported by the engine (a description it rejects, an operation on a closed
// connection, a capture that could not start).
class WebRtcError : public std::runtime_error {
 public:
  explicit WebRtcError(const std::string& message) : std::runtime_error(message) {}
};

// One relay ("turn:") or discovery ("stun:") server.
struct IceServer {
  QString urls;
  QString username;
  QString credential;
};

enum class IceTransportPolicy { All, Relay };

// Bundle and RTCP multiplexing are always max-bundle and require; unified plan is the only
// semantics the engine speaks.
struct RtcConfiguration {
  std::vector<IceServer> iceServers;
  IceTransportPolicy iceTransportPolicy = IceTransportPolicy::All;
  // Further host addresses to gather candidates on, beyond the interfaces libnice picks by
  // itself (it leaves loopback out, so a connection within one machine names 127.0.0.1).
  QStringList localAddresses;
  // Plays only the RTP sources the remote descriptions announce (their "a=ssrc" lines); a
  // packet of any other source is dropped before it reaches the engine's demultiplexer, until
  // a later remote description announces it. For servers that send every speaker on one
  // transport and tell the client by other means which source is whose.
  bool announcedSsrcsOnly = false;
};

struct SessionDescription {
  QString type;  // "offer" or "answer"
  QString sdp;
};

struct IceCandidate {
  QString candidate;  // the "candidate:..." line, without "a="
  QString sdpMid;     // empty when the engine gives none
  int sdpMLineIndex = 0;
};

enum class MediaKind { Audio, Video };
QString mediaKindName(MediaKind kind);  // "audio", "video"

enum class TransceiverDirection { SendRecv, SendOnly, RecvOnly, Inactive };

enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
// The W3C names: "new", "connecting", "connected", "disconnected", "failed", "closed".
QString connectionStateName(PeerConnectionState state);

enum class SignalingState { Stable, HaveLocalOffer, HaveRemoteOffer, HaveLocalPranswer, HaveRemotePranswer, Closed };
// "stable", "have-local-offer", "have-remote-offer", "have-local-pranswer",
// "have-remote-pranswer", "closed".
QString signalingStateName(SignalingState state);

enum class DataChannelState { Connecting, Open, Closing, Closed };

struct DataChannelInit {
  bool ordered = true;
  QString protocol;
  bool negotiated = false;
  // Used only for a pre-negotiated channel; otherwise the engine picks the stream id that its
  // DTLS role allows.
  std::optional<int> id;
  std::optional<int> maxRetransmits;
  std::optional<int> maxPacketLifeTime;  // milliseconds
};

// What the capture is asked for; a kind left out is not captured.
struct AudioConstraints {
  bool echoCancellation = true;
  bool noiseSuppression = true;
  bool autoGainControl = true;
};
enum class FacingMode { User, Environment };
struct VideoConstraints {
  FacingMode facingMode = FacingMode::User;
};
struct MediaConstraints {
  std::optional<AudioConstraints> audio;
  std::optional<VideoConstraints> video;
};

// One statistics report. `values` holds the report's fields by their W3C names ("ssrc",
// "audioLevel", "packetsReceived", ...); "type" and "id" are repeated as members.
struct StatsReport {
  QString id;
  QString type;
  QVariantMap values;
};

// Linear audio level in [0, 1] of an RMS value in dB below full scale.
double audioLevelFromDb(double rmsDb);

}  // namespace norvel::webrtc
