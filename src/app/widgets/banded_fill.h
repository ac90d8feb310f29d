#pragma once

#include <QBrush>
#include <QRectF>

class QPainter;
class QPainterPath;

namespace norvel {

// `rect` or `path` filled with `brush`, in bands of a few device rows each. Qt's raster engine
// hands a fill of 96 spans or more to its GUI thread pool and blocks until the pool has done it;
// for the boxes of a bubble (its middle, a media placeholder, an album's tiles, a reaction chip,
// a line of spoiler covers) the hand-off costs more than the fill (two to four times the time on
// one core). A band of a path is a clip of the whole path, so a path taller than
// kMaxBandedPathRows is filled at once (fillRoundedRect cuts a rounded box instead). The bands
// meet on whole device rows, so the pixels are those of one fill. A painter that turns or shears
// fills at once. Any thread, with its own painter.
inline constexpr int kRectBandRows = 24;
inline constexpr int kPathBandRows = 16;
inline constexpr int kMaxBandedPathRows = 4 * kPathBandRows;
void fillRectInBands(QPainter& painter, const QRectF& rect, const QBrush& brush);
void fillPathInBands(QPainter& painter, const QPainterPath& path, const QBrush& brush);

// The radii of a box's corners, each at most half the box's shorter side.
struct CornerRadii {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;
};
// The outline of `rect` with corners of the radii `radii`, clockwise from the top left.
QPainterPath roundedOutline(const QRectF& rect, const CornerRadii& radii);
// roundedOutline(rect, radii) filled with `brush` as seven pieces cut on whole device pixels: the
// four corners as paths of a few rows, the rest as rectangles (in bands), for a fraction of the
// outline's cost. The pixels are those of the outline's fill within a rounding of a channel
// (Qt blends a rectangle's fractional edges by a rule of its own).
void fillRoundedRect(QPainter& painter, const QRectF& rect, const CornerRadii& radii, const QBrush& brush);

}  // namespace norvel
