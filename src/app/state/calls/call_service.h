#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/subscription.h"
#include "app/core/calls/webrtc/call_media_module.h"
#include "app/state/calls/call_session.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/session/session_scope.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace norvel::webrtc {
class MediaEngine;
class MediaSourceFactory;
}  // namespace norvel::webrtc

namespace norvel::calls {

// The ring of a call: a looping tone and, for an incoming call, a vibration now and then.
class CallRinger {
 public:
  virtual ~CallRinger() = default;
  virtual void loop(const QString& tone) = 0;
  virtual void stopLoop() = 0;
  virtual void vibrate() = 0;
};

// The chat sounds' call tones. A desktop has no vibration: `vibrate` is whatever the program
// does instead (it asks the window manager for attention); empty: nothing.
class SoundRinger final : public CallRinger {
 public:
  explicit SoundRinger(std::function<void()> vibrate = {}) : vibrate_(std::move(vibrate)) {}
  void loop(const QString& tone) override;
  void stopLoop() override;
  void vibrate() override;

 private:
  std::function<void()> vibrate_;
};

// The owner of the calls of the signed-in account: bound to it by the session scope (attach /
// detach), it turns the account's call updates into CallSessions, hands each session its
// updates and signalling data, rings, and publishes the current call. It also joins and
// leaves group calls (video chats, conference calls, live stories' audio), publishes the one
// current GroupCallSession and hands it the updates of its call.
//
// One call has the microphone: accepting or starting a one-to-one call first mutes and
// leaves the current group call, and a group call joined while a one-to-one call runs (other
// than one still ringing to be answered) ends that call once the user agreed
// (Options::confirmEndingCall).
//
// One instance is made by the program at start-up (tests make their own, one per account)
// and lives on the UI thread. It owns every session and the media engine, made on the first
// call. The events of one call are handled one after another in their order of arrival (an
// event starts once the previous one of that call has finished); calls interleave.
class CallService final : public QObject, public norvel::CallService {
 public:
  using SessionPtr = std::shared_ptr<CallSession>;
  using GroupSessionPtr = std::shared_ptr<GroupCallSession>;

  struct Options {
    // The devices of the media engine; empty: the machine's own (the module's).
    std::function<std::unique_ptr<webrtc::MediaSourceFactory>()> sources;
    // What makes the engine; empty: the process's call media module (callMediaModule), loaded
    // when the first call needs the engine.
    std::optional<webrtc::CallMediaModule> module;
    // Passed to every session (see CallMedia).
    QStringList localAddresses;
    CallMedia::Capture capture;
    QString logFolder;
    // Empty: SoundRinger without vibration.
    std::shared_ptr<CallRinger> ringer;
    // Asked (by a screen) before a group call joins while a one-to-one call runs: true ends
    // that call and the join goes on; false keeps it and the join gives none. Empty: always
    // false.
    std::function<QCoro::Task<bool>()> confirmEndingCall;
  };

  static constexpr Clock::Duration kRingTick{1500};
  static constexpr Clock::Duration kCloseAfterEnd{1500};
  static constexpr Clock::Duration kCloseAfterFailure{3000};

  explicit CallService(Options options = {});
  ~CallService() override;

  // Binding to another account first detaches from the old one; the same account twice does
  // nothing.
  void attach(TelegramAccount& account) override;
  // Stops ringing, disposes every session and forgets the account.
  void detach() override;
  // Mutes and leaves the current group call and hangs up a current call that has not ended,
  // then asks TDLib for the new one; the session comes with the call's first update. TDLib's
  // refusal passes on. Nothing without an account.
  QCoro::Task<void> startCall(std::int64_t userId, bool video) override;
  // Accepts an incoming call (CallSession::accept) once the current group call has been muted
  // and left. TDLib's refusal passes on.
  QCoro::Task<void> accept(SessionPtr session);
  // Forgets and disposes one session; a second close does nothing.
  void close(const SessionPtr& session);

  // The joined group call, or none; set before a video chat or live story joins, after a
  // conference has joined.
  Observable<GroupSessionPtr>& currentGroupCall() { return currentGroupCall_; }
  // The current group call when it is this video chat and not ended (no request); otherwise
  // ends a running one-to-one call if the user agrees (else gives none), leaves the current
  // group call, fetches the call and joins it. Empty without an account. A failed join is
  // disposed and passes on, a join answer the client cannot use as the TDLib failure
  // GROUP_CALL_JOIN_ANSWER_INVALID; nothing newer is unpublished by it.
  QCoro::Task<GroupSessionPtr> joinVideoChat(std::int64_t chatId, std::int64_t groupCallId);
  // The audio of a live story posted by `chatId`: always leaves the current group call first.
  QCoro::Task<GroupSessionPtr> joinLiveStory(std::int64_t chatId, std::int64_t groupCallId);
  // A conference through its link or message, or a new one when `input` is empty; published
  // once joined. A running one-to-one call is ended first as for joinVideoChat.
  QCoro::Task<GroupSessionPtr> joinConference(std::shared_ptr<const td_api::InputGroupCall> input);
  // Unpublishes the current group call, leaves it (or ends it for everyone) and disposes it,
  // also when that failed; the failure passes on. Nothing without a current group call.
  QCoro::Task<void> leaveVideoChat(bool endForAll = false);

  TelegramAccount* account() const { return account_; }
  SessionPtr current() const;
  // In the order they were made.
  std::vector<SessionPtr> sessions() const;
  SessionPtr session(std::int64_t callId) const;
  bool ringing() const { return ringing_; }
  // Made on the first call; throws WebRtcError when there is none (the call media module is
  // missing or the engine could not start: such a call fails its media and ends).
  webrtc::MediaEngine& engine();

 private:
  using Step = std::function<QCoro::Task<void>()>;

  void onEvent(const TelegramAccount::UpdatePtr& update);
  void enqueue(std::int64_t callId, Step step);
  QCoro::Task<void> drain(std::int64_t callId, std::uint64_t binding);
  QCoro::Task<void> onCall(std::shared_ptr<const td_api::Call> call, std::uint64_t binding);
  QCoro::Task<void> onSignaling(std::int64_t callId, std::string data);
  void publish(const SessionPtr& session);
  void onGroupEvent(const TelegramAccount::UpdatePtr& update);
  QCoro::Task<GroupSessionPtr> joinChatCall(std::int64_t chatId, std::int64_t groupCallId, bool liveStory);
  // Before a group call joins: false when a running one-to-one call is to stay.
  QCoro::Task<bool> endCallForGroupCall();
  // Before a one-to-one call takes the microphone: the current group call, muted at once,
  // is left; a failed leave is only logged (the session is gone either way).
  QCoro::Task<void> releaseGroupCall();
  // The media of a new call; without an engine, with the reason.
  CallMedia callMedia();
  CallMedia groupMedia() { return callMedia(); }
  void startRinging(const SessionPtr& session);
  void stopRinging();
  void ringTick();
  bool live(std::uint64_t binding) const { return !alive_.expired() && binding == binding_ && account_; }

  Options options_;
  std::shared_ptr<CallRinger> ringer_;
  std::unique_ptr<webrtc::MediaEngine> engine_;
  QString engineMissing_;               // why the last try made no engine
  TelegramAccount* account_ = nullptr;  // from attach to detach; not owned
  Subscription events_;
  std::uint64_t binding_ = 0;  // grows with every detach, so work of an old binding stops
  std::vector<std::pair<std::int64_t, SessionPtr>> sessions_;
  std::map<std::int64_t, std::deque<Step>> queues_;
  std::set<std::int64_t> draining_;
  // Incoming calls refused as busy, until TDLib reports them discarded: they never ring.
  std::set<std::int64_t> refused_;
  std::map<CallSession*, Clock::TimerHandle> closeTimers_;
  Observable<GroupSessionPtr> currentGroupCall_;
  std::weak_ptr<CallSession> ringingFor_;
  bool ringing_ = false;
  Clock::TimerHandle ringTimer_;
  std::shared_ptr<bool> aliveFlag_ = std::make_shared<bool>(true);
  std::weak_ptr<bool> alive_ = aliveFlag_;
};

}  // namespace norvel::calls
