// The advertisements queue of the moderation panel over 5,000 ads that the loopback server
// holds for review, offscreen at 420 x 860: the time from the request to the first cards, then
// three scrolls of 600 frames each (60 px a frame from the top, from the middle, and page by
// page), each frame's scroll and repaint timed. Printed: frames a second, the 50th and 95th
// percentile of a frame, the cards ever built, the resident memory; then the same scroll of a
// bare QListView over 5,000 texts in the same run as the baseline, and the ratios to it. The
// target is 60 frames a second (a frame within 16.7 ms) at the 95th percentile.
#include "app/core/api/velq_api.h"
#include "app/features/business/net_image.h"
#include "app/features/server_admin/admin_lists.h"
#include "app/features/server_admin/card_list.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"
#include "bench/support/bench_window.h"
#include "bench/support/list_scroll.h"
#include "fake_velq_server.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace norvel;

constexpr int kAds = 5000;
constexpr int kFrames = 600;
constexpr QSize kSize(420, 860);

void pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) {
    test::StandInAccounts::settle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

bench::FrameTimes scroll(CardList* list, int from, int step, int frames) {
  bench::FrameTimes times;
  QScrollBar* bar = list->verticalScrollBar();
  bar->setValue(from);
  QCoreApplication::processEvents();
  for (int i = 0; i < frames; ++i) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(std::min(bar->maximum(), bar->value() + step));
    list->viewport()->repaint();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    // The pictures the new cards asked for arrive between frames, as they would.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return times;
}

void print(const char* what, const bench::FrameTimes& times, const bench::FrameTimes& baseline) {
  std::printf("%-22s %8.1f fps  p50 %6.2f ms  p95 %6.2f ms   vs bare list: fps x%.2f, p95 x%.2f\n", what, times.fps(),
              times.percentile(0.5), times.percentile(0.95), times.fps() / std::max(baseline.fps(), 1e-9),
              times.percentile(0.95) / std::max(baseline.percentile(0.95), 1e-9));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("machine load: %s\n", bench::loadAverage().c_str());

  test::StandInAccounts td;
  test::FakeVelqServer server;
  server.addPendingAds(kAds);
  QTemporaryDir folder;
  auto api = std::make_shared<VelqApi>(td.store, td.clock, server.baseUrl());
  test::awaitTask(td.store.write(QStringLiteral("velq.api.admin_key"), test::FakeVelqServer::adminKey()));
  auto loader = std::make_shared<NetImageLoader>(folder.filePath(QStringLiteral("images")), server.baseUrl());
  ProviderContainer container({clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
                               velqApiProvider.overrideWithValue(api),
                               netImageLoaderProvider.overrideWithValue(loader)});
  const double residentBefore = bench::residentMb();
  {
    bench::BenchWindow window(container, td.clock);
    QElapsedTimer loading;
    loading.start();
    auto* queue = new AdsQueue(api);
    window.show(queue, kSize);
    pumpUntil([&] { return queue->loadsFinished() >= 1; }, 60000);
    const double loadMs = static_cast<double>(loading.elapsed());
    if (queue->records().size() != static_cast<std::size_t>(kAds)) {
      std::printf("the queue holds %zu ads, not %d\n", queue->records().size(), kAds);
      return 1;
    }
    std::printf("load of %d ads: %.0f ms (request, answer, decoding, first cards)\n", kAds, loadMs);
    CardList* list = queue->list();
    // One pass to the middle measures the cards on the way, as a person scrolling would.
    const bench::FrameTimes top = scroll(list, 0, 60, kFrames);
    const bench::FrameTimes middle = scroll(list, list->verticalScrollBar()->maximum() / 2, 60, kFrames);
    const bench::FrameTimes pages = scroll(list, 0, list->viewport()->height(), kFrames);

    QStringList texts;
    for (int i = 0; i < kAds; ++i) texts.append(QStringLiteral("Queued banner %1\nWaiting for review").arg(i + 1));
    const bench::FrameTimes bare = bench::bareListScroll(texts, kSize, kFrames, 60);

    print("queue, from the top", top, bare);
    print("queue, from the middle", middle, bare);
    print("queue, page by page", pages, bare);
    print("bare list (baseline)", bare, bare);
    std::printf("cards built: %d for %d ads\n", list->cardsMade(), kAds);
    std::printf("resident memory: %.1f MB before the queue, %.1f MB after the scrolls\n", residentBefore,
                bench::residentMb());
    const double worst = std::max({top.percentile(0.95), middle.percentile(0.95), pages.percentile(0.95)});
    std::printf("target 60 fps (p95 <= 16.7 ms): %s (worst p95 %.2f ms)\n", worst <= 1000.0 / 60 ? "met" : "missed",
                worst);
  }
  return 0;
}
