#pragma once

#include "app/core/calls/webrtc/webrtc_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace norvel::webrtc {

class DataChannel;
class MediaStream;
class MediaStreamTrack;

// The sending half of a transceiver; its track is empty once removed.
class RtpSender {
 public:
  struct HeaderExtension {
    int id = 0;
    QString uri;
    bool operator==(const HeaderExtension&) const = default;
  };

  virtual ~RtpSender();
  virtual std::shared_ptr<MediaStreamTrack> track() const = 0;
  // The RTP header extensions the sender writes, as the last local description numbered them.
  virtual const std::vector<HeaderExtension>& headerExtensions() const = 0;
};

// One media section of the connection. `mid` is empty until a description gave it one.
class RtpTransceiver {
 public:
  virtual ~RtpTransceiver();
  virtual QString mid() const = 0;
  virtual MediaKind kind() const = 0;
  virtual TransceiverDirection direction() const = 0;
  virtual void setDirection(TransceiverDirection direction) = 0;
  virtual std::shared_ptr<RtpSender> sender() const = 0;
};

struct TransceiverInit {
  TransceiverDirection direction = TransceiverDirection::SendRecv;
  std::vector<std::shared_ptr<MediaStream>> streams;
};

// What the track event carries: the new remote track, the streams it belongs to (one, named
// by the offer's msid or made up when the offer names none) and its transceiver.
struct TrackEvent {
  std::shared_ptr<MediaStreamTrack> track;
  std::vector<std::shared_ptr<MediaStream>> streams;
  std::shared_ptr<RtpTransceiver> transceiver;
};

// One WebRTC peer connection: unified plan, max-bundle, RTCP multiplexed; audio is Opus
// (payload 111), video VP8 (payload 96). An error of the receive path is emitted once as
// mediaFailed instead of being logged.
//
// Made by MediaEngine::createPeerConnection and owned by the call session, on the UI thread;
// every signal is emitted there. Operations that the engine answers later are tasks; a task
// still running when the connection is destroyed fails ("lost promise"). After close() or
// once the engine is gone every operation fails with WebRtcError.
class PeerConnection : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~PeerConnection() override;

  // A sending transceiver (send and receive) for `track`, announced as part of `stream`.
  virtual std::shared_ptr<RtpSender> addTrack(const std::shared_ptr<MediaStreamTrack>& track,
                                              const std::shared_ptr<MediaStream>& stream) = 0;
  virtual std::vector<std::shared_ptr<RtpSender>> senders() const = 0;
  // The sender stops sending and its transceiver stops offering to send; a renegotiation
  // follows.
  virtual QCoro::Task<void> removeTrack(std::shared_ptr<RtpSender> sender) = 0;
  // A transceiver that sends `track` (its direction should send).
  virtual std::shared_ptr<RtpTransceiver> addTransceiver(const std::shared_ptr<MediaStreamTrack>& track,
                                                         const TransceiverInit& init) = 0;
  // A transceiver without a track (receive-only or inactive).
  virtual std::shared_ptr<RtpTransceiver> addTransceiver(MediaKind kind, const TransceiverInit& init) = 0;
  // In the engine's order (the order of the media sections).
  virtual std::vector<std::shared_ptr<RtpTransceiver>> transceivers() = 0;

  virtual QCoro::Task<SessionDescription> createOffer() = 0;
  virtual QCoro::Task<SessionDescription> createAnswer() = 0;
  // `description` may be an offer created here and edited. The engine follows edited ICE
  // credentials and renumbered or dropped header extensions of its senders; codecs, payload
  // types and SSRCs must stay as created.
  virtual QCoro::Task<void> setLocalDescription(SessionDescription description) = 0;
  virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
  virtual std::optional<SessionDescription> localDescription() const = 0;
  virtual std::optional<SessionDescription> remoteDescription() const = 0;
  virtual QCoro::Task<void> addIceCandidate(IceCandidate candidate) = 0;
  // The next offer carries fresh ICE credentials; asks for a renegotiation.
  virtual void restartIce() = 0;

  virtual std::shared_ptr<DataChannel> createDataChannel(const QString& label, const DataChannelInit& init) = 0;

  virtual SignalingState signalingState() const = 0;
  virtual PeerConnectionState connectionState() const = 0;
  virtual QCoro::Task<std::vector<StatsReport>> getStats() = 0;
  virtual void close() = 0;

 Q_SIGNALS:
  void iceCandidate(const norvel::webrtc::IceCandidate& candidate);
  void trackAdded(const norvel::webrtc::TrackEvent& event);
  void connectionStateChanged(norvel::webrtc::PeerConnectionState state);
  void negotiationNeeded();
  void dataChannel(std::shared_ptr<norvel::webrtc::DataChannel> channel);
  // The receive path failed (`reason`: the element and its error); emitted once, not after
  // close().
  void mediaFailed(const QString& reason);
};

}  // namespace norvel::webrtc
