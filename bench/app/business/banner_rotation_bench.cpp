// The hub's banner strip over 50 ads that the loopback server runs in one region, offscreen at
// 420 wide, on the manual clock: ten minutes of turns (100 turns of 6 s, each turn's animation
// run to its end). Printed: the resident memory of the process, the picture cache's memory and
// the number of page views alive after the first minute, after the fifth (every ad shown once:
// every picture fetched) and after the tenth, the widgets alive, the ratio of the tenth to the fifth (flat: about
// 1.0), the picture requests and failures, and the same figures for a strip of one ad that
// never turns, measured in the same run as the baseline.
#include "app/core/api/velq_api.h"
#include "app/features/business/hub_banners.h"
#include "app/features/business/net_image.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"
#include "bench/support/bench_window.h"
#include "fake_velq_server.h"
#include "support/stand_in_accounts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace norvel;

long residentKb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

void pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  do {
    test::StandInAccounts::settle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (timer.elapsed() < ms);
}

struct Figures {
  long rssFirst = 0;
  long rssFifth = 0;
  long rssLast = 0;
  std::int64_t cacheFirst = 0;
  std::int64_t cacheFifth = 0;
  int failed = 0;
  qsizetype widgetsFifth = 0;
  qsizetype widgetsLast = 0;
  std::int64_t cacheLast = 0;
  std::size_t viewsLast = 0;
  int fetched = 0;
  double msPerTurn = 0;
};

Figures run(int ads, const char* region) {
  test::StandInAccounts td;
  test::FakeVelqServer server;
  server.addRunningAds(QString::fromLatin1(region), ads);
  QTemporaryDir folder;
  auto prefs = Preferences::open(folder.filePath(QStringLiteral("prefs.json")));
  prefs->setString(QStringLiteral("hubRegion"), QString::fromLatin1(region));
  auto api = std::make_shared<VelqApi>(td.store, td.clock, server.baseUrl());
  auto loader = std::make_shared<NetImageLoader>(folder.filePath(QStringLiteral("images")), server.baseUrl());
  ProviderContainer container({sharedPreferencesProvider.overrideWithValue(prefs),
                               clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
                               velqApiProvider.overrideWithValue(api), netImageLoaderProvider.overrideWithValue(loader)});
  Figures figures;
  QObject::connect(loader.get(), &NetImageLoader::failed, loader.get(), [&figures] { ++figures.failed; });
  {
    bench::BenchWindow window(container, td.clock);
    auto* strip = new HubBanners(container);
    window.show(strip, QSize(420, 191 + 18));
    QElapsedTimer waited;
    waited.start();
    while (strip->adCount() < ads && waited.elapsed() < 10000) pump(20);
    auto turn = [&] {
      td.clock.advance(HubBanners::kTurn);
      pump(470);
    };
    QElapsedTimer turning;
    turning.start();
    for (int i = 0; i < 10; ++i) turn();  // the first minute
    figures.rssFirst = residentKb();
    figures.cacheFirst = loader->memoryBytes();
    for (int i = 0; i < 40; ++i) turn();  // minutes two to five: every ad shown once
    figures.rssFifth = residentKb();
    figures.cacheFifth = loader->memoryBytes();
    figures.widgetsFifth = QApplication::allWidgets().size();
    for (int i = 0; i < 50; ++i) turn();  // minutes six to ten: every ad shown again
    figures.msPerTurn = static_cast<double>(turning.elapsed()) / 100.0;
    figures.rssLast = residentKb();
    figures.cacheLast = loader->memoryBytes();
    figures.viewsLast = strip->pageViews().size();
    figures.widgetsLast = QApplication::allWidgets().size();
    figures.fetched = loader->requestsStarted();
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const Figures one = run(1, "Navoiy");
  const Figures fifty = run(50, "Toshkent");
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("banner rotation bench: 100 turns of 6 s (ten minutes of the strip's clock), offscreen 420 wide\n");
  std::printf("1 ad (baseline): resident %ld / %ld / %ld kB after minutes 1 / 5 / 10 (10 against 5: %.3f); cache %lld B; "
              "%d picture requests, %d failed\n",
              one.rssFirst, one.rssFifth, one.rssLast, ratio(one.rssLast, one.rssFifth),
              static_cast<long long>(one.cacheLast), one.fetched, one.failed);
  std::printf("50 ads: resident %ld / %ld / %ld kB after minutes 1 / 5 / 10 (10 against 5: %.3f, baseline %.3f); "
              "cache %lld / %lld / %lld B; %zu page views alive; %d picture requests for 50 pictures, %d failed; "
              "%.1f ms of wall time a turn\n",
              fifty.rssFirst, fifty.rssFifth, fifty.rssLast, ratio(fifty.rssLast, fifty.rssFifth),
              ratio(one.rssLast, one.rssFifth), static_cast<long long>(fifty.cacheFirst),
              static_cast<long long>(fifty.cacheFifth), static_cast<long long>(fifty.cacheLast), fifty.viewsLast,
              fifty.fetched, fifty.failed, fifty.msPerTurn);
  std::printf("widgets alive after minutes 5 / 10: %lld / %lld\n", static_cast<long long>(fifty.widgetsFifth),
              static_cast<long long>(fifty.widgetsLast));
  std::printf("growth of minutes 6-10 (every picture already shown once): %+ld kB vs the baseline's %+ld kB\n",
              fifty.rssLast - fifty.rssFifth, one.rssLast - one.rssFifth);
  return 0;
}
