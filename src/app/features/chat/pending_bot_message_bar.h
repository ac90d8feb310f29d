#pragma once

#include "app/core/async/observable.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QAbstractButton;
class QLabel;

namespace norvel {

class TelegramAccount;

// Above the composer: the message a bot is still writing in the chat (the account's pending
// message of the chat), its text in at most three lines after a small turning spinner, and
// "stop" when the bot lets it be stopped. Redrawn on every change of the account's pending
// messages; without an entry for the chat it takes no space. The chat screen makes it
// (ChatSlots::pendingBotBar) and owns it. UI thread.
class PendingBotMessageBar final : public QWidget {
 public:
  PendingBotMessageBar(std::shared_ptr<TelegramAccount> account, std::int64_t chatId, QWidget* parent = nullptr);

  QString text() const;
  QAbstractButton* stopButton() const { return stop_; }
  bool spinning() const { return timer_.isActive(); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  QCoro::Task<void> stopWriting();

  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  std::int64_t draftId_ = 0;
  QLabel* text_ = nullptr;
  QAbstractButton* stop_ = nullptr;
  QTimer timer_;
  int angle_ = 0;
  Subscription revision_;
};

}  // namespace norvel
