#pragma once

// What the application module sees of the engine that runs it. `app` is loaded and started
// by the engine (see embedding.h); these calls reach the engine that is running `app` in this
// process, and all of them belong to the UI thread.

#include "engine/engine_export.h"

#include <QObject>

#include <functional>
#include <string_view>

class QWidget;

namespace velq::engine {

// Puts `root` inside the running engine's view, which takes ownership of it (a root attached
// earlier is replaced and deleted). Returns false when no engine runs (tests, or `app`
// started on its own); `root` is then untouched and the caller shows it as its own top-level
// window.
VELQ_ENGINE_EXPORT bool attachRootView(QWidget* root);

// The platform service that the host registered under `name` (see plugin_names.h), or null
// when no engine runs or nothing was registered under that name. The engine owns it; it
// lives until the engine shuts down, which happens after `app`'s root view is gone.
VELQ_ENGINE_EXPORT QObject* plugin(std::string_view name);

// The same, as the service's own class; null also when the service is of another class.
template <class Service>
Service* plugin(std::string_view name) {
  return qobject_cast<Service*>(plugin(name));
}

// What `app` does when the user closes the window while it still has work to end (its
// accounts' databases). The engine then hides the window and calls the handler with `done`;
// the window closes for good, and the host ends, once `done` has run, or at the latest after
// kCloseGrace when it never runs. `done` may run at any time, even after the engine is gone;
// a second call does nothing. Without a handler the window closes at once. A later handler
// replaces the earlier one; an empty one clears it.
using CloseHandler = std::function<void(std::function<void()> done)>;
inline constexpr int kCloseGraceMs = 8000;
VELQ_ENGINE_EXPORT void setCloseHandler(CloseHandler handler);

}  // namespace velq::engine
