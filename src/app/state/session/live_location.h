#pragma once

#include "app/core/async/observable.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <vector>

namespace norvel {

class TelegramAccount;

// A live location this client shares: the chat, the message that carries it, until when it
// runs (unix seconds) and how often the position is sent (seconds).
struct LiveShare {
  std::int64_t chatId = 0;
  std::int64_t messageId = 0;
  std::int64_t until = 0;
  std::int64_t interval = 0;
  friend bool operator==(const LiveShare&, const LiveShare&) = default;
};

// The live locations this client shares, for the whole process (they survive account switches),
// with the one subscription to the device's position that feeds them and a change counter that
// views watch. No screen starts a share yet, so the list normally stays empty and stopping only
// ends the location through TDLib. UI thread only.
class LiveLocationService {
 public:
  // Ends a position subscription and completes once it has ended.
  using CancelPosition = std::function<QCoro::Task<void>()>;

  static LiveLocationService& instance();

  bool isSharing(std::int64_t chatId, std::int64_t messageId) const;
  // A sent message got its final id: the first share of the chat with the old id takes the new
  // one, everything else unchanged. The counter stays.
  void onMessageIdChanged(std::int64_t chatId, std::int64_t oldMessageId, std::int64_t newMessageId);
  // Removes every share of that message, bumps the counter (also when none was there), cancels
  // the position subscription once no share is left, then ends the live location for everybody
  // (EditMessageLiveLocation without a location). That request's failure is logged only.
  QCoro::Task<void> stop(TelegramAccount& account, std::int64_t chatId, std::int64_t messageId);

  // Records a share fed by the position subscription `cancel` ends (kept from the first share).
  void track(LiveShare share, CancelPosition cancel = {});
  const std::vector<LiveShare>& shares() const { return shares_; }
  Counter& changes() { return changes_; }

 private:
  std::vector<LiveShare> shares_;
  CancelPosition position_;
  Counter changes_;
};

}  // namespace norvel
