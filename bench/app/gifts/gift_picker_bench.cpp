// The gift picker, offscreen, at 1280x800, over a catalogue of 200 gifts whose stickers have
// still thumbnails on disk.
//
// Open: the catalogue request is held until the picker is shown; the time from handing over the
// answer until the grid holds every gift and its first frame is painted, against a bare
// icon-mode QListView over 200 texts made, filled and painted in the same run ("ratio" is the
// picker's time over the bare one), with the stand-in's own share (serialising the answer in
// the test library) apart. Then a second picker made and painted with the catalogue at hand
// (the picker's own share), and the answer's text parsed and decoded alone. Pictures decoded by
// then, against the gifts listed.
//
// Scroll: the grid scrolled to its end frame by frame (each frame painted) and back, against the
// bare grid scrolled the same way; frames a second and the ratio of the mean frame times. Then
// the pictures decoded after the whole catalogue went by.
#include "app/features/gifts/gift_picker_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/picture_cache.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "bench/support/round_pictures.h"
#include "bench/support/stand_in_pump.h"
#include "fixtures/gift_fixture.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using namespace norvel;
namespace si = stand_in;
using bench::pump;
using bench::quiet;
using si::Json;

constexpr int kGifts = 200;
constexpr int kStep = 24;
constexpr int kPictures = kGifts;  // one file each: a decode counted is a cell drawn

Json catalogue(const std::vector<std::string>& paths) {
  Json gifts = Json::array();
  for (int i = 0; i < kGifts; ++i) {
    Json gift = fixtures::gift_json::regularGift({.id = 1000 + i,
                                                  .stars = 15 + (i % 9) * 25,
                                                  .sticker = fixtures::gift_json::thumbnailedSticker(
                                                      5000 + i, paths[static_cast<std::size_t>(i) % paths.size()])});
    gifts.push_back(
        {{"@type", "availableGift"}, {"gift", gift}, {"resale_count", 0}, {"min_resale_star_count", 0}, {"title", ""}});
  }
  return {{"@type", "availableGifts"}, {"gifts", gifts}};
}

struct Bare {
  QStringListModel model;
  QListView view;
  explicit Bare(QSize cell) {
    view.setViewMode(QListView::IconMode);
    view.setMovement(QListView::Static);
    view.setResizeMode(QListView::Adjust);
    view.setUniformItemSizes(true);
    view.setGridSize(cell);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  }
};

bench::FrameTimes scroll(QListView* view, int frames) {
  bench::FrameTimes times;
  QScrollBar* bar = view->verticalScrollBar();
  for (int i = 0; i < frames; ++i) {
    QElapsedTimer timer;
    timer.start();
    const int down = bar->value() + kStep;
    bar->setValue(down > bar->maximum() ? 0 : down);
    view->viewport()->repaint();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir folder;
  const std::vector<std::string> paths = bench::roundPictures(folder, kPictures, QStringLiteral("t"), 512, 40, 37);
  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Anvar"});
  script.users = {si::user({.id = 10, .firstName = "Ann", .lastName = "Lee", .isContact = true})};
  std::shared_ptr<TelegramAccount> account = td.startSignedIn(script);
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getAvailableGifts").hold();
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  const QSize size(1280, 800);
  const Json answer = catalogue(paths);
  auto* screen = new GiftPickerScreen(container, nullptr, account->users.value(10));
  window.show(screen, size);
  quiet(td);
  const auto asked = standIn.requests(0, "getAvailableGifts");
  if (asked.empty()) {
    std::printf("the picker asked for no catalogue\n");
    return 1;
  }

  // Open: from the answer to the first frame of the full grid.
  QElapsedTimer timer;
  timer.start();
  standIn.reply(asked.front(), answer);
  const double handedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  while (screen->model()->rowCount() < kGifts && timer.elapsed() < 10000) {
    test::StandInAccounts::settle();
    pump();
  }
  const double listedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  screen->grid()->viewport()->repaint();
  const double openMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const int rows = screen->model()->rowCount();
  const QSize cell = screen->grid()->gridSize();
  const QSize gridSize = screen->grid()->size();
  QStringList texts;
  for (int i = 0; i < kGifts; ++i) texts << QStringLiteral("⭐ %1").arg(15 + (i % 9) * 25);
  timer.restart();
  Bare bare(cell);
  bare.model.setStringList(texts);
  bare.view.setModel(&bare.model);
  bare.view.resize(gridSize);
  bare.view.show();
  pump();
  bare.view.viewport()->repaint();
  const double bareOpenMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  quiet(td);
  // What reading the answer alone costs: its text parsed and decoded into the object model.
  const std::string text = answer.dump();
  timer.restart();
  const auto decoded = td_api::AvailableGifts::fromJson(td_api::Json::parse(text));
  const double decodeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const std::shared_ptr<PictureCache> cache = container.read(pictureCacheProvider);
  const int decodedAtOpen = cache->decodesStarted();

  // The picker's own part: a second picker made, shown and painted while the catalogue it reads
  // is at hand (the first one keeps it), five times; the best and the mean.
  std::vector<double> ownMs;
  for (int i = 0; i < 5; ++i) {
    QWidget host;
    host.resize(size);
    timer.restart();
    auto* again = new GiftPickerScreen(container, screen, account->users.value(10));
    again->setParent(&host);
    again->resize(size);
    host.show();
    pump();
    again->grid()->viewport()->repaint();
    ownMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (again->model()->rowCount() != kGifts)
      std::printf("the second picker lists %d gifts\n", again->model()->rowCount());
  }
  double ownSum = 0;
  for (const double ms : ownMs) ownSum += ms;
  std::printf("gift picker made and painted with the catalogue at hand: best %.2f ms, mean %.2f ms of %zu\n",
              *std::min_element(ownMs.begin(), ownMs.end()), ownSum / static_cast<double>(ownMs.size()), ownMs.size());
  std::printf("catalogue answer: %zu bytes, parsed and decoded in %.2f ms (%zu gifts)\n", text.size(), decodeMs,
              decoded ? decoded->gifts.size() : 0);
  std::printf(
      "gift picker open: %d gifts, %.2f ms from the answer to the first frame against a bare grid's %.2f ms, "
      "ratio %.2f; the stand-in's own hand-over of the answer %.2f ms, from there to the first frame %.2f ms "
      "(target < 100 ms), listed after %.2f ms; pictures decoded %d for %d gifts listed\n",
      rows, openMs, bareOpenMs, bareOpenMs > 0 ? openMs / bareOpenMs : 0.0, handedMs, openMs - handedMs, listedMs,
      decodedAtOpen, rows);

  // Scroll: down to the end and round again, every frame painted; the pictures come as they are
  // decoded between frames.
  QScrollBar* bar = screen->grid()->verticalScrollBar();
  const int frames = 2 * (bar->maximum() / kStep + 1);
  bench::FrameTimes grid;
  for (int i = 0; i < frames; ++i) {
    bench::FrameTimes one = scroll(screen->grid(), 1);
    grid.ms.push_back(one.ms.front());
    pump();
  }
  quiet(td);
  const bench::FrameTimes plain = scroll(&bare.view, frames);
  std::printf(
      "gift picker scroll: %d frames, %.1f fps (p95 %.2f ms) against a bare grid's %.1f fps (p95 %.2f ms), "
      "ratio %.2f (target >= 60 fps); load %s\n",
      frames, grid.fps(), grid.percentile(0.95), plain.fps(), plain.percentile(0.95),
      plain.mean() > 0 ? grid.mean() / plain.mean() : 0.0, bench::loadAverage().c_str());
  std::printf("pictures decoded after scrolling: %d for %d gifts\n", cache->decodesStarted(), rows);
  return 0;
}
