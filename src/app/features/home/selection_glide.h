#pragma once

#include <QObject>

#include <vector>

class QVariantAnimation;
class QWidget;

namespace norvel {

// The highlight of the selected one of a row of entries (the bottom bar's items, the folder
// rail's tabs) moving from the old entry to the new one: each entry's share of the highlight,
// 0 to 1, eases out (cubic) over the duration on Qt's animation timer, and the widget repaints
// at each step. It changes at once while the widget is hidden or the theme has transitions off
// (power saving). Created and owned by the widget it highlights; UI thread.
class SelectionGlide final : public QObject {
 public:
  SelectionGlide(QWidget* widget, int durationMs);

  // `count` entries with `selected` highlighted, at once.
  void reset(int count, int selected);
  // Moves the highlight to `index` (out of range: none is highlighted).
  void select(int index);
  // The share of the highlight `index` shows now; 0 outside the entries.
  double shown(int index) const;
  bool running() const;

 private:
  void step(double progress);

  QWidget* widget_;
  QVariantAnimation* animation_;
  std::vector<double> from_;
  std::vector<double> to_;
  std::vector<double> shown_;
};

}  // namespace norvel
