/*
 * Joins a Telegram group call through TDLib, carries its audio over one peer connection and keeps
 * participants and messages for the screens. A join captures the microphone, makes an offer, sends
 * it with the join request and turns the server's answer into the remote description. Participant
 * updates then feed a queue that maps speakers onto receive-only sections and renegotiates when
 * that map changes. A timer reads audio levels and reports who started or stopped speaking. The
 * flows share connection_: work that waits remembers its value, teardown() raises it, and the
 * older work then stops.
 */
#include "app/state/calls/group_call_session.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/calls/webrtc/media_engine.h"
#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/calls/webrtc/peer_connection.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>
#include <stdexcept>

namespace norvel::calls {

namespace {

// Awaits a step of a connection; once the connection was torn down or the session ended
// meanwhile, the step ends the work quietly (ContextGone), also when the engine failed it
// because its connection was closed under it.
template <typename T>
QCoro::Task<T> whileLive(QCoro::Task<T> task, std::function<bool()> abandoned) {
  // The optional holds the result across the second abandoned() check without asking T for a
  // default constructor.
  std::optional<T> value;
  try {
    value.emplace(co_await task);
  } catch (const ContextGone&) {
    throw;
  } catch (...) {
    // Once the work is abandoned the engine's own error no longer matters, so callers have only
    // ContextGone to tell apart from real failures.
    if (abandoned()) throw ContextGone{};
    throw;
  }
  if (abandoned()) throw ContextGone{};
  co_return std::move(*value);
}

// Gives a void task a value, because the template above stores its result in std::optional<T>,
// which cannot hold void.
QCoro::Task<bool> finished(QCoro::Task<void> task) {
  co_await task;
  co_return true;
}

QCoro::Task<void> whileLive(QCoro::Task<void> task, std::function<bool()> abandoned) {
  auto running = whileLive(finished(std::move(task)), std::move(abandoned));
  co_await running;
}

// Sends a request nobody waits for; a TDLib refusal is dropped, anything else is reported.
template <typename Request>
QCoro::Task<void> sendIgnoringRefusal(TelegramAccount& account, Request request, std::string prefix) {
  try {
    auto sending = account.send(request);
    co_await sending;
  } catch (const TdException& error) {
    // An empty prefix drops the refusal without a log line; the speaking reports use that, as they
    // are sent often.
    if (!prefix.empty()) debugLog(prefix + error.message());
  }
}

std::shared_ptr<webrtc::MediaStreamTrack> firstAudioTrack(const std::shared_ptr<webrtc::MediaStream>& stream) {
  if (!stream) return nullptr;
  const auto tracks = stream->audioTracks();
  return tracks.empty() ? nullptr : tracks.front();
}

}  // namespace

// The letter keeps the two id spaces apart: user 5 becomes "u5" and chat 5 becomes "c5", so they
// never share an entry in the index.
QString participantKey(const td_api::MessageSender* sender) {
  if (const auto* user = dynamic_cast<const td_api::MessageSenderUser*>(sender)) {
    return QStringLiteral("u") + QString::number(user->userId);
  }
  if (const auto* chat = dynamic_cast<const td_api::MessageSenderChat*>(sender)) {
    return QStringLiteral("c") + QString::number(chat->chatId);
  }
  // A null sender ends here too, since dynamic_cast of a null pointer gives null.
  return {};
}

SpeakingLevels speakingLevels(const std::vector<webrtc::StatsReport>& reports, bool muted) {
  static const QString kLevel = QStringLiteral("audioLevel");
  static const QString kSsrc = QStringLiteral("ssrc");
  static const QString kInbound = QStringLiteral("inbound-rtp");
  static const QString kSource = QStringLiteral("media-source");
  SpeakingLevels heard;
  for (const webrtc::StatsReport& report : reports) {
    const auto level = report.values.constFind(kLevel);
    // The comparison excludes the threshold itself: a level of 0.03 is skipped, 0.031 counts.
    // Reports without a level are skipped as well.
    if (level == report.values.constEnd() || level->toDouble() <= GroupCallSession::kSpeakingLevel) continue;
    if (report.type == kInbound) {
      bool ok = false;
      const qlonglong ssrc = report.values.value(kSsrc).toLongLong(&ok);
      // A missing or unreadable ssrc is left out instead of being stored as 0, because source 0
      // stands for the user in reportSpeaking().
      if (ok) heard.sources.insert(signedSsrc(ssrc));
    } else if (report.type == kSource) {
      heard.self = !muted;
    }
  }
  return heard;
}

// Only stores its arguments; nothing is sent or captured before a join. The account is kept as a
// pointer and its clock as a reference, so both must outlive the session.
GroupCallSession::GroupCallSession(TelegramAccount& account, std::int64_t chatId, GroupCallPtr groupCall,
                                   CallMedia media)
    : account_(&account),
      chatId_(chatId),
      groupCall_(std::move(groupCall)),
      media_(std::move(media)),
      clock_(account.clock()) {}

GroupCallSession::~GroupCallSession() {
  try {
    // Frees the microphone and the connection without telling listeners or sending a leave
    // request. An exception escaping a destructor would end the program, so it is reported
    // instead.
    teardown();
  } catch (...) {
    reportUnhandled(std::current_exception(), "group call end");
  }
}

void GroupCallSession::notify() {
  // The value sent is a placeholder that listen() drops; listeners read the new state from the
  // session. dispose() sets disposed_ before closing, so that last change stays silent.
  if (!disposed_) changes_.add(0);
}

Subscription GroupCallSession::listen(QObject* context, std::function<void()> onChange) {
  return changes_.listen(context, [onChange = std::move(onChange)](const int&) { onChange(); });
}

std::int64_t GroupCallSession::id() const { return groupCall_ ? groupCall_->id : 0; }

std::vector<GroupCallSession::ParticipantPtr> GroupCallSession::participants() const {
  std::vector<ParticipantPtr> result;
  result.reserve(participants_.size());
  for (const auto& [key, participant] : participants_) result.push_back(participant);
  return result;
}

GroupCallSession::ParticipantPtr GroupCallSession::participant(const QString& key) const {
  const auto found = participantIndex_.find(key);
  // The index holds positions in participants_, so whatever moves entries there must correct it,
  // as onParticipant() does on a removal.
  return found == participantIndex_.end() ? nullptr : participants_[found->second].second;
}

std::vector<GroupCallSession::ParticipantPtr> GroupCallSession::sortedParticipants() const {
  std::vector<ParticipantPtr> result = participants();
  // The order values compare as text, character by character. The stable sort leaves participants
  // with equal orders in the order they were first seen.
  std::stable_sort(result.begin(), result.end(),
                   [](const ParticipantPtr& a, const ParticipantPtr& b) { return a->order > b->order; });
  return result;
}

GroupCallSession::ParticipantPtr GroupCallSession::me() const {
  for (const auto& [key, participant] : participants_) {
    if (participant->isCurrentUser) return participant;
  }
  return nullptr;
}

// ---- Joining ----

QCoro::Task<GroupCallSession::SessionPtr> GroupCallSession::conference(TelegramAccount& account,
                                                                       InputGroupCallPtr input, CallMedia media) {
  // The session must be owned by a shared_ptr before joining: conferenceJoin() calls
  // shared_from_this(), which throws on an object nobody shares. Chat id 0 is what later sends
  // join() down the conference path.
  auto session = std::make_shared<GroupCallSession>(account, 0, nullptr, std::move(media));
  try {
    auto joining = session->conferenceJoin(std::move(input));
    co_await joining;
  } catch (...) {
    session->dispose();
    throw;
  }
  co_return session;
}

QCoro::Task<void> GroupCallSession::join() {
  // conferenceLink_ holds the invite link kept by an earlier conference join, which is how
  // rejoin() gets back into a conference.
  if (chatId_ == 0) {
    auto joining = conferenceJoin(conferenceLink_);
    co_await joining;
  } else {
    auto joining = joinChatCall();
    co_await joining;
  }
}

QCoro::Task<void> GroupCallSession::joinChatCall() {
  // Keeps the session alive while the coroutine is suspended, even if its owner lets go of it
  // meanwhile.
  const auto self = shared_from_this();
  // Taken before the first wait. If it is 3 and a teardown raises connection_ to 4, abandoned(3)
  // is true from then on and this join stops.
  const std::uint64_t connection = connection_;
  auto fetching = account_->send(td_api::GetGroupCall(id()));
  GroupCallPtr call = co_await fetching;
  if (abandoned(connection)) throw ContextGone{};
  groupCall_ = std::move(call);
  const std::int64_t callId = id();
  const bool liveStory = isLiveStory_;
  TelegramAccount* account = account_;
  // The request captures copies and not the session, and connect() calls it once the offer is
  // ready. The live story flag is therefore the one read before connecting started.
  auto connecting =
      connect([account, callId, liveStory](
                  std::shared_ptr<const td_api::GroupCallJoinParameters> parameters) -> QCoro::Task<JoinAnswer> {
        std::shared_ptr<const td_api::Text> answer;
        if (liveStory) {
          auto joining = account->send(td_api::JoinLiveStory(callId, std::move(parameters)));
          answer = co_await joining;
        } else {
          auto joining = account->send(td_api::JoinVideoChat(callId, std::move(parameters), ""));
          answer = co_await joining;
        }
        // A null answer becomes empty text, which connect() hands to the transport parser like any
        // other answer.
        co_return JoinAnswer{callId, QString::fromStdString(answer ? answer->text : std::string())};
      });
  co_await connecting;
  auto finishing = afterJoining();
  co_await finishing;
}

// Unlike a chat call, the call is fetched after the join, because its id is first known from the
// join's answer. That id travels out of the request through callId.
QCoro::Task<void> GroupCallSession::conferenceJoin(InputGroupCallPtr input) {
  const auto self = shared_from_this();
  const std::uint64_t connection = connection_;
  TelegramAccount* account = account_;
  std::int64_t callId = 0;
  auto connecting =
      connect([account, input,
               &callId](std::shared_ptr<const td_api::GroupCallJoinParameters> parameters) -> QCoro::Task<JoinAnswer> {
        std::shared_ptr<const td_api::GroupCallInfo> info;
        if (input) {
          auto joining = account->send(td_api::JoinGroupCall(input, std::move(parameters)));
          info = co_await joining;
        } else {
          auto creating = account->send(td_api::CreateGroupCall(std::move(parameters)));
          info = co_await creating;
        }
        if (!info) throw StateError("the conference call answered no join data");
        callId = info->groupCallId;
        co_return JoinAnswer{info->groupCallId, QString::fromStdString(info->joinPayload)};
      });
  co_await connecting;
  auto fetching = account_->send(td_api::GetGroupCall(callId));
  GroupCallPtr call = co_await fetching;
  // The server already counts the user in, but groupCall_ is not set yet and id() would not name
  // this call, so the leave uses callId.
  if (abandoned(connection)) {
    leaveJoined(callId);
    throw ContextGone{};
  }
  groupCall_ = std::move(call);
  if (groupCall_ && !groupCall_->inviteLink.empty()) {
    conferenceLink_ = std::make_shared<td_api::InputGroupCallLink>(groupCall_->inviteLink);
  }
  auto finishing = afterJoining();
  co_await finishing;
}

// Runs one connection attempt in a fixed order: microphone, peer connection, offer, join request,
// answer. It captures `this` without holding a reference to the session, so the calling coroutine
// must keep the session alive, as both join paths do with `self`.
QCoro::Task<void> GroupCallSession::connect(JoinRequest request) {
  const std::uint64_t connection = connection_;
  const auto lost = [this, connection] { return abandoned(connection); };

  webrtc::MediaConstraints constraints;
  constraints.audio = webrtc::AudioConstraints{true, true, true};
  auto capturing = media_.capture ? media_.capture(constraints) : media_.engineOrThrow().getUserMedia(constraints);
  std::shared_ptr<webrtc::MediaStream> stream;
  // whileLive() is not used here because it would throw away the stream of an abandoned capture,
  // and the stream has to be released by hand.
  try {
    stream = co_await capturing;
  } catch (...) {
    if (lost()) throw ContextGone{};
    throw;
  }
  if (lost()) {
    // Nobody holds this capture any more: the microphone closes at once.
    if (stream) stream->release();
    throw ContextGone{};
  }
  // Stored before the track check, so that a later teardown() closes the microphone even when that
  // check throws.
  micStream_ = stream;
  const std::shared_ptr<webrtc::MediaStreamTrack> track = firstAudioTrack(micStream_);
  if (!track) throw webrtc::WebRtcError("the microphone gave no audio track");
  // muted_ starts as true, so a first join opens the microphone silent; a rejoin carries over the
  // user's last choice.
  track->setEnabled(!muted_);

  webrtc::RtcConfiguration configuration;
  configuration.localAddresses = media_.localAddresses;
  // The server sends every speaker on the one transport; a speaker the participant list has
  // not mapped yet waits, dropped, until it is.
  configuration.announcedSsrcsOnly = true;
  peer_ = media_.engineOrThrow().createPeerConnection(configuration);
  // The qualification is needed because this class's own connect() hides QObject::connect. The
  // captured connection number lets onMediaFailed() ignore a signal from a peer that has since
  // been replaced.
  QObject::connect(peer_.get(), &webrtc::PeerConnection::mediaFailed, this,
                   [this, connection](const QString& reason) { onMediaFailed(reason, connection); });
  webrtc::TransceiverInit init;
  init.direction = webrtc::TransceiverDirection::SendOnly;
  init.streams = {micStream_};
  // This is the only section in the first offer, since synchronise() adds none until transport_ is
  // set. That is why the first media id below can be taken as the microphone's.
  peer_->addTransceiver(track, init);

  auto offering = makeOffer(connection);
  const LocalOfferInfo offer = co_await offering;
  if (offer.mids.isEmpty()) throw SdpFormatError("local offer has no media ids");
  localMid_ = offer.mids.first();

  // The current muted state goes along with the join, so the server and the microphone track start
  // out agreeing.
  auto parameters = std::make_shared<td_api::GroupCallJoinParameters>(
      signedSsrc(offer.ssrc), buildJoinPayload(offer).toStdString(), muted_, false);
  auto requesting = request(std::move(parameters));
  JoinAnswer answer;
  try {
    answer = co_await requesting;
  } catch (...) {
    if (lost()) throw ContextGone{};
    throw;
  }
  // From here on the server counts the user in the call: a join that does not finish leaves
  // it again, so that nobody stays in a call they cannot hear or leave.
  if (lost()) {
    leaveJoined(answer.groupCallId);
    throw ContextGone{};
  }
  try {
    // Must come before applyAnswer(), which reads transport_ without checking it. Setting it also
    // allows synchronise() to work.
    transport_ = GroupJoinTransport::parse(answer.text);
    auto answering = applyAnswer(offer.mids, connection);
    co_await answering;
  } catch (...) {
    // An answer that cannot be parsed and one the engine refuses both end here. The leave is sent
    // without waiting, so the original failure passes on at once.
    leaveJoined(answer.groupCallId);
    if (lost()) throw ContextGone{};
    throw;
  }
  auto routing = whileLive(media_.engineOrThrow().setSpeakerphoneOn(speakerOn_), lost);
  co_await routing;
}

QCoro::Task<LocalOfferInfo> GroupCallSession::makeOffer(std::uint64_t connection) {
  const auto lost = [this, connection] { return abandoned(connection); };
  webrtc::PeerConnection* peer = peer_.get();
  if (!peer) throw ContextGone{};
  auto creating = whileLive(peer->createOffer(), lost);
  const webrtc::SessionDescription created = co_await creating;
  const QString sdp = normalizeOfferExtmaps(created.sdp);
  auto setting = whileLive(peer->setLocalDescription({QStringLiteral("offer"), sdp}), lost);
  co_await setting;
  // Parses the normalised text that was just set and not the engine's first draft, so the ids and
  // the ssrc sent to the server match the local description.
  co_return parseLocalOffer(sdp);
}

// Merges the current map with the last accepted answer, the current one winning. With ssrcByMid_
// {2: 8} and answered_ {1: 5, 2: 6} the result is {1: 5, 2: 8}: section 1 has no speaker now but
// keeps its old source.
QMap<QString, std::int64_t> GroupCallSession::answerSources() const {
  QMap<QString, std::int64_t> sources = ssrcByMid_;
  for (auto it = answered_.constBegin(); it != answered_.constEnd(); ++it) {
    if (!sources.contains(it.key())) sources.insert(it.key(), it.value());
  }
  return sources;
}

QCoro::Task<void> GroupCallSession::applyAnswer(const QStringList& mids, std::uint64_t connection) {
  const QMap<QString, std::int64_t> sources = answerSources();
  const QString sdp = buildRemoteAnswer(mids, localMid_, sources, *transport_, answerVersion_);
  // Raised before the wait, so an answer the engine refuses still uses up its number and the next
  // one gets a higher one.
  ++answerVersion_;
  auto setting = whileLive(peer_->setRemoteDescription({QStringLiteral("answer"), sdp}),
                           [this, connection] { return abandoned(connection); });
  co_await setting;
  // Recorded only once the engine took the answer. After a refusal the old value stays, so
  // synchronise() still sees a difference and negotiates again on its next run.
  answered_ = sources;
}

void GroupCallSession::leaveJoined(std::int64_t groupCallId) {
  if (groupCallId == 0) return;
  spawn(sendIgnoringRefusal(*account_, td_api::LeaveGroupCall(groupCallId), "leave group call: "), "group call leave");
}

QCoro::Task<void> GroupCallSession::afterJoining() {
  // Set before the work below: the participant retry and onMediaFailed() both do nothing while the
  // session is not joined.
  joined_ = true;
  scheduleLevelPoll();
  notify();
  // Participants that came while the join waited are heard without waiting for the load.
  queueSynchronisation();
  // The server counts the user in the call from here on: the list loading is no part of the
  // join, and a failed load must not leave the user in a call the program gave up.
  spawn(loadParticipants(0), "group call participants");
  co_return;
}

// Asks TDLib for the list but uses no result from the request; participants enter the session
// through onParticipant(). Only a TDLib error is tried again, any other failure passes to spawn().
QCoro::Task<void> GroupCallSession::loadParticipants(int attempt) {
  const auto self = shared_from_this();
  const std::uint64_t connection = connection_;
  try {
    auto loading = account_->send(td_api::LoadGroupCallParticipants(id(), kParticipantLoadLimit));
    co_await loading;
  } catch (const TdException& error) {
    if (abandoned(connection)) co_return;
    debugLog(std::string("group call participants not loaded: ") + error.what());
    // Attempts count from 0, so with four tries attempt 3 is the last. The waits before attempts
    // 1, 2 and 3 are one, two and three times kParticipantLoadRetry.
    if (attempt + 1 >= kParticipantLoadTries) co_return;
    participantRetry_ = clock_.singleShot(kParticipantLoadRetry * (attempt + 1), this, [this, connection, attempt] {
      // Checked again when the timer fires, because teardown() does not cancel it; after a rejoin,
      // the new connection starts a load of its own.
      if (!abandoned(connection) && joined_) spawn(loadParticipants(attempt + 1), "group call participants");
    });
  }
}

// ---- Updates ----

void GroupCallSession::onGroupCall(GroupCallPtr call) {
  if (!call) return;
  groupCall_ = std::move(call);
  // close() clears joined_, so a call that is both over and marked for rejoining is closed and not
  // joined again.
  if (!groupCall_->isActive && joined_) close();
  if (groupCall_->needRejoin && joined_) spawn(rejoin(), "group call rejoin");
  notify();
}

void GroupCallSession::onParticipant(ParticipantPtr participant) {
  if (!participant) return;
  const QString key = participantKey(participant->participantId.get());
  const auto found = participantIndex_.find(key);
  // An empty order means the participant is no longer listed. Otherwise a known one is replaced in
  // place, which keeps the first-seen order that participants() promises.
  if (!participant->order.empty()) {
    if (found != participantIndex_.end()) {
      participants_[found->second].second = participant;
    } else {
      participantIndex_.emplace(key, participants_.size());
      participants_.emplace_back(key, participant);
    }
  } else if (found != participantIndex_.end()) {
    const std::size_t at = found->second;
    participantIndex_.erase(found);
    participants_.erase(participants_.begin() + static_cast<std::ptrdiff_t>(at));
    // Entries behind the removed one moved down by one. Removing position 1 of three puts the last
    // at 1, where the index still says 2.
    for (std::size_t i = at; i < participants_.size(); ++i) participantIndex_[participants_[i].first] = i;
  }
  // Muted by an administrator without the right to speak: the server already muted the user,
  // the microphone follows without a request.
  if (participant->isCurrentUser && participant->isMutedForAllUsers && !participant->canUnmuteSelf && !muted_) {
    muted_ = true;
    setMicrophone(false);
  }
  notify();
  queueSynchronisation();
}

void GroupCallSession::onMessage(MessagePtr message) {
  if (!message) return;
  messages_.push_back(std::move(message));
  notify();
}

void GroupCallSession::onMessagesDeleted(const std::vector<std::int64_t>& messageIds) {
  std::erase_if(messages_, [&](const MessagePtr& message) {
    return std::find(messageIds.begin(), messageIds.end(), message->messageId) != messageIds.end();
  });
  notify();
}

// ---- Remote audio ----

void GroupCallSession::queueSynchronisation() {
  if (synchronising_) {
    synchroniseAgain_ = true;
    return;
  }
  synchronising_ = true;
  spawn(runSynchronisations(), "group call renegotiation");
}

QCoro::Task<void> GroupCallSession::runSynchronisations() {
  const auto self = shared_from_this();
  do {
    // Cleared before the run, so that a request arriving while it waits sets the flag again and
    // leads to another round.
    synchroniseAgain_ = false;
    try {
      auto running = synchronise();
      co_await running;
    } catch (const ContextGone&) {
    } catch (...) {
      // A failed run is only logged, so a queued run still follows and the waiters of settled()
      // are still completed.
      debugLog("group call renegotiation: " + failureText(std::current_exception()));
    }
  } while (synchroniseAgain_ && !disposed_);
  synchronising_ = false;
  synchroniseAgain_ = false;
  // The list is taken out first, after the flags were cleared: a waiter that resumes here and
  // calls settled() or queues new work finds an idle queue and a fresh list.
  for (Completion<void>& waiter : std::exchange(settledWaiters_, {})) waiter.complete();
}

QCoro::Task<void> GroupCallSession::settled() {
  if (!synchronising_) co_return;
  Completion<void> done;
  settledWaiters_.push_back(done);
  co_await done.future();
}

// Fits the speakers to the receive-only sections: it drops those who left, reuses free sections,
// adds sections for the rest and renegotiates only if the resulting answer would differ. Before
// the join's answer has arrived there is no transport, and it does nothing.
QCoro::Task<void> GroupCallSession::synchronise() {
  if (!peer_ || !transport_ || gone()) co_return;
  const std::uint64_t connection = connection_;

  std::vector<std::int64_t> wanted;
  std::set<std::int64_t> wantedSet;
  for (const auto& [key, participant] : participants_) {
    // The user's own audio is not received back, and source 0 means the participant has no audio
    // to map.
    if (participant->isCurrentUser || participant->audioSourceId == 0) continue;
    const std::int64_t source = signedSsrc(participant->audioSourceId);
    // The set removes duplicate sources while the vector keeps participant order, so sections are
    // handed out in a predictable order.
    if (wantedSet.insert(source).second) wanted.push_back(source);
  }

  std::set<std::int64_t> carried;
  for (auto it = ssrcByMid_.begin(); it != ssrcByMid_.end();) {
    if (!wantedSet.count(it.value())) {
      it = ssrcByMid_.erase(it);
    } else {
      carried.insert(it.value());
      ++it;
    }
  }

  std::vector<QString> free;
  for (const auto& transceiver : peer_->transceivers()) {
    const QString mid = transceiver->mid();
    // A transceiver without a media id has not been through an offer yet, so no speaker can be
    // assigned to it here.
    if (!mid.isEmpty() && mid != localMid_ && !ssrcByMid_.contains(mid)) free.push_back(mid);
  }
  // A speaker coming back takes the section that still names them, so no source is named by
  // two sections.
  for (const std::int64_t source : wanted) {
    if (carried.count(source)) continue;
    const auto back =
        std::find_if(free.begin(), free.end(), [&](const QString& mid) { return answered_.value(mid, 0) == source; });
    if (back == free.end()) continue;
    ssrcByMid_.insert(*back, source);
    carried.insert(source);
    free.erase(back);
  }
  std::size_t nextFree = 0;
  std::vector<std::int64_t> waiting;
  for (const std::int64_t source : wanted) {
    if (carried.count(source)) continue;
    if (nextFree < free.size()) {
      ssrcByMid_.insert(free[nextFree++], source);
    } else {
      waiting.push_back(source);
      webrtc::TransceiverInit init;
      init.direction = webrtc::TransceiverDirection::RecvOnly;
      peer_->addTransceiver(webrtc::MediaKind::Audio, init);
    }
  }
  // A speaker who left changes nothing the engine is told: the section waits for the next.
  if (waiting.empty() && answerSources() == answered_) co_return;

  auto offering = makeOffer(connection);
  const LocalOfferInfo offer = co_await offering;
  std::size_t nextWaiting = 0;
  for (const QString& mid : offer.mids) {
    if (nextWaiting >= waiting.size()) break;
    // Speakers only wait once the free sections are used up, so an unmapped media id here belongs
    // to a section this offer named. Waiting speakers take those in offer order.
    if (mid == localMid_ || ssrcByMid_.contains(mid)) continue;
    ssrcByMid_.insert(mid, waiting[nextWaiting++]);
  }
  auto answering = applyAnswer(offer.mids, connection);
  co_await answering;
}

// ---- Speaking ----

void GroupCallSession::scheduleLevelPoll() {
  levelTimer_ = clock_.singleShot(kLevelPollInterval, this, [this] {
    // Each tick arms the next one before polling, so a slow or failed poll does not stop the
    // series; teardown() does, by resetting the timer.
    scheduleLevelPoll();
    // A poll still waiting for its statistics keeps this tick: two polls finishing out of
    // order would report old speaking states last.
    if (!polling_ && peer_) spawn(pollLevels(), "group call level poll");
  });
}

QCoro::Task<void> GroupCallSession::pollLevels() {
  const auto self = shared_from_this();
  const std::uint64_t connection = connection_;
  polling_ = true;
  std::vector<webrtc::StatsReport> reports;
  try {
    auto reading = peer_->getStats();
    reports = co_await reading;
  } catch (...) {
    // teardown() already cleared the flag, and a poll of a newer connection may have set it since,
    // so an old poll must leave it alone.
    if (connection == connection_) polling_ = false;
    if (abandoned(connection)) co_return;
    throw;
  }
  if (connection != connection_) co_return;
  polling_ = false;
  if (gone()) co_return;
  const SpeakingLevels heard = speakingLevels(reports, muted_);
  // Only changes are reported. If 5 and 7 spoke before and 7 and 9 do now, 9 is reported as
  // speaking, 5 as silent and 7 not at all.
  for (const std::int64_t source : heard.sources) {
    if (!speakingSsrcs_.count(source)) reportSpeaking(source, true);
  }
  for (const std::int64_t source : speakingSsrcs_) {
    if (!heard.sources.count(source)) reportSpeaking(source, false);
  }
  if (heard.self != selfSpeaking_) reportSpeaking(0, heard.self);
  // Replaced after both loops, which compare against the previous poll.
  speakingSsrcs_ = heard.sources;
  selfSpeaking_ = heard.self;
}

void GroupCallSession::reportSpeaking(std::int64_t source, bool speaking) {
  spawn(sendIgnoringRefusal(*account_, td_api::SetGroupCallParticipantIsSpeaking(id(), source, speaking), ""),
        "group call speaking report");
}

// ---- Rejoining ----

QCoro::Task<void> GroupCallSession::rejoin() {
  const auto self = shared_from_this();
  teardown();
  // Stays false until afterJoining(), so a rejoin request or media failure arriving meanwhile does
  // not start a second rejoin.
  joined_ = false;
  participants_.clear();
  participantIndex_.clear();
  // The keys are media ids of the closed connection and mean nothing on the next one. Messages and
  // the mute and speaker choices are kept.
  ssrcByMid_.clear();
  try {
    auto joining = join();
    co_await joining;
  } catch (const ContextGone&) {
  } catch (...) {
    // Nothing waits for a rejoin: the line and the listeners are all that learn of it. The
    // session stays not joined (leaving still works) until TDLib asks for a rejoin again.
    debugLog("group call rejoin failed: " + failureText(std::current_exception()));
    // Releases whatever the failed attempt had already opened, such as the microphone.
    teardown();
    joined_ = false;
    notify();
  }
}

// A receive path that failed hears nothing more: the server's transport comes with the join
// (its ICE credentials are the join answer's), so the way back is a new join, as TDLib's
// rejoin request would make.
void GroupCallSession::onMediaFailed(const QString& reason, std::uint64_t connection) {
  if (abandoned(connection) || !joined_) return;
  debugLog("group call media failed, rejoining: " + reason.toStdString());
  spawn(rejoin(), "group call rejoin");
}

// ---- The user's controls ----

void GroupCallSession::setMicrophone(bool on) {
  // Without a stream there is nothing to switch; muted_ holds the choice and connect() applies it
  // to the next track.
  if (!micStream_) return;
  for (const auto& track : micStream_->audioTracks()) track->setEnabled(on);
}

QCoro::Task<void> GroupCallSession::toggleMute() {
  const ParticipantPtr self = me();
  // Until the participant list contains the user there is no participant id to send, so the call
  // does nothing.
  if (!self) co_return;
  if (!muted_ || self->canUnmuteSelf) {
    // The microphone and the listeners follow at once, before the server answers; the catch below
    // takes back an unmute that fails.
    muted_ = !muted_;
    const bool unmuting = !muted_;
    setMicrophone(!muted_);
    notify();
    try {
      auto sending = account_->send(td_api::ToggleGroupCallParticipantIsMuted(id(), self->participantId, muted_));
      co_await sending;
    } catch (...) {
      // The server keeps the user muted: so does the microphone. A refused mute leaves it off.
      if (unmuting && !muted_ && !gone()) {
        muted_ = true;
        setMicrophone(false);
        notify();
      }
      throw;
    }
  } else {
    auto sending =
        account_->send(td_api::ToggleGroupCallParticipantIsHandRaised(id(), self->participantId, !self->isHandRaised));
    co_await sending;
  }
}

void GroupCallSession::muteForLeaving() {
  if (gone()) return;
  setMicrophone(false);
  if (muted_) return;
  muted_ = true;
  notify();
}

QCoro::Task<void> GroupCallSession::toggleSpeaker() {
  const auto self = shared_from_this();
  speakerOn_ = !speakerOn_;
  // Without an engine only the choice is stored; connect() applies speakerOn_ at the end of a
  // join.
  if (media_.engine) {
    auto routing = media_.engine->setSpeakerphoneOn(speakerOn_);
    co_await routing;
  }
  notify();
}

// In Telegram the chat with a user has that user's id, so an equal id means the story belongs to
// the user's own chat.
bool GroupCallSession::freeMessages() const { return isLiveStory_ && chatId_ == account_->myId().value(); }

QCoro::Task<void> GroupCallSession::sendMessage(QString text) {
  const std::int64_t stars = freeMessages() || !groupCall_ ? 0 : groupCall_->paidMessageStarCount;
  auto formatted = std::make_shared<td_api::FormattedText>(text.toStdString(),
                                                           std::vector<std::shared_ptr<const td_api::TextEntity>>{});
  auto sending = account_->send(td_api::SendGroupCallMessage(id(), std::move(formatted), stars));
  co_await sending;
}

QCoro::Task<void> GroupCallSession::leave() {
  const auto self = shared_from_this();
  // Kept aside so that the session closes first: after a failure the microphone must not stay
  // open. TDLib's refusal is logged and not kept.
  std::exception_ptr failure;
  if (joined_) {
    try {
      auto leaving = account_->send(td_api::LeaveGroupCall(id()));
      co_await leaving;
    } catch (const TdException& error) {
      debugLog("leave group call: " + error.message());
    } catch (...) {
      failure = std::current_exception();
    }
  }
  close();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> GroupCallSession::endForAll() {
  const auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    // Sent whether or not the session has joined, and unlike leave() it also passes a TDLib
    // refusal on.
    auto ending = account_->send(td_api::EndGroupCall(id()));
    co_await ending;
  } catch (...) {
    failure = std::current_exception();
  }
  close();
  if (failure) std::rethrow_exception(failure);
}

// ---- The end ----

void GroupCallSession::close() {
  if (ended_) return;
  // Set before teardown(), so that steps resumed by the closing connection already count as
  // abandoned. It is never cleared, so an ended session cannot be joined again.
  ended_ = true;
  joined_ = false;
  teardown();
  notify();
}

void GroupCallSession::teardown() {
  // Raised first, so that a step or signal set off by closing the peer below already belongs to an
  // old connection. Shared by close(), rejoin() and the destructor; it leaves joined_ and
  // ssrcByMid_ to its callers.
  ++connection_;
  levelTimer_.reset();
  polling_ = false;
  if (micStream_) {
    for (const auto& track : micStream_->tracks()) track->stop();
    micStream_->release();
  }
  if (peer_) peer_->close();
  peer_.reset();
  micStream_.reset();
  transport_.reset();
  answered_.clear();
}

void GroupCallSession::dispose() {
  if (disposed_) return;
  // Set before close(), whose notify() then tells nobody; the listeners are released last.
  disposed_ = true;
  close();
  changes_.close();
}

}  // namespace norvel::calls
