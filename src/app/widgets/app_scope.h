#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/ui_theme.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace norvel {

class Clock;
class Navigator;
class ProviderContainer;
class SnackBarHost;

// What every view of one window reaches through its parent chain: the state container, the
// theme, the texts, the root navigator, the snack-bar host and the clock. The root view creates
// one AppScope as a child of its top widget and keeps it current; tests attach one to the widget
// they render. Nothing here is global: a view finds the scope of the window it sits in.
class AppScope final : public QObject {
  Q_OBJECT

 public:
  AppScope(QWidget* owner, ProviderContainer& container, Clock& clock);

  // The scope of the nearest ancestor (or `widget` itself) that has one; null when none has.
  static AppScope* of(const QWidget* widget);

  ProviderContainer& container() const { return container_; }
  Clock& clock() const { return clock_; }

  const UiTheme& theme() const { return theme_; }
  void setTheme(UiTheme theme);
  const Strings& strings() const { return strings_; }
  void setStrings(Strings strings);

  Navigator* rootNavigator() const { return rootNavigator_; }
  void setRootNavigator(Navigator* navigator) { rootNavigator_ = navigator; }
  SnackBarHost* snackBarHost() const { return snackBarHost_; }
  // The platform services of this window (file checks, link opening, the image picker).
  PlatformServices& services() { return services_; }
  void setSnackBarHost(SnackBarHost* host) { snackBarHost_ = host; }

 Q_SIGNALS:
  void themeChanged();
  void stringsChanged();

 private:
  ProviderContainer& container_;
  Clock& clock_;
  UiTheme theme_;
  Strings strings_;
  QPointer<Navigator> rootNavigator_;
  QPointer<SnackBarHost> snackBarHost_;
  PlatformServices services_;
};

// Runs `apply` with the theme of the window `widget` sits in: once when the widget is first in a
// window with an AppScope (checked at once, and again when it is re-parented or shown), then after
// each theme change there. For what neither the application style sheet nor painting at paint
// time can follow, such as icons made into pictures. The follow ends with `widget`.
void followTheme(QWidget* widget, std::function<void(const UiTheme&)> apply);
// Runs `apply` once `widget` is in a window and again when the window's texts or theme change:
// for texts set on a child (a title, a tooltip) rather than read at paint time.
void followTexts(QWidget* widget, std::function<void()> apply);

// The theme and texts of the window `widget` sits in; defaults when it sits in none.
const UiTheme& themeOf(const QWidget* widget);
Strings stringsOf(const QWidget* widget);

}  // namespace norvel
