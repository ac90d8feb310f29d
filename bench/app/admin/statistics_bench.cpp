// The recent actions and the statistics of a channel on the TDLib stand-in, offscreen.
//
// Recent actions: a log of 5,000 events handed out 100 a page; one pass from the top to the
// end, 24 px a frame, each frame one repaint timed, the pages asked for arriving between
// frames. Printed: the pages asked for (50 with events and the empty one that ends the log, none
// twice), whether the rows came in order without duplicates, and the frames' p50 and p99
// against a bare QListView of the same authors.
//
// Statistics: a channel page whose ten graphs have 365 points each (two to four series), from
// the answer to the laid-out, painted page (each graph parsed, the charts near the screen built),
// against the same ten JSON texts read by QJsonDocument alone and against a column of ten labels
// laid out; then the page scrolled to its end, the other charts being built on the way.
#include "app/features/admin/event_log_screen.h"
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/features/admin/statistics_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "fixtures/statistics_fixture.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;
using fixtures::StatisticsFixture;

constexpr int kEvents = 5'000;
constexpr std::int64_t kChat = 105;
constexpr std::int64_t kChannelChat = 104;
constexpr std::int64_t kNow = 1'765'000'000;
constexpr int kStatisticsRounds = 15;

void pump() {
  for (int i = 0; i < 3; ++i) {
    test::StandInAccounts::settle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EndOfTurnQueue::current().drain();
  }
}

double ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }
double cpuMs(std::clock_t since) { return 1000.0 * static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC; }

std::int64_t asInt(const si::Json& value) {
  return value.is_string() ? std::stoll(value.get<std::string>()) : value.get<std::int64_t>();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Me"});
  std::vector<std::int64_t> users;
  for (int i = 0; i < 40; ++i) {
    users.push_back(1000 + i);
    script.users.push_back(
        si::user({.id = 1000 + i, .firstName = "Member " + std::to_string(i), .lastName = "Surname"}));
  }
  script.chats = {si::chat({.id = kChat, .type = si::chatTypeSupergroup(9, false), .title = "Club"}),
                  si::chat({.id = kChannelChat, .type = si::chatTypeSupergroup(8, true), .title = "News"})};
  script.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  for (const si::Json& chat : script.chats) test::StandInAccounts::apply(*account, si::updateNewChat(chat));
  for (const si::Json& user : script.users) test::StandInAccounts::apply(*account, si::updateUser(user));
  const std::vector<si::Json> events = StatisticsFixture::makeEvents(kEvents, kNow, users, kChat);
  StatisticsFixture::installEventLog(td.standIn(), {{kChat, events}});
  const std::vector<std::int64_t> posts = {30, 20, 10};
  td.standIn().on("getChatStatistics").answer(StatisticsFixture::channelStatistics(kNow, posts, false, 365));
  test::StandInAccounts::settle();

  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  // "--statistics" runs the statistics part alone (for a profiler).
  const bool statisticsOnly = QCoreApplication::arguments().contains(QStringLiteral("--statistics"));
  if (!statisticsOnly) {
    bench::BenchWindow window(container, td.clock);
    auto* screen = new EventLogScreen(container, nullptr, kChat);
    window.show(screen, QSize(420, 800));
    pump();
    std::printf("statistics bench: recent actions of %d events, offscreen 420x800; load %s\n", kEvents,
                bench::loadAverage().c_str());
    bench::FrameTimes scroll = bench::scrollToEnd(screen->list(), 24, pump);
    for (int i = 0; i < 20 && !screen->atEnd(); ++i) {
      const bench::FrameTimes more = bench::scrollToEnd(screen->list(), 24 * 50, pump);
      scroll.ms.insert(scroll.ms.end(), more.ms.begin(), more.ms.end());
    }
    std::vector<std::int64_t> froms;
    for (const auto& request : td.standIn().requests(0, "getChatEventLog"))
      froms.push_back(asInt(request.request["from_event_id"]));
    const std::set<std::int64_t> distinct(froms.begin(), froms.end());
    bool ordered = true;
    std::set<std::int64_t> ids;
    for (int i = 0; i < screen->model()->count(); ++i) {
      const std::int64_t id = screen->model()->at(i).event->id;
      if (i > 0 && id >= screen->model()->at(i - 1).event->id) ordered = false;
      ids.insert(id);
    }
    std::printf(
        "paging: %d of %d events listed, %zu pages asked for (50 and the empty end), %zu asked twice; "
        "%s, %zu duplicates\n",
        screen->model()->count(), kEvents, froms.size(), froms.size() - distinct.size(),
        ordered ? "newest first" : "OUT OF ORDER", static_cast<std::size_t>(screen->model()->count()) - ids.size());
    QStringList names;
    for (int i = 0; i < kEvents; ++i) {
      names.push_back(QStringLiteral("Member %1 Surname\nMessage deleted\nA preview of the message").arg(i % 40));
    }
    const bench::FrameTimes bare =
        bench::bareListScroll(names, QSize(420, 800), static_cast<int>(scroll.ms.size()), 24);
    std::printf(
        "scrolling: median %.2f ms, p99 %.2f ms a frame (%.0f frames/s at p99; at least 60); "
        "bare QListView: median %.2f ms; ratio %.1f\n",
        scroll.percentile(0.5), scroll.percentile(0.99), 1000.0 / std::max(1e-6, scroll.percentile(0.99)),
        bare.percentile(0.5), scroll.percentile(0.5) / std::max(1e-6, bare.percentile(0.5)));
  }

  // The channel statistics: from the answer to the laid-out page.
  const si::Json answer = StatisticsFixture::channelStatistics(kNow, posts, false, 365);
  std::vector<QByteArray> texts;
  for (const char* key : {"member_count_graph", "join_graph", "mute_graph", "view_count_by_hour_graph",
                          "view_count_by_source_graph", "join_by_source_graph", "language_graph",
                          "message_interaction_graph", "message_reaction_graph", "story_interaction_graph"}) {
    texts.push_back(QByteArray::fromStdString(answer[key]["json_data"].get<std::string>()));
  }
  bench::FrameTimes page;
  bench::FrameTimes request;
  // The same in processor time (every thread of the program), which other work on a busy
  // machine does not lengthen.
  bench::FrameTimes pageCpu;
  bench::FrameTimes requestCpu;
  bench::FrameTimes jsonOnly;
  bench::FrameTimes labels;
  for (int round = 0; round < kStatisticsRounds; ++round) {
    {
      // The request's own round trip through the stand-in, which the page waits for too.
      QElapsedTimer timer;
      timer.start();
      const std::clock_t cpuStart = std::clock();
      auto asking = account->send(td_api::GetChatStatistics(kChannelChat, false));
      std::shared_ptr<const td_api::ChatStatistics> got;
      spawn(
          [](QCoro::Task<std::shared_ptr<const td_api::ChatStatistics>> task,
             std::shared_ptr<const td_api::ChatStatistics>* out) -> QCoro::Task<void> {
            *out = co_await task;
          }(std::move(asking), &got),
          "statistics round trip");
      while (!got) pump();
      request.ms.push_back(ms(timer));
      requestCpu.ms.push_back(cpuMs(cpuStart));
    }
    {
      bench::BenchWindow window(container, td.clock);
      QElapsedTimer timer;
      timer.start();
      const std::clock_t cpuStart = std::clock();
      auto* screen = new ChatStatisticsScreen(container, nullptr, kChannelChat);
      window.show(screen, QSize(420, 800));
      while (!screen->statistics()) pump();
      screen->content()->adjustSize();
      screen->repaint();
      page.ms.push_back(ms(timer));
      pageCpu.ms.push_back(cpuMs(cpuStart));
      const auto built = [&] {
        std::size_t n = 0;
        for (const StatGraphCard* card : screen->cards()) n += card->chartView() != nullptr ? 1 : 0;
        return n;
      };
      if (round == 0) {
        std::size_t lines = 0;
        for (const StatGraphCard* card : screen->cards()) lines += card->state() == StatGraphCard::State::Lines ? 1 : 0;
        std::printf(
            "statistics: channel page of %zu graphs (%zu drawn as lines, %zu of their charts built on opening)\n",
            screen->cards().size(), lines, built());
        // Down the page, 24 px a frame: the charts further down are built as they come near.
        auto* scroll = screen->findChild<QScrollArea*>();
        QScrollBar* bar = scroll->verticalScrollBar();
        bench::FrameTimes frames;
        while (bar->value() < bar->maximum()) {
          QElapsedTimer frame;
          frame.start();
          bar->setValue(std::min(bar->maximum(), bar->value() + 24));
          scroll->viewport()->repaint();
          frames.ms.push_back(ms(frame));
        }
        std::printf(
            "statistics page scrolled to its end: %zu frames, median %.2f ms, p99 %.2f ms, worst %.2f ms "
            "(a chart built in that frame); %zu charts built at the end\n",
            frames.ms.size(), frames.percentile(0.5), frames.percentile(0.99), frames.percentile(1.0), built());
      }
    }
    {
      QElapsedTimer timer;
      timer.start();
      std::size_t points = 0;
      for (const QByteArray& text : texts)
        points += static_cast<std::size_t>(QJsonDocument::fromJson(text).object().size());
      jsonOnly.ms.push_back(ms(timer));
      if (points == 0) std::printf("no graph read\n");
    }
    {
      QElapsedTimer timer;
      timer.start();
      QWidget column;
      auto* layout = new QVBoxLayout(&column);
      for (int i = 0; i < 10; ++i) layout->addWidget(new QLabel(QStringLiteral("Graph %1").arg(i), &column));
      column.resize(420, 800);
      column.show();
      column.adjustSize();
      column.repaint();
      labels.ms.push_back(ms(timer));
    }
  }
  const double net = std::max(0.0, page.percentile(0.5) - request.percentile(0.5));
  std::printf(
      "statistics page of ten 365-point graphs: median %.2f ms from the request, %.2f ms after the answer "
      "(limit 50 ms), worst %.2f ms; the ten texts by QJsonDocument alone: median %.2f ms (ratio %.1f); "
      "ten labels laid out: median %.2f ms (ratio %.1f)\n",
      page.percentile(0.5), net, page.percentile(1.0) - request.percentile(0.5), jsonOnly.percentile(0.5),
      net / std::max(1e-6, jsonOnly.percentile(0.5)), labels.percentile(0.5),
      net / std::max(1e-6, labels.percentile(0.5)));
  std::printf("the same page in processor time: median %.2f ms after the answer (request %.2f ms, page %.2f ms)\n",
              std::max(0.0, pageCpu.percentile(0.5) - requestCpu.percentile(0.5)), requestCpu.percentile(0.5),
              pageCpu.percentile(0.5));
  return 0;
}
