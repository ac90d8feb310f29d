/*
 * Wires scope, theme and navigator to one window first, so that show() has only to hand over a
 * screen, set the size and display the window.
 */
#include "bench/support/bench_window.h"

#include "app/core/async/clock.h"
#include "app/state/holder_container.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"

#include <QColor>
#include <QRect>

namespace norvel::bench {

BenchWindow::BenchWindow(ProviderContainer& container, Clock& clock) {
  auto* scope = new AppScope(&window_, container, clock);
  const Theme theme = buildTheme(Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
  scope->setTheme(theme);
  applyTheme(theme, &window_);
  navigator_ = new Navigator(&window_);
  scope->setRootNavigator(navigator_);
}

void BenchWindow::show(QWidget* screen, QSize size) {
  navigator_->setHome(screen);
  window_.resize(size);
  // Nothing here puts the navigator in a layout, so its size is set by hand.
  navigator_->setGeometry(QRect(QPoint(), size));
  window_.show();
}

}  // namespace norvel::bench
