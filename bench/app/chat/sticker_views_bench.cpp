// Animated stickers in the chat screen of the home fixture, offscreen.
//
// Animation: a screenful of 20 TGS stickers (160 px) of a group, the frames advancing for 10 s
// of wall time while the event loop runs. It reports the most players running at once (target
// at most 12), and the UI thread's CPU time over those 10 s as a share of one core (target
// below 30 %), against the same screen of 20 still WEBP stickers in the same run (the baseline:
// what the list costs when nothing moves). Frames are rendered on the players' own threads; their
// CPU time is reported apart.
//
// Scrolling: the list over 300 sticker messages (every third one animated) from the newest to
// the oldest at 120 px a frame, painting each frame; frames per second of that pass (target at
// least 60) against a bare QListView of 300 rows with Qt's own delegate in the same run.
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/lottie_animation.h"
#include "bench/support/bench_window.h"
#include "bench/support/fixture_picks.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kScreenful = 20;
constexpr int kScrollMessages = 300;
constexpr int kStep = 120;
// Twenty stickers of 160 px one above the other take 3,200 px, so a height of 4,000 px leaves 800
// px for the spacing around them.
constexpr QSize kWindow(1200, 4000);
constexpr QSize kScrollWindow(480, 800);
constexpr int kAnimateMs = 10'000;

// A 512 x 512 sticker of 60 frames at 60 frames/s: five shapes moving and turning.
QByteArray stickerJson() {
  QByteArray layers;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) layers += ',';
    // Each arg() fills the lowest marker left, so the four calls must stay in the order %1 to %4.
    // Shape 0 moves from x 60 to 450 and shape 4 from 420 to 90, so they cross. The keyframes at 0
    // and 59 span the whole loop, which leaves no frame at rest.
    layers += QStringLiteral(R"({"ty":4,"ind":%1,"ip":0,"op":60,"st":0,
      "ks":{"o":{"a":0,"k":100},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},
            "r":{"a":1,"k":[{"t":0,"s":[0],"e":[360],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":59}]},
            "p":{"a":1,"k":[{"t":0,"s":[%2,100],"e":[%3,412],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":59}]}},
      "shapes":[{"ty":"gr","it":[{"ty":"el","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[120,80]}},
        {"ty":"fl","c":{"a":0,"k":[%4,0.4,0.8,1]},"o":{"a":0,"k":100}},
        {"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}]})")
                  .arg(i + 1)
                  .arg(60 + i * 90)
                  .arg(450 - i * 90)
                  .arg(0.2 * i)
                  .toUtf8();
  }
  return R"({"v":"5.5.2","fr":60,"ip":0,"op":60,"w":512,"h":512,"layers":[)" + layers + "]}";
}

// Packs the sticker's JSON the way a .tgs file holds it: gzip around Lottie JSON. The whole input
// goes through in one call, with no loop to refill or drain buffers.
QByteArray gzip(const QByteArray& data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound() needs the initialised stream, and gives the most the output can take. With that
  // much room a single deflate() with Z_FINISH completes; a smaller buffer would cut the file
  // short.
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // The bound is larger than the real output, so the unused zero bytes at the end are dropped.
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

// Counts only the thread that calls it, so it has to be called on the UI thread. Time spent asleep
// in the event loop or on the players' threads is not in it.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Sums the CPU time of all the process's threads, so over a stretch of wall time it can grow by
// more than that stretch.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The size is read from disk and given as both the full and the downloaded size, so the file
// counts as completely downloaded. The file must therefore be written before this is called.
si::Json fileJson(int id, const QString& path) {
  const auto size = static_cast<std::int64_t>(QFileInfo(path).size());
  return si::file(
      {.id = id, .size = size, .localPath = path.toStdString(), .downloadedSize = size, .downloadCompleted = true});
}

// Both kinds of sticker share size, emoji and type and differ only in format and file, so the
// still and the animated screen get the same messages to lay out. The sticker's id is a string
// because TDLib's JSON carries 64-bit integers that way.
si::Json stickerContent(int fileId, const QString& path, bool animated) {
  return {{"@type", "messageSticker"},
          {"sticker",
           {{"@type", "sticker"},
            {"id", std::to_string(fileId)},
            {"set_id", "0"},
            {"width", 512},
            {"height", 512},
            {"emoji", "\xF0\x9F\x98\x80"},
            {"format", {{"@type", animated ? "stickerFormatTgs" : "stickerFormatWebp"}}},
            {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
            {"thumbnail", nullptr},
            {"sticker", fileJson(fileId, path)}}},
          {"is_premium", false}};
}

// Figures of one animate() call. The CPU times cover only the timed event loop, not the building
// of the screen, and maxRunning is the highest sample seen.
struct Run {
  double uiCpuMs = 0;
  double allCpuMs = 0;
  int maxRunning = 0;
  int frames = 0;
};

// Shows `count` sticker messages of `chat` and lets the loop run for `ms`.
Run animate(test::StandInAccounts& td, std::shared_ptr<TelegramAccount> account, std::int64_t chat, int ms) {
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  // Declared after the container, so it is destroyed first, while the container it was given still
  // exists.
  bench::BenchWindow window(container, td.clock);
  auto* screen = new ChatScreen(container, ChatId(chat), std::nullopt);
  window.show(screen, kWindow);
  for (int i = 0; i < 20; ++i) {
    test::StandInAccounts::settle();
    td.clock.advance(std::chrono::milliseconds(50));
    LottiePlayer::waitForRenders(100);
    QCoreApplication::processEvents();
  }
  Run run;
  // The loop sleeps between events, as the program's does; the count is sampled every 20 ms.
  QEventLoop loop;
  QTimer sample;
  // At 20 ms a sample, a run of 10 s takes about 500 of them; a peak shorter than the gap can go
  // unseen. The sampling costs UI thread time too, but equally in both runs.
  QObject::connect(&sample, &QTimer::timeout, &loop,
                   [&run] { run.maxRunning = std::max(run.maxRunning, LottiePlayer::runningCount()); });
  sample.start(20);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // Read right before exec() and again right after it, so the differences hold the loop and
  // nothing else.
  const double ui0 = threadCpuMs();
  const double all0 = processCpuMs();
  loop.exec();
  run.uiCpuMs = threadCpuMs() - ui0;
  run.allCpuMs = processCpuMs() - all0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when it is constructed. A
  // platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QElapsedTimer total;
  total.start();

  // Declared ahead of the accounts and the screens, so the folder is deleted after they are gone.
  QTemporaryDir dir;
  const QByteArray tgs = gzip(stickerJson());
  QImage still(512, 512, QImage::Format_ARGB32);
  still.fill(QColor(0x33, 0x66, 0xCC));
  const QString webpPath = dir.filePath(QStringLiteral("still.webp"));
  still.save(webpPath, "WEBP");
  std::vector<QString> tgsPaths;
  for (int i = 0; i < kScreenful; ++i) {
    const QString path = dir.filePath(QStringLiteral("s%1.tgs").arg(i));
    // The file is closed and flushed when this object goes at the end of each round, so fileJson()
    // later reads its full size.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(tgs);
    tgsPaths.push_back(path);
  }

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  const std::vector<std::int64_t> groups = bench::readBasicGroups(home);
  const std::vector<std::int64_t> people = bench::otherPeople(home, 1);
  const std::int64_t other = people.empty() ? 0 : people.front();
  // This check has to stay ahead of the indexing below, which takes the first three groups, one
  // for each measurement.
  if (groups.size() < 3) {
    std::printf("sticker views bench: the fixture has fewer than three groups\n");
    return 1;
  }
  const std::int64_t animatedChat = groups[0];
  const std::int64_t stillChat = groups[1];
  const std::int64_t scrollChat = groups[2];
  si::ScriptedHistory history;
  const std::int32_t start = static_cast<std::int32_t>(QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toSecsSinceEpoch());
  // One counter runs through all three chats, so each message has its own file id even where the
  // path is shared: 20 + 20 + 300 messages take 900,000 to 900,339.
  int fileId = 900'000;
  // Ids are shifted by 20 bits because TDLib's ids of server messages are multiples of 2^20. Ids
  // and dates rise together, so the highest n is the newest message.
  for (int n = 1; n <= kScreenful; ++n) {
    history.messages[animatedChat].push_back(
        si::message({.id = static_cast<std::int64_t>(n) << 20,
                     .chatId = animatedChat,
                     .senderUserId = other,
                     .date = start + n * 60,
                     .content = stickerContent(fileId++, tgsPaths[static_cast<std::size_t>(n - 1)], true)}));
    history.messages[stillChat].push_back(si::message({.id = static_cast<std::int64_t>(n) << 20,
                                                       .chatId = stillChat,
                                                       .senderUserId = other,
                                                       .date = start + n * 60,
                                                       .content = stickerContent(fileId++, webpPath, false)}));
  }
  QStringList bareTexts;
  for (int n = 1; n <= kScrollMessages; ++n) {
    const bool animated = n % 3 == 0;
    // The 100 animated messages go round the 20 files, five messages to a file: n = 3 takes
    // s3.tgs, n = 21 takes s1.tgs and n = 60 takes s0.tgs.
    const QString path = animated ? tgsPaths[static_cast<std::size_t>(n % kScreenful)] : webpPath;
    history.messages[scrollChat].push_back(si::message({.id = static_cast<std::int64_t>(n) << 20,
                                                        .chatId = scrollChat,
                                                        .senderUserId = other,
                                                        .date = start + n * 60,
                                                        .content = stickerContent(fileId++, path, animated)}));
    bareTexts.push_back(QStringLiteral("sticker %1").arg(n));
  }
  history.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) test::StandInAccounts::settle();

  // The runs follow each other on the same account, and each screen's window is gone before the
  // next is made, so neither pays for the other's painting.
  const Run baseline = animate(td, account, stillChat, kAnimateMs);
  const Run animated = animate(td, account, animatedChat, kAnimateMs);

  // Scrolling.
  std::vector<double> frames;
  {
    // This block has its own container and window, which are gone before the bare list is
    // measured.
    ProviderContainer container(
        {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
    bench::BenchWindow window(container, td.clock);
    auto* screen = new ChatScreen(container, ChatId(scrollChat), std::nullopt);
    window.show(screen, kScrollWindow);
    for (int i = 0; i < 10; ++i) {
      test::StandInAccounts::settle();
      td.clock.advance(std::chrono::milliseconds(50));
      QCoreApplication::processEvents();
    }
    MessageListView* list = screen->list();
    QScrollBar* bar = list->verticalScrollBar();
    ChatHistory& chatHistory = screen->history();
    // The normal way out is the break below; the guard only bounds the loop if the history never
    // reports its end. Rounds spent waiting for a page count towards it too.
    for (int guard = 0; guard < 20'000; ++guard) {
      list->layoutNow();
      QElapsedTimer timer;
      timer.start();
      // Only the painting is timed. The layout before it and the scroll step and event handling
      // after it are left out, and the bare list is timed the same way.
      list->viewport()->repaint();
      frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      // The top of the list is the end only when no older page exists and none is on its way. The
      // frame painted there still counts.
      if (bar->value() <= 0 && !chatHistory.hasOlder() && !chatHistory.loading()) break;
      if (bar->value() <= 0) {
        frames.pop_back();  // waiting for a page is no frame
        test::StandInAccounts::settle();
        td.clock.advance(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
        continue;
      }
      // The scroll bar clamps to its range, so from 70 a step of 120 lands on 0 and the next round
      // sees the top.
      bar->setValue(bar->value() - kStep);
      td.clock.advance(std::chrono::milliseconds(16));
      QCoreApplication::processEvents();
    }
  }
  QStringListModel bareModel(bareTexts);
  QListView bare;
  bare.setModel(&bareModel);
  bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bare.resize(kScrollWindow);
  bare.show();
  QCoreApplication::processEvents();
  std::vector<double> bareFrames;
  QScrollBar* bareBar = bare.verticalScrollBar();
  // Paints as many frames as the chat did, but at least 50, so a short pass still gives a usable
  // mean.
  for (int i = 0; i < std::max<int>(static_cast<int>(frames.size()), 50); ++i) {
    // The list opens at the top, so the first round jumps to the bottom. It jumps again whenever
    // the top is reached, which keeps each frame a real move upwards.
    if (bareBar->value() <= 0) bareBar->setValue(bareBar->maximum());
    bareBar->setValue(bareBar->value() - kStep);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    bare.viewport()->repaint();
    bareFrames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  // Divides the frame count by the total time, so slow frames weigh by their length: 10 ms and 30
  // ms give 2,000 / 40 = 50 frames/s, not the 67 that averaging the two rates would. No frames
  // give 0.
  const auto fps = [](const std::vector<double>& ms) {
    double sum = 0;
    for (double v : ms) sum += v;
    return sum > 0 ? 1000.0 * static_cast<double>(ms.size()) / sum : 0.0;
  };

  // CPU time over wall time: 2,500 ms in the 10,000 ms run is 25 % of one core. The shares for all
  // threads, worked out the same way below, can pass 100 %.
  const double uiShare = 100.0 * animated.uiCpuMs / kAnimateMs;
  const double baseShare = 100.0 * baseline.uiCpuMs / kAnimateMs;
  std::printf("sticker views bench: %d stickers of 160 px, %dx%d offscreen, %d s each\n", kScreenful, kWindow.width(),
              kWindow.height(), kAnimateMs / 1000);
  std::printf("%-30s %12s %14s %12s\n", "", "max running", "UI thread %", "all threads %");
  std::printf("%-30s %12d %14.1f %12.1f\n", "still WEBP stickers (baseline)", baseline.maxRunning, baseShare,
              100.0 * baseline.allCpuMs / kAnimateMs);
  std::printf("%-30s %12d %14.1f %12.1f\n", "animated TGS stickers", animated.maxRunning, uiShare,
              100.0 * animated.allCpuMs / kAnimateMs);
  // The floor keeps the division defined if the baseline's time reads as zero.
  std::printf("ratio of UI thread time (animated / still): %.2f\n",
              animated.uiCpuMs / std::max(1e-6, baseline.uiCpuMs));
  std::printf("target: at most %d running: %d %s\n", LottiePlayer::kMaxRunning, animated.maxRunning,
              animated.maxRunning <= LottiePlayer::kMaxRunning ? "(met)" : "(missed)");
  std::printf("target: UI thread below 30 %% of a core: %.1f %% %s\n", uiShare, uiShare < 30 ? "(met)" : "(missed)");
  const double listFps = fps(frames);
  const double bareFps = fps(bareFrames);
  std::printf(
      "scroll over %d sticker messages at %d px a frame: %zu frames, %.0f frames/s; bare list %.0f frames/s; "
      "ratio %.2f\n",
      kScrollMessages, kStep, frames.size(), listFps, bareFps, listFps / std::max(1e-6, bareFps));
  std::printf("target: scrolling at 60 frames/s or more: %s\n", listFps >= 60 ? "(met)" : "(missed)");
  std::printf("the whole run took %.1f s\n", static_cast<double>(total.elapsed()) / 1000.0);
  // A missed target is only printed and does not change the exit code; only a fixture with too few
  // groups returns 1.
  return 0;
}
