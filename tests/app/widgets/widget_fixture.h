#pragma once

#include "app/core/async/clock.h"
#include "app/core/theme.h"
#include "app/state/holder_container.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"

#include <QCoro/QCoroTask>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>

namespace norvel::testing {

// A window as the root view builds one: an AppScope, a root navigator with a home page, and a
// snack-bar host, on a manual clock.
struct TestWindow {
  ManualClock clock;
  ProviderContainer container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  QWidget* home = nullptr;
  SnackBarHost* snacks = nullptr;
  int escapes = 0;

  explicit TestWindow(QSize size = {480, 640}) {
    scope = new AppScope(window.get(), container, clock);
    navigator = new Navigator(window.get());
    home = new QWidget;
    home->setObjectName("home");
    navigator->setHome(home);
    scope->setRootNavigator(navigator);
    snacks = new SnackBarHost(window.get(), clock);
    scope->setSnackBarHost(snacks);
    installEscapeShortcut(window.get(), [this] {
      ++escapes;
      navigator->maybePop();
    });
    resize(size);
    window->show();
    spinEvents();
  }
  void resize(QSize size) {
    window->resize(size);
    navigator->setGeometry(QRect(QPoint(), size));
    spinEvents();
  }
};

// What dressWindow puts into a window.
struct DressedWindow {
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
};

// Makes `window` a window as the root view builds one over `container`: an AppScope with the
// theme (light or dark, the product's accent) and the texts of `language`, a root navigator
// with a home page filling it, and a snack-bar host; then resizes and shows it.
inline DressedWindow dressWindow(QWidget* window, ProviderContainer& container, Clock& clock, const char* language,
                                 bool dark, QSize size) {
  DressedWindow parts;
  parts.scope = new AppScope(window, container, clock);
  const Theme theme = buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
  applyTheme(theme, window);
  parts.scope->setTheme(theme);
  parts.scope->setStrings(Strings(QString::fromLatin1(language)));
  parts.navigator = new Navigator;
  parts.navigator->setHome(new QWidget);
  parts.scope->setRootNavigator(parts.navigator);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(parts.navigator);
  parts.snacks = new SnackBarHost(window, clock);
  parts.scope->setSnackBarHost(parts.snacks);
  window->resize(size);
  window->show();
  return parts;
}

// Runs a task to its end in the background, keeping its result.
template <typename T>
struct Awaited {
  std::optional<T> value;
  bool done = false;
  std::exception_ptr error;
};

template <typename T>
requires(!std::is_void_v<T>) std::shared_ptr<Awaited<T>> start(QCoro::Task<T> task) {
  auto out = std::make_shared<Awaited<T>>();
  [](QCoro::Task<T> t, std::shared_ptr<Awaited<T>> o) -> QCoro::Task<void> {
    try {
      o->value.emplace(co_await t);
    } catch (...) {
      o->error = std::current_exception();
    }
    o->done = true;
  }(std::move(task), out);
  return out;
}

struct AwaitedVoid {
  bool done = false;
  std::exception_ptr error;
};

inline std::shared_ptr<AwaitedVoid> start(QCoro::Task<void> task) {
  auto out = std::make_shared<AwaitedVoid>();
  [](QCoro::Task<void> t, std::shared_ptr<AwaitedVoid> o) -> QCoro::Task<void> {
    try {
      co_await t;
    } catch (...) {
      o->error = std::current_exception();
    }
    o->done = true;
  }(std::move(task), out);
  return out;
}

}  // namespace norvel::testing
