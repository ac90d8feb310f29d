// The chat screen over a long chat of 2,000 mixed messages of a group (texts of every length,
// albums, service lines, outgoing messages, several days), offscreen at 480x800 and 1280x800.
//
// Frames: the list scrolls from the newest message to the oldest and back, paging as it goes
// (at most 1,000 messages stay loaded), while the account takes 20 interaction updates a
// second (view counts of loaded messages). Each frame scrolls, applies its updates, lets the
// clock run 16 ms, and handles what has arrived (pages included) without waiting for it and the
// paint that all of it asks for: one paint a frame, as the program's frames do (the list is not
// made to paint a second time); only when the list stands at its end while a page is on its way
// does the loop wait, untimed, for the page. At 480 px the list goes end to end 10 times: the
// first and the last pass are timed at 120 px a frame, the eight between run at 800 px a frame
// (so the run ends within a minute) and are not timed; at 1280 px one pass is timed. The
// baseline is 1,000 frames of the same scroll of a bare QListView over the same 2,000 texts with
// Qt's own delegate at the same size, painting once a frame too, in the same run: the ratios are
// the screen's frame times over the bare one's. Memory is the resident size after the first and
// the last pass.
//
// Diff: one rebuild of the rows of 2,000 loaded messages after one message changed (the rows
// from the history, the diff and its signals), against std::sort of the same 2,000 ids.
//
// Pages: a page of 50 messages over 1,000 loaded ones (so 50 leave at the other end), older
// pages to the oldest message and newer ones back, each followed by two models of the same
// history and timed for the same change: one as the screen's follows it (only the rows at the
// ends), one made to rebuild and diff every row (a rebuild pending); the ratio is the second
// over the first.
#include "app/features/chat/chat_message_model.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "bench/support/bench_window.h"
#include "bench/support/fixture_picks.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kMessages = 2'000;
constexpr int kStep = 120;
constexpr int kFastStep = 800;
constexpr int kBareFrames = 1'000;
constexpr int kUpdatesPerSecond = 20;
constexpr double kFrameSeconds = 1.0 / 60;

using Times = bench::FrameTimes;

const char* kTexts[] = {
    "ok",
    "See you there.",
    "Can you send me the file from yesterday?",
    "I have read it twice now and I still think the second part needs a table of the figures, or nobody will "
    "follow the argument past the first page.",
    "Привет! Как дела?",
    "Ertaga soat beshda uchrashamizmi?",
};

struct Run {
  Times frames;
  Times bare;
  double firstPassMb = 0;
  double lastPassMb = 0;
  int framesPerPass = 0;
  int pages = 0;
  std::size_t loaded = 0;
};

// Scrolls `screen` end to end `passes` times; then the same frames on a bare list.
Run scroll(test::StandInAccounts& td, TelegramAccount& account, ChatScreen* screen, std::int64_t chat,
           const QStringList& texts, QSize size, int passes, std::mt19937& random) {
  Run run;
  MessageListView* list = screen->list();
  QScrollBar* bar = list->verticalScrollBar();
  ChatHistory& history = screen->history();
  double owed = 0;
  std::int64_t views = 0;
  const std::size_t requestsBefore = td.standIn().requests(0, "getChatHistory").size();
  for (int pass = 0; pass < passes; ++pass) {
    int frames = 0;
    const bool timed = pass == 0 || pass == passes - 1;
    const int step = timed ? kStep : kFastStep;
    // Up to the oldest message, then down to the newest.
    for (const int direction : {-1, 1}) {
      for (;;) {
        list->layoutNow();
        const bool atEnd = direction < 0 ? bar->value() <= 0 : bar->value() >= bar->maximum();
        const bool more = direction < 0 ? history.hasOlder() : history.hasNewer();
        if (atEnd && !more && !history.loading()) break;
        if (atEnd && history.loading()) {
          // The page is on its way: the loading row shows until it comes.
          test::StandInAccounts::settle();
          continue;
        }
        QElapsedTimer timer;
        timer.start();
        owed += kUpdatesPerSecond * kFrameSeconds;
        for (; owed >= 1; owed -= 1) {
          const auto& loaded = history.messages();
          const auto& target = loaded[random() % loaded.size()];
          test::StandInAccounts::apply(account, {{"@type", "updateMessageInteractionInfo"},
                                                 {"chat_id", chat},
                                                 {"message_id", target->id},
                                                 {"interaction_info",
                                                  {{"@type", "messageInteractionInfo"},
                                                   {"view_count", ++views},
                                                   {"forward_count", 0},
                                                   {"reply_info", nullptr},
                                                   {"reactions", nullptr}}}});
        }
        bar->setValue(bar->value() + direction * step);
        td.clock.advance(std::chrono::milliseconds(16));
        QCoreApplication::processEvents();
        if (timed) run.frames.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        ++frames;
      }
    }
    if (pass == 0) {
      run.firstPassMb = bench::residentMb();
      run.framesPerPass = frames;
    }
  }
  run.lastPassMb = bench::residentMb();
  run.pages = static_cast<int>(td.standIn().requests(0, "getChatHistory").size() - requestsBefore);
  run.loaded = history.messages().size();

  run.bare = bench::bareListScroll(texts, size, kBareFrames, kStep, bench::FramePaint::Once);
  return run;
}

void print(const Run& run, QSize size, int passes) {
  std::printf(
      "\n%dx%d: %d passes end to end (%d timed frames in pass 1), %d pages asked, %zu messages loaded at the "
      "end\n",
      size.width(), size.height(), passes, run.framesPerPass, run.pages, run.loaded);
  std::printf("%-8s %9s %9s %9s %9s\n", "", "fps", "p50 ms", "p95 ms", "p99 ms");
  for (const auto& [name, times] : {std::pair<const char*, const Times*>{"screen", &run.frames}, {"bare", &run.bare}}) {
    std::printf("%-8s %9.1f %9.2f %9.2f %9.2f\n", name, times->fps(), times->percentile(0.5), times->percentile(0.95),
                times->percentile(0.99));
  }
  std::printf("ratio (screen / bare): mean frame %.2f, p50 %.2f, p99 %.2f\n", run.frames.mean() / run.bare.mean(),
              run.frames.percentile(0.5) / run.bare.percentile(0.5),
              run.frames.percentile(0.99) / run.bare.percentile(0.99));
  std::printf("resident after pass 1 %.1f MB, after pass %d %.1f MB (%+.1f %%); live players 0 (no video rows yet)\n",
              run.firstPassMb, passes, run.lastPassMb, 100.0 * (run.lastPassMb - run.firstPassMb) / run.firstPassMb);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QElapsedTimer wall;
  wall.start();

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  const std::vector<std::int64_t> groups = bench::readBasicGroups(home);
  const std::int64_t chat = groups.empty() ? 0 : groups.front();
  std::vector<std::int64_t> people;
  for (const si::Json& u : home.script().users) {
    if (u["type"].value("@type", "") == "userTypeRegular" && people.size() < 4) people.push_back(bench::idOf(u["id"]));
  }
  si::ScriptedHistory history;
  std::mt19937 random(29);
  const std::int32_t start = static_cast<std::int32_t>(QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toSecsSinceEpoch());
  QStringList bareTexts;
  for (int n = 1; n <= kMessages; ++n) {
    const bool mine = n % 3 == 0;
    si::MessageSpec m{.id = static_cast<std::int64_t>(n) << 20,
                      .chatId = chat,
                      .senderUserId = mine ? home.myId() : people[static_cast<std::size_t>(n % 4) % people.size()],
                      .date = start + n * 300,
                      .isOutgoing = mine,
                      .text = kTexts[random() % 6],
                      .mediaAlbumId = (n % 20 >= 17) ? n / 20 + 1 : 0};
    if (n % 15 == 0)
      m.content = {{"@type", "messageChatAddMembers"}, {"member_user_ids", si::Json::array({people[0]})}};
    bareTexts.push_back(QString::fromStdString(m.text));
    history.messages[chat].push_back(si::message(m));
  }
  history.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) test::StandInAccounts::settle();

  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  std::printf("chat scroll bench: %d messages, %d px a frame, %d updates/s, offscreen\n", kMessages, kStep,
              kUpdatesPerSecond);
  for (const auto& [size, passes] : {std::pair{QSize(480, 800), 10}, std::pair{QSize(1280, 800), 1}}) {
    bench::BenchWindow window(container, td.clock);
    auto* screen = new ChatScreen(container, ChatId(chat), std::nullopt);
    window.show(screen, size);
    for (int i = 0; i < 10; ++i) {
      test::StandInAccounts::settle();
      td.clock.advance(std::chrono::milliseconds(50));
    }
    const Run run = scroll(td, *account, screen, chat, bareTexts, size, passes, random);
    print(run, size, passes);
  }

  // The diff of one change over 2,000 loaded rows, against sorting their ids.
  ChatHistory whole(*account, chat, true);
  test::awaitTask(whole.loadInitial());
  while (whole.hasOlder()) test::awaitTask(whole.loadOlder());
  ChatMessageModel model(whole, td.clock);
  Times diffs;
  Times sorts;
  std::vector<std::int64_t> ids;
  for (const auto& m : whole.messages()) ids.push_back(m->id);
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer timer;
    timer.start();
    model.setMarks({norvel::MessageId(ids[static_cast<std::size_t>(i) % ids.size()])}, std::nullopt);
    diffs.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    std::vector<std::int64_t> shuffled = ids;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    timer.restart();
    std::sort(shuffled.begin(), shuffled.end());
    sorts.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("\ndiff of %d rows: p50 %.3f ms, p95 %.3f ms; sort of the ids p50 %.3f ms; ratio %.1f\n",
              model.rowCount(), diffs.percentile(0.5), diffs.percentile(0.95), sorts.percentile(0.5),
              diffs.percentile(0.5) / std::max(1e-6, sorts.percentile(0.5)));
  // One page over 1,000 loaded rows, the rows at the ends against every row rebuilt.
  {
    ChatHistory paged(*account, chat, true);
    constexpr std::size_t kBound = 1'000;
    paged.setLoadedBound(kBound);
    QElapsedTimer timer;
    // Heard before the models: every change starts the clock.
    const Subscription start = paged.addChangeListener(&paged, [&timer](const ChatHistory::Change&) { timer.start(); });
    ChatMessageModel first(paged, td.clock);
    ChatMessageModel second(paged, td.clock);
    // The model that rebuilds every row changes from page to page, so that the one that reads
    // the page's messages from memory first is each in turn.
    bool firstRebuilds = false;
    bool timing = false;
    Times endTimes;
    Times fullTimes;
    double firstDone = 0;
    QObject::connect(&first, &ChatMessageModel::followed, &first, [&](const ChatHistory::Change&) {
      firstDone = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      if (timing) (firstRebuilds ? fullTimes : endTimes).ms.push_back(firstDone);
    });
    QObject::connect(&second, &ChatMessageModel::followed, &second, [&](const ChatHistory::Change&) {
      const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6 - firstDone;
      if (timing) (firstRebuilds ? endTimes : fullTimes).ms.push_back(ms);
    });
    test::awaitTask(paged.loadInitial());
    while (paged.hasOlder() && paged.messages().size() < kBound) test::awaitTask(paged.loadOlder());
    int pages = 0;
    for (const bool older : {true, false}) {
      while (older ? paged.hasOlder() : paged.hasNewer()) {
        firstRebuilds = pages % 2 == 0;
        ChatMessageModel& full = firstRebuilds ? first : second;
        full.requestRebuild();
        timing = true;
        test::awaitTask(older ? paged.loadOlder() : paged.loadNewer());
        timing = false;
        full.rebuildNow();
        ++pages;
      }
    }
    const bool same = first.rows() == second.rows() && first.rows() == ChatMessageModel::rowsOf(paged);
    std::printf(
        "\npage over %zu loaded messages (%d pages, %d rows at the end, rows %s): ends p50 %.3f ms, p95 %.3f ms; "
        "every row p50 %.3f ms, p95 %.3f ms; ratio (every row / ends) p50 %.1f\n",
        kBound, pages, first.rowCount(), same ? "equal" : "DIFFER", endTimes.percentile(0.5), endTimes.percentile(0.95),
        fullTimes.percentile(0.5), fullTimes.percentile(0.95),
        fullTimes.percentile(0.5) / std::max(1e-6, endTimes.percentile(0.5)));
  }
  std::printf("the whole run took %.1f s\n", static_cast<double>(wall.elapsed()) / 1000.0);
  return 0;
}
