#pragma once

#include "engine/embedding.h"

#include <QPoint>
#include <QSize>
#include <QWidget>

namespace velq::host {

class ColorSchemeWatcher;

// The program's only window. It runs the engine inside itself: created hidden by openWindow,
// which starts the engine on the project and registers the native plug-ins; shown once the
// engine has drawn its first frame. Closing it releases the view controller (and with it the
// engine and `app`'s views) and, with exit-on-close set, quits the event loop with 0.
// Lives on the UI thread, on main's stack.
class HostWindow final : public QWidget {
 public:
  explicit HostWindow(velq::engine::EngineProject project);
  ~HostWindow() override;

  // Origin and size in logical units. False when the engine or its view cannot be created.
  bool openWindow(const QString& title, QPoint origin, QSize size);
  void setExitOnClose(bool exitOnClose) { exitOnClose_ = exitOnClose; }
  bool reveal();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool onCreated();
  void onDestroyed();
  void tearDown();
  void attachContent(QWidget* content);

  static void revealAtFirstFrame(void* window);

  velq::engine::EngineProject project_;
  velq::engine::ViewController* controller_ = nullptr;  // owned
  QWidget* content_ = nullptr;                          // the engine's view, owned by controller_
  ColorSchemeWatcher* themeWatcher_ = nullptr;          // child
  bool exitOnClose_ = false;
};

}  // namespace velq::host
