#pragma once

#include "app/l10n/strings.h"

#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace norvel {

class AppBar;

// The title of a page: a key of the texts table, read again in the window's language whenever it
// changes, or a fixed text such as a name the user gave. A plain value; a page keeps a copy.
class PageTitle {
 public:
  PageTitle() = default;
  // A key of the texts table; a literal key such as u"settings" converts implicitly.
  PageTitle(const char16_t* key) : key_(QString::fromUtf16(key)) {}  // NOLINT(google-explicit-constructor)
  static PageTitle key(QString key);
  static PageTitle fixed(QString text);

  QString in(const Strings& strings) const;

 private:
  QString key_;
  QString text_;
};

// A settings page: the app bar with the back arrow and the title over a scrolling column of
// groups on the grouped background. A page builds its groups and rows once and updates them in
// place when its state changes, so keyboard focus and the scroll position stay where they were.
// The page follows the texts of the window it is in: when the language changes it shows its
// title in the new language and calls rereadTexts, where a page sets the texts it shows again.
// UI thread only.
class SettingsPage : public QWidget {
 public:
  // `context` is a view of the window the page opens in (its theme sizes the title, its texts
  // give the title until the page is in a window).
  SettingsPage(PageTitle title, const QWidget* context);

  // The scrolling column; the page keeps a stretch below what is added.
  QVBoxLayout* body() const { return body_; }
  QScrollArea* scrollArea() const { return scroll_; }
  AppBar* appBar() const { return bar_; }
  void setTitle(PageTitle title);
  // A title the page itself keeps current (a name, or texts joined with data).
  void setTitle(const QString& text) { setTitle(PageTitle::fixed(text)); }
  // The texts the page was last shown in.
  const Strings& pageStrings() const { return strings_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // After the window's language changed (the title is already in it): set every text the page
  // shows from `strings`. Runs on the UI thread; a throw is logged and goes no further.
  virtual void rereadTexts(const Strings& strings);

 private:
  AppBar* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  PageTitle title_;
  Strings strings_;
};

}  // namespace norvel
