#pragma once

#include "app/core/ids.h"
#include "app/widgets/settings_row.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>

namespace norvel {

class ProviderContainer;
class TelegramAccount;

// The row of the user's private note about another user: the note with "user_note" under it,
// or "user_note_add" while there is none. A tap asks for the note (the current one to edit)
// and saves it as plain text, the empty text removing it; `onChanged` runs after the save,
// also after a refused one, so the caller reads the note again. UI thread.
class UserNoteTile final : public SettingsRow {
 public:
  UserNoteTile(std::shared_ptr<TelegramAccount> account, UserId userId, std::function<void()> onChanged,
               QWidget* parent = nullptr);
  // Shows `note` (none: no note); the texts come from `context`'s window.
  void setNote(std::shared_ptr<const td_api::FormattedText> note, const QWidget* context);
  void setAccount(std::shared_ptr<TelegramAccount> account);
  void setUser(UserId userId) { userId_ = userId; }

 private:
  QCoro::Task<void> edit();

  std::shared_ptr<TelegramAccount> account_;
  UserId userId_;
  std::function<void()> onChanged_;
  QString note_;
};

// The switch that lets the chat's messages be offered for translation ("chat_translatable").
// It follows the chat as TDLib reports it, so after a refused change it shows the chat's value
// again; it stays hidden while the chat is not known. UI thread.
class TranslatableTile final : public SettingsRow {
 public:
  TranslatableTile(ProviderContainer& container, ChatId chatId, const QWidget* context, QWidget* parent = nullptr);
  // Whether the page wants the switch; it still hides itself while the chat is unknown.
  void setWanted(bool wanted);

 private:
  QCoro::Task<void> toggle();
  void follow();

  ProviderContainer& container_;
  ChatId chatId_;
  std::shared_ptr<const td_api::Chat> chat_;
  bool wanted_ = true;
};

// Runs `onTap` when a left press on `target` is released over it (an avatar that opens its
// photo); its failures are logged. Owned by `target`.
class TapFilter final : public QObject {
 public:
  TapFilter(QWidget* target, std::function<void()> onTap);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> onTap_;
};

// A page's loading state: an indeterminate progress bar ("loading") centred in the space.
QWidget* loadingPane(QWidget* parent = nullptr);

}  // namespace norvel
