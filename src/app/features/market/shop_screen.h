#pragma once

#include "app/core/api/market_models.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace norvel {

class ChoiceChip;
class ContactButtons;
class GlyphMessage;
class NetImage;
class ProductGrid;
class ServerStateView;

// One shop as a buyer sees it: the header (logo, name, region and number of products,
// description, the contact buttons), the strip of category chips when any product has a
// category, and the grid of its products, each opening its product page. The shop loads once
// when the page opens; a failure shows its picture and text without a retry, and a shop the
// server no longer has (404) says so on a page of its own. The title is the name passed in.
// Opened by pushing; UI thread.
class ShopScreen final : public SettingsPage {
 public:
  ShopScreen(ProviderContainer& container, QString shopId, QString name, const QWidget* context);

  ServerStateView* state() const { return state_; }
  bool showsUnavailable() const;
  const std::optional<Shop>& shop() const { return shop_; }
  const QString& selectedCategory() const { return selected_; }
  // The chips, "all_products" first; empty while the strip is not shown.
  const std::vector<ChoiceChip*>& chips() const { return chips_; }
  ProductGrid* grid() const { return grid_; }
  QLabel* noProducts() const { return noProducts_; }
  ContactButtons* contacts() const { return contacts_; }
  void selectCategory(const QString& code);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<void> load();
  void show(const Shop& shop);
  void showProducts();
  void retext();
  QCoro::Task<void> openProduct(Product product);

  ProviderContainer& container_;
  QString shopId_;
  QString name_;
  std::optional<Shop> shop_;
  QString selected_;
  ServerStateView* state_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* page_ = nullptr;
  GlyphMessage* unavailable_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  NetImage* logo_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLabel* meta_ = nullptr;
  QLabel* description_ = nullptr;
  QVBoxLayout* contactsBox_ = nullptr;
  ContactButtons* contacts_ = nullptr;
  QWidget* strip_ = nullptr;
  QHBoxLayout* chipRow_ = nullptr;
  std::vector<ChoiceChip*> chips_;
  std::vector<QString> categories_;
  ProductGrid* grid_ = nullptr;
  QLabel* noProducts_ = nullptr;
};

// One shop of the public catalogue as the server answered it: the shop, or the failure.
struct ShopLoad {
  std::optional<Shop> shop;
  std::exception_ptr failure;
};
QCoro::Task<ShopLoad> loadShop(ProviderContainer& container, QString id);

// Whether a failure is the server saying that what was asked for does not exist (404).
bool isNotFound(std::exception_ptr failure);

}  // namespace norvel
