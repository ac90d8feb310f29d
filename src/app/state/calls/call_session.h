#pragma once

#include "app/core/async/broadcast_stream.h"
#include "app/core/async/clock.h"
#include "app/core/async/completion.h"
#include "app/core/calls/webrtc/webrtc_types.h"
#include "app/state/session/session_scope.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

class SignalingCrypto;
class TelegramAccount;
namespace webrtc {
class DataChannel;
class MediaEngine;
class MediaStream;
class PeerConnection;
class VideoRenderer;
struct TrackEvent;
}  // namespace webrtc

namespace calls {

// In this order.
enum class CallPhase { Ringing, Connecting, Active, Ended };

// What a call's media is made with; the owner of the calls keeps it alive longer than them.
struct CallMedia {
  using Capture = std::function<QCoro::Task<std::shared_ptr<webrtc::MediaStream>>(webrtc::MediaConstraints)>;

  // Not owned; null when there is none (the call media module is missing or the engine could
  // not start): the call then fails its media with `engineMissing` as soon as it would start
  // them, and ends.
  webrtc::MediaEngine* engine = nullptr;
  QString engineMissing;
  // Host addresses to gather candidates on beyond the ones the engine finds by itself.
  QStringList localAddresses;
  // The capture of microphone and camera; empty: the engine's getUserMedia.
  Capture capture;
  // The private folder the call logs are written to; empty: "call_logs" in the user's cache.
  QString logFolder;

  // The engine; throws WebRtcError with `engineMissing` when there is none.
  webrtc::MediaEngine& engineOrThrow() const;
};

// The ICE servers and policy of a ready call: the relay and discovery entries of its WebRTC
// servers (relay before discovery, IPv4 before IPv6), relay only unless the call allows a
// direct path.
webrtc::RtcConfiguration callConfiguration(const td_api::CallStateReady& ready, const QStringList& localAddresses);

// One one-to-one call as the user sees and controls it: TDLib's call states turned into a
// phase, the answering, declining, hanging up and rating through TDLib, the encrypted
// signalling through the packet layer, the media connection (peer connection, local capture,
// data channel, renderers) and the call's trace and statistics.
//
// Made by the call service at the call's first update and owned by it; the call screen reads
// it and calls its operations. UI thread only. Listeners (listen()) are told after every
// change, never once the session is disposed. Operations interleave at their waits; every
// step after a wait checks whether the call ended meanwhile, and a media start that finds it
// ended releases what it captured.
class CallSession final : public QObject, public CallSessionRef, public std::enable_shared_from_this<CallSession> {
 public:
  using CallPtr = std::shared_ptr<const td_api::Call>;

  static constexpr int kMaxTraceLines = 500;
  static constexpr const char* kLibraryVersion = "10.0.0";

  CallSession(TelegramAccount& account, CallPtr call, CallMedia media);
  ~CallSession() override;
  CallSession(const CallSession&) = delete;
  CallSession& operator=(const CallSession&) = delete;

  // Prepares both renderers and takes the call's video flag.
  QCoro::Task<void> init();
  QCoro::Task<void> onCallUpdate(CallPtr call);
  // `data` is the base64 text of updateNewCallSignalingData. Completes when the messages it
  // carried have been handled (after the ones of earlier packets).
  QCoro::Task<void> onSignalingData(std::string data);
  // AcceptCall; TDLib's refusal passes on.
  QCoro::Task<void> accept();
  // Declines a ringing call or ends a running one; ends the call locally whatever TDLib says.
  QCoro::Task<void> hangUp();
  // SendCallRating; TDLib's refusal passes on.
  QCoro::Task<void> rate(int rating);
  void toggleMute();
  QCoro::Task<void> toggleVideo();
  QCoro::Task<void> toggleSpeaker();
  QCoro::Task<void> switchCamera();
  // Once: the end is started without waiting, the renderers and the listeners are released.
  void dispose();

  Subscription listen(QObject* context, std::function<void()> onChange);

  TelegramAccount& account() const { return *account_; }
  const CallPtr& call() const { return call_; }
  std::int64_t callId() const;
  CallPhase phase() const { return phase_; }
  const std::vector<QString>& emojis() const { return emojis_; }
  bool muted() const { return muted_; }
  bool speakerOn() const { return speakerOn_; }
  bool videoOn() const { return videoOn_; }
  bool peerMuted() const { return peerMuted_; }
  bool peerVideo() const { return peerVideo_; }
  std::optional<Clock::TimePoint> connectedAt() const { return connectedAt_; }
  // Zero until connected, then the time since; it goes on growing after the end.
  Clock::Duration duration() const;
  const std::shared_ptr<const td_api::CallDiscardReason>& discardReason() const { return discardReason_; }
  const std::shared_ptr<const td_api::TdError>& error() const { return error_; }
  bool needRating() const { return needRating_; }
  // The user hung up or declined (the call service then leaves the page to close it).
  bool endedByUser() const { return endedByUser_; }
  webrtc::VideoRenderer* localRenderer() const { return localRenderer_.get(); }
  webrtc::VideoRenderer* remoteRenderer() const { return remoteRenderer_.get(); }
  bool disposed() const { return disposed_; }

  // The last statistics snapshot: "<type>:<id>" to the report's values.
  const std::map<QString, QVariantMap>& stats() const { return stats_; }
  const std::deque<QString>& traceLines() const { return traceLines_; }
  // What SendCallDebugInformation carries: library, duration, video, stats, in this order.
  std::string debugInformation() const;
  // Where the call's log is written: "call_<id>.log" in the log folder.
  QString logPath() const;
  webrtc::PeerConnection* peer() const { return peer_.get(); }

 private:
  void notify();
  void trace(const QString& text);
  bool ended() const { return phase_ == CallPhase::Ended; }
  bool isCreator() const;

  QCoro::Task<void> start(std::shared_ptr<const td_api::CallStateReady> ready);
  QCoro::Task<void> runStart(std::shared_ptr<const td_api::CallStateReady> ready);
  QCoro::Task<void> failMedia(std::exception_ptr failure);
  QCoro::Task<void> end();
  QCoro::Task<void> snapshotStats();
  QCoro::Task<void> sendDebugInformation();
  QCoro::Task<void> sendLog();
  QCoro::Task<void> discard(std::int64_t durationSeconds, bool video);
  // DiscardCall, then the end, as hanging up does.
  QCoro::Task<void> endHere();

  void sendJson(const nlohmann::ordered_json& message);
  void sendPacket(const QByteArray& packet);
  void scheduleService(int delayMs, int cause);

  QCoro::Task<void> handleMessage(QByteArray bytes);
  QCoro::Task<void> applyDescription(QString type, QString sdp);
  // Adds the peer's candidate to the m-line it names (see candidateMediaLine); one that names
  // none is dropped with a diagnostic line.
  QCoro::Task<void> addRemoteCandidate(nlohmann::ordered_json message);
  QCoro::Task<void> sendOffer();
  void onNegotiationNeeded();
  void onIceCandidate(const webrtc::IceCandidate& candidate);
  void onTrack(const webrtc::TrackEvent& event);
  void onConnectionState(webrtc::PeerConnectionState state);
  void attachData(std::shared_ptr<webrtc::DataChannel> channel);
  void sendMediaState();
  void applyMediaState(const nlohmann::ordered_json& state);
  void mediaSettled();

  TelegramAccount* account_;
  CallPtr call_;
  CallMedia media_;
  Clock& clock_;

  CallPhase phase_ = CallPhase::Ringing;
  std::vector<QString> emojis_;
  bool muted_ = false;
  bool speakerOn_ = false;
  bool videoOn_ = false;
  bool peerMuted_ = false;
  bool peerVideo_ = false;
  std::optional<Clock::TimePoint> connectedAt_;
  std::shared_ptr<const td_api::CallDiscardReason> discardReason_;
  std::shared_ptr<const td_api::TdError> error_;
  bool needRating_ = false;
  bool endedByUser_ = false;

  std::unique_ptr<webrtc::VideoRenderer> localRenderer_;
  std::unique_ptr<webrtc::VideoRenderer> remoteRenderer_;
  std::unique_ptr<webrtc::PeerConnection> peer_;
  std::shared_ptr<webrtc::DataChannel> dataChannel_;
  std::shared_ptr<webrtc::MediaStream> localStream_;
  std::unique_ptr<SignalingCrypto> crypto_;

  // The peer's candidate messages that came before its description: where each goes is known
  // only once that description is.
  std::vector<nlohmann::ordered_json> pendingCandidates_;
  bool remoteDescriptionSet_ = false;
  bool makingOffer_ = false;
  // Completed when the offer being made is sent or given up.
  Completion<void> offerMade_;
  // The receiving side's offer that went out and waits for its answer before it is applied.
  std::optional<webrtc::SessionDescription> heldOffer_;
  // The receiving side withdrew its offer for a colliding one: it offers again once stable.
  bool offerAgain_ = false;
  bool started_ = false;
  bool firstOfferStarted_ = false;
  // Completed once the peer connection holds the local tracks (or the start gave up, or the
  // call ended): messages wait for it, so that none acknowledged is lost.
  Completion<void> mediaReady_;
  // The handling of the latest packet's messages; the next packet waits for it.
  Future<void> lastHandling_;
  std::map<int, Clock::TimerHandle> serviceTimers_;
  bool disposed_ = false;
  std::deque<QString> traceLines_;
  std::map<QString, QVariantMap> stats_;
  BroadcastStream<int> changes_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "ringing", "connecting", "active", "ended".
const char* callPhaseName(CallPhase phase);

}  // namespace calls
}  // namespace norvel
