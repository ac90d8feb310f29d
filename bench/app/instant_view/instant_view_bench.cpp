// The instant view's page column on a page of 500 mixed blocks (paragraphs with nested styles,
// lists, a 20 x 6 table, quotes, 40 photos without files, headers, dividers), offscreen:
//  - layout: the first layout of every block at 400 px (bound: under 50 ms);
//  - relayout: the same page laid out again after a resize to 360 px (bound: under 50 ms);
//  - scroll: the column scrolled from top to bottom in steps of 40 px, one repaint per step
//    (bound: at least 60 frames a second).
// The baseline, measured in the same run, is a bare QTextLayout of every block's plain text in
// the body font, built and laid out at the same widths, and a bare widget painting those layouts
// that are in sight over the same scroll; "ratio" is the column's time over the bare one. Both
// run after a small page warmed the fonts; the layouts are the median of 7 fresh rounds.
// Run: scripts/netless build/bench/instant_view_bench (QT_QPA_PLATFORM=offscreen by default)
#include "app/features/instant_view/page_column.h"
#include "app/widgets/ui_theme.h"
#include "bench/support/frame_times.h"
#include "fixtures/instant_view_article.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace norvel;

constexpr int kBlocks = 500;

// A bare page: one QTextLayout per string, laid out one under another.
struct BarePage {
  std::vector<std::unique_ptr<QTextLayout>> layouts;
  std::vector<double> tops;
  double height = 0;

  explicit BarePage(const QStringList& texts, const QFont& font) {
    for (const QString& text : texts) {
      auto layout = std::make_unique<QTextLayout>(text, font);
      layout->setCacheEnabled(true);
      layouts.push_back(std::move(layout));
    }
  }
  void layout(double width) {
    tops.clear();
    double y = 0;
    for (auto& layout : layouts) {
      tops.push_back(y);
      layout->beginLayout();
      double h = 0;
      for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, h));
        h += line.height();
      }
      layout->endLayout();
      y += h + 10;
    }
    height = y;
  }
};

class BareView final : public QWidget {
 public:
  explicit BareView(BarePage& page) : page_(page) {}
  int offset = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    for (std::size_t i = 0; i < page_.layouts.size(); ++i) {
      const double top = page_.tops[i] - offset;
      if (top > height()) break;
      if (top + page_.layouts[i]->boundingRect().height() < 0) continue;
      page_.layouts[i]->draw(&p, QPointF(16, top));
    }
  }

 private:
  BarePage& page_;
};

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const auto page = std::dynamic_pointer_cast<const td_api::WebPageInstantView>(
      td_api::ConvertExtensions::toTdObject(fixtures::mixedPage(kBlocks)));
  if (page == nullptr) {
    std::fprintf(stderr, "the page does not decode\n");
    return 1;
  }
  // The baseline's strings: each block's text as plain text (table cells one per string).
  QStringList texts;
  for (const auto& block : page->blocks) {
    const QString json = QString::fromStdString(block->toJson().dump());
    // The texts of the JSON's "text" keys, in order: the strings the blocks draw.
    QString joined;
    for (qsizetype at = json.indexOf(QStringLiteral("\"text\":\"")); at >= 0;
         at = json.indexOf(QStringLiteral("\"text\":\""), at + 1)) {
      const qsizetype start = at + 8;
      const qsizetype end = json.indexOf(QLatin1Char('"'), start);
      joined += json.mid(start, end - start);
    }
    texts.append(joined);
  }

  // A small page first, as the program has drawn its home and a chat before any instant view:
  // the fonts are loaded and the glyph caches warm, for the column and the baseline alike.
  {
    const auto warm = std::dynamic_pointer_cast<const td_api::WebPageInstantView>(
        td_api::ConvertExtensions::toTdObject(fixtures::mixedPage(20)));
    PageColumn column(nullptr);
    column.resize(432, 800);
    column.show();
    column.setPage(warm->blocks, false);
    column.layoutNow();
    QImage frame(column.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    column.viewport()->render(&frame);
  }

  // Layout at 400 px (building every block's layout included), then a resize to 360 px, on a
  // fresh column each round; the baseline builds and lays out its bare layouts the same way.
  constexpr int kRounds = 7;
  bench::FrameTimes layouts, relayouts, bareLayouts, bareRelayouts;
  std::unique_ptr<PageColumn> column;
  QFont font;
  QElapsedTimer timer;
  std::unique_ptr<BarePage> bareKept;
  for (int round = 0; round < kRounds; ++round) {
    column = std::make_unique<PageColumn>(nullptr);
    column->resize(400 + 2 * int(PageColumn::kMarginX), 800);
    column->show();
    font = themeOf(column.get()).font(themeOf(column.get()).typography.bodyLarge);
    column->setPage(page->blocks, false, QStringLiteral("12.3K views"));
    timer.start();
    column->layoutNow();
    layouts.ms.push_back(msSince(timer));
    timer.restart();
    column->resize(360 + 2 * int(PageColumn::kMarginX), 800);
    column->layoutNow();
    relayouts.ms.push_back(msSince(timer));

    timer.restart();
    auto bare = std::make_unique<BarePage>(texts, font);
    bare->layout(400);
    bareLayouts.ms.push_back(msSince(timer));
    timer.restart();
    bare->layout(360);
    bareRelayouts.ms.push_back(msSince(timer));
    bareKept = std::move(bare);
  }
  BarePage& bare = *bareKept;
  const double layoutMs = layouts.percentile(0.5);
  const double relayoutMs = relayouts.percentile(0.5);
  const double bareLayoutMs = bareLayouts.percentile(0.5);
  const double bareRelayoutMs = bareRelayouts.percentile(0.5);

  // Scrolling top to bottom, one repaint per 40 px step.
  bench::FrameTimes frames;
  QScrollBar* bar = column->verticalScrollBar();
  // Each frame is painted into an image of the viewport's size, as the window system would.
  QImage frame(column->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  column->viewport()->render(&frame);  // glyphs rasterised before the timing
  for (int y = 0; y <= bar->maximum(); y += 40) {
    bar->setValue(y);
    timer.restart();
    column->viewport()->render(&frame);
    frames.ms.push_back(msSince(timer));
  }
  bench::FrameTimes bareFrames;
  {
    BareView view(bare);
    view.resize(column->viewport()->size());
    view.render(&frame);
    for (int y = 0; y <= int(bare.height); y += 40) {
      view.offset = y;
      timer.restart();
      view.render(&frame);
      bareFrames.ms.push_back(msSince(timer));
    }
  }

  std::printf("instant view page: %d blocks, %.0f px tall at 360 px\n", kBlocks, column->contentHeight());
  std::printf("layout at 400 px:   median %7.2f ms of %d (bound 50), worst %.2f; bare %6.2f ms; ratio %.2f\n", layoutMs,
              kRounds, layouts.percentile(1), bareLayoutMs, layoutMs / std::max(0.001, bareLayoutMs));
  std::printf("relayout at 360 px: median %7.2f ms of %d (bound 50), worst %.2f; bare %6.2f ms; ratio %.2f\n",
              relayoutMs, kRounds, relayouts.percentile(1), bareRelayoutMs,
              relayoutMs / std::max(0.001, bareRelayoutMs));
  std::printf(
      "scroll: %zu frames, %.0f fps (bound 60), p95 %.2f ms, p99 %.2f ms; bare %.0f fps; mean frame ratio %.2f\n",
      frames.ms.size(), frames.fps(), frames.percentile(0.95), frames.percentile(0.99), bareFrames.fps(),
      frames.mean() / std::max(0.001, bareFrames.mean()));
  const bool met = layoutMs < 50 && relayoutMs < 50 && frames.fps() >= 60;
  std::printf("%s\n", met ? "within the bounds" : "OUTSIDE THE BOUNDS");
  return met ? 0 : 1;
}
