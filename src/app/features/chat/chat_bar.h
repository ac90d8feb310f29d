#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QTextLayout;

class QHBoxLayout;
class QSpacerItem;

namespace norvel {

class BrandBarBackground;

// The title column of the chat bar: the title (17 pt, one line) and below it the subtitle
// (13 pt), both cut with an ellipsis. On the brand bar the title is bold white and the
// subtitle white at 75 %, a typing line light green; on the plain bar they take the bar's
// text colours, a typing line the primary colour. Painted from the theme; UI thread.
class ChatTitleView final : public QWidget {
 public:
  explicit ChatTitleView(QWidget* parent = nullptr);

  void setTexts(const QString& title, const QString& subtitle, bool typing);
  const QString& title() const { return title_; }
  const QString& subtitle() const { return subtitle_; }
  void setBrand(bool brand);
  // What a click on the title does (the chat's profile); nothing when not set.
  void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Loads the fonts of both lines (for a view made before it has texts).
  void prepareFonts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // One line as painted: its text cut to the width, shaped once and kept until the text, the
  // font or the width change.
  struct Line {
    QString text;
    QFont font;
    double width = -1;
    std::shared_ptr<QTextLayout> layout;
  };
  static void paintLine(QPainter& p, Line& line, const QString& text, const QFont& font, const QRectF& box);

  Line titleLine_;
  Line subtitleLine_;
  QString title_;
  QString subtitle_;
  bool typing_ = false;
  bool brand_ = false;
  std::function<void()> onClick_;
};

// The top bar of the chat screen: the back arrow, then the avatar and the title column, then
// the actions (call, chat menu). It is the brand bar (60 px over the brand gradient) when the
// theme's bar text is white, else the plain bar (56 px in the bar colour). The brand bar keeps
// 11 px after the avatar (the plain one 10) and 4 px more after the last action, so that its
// menu icon stands as far from the right edge as the back arrow from the left. Follows theme
// changes in place. UI thread.
class ChatBar final : public QWidget {
 public:
  // From the left edge to the back arrow's button, and from the last action's button to the
  // right edge on the plain bar (the brand bar adds kBrandEndGap).
  static constexpr int kStartMargin = 8;
  static constexpr int kEndMargin = 4;
  static constexpr int kBrandEndGap = 4;
  static constexpr int kAvatarGap = 10;
  static constexpr int kBrandAvatarGap = 11;

  explicit ChatBar(QWidget* parent = nullptr);

  bool isBrand() const { return brand_; }
  // The row the screen fills from left to right; call addAvatarGap right after the avatar.
  QHBoxLayout* row() const { return row_; }
  void addAvatarGap();
  // Hands the title column its look; call after adding it.
  void setTitleView(ChatTitleView* view) { titleView_ = view; }
  // What a left click anywhere on the heading does (the chat's profile): the row from the left
  // edge of `avatar` to the right edge of the title column, the gap between them included.
  // Call after setTitleView.
  void setHeading(QWidget* avatar, std::function<void()> onClick);
  // The heading's row in the bar's coordinates; empty before setHeading.
  QRect headingRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void followTheme();
  void applyGaps();

  QWidget* headingAvatar_ = nullptr;
  std::function<void()> onHeading_;

  BrandBarBackground* background_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  QSpacerItem* avatarGap_ = nullptr;
  ChatTitleView* titleView_ = nullptr;
  bool brand_ = false;
};

// A centred pill of white text on translucent black on the chat background, the look of
// service lines, day headers and the empty-chat texts. UI thread.
class ServicePill final : public QWidget {
 public:
  explicit ServicePill(QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace norvel
