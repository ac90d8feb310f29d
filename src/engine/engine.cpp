#include "engine/engine.h"

#include "engine/app_module.h"
#include "engine/embedding.h"
#include "engine/engine_testing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

namespace velq::engine {

namespace {

using EntryPoint = NorvelAppEntryPoint;

class Registrar final : public PluginRegistrar {
 public:
  explicit Registrar(std::string name) : name_(std::move(name)) {}
  ~Registrar() override { delete service_.data(); }

  std::string_view name() const override { return name_; }
  void publish(QObject* service) override {
    if (service == service_) return;
    delete service_.data();
    service_ = service;
  }
  QObject* service() const { return service_; }

 private:
  std::string name_;
  QPointer<QObject> service_;
};

}  // namespace

// The view that `app`'s root widget lives in. It reports the frames drawn for its window:
// while hidden a frame is complete once `app`'s entry point has run (nothing is painted before
// the window shows), once shown every completed repaint of the window counts.
class View final : public QWidget {
 public:
  explicit View(Engine* engine) : engine_(engine) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The focus passes through to `app`'s root; the view itself is no stop of the Tab chain.
    setFocusPolicy(Qt::NoFocus);
  }

  void setRoot(QWidget* root) {
    if (root_ == root) return;
    delete root_.data();
    root_ = root;
    layout_->addWidget(root);
    setFocusProxy(root);
    root->show();
  }

  void watchWindow();

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ParentChange) watchWindow();
    return QWidget::event(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Engine* engine_;
  QVBoxLayout* layout_;
  QPointer<QWidget> root_;
  QPointer<QWidget> watchedWindow_;
};

class Engine {
 public:
  explicit Engine(EngineProject project) : project_(std::move(project)) {}
  ~Engine();

  const EngineProject& project() const { return project_; }
  PluginRegistrar* registrar(std::string_view name);
  QObject* service(std::string_view name) const;
  std::vector<std::string> registrarOrder() const;

  bool load();
  void start(View* view);
  View* view() const { return view_; }

  void setNextFrameCallback(NextFrameCallback callback, void* context) {
    frameCallback_ = callback;
    frameContext_ = context;
  }
  bool awaitsFrame() const { return frameCallback_ != nullptr; }
  void requestFrame();
  void frameDrawn();

  void setCloseHandler(CloseHandler handler) { closeHandler_ = std::move(handler); }
  std::optional<bool> offerClose(QWidget* window, QEvent* event);

 private:
  void runEntryPoint();
  void drawFrame();

  EngineProject project_;
  std::vector<std::unique_ptr<Registrar>> registrars_;
  QLibrary module_;
  EntryPoint entry_ = nullptr;
  QPointer<View> view_;
  bool running_ = false;
  bool framePending_ = false;
  bool frameScheduled_ = false;
  NextFrameCallback frameCallback_ = nullptr;
  void* frameContext_ = nullptr;
  CloseHandler closeHandler_;
  // Shared with the `done` given to the close handler, which may outlive the engine.
  struct Closing {
    QPointer<QWidget> window;
    bool released = false;
  };
  std::shared_ptr<Closing> closing_;
};

class ViewController {
 public:
  ViewController(std::unique_ptr<Engine> engine, std::unique_ptr<View> view)
      : engine_(std::move(engine)), view_(std::move(view)) {}
  ~ViewController() {
    // The view and `app`'s widgets in it go before the services they may still use.
    view_.reset();
    engine_.reset();
  }
  Engine* engine() const { return engine_.get(); }
  View* view() const { return view_.get(); }

 private:
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<View> view_;
};

namespace {

// The engine whose view `app`'s root widget goes into: the one whose controller exists.
Engine* runningEngine = nullptr;

QString resolved(const QString& path) {
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QDir::fromNativeSeparators(path));
}

}  // namespace

Engine::~Engine() {
  if (runningEngine == this) runningEngine = nullptr;
  // Services go in reverse order of registration; the module stays loaded, since objects of
  // `app` may still be queued for deletion.
  while (!registrars_.empty()) registrars_.pop_back();
}

PluginRegistrar* Engine::registrar(std::string_view name) {
  for (const auto& registrar : registrars_) {
    if (registrar->name() == name) return registrar.get();
  }
  registrars_.push_back(std::make_unique<Registrar>(std::string(name)));
  return registrars_.back().get();
}

QObject* Engine::service(std::string_view name) const {
  for (const auto& registrar : registrars_) {
    if (registrar->name() == name) return registrar->service();
  }
  return nullptr;
}

std::vector<std::string> Engine::registrarOrder() const {
  std::vector<std::string> names;
  for (const auto& registrar : registrars_) names.emplace_back(registrar->name());
  return names;
}

bool Engine::load() {
  module_.setFileName(resolved(project_.appModulePath));
  if (!module_.load()) {
    std::fprintf(stderr, "velq: cannot load the application module: %s\n", qPrintable(module_.errorString()));
    return false;
  }
  const std::string symbol = project_.entrypoint.empty() ? kNorvelAppEntryPoint : project_.entrypoint;
  entry_ = reinterpret_cast<EntryPoint>(module_.resolve(symbol.c_str()));
  if (entry_ == nullptr) {
    std::fprintf(stderr, "velq: the application module has no entry point %s\n", symbol.c_str());
    return false;
  }
  return true;
}

void Engine::start(View* view) {
  view_ = view;
  runningEngine = this;
  QTimer::singleShot(0, view, [this] { runEntryPoint(); });
}

void Engine::runEntryPoint() {
  std::vector<const char*> argv;
  for (const auto& argument : project_.entrypointArguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  int result = 1;
  try {
    result = entry_(static_cast<int>(project_.entrypointArguments.size()), argv.data());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velq: the application module failed: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "velq: the application module failed\n");
  }
  running_ = true;
  if (result == kNorvelAppHandedOver) {
    // Another program on the same profile shows itself instead; this one ends quietly.
    QCoreApplication::exit(0);
    return;
  }
  if (result != 0) {
    std::fprintf(stderr, "velq: the application module could not start\n");
    QCoreApplication::exit(1);
    return;
  }
  if (framePending_) requestFrame();
}

void Engine::requestFrame() {
  framePending_ = true;
  if (!running_ || frameScheduled_ || view_ == nullptr) return;
  frameScheduled_ = true;
  QTimer::singleShot(0, view_.data(), [this] { drawFrame(); });
}

void Engine::drawFrame() {
  frameScheduled_ = false;
  if (view_ == nullptr) return;
  if (view_->isVisible()) {
    view_->update();
    return;
  }
  // While the window is hidden the frame is ready as soon as `app`'s view is in place: the
  // window paints it when it shows, and a picture drawn before that would only be thrown away.
  frameDrawn();
}

void Engine::frameDrawn() {
  framePending_ = false;
  NextFrameCallback callback = std::exchange(frameCallback_, nullptr);
  void* context = std::exchange(frameContext_, nullptr);
  if (callback != nullptr) callback(context);
}

std::optional<bool> Engine::offerClose(QWidget* window, QEvent* event) {
  if (!closeHandler_ || (closing_ && closing_->released)) return std::nullopt;
  // The window stays, hidden, while `app` ends its work: the event loop has to run for that.
  event->ignore();
  if (closing_) return true;
  closing_ = std::make_shared<Closing>();
  closing_->window = window;
  window->hide();
  std::function<void()> done = [closing = closing_] {
    if (closing->released) return;
    closing->released = true;
    if (QWidget* w = closing->window) {
      QTimer::singleShot(0, w, [w = closing->window] {
        if (w) w->close();
      });
    }
  };
  QTimer::singleShot(kCloseGraceMs, window, done);
  try {
    closeHandler_(done);
  } catch (...) {
    std::fprintf(stderr, "velq: the application module failed while closing\n");
    done();
  }
  return true;
}

void View::watchWindow() {
  QWidget* top = window();
  if (top == watchedWindow_) return;
  if (watchedWindow_ != nullptr) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = top;
  top->installEventFilter(this);
}

bool View::eventFilter(QObject* watched, QEvent* event) {
  // The window paints and flushes while it handles the update request; the frame is drawn
  // once that handling has returned.
  if (watched == watchedWindow_ && event->type() == QEvent::UpdateRequest && isVisible() && engine_->awaitsFrame()) {
    QTimer::singleShot(0, this, [this] { engine_->frameDrawn(); });
  }
  return false;
}

bool attachRootView(QWidget* root) {
  if (root == nullptr || runningEngine == nullptr || runningEngine->view() == nullptr) return false;
  runningEngine->view()->setRoot(root);
  return true;
}

QObject* plugin(std::string_view name) { return runningEngine == nullptr ? nullptr : runningEngine->service(name); }

Engine* createEngine(const EngineProject& project) {
  if (project.appModulePath.isEmpty()) return nullptr;
  return new Engine(project);
}

ViewController* createViewController(int width, int height, Engine* engine) {
  std::unique_ptr<Engine> owned(engine);
  if (owned == nullptr || !owned->load()) {
    std::fprintf(stderr, "Failed to create view controller.\n");
    return nullptr;
  }
  auto view = std::make_unique<View>(owned.get());
  view->resize(width, height);
  view->watchWindow();
  owned->start(view.get());
  return new ViewController(std::move(owned), std::move(view));
}

Engine* viewControllerEngine(ViewController* controller) {
  return controller == nullptr ? nullptr : controller->engine();
}

View* viewControllerView(ViewController* controller) { return controller == nullptr ? nullptr : controller->view(); }

QWidget* viewWidget(View* view) { return view; }

PluginRegistrar* pluginRegistrar(Engine* engine, std::string_view name) {
  return engine == nullptr ? nullptr : engine->registrar(name);
}

void setNextFrameCallback(Engine* engine, NextFrameCallback callback, void* context) {
  if (engine != nullptr) engine->setNextFrameCallback(callback, context);
}

void forceRedraw(ViewController* controller) {
  if (controller != nullptr) controller->engine()->requestFrame();
}

std::optional<bool> handleTopLevelEvent(ViewController* controller, QWidget* window, QEvent* event) {
  // Input reaches `app`'s widgets directly through Qt; only the close request is the engine's,
  // when `app` asked to end its work first.
  if (controller == nullptr || window == nullptr || event == nullptr) return std::nullopt;
  if (event->type() == QEvent::Close) return controller->engine()->offerClose(window, event);
  return std::nullopt;
}

void setCloseHandler(CloseHandler handler) {
  if (runningEngine != nullptr) runningEngine->setCloseHandler(std::move(handler));
}

void reloadSystemFonts(Engine* engine) {
  if (engine == nullptr || engine->view() == nullptr) return;
  engine->view()->setFont(QApplication::font());
  engine->view()->updateGeometry();
  engine->requestFrame();
}

int monitorDpi(const QScreen* screen) { return screen == nullptr ? 96 : qRound(96.0 * screen->devicePixelRatio()); }

void resyncOutputStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::ios::sync_with_stdio(true);
}

void destroyViewController(ViewController* controller) { delete controller; }

void destroyEngine(Engine* engine) { delete engine; }

std::vector<std::string> requestedRegistrars(const Engine* engine) {
  return engine == nullptr ? std::vector<std::string>{} : engine->registrarOrder();
}

}  // namespace velq::engine
