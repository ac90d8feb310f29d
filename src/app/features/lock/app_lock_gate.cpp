#include "app/features/lock/app_lock_gate.h"

#include "app/core/async/unhandled.h"
#include "app/features/lock/lock_screen.h"
#include "app/state/app_lock_notifier.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QGuiApplication>
#include <QPainter>
#include <QShowEvent>
#include <QWindow>

namespace norvel {

namespace {

// A plain panel in the surface colour that hides the window's content.
class Cover final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).page);
  }
};

}  // namespace

AppLockGate::AppLockGate(QWidget* child, ProviderContainer& container, Clock& clock, QWidget* parent)
    : QWidget(parent), container_(container), clock_(clock), child_(child) {
  setObjectName(QStringLiteral("norvel.appLockGate"));
  child_->setParent(this);
  cover_ = new Cover(this);
  cover_->hide();
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    catchAll("app lock gate", [&] { applicationStateChanged(state); });
  });
  auto* watch = new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AppLockState state = w.watch(appLockProvider);
    setLocked(state.locked);
  });
  try {
    setSecureWindow(container_.read(appLockProvider).enabled);
  } catch (const std::exception&) {
    // Reported by the watch above; the window stays as it is.
  }
  watch->listen(appLockProvider, [this](const AppLockState& before, const AppLockState& after) {
    if (before.enabled != after.enabled) setSecureWindow(after.enabled);
  });
}

AppLockGate::~AppLockGate() = default;

LockScreen* AppLockGate::lockScreen() const { return static_cast<LockScreen*>(lockScreen_.data()); }

void AppLockGate::applicationStateChanged(Qt::ApplicationState state) {
  try {
    auto& lock = container_.notifier(appLockProvider);
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
      lock.onBackground();
    } else if (state == Qt::ApplicationActive) {
      lock.onForeground();
    }
  } catch (const std::exception&) {
    // The lock's holder failed to build (no secure store): nothing to tell it.
  }
  if (coverShown_) {
    coverShown_ = false;
    cover_->hide();
    update();
  }
}

void AppLockGate::setSecureWindow(bool) {
  // Marking a window as secure (kept out of screenshots and task previews) has no effect here.
}

void AppLockGate::setLocked(bool locked) {
  if (locked) {
    child_->hide();
    if (!lockScreen_) {
      lockScreen_ = new LockScreen(container_, clock_, this);
      lockScreen_->setGeometry(rect());
      lockScreen_->show();
      lockScreen_->setFocus();
    }
  } else {
    if (lockScreen_) lockScreen_->deleteLater();
    lockScreen_ = nullptr;
    child_->show();
  }
  cover_->setVisible(coverShown_ && !locked);
}

void AppLockGate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QWindow* handle = window()->windowHandle();
  if (handle == nullptr || handle == watchedWindow_) return;
  watchedWindow_ = handle;
  QObject::connect(handle, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
    const bool away = visibility == QWindow::Minimized || visibility == QWindow::Hidden;
    catchAll("app lock gate", [&] { applicationStateChanged(away ? Qt::ApplicationHidden : Qt::ApplicationActive); });
  });
}

void AppLockGate::resizeEvent(QResizeEvent*) {
  child_->setGeometry(rect());
  cover_->setGeometry(rect());
  if (lockScreen_) lockScreen_->setGeometry(rect());
}

}  // namespace norvel
