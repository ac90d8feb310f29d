#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace norvel {

class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The account's star transactions (balance and the latest 30) and its star subscriptions; each
// loaded when first watched, dropped when unwatched, failing when TDLib refuses.
extern const AsyncProvider<std::shared_ptr<const td_api::StarTransactions>> starTransactionsProvider;
extern const AsyncProvider<std::shared_ptr<const td_api::StarSubscriptions>> starSubscriptionsProvider;
// The web host of the marketplace that sells stars; its purchase page is "/stars/buy" there.
extern const Provider<QString> starMarketplaceHostProvider;

// The prices stars are sold at: the account's own options that are not additional, then the
// default giveaway options, asked again each time the section is made; absent while they load,
// when either request fails and when there is no row. Each price is in its option's own
// currency. Ends with the row that opens the marketplace's purchase page.
class StarOptionsSection final : public QWidget {
 public:
  explicit StarOptionsSection(ProviderContainer& container, QWidget* parent = nullptr);
  // The price rows in order (the marketplace row not counted).
  const std::vector<SettingsRow*>& priceRows() const { return rows_; }
  SettingsRow* marketplaceRow() const { return marketplace_; }

 private:
  QCoro::Task<void> load();

  ProviderContainer& container_;
  QVBoxLayout* column_ = nullptr;
  std::vector<SettingsRow*> rows_;
  SettingsRow* marketplace_ = nullptr;
};

// The account's star subscriptions to paid chats, each with a menu that cancels, renews or
// rejoins it; a change reloads the list from the network whatever its outcome, and the menu
// entry stays disabled while its request runs. Absent with no subscription.
class StarSubscriptionsSection final : public QWidget {
 public:
  explicit StarSubscriptionsSection(ProviderContainer& container, QWidget* parent = nullptr);
  SettingsGroup* group() const { return group_; }
  // The menu of the row of subscription `id` (null when there is no such row).
  QMenu* menuOf(const QString& id) const;

 private:
  void show(const std::shared_ptr<const td_api::StarSubscriptions>& subscriptions);
  QCoro::Task<void> change(QString id, QString action);

  ProviderContainer& container_;
  QVBoxLayout* column_ = nullptr;
  SettingsGroup* group_ = nullptr;
  std::vector<std::pair<QString, QMenu*>> menus_;
};

// The stars page: the balance with buy and gift buttons (both open the premium bot's chat), the
// prices, the subscriptions and the latest transactions.
class StarsScreen final : public SettingsPage {
 public:
  StarsScreen(ProviderContainer& container, const QWidget* context);

  QLabel* balance() const { return balance_; }
  SettingsGroup* history() const { return history_; }
  StarOptionsSection* options() const { return options_; }
  StarSubscriptionsSection* subscriptions() const { return subscriptions_; }

 private:
  void show(const AsyncValue<std::shared_ptr<const td_api::StarTransactions>>& value);

  ProviderContainer& container_;
  QLabel* balance_ = nullptr;
  StarOptionsSection* options_ = nullptr;
  StarSubscriptionsSection* subscriptions_ = nullptr;
  SettingsGroup* history_ = nullptr;
  int historyAt_ = 0;
};

}  // namespace norvel
