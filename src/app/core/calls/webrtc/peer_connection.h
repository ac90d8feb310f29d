#pragma once

#include "app/core/async/task_helpers.h"
#include "app/core/calls/webrtc/engine_internals.h"
#include "app/core/calls/webrtc/webrtc_types.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

typedef struct _GstWebRTCRTPTransceiver GstWebRTCRTPTransceiver;
typedef struct _GstWebRTCSessionDescription GstWebRTCSessionDescription;

namespace norvel::webrtc {

class DataChannel;
class MediaEngine;
namespace detail {
struct SsrcFilter;
}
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

  std::shared_ptr<MediaStreamTrack> track() const { return track_; }
  // The RTP header extensions the sender writes, as the last local description numbered them.
  const std::vector<HeaderExtension>& headerExtensions() const { return extensions_; }

 private:
  friend class PeerConnection;
  std::shared_ptr<MediaStreamTrack> track_;
  MediaKind kind_ = MediaKind::Audio;
  std::uint32_t ssrc_ = 0;
  detail::Branch branch_;            // the track's tee into the encoder and payloader
  detail::GstRef<GstPad> sinkPad_;   // webrtcbin's pad
  GstElement* payloader_ = nullptr;  // owned by the pipeline
  std::vector<HeaderExtension> extensions_;
};

// One media section of the connection. `mid` is empty until a description gave it one.
class RtpTransceiver {
 public:
  ~RtpTransceiver();
  QString mid() const;
  MediaKind kind() const { return kind_; }
  TransceiverDirection direction() const;
  void setDirection(TransceiverDirection direction);
  std::shared_ptr<RtpSender> sender() const { return sender_; }

 private:
  friend class PeerConnection;
  GstWebRTCRTPTransceiver* transceiver_ = nullptr;  // one reference owned
  MediaKind kind_ = MediaKind::Audio;
  QString appliedMid_;  // from the last description applied, for when webrtcbin has none yet
  std::shared_ptr<RtpSender> sender_;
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

// One WebRTC peer connection over a webrtcbin in the engine's pipeline: unified plan,
// max-bundle, RTCP multiplexed; audio is Opus (payload 111), video VP8 (payload 96).
//
// Every pad webrtcbin adds drops its data from the moment it appears until its decoding chain,
// built on the UI thread, is linked (a pad nothing can decode goes to a discarding sink), so
// no packet stops the receive path. An error of the receive path (webrtcbin or a decoding
// chain) is emitted once as mediaFailed instead of being logged.
//
// Made by MediaEngine::createPeerConnection and owned by the call session, on the UI thread;
// every signal is emitted there. Operations that the engine answers later are tasks; a task
// still running when the connection is destroyed fails ("lost promise"). After close() or
// once the engine is gone every operation fails with WebRtcError.
class PeerConnection : public QObject {
  Q_OBJECT

 public:
  PeerConnection(MediaEngine* engine, const RtcConfiguration& configuration);
  ~PeerConnection() override;

  // A sending transceiver (send and receive) for `track`, announced as part of `stream`.
  std::shared_ptr<RtpSender> addTrack(const std::shared_ptr<MediaStreamTrack>& track,
                                      const std::shared_ptr<MediaStream>& stream);
  std::vector<std::shared_ptr<RtpSender>> senders() const;
  // The sender stops sending and its transceiver stops offering to send; a renegotiation
  // follows.
  QCoro::Task<void> removeTrack(std::shared_ptr<RtpSender> sender);
  // A transceiver that sends `track` (its direction should send).
  std::shared_ptr<RtpTransceiver> addTransceiver(const std::shared_ptr<MediaStreamTrack>& track,
                                                 const TransceiverInit& init);
  // A transceiver without a track (receive-only or inactive).
  std::shared_ptr<RtpTransceiver> addTransceiver(MediaKind kind, const TransceiverInit& init);
  // In the engine's order (the order of the media sections).
  std::vector<std::shared_ptr<RtpTransceiver>> transceivers();

  QCoro::Task<SessionDescription> createOffer();
  QCoro::Task<SessionDescription> createAnswer();
  // `description` may be an offer created here and edited. The engine follows edited ICE
  // credentials and renumbered or dropped header extensions of its senders; codecs, payload
  // types and SSRCs must stay as created.
  QCoro::Task<void> setLocalDescription(SessionDescription description);
  QCoro::Task<void> setRemoteDescription(SessionDescription description);
  std::optional<SessionDescription> localDescription() const;
  std::optional<SessionDescription> remoteDescription() const;
  QCoro::Task<void> addIceCandidate(IceCandidate candidate);
  // The next offer carries fresh ICE credentials; asks for a renegotiation.
  void restartIce();

  std::shared_ptr<DataChannel> createDataChannel(const QString& label, const DataChannelInit& init);

  SignalingState signalingState() const;
  PeerConnectionState connectionState() const { return connectionState_; }
  QCoro::Task<std::vector<StatsReport>> getStats();
  void close();

 Q_SIGNALS:
  void iceCandidate(const norvel::webrtc::IceCandidate& candidate);
  void trackAdded(const norvel::webrtc::TrackEvent& event);
  void connectionStateChanged(norvel::webrtc::PeerConnectionState state);
  void negotiationNeeded();
  void dataChannel(std::shared_ptr<norvel::webrtc::DataChannel> channel);
  // The receive path failed (`reason`: the element and its error); emitted once, not after
  // close().
  void mediaFailed(const QString& reason);

 private:
  struct Reply {
    std::string error;
    SessionDescription description;
    std::vector<StatsReport> stats;
  };

  GstElement* webrtcOrThrow() const;
  std::uint64_t newPending(Completer<Reply> completer);
  void finishPending(std::uint64_t id, Reply reply);
  QCoro::Task<Reply> runPromise(const char* signal, GstStructure* options, GstWebRTCSessionDescription* description);
  std::shared_ptr<RtpTransceiver> wrapTransceiver(GstWebRTCRTPTransceiver* transceiver);
  std::shared_ptr<RtpSender> attachSender(const std::shared_ptr<MediaStreamTrack>& track,
                                          const std::shared_ptr<MediaStream>& stream, TransceiverDirection direction);
  void onConnectionState();
  void onRemotePad(detail::GstRef<GstPad> pad, unsigned long hold);
  void onRemotePadRemoved(GstPad* pad);
  void onReceiveError(const QString& reason);
  void releaseSender(RtpSender& sender);
  void filterTransports();
  void addLevels(std::vector<StatsReport>& reports) const;
  void learnMids(const QString& sdp);
  void applyHeaderExtensions(const QString& sdp);
  static void handleIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data);
  static void handlePadAdded(GstElement*, GstPad* pad, gpointer data);
  static void handlePadRemoved(GstElement*, GstPad* pad, gpointer data);

  QPointer<MediaEngine> engine_;
  GstElement* webrtc_ = nullptr;  // owned by the engine's pipeline; one extra reference held
  std::shared_ptr<detail::UiRelay> relay_;
  std::map<std::uint64_t, Completer<Reply>> pending_;
  std::uint64_t nextPending_ = 1;
  std::vector<std::shared_ptr<RtpTransceiver>> transceivers_;
  std::vector<std::shared_ptr<DataChannel>> channels_;
  std::vector<std::shared_ptr<detail::TrackCore>> remoteTracks_;
  // Discarding sinks of pads that carry nothing this engine decodes.
  std::vector<std::shared_ptr<detail::TrackCore>> discards_;
  std::shared_ptr<detail::SsrcFilter> ssrcFilter_;  // empty unless announcedSsrcsOnly
  bool mediaFailed_ = false;
  QHash<QString, std::shared_ptr<MediaStream>> remoteStreams_;
  PeerConnectionState connectionState_ = PeerConnectionState::New;
  bool iceRestartPending_ = false;
  bool closed_ = false;
  std::vector<unsigned long> handlers_;
};

}  // namespace norvel::webrtc
