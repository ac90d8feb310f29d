// The gift market, offscreen, over synthetic answers whose model stickers have still thumbnails
// on disk.
//
// Rebuild: the market's model made and filled with an answer of 50 gifts on sale and with a model
// of 10,000, then filtered by two of its eight models and back to the whole list, and refilled
// with a fresh copy of the answer (new objects, same gifts). Each against, in the same run, a
// QStringListModel filled with the rows' titles made from the same answer, and the filters
// against a QSortFilterProxyModel filtering those titles by a pattern of about as many rows ("ratio" is the market's time over the baseline's).
// Best and mean of 5 of each; the target is < 10 ms.
//
// Scroll: the market screen at 420x800 over the stand-in's answer of 50, and a list of the 10,000
// drawn by the market's delegate at 1280x800, scrolled to the end frame by frame (each frame
// painted; at most 600 frames), against a bare QListView over the same titles; frames a second and the ratio of the
// mean frame times. The target is >= 60 frames a second.
#include "app/features/gifts/gift_resale_screen.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/picture_cache.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "bench/support/round_pictures.h"
#include "bench/support/stand_in_pump.h"
#include "fixtures/gift_fixture.h"
#include "fixtures/gift_market_json.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace norvel;
namespace si = stand_in;
using bench::pump;
using bench::quiet;
using si::Json;

constexpr int kPictures = 16;
constexpr int kModels = 8;
constexpr int kStep = 24;
constexpr int kRounds = 5;
constexpr int kFrames = 600;

std::string modelName(int i) { return "Model " + std::to_string(i % kModels); }

Json market(int count, const std::vector<std::string>& paths) {
  std::vector<Json> gifts;
  gifts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Json gift =
        fixtures::gift_json::upgradedGift({.name = "Star-" + std::to_string(i + 1),
                                           .title = "Star",
                                           .number = i + 1,
                                           .sticker = fixtures::gift_json::thumbnailedSticker(
                                               7000 + i % kPictures, paths[static_cast<std::size_t>(i % kPictures)])});
    gift["id"] = std::to_string(100000 + i);
    gift["model"]["name"] = modelName(i);
    gift["backdrop"]["name"] = "Backdrop " + std::to_string(i % 5);
    gifts.push_back(fixtures::market_json::forSale(std::move(gift), 100 + i));
  }
  return fixtures::market_json::market(std::move(gifts));
}

std::vector<std::shared_ptr<const td_api::GiftForResale>> decoded(const Json& answer) {
  const auto read = td_api::GiftsForResale::fromJson(answer);
  return read ? read->gifts : std::vector<std::shared_ptr<const td_api::GiftForResale>>{};
}

QStringList titles(int count) {
  QStringList out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) out << QStringLiteral("Star #%1").arg(i + 1);
  return out;
}

double timed(const std::function<void()>& step) {
  QElapsedTimer timer;
  timer.start();
  step();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Best and mean of kRounds runs of `step`, each after `prepare` (untimed).
bench::FrameTimes rounds(const std::function<void()>& prepare, const std::function<void()>& step) {
  bench::FrameTimes times;
  for (int i = 0; i < kRounds; ++i) {
    if (prepare) prepare();
    times.ms.push_back(timed(step));
  }
  return times;
}

void report(const char* what, const bench::FrameTimes& own, const bench::FrameTimes& base) {
  const double best = *std::min_element(own.ms.begin(), own.ms.end());
  const double baseBest = *std::min_element(base.ms.begin(), base.ms.end());
  std::printf(
      "%s: best %.3f ms, mean %.3f ms against the baseline's best %.3f ms, mean %.3f ms, ratio %.2f "
      "(target < 10 ms)\n",
      what, best, own.mean(), baseBest, base.mean(), base.mean() > 0 ? own.mean() / base.mean() : 0.0);
}

void rebuildFigures(Clock& clock, int count, const std::vector<std::string>& paths) {
  const Json answer = market(count, paths);
  const auto gifts = decoded(answer);
  const auto again = decoded(answer);
  // The baseline's rows: the same answer's titles as plain texts, made each time as the model
  // makes its rows.
  const auto texts = [&gifts] {
    QStringList out;
    out.reserve(static_cast<int>(gifts.size()));
    for (const auto& forSale : gifts) {
      out << QString::fromStdString(forSale->gift->title) + QStringLiteral(" #") +
                 QString::number(forSale->gift->number);
    }
    return out;
  };
  const GiftResaleFilter twoModels{{modelName(1), modelName(5)}, {}};
  const QRegularExpression twoTitles(QStringLiteral("^Star #\\d*[15]$"));
  std::printf("market of %d gifts on sale (%zu decoded):\n", count, gifts.size());

  std::unique_ptr<GiftResaleListModel> model;
  std::unique_ptr<QStringListModel> plain;
  const auto fill = rounds([&] { model = std::make_unique<GiftResaleListModel>(clock); }, [&] { model->show(gifts); });
  const auto plainFill =
      rounds([&] { plain = std::make_unique<QStringListModel>(); }, [&] { plain->setStringList(texts()); });
  report("  filled, made anew", fill, plainFill);

  QSortFilterProxyModel proxy;
  proxy.setSourceModel(plain.get());
  const auto filter = rounds([&] { model->setFilter({}); }, [&] { model->setFilter(twoModels); });
  const auto proxyFilter = rounds([&] { proxy.setFilterRegularExpression(QRegularExpression()); },
                                  [&] { proxy.setFilterRegularExpression(twoTitles); });
  std::printf("  rows after the filter: %d (the proxy's %d)\n", model->rowCount(), proxy.rowCount());
  report("  filtered to two models of eight", filter, proxyFilter);
  const auto unfilter = rounds([&] { model->setFilter(twoModels); }, [&] { model->setFilter({}); });
  const auto proxyUnfilter = rounds([&] { proxy.setFilterRegularExpression(twoTitles); },
                                    [&] { proxy.setFilterRegularExpression(QRegularExpression()); });
  report("  the filter taken away", unfilter, proxyUnfilter);
  bool flip = false;
  const auto refill = rounds(nullptr, [&] {
    model->show(flip ? gifts : again);
    flip = !flip;
  });
  const auto plainRefill = rounds(nullptr, [&] { plain->setStringList(texts()); });
  report("  refilled with a fresh answer of the same gifts", refill, plainRefill);
}

// Scrolls `list` down kStep px a frame, each frame painted and the pictures it asked for handed
// over untimed, `frames` frames or to the end, whichever comes first.
bench::FrameTimes scrollDown(QListView* list, int frames) {
  bench::FrameTimes times;
  QScrollBar* bar = list->verticalScrollBar();
  bar->setValue(0);
  pump();
  for (int i = 0; i < frames && bar->value() < bar->maximum(); ++i) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(std::min(bar->maximum(), bar->value() + kStep));
    list->viewport()->repaint();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    pump();
  }
  return times;
}

void scrollFigures(const char* what, QListView* list, const QStringList& texts, QSize size) {
  const bench::FrameTimes own = scrollDown(list, kFrames);
  const bench::FrameTimes bare = bench::bareListScroll(texts, size, static_cast<int>(own.ms.size()), kStep);
  std::printf(
      "%s: %zu frames, %.1f fps (p95 %.2f ms) against a bare list's %.1f fps (p95 %.2f ms), ratio %.2f "
      "(target >= 60 fps); load %s\n",
      what, own.ms.size(), own.fps(), own.percentile(0.95), bare.fps(), bare.percentile(0.95),
      bare.mean() > 0 ? own.mean() / bare.mean() : 0.0, bench::loadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir folder;
  const std::vector<std::string> paths = bench::roundPictures(folder, kPictures, QStringLiteral("m"), 256, 20, 47);
  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Anvar"});
  std::shared_ptr<TelegramAccount> account = td.startSignedIn(script);
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("searchGiftsForResale").answer(market(50, paths));
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});

  rebuildFigures(td.clock, 50, paths);
  rebuildFigures(td.clock, 10'000, paths);

  // The screen over the stand-in's 50, its pictures decoded before it scrolls.
  bench::BenchWindow window(container, td.clock);
  const QSize narrow(420, 800);
  auto* screen = new GiftResaleScreen(container, 5, nullptr);
  window.show(screen, narrow);
  quiet(td);
  PictureCache::pool().waitForDone();
  quiet(td);
  if (screen->model()->rowCount() != 50) {
    std::printf("the market lists %d gifts instead of 50\n", screen->model()->rowCount());
    return 1;
  }
  scrollFigures("market screen scroll, 50 gifts", screen->list(), titles(50), screen->list()->size());

  // The 10,000 in a list of the market's rows.
  const QSize wide(1280, 800);
  GiftResaleListModel model(td.clock);
  model.show(decoded(market(10'000, paths)));
  QListView list;
  list.setUniformItemSizes(true);
  list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  StickerPictures stickers(container, list.viewport());
  GiftResaleDelegate delegate(&model, &stickers);
  list.setModel(&model);
  list.setItemDelegate(&delegate);
  list.resize(wide);
  list.show();
  pump();
  scrollFigures("market rows scroll, 10,000 gifts", &list, titles(10'000), wide);
  std::printf("pictures decoded: %d\n", container.read(pictureCacheProvider)->decodesStarted());
  return 0;
}
