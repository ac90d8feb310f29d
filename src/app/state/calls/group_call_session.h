#pragma once

#include "app/core/async/broadcast_stream.h"
#include "app/core/async/clock.h"
#include "app/core/async/completion.h"
#include "app/core/async/subscription.h"
#include "app/core/calls/group_call_sdp.h"
#include "app/state/calls/call_session.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace norvel {

class TelegramAccount;
namespace webrtc {
class MediaStream;
class PeerConnection;
}  // namespace webrtc

namespace calls {

// The key a participant is kept under: "u" and the user id for a user, "c" and the chat id
// for a chat, the empty text for anything else (also for no sender).
QString participantKey(const td_api::MessageSender* sender);

// What one level poll heard: the remote audio sources above the speaking level (signed, as
// TDLib numbers them) and whether the user speaks (never while muted).
struct SpeakingLevels {
  std::set<std::int64_t> sources;
  bool self = false;
};
SpeakingLevels speakingLevels(const std::vector<webrtc::StatsReport>& reports, bool muted);

// One group call as the user takes part in it: a chat's video chat, a conference call or the
// audio of a live story. It joins through TDLib, runs the call's audio over one peer
// connection with the call's media server (the microphone in one send-only section, each
// remote speaker in a receive-only section of its own), keeps the participants and the call's
// text messages, tells TDLib who speaks, and leaves or ends the call.
//
// Made by the call service, which publishes it as the current group call, hands it the
// updates of its call and disposes it; the video chat and live story screens read it and
// call its operations. UI thread only. Listeners (listen()) are told after every change and
// never once the session is disposed. Every step after a wait stops when the session ended or
// was disposed meanwhile; a join TDLib accepted after that is left again.
class GroupCallSession final : public QObject, public std::enable_shared_from_this<GroupCallSession> {
 public:
  using GroupCallPtr = std::shared_ptr<const td_api::GroupCall>;
  using ParticipantPtr = std::shared_ptr<const td_api::GroupCallParticipant>;
  using MessagePtr = std::shared_ptr<const td_api::GroupCallMessage>;
  using InputGroupCallPtr = std::shared_ptr<const td_api::InputGroupCall>;
  using SessionPtr = std::shared_ptr<GroupCallSession>;

  static constexpr Clock::Duration kLevelPollInterval{500};
  // A level must be above this to count as speaking.
  static constexpr double kSpeakingLevel = 0.03;
  static constexpr int kParticipantLoadLimit = 100;
  // A participant list that did not load is asked for again, each time a little later.
  static constexpr int kParticipantLoadTries = 4;
  static constexpr Clock::Duration kParticipantLoadRetry{1000};

  // A video chat or a live story's audio; `groupCall` is the call as the caller fetched it.
  GroupCallSession(TelegramAccount& account, std::int64_t chatId, GroupCallPtr groupCall, CallMedia media);
  ~GroupCallSession() override;
  GroupCallSession(const GroupCallSession&) = delete;
  GroupCallSession& operator=(const GroupCallSession&) = delete;
  // Compared by identity.
  friend bool operator==(const GroupCallSession& a, const GroupCallSession& b) { return &a == &b; }

  // Joins a conference call: through `input` (a link or a conference-call message), or a new
  // call when `input` is empty. Gives the joined session; a failed join disposes it and passes
  // the failure on.
  static QCoro::Task<SessionPtr> conference(TelegramAccount& account, InputGroupCallPtr input, CallMedia media);

  // Fetches the call again, joins it (JoinVideoChat, or JoinLiveStory for a live story),
  // connects and asks for the participants. Fails with the first failure, leaving the
  // session not joined; the caller disposes it.
  QCoro::Task<void> join();

  // The updates of this call, handed on by the call service.
  void onGroupCall(GroupCallPtr call);
  void onParticipant(ParticipantPtr participant);
  void onMessage(MessagePtr message);
  void onMessagesDeleted(const std::vector<std::int64_t>& messageIds);

  // SendGroupCallMessage at the call's price (free in a live story of the user's own chat);
  // TDLib's refusal passes on.
  QCoro::Task<void> sendMessage(QString text);
  // Mutes or unmutes the microphone; muted by the server without the right to unmute, raises
  // or lowers the hand instead. A refused unmute is undone; the refusal passes on.
  QCoro::Task<void> toggleMute();
  QCoro::Task<void> toggleSpeaker();
  // Turns the microphone off at once and counts the user muted, without a request: for a
  // leave that follows, so that nothing is heard while it waits for the server.
  void muteForLeaving();
  // LeaveGroupCall when joined (a refusal is only logged), then closes.
  QCoro::Task<void> leave();
  // EndGroupCall, then closes in any case; the refusal passes on after the close.
  QCoro::Task<void> endForAll();
  // Once: closes without waiting and releases the listeners.
  void dispose();

  Subscription listen(QObject* context, std::function<void()> onChange);

  TelegramAccount& account() const { return *account_; }
  // 0 for a conference call.
  std::int64_t chatId() const { return chatId_; }
  // Empty for a conference until it has joined.
  const GroupCallPtr& groupCall() const { return groupCall_; }
  // The call's id; 0 while there is no call.
  std::int64_t id() const;
  // A conference's invite link, for joining again; empty otherwise.
  const InputGroupCallPtr& conferenceLink() const { return conferenceLink_; }
  bool isLiveStory() const { return isLiveStory_; }
  // Set by the call service right after making the session.
  void setLiveStory(bool liveStory) { isLiveStory_ = liveStory; }
  // In arrival order.
  const std::vector<MessagePtr>& messages() const { return messages_; }
  // In the order they were first seen.
  std::vector<ParticipantPtr> participants() const;
  ParticipantPtr participant(const QString& key) const;
  // By `order` text, greatest first.
  std::vector<ParticipantPtr> sortedParticipants() const;
  // The first participant that is the user; empty if none.
  ParticipantPtr me() const;
  bool muted() const { return muted_; }
  bool speakerOn() const { return speakerOn_; }
  bool joined() const { return joined_; }
  bool ended() const { return ended_; }
  bool disposed() const { return disposed_; }

  // The media connection, for the screens' diagnostics and tests.
  webrtc::PeerConnection* peer() const { return peer_.get(); }
  const QString& localMid() const { return localMid_; }
  // Which remote audio source each receive-only section carries.
  const QMap<QString, std::int64_t>& ssrcByMid() const { return ssrcByMid_; }
  std::int64_t answerVersion() const { return answerVersion_; }
  // Completes when the synchronisations of remote audio queued so far have run.
  QCoro::Task<void> settled();

 private:
  // What a join request gives: the call it joined and the server's join answer.
  struct JoinAnswer {
    std::int64_t groupCallId = 0;
    QString text;
  };
  using JoinRequest = std::function<QCoro::Task<JoinAnswer>(std::shared_ptr<const td_api::GroupCallJoinParameters>)>;

  void notify();
  bool gone() const { return ended_ || disposed_; }
  bool abandoned(std::uint64_t connection) const { return gone() || connection != connection_; }
  QCoro::Task<void> joinChatCall();
  QCoro::Task<void> conferenceJoin(InputGroupCallPtr input);
  QCoro::Task<void> connect(JoinRequest request);
  QCoro::Task<void> afterJoining();
  // LoadGroupCallParticipants; a failure is tried again later, up to kParticipantLoadTries times.
  QCoro::Task<void> loadParticipants(int attempt);
  QCoro::Task<LocalOfferInfo> makeOffer(std::uint64_t connection);
  QMap<QString, std::int64_t> answerSources() const;
  QCoro::Task<void> applyAnswer(const QStringList& mids, std::uint64_t connection);
  void leaveJoined(std::int64_t groupCallId);
  void queueSynchronisation();
  QCoro::Task<void> runSynchronisations();
  QCoro::Task<void> synchronise();
  void scheduleLevelPoll();
  QCoro::Task<void> pollLevels();
  void reportSpeaking(std::int64_t source, bool speaking);
  QCoro::Task<void> rejoin();
  void onMediaFailed(const QString& reason, std::uint64_t connection);
  void setMicrophone(bool on);
  void close();
  void teardown();
  bool freeMessages() const;

  TelegramAccount* account_;
  std::int64_t chatId_;
  GroupCallPtr groupCall_;
  CallMedia media_;
  Clock& clock_;
  InputGroupCallPtr conferenceLink_;
  bool isLiveStory_ = false;
  std::vector<MessagePtr> messages_;
  std::vector<std::pair<QString, ParticipantPtr>> participants_;
  std::unordered_map<QString, std::size_t> participantIndex_;
  bool muted_ = true;
  bool speakerOn_ = true;
  bool joined_ = false;
  bool ended_ = false;
  bool disposed_ = false;

  std::unique_ptr<webrtc::PeerConnection> peer_;
  std::shared_ptr<webrtc::MediaStream> micStream_;
  std::optional<GroupJoinTransport> transport_;
  QString localMid_ = QStringLiteral("0");
  QMap<QString, std::int64_t> ssrcByMid_;
  // The source each section carried in the last answer the engine took. A section whose
  // speaker left keeps it until another speaker takes the section: the engine cannot turn a
  // negotiated section inactive.
  QMap<QString, std::int64_t> answered_;
  std::int64_t answerVersion_ = 1;
  // The queue of remote-audio synchronisations: one running and at most one waiting behind
  // it (a synchronisation reads the state when it starts, so one waiting covers them all).
  bool synchronising_ = false;
  bool synchroniseAgain_ = false;
  std::vector<Completion<void>> settledWaiters_;
  Clock::TimerHandle levelTimer_;
  Clock::TimerHandle participantRetry_;
  bool polling_ = false;
  std::set<std::int64_t> speakingSsrcs_;
  bool selfSpeaking_ = false;
  // Grows with every teardown, so the work of an older connection stops.
  std::uint64_t connection_ = 0;
  BroadcastStream<int> changes_;
};

}  // namespace calls
}  // namespace norvel
