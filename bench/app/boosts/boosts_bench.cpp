// The boost and revenue screens, offscreen, at 1280x800, over the TDLib stand-in.
//
// Boosts page: the three answers of its load held until the page is shown, then handed over; the
// time until the 100 boost rows are built and the first frame is painted, against a bare
// QListWidget of 100 texts made, filled and painted in the same run ("ratio" is the page's time
// over the bare one).
//
// Revenue page: a channel's page made and shown with its answers (two graphs of 30 days on the
// TON part and one on the star part) at hand, the event loop run turn by turn: the time until
// the first frame that paints a graph, and until every graph on screen has been painted, each
// against the bare list again.
//
// Graph redraw: the page's first graph card's window resized by 4 pixels a frame, 120 frames,
// each painted; frames a second against a bare widget of the same size resized the same way.
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/features/boosts/boost_list.h"
#include "app/features/boosts/chat_boosts_screen.h"
#include "app/features/boosts/revenue_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "bench/support/stand_in_pump.h"
#include "fixtures/boosts_fixture.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace {

using namespace norvel;
namespace si = stand_in;
using bench::pump;
using bench::quiet;
using si::Json;

constexpr int kBoosts = 100;
constexpr int kFrames = 120;
constexpr std::int64_t kChannel = -100500;

double msSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Thirty days of two lines, as the tests' revenue pages show them.
Json graph() { return fixtures::BoostsFixture::lineGraph(1'700'000'000'000LL); }

Json boosts() {
  Json list = Json::array();
  for (int i = 0; i < kBoosts; ++i) {
    list.push_back({{"@type", "chatBoost"},
                    {"id", std::to_string(i)},
                    {"count", 1 + i % 3},
                    {"source", {{"@type", "chatBoostSourcePremium"}, {"user_id", 10 + i % 5}}},
                    {"start_date", 0},
                    {"expiration_date", 1'800'000'000}});
  }
  return {{"@type", "foundChatBoosts"}, {"total_count", kBoosts}, {"boosts", list}, {"next_offset", ""}};
}

void script(si::TdStandIn& s) {
  s.on("getChatBoostFeatures").answer({{"@type", "chatBoostFeatures"}, {"features", Json::array()}});
  s.on("getChatBoostStatus")
      .answer({{"@type", "chatBoostStatus"},
               {"boost_url", ""},
               {"applied_slot_ids", Json::array()},
               {"level", 3},
               {"gift_code_boost_count", 0},
               {"boost_count", 100},
               {"current_level_boost_count", 50},
               {"next_level_boost_count", 150},
               {"premium_member_count", 0},
               {"premium_member_percentage", 0.0},
               {"prepaid_giveaways", Json::array()}});
  s.on("getPremiumGiveawayPaymentOptions")
      .answer({{"@type", "premiumGiveawayPaymentOptions"}, {"options", Json::array()}});
  const Json amount = {{"@type", "starAmount"}, {"star_count", 120}, {"nanostar_count", 0}};
  s.on("getChatRevenueStatistics")
      .answer({{"@type", "chatRevenueStatistics"},
               {"revenue_by_hour_graph", graph()},
               {"revenue_graph", graph()},
               {"revenue_amount",
                {{"@type", "chatRevenueAmount"},
                 {"cryptocurrency", "TON"},
                 {"total_amount", 5'000'000'000},
                 {"balance_amount", 0},
                 {"available_amount", 1'000'000'000},
                 {"withdrawal_enabled", true}}},
               {"usd_rate", 0.0}});
  s.on("getChatRevenueTransactions")
      .answer({{"@type", "chatRevenueTransactions"},
               {"gram_amount", 0},
               {"transactions", Json::array()},
               {"next_offset", ""}});
  s.on("getStarRevenueStatistics")
      .answer({{"@type", "starRevenueStatistics"},
               {"revenue_by_day_graph", graph()},
               {"status",
                {{"@type", "starRevenueStatus"},
                 {"total_amount", amount},
                 {"current_amount", amount},
                 {"available_amount", amount},
                 {"withdrawal_enabled", true},
                 {"next_withdrawal_in", 0}}},
               {"usd_rate", 0.0}});
}

// Watches the frames of the window a page is shown in: each update of the window is handled
// inside the filter, so the time after it is the moment that frame was painted. Remembers the
// first frame in which a chart was painted and which charts any frame painted.
class FrameWatch final : public QObject {
 public:
  FrameWatch(QWidget* page, const QElapsedTimer& timer) : page_(page), timer_(timer) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~FrameWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

  // Whether a chart was painted in the place `plot` (a graph card's plot area).
  bool painted(const QWidget* plot) const { return painted_.contains(plot); }
  double firstChartFrameMs() const { return firstChart_; }
  double lastFrameMs() const { return last_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && inFrame_) {
      // A chart is a graphics view in its card's plot area; what it paints is its viewport.
      if (auto* chart = qobject_cast<QGraphicsView*>(watched->parent());
          chart != nullptr && chart->parentWidget() != nullptr) {
        painted_.insert(chart->parentWidget());
        chartInFrame_ = true;
      }
      return false;
    }
    if (event->type() != QEvent::UpdateRequest || inFrame_ || page_ == nullptr) return false;
    QWidget* window = page_->window();
    if (watched != window && watched != window->windowHandle()) return false;
    inFrame_ = true;
    chartInFrame_ = false;
    watched->event(event);
    inFrame_ = false;
    last_ = msSince(timer_);
    if (chartInFrame_ && firstChart_ < 0) firstChart_ = last_;
    return true;
  }

 private:
  QPointer<QWidget> page_;
  const QElapsedTimer& timer_;
  bool inFrame_ = false;
  bool chartInFrame_ = false;
  QSet<const QWidget*> painted_;
  double firstChart_ = -1;
  double last_ = -1;
};

// A bare list of `rows` texts made, filled, shown and painted; its time.
double bareList(QSize size, int rows) {
  QElapsedTimer timer;
  timer.start();
  QListWidget list;
  for (int i = 0; i < rows; ++i) list.addItem(QStringLiteral("Boost %1 \u00B7 until 15.01.27").arg(i));
  list.resize(size);
  list.show();
  pump();
  list.viewport()->repaint();
  return msSince(timer);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  test::StandInAccounts td;
  si::ScriptedAccount scripted;
  scripted.me = si::user({.id = 1, .firstName = "Anvar"});
  for (int i = 0; i < 5; ++i)
    scripted.users.push_back(si::user({.id = 10 + i, .firstName = "Member " + std::to_string(i)}));
  scripted.chats = {si::chat({.id = kChannel, .type = si::chatTypeSupergroup(500, true), .title = "News", .order = 5})};
  std::shared_ptr<TelegramAccount> account = td.startSignedIn(scripted);
  for (const Json& chat : scripted.chats) test::StandInAccounts::apply(*account, si::updateNewChat(chat));
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  script(standIn);
  standIn.on("getChatBoosts").hold();
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  const QSize size(1280, 800);

  // Boosts page.
  bench::BenchWindow window(container, td.clock);
  auto* page = new ChatBoostsScreen(container, kChannel, nullptr);
  window.show(page, size);
  quiet(td);
  const auto asked = standIn.requests(0, "getChatBoosts");
  if (asked.empty()) {
    std::printf("the boosts page asked for no boosts\n");
    return 1;
  }
  QElapsedTimer timer;
  timer.start();
  standIn.reply(asked.front(), boosts());
  while (page->boostList()->rows()->rowCount() < kBoosts && timer.elapsed() < 10000) {
    test::StandInAccounts::settle();
    pump();
  }
  page->repaint();
  const double boostsMs = msSince(timer);
  const int rows = page->boostList()->rows()->rowCount();
  const double bareMs = bareList(size, kBoosts);
  std::printf(
      "boosts page: %d boosts, %.2f ms from the answer to the first frame against a bare list's %.2f ms, "
      "ratio %.2f (target < 50 ms)\n",
      rows, boostsMs, bareMs, bareMs > 0 ? boostsMs / bareMs : 0.0);

  // Revenue page.
  bench::BenchWindow revenueWindow(container, td.clock);
  timer.restart();
  auto* revenue =
      new RevenueScreen(container, std::make_shared<const td_api::MessageSenderChat>(kChannel), kChannel, nullptr);
  FrameWatch frames(revenue, timer);
  revenueWindow.show(revenue, size);
  QWidget* viewport = revenue->scrollArea()->viewport();
  // Every graph whose place is on screen has its chart painted.
  const auto everyGraph = [&] {
    if (revenue->graphs().empty()) return false;
    for (StatGraphCard* card : revenue->graphs()) {
      const QWidget* plot = card->plotArea();
      const bool shown = card->isVisible() && plot->isVisible() &&
                         QRect(plot->mapTo(viewport, QPoint(0, 0)), plot->size()).intersects(viewport->rect());
      if (card->state() == StatGraphCard::State::Waiting) return false;
      if (shown && !frames.painted(plot)) return false;
    }
    return true;
  };
  // Turn by turn, each waiting for what comes next, as the program's own event loop runs.
  QTimer giveUp;
  giveUp.start(10000);
  while (!everyGraph() && giveUp.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double everyGraphMs = frames.lastFrameMs();
  const double firstChartMs = frames.firstChartFrameMs();
  if (!everyGraph()) {
    // What the page reached before the wait gave up, rather than a figure.
    int painted = 0;
    for (StatGraphCard* card : revenue->graphs()) painted += frames.painted(card->plotArea()) ? 1 : 0;
    std::printf("revenue page: gave up after 10 s with %d of %zu graphs painted (first frame with a graph: %s)\n",
                painted, revenue->graphs().size(),
                firstChartMs < 0 ? "none" : QByteArray::number(firstChartMs, 'f', 2).constData());
    return 1;
  }
  const double bareRevenueMs = bareList(size, 8);
  const auto ratio = [&](double ms) { return bareRevenueMs > 0 ? ms / bareRevenueMs : 0.0; };
  std::printf(
      "revenue page: %zu graphs, %.2f ms from making it to the first frame with a graph, %.2f ms until every "
      "graph on screen is painted, against a bare list's %.2f ms: ratios %.2f and %.2f (target < 50 ms)\n",
      revenue->graphs().size(), firstChartMs, everyGraphMs, bareRevenueMs, ratio(firstChartMs), ratio(everyGraphMs));

  // Graph redraw while resizing.
  quiet(td);
  QWidget* top = revenue->window();
  bench::FrameTimes graphFrames;
  for (int i = 0; i < kFrames; ++i) {
    const QSize next(size.width() - 4 * (i % 60), size.height());
    QElapsedTimer frame;
    frame.start();
    top->resize(next);
    pump();
    top->repaint();
    graphFrames.ms.push_back(msSince(frame));
  }
  QWidget bare;
  bare.resize(size);
  bare.show();
  pump();
  bench::FrameTimes bareFrames;
  for (int i = 0; i < kFrames; ++i) {
    QElapsedTimer frame;
    frame.start();
    bare.resize(QSize(size.width() - 4 * (i % 60), size.height()));
    pump();
    bare.repaint();
    bareFrames.ms.push_back(msSince(frame));
  }
  std::printf(
      "graph cards while resized: %d frames, %.1f fps (p95 %.2f ms) against a bare widget's %.1f fps "
      "(p95 %.2f ms), ratio %.2f (target >= 60 fps); load %s\n",
      kFrames, graphFrames.fps(), graphFrames.percentile(0.95), bareFrames.fps(), bareFrames.percentile(0.95),
      bareFrames.mean() > 0 ? graphFrames.mean() / bareFrames.mean() : 0.0, bench::loadAverage().c_str());
  return 0;
}
