// The chat list on the home fixture's 10,000 chats, offscreen, at 480x800 and 1280x800.
//
// Frames: the list scrolls 600 px/s while the account takes 1,000 updates a second (chats
// getting a new last message and rising to the top, spread over the frames); each frame takes in
// the queued calls of the program's threads (decoded pictures), applies its updates (TDLib's
// JSON, made before the frame is timed: making them is the bench's work, reading them the
// program's), lets the clock run 16 ms (so the merged rebuild and the rows' picture decodes
// start when due) and paints the list. The baseline is the same scroll and paint of a bare QListView over the
// same 10,000 titles with Qt's own delegate and no updates: "ratio" is the list's time over the
// bare one.
//
// Rebuild: one rebuild of "main" after one chat rose (the list from the account, the diff and
// its signals), against std::sort of the same 10,000 chats by their order in the same run.
#include "app/features/home/chat_list_model.h"
#include "app/features/home/chat_list_view.h"
#include "app/features/home/chat_tile_delegate.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "fixtures/home_account.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kChats = 10'000;
constexpr int kFrames = 600;
constexpr int kUpdatesPerSecond = 1'000;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kScrollPerFrame = 10;

struct Times : bench::FrameTimes {
  std::vector<double> cpuMs;  // the UI thread's own CPU time: less swayed by a loaded machine
  double cpuPercentile(double p) const {
    std::vector<double> sorted = cpuMs;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
  }
};

// The machine's load averages (1, 5, 15 minutes), for the figures' context.
std::string loadAverage() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (!file) return "unknown";
  double one = 0, five = 0, fifteen = 0;
  const int read = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen);
  std::fclose(file);
  if (read != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

// With CHAT_LIST_BENCH_PERF_CTL naming perf's control fifo (perf record --delay=-1
// --control=fifo:<path>), only the frames under updates are sampled.
void perfControl(const char* command) {
  const QByteArray path = qgetenv("CHAT_LIST_BENCH_PERF_CTL");
  if (path.isEmpty()) return;
  if (std::FILE* fifo = std::fopen(path.constData(), "w")) {
    std::fprintf(fifo, "%s\n", command);
    std::fclose(fifo);
  }
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EndOfTurnQueue::current().drain();
}

// Scrolls `view` down (and back up at the end) by a frame's step and paints it; each frame
// first takes in the queued calls the program's threads posted meanwhile (decoded pictures
// coming in), as the event loop would before a paint, then runs `perFrame`. `prepare` runs
// before a frame's timing starts: the bench's own work for it (making the frame's updates),
// which no program does.
Times scrollFrames(QAbstractItemView* view, const std::function<void(int)>& perFrame,
                   const std::function<void(int)>& prepare = {}) {
  Times times;
  QScrollBar* bar = view->verticalScrollBar();
  int direction = 1;
  for (int frame = 0; frame < kFrames; ++frame) {
    if (prepare) prepare(frame);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    perFrame(frame);
    if (bar->value() >= bar->maximum()) direction = -1;
    if (bar->value() <= bar->minimum()) direction = 1;
    bar->setValue(bar->value() + direction * kScrollPerFrame);
    view->viewport()->repaint();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    times.cpuMs.push_back(threadCpuMs() - cpuStart);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  fixtures::HomeAccount home({.chatCount = kChats});
  home.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 1'000))) test::StandInAccounts::settle();
  while (test::awaitTask(account->loadChats(chatListFromKey("archive"), 1'000))) test::StandInAccounts::settle();
  test::StandInAccounts::settle();
  const std::size_t mainSize = account->chatList(*chatListFromKey("main")).size();

  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  std::mt19937 random(28);
  const std::vector<std::int64_t>& order = home.listOrder("main");
  std::uniform_int_distribution<std::size_t> anyChat(0, order.size() - 1);
  std::int64_t messageId = 1'000'000'000;
  std::int32_t date = 1'765'900'000;
  // An update that has one chat rise to the top with a new last message.
  auto makeRise = [&] {
    const std::int64_t chatId = order[anyChat(random)];
    ++messageId;
    ++date;
    const si::Json message = si::message({.id = messageId,
                                          .chatId = chatId,
                                          .senderUserId = home.myId(),
                                          .date = date,
                                          .isOutgoing = true,
                                          .text = "Bench update"});
    const si::Json position = {{"@type", "chatPosition"},
                               {"list", si::chatListMain()},
                               {"order", std::to_string(9'000'000'000'000'000'000LL + messageId)},
                               {"is_pinned", false},
                               {"source", nullptr}};
    return si::updateChatLastMessage(chatId, message, si::Json::array({position}));
  };
  auto riseOne = [&] { test::StandInAccounts::apply(*account, makeRise()); };
  // The updates of one frame at 1,000 a second, made before the frame is timed and applied in it.
  double owed = 0;
  std::vector<si::Json> due;
  auto makeFrameUpdates = [&](int) {
    due.clear();
    owed += kUpdatesPerSecond * kFrameSeconds;
    for (; owed >= 1; owed -= 1) due.push_back(makeRise());
  };
  auto applyFrameUpdates = [&] {
    for (const si::Json& update : due) test::StandInAccounts::apply(*account, update);
  };

  std::printf("chat list bench: %zu chats in main, %d frames, %d updates/s, offscreen; load %s\n", mainSize, kFrames,
              kUpdatesPerSecond, loadAverage().c_str());
  std::printf("%-10s %9s %9s %9s %9s %9s %8s\n", "size", "fps", "p50 ms", "p99 ms", "bare p99", "bare fps", "ratio");
  // The account alone taking the same stream, no list shown: what the list adds is the rest.
  {
    Times alone;
    for (int frame = 0; frame < kFrames; ++frame) {
      makeFrameUpdates(frame);
      QElapsedTimer timer;
      timer.start();
      applyFrameUpdates();
      EndOfTurnQueue::current().drain();
      td.clock.advance(std::chrono::milliseconds(16));
      alone.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%-10s %9.1f %9.2f %9.2f   (the account taking the updates, no list)\n", "account",
                1000.0 * kFrames / alone.total(), alone.percentile(0.5), alone.percentile(0.99));
  }
  const bool framesToo = !qEnvironmentVariableIsSet("CHAT_LIST_BENCH_REBUILD_ONLY");
  for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
    if (!framesToo) break;
    bench::BenchWindow window(container, td.clock);
    auto* view = new ChatListView(container, QStringLiteral("main"), true);
    window.show(view, size);
    for (int i = 0; i < 10; ++i) {
      pump();
      td.clock.advance(std::chrono::milliseconds(50));
    }

    // Painting alone: the same scroll with no updates.
    const Times still = scrollFrames(view->list(), [&](int) { td.clock.advance(std::chrono::milliseconds(16)); });
    // The UI thread's CPU per frame by part: the account taking the frame's updates, the clock
    // running (the merged rebuild of the rows and its signals), and the scroll with the paint.
    Times updatesPart;
    Times rebuildPart;
    Times paintPart;
    perfControl("enable");
    const Times list = scrollFrames(
        view->list(),
        [&](int) {
          const double start = threadCpuMs();
          applyFrameUpdates();
          EndOfTurnQueue::current().drain();
          const double updated = threadCpuMs();
          td.clock.advance(std::chrono::milliseconds(16));
          updatesPart.cpuMs.push_back(updated - start);
          rebuildPart.cpuMs.push_back(threadCpuMs() - updated);
        },
        makeFrameUpdates);
    perfControl("disable");
    for (std::size_t i = 0; i < list.cpuMs.size(); ++i)
      paintPart.cpuMs.push_back(list.cpuMs[i] - updatesPart.cpuMs[i] - rebuildPart.cpuMs[i]);

    // The baseline: the same titles in a bare list, the same scroll, no updates.
    QStringList titles;
    for (const auto& chat : account->chatList(*chatListFromKey("main")))
      titles.push_back(QString::fromStdString(chat->title));
    QStringListModel bareModel(titles);
    QListView bare;
    bare.setModel(&bareModel);
    bare.setUniformItemSizes(true);
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.resize(size);
    bare.show();
    pump();
    const Times baseline = scrollFrames(&bare, [](int) {});

    std::printf("%-10s %9.1f %9.2f %9.2f %9.2f %9.1f %8.2f\n",
                qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())),
                1000.0 * kFrames / list.total(), list.percentile(0.5), list.percentile(0.99), baseline.percentile(0.99),
                1000.0 * kFrames / baseline.total(), list.total() / baseline.total());
    std::printf("           UI thread CPU per frame: p50 %.2f ms, p99 %.2f ms (bare list: p50 %.2f, p99 %.2f)\n",
                list.cpuPercentile(0.5), list.cpuPercentile(0.99), baseline.cpuPercentile(0.5),
                baseline.cpuPercentile(0.99));
    std::printf(
        "           by part (UI thread CPU, p50 / p99 ms): updates %.2f / %.2f, rebuild %.2f / %.2f, queued calls, scroll and "
        "paint %.2f / %.2f\n",
        updatesPart.cpuPercentile(0.5), updatesPart.cpuPercentile(0.99), rebuildPart.cpuPercentile(0.5),
        rebuildPart.cpuPercentile(0.99), paintPart.cpuPercentile(0.5), paintPart.cpuPercentile(0.99));
    std::printf("           no updates: %.1f fps, p50 %.2f ms, p99 %.2f ms, ratio %.2f; UI thread CPU p99 %.2f ms\n",
                1000.0 * kFrames / still.total(), still.percentile(0.5), still.percentile(0.99),
                still.total() / baseline.total(), still.cpuPercentile(0.99));
    std::printf("           avatar pictures cached: %d (at most %d)\n", view->delegate()->cachedAvatars(),
                ChatTileDelegate::kAvatarCacheSize);
  }

  // One rebuild of "main" after one chat rose, against sorting the same chats once.
  ChatListModel model(container, td.clock, QStringLiteral("main"), true);
  Times rebuilds;
  Times holder;   // the account's list alone, part of each rebuild
  Times archive;  // the archive's list for the archive row, part of each rebuild too
  Times sorts;
  for (int i = 0; i < 200; ++i) {
    riseOne();
    EndOfTurnQueue::current().drain();
    model.requestRebuild();
    QElapsedTimer timer;
    timer.start();
    (void)container.read(chatListProvider(QStringLiteral("main")));
    holder.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    (void)container.read(chatListProvider(QStringLiteral("archive")));
    archive.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    model.rebuildNow();
    rebuilds.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6 + holder.ms.back() + archive.ms.back());

    std::vector<TelegramAccount::ChatPtr> chats;
    for (const auto& entry : account->chats) chats.push_back(entry.second);
    const auto main = chatListFromKey("main");
    std::vector<std::pair<std::int64_t, const td_api::Chat*>> keyed;
    keyed.reserve(chats.size());
    for (const auto& chat : chats) {
      const auto position = account->positionIn(*chat, *main);
      if (position) keyed.emplace_back(position->order, chat.get());
    }
    timer.restart();
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    sorts.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf(
      "rebuild of main: median %.2f ms, p99 %.2f ms (the account's list alone: median %.2f ms, the "
      "archive's: %.2f ms); std::sort of the same chats: median %.2f ms; ratio %.1f\n",
      rebuilds.percentile(0.5), rebuilds.percentile(0.99), holder.percentile(0.5), archive.percentile(0.5),
      sorts.percentile(0.5), rebuilds.percentile(0.5) / std::max(1e-6, sorts.percentile(0.5)));
  std::printf("load at the end: %s\n", loadAverage().c_str());
  return 0;
}
