#include "app/features/stat_charts/stat_graph_card.h"

#include "app/core/async/clock.h"
#include "app/core/async/plugin_module.h"
#include "app/core/async/task_helpers.h"
#include "app/features/stat_charts/stat_chart_plot.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvel {

using namespace td_api;

namespace {

constexpr int kChartHeight = 200;
constexpr int kNearBuildDelayMs = 50;
constexpr int kDot = 10;
constexpr int kLegendGap = 12;

// A legend or pie value that is not text, as text: whole numbers without decimals.
QString jsonText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Double: {
      const double d = value.toDouble();
      if (std::floor(d) == d && std::abs(d) < 9e15) return QString::number(static_cast<qint64>(d));
      return QString::number(d);
    }
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
      return QStringLiteral("null");
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
      break;
  }
  return {};
}

// "types", "names" and "colors": an object, or absent/null for none; anything else is unreadable.
std::optional<QJsonObject> mapOf(const QJsonObject& root, QLatin1StringView key) {
  const QJsonValue value = root.value(key);
  if (value.isUndefined() || value.isNull()) return QJsonObject{};
  if (!value.isObject()) return std::nullopt;
  return value.toObject();
}

// The series list of a legend (wrapping entries) or of a share chart (one row per series with
// its total at the end), painted from the theme.
class SeriesList final : public QWidget {
 public:
  SeriesList(bool pie, QWidget* parent) : QWidget(parent), pie_(pie) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void setData(const ChartData* data) {
    data_ = data;
    updateGeometry();
    update();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layoutFor(width, nullptr); }
  QSize sizeHint() const override { return {width() > 0 ? width() : 320, heightForWidth(width() > 0 ? width() : 320)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 320)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    layoutFor(width(), &p);
  }

 private:
  int layoutFor(int width, QPainter* p) const {
    if (data_ == nullptr || data_->series.empty()) return 0;
    const Theme& theme = themeOf(this);
    const QFont font = theme.font(pie_ ? 14.0 : 12.0);
    const QFontMetrics metrics(font);
    if (p) p->setFont(font);
    const int line = metrics.height();
    if (pie_) {
      const int rowHeight = std::max(line, kDot) + 12;
      for (std::size_t i = 0; i < data_->series.size(); ++i) {
        if (!p) continue;
        const ChartSeries& s = data_->series[i];
        const QRect row(0, static_cast<int>(i) * rowHeight, width, rowHeight);
        const QString total = compactNumber(data_->total(i));
        const int totalWidth = metrics.horizontalAdvance(total);
        p->setPen(Qt::NoPen);
        p->setBrush(s.color);
        p->drawEllipse(QRectF(0, row.center().y() - kDot / 2.0, kDot, kDot));
        p->setPen(theme.text);
        const QRect nameBox(kDot + 12, row.y(), width - kDot - 24 - totalWidth, rowHeight);
        p->drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                    metrics.elidedText(s.name, Qt::ElideRight, nameBox.width()));
        p->drawText(QRect(width - totalWidth, row.y(), totalWidth, rowHeight), Qt::AlignVCenter | Qt::AlignRight,
                    total);
      }
      return static_cast<int>(data_->series.size()) * rowHeight;
    }
    int x = 0;
    int y = 0;
    const int rowHeight = std::max(line, kDot) + 4;
    for (const ChartSeries& s : data_->series) {
      // The whole name's width rounded up: the rounded advance can be a fraction short of the
      // text, which would elide a name that fits.
      const int fullWidth = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(s.name)));
      const int nameWidth = std::min(fullWidth, std::max(0, width - kDot - 6));
      const int entry = kDot + 6 + nameWidth;
      if (x > 0 && x + entry > width) {
        x = 0;
        y += rowHeight;
      }
      if (p) {
        p->setPen(Qt::NoPen);
        p->setBrush(s.color);
        p->drawEllipse(QRectF(x, y + (rowHeight - kDot) / 2.0, kDot, kDot));
        p->setPen(theme.secondaryText);
        p->drawText(QRect(x + kDot + 6, y, nameWidth, rowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                    nameWidth >= fullWidth ? s.name : metrics.elidedText(s.name, Qt::ElideRight, nameWidth));
      }
      x += entry + kLegendGap;
    }
    return y + rowHeight;
  }

  bool pie_;
  const ChartData* data_ = nullptr;
};

// The view of a chart built and not painted yet (UI thread only): while it is shown, a card whose
// chart is on screen too waits until its empty place has painted (eventFilter), so a page of
// several charts shows its first frame with one chart instead of waiting for all of them.
QPointer<QWidget> chartAwaitingPaint;

// Whether the x column holds times (milliseconds since 1970) rather than plain positions.
bool holdsTimes(const ChartData& data) { return !data.x.empty() && data.x.front() > 1e11 && data.x.size() >= 2; }

// The step of the value marks: of 1, 2 and 5 times a power of ten (2.5 too from 25 up; 1 at
// least for `whole` values), the smallest whose four steps from `low` rounded down to it reach
// `high`, so that the marks read as round numbers rather than quarters of the largest value.
double markStep(double low, double high, bool whole) {
  const double quarter = (high - low) / 4.0;
  double magnitude = std::pow(10.0, std::floor(std::log10(quarter)));
  if (whole) magnitude = std::max(magnitude, 1.0);
  // Three powers of ten always reach; spans too wide to hold a number keep the plain quarter.
  for (int round = 0; round < 3; ++round, magnitude *= 10) {
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
      if (factor == 2.5 && magnitude < 10) continue;
      const double step = factor * magnitude;
      if (std::floor(low / step) * step + 4 * step >= high * (1 - 1e-9)) return step;
    }
  }
  return quarter;
}

}  // namespace

std::optional<ChartData> ChartData::parse(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject root = document.object();
  const auto types = mapOf(root, QLatin1StringView("types"));
  const auto names = mapOf(root, QLatin1StringView("names"));
  const auto colors = mapOf(root, QLatin1StringView("colors"));
  if (!types || !names || !colors) return std::nullopt;
  ChartData data;
  for (auto it = types->begin(); it != types->end(); ++it) {
    if (!it.value().isString()) return std::nullopt;
    if (it.value().toString() == u"pie") data.isPie = true;
  }
  if (root.value(QLatin1StringView("pie")) == QJsonValue(true)) data.isPie = true;
  const QJsonValue columns = root.value(QLatin1StringView("columns"));
  if (!columns.isUndefined() && !columns.isNull() && !columns.isArray()) return std::nullopt;
  for (const QJsonValue& column : columns.toArray()) {
    if (!column.isArray()) return std::nullopt;
    const QJsonArray values = column.toArray();
    if (values.isEmpty()) continue;
    if (!values.first().isString()) return std::nullopt;
    const QString id = values.first().toString();
    std::vector<double> numbers;
    numbers.reserve(static_cast<std::size_t>(values.size() - 1));
    for (qsizetype i = 1; i < values.size(); ++i) {
      if (!values[i].isDouble()) return std::nullopt;
      numbers.push_back(values[i].toDouble());
    }
    if (types->value(id).toString() == u"x") {
      data.x = std::move(numbers);
      continue;
    }
    ChartSeries series;
    series.name = names->contains(id) ? jsonText(names->value(id)) : id;
    series.color = color(colors->contains(id) ? jsonText(colors->value(id)) : QString());
    series.values = std::move(numbers);
    data.series.push_back(std::move(series));
  }
  return data;
}

QColor ChartData::color(const QString& text) {
  const QColor fallback(0x21, 0x96, 0xF3);
  const qsizetype hash = text.lastIndexOf(u'#');
  if (hash < 0) return fallback;
  const QString digits = text.mid(hash + 1);
  if (digits.size() != 6) return fallback;
  for (const QChar c : digits) {
    const char16_t u = c.unicode();
    const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    if (!hex) return fallback;
  }
  bool ok = false;
  const uint rgb = digits.toUInt(&ok, 16);
  if (!ok) return fallback;
  return QColor(static_cast<int>((rgb >> 16) & 0xff), static_cast<int>((rgb >> 8) & 0xff),
                static_cast<int>(rgb & 0xff));
}

double ChartData::total(std::size_t index) const {
  if (index >= series.size()) return 0;
  double sum = 0;
  for (double v : series[index].values) sum += v;
  return sum;
}

QString compactNumber(double x) {
  const double a = std::abs(x);
  if (a >= 1'000'000) return QString::number(x / 1'000'000, 'f', 1) + u'M';
  if (a >= 10'000) return QString::number(x / 1'000, 'f', 1) + u'K';
  if (std::floor(x) == x) return QString::number(x, 'f', 0);
  return QString::number(x, 'f', 1);
}

StatGraphCard::StatGraphCard(std::int64_t chatId, QString title, std::shared_ptr<const StatisticalGraph> graph,
                             QWidget* parent)
    : QWidget(parent), chatId_(chatId), title_(std::move(title)), graph_(std::move(graph)) {
  setObjectName(QStringLiteral("statGraphCard"));
  if (const auto* data = td_api::as<StatisticalGraphData>(graph_.get())) {
    zoomToken_ = QString::fromStdString(data->zoomToken);
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  back_ = new QToolButton(this);
  back_->setObjectName(QStringLiteral("graph_back"));
  back_->setAutoRaise(true);
  back_->setIconSize(QSize(20, 20));
  back_->setFixedSize(28, 28);
  back_->setVisible(false);
  connect(back_, &QToolButton::clicked, this, [this] {
    zoomed_.reset();
    showData();
  });
  header->addWidget(back_);
  heading_ = new Label(title_, this);
  heading_->setTextFormat(Qt::PlainText);
  heading_->setObjectName(QStringLiteral("graph_title"));
  heading_->setWordWrap(true);
  header->addWidget(heading_, 1);
  column->addLayout(header);

  spinner_ = new BusySpinner(this);
  spinner_->setFixedHeight(kChartHeight);
  column->addWidget(spinner_);

  // The chart's place: as tall as the chart, so the page keeps its length while charts of cards
  // further down are not built yet.
  plot_ = new QWidget(this);
  plot_->setObjectName(QStringLiteral("graph_plot"));
  plot_->setFixedHeight(kChartHeight);
  plot_->setVisible(false);
  auto* plotLayout = new QVBoxLayout(plot_);
  plotLayout->setContentsMargins(0, 0, 0, 0);
  plot_->installEventFilter(this);
  column->addWidget(plot_);
  legend_ = new SeriesList(false, this);
  legend_->setObjectName(QStringLiteral("graph_legend"));
  legend_->setVisible(false);
  column->addWidget(legend_);
  pie_ = new SeriesList(true, this);
  pie_->setObjectName(QStringLiteral("graph_totals"));
  pie_->setVisible(false);
  column->addWidget(pie_);

  followTheme(this, [this](const Theme&) { applyTheme(); });
  followTexts(this, [this] {
    if (state_ == State::Lines) showData();
  });
}

StatGraphCard::~StatGraphCard() = default;

QWidget* StatGraphCard::chartView() const { return chart_ != nullptr ? chart_->widget() : nullptr; }

void StatGraphCard::applyTheme() {
  const Theme& theme = themeOf(this);
  heading_->setFont(theme.font(15, 600));
  setInk(heading_, Ink::Text);
  back_->setIcon(icon(Icon::Back, theme.text, 20));
  if (chart_ != nullptr) {
    chart_->setLook({theme.card.background.isValid() ? theme.card.background : theme.raised, theme.divider.color,
                     theme.hint, theme.font(11)});
  }
  update();
}

void StatGraphCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.card.background.isValid() ? theme.card.background : theme.raised);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.card.radius, theme.card.radius);
}

void StatGraphCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) {
    buildChartWhenNear();
    return;
  }
  started_ = true;
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
      scroller_ = area;
      break;
    }
  }
  if (scroller_ != nullptr) {
    // Scrolling moves the page, not the card; a taller window shows more of it.
    connect(scroller_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildChartWhenNear(); });
    scroller_->viewport()->installEventFilter(this);
  }
  spawn(resolve(graph_), "statistics graph");
}

void StatGraphCard::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  buildChartWhenNear();
}

void StatGraphCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  buildChartWhenNear();
}

StatGraphCard::Nearness StatGraphCard::nearness() const {
  if (scroller_ == nullptr) return Nearness::Shown;
  const QWidget* view = scroller_->viewport();
  if (!isVisibleTo(scroller_)) return Nearness::Far;
  // A page not yet given its full height has its cards squeezed together near the top: judge
  // once it has it (the cards move then).
  if (const auto* area = qobject_cast<const QScrollArea*>(scroller_.data());
      area != nullptr && area->widget() != nullptr) {
    const QWidget* page = area->widget();
    if (page->layout() != nullptr && page->height() < page->layout()->minimumSize().height()) return Nearness::Far;
  }
  const QRect place(plot_->mapTo(view, QPoint(0, 0)), plot_->size());
  if (place.intersects(view->rect())) return Nearness::Shown;
  const int reach = view->height() / 2;
  return place.intersects(view->rect().adjusted(0, -reach, 0, reach)) ? Nearness::Near : Nearness::Far;
}

void StatGraphCard::buildChartWhenNear() {
  if (state_ != State::Lines || chart_ != nullptr) return;
  const Nearness where = nearness();
  if (where == Nearness::Far) return;
  if (where == Nearness::Near) {
    // Not on screen yet: built a little later, once the page that is opening or scrolling has
    // painted.
    if (!buildQueued_) {
      buildQueued_ = true;
      QTimer::singleShot(kNearBuildDelayMs, this, [this] {
        buildQueued_ = false;
        if (state_ == State::Lines && chart_ == nullptr && nearness() != Nearness::Far) buildChart();
      });
    }
    return;
  }
  // Another chart is built for the coming frame: this one follows once its place has painted.
  if (chartAwaitingPaint != nullptr && chartAwaitingPaint->isVisible()) return;
  // A page opening is laid out several times over, and a card further down can be on screen in
  // one of those passes and below it in the last: of the charts on screen now, the topmost is
  // the one built for the coming frame.
  StatGraphCard* first = this;
  if (scroller_ != nullptr) {
    const QWidget* view = scroller_->viewport();
    for (StatGraphCard* other : scroller_->findChildren<StatGraphCard*>()) {
      if (other == first || other->scroller_ != scroller_ || other->state_ != State::Lines ||
          other->chart_ != nullptr) {
        continue;
      }
      if (other->mapTo(view, QPoint(0, 0)).y() < first->mapTo(view, QPoint(0, 0)).y() &&
          other->nearness() == Nearness::Shown) {
        first = other;
      }
    }
  }
  // Claimed before building: adding the chart lays the page out again, which moves the other
  // cards, and each of them would otherwise build its own chart for the same frame.
  chartAwaitingPaint = first->plot_;
  first->buildChart();
  chartAwaitingPaint = first->chart_ != nullptr ? first->chart_->viewport() : nullptr;
}

void StatGraphCard::buildChart() {
  const ChartData* shown = zoomed_ ? &*zoomed_ : data_ ? &*data_ : nullptr;
  if (shown == nullptr) return;
  chart_ = makeStatChartPlot(plot_);
  if (chart_ == nullptr) return;
  chart_->viewport()->installEventFilter(this);
  plot_->layout()->addWidget(chart_->widget());
  chart_->widget()->show();
  fillChart(*shown);
}

QCoro::Task<void> StatGraphCard::resolve(std::shared_ptr<const StatisticalGraph> graph) {
  if (const auto* data = td_api::as<StatisticalGraphData>(graph.get())) {
    data_ = ChartData::parse(QByteArray::fromStdString(data->jsonData));
    if (!data_ || data_->series.empty()) {
      fail();
    } else {
      showData();
    }
    co_return;
  }
  const auto* async = td_api::as<StatisticalGraphAsync>(graph.get());
  AppScope* scope = AppScope::of(this);
  if (async == nullptr || scope == nullptr) {
    fail();
    co_return;
  }
  QPointer<QWidget> self(this);
  auto fetching = fetch(scope->container().read(accountProvider), QString::fromStdString(async->token), 0, true);
  std::optional<ChartData> fetched = co_await fetching;
  if (!isStillShown(self)) co_return;
  data_ = std::move(fetched);
  if (!data_ || data_->series.empty()) {
    fail();
  } else {
    showData();
  }
}

QCoro::Task<std::optional<ChartData>> StatGraphCard::fetch(std::shared_ptr<TelegramAccount> account, QString token,
                                                           double x, bool retry) {
  if (!account) co_return std::nullopt;
  QPointer<QWidget> self(this);
  Clock& clock = AppScope::of(this)->clock();
  int delay = kFirstRetryMs;
  for (;;) {
    std::shared_ptr<const StatisticalGraph> answer;
    try {
      auto sending = account->send(GetStatisticalGraph(chatId_, token.toStdString(), static_cast<std::int64_t>(x)));
      answer = co_await sending;
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!asTdFailure(failure)) std::rethrow_exception(failure);
      co_return std::nullopt;
    }
    if (!isStillShown(self)) co_return std::nullopt;
    if (const auto* data = td_api::as<StatisticalGraphData>(answer.get())) {
      co_return ChartData::parse(QByteArray::fromStdString(data->jsonData));
    }
    const auto* again = td_api::as<StatisticalGraphAsync>(answer.get());
    // TDLib may still be computing the graph: ask again a few times, each after a longer wait,
    // rather than keep a spinner that nothing will ever end.
    if (again == nullptr || !retry || retries_ >= kMaxRetries) co_return std::nullopt;
    ++retries_;
    token = QString::fromStdString(again->token);
    auto waiting = sleepFor(clock, std::chrono::milliseconds(delay));
    co_await waiting;
    if (!isStillShown(self)) co_return std::nullopt;
    delay *= 2;
  }
}

QCoro::Task<void> StatGraphCard::zoomAt(double x) {
  AppScope* scope = AppScope::of(this);
  if (zoomToken_.isEmpty() || zoomed_ || zooming_ || scope == nullptr) co_return;
  QPointer<QWidget> self(this);
  zooming_ = true;
  auto fetching = fetch(scope->container().read(accountProvider), zoomToken_, x, false);
  std::optional<ChartData> fetched = co_await fetching;
  if (!isStillShown(self)) co_return;
  zooming_ = false;
  // A zoom that cannot be had leaves the whole graph in place.
  if (!fetched || fetched->series.empty()) co_return;
  zoomed_ = std::move(fetched);
  showData();
}

std::optional<double> StatGraphCard::xAt(QPoint at) const {
  const ChartData* shown = zoomed_ ? &*zoomed_ : data_ ? &*data_ : nullptr;
  if (shown == nullptr || shown->x.empty() || shown->isPie || chart_ == nullptr) return std::nullopt;
  const std::optional<double> value = chart_->xAt(at);
  if (!value) return std::nullopt;
  const auto nearest = std::min_element(shown->x.begin(), shown->x.end(), [&](double a, double b) {
    return std::abs(a - *value) < std::abs(b - *value);
  });
  return *nearest;
}

bool StatGraphCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == plot_) {
    // Painted on screen without its chart (another chart was built for the same frame, or a
    // page laid out in an unusual way): build it now rather than leave the place empty.
    if (event->type() == QEvent::Paint && state_ == State::Lines && chart_ == nullptr && !buildQueued_) {
      buildQueued_ = true;
      QTimer::singleShot(0, this, [this] {
        buildQueued_ = false;
        if (state_ == State::Lines && chart_ == nullptr) buildChart();
      });
    }
    return QWidget::eventFilter(watched, event);
  }
  if (scroller_ != nullptr && watched == scroller_->viewport()) {
    if (event->type() == QEvent::Resize) buildChartWhenNear();
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() == QEvent::Paint && watched == chartAwaitingPaint) chartAwaitingPaint = nullptr;
  if (chart_ != nullptr && watched == chart_->viewport() && event->type() == QEvent::MouseButtonRelease && canZoom() &&
      !zoomed_) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      if (const auto x = xAt(mouse->position().toPoint())) spawn(zoomAt(*x), "zoom a statistics graph");
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void StatGraphCard::fail() {
  state_ = State::Failed;
  setVisible(false);
  Q_EMIT resolved();
}

void StatGraphCard::showData() {
  const ChartData* shown = zoomed_ ? &*zoomed_ : data_ ? &*data_ : nullptr;
  if (shown == nullptr) return;
  spinner_->setVisible(false);
  back_->setVisible(zoomed_.has_value());
  static_cast<SeriesList*>(legend_)->setData(shown->isPie ? nullptr : shown);
  static_cast<SeriesList*>(pie_)->setData(shown->isPie ? shown : nullptr);
  pie_->setVisible(shown->isPie);
  legend_->setVisible(!shown->isPie);
  plot_->setVisible(!shown->isPie);
  const State before = state_;
  state_ = shown->isPie ? State::Pie : State::Lines;
  if (!shown->isPie) {
    if (chart_ != nullptr) {
      fillChart(*shown);
    } else {
      buildChartWhenNear();
    }
  }
  updateGeometry();
  if (before == State::Waiting) Q_EMIT resolved();
}

void StatGraphCard::fillChart(const ChartData& shown) {
  const bool times = holdsTimes(shown);
  double low = 0;
  double high = 0;
  bool whole = true;
  double xLow = std::numeric_limits<double>::max();
  double xHigh = std::numeric_limits<double>::lowest();
  std::vector<StatChartLine> lines;
  for (const ChartSeries& s : shown.series) {
    StatChartLine line{s.name, s.color, {}};
    line.points.reserve(static_cast<qsizetype>(s.values.size()));
    for (std::size_t j = 0; j < s.values.size(); ++j) {
      const double px = j < shown.x.size() ? shown.x[j] : static_cast<double>(j);
      line.points.append(QPointF(px, s.values[j]));
      whole = whole && s.values[j] == std::floor(s.values[j]);
      low = std::min(low, s.values[j]);
      high = std::max(high, s.values[j]);
      xLow = std::min(xLow, px);
      xHigh = std::max(xHigh, px);
    }
    lines.push_back(std::move(line));
  }
  if (xLow > xHigh) xLow = 0, xHigh = 1;
  if (xLow == xHigh) xHigh = xLow + 1;
  StatChartAxes axes;
  axes.times = times;
  // Hours for a graph of a day or two, days otherwise.
  axes.timeFormat = xHigh - xLow <= 2.0 * 86'400'000 ? QStringLiteral("HH:mm") : QStringLiteral("d MMM");
  axes.xLow = xLow;
  axes.xHigh = xHigh;
  // The value axis writes its marks short, as the value cells do.
  if (high <= low) high = low + 1;
  const double step = markStep(low, high, whole);
  low = std::floor(low / step) * step;
  high = low + 4 * step;
  axes.yLow = low;
  axes.yHigh = high;
  for (int i = 0; i <= 4; ++i) {
    const double v = low + step * i;
    axes.yMarks.emplace_back(compactNumber(std::round(v * 10) / 10) + QString(i, QChar(0x200B)), v);
  }
  axes.locale = QLocale(stringsOf(this).languageCode());
  chart_->show(lines, axes);
  applyTheme();
}

namespace {

CreateStatChartPlot loadChartModule() {
  const PluginModule module = loadPluginModule(
      pluginModulePaths(reinterpret_cast<const void*>(&makeStatChartPlot), QStringLiteral("stat_chart_engine.so")),
      kCreateStatChartPlotSymbol, {"statistics", "chart module"});
  return reinterpret_cast<CreateStatChartPlot>(module.symbol);
}

}  // namespace

StatChartPlot* makeStatChartPlot(QWidget* parent) {
  static const CreateStatChartPlot create = loadChartModule();
  return create != nullptr ? create(parent) : nullptr;
}

}  // namespace norvel

#include "moc_stat_graph_card.cpp"
