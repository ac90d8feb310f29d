#pragma once

// Foundation header: included nearly everywhere (every user of navigator.h); keep it small and
// stable.

#include <QRect>
#include <QSize>

#include <functional>

namespace norvel {

// How a modal route places its content over the navigator.
struct OverlayOptions {
  enum class Placement { Center, Bottom, Custom };
  Placement placement = Placement::Center;
  // With Placement::Custom: the content's rectangle for a navigator of the given size.
  std::function<QRect(QSize)> customRect;
  // A tap on the scrim around the content closes the route (asking its ClosePolicy).
  bool dismissible = true;
  // Corner radius of the card the content sits on; for bottom sheets only the top corners.
  int radius = 20;
  bool dragHandle = false;  // bottom sheets
};

}  // namespace norvel
