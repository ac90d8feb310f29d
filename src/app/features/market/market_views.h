#pragma once

#include "app/core/api/market_models.h"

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
constexpr char16_t storefront = 0xea12, shoppingBag = 0xf1cc, play = 0xe037, send = 0xe163, call = 0xe0b0,
                   cloudOff = 0xe2c1, image = 0xe3f4, emptyCart = 0xe928, box = 0xe1a1, share = 0xe80d,
                   chevron = 0xe5cc, chevronLeft = 0xe5cb, searchOff = 0xea76, receipt = 0xe8b0,
                   remove = 0xe872, check = 0xe5ca, payments = 0xef63, title = 0xe264, notes = 0xe26c,
                   link = 0xe157, openInNew = 0xe89e, photoLibrary = 0xe413, videoLibrary = 0xe04a,
                   film = 0xe02c, aspectRatio = 0xe85b, warehouse = 0xebb8, add = 0xe145;
}  // namespace market_glyph

// The green of stock: the units on hand, and the units a movement brings in.
inline const QColor kStockGreen = QColor::fromRgb(0x13B88A);

// The shop's public link: https, the network's public-link host, "/" and the username without
// a leading "@".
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
  GlyphMessage(char16_t glyph, QString text = {}, QWidget* parent = nullptr);
  void set(char16_t glyph, const QString& text);
  QString text() const { return text_; }
  char16_t glyph() const { return glyph_; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char16_t glyph_;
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
QIcon glyphIcon(char16_t glyph, const QColor& colour);

// `text` in `box`, wrapped at word boundaries onto at most `lines` lines, the last cut with an
// ellipsis when the text goes on; gives the height used.
double paintLines(QPainter& painter, const QRectF& box, const QString& text, int lines);

// The distinct non-empty categories of `products`, each where it first occurs.
std::vector<QString> categoriesOf(const std::vector<Product>& products);

}  // namespace norvel
