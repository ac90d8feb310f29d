#include "app/state/calls/call_service.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/calls/group_call_sdp.h"
#include "app/core/calls/webrtc/media_engine.h"
#include "app/core/calls/webrtc/media_source_factory.h"
#include "app/core/calls/webrtc/webrtc_types.h"
#include "app/core/chat_sounds.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>

namespace norvel::calls {
namespace {

// A join answer the client cannot use is, to the user, the server's refusal: it fails the
// join as a TDLib failure of its own name, whose text the screens show. The line logged names
// the field, never its value.
[[noreturn]] void rethrowJoinFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const JoinAnswerTypeError& error) {
    debugLog(std::string("group call join answer refused: ") + error.what());
  } catch (const JoinAnswerValueError& error) {
    debugLog(std::string("group call join answer refused: ") + error.what());
  }
  throw TdException(400, "GROUP_CALL_JOIN_ANSWER_INVALID", "join");
}

}  // namespace

void SoundRinger::loop(const QString& tone) { spawn(ChatSounds::instance().loop(tone), "call tone"); }

void SoundRinger::stopLoop() { ChatSounds::instance().stopLoop(); }

void SoundRinger::vibrate() {
  if (vibrate_) vibrate_();
}

CallService::CallService(Options options)
    : options_(std::move(options)), ringer_(options_.ringer ? options_.ringer : std::make_shared<SoundRinger>()) {}

CallService::~CallService() {
  aliveFlag_.reset();
  try {
    detach();
  } catch (...) {
    reportUnhandled(std::current_exception(), "call service end");
  }
  sessions_.clear();
}

webrtc::MediaEngine& CallService::engine() {
  if (!engine_) {
    const webrtc::CallMediaModule& module = options_.module ? *options_.module : webrtc::callMediaModule();
    if (!module.loaded()) throw webrtc::WebRtcError(module.error.toStdString());
    std::unique_ptr<webrtc::MediaSourceFactory> sources =
        options_.sources ? options_.sources() : module.deviceSources();
    engine_.reset(module.createEngine(std::move(sources)));
  }
  return *engine_;
}

CallMedia CallService::callMedia() {
  CallMedia media;
  try {
    media.engine = &engine();
  } catch (...) {
    media.engineMissing = QString::fromStdString(failureText(std::current_exception()));
    debugLog("calls: no media engine: " + media.engineMissing.toStdString());
  }
  media.localAddresses = options_.localAddresses;
  media.capture = options_.capture;
  media.logFolder = options_.logFolder;
  return media;
}

void CallService::attach(TelegramAccount& account) {
  if (account_ == &account) return;
  detach();
  account_ = &account;
  events_ = account.callEvents().listen(this, [this](const TelegramAccount::UpdatePtr& update) { onEvent(update); });
}

void CallService::detach() {
  // The ring first: an outgoing ring-back has nothing else that would stop it.
  stopRinging();
  events_.cancel();
  ++binding_;
  queues_.clear();
  draining_.clear();
  closeTimers_.clear();
  const auto held = std::exchange(sessions_, {});
  for (const auto& [id, session] : held) {
    if (!session->disposed()) session->dispose();
  }
  currentCall().set(nullptr);
  if (const GroupSessionPtr group = currentGroupCall_.value()) {
    currentGroupCall_.set(nullptr);
    group->dispose();
  }
  refused_.clear();
  account_ = nullptr;
}

CallService::SessionPtr CallService::current() const {
  return std::dynamic_pointer_cast<CallSession>(const_cast<CallService*>(this)->currentCall().value());
}

std::vector<CallService::SessionPtr> CallService::sessions() const {
  std::vector<SessionPtr> result;
  for (const auto& [id, session] : sessions_) result.push_back(session);
  return result;
}

CallService::SessionPtr CallService::session(std::int64_t callId) const {
  for (const auto& [id, session] : sessions_) {
    if (id == callId) return session;
  }
  return nullptr;
}

void CallService::onEvent(const TelegramAccount::UpdatePtr& update) {
  if (!update || !account_) return;
  const std::uint64_t binding = binding_;
  if (const auto* typed = dynamic_cast<const td_api::UpdateCall*>(update.get())) {
    if (!typed->call) return;
    std::shared_ptr<const td_api::Call> call = typed->call;
    enqueue(call->id, [this, call, binding] { return onCall(call, binding); });
  } else if (const auto* data = dynamic_cast<const td_api::UpdateNewCallSignalingData*>(update.get())) {
    const std::int64_t callId = data->callId;
    std::string bytes = data->data;
    enqueue(callId, [this, callId, bytes = std::move(bytes)] { return onSignaling(callId, bytes); });
  } else {
    onGroupEvent(update);
  }
}

void CallService::enqueue(std::int64_t callId, Step step) {
  queues_[callId].push_back(std::move(step));
  if (draining_.insert(callId).second) spawn(drain(callId, binding_), "call event");
}

QCoro::Task<void> CallService::drain(std::int64_t callId, std::uint64_t binding) {
  const std::weak_ptr<bool> alive = alive_;
  while (!alive.expired() && binding == binding_) {
    const auto queue = queues_.find(callId);
    if (queue == queues_.end() || queue->second.empty()) break;
    Step step = std::move(queue->second.front());
    queue->second.pop_front();
    try {
      auto running = step();
      co_await running;
    } catch (const ContextGone&) {
    } catch (...) {
      if (!alive.expired()) debugLog("call event failed: " + failureText(std::current_exception()));
    }
  }
  // A drain of an older binding leaves the books to the new one (detach emptied them).
  if (alive.expired() || binding != binding_) co_return;
  queues_.erase(callId);
  draining_.erase(callId);
}

QCoro::Task<void> CallService::onCall(std::shared_ptr<const td_api::Call> call, std::uint64_t binding) {
  if (!live(binding)) co_return;
  const std::int64_t id = call->id;
  const td_api::CallState* state = call->state.get();
  const bool over = dynamic_cast<const td_api::CallStateDiscarded*>(state) != nullptr ||
                    dynamic_cast<const td_api::CallStateError*>(state) != nullptr;
  SessionPtr session = this->session(id);
  if (!session) {
    if (refused_.count(id)) {
      // A call refused as busy never gets a session, also not when it rings again later.
      if (over) refused_.erase(id);
      co_return;
    }
    if (over) co_return;
    const SessionPtr held = current();
    if (held && held->phase() != CallPhase::Ended && !call->isOutgoing) {
      refused_.insert(id);
      try {
        auto refusing = account_->send(td_api::DiscardCall(id, 0, false));
        co_await refusing;
      } catch (const ContextGone&) {
        throw;
      } catch (...) {
        debugLog("call refusal failed: " + failureText(std::current_exception()));
      }
      co_return;
    }
    session = std::make_shared<CallSession>(*account_, call, callMedia());
    sessions_.emplace_back(id, session);
    auto initialising = session->init();
    co_await initialising;
    if (!live(binding) || session->disposed()) co_return;
    publish(session);
    startRinging(session);
  }

  const bool wasEnded = session->phase() == CallPhase::Ended;
  const bool ringsForThis = ringingFor_.lock() == session;
  if (!dynamic_cast<const td_api::CallStatePending*>(state) && ringsForThis) stopRinging();
  auto updating = session->onCallUpdate(call);
  co_await updating;
  if (!live(binding) || session->disposed()) co_return;
  if (session->phase() != CallPhase::Ringing && ringingFor_.lock() == session) stopRinging();
  // A call the user ended keeps its page until the user closes it, also when TDLib's end
  // overtook the answer to the discard.
  if (session->phase() == CallPhase::Ended && !wasEnded && !session->needRating() && !session->endedByUser()) {
    const Clock::Duration after = session->error() ? kCloseAfterFailure : kCloseAfterEnd;
    const std::weak_ptr<CallSession> weak = session;
    closeTimers_[session.get()] = account_->clock().singleShot(after, this, [this, weak] {
      if (SessionPtr ended = weak.lock()) close(ended);
    });
  }
}

QCoro::Task<void> CallService::onSignaling(std::int64_t callId, std::string data) {
  const SessionPtr session = this->session(callId);
  if (!session) co_return;
  auto handling = session->onSignalingData(std::move(data));
  co_await handling;
}

void CallService::publish(const SessionPtr& session) {
  const SessionPtr previous = current();
  currentCall().set(session);
  // The page of an ended call gives way to the new one; nothing else would close its session.
  if (previous && previous != session && previous->phase() == CallPhase::Ended) close(previous);
}

QCoro::Task<void> CallService::startCall(std::int64_t userId, bool video) {
  if (!account_) co_return;
  TelegramAccount* account = account_;
  const std::uint64_t binding = binding_;
  auto releasing = releaseGroupCall();
  co_await releasing;
  if (!live(binding)) co_return;
  if (const SessionPtr running = current(); running && running->phase() != CallPhase::Ended) {
    // A call left behind would keep its microphone with no page to end it.
    auto hanging = running->hangUp();
    co_await hanging;
    if (!live(binding)) co_return;
  }
  auto creating = account->send(td_api::CreateCall(userId, video));
  co_await creating;
}

QCoro::Task<void> CallService::accept(SessionPtr session) {
  if (!session) co_return;
  auto releasing = releaseGroupCall();
  co_await releasing;
  // The caller may have given up meanwhile.
  if (session->disposed() || session->phase() == CallPhase::Ended) co_return;
  auto accepting = session->accept();
  co_await accepting;
}

QCoro::Task<void> CallService::releaseGroupCall() {
  const GroupSessionPtr group = currentGroupCall_.value();
  if (!group) co_return;
  // Silent before the server has heard of the leave: the other side of the group call must
  // not hear the private call, not even while the leave waits.
  group->muteForLeaving();
  try {
    auto leaving = leaveVideoChat();
    co_await leaving;
  } catch (const ContextGone&) {
    throw;
  } catch (...) {
    debugLog("group call leave failed: " + failureText(std::current_exception()));
  }
}

QCoro::Task<bool> CallService::endCallForGroupCall() {
  const SessionPtr running = current();
  if (!running || running->phase() == CallPhase::Ended) co_return true;
  // An incoming call not yet answered holds no microphone; answering it leaves the group call.
  if (running->phase() == CallPhase::Ringing && !running->call()->isOutgoing) co_return true;
  if (!options_.confirmEndingCall) co_return false;
  const std::uint64_t binding = binding_;
  auto asking = options_.confirmEndingCall();
  const bool agreed = co_await asking;
  if (!agreed || !live(binding)) co_return false;
  if (!running->disposed() && running->phase() != CallPhase::Ended) {
    auto hanging = running->hangUp();
    co_await hanging;
  }
  co_return live(binding);
}

void CallService::close(const SessionPtr& session) {
  if (!session) return;
  const auto found =
      std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& entry) { return entry.second == session; });
  if (found == sessions_.end()) return;
  sessions_.erase(found);
  closeTimers_.erase(session.get());
  if (ringingFor_.lock() == session) stopRinging();
  if (current() == session) currentCall().set(nullptr);
  session->dispose();
}

QCoro::Task<CallService::GroupSessionPtr> CallService::joinVideoChat(std::int64_t chatId, std::int64_t groupCallId) {
  return joinChatCall(chatId, groupCallId, false);
}

QCoro::Task<CallService::GroupSessionPtr> CallService::joinLiveStory(std::int64_t chatId, std::int64_t groupCallId) {
  return joinChatCall(chatId, groupCallId, true);
}

QCoro::Task<CallService::GroupSessionPtr> CallService::joinChatCall(std::int64_t chatId, std::int64_t groupCallId,
                                                                    bool liveStory) {
  if (!account_) co_return GroupSessionPtr{};
  TelegramAccount* account = account_;
  const std::uint64_t binding = binding_;
  if (const GroupSessionPtr held = currentGroupCall_.value();
      held && !liveStory && !held->ended() && held->id() == groupCallId) {
    co_return held;
  }
  auto agreeing = endCallForGroupCall();
  if (!co_await agreeing || !live(binding)) co_return GroupSessionPtr{};
  if (currentGroupCall_.value()) {
    auto leaving = leaveVideoChat();
    co_await leaving;
    if (!live(binding)) co_return GroupSessionPtr{};
  }
  auto fetching = account->send(td_api::GetGroupCall(groupCallId));
  std::shared_ptr<const td_api::GroupCall> call = co_await fetching;
  if (!live(binding)) co_return GroupSessionPtr{};
  // Another join published its session while this one fetched: one call at a time.
  if (currentGroupCall_.value()) {
    auto leaving = leaveVideoChat();
    co_await leaving;
    if (!live(binding)) co_return GroupSessionPtr{};
  }
  auto session = std::make_shared<GroupCallSession>(*account, chatId, std::move(call), groupMedia());
  session->setLiveStory(liveStory);
  currentGroupCall_.set(session);
  try {
    auto joining = session->join();
    co_await joining;
  } catch (...) {
    // A newer session published meanwhile stays.
    if (currentGroupCall_.value() == session) currentGroupCall_.set(nullptr);
    session->dispose();
    rethrowJoinFailure(std::current_exception());
  }
  co_return session;
}

QCoro::Task<CallService::GroupSessionPtr> CallService::joinConference(
    std::shared_ptr<const td_api::InputGroupCall> input) {
  if (!account_) co_return GroupSessionPtr{};
  TelegramAccount* account = account_;
  const std::uint64_t binding = binding_;
  auto agreeing = endCallForGroupCall();
  if (!co_await agreeing || !live(binding)) co_return GroupSessionPtr{};
  if (currentGroupCall_.value()) {
    auto leaving = leaveVideoChat();
    co_await leaving;
    if (!live(binding)) co_return GroupSessionPtr{};
  }
  auto joining = GroupCallSession::conference(*account, std::move(input), groupMedia());
  GroupSessionPtr session;
  try {
    session = co_await joining;
  } catch (...) {
    rethrowJoinFailure(std::current_exception());
  }
  if (!live(binding)) {
    session->dispose();
    co_return GroupSessionPtr{};
  }
  if (currentGroupCall_.value()) {
    auto leaving = leaveVideoChat();
    co_await leaving;
    if (!live(binding)) {
      session->dispose();
      co_return GroupSessionPtr{};
    }
  }
  currentGroupCall_.set(session);
  co_return session;
}

QCoro::Task<void> CallService::leaveVideoChat(bool endForAll) {
  const GroupSessionPtr session = currentGroupCall_.value();
  if (!session) co_return;
  currentGroupCall_.set(nullptr);
  // Unpublished, the session has no owner left: it goes whether or not the server agreed.
  std::exception_ptr failure;
  try {
    auto leaving = endForAll ? session->endForAll() : session->leave();
    co_await leaving;
  } catch (...) {
    failure = std::current_exception();
  }
  session->dispose();
  if (failure) std::rethrow_exception(failure);
}

void CallService::onGroupEvent(const TelegramAccount::UpdatePtr& update) {
  const GroupSessionPtr session = currentGroupCall_.value();
  if (!session || session->disposed()) return;
  if (const auto* typed = dynamic_cast<const td_api::UpdateGroupCall*>(update.get())) {
    if (!typed->groupCall || typed->groupCall->id != session->id()) return;
    session->onGroupCall(typed->groupCall);
    if (session->ended()) {
      if (currentGroupCall_.value() == session) currentGroupCall_.set(nullptr);
      session->dispose();
    }
  } else if (const auto* participant = dynamic_cast<const td_api::UpdateGroupCallParticipant*>(update.get())) {
    if (participant->groupCallId == session->id()) session->onParticipant(participant->participant);
  } else if (const auto* message = dynamic_cast<const td_api::UpdateNewGroupCallMessage*>(update.get())) {
    if (message->groupCallId == session->id()) session->onMessage(message->message);
  } else if (const auto* deleted = dynamic_cast<const td_api::UpdateGroupCallMessagesDeleted*>(update.get())) {
    if (deleted->groupCallId == session->id()) session->onMessagesDeleted(deleted->messageIds);
  }
}

void CallService::startRinging(const SessionPtr& session) {
  ringTimer_.reset();
  ringingFor_ = session;
  ringing_ = true;
  const bool outgoing = session->call()->isOutgoing;
  ringer_->loop(outgoing ? QStringLiteral("ringback") : QStringLiteral("ringtone"));
  if (!outgoing && account_) ringTimer_ = account_->clock().singleShot(kRingTick, this, [this] { ringTick(); });
}

void CallService::ringTick() {
  ringTimer_.reset();
  const SessionPtr session = ringingFor_.lock();
  if (!session || session->disposed() || session->phase() != CallPhase::Ringing || !account_) {
    stopRinging();
    return;
  }
  ringer_->vibrate();
  ringTimer_ = account_->clock().singleShot(kRingTick, this, [this] { ringTick(); });
}

void CallService::stopRinging() {
  ringTimer_.reset();
  ringingFor_.reset();
  ringing_ = false;
  ringer_->stopLoop();
}

}  // namespace norvel::calls
