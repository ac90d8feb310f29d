#pragma once

#include "app/core/api/velq_api.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QAbstractButton;
class QStackedWidget;
class QTimer;

namespace norvel {

class Preferences;
class HomeScreen;
class HomeBottomBar;
class SelectionGlide;

// The daily "activity." marks of the maker's server, kept in the program's own preferences file.
class PreferencesActivityStore final : public PreferenceStore {
 public:
  explicit PreferencesActivityStore(std::shared_ptr<Preferences> preferences);
  std::optional<QString> text(const QString& key) const override;
  void setText(const QString& key, const QString& value) override;

 private:
  std::shared_ptr<Preferences> preferences_;
};

// Reports an activity event to the maker's server without waiting (at most once a day per event,
// the marks in the program's preferences). Tests replace it to see what the shell reports.
using ActivityRecorder = std::function<void(ProviderContainer& container, const QString& event)>;
extern const Provider<ActivityRecorder> activityRecorderProvider;

// Work the program does once the home is first on the screen and idle, so that what the user
// opens next starts sooner (the chat's bubble fonts). Empty: nothing. Given the shell, for the
// theme it is shown in.
using HomeIdleWork = std::function<void(QWidget* shell)>;
extern const Provider<HomeIdleWork> homeIdleWorkProvider;

// A short vibration. Linux desktops have none: both do nothing and exist so the gestures read
// as they do elsewhere.
void hapticMediumImpulse();
void hapticSelectionClick();

// The top view of a signed-in account. From a width of 840 it shows the wide HomeScreen alone;
// below, four tabs (chats, hub, contacts, profile) with a floating bottom bar, each tab page
// built the first time it is selected and kept while the shell stays narrow. Reports
// "app_open" when made and "hub_open" on each selection of the hub (not awaited), asks for the
// profile-sharing consent after its first frame and hands the signed-in user to the shared
// profile sync when the shared fields change. Made by the session view, which owns it; UI thread.
class HomeShell final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWideWidth = 840;
  enum Tab { ChatsTab = 0, HubTab = 1, ContactsTab = 2, ProfileTab = 3 };

  explicit HomeShell(ProviderContainer& container, QWidget* parent = nullptr);
  ~HomeShell() override;

  int selected() const { return selected_; }
  const std::set<int>& visited() const { return visited_; }
  bool isWide() const { return wide_.value_or(false); }
  void select(int index);
  // A back request (Escape with nothing open, the mouse's back button): selects the chats tab
  // and gives true, or gives false on the chats tab and in the wide home, passing it on.
  bool back();

  // The page of a tab once it was built (narrow only), the home screen of either layout, the
  // bar (narrow only).
  QWidget* tabPage(int index) const;
  HomeScreen* homeScreen() const;
  HomeBottomBar* bottomBar() const { return bar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layOut(bool wide);
  void buildTab(int index);
  void recordActivity(const QString& event);
  void placeBar();
  void onMe(const std::shared_ptr<const td_api::User>& me);

  ProviderContainer& container_;
  int selected_ = 0;
  std::set<int> visited_{0};
  std::optional<bool> wide_;
  QWidget* content_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::array<QWidget*, 4> pages_{};
  HomeBottomBar* bar_ = nullptr;
  std::optional<Profile> sharedProfile_;
  bool consentAsked_ = false;
};

// The floating bar of the narrow shell: four items of equal width in tab order, the selected one
// in the primary colour with a tinted pill under its icon that fades in over 220 ms while the
// old one fades out. The chats item carries the unread badge; the profile item shows the
// signed-in user's avatar, a long press opens the account switcher and a double tap moves to
// the next account.
//
// Each item is also a checkable button child, checked while its tab is selected and named by
// its label, for assistive tools and the keyboard: Tab reaches every item, the arrow keys (and
// Home, End) move between them, Enter and Space select the focused one. The bar paints the
// items and takes the pointer's presses itself.
class HomeBottomBar final : public QWidget {
 public:
  HomeBottomBar(ProviderContainer& container, std::function<void(int)> onSelect, QWidget* parent = nullptr);
  static constexpr int kHeight = 68;
  static constexpr int kPillMs = 220;

  void setSelected(int index);
  int selected() const { return selected_; }
  // The chats badge: empty hides it.
  QString badge() const { return badge_; }
  QRect itemRect(int index) const;
  QAbstractButton* item(int index) const;
  // How much of the selection pill item `index` shows now, 0 to 1.
  double pillShown(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void longPressProfile();

  ProviderContainer& container_;
  std::function<void(int)> onSelect_;
  int selected_ = 0;
  QString badge_;
  std::array<QAbstractButton*, 4> items_{};
  SelectionGlide* pill_ = nullptr;
  QWidget* avatar_ = nullptr;
  std::int64_t avatarUser_ = 0;
  QTimer* longPress_ = nullptr;
  bool longPressed_ = false;
};

}  // namespace norvel
