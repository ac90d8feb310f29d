#pragma once

#include "app/core/async/clock.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class QPushButton;

namespace norvel {

class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The auction of a gift that the network sells by auction, for one receiver: the gift's picture,
// the current round and when it ends, the minimum bid, the gifts left and the user's own bid with
// a button that places or raises it, or the auction's end; under it the gifts already won.
//
// While shown, the page is announced to the network as watching the auction (opened on show,
// closed once on hide or when destroyed) and asks for the auction's state and the gifts won every
// kPollEvery on the window's clock; a hidden page asks for nothing. Loads are not serialised:
// each takes a ticket and an answer older than the last one shown is dropped. A bid is shown as
// the network reports it in the next state, after TDLib took it; the button takes no second tap
// while a bid is asked for or on its way. A failed poll changes nothing (one debug line); a failed
// bid shows its error and the state is read again. UI thread only.
class GiftAuctionScreen final : public SettingsPage {
 public:
  static constexpr std::chrono::milliseconds kPollEvery{10'000};

  GiftAuctionScreen(ProviderContainer& container, std::shared_ptr<const td_api::Gift> gift, std::int64_t receiverId,
                    const QWidget* context);
  ~GiftAuctionScreen() override;

  // What is shown, for tests and pictures.
  const td_api::GiftAuctionState* state() const { return state_.get(); }
  const std::vector<std::shared_ptr<const td_api::GiftAuctionAcquiredGift>>& acquired() const { return acquired_; }
  bool isPolling() const { return poll_ != nullptr; }
  bool isBidding() const { return bidding_; }
  QPushButton* bidButton() const { return bidButton_; }
  SettingsRow* roundRow() const { return round_; }
  SettingsRow* minimumRow() const { return minimum_; }
  SettingsRow* leftRow() const { return left_; }
  SettingsRow* ownBidRow() const { return ownBid_; }
  SettingsRow* finishedRow() const { return finished_; }
  const std::vector<SettingsRow*>& wonRows() const { return wonRows_; }

  // Asks for the amount and places or raises the user's bid (the button's action).
  QCoro::Task<void> bid();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void open();
  void close();
  void armPoll();
  QCoro::Task<void> load();
  void rebuild();
  void rebuildWon();
  const td_api::AuctionStateActive* active() const;

  ProviderContainer& container_;
  std::shared_ptr<const td_api::Gift> gift_;
  std::int64_t receiverId_;
  std::shared_ptr<TelegramAccount> account_;
  Clock& clock_;
  bool open_ = false;
  bool bidding_ = false;
  Clock::TimerHandle poll_;
  // Loads started and the newest one whose answer is shown.
  std::uint64_t issued_ = 0;
  std::uint64_t applied_ = 0;
  std::shared_ptr<const td_api::GiftAuctionState> state_;
  std::vector<std::shared_ptr<const td_api::GiftAuctionAcquiredGift>> acquired_;
  std::vector<std::shared_ptr<const td_api::GiftAuctionAcquiredGift>> wonShown_;

  SettingsGroup* stateGroup_ = nullptr;
  SettingsRow* round_ = nullptr;
  SettingsRow* minimum_ = nullptr;
  SettingsRow* left_ = nullptr;
  SettingsRow* ownBid_ = nullptr;
  SettingsRow* finished_ = nullptr;
  QWidget* buttonLine_ = nullptr;
  QPushButton* bidButton_ = nullptr;
  QWidget* wonHeader_ = nullptr;
  SettingsGroup* wonGroup_ = nullptr;
  std::vector<SettingsRow*> wonRows_;
};

}  // namespace norvel
