#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/ui_theme.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace norvel {

class Clock;
class Navigator;
class ProviderContainer;
class SnackBarHost;
struct PlatformServices;

// What every view of one window reaches through its parent chain: the state container, the
// theme, the texts, the root navigator, the snack-bar host and the clock. The root view creates
// one AppScope as a child of its top widget and keeps it current; tests attach one to the widget
// they render. Nothing here is global: a view finds the scope of the window it sits in.
class AppScope final : public QObject {
  Q_OBJECT

 public:
  AppScope(QWidget* owner, ProviderContainer& container, Clock& clock);
  ~AppScope() override;

  // The scope of the nearest ancestor (or `widget` itself) that has one; null when none has.
  static AppScope* of(const QWidget* widget);

  ProviderContainer& container() const { return container_; }
  Clock& clock() const { return clock_; }

  const Theme& theme() const { return theme_; }
  void setTheme(Theme theme);
  const Strings& strings() const { return strings_; }
  void setStrings(Strings strings);

  Navigator* rootNavigator() const;
  void setRootNavigator(Navigator* navigator);
  SnackBarHost* snackBarHost() const;
  // The platform services of this window (file checks, link opening, the image picker;
  // platform_services.h).
  PlatformServices& services() { return *services_; }
  void setSnackBarHost(SnackBarHost* host);

 Q_SIGNALS:
  void themeChanged();
  void stringsChanged();

 private:
  ProviderContainer& container_;
  Clock& clock_;
  Theme theme_;
  Strings strings_;
  QPointer<Navigator> rootNavigator_;
  QPointer<SnackBarHost> snackBarHost_;
  std::unique_ptr<PlatformServices> services_;
};

// followTheme, followTexts, themeOf and stringsOf: ui_theme.h.

}  // namespace norvel
