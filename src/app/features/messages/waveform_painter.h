#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

class QPainter;

namespace norvel {

// The loudness bars of a voice note, its played part in the full colour and the rest faint.
// A plain value: the voice row paints one into its box, tests into a QImage.
//
// For a box of W × H: floor(W / 4) bars, 2.5 wide with a gap of 1.5 and corners of 1.5,
// centred vertically; bar i shows sample floor(i × L / n) of the L samples (levels 0..31) at
// max(2, sample × H / 31) high; no samples draw every bar at level 4. Bar i is in the full
// colour when i / n ≤ progress, else at 35 % of its alpha.
class WaveformPainter {
 public:
  static constexpr double kStep = 4;
  static constexpr double kBarWidth = 2.5;
  static constexpr double kRadius = 1.5;
  static constexpr double kMinBar = 2;
  static constexpr double kTopLevel = 31;
  static constexpr std::int64_t kEmptyLevel = 4;
  static constexpr double kFaint = 0.35;

  WaveformPainter(std::vector<std::int64_t> samples, double progress, QColor colour);

  const std::vector<std::int64_t>& samples() const { return samples_; }
  double progress() const { return progress_; }
  const QColor& colour() const { return colour_; }

  struct Bar {
    QRectF rect;  // in the box's coordinates
    bool played = false;
  };
  // The bars for a box of `size`, left to right.
  std::vector<Bar> bars(QSizeF size) const;

  void paint(QPainter& painter, const QRectF& box) const;
  // Whether this painter draws anything differently from `previous`.
  bool shouldRepaint(const WaveformPainter& previous) const;

 private:
  std::vector<std::int64_t> samples_;
  double progress_ = 0;
  QColor colour_;
};

}  // namespace norvel
