#include "app/state/session/live_location.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>
#include <exception>

namespace norvel {

LiveLocationService& LiveLocationService::instance() {
  static LiveLocationService service;
  return service;
}

bool LiveLocationService::isSharing(std::int64_t chatId, std::int64_t messageId) const {
  return std::any_of(shares_.begin(), shares_.end(),
                     [&](const LiveShare& s) { return s.chatId == chatId && s.messageId == messageId; });
}

void LiveLocationService::onMessageIdChanged(std::int64_t chatId, std::int64_t oldMessageId,
                                             std::int64_t newMessageId) {
  const auto found = std::find_if(shares_.begin(), shares_.end(), [&](const LiveShare& s) {
    return s.chatId == chatId && s.messageId == oldMessageId;
  });
  if (found != shares_.end()) found->messageId = newMessageId;
  for (Sender& sender : senders_) {
    if (sender.chatId == chatId && sender.messageId == oldMessageId) {
      sender.messageId = newMessageId;
      break;
    }
  }
}

void LiveLocationService::track(LiveShare share, CancelPosition cancel) {
  shares_.push_back(share);
  if (!position_) position_ = std::move(cancel);
  changes_.bump();
}

namespace {

QCoro::Task<void> sendPosition(std::shared_ptr<TelegramAccount> account, std::int64_t chatId, std::int64_t messageId,
                               GeoPosition position) {
  try {
    auto sending = LiveActions::updateLiveLocation(*account, chatId, messageId, position.latitude, position.longitude);
    co_await sending;
  } catch (...) {
    debugLog("live location update failed: " + failureText(std::current_exception()));
  }
}

}  // namespace

QCoro::Task<std::shared_ptr<const td_api::Message>> LiveLocationService::start(std::shared_ptr<TelegramAccount> account,
                                                                               std::int64_t chatId,
                                                                               MessageTopicPtr topic,
                                                                               std::int64_t seconds, Clock& clock,
                                                                               Geolocation::SourceFactory positions) {
  auto geolocation = std::make_unique<Geolocation>(positions);
  auto locating = geolocation->currentPosition();
  const std::optional<GeoPosition> here = co_await locating;
  if (!here) co_return std::shared_ptr<const td_api::Message>();
  auto sending =
      ChatActions::sendLocation(*account, chatId, std::move(topic), here->latitude, here->longitude, seconds);
  const std::shared_ptr<const td_api::Message> sent = co_await sending;
  if (!sent) co_return std::shared_ptr<const td_api::Message>();
  clock_ = &clock;
  const std::int64_t nowMs = clock.wallMs();
  Sender sender;
  sender.serial = ++serials_;
  sender.chatId = chatId;
  sender.messageId = sent->id;
  sender.account = account;
  sender.lastSentMs = nowMs;
  // The message may get its final id meanwhile: the timer finds the share by its serial.
  sender.end = clock.singleShot(std::chrono::seconds(seconds), nullptr, [this, serial = sender.serial] {
    const auto found =
        std::find_if(senders_.begin(), senders_.end(), [&](const Sender& s) { return s.serial == serial; });
    if (found != senders_.end()) ended(found->chatId, found->messageId);
  });
  senders_.push_back(std::move(sender));
  if (!stopWatching_) {
    geolocation_ = std::move(geolocation);
    stopWatching_ = geolocation_->watch(static_cast<int>(kInterval * 1000),
                                        [this](const GeoPosition& position) { onPosition(position); });
  }
  track({chatId, sent->id, nowMs / 1000 + seconds, kInterval}, [this]() -> QCoro::Task<void> {
    if (Geolocation::StopWatching stop = std::exchange(stopWatching_, nullptr)) stop();
    geolocation_.reset();
    co_return;
  });
  co_return sent;
}

void LiveLocationService::onPosition(const GeoPosition& position) {
  if (clock_ == nullptr) return;
  const std::int64_t nowMs = clock_->wallMs();
  for (Sender& sender : senders_) {
    if (nowMs - sender.lastSentMs < kInterval * 1000) continue;
    std::shared_ptr<TelegramAccount> account = sender.account.lock();
    if (!account) continue;
    sender.lastSentMs = nowMs;
    spawnIgnoringFailure(sendPosition(std::move(account), sender.chatId, sender.messageId, position));
  }
}

bool LiveLocationService::forget(std::int64_t chatId, std::int64_t messageId) {
  const std::size_t before = shares_.size();
  std::erase_if(shares_, [&](const LiveShare& s) { return s.chatId == chatId && s.messageId == messageId; });
  std::erase_if(senders_, [&](const Sender& s) { return s.chatId == chatId && s.messageId == messageId; });
  return shares_.size() != before;
}

QCoro::Task<void> LiveLocationService::cancelPositionIfUnused() {
  if (!shares_.empty() || !position_) co_return;
  CancelPosition cancel = std::move(position_);
  position_ = nullptr;
  try {
    auto cancelling = cancel();
    co_await cancelling;
  } catch (...) {
    debugLog("stop position updates failed: " + failureText(std::current_exception()));
  }
}

void LiveLocationService::ended(std::int64_t chatId, std::int64_t messageId) {
  if (!forget(chatId, messageId)) return;
  changes_.bump();
  spawnIgnoringFailure(cancelPositionIfUnused());
}

QCoro::Task<void> LiveLocationService::stop(TelegramAccount& account, std::int64_t chatId, std::int64_t messageId) {
  forget(chatId, messageId);
  changes_.bump();
  auto cancelling = cancelPositionIfUnused();
  co_await cancelling;
  try {
    auto ending = LiveActions::updateLiveLocation(account, chatId, messageId);
    co_await ending;
  } catch (...) {
    debugLog("stop live location failed: " + failureText(std::current_exception()));
  }
}

}  // namespace norvel
