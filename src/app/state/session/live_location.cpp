#include "app/state/session/live_location.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"
#include "app/state/actions/compose_actions.h"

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
}

void LiveLocationService::track(LiveShare share, CancelPosition cancel) {
  shares_.push_back(share);
  if (!position_) position_ = std::move(cancel);
  changes_.bump();
}

QCoro::Task<void> LiveLocationService::stop(TelegramAccount& account, std::int64_t chatId, std::int64_t messageId) {
  std::erase_if(shares_, [&](const LiveShare& s) { return s.chatId == chatId && s.messageId == messageId; });
  changes_.bump();
  if (shares_.empty() && position_) {
    CancelPosition cancel = std::move(position_);
    position_ = nullptr;
    try {
      auto cancelling = cancel();
      co_await cancelling;
    } catch (...) {
      debugLog("stop position updates failed: " + failureText(std::current_exception()));
    }
  }
  try {
    auto ending = LiveActions::updateLiveLocation(account, chatId, messageId);
    co_await ending;
  } catch (...) {
    debugLog("stop live location failed: " + failureText(std::current_exception()));
  }
}

}  // namespace norvel
