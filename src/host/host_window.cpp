#include "host/host_window.h"

#include "host/common/window_geometry.h"
#include "host/native_plugins.h"
#include "host/title_bar_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace velq::host {

namespace engine = velq::engine;

HostWindow::HostWindow(engine::EngineProject project) : project_(std::move(project)) {}

HostWindow::~HostWindow() { tearDown(); }

bool HostWindow::openWindow(const QString& title, QPoint origin, QSize size) {
  tearDown();
  // Qt places and sizes windows in logical units on every screen; the screen nearest the
  // origin only decides which screen the window belongs to.
  QScreen* screen = QGuiApplication::screenAt(origin);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  setScreen(screen);
  setWindowTitle(title);
  setMinimumSize(kMinWindowWidth, kMinWindowHeight);
  setGeometry(QRect(origin, size));
  create();
  if (windowHandle() == nullptr) return false;
  // Where the title bar takes no variant, the start neither asks the desktop's preference nor
  // follows its changes.
  if (titleBarFollowsTheme()) {
    applyTitleBarTheme(this);
    if (themeWatcher_ == nullptr) themeWatcher_ = new ColorSchemeWatcher([this] { applyTitleBarTheme(this); }, this);
  }
  return onCreated();
}

bool HostWindow::onCreated() {
  const QRect client = contentsRect();
  auto* controller = engine::createViewController(client.width(), client.height(), engine::createEngine(project_));
  if (controller_ != nullptr) engine::destroyViewController(controller_);
  controller_ = controller;
  if (controller_ == nullptr) return false;
  engine::Engine* eng = engine::viewControllerEngine(controller_);
  engine::View* view = engine::viewControllerView(controller_);
  if (eng == nullptr || view == nullptr) return false;
  registerNativePlugins(eng);
  attachContent(engine::viewWidget(view));
  engine::setNextFrameCallback(eng, &HostWindow::revealAtFirstFrame, this);
  engine::forceRedraw(controller_);
  return true;
}

void HostWindow::revealAtFirstFrame(void* window) { static_cast<HostWindow*>(window)->reveal(); }

bool HostWindow::reveal() {
  showNormal();
  return isVisible();
}

void HostWindow::onDestroyed() {
  if (controller_ == nullptr) return;
  content_ = nullptr;
  engine::destroyViewController(std::exchange(controller_, nullptr));
}

void HostWindow::tearDown() {
  onDestroyed();
  if (windowHandle() != nullptr) destroy();
}

void HostWindow::attachContent(QWidget* content) {
  content_ = content;
  content->setParent(this);
  content->setGeometry(contentsRect());
  content->show();
  content->setFocus();
}

void HostWindow::resizeEvent(QResizeEvent* event) {
  if (content_ != nullptr) content_->setGeometry(contentsRect());
  QWidget::resizeEvent(event);
}

bool HostWindow::event(QEvent* event) {
  if (controller_ != nullptr) {
    if (const auto answer = engine::handleTopLevelEvent(controller_, this, event)) return *answer;
  }
  switch (event->type()) {
    case QEvent::ApplicationFontChange:
      if (controller_ != nullptr) engine::reloadSystemFonts(engine::viewControllerEngine(controller_));
      break;
    case QEvent::WindowActivate:
      // Qt gives the focus back to the child that had it; only a window without one hands it
      // to the view (taking it from a field would lose the typing and the click that woke it).
      if (content_ != nullptr && focusWidget() == nullptr) content_->setFocus();
      break;
    case QEvent::ThemeChange:
      applyTitleBarTheme(this);
      break;
    case QEvent::Close: {
      const bool result = QWidget::event(event);
      if (event->isAccepted()) {
        // The native window itself goes when this object does; what ends with the close is
        // the engine and everything of `app`.
        onDestroyed();
        if (exitOnClose_) QCoreApplication::exit(0);
      }
      return result;
    }
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace velq::host
