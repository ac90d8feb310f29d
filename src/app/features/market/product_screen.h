#pragma once

#include "app/core/api/market_models.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace norvel {

class ContactButtons;
class GlyphMessage;
class ServerStateView;
class SettingsGroup;

// The pictures and videos of a product, one page each, in a square of the card colour: a
// picture fitted whole, a video looping muted while its page is shown (its preview when it
// cannot play). Arrows and the Left and Right keys turn the pages; from two items on, a row of
// dots marks the page shown (the current one wider, in the primary colour, moving in 200 ms).
// Without media it shows the shopping-bag placeholder. The discount badge sits in the top-left
// corner when the product has one. UI thread.
class MediaPager final : public QWidget {
 public:
  MediaPager(const Product& product, QWidget* parent = nullptr);

  int pageIndex() const { return index_; }
  int pageCount() const;
  void setPage(int index);
  QWidget* page(int index) const;
  bool showsDots() const { return pageCount() >= 2; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void place();

  QStackedWidget* pages_;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QWidget* badge_ = nullptr;
  QWidget* dotsView_ = nullptr;
  QVariantAnimation* dots_;
  double dotPosition_ = 0;
  int index_ = 0;
};

// The buyer's page of one product of one shop: the media pager, the price (the old one struck
// through), the title, the stock and category chips, the description, the seller (logo, name,
// region), a share button in the app bar and, below the page, the buttons that open the shop's
// chat and call it. Given the records the shop page holds it loads nothing. Given only the
// shop's and the product's ids (a shared product) it loads the shop and finds the product: a
// shop the server no longer has (404) or a product it no longer lists shows "product_unavailable"
// on a page of its own, never an empty one. Opened by pushing; UI thread.
class ProductScreen final : public SettingsPage {
 public:
  ProductScreen(const Product& product, const Shop& shop, const QWidget* context);
  ProductScreen(ProviderContainer& container, QString shopId, QString productId, const QWidget* context);

  const std::optional<Product>& product() const { return product_; }
  MediaPager* pager() const { return pager_; }
  ContactButtons* contacts() const { return contacts_; }
  ServerStateView* state() const { return state_; }
  bool showsUnavailable() const;
  // What the share button hands to the system's sharing.
  QString shareText() const;

 private:
  void build();
  QCoro::Task<void> load(ProviderContainer& container, QString shopId, QString productId);
  void show(const Product& product, const Shop& shop);
  void retext();

  std::optional<Product> product_;
  std::optional<Shop> shop_;
  ServerStateView* state_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  GlyphMessage* unavailable_ = nullptr;
  MediaPager* pager_ = nullptr;
  ContactButtons* contacts_ = nullptr;
  QWidget* bottomBar_ = nullptr;
  QToolButton* share_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* stockChip_ = nullptr;
  QWidget* categoryChip_ = nullptr;
  QLabel* description_ = nullptr;
  SettingsGroup* details_ = nullptr;
  QLabel* sellerName_ = nullptr;
  QLabel* sellerRegion_ = nullptr;
};

}  // namespace norvel
