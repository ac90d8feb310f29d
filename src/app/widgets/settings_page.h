#pragma once

#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// A settings page: the app bar with the back arrow and the title over a scrolling column of
// groups on the grouped background. A page builds its groups and rows once and updates them in
// place when its state changes, so keyboard focus and the scroll position stay where they were.
// UI thread only.
namespace norvel {

class AppBar;

class SettingsPage : public QWidget {
 public:
  // `context` is a view of the window the page opens in (its theme sizes the title).
  SettingsPage(const QString& title, const QWidget* context);

  // The scrolling column; the page keeps a stretch below what is added.
  QVBoxLayout* body() const { return body_; }
  QScrollArea* scrollArea() const { return scroll_; }
  AppBar* appBar() const { return bar_; }
  void setTitle(const QString& title);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppBar* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* body_ = nullptr;
};

}  // namespace norvel
