#include "app/widgets/banded_fill.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace norvel::banded_fill_test {
namespace {

// What a painter set up by `setUp` paints with `fill` on a white picture of 240 × 400 device
// pixels at `ratio` pixels a logical one.
QImage painted(double ratio, const std::function<void(QPainter&)>& setUp, const std::function<void(QPainter&)>& fill) {
  QImage image(240, 400, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  setUp(p);
  fill(p);
  p.end();
  return image;
}

// The largest difference of a colour channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return largest;
}

// A fill in bands leaves the pixels one fill leaves: rectangles and rounded paths of every height
// (within one band, over many, past the paths' limit) at fractions of a pixel, translated,
// scaled by the pixel ratio, under a clip of their own, under a turn and in a composition mode
// that replaces the pixels below instead of blending over them; and so does a box with
// rounded corners cut into pieces, within a rounding (its sides are rectangles there, whose
// edges Qt blends by a rule of its own).
TEST(BandedFill, PaintsWhatOneFillPaints) {
  const QColor translucent(40, 120, 200, 90);
  struct Case {
    const char* name;
    double ratio;
    std::function<void(QPainter&)> setUp;
    QRectF box;
    double radius;
  };
  const auto none = [](QPainter&) {};
  const auto shifted = [](QPainter& p) { p.translate(3.3, 7.45); };
  const auto clipped = [](QPainter& p) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(10.5, 20.25, 150, 300), 16, 16);
    p.setClipPath(clip);
  };
  const auto turned = [](QPainter& p) {
    p.translate(120, 200);
    p.rotate(7);
    p.translate(-120, -200);
  };
  const auto replacing = [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); };
  const Case cases[] = {
      {"a short box", 1, none, QRectF(10.4, 12.6, 80.2, 9.3), 4},
      {"a chip", 1, shifted, QRectF(20.7, 30.2, 64.5, 22), 11},
      {"a placeholder", 1, none, QRectF(12.3, 40.6, 180, 48.7), 8},
      {"a tall box", 1, shifted, QRectF(5.5, 3.3, 200.25, 330.6), 16},
      {"at twice the pixels", 2, shifted, QRectF(5.5, 3.3, 90.25, 150.6), 12},
      {"under a rounded clip", 1, clipped, QRectF(0, 0, 200, 350.5), 0},
      {"turned", 1, turned, QRectF(30.5, 40.5, 120, 200), 10},
      {"replacing what is below", 1, replacing, QRectF(20.5, 30.25, 150, 120), 14},
  };
  for (const Case& c : cases) {
    QPainterPath path;
    path.addRoundedRect(c.box, c.radius, c.radius);
    const QImage rect = painted(c.ratio, c.setUp, [&](QPainter& p) { p.fillRect(c.box, translucent); });
    EXPECT_EQ(painted(c.ratio, c.setUp, [&](QPainter& p) { fillRectInBands(p, c.box, translucent); }), rect) << c.name;
    const QImage whole = painted(c.ratio, c.setUp, [&](QPainter& p) { p.fillPath(path, translucent); });
    EXPECT_NE(whole, painted(c.ratio, c.setUp, [](QPainter&) {})) << c.name;
    EXPECT_EQ(painted(c.ratio, c.setUp, [&](QPainter& p) { fillPathInBands(p, path, translucent); }), whole) << c.name;
    // A box with corners of four radii, as the nine pieces, in a translucent and an opaque
    // colour; filled again, its corners come from the pixels kept of the first fill, at the
    // same fractions of a pixel and in the same colour, and leave the same pixels.
    const CornerRadii radii{c.radius, c.radius / 2, c.radius, 0};
    for (const QColor& colour : {translucent, QColor(250, 250, 245)}) {
      const QImage outline =
          painted(c.ratio, c.setUp, [&](QPainter& p) { p.fillPath(roundedOutline(c.box, radii), colour); });
      const QImage pieces =
          painted(c.ratio, c.setUp, [&](QPainter& p) { fillRoundedRect(p, c.box, radii, colour); });
      EXPECT_LE(largestDifference(pieces, outline), 2) << c.name;
      EXPECT_EQ(painted(c.ratio, c.setUp, [&](QPainter& p) { fillRoundedRect(p, c.box, radii, colour); }), pieces)
          << c.name;
    }
  }
}

// Corners kept for one colour, place, radius or pixel ratio are not taken for another: boxes
// that differ in only one of them, filled one after another, each leave the pixels of their own
// outline.
TEST(BandedFill, KeptCornersAreOnlyTakenForTheirOwnShapeAndColour) {
  const QColor a(200, 40, 40);
  const QColor b(40, 40, 200, 128);
  struct Fill {
    QRectF box;
    double radius;
    QColor colour;
    bool antialiased;
  };
  const Fill fills[] = {{QRectF(10, 10, 120, 60), 12, a, true},    {QRectF(10, 10, 120, 60), 12, b, true},
                        {QRectF(10.5, 10, 120, 60), 12, a, true},  {QRectF(10, 10.25, 120, 60), 12, a, true},
                        {QRectF(10, 10, 120, 60), 9, a, true},     {QRectF(10, 10, 120, 60), 12, a, false},
                        {QRectF(40, 200, 120, 60), 12, a, true}};
  for (const double ratio : {1.0, 2.0, 1.0}) {
    for (const Fill& f : fills) {
      const CornerRadii radii{f.radius, f.radius, f.radius, f.radius};
      const auto setUp = [&](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, f.antialiased); };
      const QImage outline =
          painted(ratio, setUp, [&](QPainter& p) { p.fillPath(roundedOutline(f.box, radii), f.colour); });
      EXPECT_LE(largestDifference(
                    painted(ratio, setUp, [&](QPainter& p) { fillRoundedRect(p, f.box, radii, f.colour); }), outline),
                2)
          << f.box.x() << "," << f.box.y() << " r" << f.radius << " " << f.colour.name(QColor::HexArgb).toStdString()
          << (f.antialiased ? "" : " aliased") << " at " << ratio;
    }
  }
}

}  // namespace
}  // namespace norvel::banded_fill_test
