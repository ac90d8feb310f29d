// The chart module: the line charts of the statistics cards on Qt Charts (stat_chart_plot.h).

#include "app/features/stat_charts/stat_chart_plot.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QValueAxis>

#include <type_traits>

namespace norvel {

namespace {

// Joins the Qt Charts view and the card's interface in one object, so Qt's deletion of the widget
// ends both. Each show() builds new series and axes, while the look is stored so it can be applied
// to them again.
class ChartPlot final : public QChartView, public StatChartPlot {
 public:
  explicit ChartPlot(QWidget* parent) : QChartView(new QChart, parent) {
    QChart* c = chart();
    c->legend()->hide();
    c->setAnimationOptions(QChart::NoAnimation);
    c->setMargins(QMargins(0, 10, 4, 0));
    c->setBackgroundRoundness(0);
    if (c->layout() != nullptr) c->layout()->setContentsMargins(0, 0, 0, 0);
    setObjectName(QStringLiteral("graph_chart"));
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
  }

  QWidget* widget() override { return this; }
  // The qualified call reaches the scroll area's own viewport(); unqualified, it would call itself
  // without end.
  QWidget* viewport() override { return QChartView::viewport(); }

  void show(const std::vector<StatChartLine>& lines, const StatChartAxes& axes) override {
    QChart* c = chart();
    c->removeAllSeries();
    // axes() returns a copy of the list, so removing while looping is fine. removeAxis() hands
    // ownership back to the caller, hence the delete.
    for (QAbstractAxis* axis : c->axes()) {
      c->removeAxis(axis);
      delete axis;
    }
    std::vector<QLineSeries*> drawn;
    for (const StatChartLine& one : lines) {
      auto* line = new QLineSeries;
      line->setName(one.name);
      QPen pen(one.color);
      pen.setWidthF(2.0);
      line->setPen(pen);
      line->replace(one.points);
      c->addSeries(line);
      drawn.push_back(line);
    }
    QAbstractAxis* xAxis = nullptr;
    if (axes.times) {
      auto* axis = new QDateTimeAxis;
      axis->setFormat(axes.timeFormat);
      axis->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(axes.xLow)),
                     QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(axes.xHigh)));
      axis->setTickCount(4);
      xAxis = axis;
    } else {
      auto* axis = new QValueAxis;
      axis->setRange(axes.xLow, axes.xHigh);
      axis->setLabelsVisible(false);
      axis->setTickCount(2);
      xAxis = axis;
    }
    xAxis->setGridLineVisible(false);
    auto* yAxis = new QCategoryAxis;
    yAxis->setRange(axes.yLow, axes.yHigh);
    yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The category axis ignores a label it already has, and values must rise from mark to mark.
    // The card therefore pads its labels with differing numbers of zero-width spaces, so marks
    // that read alike are all kept.
    for (const auto& [label, value] : axes.yMarks) yAxis->append(label, value);
    yAxis->setStartValue(axes.yLow);
    c->addAxis(xAxis, Qt::AlignBottom);
    c->addAxis(yAxis, Qt::AlignLeft);
    c->setLocale(axes.locale);
    c->setLocalizeNumbers(true);
    // A series can be attached only once both it and the axis belong to the chart, so this comes
    // last.
    for (QLineSeries* line : drawn) {
      line->attachAxis(xAxis);
      line->attachAxis(yAxis);
    }
    // The axes are new and carry default colours, so a look set earlier is applied again.
    applyLook();
  }

  void setLook(const StatChartLook& look) override {
    look_ = look;
    applyLook();
  }

  // The lines share both axes, so the first can stand for all of them. The result is not snapped
  // to a data point; the card picks the nearest x itself.
  std::optional<double> xAt(QPoint at) const override {
    QChart* c = chart();
    if (c->series().isEmpty()) return std::nullopt;
    return c->mapToValue(mapToScene(at), c->series().first()).x();
  }

 private:
  void applyLook() {
    // Until setLook() is called there is nothing to apply, and the chart keeps its defaults.
    if (!look_) return;
    QChart* c = chart();
    c->setBackgroundBrush(look_->background);
    c->setPlotAreaBackgroundVisible(false);
    setBackgroundBrush(c->backgroundBrush());
    for (QAbstractAxis* axis : c->axes()) {
      axis->setGridLineColor(look_->divider);
      axis->setLinePenColor(look_->divider);
      axis->setLabelsColor(look_->labels);
      axis->setLabelsFont(look_->labelsFont);
    }
  }

  std::optional<StatChartLook> look_;
};

}  // namespace

}  // namespace norvel

// C linkage keeps the name unmangled, so the loader can find it by the text in
// kCreateStatChartPlotSymbol.
extern "C" __attribute__((visibility("default"))) norvel::StatChartPlot* norvel_create_stat_chart_plot(
    QWidget* parent) {
  return new norvel::ChartPlot(parent);
}
// The loader casts a raw symbol to this type, which no compiler can check there; a changed
// signature fails the build here instead.
static_assert(std::is_same_v<decltype(&norvel_create_stat_chart_plot), norvel::CreateStatChartPlot>);
