#pragma once

#include "app/core/async/observable.h"
#include "app/features/business_tools/business_pages.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <array>

class QAbstractButton;
#include <memory>

namespace norvel {

class SettingsGroup;
class SettingsRow;
class TelegramAccount;

enum class AutoMessageKind { Greeting, Away };

// The greeting or the away message of a business account: whether it is sent, its message (the
// quick-reply shortcut "hello" or "away", made and edited with the quick-reply tools), who gets
// it and when. Nothing is sent before save; saving while on without a message says so and sends
// nothing. An away message on a custom schedule keeps that schedule unless its outside-hours
// switch is changed here. A failed save keeps the editing state; leaving with edits asks first.
// The message row follows the account's shortcuts. Pushed by the business home; UI thread only.
class AutoMessageScreen final : public EditingPage {
 public:
  // Of the two settings only the one of `kind` is read.
  AutoMessageScreen(ProviderContainer& container, const QWidget* context, AutoMessageKind kind,
                    std::shared_ptr<const td_api::BusinessGreetingMessageSettings> greeting,
                    std::shared_ptr<const td_api::BusinessAwayMessageSettings> away);

  // "hello" for the greeting, "away" for the away message.
  static const char* shortcutName(AutoMessageKind kind);

  struct Editing {
    bool enabled = false;
    std::shared_ptr<const td_api::BusinessRecipients> recipients;
    std::int64_t inactivityDays = 7;
    bool outsideHours = false;
    bool offlineOnly = false;
    bool operator==(const Editing& other) const;
  };
  const Editing& editing() const { return editing_; }
  bool isEdited() const override;

  SettingsRow* enabledRow() const { return enabled_; }
  SettingsRow* messageRow() const { return message_; }
  // New chats, existing chats, contacts, non-contacts.
  const std::array<SettingsRow*, 4>& recipientRows() const { return recipientRows_; }
  SettingsRow* outsideHoursRow() const { return outsideHours_; }
  SettingsRow* offlineOnlyRow() const { return offlineOnly_; }
  // 7, 14, 21 and 28 days.
  const std::array<SettingsRow*, 4>& inactivityRows() const { return inactivityRows_; }

 private:
  std::shared_ptr<const td_api::QuickReplyShortcut> shortcut() const;
  void refresh();
  void refreshMessage();
  QCoro::Task<void> openMessage();
  QCoro::Task<void> save();
  QCoro::Task<bool> send(std::shared_ptr<const td_api::QuickReplyShortcut> shortcut);

  ProviderContainer& container_;
  Strings strings_;
  AutoMessageKind kind_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::BusinessAwayMessageSettings> givenAway_;
  Editing initial_;
  Editing editing_;
  bool saving_ = false;
  SettingsRow* enabled_ = nullptr;
  SettingsGroup* messageGroup_ = nullptr;
  SettingsRow* message_ = nullptr;
  SettingsGroup* recipientsGroup_ = nullptr;
  std::array<SettingsRow*, 4> recipientRows_{};
  SettingsGroup* scheduleGroup_ = nullptr;
  SettingsRow* outsideHours_ = nullptr;
  SettingsRow* offlineOnly_ = nullptr;
  std::array<SettingsRow*, 4> inactivityRows_{};
  QAbstractButton* save_ = nullptr;
  Subscription revision_;
};

}  // namespace norvel
