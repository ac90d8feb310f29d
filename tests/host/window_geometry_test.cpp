/*
 * Checks the arithmetic that places the main window, in logical units where 96 dpi is scale 1. A
 * table feeds mainWindowRect work areas in physical pixels; separate tests cover the conversion
 * back to pixels, which truncates, and the scaling of single lengths, which rounds.
 */
#include "host/common/window_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velq::host::mainWindowRect;
using velq::host::scaledToDpi;
using velq::host::toPhysical;
using velq::host::WindowRect;
using velq::host::WorkArea;

// The area is given as left, top, right and bottom edges, the expected result as x, y, width and
// height.
struct GeometryCase {
  const char* name;
  const char* what;
  WorkArea area;
  int dpi;
  WindowRect logical;
};

class MainWindowRectTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(MainWindowRectTest, SharesCapsAndCentres) {
  const GeometryCase& c = GetParam();
  const WindowRect got = mainWindowRect(c.area, c.dpi);
  EXPECT_EQ(got, c.logical) << c.what << ": got " << got.x << "," << got.y << " " << got.width << "x" << got.height;
}

// Scale150: 2560 × 1400 becomes 1706 × 933 logical, 90 % exceeds both caps, and (1706 - 1200) / 2
// gives x = 253.
INSTANTIATE_TEST_SUITE_P(
    WorkAreas, MainWindowRectTest,
    ::testing::Values(
        GeometryCase{"FullHd", "full HD, both caps", {0, 0, 1920, 1040}, 96, {360, 120, 1200, 800}},
        GeometryCase{"UnderTheCaps", "90 % under the caps", {0, 0, 1280, 680}, 96, {64, 34, 1152, 612}},
        GeometryCase{"Scale150", "150 % scale", {0, 0, 2560, 1400}, 144, {253, 66, 1200, 800}},
        GeometryCase{"TaskbarLeft", "taskbar on the left", {100, 0, 2020, 1040}, 96, {460, 120, 1200, 800}},
        GeometryCase{"Netbook", "small netbook screen", {0, 0, 1024, 600}, 96, {51, 30, 921, 540}},
        GeometryCase{"OddSizes", "odd sizes truncate", {0, 0, 1001, 701}, 96, {50, 35, 900, 630}},
        GeometryCase{"Scale200OffsetTop", "200 % with an offset top", {0, 80, 3840, 2160}, 192, {360, 160, 1200, 800}}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(WindowGeometry, LogicalToPhysicalTruncates) {
  // 253 × 144 / 96 is 379.5, cut to 379.
  EXPECT_EQ(toPhysical({253, 66, 1200, 800}, 144), (WindowRect{379, 99, 1800, 1200}));
  EXPECT_EQ(toPhysical({51, 30, 921, 540}, 96), (WindowRect{51, 30, 921, 540}));
  EXPECT_EQ(toPhysical({1, 1, 3, 3}, 120), (WindowRect{1, 1, 3, 3}));
}

TEST(WindowGeometry, MinimumSizeFollowsTheDpiRounded) {
  EXPECT_EQ(scaledToDpi(380, 144), 570);
  EXPECT_EQ(scaledToDpi(520, 144), 780);
  EXPECT_EQ(scaledToDpi(380, 96), 380);
  EXPECT_EQ(scaledToDpi(380, 120), 475);
  // 1 × 144 / 96 = 1.5 rounds away from zero, as MulDiv does.
  EXPECT_EQ(scaledToDpi(1, 144), 2);
  // Adding a half and flooring would give -1 here.
  EXPECT_EQ(scaledToDpi(-1, 144), -2);
}

}  // namespace
