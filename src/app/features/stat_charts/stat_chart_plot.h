#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QLocale>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QWidget;

// The line chart of a statistics card, as the card sees it. The chart itself lives in the chart
// module (stat_chart_engine.so) on Qt Charts, which is loaded when the first chart is drawn so
// that the program starts without Qt Charts; this header is all the two sides share, so nothing
// crosses but virtual calls and the plain values below.
namespace norvel {

// One line: its legend name, colour and points (x, value).
struct StatChartLine {
  QString name;
  QColor color;
  QList<QPointF> points;
};

// The axes of a chart. The x axis is a date axis in `timeFormat` over [xLow, xHigh] (unix time
// in milliseconds) when `times`, else a value axis without labels; the value axis spans
// [yLow, yHigh] with a mark at each of `yMarks` (its label, its value).
struct StatChartAxes {
  bool times = false;
  QString timeFormat;
  double xLow = 0;
  double xHigh = 1;
  double yLow = 0;
  double yHigh = 1;
  std::vector<std::pair<QString, double>> yMarks;
  QLocale locale;
};

// The theme's colours and font for the chart.
struct StatChartLook {
  QColor background;
  QColor divider;
  QColor labels;
  QFont labelsFont;
};

class StatChartPlot {
 public:
  virtual ~StatChartPlot() = default;
  // The chart's widget, owned by its Qt parent (given at creation); this object lives and dies
  // with it.
  virtual QWidget* widget() = 0;
  // The widget that receives the chart's mouse input.
  virtual QWidget* viewport() = 0;
  // Draws `lines` over `axes`, replacing what was drawn.
  virtual void show(const std::vector<StatChartLine>& lines, const StatChartAxes& axes) = 0;
  virtual void setLook(const StatChartLook& look) = 0;
  // The x value under `at` (in the viewport's pixels) on the first line's axes; nothing without
  // lines.
  virtual std::optional<double> xAt(QPoint at) const = 0;
};

// The C entry of the module: a chart, a child of `parent`.
using CreateStatChartPlot = StatChartPlot* (*)(QWidget* parent);
inline constexpr const char* kCreateStatChartPlotSymbol = "norvel_create_stat_chart_plot";

// A chart of the chart module, loaded (once, never unloaded) from the folder of the module this
// code lives in or its "data" folder; null when the module is missing, does not load or lacks
// its entry. UI thread only.
StatChartPlot* makeStatChartPlot(QWidget* parent);

}  // namespace norvel
