#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/subscription.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;
class QAbstractButton;

namespace norvel {

namespace calls {
class CallService;
}

class SettingsRow;
class TelegramAccount;

// A live story the user takes part in: who streams, the top donors, chips that add paid star
// reactions (committed 5 s after the last accepted tap, on the window's clock, or when the user
// leaves), their undo, the choice of the sender of the user's messages, and the way to the call's
// own screen while the call service's current group call is this one. Leaving the screen does
// not leave the call. Pushed as a page; UI thread only.
class LiveStoryScreen final : public QWidget {
 public:
  static constexpr Clock::Duration kCommitDelay{5000};
  static constexpr int kAmounts[] = {1, 10, 50, 100};

  LiveStoryScreen(ProviderContainer& container, std::int64_t groupCallId, std::int64_t chatId,
                  std::shared_ptr<calls::CallService> calls, QWidget* parent = nullptr);
  ~LiveStoryScreen() override;

  std::int64_t groupCallId() const { return groupCallId_; }
  std::int64_t chatId() const { return chatId_; }
  int pendingStars() const;
  bool commitScheduled() const { return commitTimer_ != nullptr; }
  QString title() const;
  // The row that leads to the call's screen; hidden unless the current group call is this one.
  QWidget* openCallRow() const;
  QAbstractButton* undoChip() const { return undo_; }

  void load();
  void react(int stars);
  void undo();
  QCoro::Task<void> pickSender();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Reactions;
  // Commits what is pending and stops the timer; once, when the screen is closed or deleted.
  void end();
  QCoro::Task<void> loadDetails(std::uint64_t generation);
  void restartCommitTimer();
  void commitNow();
  void rebuild();

  ProviderContainer& container_;
  std::int64_t groupCallId_;
  std::int64_t chatId_;
  std::shared_ptr<calls::CallService> calls_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<Reactions> reactions_;
  Clock* clock_ = nullptr;
  Clock::TimerHandle commitTimer_;
  std::shared_ptr<const td_api::GroupCallParticipant> streamer_;
  std::shared_ptr<const td_api::LiveStoryDonors> donors_;
  std::uint64_t generation_ = 0;
  Subscription groupCallWatch_;
  Subscription sessionWatch_;
  QLabel* titleLabel_ = nullptr;
  QWidget* bar_ = nullptr;
  SettingsRow* streamerRow_ = nullptr;
  QWidget* donorsSection_ = nullptr;
  QLabel* donorsHeader_ = nullptr;
  QVBoxLayout* donorRows_ = nullptr;
  std::vector<QWidget*> donorWidgets_;
  QAbstractButton* undo_ = nullptr;
  SettingsRow* openCall_ = nullptr;
};

}  // namespace norvel
