#pragma once

#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace norvel {

class DestinationTable;

// The side menu of the home: a header with the signed-in user (the avatar, the theme button,
// the name and "+phone  •  @username", the arrow that folds the account list open), then the
// account list while open, the main destinations, the tools (ghost mode, the link filter,
// night mode, hidden chats, a story, downloads), business, moderation and settings, and the
// version. Slides in from the left over a scrim; Escape or a tap on the scrim closes it.
//
// Everything a row opens is opened from the view the drawer was opened from, after the drawer
// closed: the drawer's own widgets are gone by the time a slow answer comes back.
class HomeDrawer final : public QWidget {
 public:
  static constexpr const char* kVersion = "1.1.5";
  // The width of the drawer in a window `windowWidth` wide: 0.86 of it, within 280..380.
  static int widthFor(int windowWidth);

  HomeDrawer(ProviderContainer& container, QWidget* origin, QWidget* parent = nullptr);

  bool accountsOpen() const { return accountsOpen_; }
  void toggleAccounts();
  // The row whose text key is `key` ("saved_messages", "ghost_mode", ...), or null.
  QWidget* row(const QString& key) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuildMenu();
  void close();
  // Closes the drawer, then opens `name` from the origin (as a panel when `panel`).
  template <typename Route>
  void openAfterClosing(Route route, bool panel);
  QCoro::Task<void> openSaved();
  QCoro::Task<void> openHidden();
  bool registered(const char* name) const;

  ProviderContainer& container_;
  QPointer<QWidget> origin_;
  bool accountsOpen_ = false;
  bool slid_ = false;
  QWidget* header_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* menu_ = nullptr;
  QVBoxLayout* menuColumn_ = nullptr;
};

// The gate in front of the hidden chats: the current PIN when the app lock is on (false when
// the user backs out, the PIN is wrong or the lock cools down), else true at once.
QCoro::Task<bool> unlockHiddenChats(QWidget* context, ProviderContainer& container);

// Registers the drawer and the account switcher sheet under their home names.
void addDrawerDestinations(DestinationTable& table);

}  // namespace norvel
