#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace norvel {

class TelegramAccount;

// The bar of a chat's progress into its level: 8 pixels high with rounded ends, the filled part
// in the accent colour. Painted from the theme at paint time.
class BoostProgressBar final : public QWidget {
 public:
  explicit BoostProgressBar(double progress, QWidget* parent = nullptr);
  double progress() const { return progress_; }
  QSize sizeHint() const override { return {200, 8}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double progress_;
};

// The boost sheet of one chat: its level, the progress bar, the count, and the buttons that
// boost the chat with one of the account's slots and share its boost link. Completes when the
// sheet has closed; nothing shows when the status cannot be had or `context` is gone meanwhile.
QCoro::Task<void> showBoostSheet(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId);

// Resolves a boost link; when it names a chat and `context` is still shown, awaits `onChat`
// with that chat's id. A failure shows its error and opens nothing.
QCoro::Task<void> openBoostLink(QWidget* context, std::shared_ptr<TelegramAccount> account, QString url,
                                std::function<QCoro::Task<void>(std::int64_t chatId)> onChat);

// The sheet of how many boosts from a user lift a supergroup's restrictions on that user: off
// and 1 to 8, the present count marked; a choice is sent (also an unchanged one), a dismissal
// sends nothing. `supergroupId` is the supergroup's own id, not its chat's.
QCoro::Task<void> setUnrestrictBoostCount(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                          std::int64_t supergroupId, std::int64_t current);

}  // namespace norvel
