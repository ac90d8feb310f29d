#pragma once

#include "app/core/async/task_helpers.h"
#include "app/core/calls/webrtc/gst/engine_internals.h"
#include "app/core/calls/webrtc/peer_connection.h"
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

namespace norvel::webrtc::gst {

class DataChannel;
class MediaEngine;
struct SsrcFilter;

class RtpSender final : public webrtc::RtpSender {
 public:
  std::shared_ptr<webrtc::MediaStreamTrack> track() const override { return track_; }
  const std::vector<HeaderExtension>& headerExtensions() const override { return extensions_; }

 private:
  friend class PeerConnection;
  std::shared_ptr<webrtc::MediaStreamTrack> track_;
  MediaKind kind_ = MediaKind::Audio;
  std::uint32_t ssrc_ = 0;
  detail::Branch branch_;            // the track's tee into the encoder and payloader
  detail::GstRef<GstPad> sinkPad_;   // webrtcbin's pad
  GstElement* payloader_ = nullptr;  // owned by the pipeline
  std::vector<HeaderExtension> extensions_;
};

class RtpTransceiver final : public webrtc::RtpTransceiver {
 public:
  ~RtpTransceiver() override;
  QString mid() const override;
  MediaKind kind() const override { return kind_; }
  TransceiverDirection direction() const override;
  void setDirection(TransceiverDirection direction) override;
  std::shared_ptr<webrtc::RtpSender> sender() const override { return sender_; }

 private:
  friend class PeerConnection;
  GstWebRTCRTPTransceiver* transceiver_ = nullptr;  // one reference owned
  MediaKind kind_ = MediaKind::Audio;
  QString appliedMid_;  // from the last description applied, for when webrtcbin has none yet
  std::shared_ptr<RtpSender> sender_;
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
class PeerConnection final : public webrtc::PeerConnection {
  Q_OBJECT

 public:
  PeerConnection(MediaEngine* engine, const RtcConfiguration& configuration);
  ~PeerConnection() override;

  std::shared_ptr<webrtc::RtpSender> addTrack(const std::shared_ptr<webrtc::MediaStreamTrack>& track,
                                              const std::shared_ptr<MediaStream>& stream) override;
  std::vector<std::shared_ptr<webrtc::RtpSender>> senders() const override;
  QCoro::Task<void> removeTrack(std::shared_ptr<webrtc::RtpSender> sender) override;
  std::shared_ptr<webrtc::RtpTransceiver> addTransceiver(const std::shared_ptr<webrtc::MediaStreamTrack>& track,
                                                         const TransceiverInit& init) override;
  std::shared_ptr<webrtc::RtpTransceiver> addTransceiver(MediaKind kind, const TransceiverInit& init) override;
  std::vector<std::shared_ptr<webrtc::RtpTransceiver>> transceivers() override;

  QCoro::Task<SessionDescription> createOffer() override;
  QCoro::Task<SessionDescription> createAnswer() override;
  QCoro::Task<void> setLocalDescription(SessionDescription description) override;
  QCoro::Task<void> setRemoteDescription(SessionDescription description) override;
  std::optional<SessionDescription> localDescription() const override;
  std::optional<SessionDescription> remoteDescription() const override;
  QCoro::Task<void> addIceCandidate(IceCandidate candidate) override;
  void restartIce() override;

  std::shared_ptr<webrtc::DataChannel> createDataChannel(const QString& label, const DataChannelInit& init) override;

  SignalingState signalingState() const override;
  PeerConnectionState connectionState() const override { return connectionState_; }
  QCoro::Task<std::vector<StatsReport>> getStats() override;
  void close() override;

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
  std::shared_ptr<RtpSender> attachSender(const std::shared_ptr<webrtc::MediaStreamTrack>& track,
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
  std::shared_ptr<SsrcFilter> ssrcFilter_;  // empty unless announcedSsrcsOnly
  bool mediaFailed_ = false;
  QHash<QString, std::shared_ptr<MediaStream>> remoteStreams_;
  PeerConnectionState connectionState_ = PeerConnectionState::New;
  bool iceRestartPending_ = false;
  bool closed_ = false;
  std::vector<unsigned long> handlers_;
};

}  // namespace norvel::webrtc::gst
