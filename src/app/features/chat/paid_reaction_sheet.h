#pragma once

#include "app/l10n/strings.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace norvel {

class SettingsRow;
class TelegramAccount;

// What the user chose in the paid reaction sheet: how many stars and on whose behalf. Shared
// by the sheet (which changes it) and the flow (which reads it each time it builds a request).
struct PaidReactionChoice {
  static constexpr std::int64_t kAmounts[] = {1, 10, 50, 100, 500, 1000};

  std::int64_t amount = 1;
  bool anonymous = false;
  // The chat to react as; none: the user themselves.
  std::optional<std::int64_t> chat;

  // The kind of paid reaction the choice stands for now: anonymous first, then the chosen chat,
  // else the user's own.
  std::shared_ptr<const td_api::PaidReactionType> typeNow() const;
};

// The user's own paid reaction on the message: the first paid reactor marked as the user's;
// null without interaction info, reactions or such an entry.
std::shared_ptr<const td_api::PaidReactor> ownPaidReactor(const td_api::Message& message);
// The choice the sheet opens with: one star, and the own reactor's anonymity and chat.
PaidReactionChoice initialPaidReactionChoice(const td_api::Message& message);

// The sheet's content: title, hint, the six amount chips (wrapping), the senders to react as
// (only for two or more), the anonymity switch, "save visibility" (only with an own reaction)
// and "send". It changes `choice` in place; its buttons close the sheet with true (send) or
// false (only save the visibility). Scrolls when the window is too low for it. UI thread.
class PaidReactionSheet final : public QWidget {
 public:
  struct Sender {
    std::optional<std::int64_t> chat;  // none: the user
    QString name;
  };
  // `context`: the view the sheet opens for, whose texts and theme it takes.
  PaidReactionSheet(const QWidget* context, std::shared_ptr<PaidReactionChoice> choice, std::vector<Sender> senders,
                    bool hasOwnReactor);

  QSize sizeHint() const override;

  // The parts, for tests.
  const std::vector<QAbstractButton*>& chips() const { return chips_; }
  const std::vector<SettingsRow*>& senderRows() const { return senderRows_; }
  SettingsRow* anonymousRow() const { return anonymous_; }

 private:
  void refresh();

  std::shared_ptr<PaidReactionChoice> choice_;
  Strings strings_;
  std::vector<Sender> senders_;
  std::vector<QAbstractButton*> chips_;
  std::vector<SettingsRow*> senderRows_;
  SettingsRow* anonymous_ = nullptr;
  QAbstractButton* send_ = nullptr;
  QWidget* body_ = nullptr;
};

// How long the undo notice of a paid reaction stays.
inline constexpr std::chrono::seconds kPaidReactionUndoTime{5};

// The paid (star) reaction on one message: the senders the user may react as, the sheet, then
// either the stars as a pending reaction with an undo notice (undo withdraws them; the notice
// closing any other way, after 5 s at the latest, commits them) or only the new visibility.
// Requests the user started go through guard; the commit or removal is sent even when the chat
// was left meanwhile, its failure shown while the view is still there.
QCoro::Task<void> sendPaidReaction(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Message> message);

}  // namespace norvel
