/*
 * Turns the engine's states and media kinds into text, and decibel readings into linear levels.
 * The functions keep no state. A state value outside its enum falls through the switch and gives a
 * null string.
 */
#include "app/core/calls/webrtc/webrtc_types.h"

#include <algorithm>
#include <cmath>

namespace norvel::webrtc {

QString mediaKindName(MediaKind kind) {
  return kind == MediaKind::Audio ? QStringLiteral("audio") : QStringLiteral("video");
}

QString connectionStateName(PeerConnectionState state) {
  switch (state) {
    case PeerConnectionState::New:
      return QStringLiteral("new");
    case PeerConnectionState::Connecting:
      return QStringLiteral("connecting");
    case PeerConnectionState::Connected:
      return QStringLiteral("connected");
    case PeerConnectionState::Disconnected:
      return QStringLiteral("disconnected");
    case PeerConnectionState::Failed:
      return QStringLiteral("failed");
    case PeerConnectionState::Closed:
      return QStringLiteral("closed");
  }
  return {};
}

QString signalingStateName(SignalingState state) {
  switch (state) {
    case SignalingState::Stable:
      return QStringLiteral("stable");
    case SignalingState::HaveLocalOffer:
      return QStringLiteral("have-local-offer");
    case SignalingState::HaveRemoteOffer:
      return QStringLiteral("have-remote-offer");
    case SignalingState::HaveLocalPranswer:
      return QStringLiteral("have-local-pranswer");
    case SignalingState::HaveRemotePranswer:
      return QStringLiteral("have-remote-pranswer");
    case SignalingState::Closed:
      return QStringLiteral("closed");
  }
  return {};
}

double audioLevelFromDb(double rmsDb) {
  // Digital silence is minus infinity in dB and counts as level 0, as does NaN, which std::clamp
  // would let through.
  if (!std::isfinite(rmsDb)) return 0.0;
  // Amplitude falls tenfold for each 20 dB: 0 gives 1.0, -20 gives 0.1 and -40 gives 0.01. A
  // reading above full scale, such as +3, is held at 1.0.
  return std::clamp(std::pow(10.0, rmsDb / 20.0), 0.0, 1.0);
}

}  // namespace norvel::webrtc
