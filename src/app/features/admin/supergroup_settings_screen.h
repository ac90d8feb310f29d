#pragma once

#include "app/core/async/subscription.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace norvel {

class ProviderContainer;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;
class ViewWatch;

// The name of a sticker set by its id; nothing when it cannot be read. Dropped when no view
// watches it.
extern const Family<std::int64_t, AsyncProvider<std::optional<QString>>> stickerSetNameProvider;

// The settings of a supergroup or channel: the switches and values the account may change
// there, decided on every change of the chat from its status and from what the full
// information allows, each applied with one request. A switch shows what it was set to here
// until the network reports a value of its own for it.
class SupergroupSettingsScreen final : public SettingsPage {
 public:
  SupergroupSettingsScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId);

  // The keys of the rows shown, in order.
  QStringList shownRows() const;
  SettingsRow* row(const QString& key) const;
  QWidget* loadError() const { return loadError_; }
  const td_api::SupergroupFullInfo* full() const { return full_.get(); }

  QCoro::Task<void> loadFull();
  QCoro::Task<void> toggle(QString key, bool value);
  QCoro::Task<void> setDirectMessagePrice();
  QCoro::Task<void> chooseStickerSet(bool emoji);
  QCoro::Task<void> setLocation();
  QCoro::Task<void> pickMainTab();
  QCoro::Task<void> openCommunity();
  QCoro::Task<void> makeBroadcastGroup();

 private:
  void refresh();
  SettingsRow* addRow(const QString& key, const char16_t* title, const char16_t* hint, bool isSwitch,
                      std::function<void()> onTap = {});
  bool switchValue(const QString& key) const;
  std::optional<std::int64_t> supergroupId() const;
  std::shared_ptr<const td_api::Supergroup> supergroup() const;
  bool registered(const char* name) const;
  QCoro::Task<void> runFlow(RouteOpener flow, bool reload);

  ProviderContainer& container_;
  Strings strings_;
  std::int64_t chatId_;
  std::shared_ptr<TelegramAccount> account_;
  QLabel* nothing_ = nullptr;
  SettingsGroup* group_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* loadError_ = nullptr;
  QLabel* loadErrorText_ = nullptr;
  std::map<QString, SettingsRow*> rows_;
  QStringList order_;
  std::shared_ptr<const td_api::SupergroupFullInfo> full_;
  bool loadFailed_ = false;
  // The values set here, each until the network brings one of its own for the switch.
  std::map<QString, bool> applied_;
  std::shared_ptr<const td_api::Supergroup> seenSupergroup_;
  // A change of the supergroup tells the chat's counter, not its holder (the chat is the same).
  Subscription groupChanges_;
  // The names of the sticker set and the emoji set, read once the full information says which.
  ViewWatch* setNames_[2] = {nullptr, nullptr};
};

}  // namespace norvel
