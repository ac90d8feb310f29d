#include "app/state/calls/group_call_session.h"

#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/calls/webrtc/peer_connection.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>
#include <stdexcept>

namespace norvel::calls {

QString participantKey(const td_api::MessageSender* sender) {
  if (const auto* user = dynamic_cast<const td_api::MessageSenderUser*>(sender)) {
    return QStringLiteral("u") + QString::number(user->userId);
  }
  if (const auto* chat = dynamic_cast<const td_api::MessageSenderChat*>(sender)) {
    return QStringLiteral("c") + QString::number(chat->chatId);
  }
  return {};
}

GroupCallSession::GroupCallSession(TelegramAccount& account, std::int64_t chatId, GroupCallPtr groupCall,
                                   CallMedia media)
    : account_(&account),
      chatId_(chatId),
      groupCall_(std::move(groupCall)),
      media_(std::move(media)),
      clock_(account.clock()) {}

GroupCallSession::~GroupCallSession() = default;

QCoro::Task<GroupCallSession::SessionPtr> GroupCallSession::conference(TelegramAccount&, InputGroupCallPtr,
                                                                       CallMedia) {
  throw std::logic_error("conference calls are not available yet");
  co_return SessionPtr{};
}

QCoro::Task<void> GroupCallSession::join() {
  throw std::logic_error("group calls are not available yet");
  co_return;
}

void GroupCallSession::onGroupCall(GroupCallPtr) {}
void GroupCallSession::onParticipant(ParticipantPtr) {}
void GroupCallSession::onMessage(MessagePtr) {}
void GroupCallSession::onMessagesDeleted(const std::vector<std::int64_t>&) {}
QCoro::Task<void> GroupCallSession::sendMessage(QString) { co_return; }
QCoro::Task<void> GroupCallSession::toggleMute() { co_return; }
QCoro::Task<void> GroupCallSession::toggleSpeaker() { co_return; }
QCoro::Task<void> GroupCallSession::leave() { co_return; }
QCoro::Task<void> GroupCallSession::endForAll() { co_return; }
void GroupCallSession::dispose() {
  if (disposed_) return;
  disposed_ = true;
  changes_.close();
}

Subscription GroupCallSession::listen(QObject* context, std::function<void()> onChange) {
  return changes_.listen(context, [onChange = std::move(onChange)](const int&) { onChange(); });
}

std::int64_t GroupCallSession::id() const { return groupCall_ ? groupCall_->id : 0; }

std::vector<GroupCallSession::ParticipantPtr> GroupCallSession::participants() const {
  std::vector<ParticipantPtr> result;
  for (const auto& [key, participant] : participants_) result.push_back(participant);
  return result;
}

GroupCallSession::ParticipantPtr GroupCallSession::participant(const QString& key) const {
  const auto found = participantIndex_.find(key);
  return found == participantIndex_.end() ? nullptr : participants_[found->second].second;
}

std::vector<GroupCallSession::ParticipantPtr> GroupCallSession::sortedParticipants() const {
  std::vector<ParticipantPtr> result = participants();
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

QCoro::Task<void> GroupCallSession::settled() { co_return; }

}  // namespace norvel::calls
