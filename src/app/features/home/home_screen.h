#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;
class QLabel;

namespace norvel {

class ChatListView;
class Navigator;
class HomeTabStrip;
class FolderRail;
class SelectionGlide;
class BrandFab;
class Strings;
class ViewWatch;

// One list tab: its chat-list key and its label.
struct ListTab {
  QString key;
  QString label;
  bool operator==(const ListTab&) const = default;
};

// The tabs in order: the main list, the five chat-type tabs when `typeTabs`, then one per folder.
std::vector<ListTab> homeTabs(bool typeTabs, const std::vector<std::shared_ptr<const td_api::ChatFolderInfo>>& folders,
                              const Strings& strings);
// The rail icon of a list key or a folder's icon name.
Icon railIcon(const QString& name);
// The text key the header shows for a connection state, or none when it is ready.
std::optional<QString> connectionTextKey(const td_api::ConnectionState* state);

class Playback;

// The player whose bar the home shows above its lists; none (no bar) unless the program
// overrides it with its one player.
extern const Provider<Playback*> homePlaybackProvider;

// The chat lists of the account as tabs (tabs by key: the main list, the chat-type tabs, the
// folders), with the connection state in its header. Wide (made by the shell from 840 px): the
// list pane (360 px for one tab, else 412 with the folder rail), a divider and the chat pane, a
// navigator that openChat fills and that shows "select_chat" while empty. Narrow: the app bar
// with the connection title, the pill tabs (two tabs or more), the list card and the compose
// button. Both put the playback bar (homePlaybackProvider) above the lists. A change in the set or order of the tabs makes every list page anew and selects the
// first; otherwise each page keeps its state. A horizontal swipe moves to the neighbouring tab.
// Owned by the home shell; UI thread.
class HomeScreen final : public QWidget {
  Q_OBJECT

 public:
  HomeScreen(ProviderContainer& container, bool wide, QWidget* parent = nullptr);
  ~HomeScreen() override;

  bool isWide() const { return wide_; }
  const std::vector<ListTab>& tabs() const { return tabs_; }
  int currentTab() const;
  void selectTab(int index);
  // The page of a tab (a ChatListView).
  QWidget* page(int index) const;
  // The chat pane's navigator (wide only), the list pane (wide only), the pill tabs (narrow,
  // two tabs or more), the rail (wide, two tabs or more), the connection line.
  Navigator* chatPane() const { return pane_; }
  QWidget* listPane() const { return listPane_; }
  HomeTabStrip* pillTabs() const { return pills_; }
  FolderRail* rail() const { return rail_; }
  QString connectionLine() const;
  // The compose button of the narrow layout is lifted by this (the shell's floating bar).
  void setBottomInset(int inset);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildNarrow();
  void buildWide();
  void setTabs(std::vector<ListTab> tabs, const std::vector<std::shared_ptr<const td_api::ChatFolderInfo>>& folders);
  void setConnection(std::optional<QString> textKey);
  void placeFab();
  void applyLineInk();

  ProviderContainer& container_;
  bool wide_;
  std::vector<ListTab> tabs_;
  QString joinedKeys_;
  QStackedWidget* pages_ = nullptr;
  Navigator* pane_ = nullptr;
  QWidget* listPane_ = nullptr;
  HomeTabStrip* pills_ = nullptr;
  FolderRail* rail_ = nullptr;
  QWidget* headerMenu_ = nullptr;
  QWidget* ghost_ = nullptr;
  QWidget* busy_ = nullptr;
  QLabel* line_ = nullptr;
  QWidget* lineIcon_ = nullptr;
  BrandFab* fab_ = nullptr;
  int bottomInset_ = 0;
  std::optional<QString> connectionKey_;
  ViewWatch* tabsWatch_ = nullptr;
};

// The pill tabs of the narrow home: one pill per tab, 38 high, scrolled to keep the selected
// one in view; the selected pill is filled with the primary colour. A tab with unread messages
// shows its count. A long press on the main list or a folder opens the folder menu.
class HomeTabStrip final : public QWidget {
 public:
  HomeTabStrip(ProviderContainer& container, QWidget* parent = nullptr);
  void setTabs(std::vector<ListTab> tabs);
  void setSelected(int index);
  int selected() const { return selected_; }
  std::function<void(int)> onSelect;
  QRect pillRect(int index) const;
  QSize sizeHint() const override { return {200, 56}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void watchCounts();
  std::vector<int> widths() const;

  ProviderContainer& container_;
  std::vector<ListTab> tabs_;
  std::vector<int> counts_;
  int selected_ = 0;
  int scroll_ = 0;
  QTimer* longPress_ = nullptr;
  int pressed_ = -1;
  bool longPressed_ = false;
  QObject* watch_ = nullptr;
};

// The dark folder rail of the wide home, 72 wide: the menu button, then one entry per tab
// (icon, unread badge, label). The selected entry's light background moves to a newly
// selected one over 200 ms.
class FolderRail final : public QWidget {
 public:
  static constexpr int kWidth = 72;
  static constexpr int kHighlightMs = 200;
  FolderRail(ProviderContainer& container, QWidget* parent = nullptr);
  void setTabs(std::vector<ListTab> tabs, std::vector<Icon> icons);
  void setSelected(int index);
  std::function<void(int)> onSelect;
  std::function<void()> onMenu;
  QRect entryRect(int index) const;
  // How much of the selection's background entry `index` shows now, 0 to 1.
  double highlightShown(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  ProviderContainer& container_;
  int scroll_ = 0;  // px the entries are moved up when they do not fit
  std::vector<ListTab> tabs_;
  std::vector<Icon> icons_;
  std::vector<int> counts_;
  int selected_ = 0;
  SelectionGlide* highlight_ = nullptr;
  QObject* watch_ = nullptr;
};

// The placeholder of an empty chat pane: the logo over "select_chat".
QWidget* makeEmptyChatPane();

}  // namespace norvel
