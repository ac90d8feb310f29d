#pragma once

#include <QSize>
#include <QWidget>

namespace norvel {

class Clock;
class Navigator;
class ProviderContainer;

namespace bench {

// The window a screen benchmark draws in: a top-level widget with the application's scope over
// `container` and `clock`, the light theme of the blue seed applied to it and to the whole
// application, and a root navigator. Made on the UI thread before the screen it will show;
// `container` and `clock` outlive it.
class BenchWindow {
 public:
  BenchWindow(ProviderContainer& container, Clock& clock);

  // Makes `screen` the navigator's home, sizes the window and the navigator to `size` and shows
  // the window. Call once.
  void show(QWidget* screen, QSize size);

 private:
  QWidget window_;
  Navigator* navigator_;
};

}  // namespace bench
}  // namespace norvel
