#pragma once

#include "app/widgets/painters.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

// The decorative views that give the product its look. Each paints from the theme of its window
// and keeps its last picture until its size or inputs change. UI thread only.
namespace norvel {

struct Theme;

// White in a dark theme, else the primary colour mixed 50 % toward black.
QColor brandHeaderInk(const Theme& theme);

// The painted background of the chat screen's top bar.
class BrandBarBackground final : public QWidget {
 public:
  explicit BrandBarBackground(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap cache_;
  QColor cachedFor_;
};

// The wave behind the top bars; lets every pointer event through to the controls above it.
class BrandCornerWave final : public QWidget {
 public:
  explicit BrandCornerWave(QWidget* parent = nullptr, double topInset = 0);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double topInset_;
};

// A top bar 64 high: the wave behind, the title (26, weight 800) 20 from the left, the actions
// at the right followed by a gap of 8, all in brandHeaderInk. On a page that can be closed (one
// pushed above the first page of its navigator) the back arrow leads the bar and the title
// follows it; on a navigator's first page (a tab of the home) there is none. The arrow closes
// the page. Which of the two is decided each time the bar is shown.
class BrandTabBar final : public QWidget {
 public:
  BrandTabBar(const QString& title, std::vector<QWidget*> actions = {}, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {QWidget::sizeHint().width(), 64}; }
  void setTitle(const QString& title);
  QString title() const { return title_; }
  bool backShown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void followPage();

  QString title_;
  BrandCornerWave* wave_;
  QWidget* back_;
};

// The product name as a logotype: white, or (not plain) filled with a gradient of the primary
// colour from 55 % to 20 % toward black. Made without `plain`, it is plain in a dark theme and
// follows the window's theme when it paints.
class BrandWordmark final : public QWidget {
 public:
  BrandWordmark(double fontSize, bool plain, QWidget* parent = nullptr);
  explicit BrandWordmark(double fontSize, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont wordFont() const;
  double fontSize_;
  std::optional<bool> plain_;  // none: plain in a dark theme
};

// The program's logo, a vector drawing in the resources (":/norvel/widgets/norvel_logo.svg"),
// drawn into `box` (kept square and centred), sharp at any size and pixel ratio.
void paintBrandLogo(QPainter& painter, const QRectF& box);
// The logo as the icon of the program's windows, at the sizes desktops ask for, each drawn
// when it is first asked for.
QIcon brandLogoIcon();

// The logo in a gold disc with a soft shadow of the primary colour.
class BrandLogoBadge final : public QWidget {
 public:
  explicit BrandLogoBadge(double size, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
};

// A gold ring of `ringWidth` around `child`, which sits on a disc of the surface colour.
class GoldRing final : public QWidget {
 public:
  GoldRing(QWidget* child, double ringWidth, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_;
  double ringWidth_;
};

// The soft shadow of a card: a widget under `card` among its siblings, kept at the card's
// geometry grown by the blur, that paints a picture made once per card size and shadow colour
// (the primary colour, stronger in a dark theme). A graphics effect on the card would render and
// blur the card and all it holds again at every repaint inside it, a caret blink included.
// Lives as long as the card (a child of the card's parent); takes no input.
class CardShadow final : public QWidget {
 public:
  CardShadow(QWidget* card, double radius, double blur, QPointF offset);
  // How often the picture was made (it is made again only for a new size or colour).
  int picturesMade() const { return picturesMade_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();
  QColor colour() const;

  QWidget* card_;
  double radius_;
  double blur_;
  QPointF offset_;
  QPixmap cache_;
  QColor cachedFor_;
  int picturesMade_ = 0;
};

// The doodle pattern of chat backgrounds on a layer of its own (a cached picture), so that
// scrolling the messages above it does not repaint it.
class ChatPatternView final : public QWidget {
 public:
  ChatPatternView(QColor color, QWidget* parent = nullptr);
  void setColor(QColor color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  QPixmap cache_;
  QColor cachedFor_;
};

// The round compose button: 58 x 58, the vertical brand gradient of the primary colour, a shadow
// of the primary colour, the icon in white at 26; a click runs the action, hovering shows the
// tooltip.
class BrandFab final : public QAbstractButton {
 public:
  BrandFab(Icon icon, const QString& tooltip, std::function<void()> action, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {58 + 2 * kShadowMargin, 58 + 2 * kShadowMargin}; }
  static constexpr int kShadowMargin = 16;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  Icon icon_;
  QPointF rippleAt_;
  double ripple_ = 0;  // 0 .. 1 while a tap ripples
  QVariantAnimation* rippleAnimation_ = nullptr;
};

}  // namespace norvel
