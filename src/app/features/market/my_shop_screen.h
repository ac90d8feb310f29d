#pragma once

#include "app/core/api/market_models.h"
#include "app/state/holder_container.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <tuple>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvel {

class ServerStateView;
class SettingsGroup;
class SettingsRow;
class StatusChip;
class TileGrid;
class TintedLabel;

// The owner's dashboard of one shop: its header with the moderation status (and the reason of
// a refusal), the fee's payment by card transfer with the receipt upload while the shop owes
// one, the server's statistics with the low-stock list, the products as tiles that open the
// product editor, and the warehouse, edit and close actions. The shop, its statistics and the
// payment card load together; the page shows all of them or the failure with "retry". It
// loads again after "retry", F5 or the refresh button, after every successful action and
// whenever a page it opened closes; only the newest load's answer is shown and a reload keeps
// what is shown until it ends. Opened by pushing with the shop's id; UI thread.
class MyShopScreen final : public SettingsPage {
 public:
  using Data = std::tuple<Shop, ShopStats, AdsConfig>;

  MyShopScreen(ProviderContainer& container, const QWidget* context, QString shopId);

  void reload();
  ServerStateView* state() const { return state_; }
  int loadsFinished() const { return loadsFinished_; }
  bool uploadingReceipt() const { return uploadingReceipt_; }
  const std::optional<Data>& shown() const { return shown_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCoro::Task<void> load(int generation);
  QCoro::Task<void> openThenReload(RouteOpener page);
  QCoro::Task<void> requestClose();
  QCoro::Task<void> uploadReceipt();
  void show(const Data& data);
  void showPayment();
  void retext();

  ProviderContainer& container_;
  const QString shopId_;
  ServerStateView* state_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* logoBox_ = nullptr;
  QLabel* name_ = nullptr;
  StatusChip* chip_ = nullptr;
  QLabel* region_ = nullptr;
  QLabel* reason_ = nullptr;
  SettingsGroup* payment_ = nullptr;
  QLabel* payText_ = nullptr;
  QWidget* payBox_ = nullptr;
  TileGrid* stats_ = nullptr;
  SettingsRow* revenue_ = nullptr;
  QLabel* lowHeading_ = nullptr;
  QVBoxLayout* lowRows_ = nullptr;
  QLabel* productsHeading_ = nullptr;
  QPushButton* addProduct_ = nullptr;
  QLabel* noProducts_ = nullptr;
  TileGrid* products_ = nullptr;
  SettingsRow* warehouseRow_ = nullptr;
  SettingsRow* editRow_ = nullptr;
  SettingsRow* closeRow_ = nullptr;
  std::optional<Data> shown_;
  int generation_ = 0;
  int loadsFinished_ = 0;
  bool uploadingReceipt_ = false;
  bool closing_ = false;
};

}  // namespace norvel
