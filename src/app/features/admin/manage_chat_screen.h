#pragma once

#include "app/core/async/subscription.h"
#include "app/l10n/strings.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace norvel {

class ProviderContainer;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The administration hub of a group, supergroup or channel: the tools the account may use
// there, worked out on every change of the chat from its own status and rights and the chat's
// kind. It opens the tools' screens by their routes (routes/admin.h) and sets the auto-delete
// time, protected content, the upgrade to a supergroup and the deletion itself. It keeps no
// state: the watched chat brings every change. While the account starts again after its
// client closed the rows stay as they were and the taps that need the account do nothing.
class ManageChatScreen final : public SettingsPage {
 public:
  ManageChatScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId);

  // The keys of the rows shown, in order.
  QStringList shownRows() const;
  SettingsRow* row(const QString& key) const;

  QCoro::Task<void> chooseAutoDelete();
  QCoro::Task<void> chooseGiftNotifications();
  QCoro::Task<void> setProtectedContent(bool on);
  QCoro::Task<void> upgrade();
  QCoro::Task<void> deleteChat();

 private:
  void refresh();
  // Listens to the chat's counter of `account` (the ready one, a new one after a restart).
  void follow(const std::shared_ptr<TelegramAccount>& account);
  SettingsRow* addRow(const QString& key, Icon glyph, std::function<void()> onTap);
  bool registered(const char* name) const;

  ProviderContainer& container_;
  Strings strings_;
  std::int64_t chatId_;
  QWidget* progress_ = nullptr;
  SettingsGroup* group_ = nullptr;
  std::map<QString, SettingsRow*> rows_;
  QStringList order_;
  // The account's status comes with the group, which tells the chat's counter, not its holder.
  Subscription groupChanges_;
  std::weak_ptr<TelegramAccount> followed_;
};

}  // namespace norvel
