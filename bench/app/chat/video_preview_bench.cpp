// The chat screen over 300 messages of a group, GIFs and short videos whose files are local VP8
// WebM clips made at start with GStreamer, offscreen at 800x1000 with GIF and video autoplay on
// and the program's real player (Qt Multimedia).
//
// Frames: the list scrolls from the newest message to the oldest and back, 10 times: the first
// and the last pass at 120 px a frame, timed, the eight between at 600 px a frame, untimed (so the
// run ends in minutes on a busy machine). In the timed passes every 25th frame the scroll rests
// for 450 ms (untimed: the 150 ms pause, then the clip opens and draws its first frames) so that
// the preview in the middle plays; the next frames are timed while it plays, until it scrolls
// away and lets its player go. Each timed frame scrolls, handles what arrived and paints the
// list; the UI thread's CPU time per frame is counted beside the wall time. After every rest the
// bench notes whether a preview held the player (and had drawn a frame), and after every frame
// it counts the players that are alive and not released (the program's rule: at most one).
// Memory is the resident size after pass 1 and after pass 10. The baseline is the same frames of
// a bare QListView over 300 texts with Qt's own delegate at the same size, in the same run: the
// ratio is the screen's mean frame over the bare one's.
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/features/messages/live_preview_host.h"
#include "app/features/messages/looping_video.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/video_player.h"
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
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kMessages = 300;
constexpr int kClips = 8;
constexpr int kPasses = 10;
constexpr int kStep = 120;
constexpr int kRestEvery = 25;
constexpr int kFastStep = 600;
constexpr int kRestMs = 450;
const QSize kSize(800, 1000);

using Times = bench::FrameTimes;

// The machine's load averages (1, 5, 15 minutes), for the figures' context.
// CPU time of the UI thread: less sensitive to a busy machine than the wall clock.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A clip of 30 frames of one of GStreamer's test patterns.
bool makeClip(const QString& path, int pattern, QSize size) {
  const QStringList args = {QStringLiteral("-q"),
                            QStringLiteral("videotestsrc"),
                            QStringLiteral("num-buffers=30"),
                            QStringLiteral("pattern=%1").arg(pattern),
                            QStringLiteral("!"),
                            QStringLiteral("video/x-raw,width=%1,height=%2").arg(size.width()).arg(size.height()),
                            QStringLiteral("!"),
                            QStringLiteral("vp8enc"),
                            QStringLiteral("!"),
                            QStringLiteral("webmmux"),
                            QStringLiteral("!"),
                            QStringLiteral("filesink"),
                            QStringLiteral("location=%1").arg(path)};
  return QProcess::execute(QStringLiteral("gst-launch-1.0"), args) == 0 && QFile(path).size() > 0;
}

si::Json localFile(std::int32_t id, const QString& path) {
  const std::int64_t size = QFile(path).size();
  return si::file(
      {.id = id, .size = size, .localPath = path.toStdString(), .downloadedSize = size, .downloadCompleted = true});
}

si::Json mediaContent(int n, const si::Json& file, QSize size) {
  const si::Json caption{{"@type", "formattedText"}, {"text", ""}, {"entities", si::Json::array()}};
  if (n % 2 == 0) {
    return {{"@type", "messageAnimation"},
            {"animation",
             {{"@type", "animation"},
              {"duration", 1},
              {"width", size.width()},
              {"height", size.height()},
              {"file_name", "clip.webm"},
              {"mime_type", "video/webm"},
              {"animation", file}}},
            {"caption", caption},
            {"has_spoiler", false},
            {"is_secret", false}};
  }
  return {{"@type", "messageVideo"},
          {"video",
           {{"@type", "video"},
            {"duration", 1},
            {"width", size.width()},
            {"height", size.height()},
            {"file_name", "clip.webm"},
            {"mime_type", "video/webm"},
            {"has_stickers", false},
            {"supports_streaming", true},
            {"video", file}}},
          {"caption", caption},
          {"has_spoiler", false},
          {"is_secret", false}};
}

// Players made for the screen, to count the live ones.
struct Players {
  std::vector<QPointer<LocalVideoPlayer>> made;
  int maxLive = 0;
  int live() const {
    int n = 0;
    for (const auto& p : made) n += p && !p->isReleased() ? 1 : 0;
    return n;
  }
  void count() { maxLive = std::max(maxLive, live()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QElapsedTimer wall;
  wall.start();

  QTemporaryDir clipsDir;
  std::vector<QString> clips;
  for (int c = 0; c < kClips; ++c) {
    const QString path = clipsDir.filePath(QStringLiteral("clip%1.webm").arg(c));
    if (!makeClip(path, c, c % 2 ? QSize(320, 240) : QSize(240, 320))) {
      std::fprintf(stderr, "video preview bench: gst-launch-1.0 could not make %s\n", qPrintable(path));
      return 1;
    }
    clips.push_back(path);
  }

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  const std::vector<std::int64_t> groups = bench::readBasicGroups(home);
  const std::int64_t chat = groups.empty() ? 0 : groups.front();
  const std::vector<std::int64_t> people = bench::otherPeople(home, 1);
  const std::int64_t sender = people.empty() ? 0 : people.front();
  si::ScriptedHistory history;
  std::map<std::int32_t, si::Json> files;
  const std::int32_t start = static_cast<std::int32_t>(QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toSecsSinceEpoch());
  QStringList bareTexts;
  for (int n = 1; n <= kMessages; ++n) {
    const int clip = n % kClips;
    const auto fileId = static_cast<std::int32_t>(1000 + n);
    files[fileId] = localFile(fileId, clips[static_cast<std::size_t>(clip)]);
    si::MessageSpec m{
        .id = static_cast<std::int64_t>(n) << 20, .chatId = chat, .senderUserId = sender, .date = start + n * 300};
    m.content = mediaContent(n, files[fileId], clip % 2 ? QSize(320, 240) : QSize(240, 320));
    history.messages[chat].push_back(si::message(m));
    bareTexts.push_back(QStringLiteral("clip %1").arg(n));
  }
  history.install(td.standIn());
  // The files are local: TDLib answers a download of one at once with it.
  td.standIn().handle("downloadFile", [files](int, const si::Json& request) -> std::optional<si::Json> {
    const auto found = files.find(request.value("file_id", 0));
    if (found == files.end()) return std::nullopt;
    return found->second;
  });
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) test::StandInAccounts::settle();

  ProviderContainer container({accountProvider.overrideWithValue(account),
                               clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
                               motionProvider.overrideWithValue(Motion{})});
  std::printf("video preview bench: %d GIF and video messages (%d VP8 WebM clips), %dx%d, %d px a frame, %d passes\n",
              kMessages, kClips, kSize.width(), kSize.height(), kStep, kPasses);

  bench::BenchWindow window(container, td.clock);
  auto* screen = new ChatScreen(container, ChatId(chat), std::nullopt);
  Players players;
  window.show(screen, kSize);
  // The window's services, which the screen reaches once it is in the window (before, it would
  // set a stand-by table nobody reads, and the players would go uncounted).
  platformServicesOf(screen).makeVideoPlayer = [&players](const QString& path) {
    auto player = std::make_unique<QtVideoPlayer>(path);
    players.made.emplace_back(player.get());
    return std::unique_ptr<LocalVideoPlayer>(std::move(player));
  };
  for (int i = 0; i < 10; ++i) {
    test::StandInAccounts::settle();
    td.clock.advance(std::chrono::milliseconds(50));
  }
  MessageListView* list = screen->list();
  QScrollBar* bar = list->verticalScrollBar();
  ChatHistory& chatHistory = screen->history();

  Times frames;
  Times cpu;
  Times firstPass;
  Times lastPass;
  double firstMb = 0;
  int rests = 0;
  int restsWithPlayer = 0;  // rests after which a preview held the player
  int restsWithFrames = 0;  // ... and it had drawn a frame of its clip
  for (int pass = 0; pass < kPasses; ++pass) {
    int frame = 0;
    const bool timed = pass == 0 || pass == kPasses - 1;
    const int step = timed ? kStep : kFastStep;
    for (const int direction : {-1, 1}) {
      for (;;) {
        list->layoutNow();
        const bool atEnd = direction < 0 ? bar->value() <= 0 : bar->value() >= bar->maximum();
        const bool more = direction < 0 ? chatHistory.hasOlder() : chatHistory.hasNewer();
        if (atEnd && !more && !chatHistory.loading()) break;
        if (atEnd && chatHistory.loading()) {
          test::StandInAccounts::settle();
          continue;
        }
        if (timed && ++frame % kRestEvery == 0) {
          QTest::qWait(kRestMs);
          ++rests;
          players.count();
          if (LoopingVideo* live = screen->livePreviews()->live()) {
            ++restsWithPlayer;
            if (live->player() != nullptr && !live->player()->currentFrame().isNull()) ++restsWithFrames;
          }
        }
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        bar->setValue(bar->value() + direction * step);
        td.clock.advance(std::chrono::milliseconds(16));
        QCoreApplication::processEvents();
        list->viewport()->repaint();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (timed) {
          frames.ms.push_back(ms);
          cpu.ms.push_back(threadCpuMs() - cpuBefore);
        }
        if (pass == 0) firstPass.ms.push_back(ms);
        if (pass == kPasses - 1) lastPass.ms.push_back(ms);
        players.count();
      }
    }
    if (pass == 0) firstMb = bench::residentMb();
  }
  const double lastMb = bench::residentMb();

  const Times bareFrames =
      bench::bareListScroll(bareTexts, kSize, static_cast<int>(std::min<std::size_t>(frames.ms.size(), 2000)), kStep);

  std::printf("load average %s\n", bench::loadAverage().c_str());
  std::printf("%-8s %9s %9s %9s %9s %9s\n", "", "frames", "fps", "p50 ms", "p95 ms", "p99 ms");
  for (const auto& [name, times] : {std::pair<const char*, const Times*>{"screen", &frames},
                                    {"UI cpu", &cpu},
                                    {"pass 1", &firstPass},
                                    {"pass 10", &lastPass},
                                    {"bare", &bareFrames}}) {
    std::printf("%-8s %9zu %9.1f %9.2f %9.2f %9.2f\n", name, times->ms.size(), times->fps(), times->percentile(0.5),
                times->percentile(0.95), times->percentile(0.99));
  }
  std::printf("ratio (screen / bare): mean frame %.2f, p99 %.2f\n", frames.mean() / bareFrames.mean(),
              frames.percentile(0.99) / bareFrames.percentile(0.99));
  std::printf(
      "players made %zu over %d rests; a preview held the player after %d of them (%d with a frame); "
      "most alive at once %d\n",
      players.made.size(), rests, restsWithPlayer, restsWithFrames, players.maxLive);
  std::printf("resident after pass 1 %.1f MB, after pass %d %.1f MB (%+.1f %%)\n", firstMb, kPasses, lastMb,
              100.0 * (lastMb - firstMb) / firstMb);
  std::printf("the whole run took %.1f s\n", static_cast<double>(wall.elapsed()) / 1000.0);
  return 0;
}
