#pragma once

#include "app/core/theme.h"
#include "app/shell/auth_gate.h"
#include "app/state/holder_container.h"
#include "app/state/shell_inputs.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QTranslator;
class QVariantAnimation;

namespace norvel {

class AppScope;
class Playback;
class Clock;
class Navigator;
class SnackBarHost;
class ViewWatch;

class SystemColorScheme;

// The chat pane of the wide home layout, as the home feature exposes it: its navigator in the
// window of a container (null in the narrow layout) and closing the open chat in it.
struct ChatPaneAccess {
  std::function<Navigator*(ProviderContainer& container)> navigator;
  std::function<void(QWidget* contextInPane)> closeChat;
  // A back request with nothing to close: the narrow home returns to its first tab.
  std::function<void()> backHome;
};

// Wraps the root navigator: the entry point puts the app lock's gate here (AppLockGate). The
// default shows the child as it is.
using LockGate = std::function<QWidget*(QWidget* child, ProviderContainer& container, Clock& clock)>;

// The text scale the interface uses for a stored factor: clamped to the text-size slider's
// range, 0.85 .. 1.4.
double clampTextScale(double stored);

// Closes the topmost page: the root navigator's top route when there is one (it may refuse);
// else the chat pane's top page; else the open chat in the chat pane; else the home's own back
// step (backHome).
void closeTopPage(ProviderContainer& container, Navigator* root, const ChatPaneAccess& chatPane);

// The root view: owns the state container, the root navigator (home page AuthGate), the
// snack-bar host and the window's AppScope. Follows the settings at once: light or dark theme
// from the theme mode (in "System", the desktop's choice, also when it changes while the
// program runs) and the accent, the language (also of Qt's own control texts), and the text
// scale. Escape closes the topmost page. Created by the entry point, which hands it to the
// engine's window (or shows it as a window of its own, deleted at its close); lives on the UI
// thread for the whole process and emits no signals.
class VelqApp final : public QWidget {
 public:
  struct Options {
    std::vector<Override> overrides;
    // The sign-in screens and the session's home (main gives signInScreens() and its home).
    AuthScreens screens;
    ChatPaneAccess chatPane;
    LockGate lockGate;
    // The desktop's light or dark choice for the theme mode "System"; empty: the desktop's
    // own (DesktopColorScheme).
    std::shared_ptr<SystemColorScheme> colorScheme;
    // The process-wide services the overrides and the clock point into (the entry point's);
    // held until the root view and its container are gone.
    std::shared_ptr<const void> services;
    // Keys of the texts the window tells the user at once, each a notice with an "ok" button
    // that stays a while (the settings found damaged and reset, say).
    QStringList startNotices;
  };
  // How long a start notice stays unless the user dismisses it.
  static constexpr std::chrono::seconds kStartNoticeTime{15};
  VelqApp(Options options, Clock& clock, QWidget* parent = nullptr);
  ~VelqApp() override;

  ProviderContainer& container() { return *container_; }
  Navigator* rootNavigator() const { return navigator_; }
  AuthGate* authGate() const { return gate_; }
  AppScope* scope() const { return scope_; }
  // The process's one audio player, made on first use; the home's playback bar follows it.
  Playback& playback();
  // Whether the colours of a theme change are still gliding to the new theme.
  bool themeChanging() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void apply(const ShellSettings& settings);
  // Makes `theme` current; after the first one, its colours are animated in.
  void showTheme(Theme theme);

  std::shared_ptr<const void> services_;  // outlives the container
  std::unique_ptr<ProviderContainer> container_;
  ChatPaneAccess chatPane_;
  std::shared_ptr<SystemColorScheme> colorScheme_;
  std::optional<ShellSettings> settingsShown_;
  AppScope* scope_ = nullptr;
  Navigator* navigator_ = nullptr;
  AuthGate* gate_ = nullptr;
  QWidget* content_ = nullptr;
  SnackBarHost* snackBars_ = nullptr;
  std::unique_ptr<QTranslator> qtTexts_;
  QString languageShown_;
  double basePointSize_ = 0;
  std::optional<std::tuple<bool, QRgb, QString, PageTransitions, double>> themeKey_;
  Theme themeFrom_;
  Theme themeTo_;
  QVariantAnimation* themeAnimation_ = nullptr;
  std::unique_ptr<Playback> playback_;
  bool painted_ = false;
};

}  // namespace norvel
