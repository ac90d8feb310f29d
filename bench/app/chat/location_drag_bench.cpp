// The location picker's map while it is dragged, offscreen at 420x760 on the stand-in's street
// plan (800x800): 600 pan steps of a few pixels, each followed by a synchronous repaint of the
// map area, as a pointer moving over it makes them. Baseline, measured in the same run: the same
// number of frames that read the map picture from its file again before the repaint, which is
// what a drag would cost if it reloaded the picture instead of moving it. Reported: the frames a
// second of both and the ratio of the drag's frame time to the baseline's (below 1 is faster).
#include "app/features/chat/location_picker.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "fixtures/location_fixture.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kFrames = 600;

QPointF stepOf(int i) { return QPointF(i % 120 < 60 ? 3 : -3, i % 40 < 20 ? 1 : -1); }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir folder;
  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Me", .online = true});
  const fixtures::LocationFixture location(folder.path().toStdString());
  location.install(td.standIn());
  td.standIn().on("searchPublicChat").fail(400, "USERNAME_NOT_OCCUPIED");
  std::shared_ptr<TelegramAccount> account = td.startSignedIn(script);
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::FrameTimes drag;
  bench::FrameTimes reload;
  {
    bench::BenchWindow window(container, td.clock);
    auto* screen = new LocationPickerScreen(container, 1);
    screen->setPositionSource([] {
      return std::make_unique<fixtures::FixedPositionSource>(fixtures::LocationFixture::kLatitude,
                                                             fixtures::LocationFixture::kLongitude,
                                                             fixtures::LocationFixture::kAccuracy);
    });
    window.show(screen, QSize(420, 760));
    for (int i = 0; i < 200 && screen->mapPath().isEmpty(); ++i) {
      test::StandInAccounts::settle();
      QApplication::processEvents();
    }
    if (screen->mapPath().isEmpty()) {
      std::fprintf(stderr, "the map picture never came\n");
      return 1;
    }
    QWidget* map = screen->mapArea();
    QElapsedTimer timer;
    for (int i = 0; i < kFrames; ++i) {
      timer.start();
      screen->dragBy(stepOf(i));
      map->repaint();
      drag.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    const QString path = screen->mapPath();
    for (int i = 0; i < kFrames; ++i) {
      timer.start();
      QImageReader reader(path);
      const QImage picture = reader.read();
      screen->dragBy(stepOf(i));
      map->repaint();
      if (picture.isNull()) return 1;
      reload.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
  }
  std::printf("location picker drag, %d frames at 420x760 on an 800x800 map picture\n", kFrames);
  std::printf("  drag:     %.0f frames/s, p95 %.2f ms\n", drag.fps(), drag.percentile(0.95));
  std::printf("  baseline: %.0f frames/s, p95 %.2f ms (the picture read again each frame)\n", reload.fps(),
              reload.percentile(0.95));
  std::printf("  ratio (drag frame / baseline frame): %.2f\n", reload.mean() > 0 ? drag.mean() / reload.mean() : 0.0);
  return 0;
}
