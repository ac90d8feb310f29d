// A shop of 5,000 products that the loopback server answers, on its page offscreen at 420x800.
//
// Loading: the time from the page's opening to its grid holding every product (the answer, its
// decoding and the first layout). Scrolling: one pass from the top of the page to its end, 48 px
// a frame, one repaint of the page per frame timed; the covers the frames ask for arrive
// between frames, decoded off the UI thread by the picture loader. Baseline: a bare QListView of
// the products' titles over as many frames in the same run. Printed: frames per second, p50
// and p99 of each, the ratio of their means, the bound of 60 frames a second, the covers
// fetched and kept scaled, and the machine's load.
#include "app/core/api/velq_api.h"
#include "app/features/business/net_image.h"
#include "app/features/market/product_grid.h"
#include "app/features/market/shop_screen.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "fake_velq_server.h"
#include "support/stand_in_accounts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace norvel;

constexpr int kProducts = 5000;
constexpr int kStep = 48;

void pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  do {
    test::StandInAccounts::settle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (timer.elapsed() < ms);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  test::StandInAccounts td;
  test::FakeVelqServer server;
  server.seedCatalogue();
  server.addProducts(QStringLiteral("shop-bazaar"), kProducts - 2);
  QTemporaryDir folder;
  auto api = std::make_shared<VelqApi>(td.store, td.clock, server.baseUrl());
  auto loader = std::make_shared<NetImageLoader>(folder.filePath(QStringLiteral("images")), server.baseUrl());
  ProviderContainer container({clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
                               velqApiProvider.overrideWithValue(api),
                               netImageLoaderProvider.overrideWithValue(loader)});
  bench::BenchWindow window(container, td.clock);
  QElapsedTimer loading;
  loading.start();
  auto* page = new ShopScreen(container, QStringLiteral("shop-bazaar"), QStringLiteral("Chorsu Bazaar"), nullptr);
  window.show(page, QSize(420, 800));
  while (!page->shop() && loading.elapsed() < 60000) pump(5);
  if (!page->shop()) {
    std::printf("market_scroll_bench: the shop did not load\n");
    return 1;
  }
  pump(1);
  const double loadMs = double(loading.nsecsElapsed()) / 1e6;
  const std::size_t shown = page->grid()->products().size();

  bench::FrameTimes frames;
  QScrollArea* scroll = page->scrollArea();
  QScrollBar* bar = scroll->verticalScrollBar();
  bar->setValue(0);
  pump(200);
  for (;;) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(std::min(bar->maximum(), bar->value() + kStep));
    scroll->viewport()->repaint();
    frames.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    // What the frame asked the loader for arrives untimed, as it would between frames.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (bar->value() >= bar->maximum()) break;
  }
  QStringList titles;
  for (const Product& p : page->grid()->products()) titles.append(p.title);
  const bench::FrameTimes bare = bench::bareListScroll(titles, QSize(420, 800), int(frames.ms.size()), kStep);
  std::printf("market_scroll_bench: shop of %zu products loaded and laid out in %.0f ms\n", shown, loadMs);
  std::printf(
      "market_scroll_bench: scroll the page: %zu frames, %.0f fps (bound 60: %s), p50 %.2f ms, p99 %.2f ms; "
      "bare list %.0f fps, p50 %.2f ms; ratio of means %.2f; covers fetched %d, kept scaled %d; load %s\n",
      frames.ms.size(), frames.fps(), frames.fps() >= 60 ? "met" : "MISSED", frames.percentile(0.5),
      frames.percentile(0.99), bare.fps(), bare.percentile(0.5), bare.mean() > 0 ? frames.mean() / bare.mean() : 0,
      loader->requestsStarted(), page->grid()->scaledCovers(), bench::loadAverage().c_str());
  return 0;
}
