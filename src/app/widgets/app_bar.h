#pragma once

#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

// The bar at the top of a page: the back arrow, the title and the page's actions at the end.
// Everything in it takes its colours from the window's theme when it paints, so a theme change
// needs no rebuild. Made by the page it heads; UI thread only.
namespace norvel {

// The one back arrow of every page: the arrow glyph in the app bar's icon colour, a soft round
// fill under the pointer or while reached with the keyboard. A click runs what the bar says (by default it closes the page).
class BackButton final : public QToolButton {
 public:
  explicit BackButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool focusShown_ = false;  // reached with the keyboard: the ring shows where the focus is
};

class AppBar final : public QWidget {
 public:
  explicit AppBar(const QString& title = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  QLabel* titleLabel() const { return title_; }
  // A line in the hint colour under the title; none while empty.
  void setSubtitle(const QString& subtitle);
  QString subtitle() const;

  BackButton* backButton() const { return back_; }
  void setBackVisible(bool visible);
  // What the back arrow does; without it the arrow closes the page the bar sits in.
  void setOnBack(std::function<void()> onBack) { onBack_ = std::move(onBack); }

  // Adds `action` after the title and the actions added before it.
  void addAction(QWidget* action);

 private:
  BackButton* back_;
  QLabel* title_;
  QLabel* subtitle_;
  QHBoxLayout* row_;
  std::function<void()> onBack_;
};

}  // namespace norvel
