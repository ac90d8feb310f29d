// The movie player on a six-second VP8 WebM clip made at start with GStreamer, posted as a
// channel's video that the TDLib stand-in resolves, played by the program's real player (Qt
// Multimedia) from the loopback stream server, offscreen at 800x600.
//
// Start: from the page's opening (the link resolved, the address made, the player created and
// initialised) to its first frame, 10 times. Baseline, in the same run: a bare QtVideoPlayer on
// the same file from its local path, from its creation to its first frame. Printed: the median
// of each, the ratio, and the bound (1 s).
//
// Memory: 20 times the page opens, plays to its first frame and closes; the resident size after
// the first and after the last cycle, and the growth per cycle (flat: well under 1 MB a cycle).
#include "app/features/hub/movie_player.h"
#include "app/features/hub/movie_stream_fixture.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/stream/td_stream_server.h"
#include "app/widgets/navigator.h"
#include "app/widgets/video_player.h"
#include "bench/support/bench_window.h"
#include "bench/support/list_scroll.h"
#include "support/stand_in_accounts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace norvel;

constexpr int kStarts = 10;
constexpr int kCycles = 20;
constexpr double kBoundMs = 1000;

class NoPlatform final : public MoviePlatform {
 public:
  void preferOrientations(QWidget*, Orientations) override {}
  bool isLandscape(const QWidget*) const override { return false; }
  void setInterfaceMode(QWidget*, InterfaceMode) override {}
  void setWakeLock(bool) override {}
};

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    test::StandInAccounts::settle();
  }
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  QTemporaryDir dir;
  const QString clip = dir.filePath(QStringLiteral("film.webm"));
  if (!testing::makeMovieClip(clip, 6)) {
    std::fprintf(stderr, "movie player bench: gst-launch-1.0 could not make the clip\n");
    return 1;
  }
  test::StandInAccounts td;
  testing::MovieChannel channel;
  channel.posts[1] = {.fileId = 601, .path = clip.toStdString()};
  channel.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  channel.install(td.standIn());
  std::shared_ptr<Preferences> prefs = Preferences::open(dir.filePath(QStringLiteral("prefs.json")));
  TdStreamServer server;
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), sharedPreferencesProvider.overrideWithValue(prefs),
       clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)), streamServerProvider.overrideWithValue(&server),
       moviePlatformProvider.overrideWithValue(std::shared_ptr<MoviePlatform>(new NoPlatform))});
  bench::BenchWindow window(container, td.clock);
  auto* home = new QWidget;
  window.show(home, QSize(800, 600));
  const MovieTitle title = testing::movieTitleOf(channel, 1);

  // One opening: the time to its first frame, or -1.
  const auto openOnce = [&]() -> double {
    QElapsedTimer timer;
    timer.start();
    auto* page = new MoviePlayerScreen(container, title, 0);
    QPointer<MoviePlayerScreen> guard(page);
    Navigator* navigator = Navigator::of(home);
    if (navigator == nullptr) return -1;
    (void)navigator->push<bool>(page);
    const bool played =
        waitFor([&] { return guard && guard->player() && !guard->player()->currentFrame().isNull(); }, 15000);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (guard) Navigator::close(guard.data());
    waitFor([&] { return server.activeRequests() == 0; }, 5000);
    QtVideoPlayer::waitForTeardowns();
    QCoreApplication::processEvents();
    return played ? ms : -1;
  };
  const auto bareOnce = [&]() -> double {
    QElapsedTimer timer;
    timer.start();
    auto player = std::make_unique<QtVideoPlayer>(clip);
    bool failed = false;
    spawn(
        [](QtVideoPlayer* p, bool* failed) -> QCoro::Task<void> {
          try {
            auto opening = p->initialise();
            co_await opening;
            p->play();
          } catch (...) {
            *failed = true;
          }
        }(player.get(), &failed),
        "bare player");
    const bool played = waitFor([&] { return failed || !player->currentFrame().isNull(); }, 15000) && !failed;
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    player->release();
    player.reset();
    QtVideoPlayer::waitForTeardowns();
    return played ? ms : -1;
  };

  std::vector<double> movie;
  std::vector<double> bare;
  for (int i = 0; i < kStarts; ++i) {
    const double b = bareOnce();
    const double m = openOnce();
    if (b < 0 || m < 0) {
      std::fprintf(stderr, "movie player bench: the clip did not play (bare %.0f, page %.0f)\n", b, m);
      return 1;
    }
    bare.push_back(b);
    movie.push_back(m);
  }
  const double movieMs = median(movie);
  const double bareMs = median(bare);
  std::printf("movie player bench: start of playback over the loopback stream, median of %d\n", kStarts);
  std::printf(
      "  page (link, stream address, player) %.1f ms, bare local player %.1f ms, ratio %.2f, bound %.0f ms: %s\n",
      movieMs, bareMs, movieMs / bareMs, kBoundMs, movieMs < kBoundMs ? "met" : "MISSED");

  double firstMb = 0;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    if (openOnce() < 0) {
      std::fprintf(stderr, "movie player bench: cycle %d did not play\n", cycle);
      return 1;
    }
    if (cycle == 1) firstMb = bench::residentMb();
  }
  const double lastMb = bench::residentMb();
  const double perCycle = (lastMb - firstMb) / (kCycles - 1);
  std::printf("  resident after cycle 1 %.1f MB, after cycle %d %.1f MB (ratio %.3f, %+.2f MB a cycle): %s\n", firstMb,
              kCycles, lastMb, lastMb / firstMb, perCycle, perCycle < 1.0 ? "flat" : "GROWING");
  return movieMs < kBoundMs && perCycle < 1.0 ? 0 : 2;
}
