#pragma once

#include "app/core/api/market_models.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvel {

class BusyButton;
class FormField;

// The label of a kind of stock movement ("stock_in", "stock_sale", ...).
QString kindLabel(const Strings& strings, StockKind kind);

// The bottom sheet that records one stock movement of one of the shop's products: the
// product, the kind, the direction of a correction, the quantity, the unit price of a sale or
// a return and a note. "done" sends the movement once (a second press while it runs does
// nothing) and closes the sheet with true once the server applied it; a refusal (not enough
// stock, say) keeps the sheet with everything entered and says why under the quantity. A
// quantity that is empty or 0 sends nothing. UI thread.
class MovementSheet final : public QWidget {
 public:
  MovementSheet(ProviderContainer& container, const QWidget* context, std::vector<Product> products);

  QComboBox* productBox() const { return productBox_; }
  QPushButton* kindChip(StockKind kind) const;
  QPushButton* directionButton(int direction) const;
  FormField* quantityField() const { return quantity_; }
  FormField* priceField() const { return price_; }
  FormField* noteField() const { return note_; }
  BusyButton* doneButton() const { return done_; }
  StockKind kind() const { return kind_; }
  int direction() const { return direction_; }
  bool saving() const { return saving_; }

  void setKind(StockKind kind);
  void setDirection(int direction);
  void chooseProduct(int index);
  QCoro::Task<void> submit();

 private:
  void refresh();

  ProviderContainer& container_;
  const std::vector<Product> products_;
  int product_ = 0;
  StockKind kind_ = StockKind::stockIn;
  int direction_ = 1;
  bool saving_ = false;
  QComboBox* productBox_ = nullptr;
  std::vector<QPushButton*> chips_;
  QWidget* directionRow_ = nullptr;
  QPushButton* plus_ = nullptr;
  QPushButton* minus_ = nullptr;
  FormField* quantity_ = nullptr;
  FormField* price_ = nullptr;
  FormField* note_ = nullptr;
  QLabel* error_ = nullptr;
  BusyButton* done_ = nullptr;
};

// The stock book of one of the owner's shops: its movements of every product, newest first, a
// page at a time from the server (the next page only on request), and the button that opens
// the movement sheet while the shop has products. After a movement was recorded the history
// loads again from its first page; an answer of a load that a newer one replaced is dropped.
// Opened by pushing with the shop (as the owner's shop screen had it); gives nothing. UI
// thread.
class WarehouseScreen final : public SettingsPage {
 public:
  // A page of this many movements or more may have more after it; a shorter one is the last.
  static constexpr int kPageSize = 100;

  WarehouseScreen(ProviderContainer& container, const QWidget* context, Shop shop);

  const std::vector<StockMovement>& movements() const { return movements_; }
  bool loading() const { return loading_; }
  bool morePages() const { return more_; }
  int loadsFinished() const { return loadsFinished_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* moreButton() const { return moreButton_; }

  void loadMore(bool reset = false);
  QCoro::Task<void> addMovement();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> load(int generation, bool reset, std::optional<std::int64_t> before);
  void rebuild();
  void retext();

  ProviderContainer& container_;
  const Shop shop_;
  std::vector<StockMovement> movements_;
  bool loading_ = true;
  bool more_ = true;
  int generation_ = 0;
  int loadsFinished_ = 0;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QWidget* moreRow_ = nullptr;
  QWidget* moreSpinner_ = nullptr;
  QPushButton* moreButton_ = nullptr;
  QPushButton* add_ = nullptr;
  std::vector<QWidget*> tiles_;
};

}  // namespace norvel
