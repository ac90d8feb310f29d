// The hub's banner strip over 50 ads that the loopback server runs in one region, offscreen at
// 420 wide, on the manual clock: twenty minutes of turns (200 turns of 6 s, each turn's
// animation run to its end). Printed after minutes 1, 5 (every ad shown once, so every picture
// fetched), 10 and 20: the resident memory of the process, the picture cache's memory, the
// widgets and page views alive; then the ratios of minute 10 and minute 20 to minute 5 (flat:
// about 1.0), the picture requests and failures, and the same figures for a strip of one ad that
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

#include <array>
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

// The minutes of the strip's clock at which the figures are taken.
constexpr std::array<int, 4> kMinutes = {1, 5, 10, 20};

struct Checkpoint {
  long residentKb = 0;
  std::int64_t cacheBytes = 0;
  qsizetype widgets = 0;
  std::size_t pageViews = 0;
};

struct Figures {
  std::array<Checkpoint, kMinutes.size()> at;
  int requests = 0;
  int failed = 0;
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
                               velqApiProvider.overrideWithValue(api),
                               netImageLoaderProvider.overrideWithValue(loader)});
  Figures figures;
  QObject::connect(loader.get(), &NetImageLoader::failed, loader.get(), [&figures] { ++figures.failed; });
  {
    bench::BenchWindow window(container, td.clock);
    auto* strip = new HubBanners(container);
    window.show(strip, QSize(420, 191 + 18));
    QElapsedTimer waited;
    waited.start();
    while (strip->adCount() < ads && waited.elapsed() < 10000) pump(20);
    QElapsedTimer turning;
    turning.start();
    int turns = 0;
    for (std::size_t i = 0; i < kMinutes.size(); ++i) {
      // Ten turns of 6 s a minute.
      for (; turns < kMinutes[i] * 10; ++turns) {
        td.clock.advance(HubBanners::kTurn);
        pump(470);
      }
      figures.at[i] = {residentKb(), loader->memoryBytes(), QApplication::allWidgets().size(),
                       strip->pageViews().size()};
    }
    figures.msPerTurn = static_cast<double>(turning.elapsed()) / turns;
    figures.requests = loader->requestsStarted();
  }
  return figures;
}

void print(const char* what, const Figures& f) {
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("%s:\n", what);
  for (std::size_t i = 0; i < kMinutes.size(); ++i) {
    std::printf("  minute %2d: resident %ld kB, picture cache %lld B, %lld widgets, %zu page views\n", kMinutes[i],
                f.at[i].residentKb, static_cast<long long>(f.at[i].cacheBytes), static_cast<long long>(f.at[i].widgets),
                f.at[i].pageViews);
  }
  std::printf("  resident, minute 10 against 5: %.3f; minute 20 against 10: %.3f (%+ld kB)\n",
              ratio(f.at[2].residentKb, f.at[1].residentKb), ratio(f.at[3].residentKb, f.at[2].residentKb),
              f.at[3].residentKb - f.at[2].residentKb);
  std::printf("  %d picture requests, %d failed; %.1f ms of wall time a turn\n", f.requests, f.failed, f.msPerTurn);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const Figures one = run(1, "Navoiy");
  const Figures fifty = run(50, "Toshkent");
  std::printf("banner rotation bench: 200 turns of 6 s (twenty minutes of the strip's clock), offscreen 420 wide\n");
  print("1 ad (baseline, never turns)", one);
  print("50 ads (each picture once, 24 MB memory cap)", fifty);
  return 0;
}
