#pragma once

// The host's side of the engine: the operations `velq` calls to run `app` inside its window.
// Every call belongs to the UI thread. Handles are opaque; a view controller owns the engine
// it was created on, and destroying the controller shuts the engine down with it.
//
// A run, in order: createEngine, createViewController, viewControllerView and viewWidget,
// pluginRegistrar for each plug-in, setNextFrameCallback, forceRedraw; then, while the
// window lives, handleTopLevelEvent and reloadSystemFonts; destroyViewController at the end.
// The engine starts `app`'s entry point on the first turn of the event loop after the
// controller exists, so the host's plug-ins are registered before `app` runs.

#include "engine/engine_export.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QEvent;
class QObject;
class QScreen;
class QWidget;

namespace velq::engine {

class Engine;
class ViewController;
class View;

// Where the engine finds what it runs. Relative paths are taken from the folder of the
// running program. The engine needs only the application module; the assets folder and the
// locale data file are passed on as they are (Qt brings its own locale data).
struct EngineProject {
  QString assetsPath;
  QString icuDataPath;
  QString appModulePath;
  // Empty: the module's default entry point.
  std::string entrypoint;
  // UTF-8 texts handed to the entry point, in order, and nothing else.
  std::vector<std::string> entrypointArguments;
};

// The handle a plug-in receives for its name; the service it publishes is what `app` finds
// with velq::engine::plugin(name).
class VELQ_ENGINE_EXPORT PluginRegistrar {
 public:
  virtual ~PluginRegistrar() = default;
  virtual std::string_view name() const = 0;
  // The engine takes ownership of `service` and deletes it when it shuts down. A second
  // service for the same name replaces the first.
  virtual void publish(QObject* service) = 0;
};

using NextFrameCallback = void (*)(void* context);

// 1. An engine for `project`, or null when the project names no application module.
VELQ_ENGINE_EXPORT Engine* createEngine(const EngineProject& project);

// 2. A view controller of `width` × `height` on `engine`, which it takes over in every case
// (on failure the engine is destroyed). Loads the application module; null, with a line on
// the standard error stream, when the module or its entry point cannot be found.
VELQ_ENGINE_EXPORT ViewController* createViewController(int width, int height, Engine* engine);
VELQ_ENGINE_EXPORT Engine* viewControllerEngine(ViewController* controller);

// 3. The controller's view, and the widget that stands for the view's native window.
VELQ_ENGINE_EXPORT View* viewControllerView(ViewController* controller);
VELQ_ENGINE_EXPORT QWidget* viewWidget(View* view);

// 4. The registrar of `engine` for the plug-in `name`; the engine owns it.
VELQ_ENGINE_EXPORT PluginRegistrar* pluginRegistrar(Engine* engine, std::string_view name);

// 5. `callback(context)` runs once, after the engine has drawn its next frame; a callback set
// earlier and not yet run is replaced.
VELQ_ENGINE_EXPORT void setNextFrameCallback(Engine* engine, NextFrameCallback callback, void* context);

// 6. Makes a frame pending. While the view's window is still hidden the frame completes once
// `app`'s entry point has run, with nothing painted: the window paints it when it shows.
VELQ_ENGINE_EXPORT void forceRedraw(ViewController* controller);

// 7. Offers an event of the top-level window to the engine first. Nothing when the engine
// leaves it to the window; else the value the window's event handler returns.
VELQ_ENGINE_EXPORT std::optional<bool> handleTopLevelEvent(ViewController* controller, QWidget* window, QEvent* event);

// 8. Takes up the system font again after it changed.
VELQ_ENGINE_EXPORT void reloadSystemFonts(Engine* engine);

// 9. The DPI of a screen (96 at a scale of 1; 96 for null).
VELQ_ENGINE_EXPORT int monitorDpi(const QScreen* screen);

// 10. Resynchronises the engine's standard output streams after the console changed.
VELQ_ENGINE_EXPORT void resyncOutputStreams();

// 11. Destroys the controller, its view (with `app`'s root view in it) and its engine.
// destroyEngine is for an engine that was never handed to a controller.
VELQ_ENGINE_EXPORT void destroyViewController(ViewController* controller);
VELQ_ENGINE_EXPORT void destroyEngine(Engine* engine);

}  // namespace velq::engine
