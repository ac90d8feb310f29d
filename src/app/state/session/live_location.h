#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/observable.h"
#include "app/core/geolocation.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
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
// views watch. UI thread only.
class LiveLocationService {
 public:
  // Ends a position subscription and completes once it has ended.
  using CancelPosition = std::function<QCoro::Task<void>()>;
  // The least time between two positions a share sends, in seconds.
  static constexpr std::int64_t kInterval = 30;

  static LiveLocationService& instance();

  // Starts sharing the device's position in `chatId` (in `topic` of it; null: the chat itself)
  // for `seconds`. The current position, from
  // `positions` (the system's source, GeoClue on Linux, without a factory), goes out as a live
  // location of that period; the share is recorded and from then on each position update that
  // comes kInterval seconds or more after the last one sent goes out with
  // EditMessageLiveLocation, until the period ends (the share is dropped then: the network ends
  // it by itself) or the share is stopped. Answers the sent message; nothing, and nothing sent,
  // when the system gives no position. A failed send throws its TdException and records
  // nothing. Times are the clock's.
  QCoro::Task<std::shared_ptr<const td_api::Message>> start(std::shared_ptr<TelegramAccount> account,
                                                            std::int64_t chatId,
                                                            std::shared_ptr<const td_api::MessageTopic> topic,
                                                            std::int64_t seconds, Clock& clock,
                                                            Geolocation::SourceFactory positions = {});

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
  // A share this client started: where its positions go and when it last sent one.
  struct Sender {
    std::uint64_t serial = 0;
    std::int64_t chatId = 0;
    std::int64_t messageId = 0;
    std::weak_ptr<TelegramAccount> account;
    std::int64_t lastSentMs = 0;
    Clock::TimerHandle end;
  };

  void onPosition(const GeoPosition& position);
  // The period of a started share is over: dropped without a request.
  void ended(std::int64_t chatId, std::int64_t messageId);
  // Drops every record of the message's shares; true when one was there.
  bool forget(std::int64_t chatId, std::int64_t messageId);
  QCoro::Task<void> cancelPositionIfUnused();

  std::vector<LiveShare> shares_;
  std::vector<Sender> senders_;
  CancelPosition position_;
  std::unique_ptr<Geolocation> geolocation_;
  Geolocation::StopWatching stopWatching_;
  Clock* clock_ = nullptr;
  std::uint64_t serials_ = 0;
  Counter changes_;
};

}  // namespace norvel
