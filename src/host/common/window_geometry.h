#pragma once

// Where the main window opens: a share of the primary screen's work area, centred, under a
// cap, in logical (96-dpi) units. Free of any toolkit, shared by the Qt and the Win32 host.

namespace velq::host {

inline constexpr int kBaseDpi = 96;
inline constexpr int kMaxWindowWidth = 1200;
inline constexpr int kMaxWindowHeight = 800;
inline constexpr int kMinWindowWidth = 380;
inline constexpr int kMinWindowHeight = 520;

// Edges in physical pixels, right and bottom exclusive.
struct WorkArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// 90 % of the logical work area, at most 1200 × 800, centred in it. `dpi` of 96 is scale 1.
WindowRect mainWindowRect(const WorkArea& physicalWorkArea, int dpi);

// A logical rectangle in physical pixels of a monitor of `dpi`, each value truncated.
WindowRect toPhysical(const WindowRect& logical, int dpi);

// `logical` × dpi / 96, rounded half away from zero (what Win32's MulDiv gives).
int scaledToDpi(int logical, int dpi);

}  // namespace velq::host
