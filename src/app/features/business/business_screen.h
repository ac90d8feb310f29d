#pragma once

#include "app/core/api/market_models.h"
#include "app/state/holder_container.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvel {

class ServerStateView;
class SettingsGroup;
class TintedLabel;

// The user's corner of the marketplace: a card that leads to a new advertisement, the user's
// shops (logo, name, status, region and product count) with the button that opens a new one
// and the note whether it costs, and the user's advertisements (preview, title, status, price).
// Both lists load together from the server when the page opens, again from "retry", F5 or the
// refresh button, and again whenever a page it opened closes, so statuses are the server's.
// Only the first load shows the progress indicator; a reload keeps what is shown until it
// ends, and only the newest load's answer is shown. Opened by pushing; UI thread.
class BusinessScreen final : public SettingsPage {
 public:
  BusinessScreen(ProviderContainer& container, const QWidget* context);

  // Starts a new load (the page's refresh).
  void reload();
  ServerStateView* state() const { return state_; }
  // How many loads have finished, for tests that wait for one.
  int loadsFinished() const { return loadsFinished_; }
  bool refreshing() const { return refreshing_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  using Data = std::pair<MyShops, std::vector<Ad>>;
  QCoro::Task<void> load(int generation);
  QCoro::Task<void> openThenReload(RouteOpener page);
  QCoro::Task<void> newShop();
  void show(const Data& data);
  void retext();

  ProviderContainer& container_;
  ServerStateView* state_ = nullptr;
  QWidget* content_ = nullptr;
  SettingsGroup* shopsGroup_ = nullptr;
  SettingsGroup* adsGroup_ = nullptr;
  QLabel* shopsHint_ = nullptr;
  QLabel* adsHint_ = nullptr;
  QPushButton* newShop_ = nullptr;
  TintedLabel* shopNote_ = nullptr;
  std::vector<QWidget*> shopRows_;
  std::vector<QWidget*> adRows_;
  std::optional<Data> shown_;
  int generation_ = 0;
  int loadsFinished_ = 0;
  bool refreshing_ = false;
};

}  // namespace norvel
