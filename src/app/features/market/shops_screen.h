#pragma once

#include "app/core/api/market_models.h"
#include "app/core/async/clock.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace norvel {

class GlyphMessage;
class ServerStateView;

// The buyer's catalogue of one region's shops: a search field over the list of shop cards (logo,
// name, two lines of description, the number of products), each opening its shop. The list
// loads when the page opens; each change of the search waits 400 ms after the last keystroke
// and then asks the server for the trimmed text (without "q" when it is empty). While a search
// runs the previous list or failure stays, and an answer of a search that a newer one followed
// is dropped. A failed load shows its picture and text without a retry (typing loads again);
// an empty answer shows the storefront with "shops_empty". Closing the page cancels a pending
// search. Opened by pushing; UI thread.
class ShopsScreen final : public SettingsPage {
 public:
  ShopsScreen(ProviderContainer& container, QString region, const QWidget* context);
  ~ShopsScreen() override;

  const QString& region() const { return region_; }
  QLineEdit* searchField() const { return search_; }
  ServerStateView* state() const { return state_; }
  // The cards shown, in order.
  const std::vector<QWidget*>& cards() const { return cards_; }
  bool showsEmpty() const;
  int loadsFinished() const { return loadsFinished_; }
  bool searchPending() const { return debounce_ != nullptr; }

  static constexpr int kSearchDelayMs = 400;

 private:
  void onSearch(const QString& text);
  QCoro::Task<void> load(QString query, int generation);
  void show(const std::vector<Shop>& shops);
  QCoro::Task<void> openShop(Shop shop);
  void retext();

  ProviderContainer& container_;
  QString region_;
  QLineEdit* search_ = nullptr;
  ServerStateView* state_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  GlyphMessage* empty_ = nullptr;
  std::vector<QWidget*> cards_;
  Clock::TimerHandle debounce_;
  int generation_ = 0;
  int loadsFinished_ = 0;
};

}  // namespace norvel
