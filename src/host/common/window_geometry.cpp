#include "host/common/window_geometry.h"

#include <algorithm>

namespace velq::host {

namespace {

double scaleOf(int dpi) { return dpi / static_cast<double>(kBaseDpi); }

}  // namespace

WindowRect mainWindowRect(const WorkArea& area, int dpi) {
  const double scale = scaleOf(dpi);
  // Every double-to-int conversion truncates toward zero, as the geometry rules ask.
  const int workWidth = static_cast<int>((area.right - area.left) / scale);
  const int workHeight = static_cast<int>((area.bottom - area.top) / scale);
  const int width = std::min(workWidth * 9 / 10, kMaxWindowWidth);
  const int height = std::min(workHeight * 9 / 10, kMaxWindowHeight);
  return {static_cast<int>(area.left / scale) + (workWidth - width) / 2,
          static_cast<int>(area.top / scale) + (workHeight - height) / 2, width, height};
}

WindowRect toPhysical(const WindowRect& logical, int dpi) {
  const double scale = scaleOf(dpi);
  return {static_cast<int>(logical.x * scale), static_cast<int>(logical.y * scale),
          static_cast<int>(logical.width * scale), static_cast<int>(logical.height * scale)};
}

int scaledToDpi(int logical, int dpi) {
  const long long product = static_cast<long long>(logical) * dpi;
  const long long half = kBaseDpi / 2;
  return static_cast<int>(product >= 0 ? (product + half) / kBaseDpi : (product - half) / kBaseDpi);
}

}  // namespace velq::host
