#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

// The rows and page frame of the protection settings pages (passcode, file guard, link
// safety). They read the theme of their window. UI thread only.
namespace norvel::protection_ui {

// A settings page: a title bar with the way back and the title, and a scrolling column of
// groups on the grouped background.
class SettingsPage : public QWidget {
 public:
  // `context` is a view of the window the page opens in (its theme styles the page).
  SettingsPage(const QString& title, const QWidget* context);
  // The scrolling column; the page adds a stretch below what is added.
  QVBoxLayout* body() const { return body_; }
  void setTitle(const QString& title);
  // Removes every widget of the column (a page rebuilt from its state).
  void clearBody();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor titleColour_;
  QLabel* title_ = nullptr;
  QVBoxLayout* body_ = nullptr;
};

// A row of a group: a title, an optional subtitle, an optional leading symbol and a trailing
// control. A click anywhere on an active row runs the handler.
class Row : public QAbstractButton {
 public:
  enum class Trailing { None, Switch, Check, Chevron };
  enum class Leading { None, Warning, Shield };
  Row(const QString& title, const QString& subtitle, Trailing trailing, QWidget* parent = nullptr);

  void setOn(bool on);
  bool isOn() const { return on_; }
  void setSubtitle(const QString& subtitle);
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }
  void setLeading(Leading leading, bool errorColour);
  // A small remove button at the end of the row with the given tooltip.
  QAbstractButton* addRemoveButton(const QString& tooltip, std::function<void()> onRemove);
  void setHandler(std::function<void()> onClick) { onClick_ = std::move(onClick); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF textRect(int width) const;

  QString title_;
  QString subtitle_;
  Trailing trailing_;
  Leading leading_ = Leading::None;
  bool leadingError_ = false;
  bool on_ = false;
  QAbstractButton* remove_ = nullptr;
  std::function<void()> onClick_;
};

// A text in the hint colour inside a group's card.
QLabel* cardText(const QString& text, QWidget* context);

}  // namespace norvel::protection_ui
