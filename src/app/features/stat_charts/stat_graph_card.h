#pragma once

// One statistics graph of TDLib as a card: the chat statistics, the post statistics, the story
// statistics, the poll voters and the revenue pages all show their graphs through it.
//
//   auto* card = new StatGraphCard(chatId, strings.t(u"stat_growth"), statistics->memberCountGraph, list);
//
// Link `norvel_stat_graph_card`; its charts are drawn by the chart module (stat_chart_plot.h).

#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAbstractScrollArea;
class QStackedLayout;
class QLabel;
class QToolButton;

namespace norvel {

class StatChartPlot;
class TelegramAccount;

// One drawable series of a graph: its legend name, colour and values in column order.
struct ChartSeries {
  QString name;
  QColor color;
  std::vector<double> values;
  friend bool operator==(const ChartSeries&, const ChartSeries&) = default;
};

// A graph read from the JSON text TDLib hands over (`statisticalGraphData.json_data`).
struct ChartData {
  // The x column (for most graphs unix time in milliseconds); empty when the text has none.
  std::vector<double> x;
  // Every other column, in the order of the text.
  std::vector<ChartSeries> series;
  // A share chart: shown as the list of each series' total instead of lines.
  bool isPie = false;

  // Nothing for a text that is no JSON object or has a value of the wrong type anywhere
  // ("columns" an array of arrays starting with a text id and followed by numbers; "types",
  // "names", "colors" objects; "pie" a bool). Never throws.
  static std::optional<ChartData> parse(const QByteArray& text);
  // The six hexadecimal digits after the last "#" as an opaque colour; anything else (no "#",
  // not exactly six digits, not hexadecimal) the fallback blue #2196F3.
  static QColor color(const QString& text);
  // The sum of series `index`'s values (a pie's share).
  double total(std::size_t index) const;
};

// A number written short: "2.5M" from a million on, "12.3K" from ten thousand on, else whole
// or with one decimal ("12", "7.5"); the minus sign kept, the decimal point always ".".
QString compactNumber(double x);

// The card of one graph, made with the chat the graph belongs to, its heading (already in the
// user's language) and the graph as TDLib gave it. The first time it is shown it resolves the
// graph: data is parsed; a token is fetched with getStatisticalGraph (x 0) through the window's
// current account, and a fetch answered again by a token is retried a few times, each after a
// longer wait; an error, a failed fetch, unreadable data or a graph without series hide the
// card for good (it takes no room in its list). Line graphs are drawn by the chart module (Qt
// Charts, loaded with the first chart; without the module the place stays empty) over a date
// axis from the x column; share charts are a list of each series' total. A chart is costly to
// build, so inside a scrolling page a card builds its chart only once the chart comes within half
// a screen of the visible part (its place is kept at the chart's height meanwhile, so nothing
// moves when it appears); anywhere else it builds at once. When the graph offers
// a zoom, a click on the chart fetches the zoomed graph at the x of the point nearest the click
// and shows it with a back button. Lives on the UI thread; a fetch whose card is gone is dropped.
class StatGraphCard final : public QWidget {
  Q_OBJECT

 public:
  StatGraphCard(std::int64_t chatId, QString title, std::shared_ptr<const td_api::StatisticalGraph> graph,
                QWidget* parent = nullptr);
  ~StatGraphCard() override;

  enum class State { Waiting, Lines, Pie, Failed };
  State state() const { return state_; }
  // The graph drawn (the zoomed one while zoomed); nothing until resolved.
  const std::optional<ChartData>& data() const { return zoomed_ ? zoomed_ : data_; }
  bool zoomed() const { return zoomed_.has_value(); }
  bool canZoom() const { return !zoomToken_.isEmpty(); }
  // How many times a graph answered by a token was fetched again.
  int retries() const { return retries_; }
  // The chart of a line graph: null until the card has come near the visible part of its page.
  QWidget* chartView() const;
  // The place the chart is drawn in, there (at the chart's height) whether or not it is built.
  QWidget* plotArea() const { return plot_; }
  QToolButton* backButton() const { return back_; }

  // Fetches and shows the graph zoomed at `x` (the x value of one point); what a click does.
  QCoro::Task<void> zoomAt(double x);
  // The x value of the point nearest to the chart position `at` (in the chart view's pixels).
  std::optional<double> xAt(QPoint at) const;

  // Fetches of a token answered by a token again before the card gives up, and the first wait.
  static constexpr int kMaxRetries = 4;
  static constexpr int kFirstRetryMs = 1000;

 Q_SIGNALS:
  // The card resolved its graph or gave up (state() says which).
  void resolved();

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<void> resolve(std::shared_ptr<const td_api::StatisticalGraph> graph);
  // The graph a token stands for, or nothing when it failed or kept answering with a token.
  QCoro::Task<std::optional<ChartData>> fetch(std::shared_ptr<TelegramAccount> account, QString token, double x,
                                              bool retry);
  void showData();
  // Builds the chart of a line graph once its place is on screen (at once) or near it (on the
  // next turn of the event loop); buildChart builds and fills it, fillChart fills it again after
  // every later change.
  void buildChartWhenNear();
  void buildChart();
  // Where the chart's place is against the visible part of the scrolling page: on it, within
  // half a screen of it, or further (a card in no scrolling page is always shown).
  enum class Nearness { Shown, Near, Far };
  Nearness nearness() const;
  void fillChart(const ChartData& shown);
  void fail();
  void applyTheme();

  std::int64_t chatId_;
  QString title_;
  std::shared_ptr<const td_api::StatisticalGraph> graph_;
  QString zoomToken_;
  bool started_ = false;
  bool zooming_ = false;
  bool buildQueued_ = false;
  State state_ = State::Waiting;
  std::optional<ChartData> data_;
  std::optional<ChartData> zoomed_;
  int retries_ = 0;

  QLabel* heading_ = nullptr;
  QToolButton* back_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* plot_ = nullptr;
  // The chart, owned by its widget, a child of plot_.
  StatChartPlot* chart_ = nullptr;
  // The scrolling page the card is in, found when it is first shown; null for none.
  QPointer<QAbstractScrollArea> scroller_;
  QWidget* legend_ = nullptr;
  QWidget* pie_ = nullptr;
};

}  // namespace norvel
