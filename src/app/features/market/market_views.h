#pragma once

#include "app/core/api/market_models.h"
#include "app/widgets/icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QIcon;
class QLabel;
class QPainter;
class QPushButton;

// Small views the buyer's pages of the marketplace share: the shop's contact buttons, a
// centred glyph with a text for empty and unavailable states, the category chips and the
// painting of a text cut to a number of lines. Drawn from the window's theme and texts; UI
// thread only.
namespace norvel {

namespace market_glyph {
constexpr Icon storefront = Icon::Storefront, shoppingBag = Icon::ShoppingBag, play = Icon::Play, send = Icon::Send,
               call = Icon::Call, cloudOff = Icon::CloudOff, image = Icon::Picture, emptyCart = Icon::EmptyCart,
               box = Icon::Box, share = Icon::Share, chevron = Icon::ChevronRight, chevronLeft = Icon::ChevronLeft,
               searchOff = Icon::SearchOff, receipt = Icon::Receipt, remove = Icon::Delete, check = Icon::Check,
               payments = Icon::Payments, title = Icon::Title, notes = Icon::Notes, link = Icon::Link,
               openInNew = Icon::OpenInNew, photoLibrary = Icon::PhotoLibrary, videoLibrary = Icon::VideoLibrary,
               film = Icon::Movie, aspectRatio = Icon::AspectRatio, warehouse = Icon::Warehouse, add = Icon::Add;
}  // namespace market_glyph

// The green of stock: the units on hand, and the units a movement brings in.
inline const QColor kStockGreen = QColor::fromRgb(0x13B88A);

// The shop's public link: https, the network's public-link host, "/" and the username without
// a leading "@"; empty when the name breaks the network's rules for usernames.
QString shopChatAddress(const QWidget* context, const QString& username);

// The shop's contact buttons sharing the row's width (one above the other where the row is too
// narrow for both labels): a filled one with a send glyph that opens
// the chat of the shop's username inside the program when it has one, a tonal one that calls
// its number (digits and a leading "+") when it has one.
// With neither the row is empty and takes no height.
class ContactButtons final : public QWidget {
 public:
  // `writeKey` labels the chat button ("shop_contact_tg" on the shop, "product_write_seller"
  // on a product).
  ContactButtons(const Shop& shop, const char16_t* writeKey, int minimumHeight, QWidget* parent = nullptr);
  QPushButton* chatButton() const { return chat_; }
  QPushButton* callButton() const { return call_; }
  // Whether the two buttons stand one above the other (a row too narrow for both labels).
  bool stacked() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPushButton* chat_ = nullptr;
  QPushButton* call_ = nullptr;
};

// A large glyph in the hint colour over a centred, wrapped text: the empty list, the shop that
// is no longer there.
class GlyphMessage final : public QWidget {
 public:
  GlyphMessage(Icon glyph, QString text = {}, QWidget* parent = nullptr);
  void set(Icon glyph, const QString& text);
  QString text() const { return text_; }
  Icon glyph() const { return glyph_; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon glyph_;
  QString text_;
};

// A choice chip: the label in a fully rounded box, filled in the accent colour when checked.
class ChoiceChip final : public QAbstractButton {
 public:
  explicit ChoiceChip(QString label, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override { update(); }
  void leaveEvent(QEvent* event) override { update(); }
};

// An advertisement's banner card without video or tap, in a box of width 2.2 times its height
// (at most 640 wide, centred) with rounded corners. The card is made again by setAd.
class BannerBox final : public QWidget {
 public:
  BannerBox(const Ad& ad, QWidget* parent = nullptr);
  void setAd(const Ad& ad);
  QWidget* card() const { return card_; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* card_ = nullptr;
};

// A step of a payment: a numbered circle in the primary colour, or a green one with a check mark
// once done, before a wrapped text.
class StepRow final : public QWidget {
 public:
  StepRow(int number, bool done, QWidget* parent = nullptr);
  void setText(const QString& text);
  bool done() const { return done_; }
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int number_;
  bool done_;
  QLabel* label_;
};

// A small glyph picture for a button's icon, in `colour`.
QIcon glyphIcon(Icon glyph, const QColor& colour);

// `text` in `box`, wrapped at word boundaries onto at most `lines` lines, the last cut with an
// ellipsis when the text goes on; gives the height used.
double paintLines(QPainter& painter, const QRectF& box, const QString& text, int lines);

// The distinct non-empty categories of `products`, each where it first occurs.
std::vector<QString> categoriesOf(const std::vector<Product>& products);

}  // namespace norvel
