#pragma once

#include "app/core/api/market_models.h"
#include "app/l10n/strings.h"
#include "app/widgets/icons.h"

#include <QAbstractButton>
#include <QLayout>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTimer;

// The pieces of the moderation panel's lists: the texts of their cards, the painted buttons and
// segments, the wrapping row of buttons, and the cards of an advertisement, a shop and a
// customer. A card is bound to one record after another as its list scrolls (it is reused), so
// every bind sets all of its content. Colours and fonts come from the window's theme when they
// paint. UI thread only.
namespace norvel {

class AdBannerCard;
class ElidedLabel;
class NetImage;

// The glyph of a shop in the icon font, on shop cards and the shops' tab.
namespace admin_glyph {
inline constexpr Icon storefront = Icon::Storefront;
}  // namespace admin_glyph

// ---- texts ----------------------------------------------------------------------------------

// Under an advertisement's regions: the days, then its link when it has one, then its media
// address, one to a line.
QString adDetailLines(const Strings& strings, const Ad& ad);
// Under a shop's name, joined by " · ": the region, the product count, the phone and the
// messaging username (with "@") when they are set.
QString shopSubtitle(const Strings& strings, const Shop& shop);
// The owner line of a shop ("admin_owner"): the name, "@username" and "+phone" when set; none
// without an owner.
std::optional<QString> shopOwnerLine(const Strings& strings, const Shop& shop);
// A customer's title: the profile's name, "—" for an empty one, "admin_anonymous" without one.
QString customerTitle(const Strings& strings, const AdminCustomer& customer);
// A customer's second line, joined by " · ": "+phone", "@username", the shop and ad counts,
// the platform, the day of registration ("dd.MM.yyyy").
QString customerSubtitle(const Strings& strings, const AdminCustomer& customer);

// ---- controls -------------------------------------------------------------------------------

// A button of a card, painted from the theme: filled in the primary or the error colour,
// outlined in the primary, the outline or the error colour, or flat text with an optional
// leading glyph. 40 high, as wide as its text.
class CardButton final : public QAbstractButton {
 public:
  enum class Style { Filled, FilledError, Outlined, OutlinedError, Text };
  CardButton(Style style, QWidget* parent = nullptr);
  void setStyle(Style style);
  Style style() const { return style_; }
  void setGlyph(Icon glyph);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Style style_;
  std::optional<Icon> glyph_;
};

// A segmented choice: one rounded row of segments (a glyph and a text), exactly one selected.
// Choosing another runs `onChoose` with its index; choosing the selected one does nothing.
class SegmentRow final : public QWidget {
 public:
  struct Segment {
    const char16_t* textKey;
    Icon glyph;
  };
  SegmentRow(std::vector<Segment> segments, std::function<void(int)> onChoose, QWidget* parent = nullptr);
  int selected() const { return selected_; }
  void setSelected(int index);
  QAbstractButton* segment(int index) const;
  QSize sizeHint() const override;

 private:
  std::vector<QAbstractButton*> buttons_;
  std::function<void(int)> onChoose_;
  int selected_ = 0;
};

// Lays its widgets out in rows aligned to the end, wrapping to a new row when the next one does
// not fit; hidden widgets take no place.
class WrapRow final : public QLayout {
 public:
  WrapRow(int spacing, int rowSpacing, QWidget* parent = nullptr);
  ~WrapRow() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;

  std::vector<QLayoutItem*> items_;
  int spacing_;
  int rowSpacing_;
};

// ---- cards ----------------------------------------------------------------------------------

// An advertisement under review or running: its banner (2.2 wide to 1 high), the regions, the
// days and addresses, the amount, and the receipt, reject and (while waiting) approve buttons.
class AdCard final : public QWidget {
 public:
  struct Actions {
    std::function<void(const Ad&)> receipt;
    std::function<void(const Ad&, bool approve)> decide;
  };
  AdCard(Actions actions, QWidget* parent = nullptr);
  void bind(const Ad& ad, bool running);
  const Ad& ad() const { return ad_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  QAbstractButton* receiptButton() const { return receipt_; }
  QAbstractButton* rejectButton() const { return reject_; }
  QAbstractButton* approveButton() const { return approve_; }
  QString titleText() const;
  QString detailText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyFonts();

  Actions actions_;
  Ad ad_;
  bool running_ = false;
  bool bound_ = false;
  QWidget* bannerBox_;
  AdBannerCard* banner_ = nullptr;
  QLabel* title_;
  QLabel* details_;
  QLabel* amountLabel_;
  QLabel* amount_;
  CardButton* receipt_;
  CardButton* reject_;
  CardButton* approve_;
};

// The tab of the shops queue a shop card is shown in: which buttons it offers.
enum class ShopTab { Pending, Closing, Live };

// A shop under review, asking to close, or running: the logo, the name, region, counts and
// contacts, the price, the owner, the description, the closing reason, and the buttons of its
// tab.
class ShopCard final : public QWidget {
 public:
  enum class Action { Receipt, Reject, Approve, Keep, Close };
  using OnAction = std::function<void(const Shop&, Action)>;
  ShopCard(OnAction onAction, QWidget* parent = nullptr);
  void bind(const Shop& shop, ShopTab tab);
  const Shop& shop() const { return shop_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  // The button of `action` when the card offers it, else null.
  QAbstractButton* button(Action action) const;
  QLabel* label(const QString& name) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyFonts();

  OnAction onAction_;
  Shop shop_;
  ShopTab tab_ = ShopTab::Pending;
  bool bound_ = false;
  NetImage* logo_;
  QLabel* name_;
  QLabel* subtitle_;
  QLabel* price_;
  QLabel* owner_;
  QLabel* description_;
  QLabel* reason_;
  std::vector<std::pair<Action, CardButton*>> buttons_;
};

// One customer of the server: the initials (or a person outline without a profile), the name
// and the second line. A long press copies "+phone" when the profile has one.
class UserTile final : public QWidget {
 public:
  static constexpr int kLongPressMs = 500;
  explicit UserTile(QWidget* parent = nullptr);
  void bind(const AdminCustomer& customer);
  const AdminCustomer& customer() const { return customer_; }
  QString titleText() const;
  QString subtitleText() const;
  // What a long press does: copies the phone and says so; false when there is none.
  bool copyPhone();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  AdminCustomer customer_;
  QString initials_;
  ElidedLabel* title_;
  ElidedLabel* subtitle_;
  QTimer* press_;
};

}  // namespace norvel
