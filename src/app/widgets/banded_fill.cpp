#include "app/widgets/banded_fill.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace norvel {

namespace {

// The logical rows [top, bottom) cut at every `rows`-th device row, handed to `each` from the
// top; false (and nothing handed) when the painter turns or shears or the rows fit one band.
template <typename Each>
bool forEachBand(const QPainter& p, double top, double bottom, int rows, Each each) {
  const QTransform device = p.deviceTransform();
  if (device.type() > QTransform::TxScale || device.m22() <= 0) return false;
  const double deviceTop = device.map(QPointF(0, top)).y();
  const double deviceBottom = device.map(QPointF(0, bottom)).y();
  if (deviceBottom - deviceTop <= rows) return false;
  const QTransform back = device.inverted();
  double from = top;
  for (double row = std::floor(deviceTop) + rows; from < bottom; row += rows) {
    const double to = row >= deviceBottom ? bottom : back.map(QPointF(0, row)).y();
    each(from, to);
    from = to;
  }
  return true;
}

// The pixels of a corner's piece of a solid colour, drawn once per shape, colour and place
// within a device pixel (a box's corners repeat from row to row and frame to frame): kept per
// thread, a few hundred at most.
struct CornerKey {
  QRgb colour = 0;
  bool antialiased = true;
  std::array<double, 8> shape{};  // the piece and its radii, from the device pixel it starts in
  bool operator==(const CornerKey&) const = default;
};

struct CornerKeyHash {
  std::size_t operator()(const CornerKey& key) const {
    std::size_t h = std::hash<QRgb>()(key.colour) ^ (key.antialiased ? 0x9E3779B9u : 0u);
    for (const double v : key.shape) h = (h ^ std::hash<double>()(v)) * 0x100000001B3ull;
    return h;
  }
};

constexpr std::size_t kMaxCorners = 512;

// Fills `piece` (with corners `radii`) with the solid `colour` through a kept picture of its
// pixels; false (having painted nothing) unless the painter moves and scales alike in both
// directions, by whole device pixels, and blends over what is below (the picture's transparent
// pixels around the arc would replace it in any other mode).
bool fillCornerFromCache(QPainter& p, const QRectF& piece, const CornerRadii& radii, const QColor& colour) {
  if (p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  const QTransform device = p.deviceTransform();
  const double scale = device.m11();
  if (device.type() > QTransform::TxScale || scale <= 0 || device.m22() != scale) return false;
  const QRectF d = device.mapRect(piece);
  const double left = std::floor(d.left());
  const double top = std::floor(d.top());
  const QSize size(static_cast<int>(std::ceil(d.right()) - left), static_cast<int>(std::ceil(d.bottom()) - top));
  if (size.isEmpty() || size.width() > 128 || size.height() > 128) return false;
  const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
  const CornerKey key{colour.rgba(),
                      antialiased,
                      {d.left() - left, d.top() - top, d.width(), d.height(), radii.topLeft * scale,
                       radii.topRight * scale, radii.bottomRight * scale, radii.bottomLeft * scale}};
  thread_local std::unordered_map<CornerKey, QImage, CornerKeyHash> corners;
  auto found = corners.find(key);
  if (found == corners.end()) {
    if (corners.size() >= kMaxCorners) corners.clear();
    QImage pixels(size, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    // The painter's own mapping, moved to the picture's first device pixel.
    painter.setTransform(device * QTransform::fromTranslate(-left, -top));
    painter.fillPath(roundedOutline(piece, radii), colour);
    painter.end();
    pixels.setDevicePixelRatio(scale);
    found = corners.emplace(key, std::move(pixels)).first;
  }
  p.drawImage(device.inverted().map(QPointF(left, top)), found->second);
  return true;
}

}  // namespace

void fillRectInBands(QPainter& p, const QRectF& rect, const QBrush& brush) {
  const QRectF r = rect.normalized();
  const bool banded = forEachBand(p, r.top(), r.bottom(), kRectBandRows, [&](double from, double to) {
    p.fillRect(QRectF(QPointF(r.left(), from), QPointF(r.right(), to)), brush);
  });
  if (!banded) p.fillRect(r, brush);
}

void fillPathInBands(QPainter& p, const QPainterPath& path, const QBrush& brush) {
  // The clip of a band is taken to whole device pixels: the outer bands reach a pixel past the
  // path, so that none of its edge rows is cut.
  const double pixel = p.deviceTransform().m22() > 0 ? 1 / p.deviceTransform().m22() : 1;
  const QRectF bounds = path.boundingRect().adjusted(-pixel, -pixel, pixel, pixel);
  const bool banded =
      bounds.height() <= kMaxBandedPathRows * pixel &&
      forEachBand(p, bounds.top(), bounds.bottom(), kPathBandRows, [&](double from, double to) {
        p.save();
        p.setClipRect(QRectF(QPointF(bounds.left(), from), QPointF(bounds.right(), to)), Qt::IntersectClip);
        p.fillPath(path, brush);
        p.restore();
      });
  if (!banded) p.fillPath(path, brush);
}

QPainterPath roundedOutline(const QRectF& r, const CornerRadii& c) {
  QPainterPath path;
  path.moveTo(r.left() + c.topLeft, r.top());
  path.lineTo(r.right() - c.topRight, r.top());
  path.arcTo(QRectF(r.right() - 2 * c.topRight, r.top(), 2 * c.topRight, 2 * c.topRight), 90, -90);
  path.lineTo(r.right(), r.bottom() - c.bottomRight);
  path.arcTo(
      QRectF(r.right() - 2 * c.bottomRight, r.bottom() - 2 * c.bottomRight, 2 * c.bottomRight, 2 * c.bottomRight), 0,
      -90);
  path.lineTo(r.left() + c.bottomLeft, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * c.bottomLeft, 2 * c.bottomLeft, 2 * c.bottomLeft), 270, -90);
  path.lineTo(r.left(), r.top() + c.topLeft);
  path.arcTo(QRectF(r.left(), r.top(), 2 * c.topLeft, 2 * c.topLeft), 180, -90);
  path.closeSubpath();
  return path;
}

void fillRoundedRect(QPainter& p, const QRectF& rect, const CornerRadii& c, const QBrush& brush) {
  const QRectF r = rect.normalized();
  const QTransform device = p.deviceTransform();
  if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0) {
    p.fillPath(roundedOutline(r, c), brush);
    return;
  }
  // The cuts: the first whole device column and row past the left and top corners, the last
  // before the right and bottom ones.
  const QRectF d = device.mapRect(r);
  const double left = std::ceil(d.left() + std::max(c.topLeft, c.bottomLeft) * device.m11());
  const double right = std::floor(d.right() - std::max(c.topRight, c.bottomRight) * device.m11());
  const double top = std::ceil(d.top() + std::max(c.topLeft, c.topRight) * device.m22());
  const double bottom = std::floor(d.bottom() - std::max(c.bottomLeft, c.bottomRight) * device.m22());
  if (left >= right || top >= bottom) {
    fillPathInBands(p, roundedOutline(r, c), brush);
    return;
  }
  const QTransform back = device.inverted();
  const QPointF cut = back.map(QPointF(left, top));
  const QPointF cutEnd = back.map(QPointF(right, bottom));
  const double x1 = cut.x();
  const double y1 = cut.y();
  const double x2 = cutEnd.x();
  const double y2 = cutEnd.y();
  // Each corner's piece holds one arc: a few spans a row, filled at once.
  const bool solid = brush.style() == Qt::SolidPattern;
  const auto corner = [&](const QRectF& piece, const CornerRadii& radii) {
    if (solid && fillCornerFromCache(p, piece, radii, brush.color())) return;
    if (piece.height() * device.m22() <= 2 * kPathBandRows) {
      p.fillPath(roundedOutline(piece, radii), brush);
    } else {
      fillPathInBands(p, roundedOutline(piece, radii), brush);
    }
  };
  corner(QRectF(QPointF(r.left(), r.top()), QPointF(x1, y1)), {c.topLeft, 0, 0, 0});
  fillRectInBands(p, QRectF(QPointF(x1, r.top()), QPointF(x2, y1)), brush);
  corner(QRectF(QPointF(x2, r.top()), QPointF(r.right(), y1)), {0, c.topRight, 0, 0});
  fillRectInBands(p, QRectF(QPointF(r.left(), y1), QPointF(r.right(), y2)), brush);
  corner(QRectF(QPointF(r.left(), y2), QPointF(x1, r.bottom())), {0, 0, 0, c.bottomLeft});
  fillRectInBands(p, QRectF(QPointF(x1, y2), QPointF(x2, r.bottom())), brush);
  corner(QRectF(QPointF(x2, y2), QPointF(r.right(), r.bottom())), {0, 0, c.bottomRight, 0});
}

}  // namespace norvel
