/*
 * Turns a list of loudness samples into bars and draws them. bars does the geometry without a
 * painter, in coordinates starting at 0, and paint moves each bar to the box's corner and picks
 * its colour. The painter keeps no state between calls, so shouldRepaint compares two values.
 */
#include "app/features/messages/waveform_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace norvel {

WaveformPainter::WaveformPainter(std::vector<std::int64_t> samples, double progress, QColor colour)
    : samples_(std::move(samples)), progress_(progress), colour_(std::move(colour)) {}

std::vector<WaveformPainter::Bar> WaveformPainter::bars(QSizeF size) const {
  const int n = static_cast<int>(std::floor(size.width() / kStep));
  std::vector<Bar> out;
  if (n <= 0 || size.height() <= 0) return out;
  out.reserve(static_cast<std::size_t>(n));
  const std::vector<std::int64_t> flat(static_cast<std::size_t>(n), kEmptyLevel);
  // An empty note borrows the flat list, so count is at least 1 and the clamp and index below stay
  // valid.
  const std::vector<std::int64_t>& levels = samples_.empty() ? flat : samples_;
  const auto count = static_cast<std::int64_t>(levels.size());
  for (int i = 0; i < n; ++i) {
    // With 150 wide and 100 samples there are 37 bars, and bar 36 takes sample 3600 / 37 = 97.
    const std::int64_t k = std::clamp<std::int64_t>(static_cast<std::int64_t>(i) * count / n, 0, count - 1);
    const double level = static_cast<double>(levels[static_cast<std::size_t>(k)]);
    // At height 26, level 4 gives about 3.35.
    const double h = std::min(size.height(), std::max(kMinBar, level * size.height() / kTopLevel));
    const double top = (size.height() - h) / 2;
    Bar bar;
    bar.rect = QRectF(kStep * i, top, kBarWidth, h);
    bar.played = static_cast<double>(i) / n <= progress_;
    out.push_back(bar);
  }
  return out;
}

void WaveformPainter::paint(QPainter& p, const QRectF& box) const {
  QColor faint = colour_;
  faint.setAlphaF(colour_.alphaF() * kFaint);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (const Bar& bar : bars(box.size())) {
    p.setBrush(bar.played ? colour_ : faint);
    p.drawRoundedRect(bar.rect.translated(box.topLeft()), kRadius, kRadius);
  }
  p.restore();
}

bool WaveformPainter::shouldRepaint(const WaveformPainter& previous) const {
  return progress_ != previous.progress_ || samples_ != previous.samples_ || colour_ != previous.colour_;
}

}  // namespace norvel
