// The own gifts' grid, offscreen, at 1280x800.
//
// Paging: 2,000 received gifts served by the stand-in in its short pages; the grid is scrolled
// to its end frame by frame (each frame painted) until every page came, then back to the top.
// It reports the frames a second against a bare icon-mode QListView over 2,000 texts scrolled
// the same way in the same run ("ratio" is the grid's frame time over the bare one), and the
// stickers asked for against the gifts listed (only the cells painted download and decode).
//
// Cell: the delegate paints one cell 5,000 times into an image, against QPainter::drawText of
// the same label into the same image ("ratio" as above).
#include "app/features/gifts/gift_labels.h"
#include "app/features/gifts/my_gift_tile_delegate.h"
#include "app/features/gifts/my_gifts_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/picture_cache.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "bench/support/round_pictures.h"
#include "bench/support/stand_in_pump.h"
#include "fixtures/gift_fixture.h"
#include "fixtures/home_account.h"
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
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>

namespace {

using namespace norvel;
namespace si = stand_in;
using bench::pump;
using bench::quiet;

constexpr int kGifts = 2000;
constexpr int kStep = 24;

bench::FrameTimes bareGridScroll(QSize size, QSize cell, int frames) {
  QStringList texts;
  for (int i = 0; i < kGifts; ++i) texts << QStringLiteral("%1 ⭐").arg(25 + i % 7);
  QStringListModel model(texts);
  QListView bare;
  bare.setViewMode(QListView::IconMode);
  bare.setMovement(QListView::Static);
  bare.setResizeMode(QListView::Adjust);
  bare.setUniformItemSizes(true);
  bare.setGridSize(cell);
  bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bare.setModel(&model);
  bare.resize(size);
  bare.show();
  pump();
  bench::FrameTimes times;
  QScrollBar* bar = bare.verticalScrollBar();
  for (int i = 0; i < frames; ++i) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(std::min(bar->maximum(), bar->value() + kStep));
    bare.viewport()->repaint();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir folder;
  const std::vector<std::string> paths = bench::roundPictures(folder, 12, QStringLiteral("g"), 256, 20, 31);
  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Anvar"});
  script.users = {si::user({.id = 10, .firstName = "Ann", .isContact = true})};
  std::shared_ptr<TelegramAccount> account = td.startSignedIn(script);
  fixtures::GiftFixture gifts({.me = 1, .senders = {10}, .count = kGifts, .pictures = paths});
  gifts.install(test::StandInAccounts::standIn());
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  const QSize size(1280, 800);
  auto* screen = new MyGiftsScreen(container, nullptr);
  window.show(screen, size);
  quiet(td);

  // Scroll to the end, page by page, each frame painted.
  bench::FrameTimes grid;
  QScrollBar* bar = screen->grid()->verticalScrollBar();
  int frames = 0;
  while (frames < 20000) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(std::min(bar->maximum(), bar->value() + kStep));
    screen->grid()->viewport()->repaint();
    grid.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    ++frames;
    if (bar->value() == bar->maximum()) {
      quiet(td);
      if (!screen->model()->canFetchMore({}) && bar->value() == bar->maximum()) break;
    }
  }
  const int rows = screen->model()->rowCount();
  const QSize cell = screen->grid()->gridSize();
  const bench::FrameTimes bare = bareGridScroll(size, cell, frames);
  std::printf(
      "gift grid scroll: %d gifts listed of %d, %d frames, %.1f fps (p95 %.2f ms) against a bare grid's "
      "%.1f fps (p95 %.2f ms), ratio %.2f; load %s\n",
      rows, kGifts, frames, grid.fps(), grid.percentile(0.95), bare.fps(), bare.percentile(0.95),
      bare.mean() > 0 ? grid.mean() / bare.mean() : 0.0, bench::loadAverage().c_str());
  std::printf("pictures decoded: %d for %d gifts listed\n", container.read(pictureCacheProvider)->decodesStarted(),
              rows);

  // One cell painted, against drawing its label alone.
  QImage target(cell, QImage::Format_ARGB32_Premultiplied);
  const Theme& theme = AppScope::of(screen)->theme();
  QStyleOptionViewItem option;
  option.rect = QRect(QPoint(0, 0), cell);
  option.widget = screen->grid();
  const QModelIndex index = screen->model()->index(1);
  constexpr int kPaints = 5000;
  QPainter painter(&target);
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kPaints; ++i) screen->grid()->itemDelegate()->paint(&painter, option, index);
  const double cellMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kPaints;
  painter.setFont(theme.font(theme.typography.bodyMedium));
  timer.restart();
  for (int i = 0; i < kPaints; ++i) painter.drawText(option.rect, Qt::AlignCenter, QStringLiteral("25 ⭐"));
  const double textMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kPaints;
  painter.end();
  std::printf("gift cell paint: %.4f ms against a label's %.4f ms, ratio %.2f\n", cellMs, textMs,
              textMs > 0 ? cellMs / textMs : 0.0);
  (void)theme;
  return 0;
}
