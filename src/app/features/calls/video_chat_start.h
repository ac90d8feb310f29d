#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace norvel {

class TelegramAccount;

// How a chat leads into its video chat. Each operation takes the view that asks and stops
// after every wait when that view is no longer shown; every request runs under guard, so a
// TDLib failure is shown and ends the operation. UI thread.

// Asks how to start ("now", "schedule", "rtmp"), creates the chat's video chat, then joins it
// and shows its screen ("now"), shows its stream keys ("rtmp"), or leaves it scheduled.
QCoro::Task<void> startVideoChat(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                 std::shared_ptr<const td_api::Chat> chat);

// The start of a scheduled video chat picked at `picked` (local time) with the pickers opened
// at `openedMs` (wall milliseconds): in seconds since the epoch, and at least a minute after
// the opening unless more than 15 seconds ahead of it.
std::int64_t scheduledStart(const QDateTime& picked, std::int64_t openedMs);
// A day from today to a week ahead, then a time (opened at an hour from now); the moment
// picked, kept by scheduledStart. Nothing when either is dismissed.
QCoro::Task<std::optional<std::int64_t>> pickVideoChatStart(QWidget* context);

// Fetches the call; a scheduled one shows the scheduled sheet, else the call service joins it
// (or hands back the current session when the user is in it) and its screen opens as a page
// of the window. Completes when the screen or the sheet is closed.
QCoro::Task<void> openVideoChat(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                std::int64_t groupCallId);
// The sheet of a scheduled call: its title and start, "start now" for managers and the
// notification switch; starting or switching runs after the sheet closed. Never joins.
QCoro::Task<void> showScheduledVideoChat(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                         std::shared_ptr<const td_api::GroupCall> call);
// The stream address and key of the chat's video chat: a tap copies one to the clipboard, the
// revoke row replaces both at once. The address and key are secrets: they are never written
// anywhere else. Completes when the sheet is closed.
QCoro::Task<void> showRtmpSheet(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId);

// A row of the stream-key sheet: its title, the value under it on at most two lines cut with
// an ellipsis, and a copy sign at the end.
class CopyValueRow final : public QAbstractButton {
 public:
  CopyValueRow(QString title, QString value, QWidget* parent = nullptr);
  void setValue(const QString& value);
  QString value() const { return value_; }
  // The lines shown for the value at the row's width.
  QStringList shownLines() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QStringList linesFor(double width) const;

  QString title_;
  QString value_;
};

}  // namespace norvel
