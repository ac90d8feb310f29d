// The sticker set sheet and the installed sets screen, offscreen.
//
// Sheet: a set of 120 animated (TGS) stickers with still thumbnails on disk, at 1280x800. It
// reports the Lottie players alive at once (the sheet draws stills: none should run), the
// thumbnail downloads asked (only the cells on screen), the resident memory over the figure of
// the idle window measured just before, and the grid scrolled end to end and back, each frame
// painted, against a bare icon-mode QListView over the same pictures as ready pixmaps in the
// same run ("ratio" is the sheet's frame time over the bare one).
//
// Screen: 300 installed sets put on the list (rows built, laid out and painted once), against a
// bare QListView over the 300 titles in the same run.
#include "app/features/stickers/sticker_grid_view.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/features/stickers/sticker_set_sheet.h"
#include "app/features/stickers/sticker_sets_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/lottie_animation.h"
#include "app/widgets/picture_cache.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "fixtures/home_account.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;
using si::Json;

constexpr int kStickers = 120;
constexpr int kSets = 300;
// Counted in the scroll bar's units, which are pixels for the bare list because it is set to
// ScrollPerPixel.
constexpr int kScrollPerFrame = 12;

// Stands in for a turn of the event loop, as the bench never calls exec().
void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void quiet(test::StandInAccounts& td) {
  for (int i = 0; i < 20; ++i) {
    test::StandInAccounts::settle();
    pump();
    td.clock.advance(std::chrono::milliseconds(20));
    PictureCache::pool().waitForDone();
    pump();
  }
}

// The second field of statm is the number of resident pages, taken here as 4096 bytes each: 25,600
// pages give 100 MB. Returns -1 if the file can't be opened or has too few fields.
double residentMb() {
  QFile status(QStringLiteral("/proc/self/statm"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = status.readAll().split(' ');
  if (fields.size() < 2) return -1;
  return fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0);
}

// Writes one 128x128 picture, a coloured disc on a transparent ground, and returns its path. The
// hue moves on by 37 degrees per index and wraps at 360, so index 10 gets hue 10. As 37 and 360
// share no factor, the 120 stickers all have different hues.
QString thumbnailFile(const QString& folder, int i) {
  const QString path = folder + QStringLiteral("/thumb_%1.webp.png").arg(i);
  QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor::fromHsv((i * 37) % 360, 160, 230));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(8, 8, 112, 112));
  // Painting is ended before the image is read for saving.
  p.end();
  image.save(path, "PNG");
  return path;
}

// The thumbnail is described as fully downloaded at the given path, while the sticker's own file
// has no local path. File ids are derived from the sticker id: sticker 9000 has file 9000 and
// thumbnail file 509000. The ids used below (9000 to 9119 and 20000 to 20299) therefore never
// clash with the thumbnails' ids, and they fit the 32-bit cast.
Json animatedSticker(std::int64_t id, const QString& thumbnail) {
  const auto fileId = static_cast<std::int32_t>(id);
  return {{"@type", "sticker"},
          {"id", std::to_string(id)},
          {"set_id", "1"},
          {"width", 512},
          {"height", 512},
          {"emoji", "🙂"},
          {"format", {{"@type", "stickerFormatTgs"}}},
          {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
          {"thumbnail",
           {{"@type", "thumbnail"},
            {"format", {{"@type", "thumbnailFormatWebp"}}},
            {"width", 128},
            {"height", 128},
            {"file", si::file({.id = fileId + 500000,
                               .size = 4096,
                               .localPath = thumbnail.toStdString(),
                               .downloadedSize = 4096,
                               .downloadCompleted = true})}}},
          {"sticker", si::file({.id = fileId, .size = 40000})}};
}

using Times = bench::FrameTimes;

// End to end and back, one painted frame per step.
Times scrollFrames(QAbstractItemView* view) {
  // Expects the bar to start at its minimum. The bar clamps the last step: with a range of 0 to
  // 1000, step 84 asks for 1008 and lands on 1000, so both passes together give 168 frames. A view
  // with nothing to scroll still yields one frame per pass, so the result is never empty.
  Times times;
  QScrollBar* bar = view->verticalScrollBar();
  for (int pass = 0; pass < 2; ++pass) {
    const int direction = pass == 0 ? 1 : -1;
    while (true) {
      QElapsedTimer timer;
      timer.start();
      bar->setValue(bar->value() + direction * kScrollPerFrame);
      // repaint() paints before it returns, whereas update() would only queue the paint and leave
      // it outside the timer.
      view->viewport()->repaint();
      times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      // Tested after the step, so that the frame at the very end is painted and counted too.
      if ((direction > 0 && bar->value() >= bar->maximum()) || (direction < 0 && bar->value() <= bar->minimum())) break;
    }
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed; a value
  // already set wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  Json set = {{"@type", "stickerSet"},
              {"id", "77"},
              {"title", "Animated"},
              {"name", "Animated"},
              {"thumbnail", nullptr},
              {"thumbnail_outline", nullptr},
              {"is_owned", false},
              {"is_installed", false},
              {"is_archived", false},
              {"is_official", false},
              {"sticker_type", {{"@type", "stickerTypeRegular"}}},
              {"needs_repainting", false},
              {"is_allowed_as_chat_emoji_status", false},
              {"is_viewed", true},
              {"stickers", Json::array()},
              {"emojis", Json::array()}};
  // The paths are kept because the bare list and the covers of the installed sets use the same
  // pictures again.
  std::vector<QString> thumbnails;
  for (int i = 0; i < kStickers; ++i) {
    thumbnails.push_back(thumbnailFile(td.folder.path(), i));
    set["stickers"].push_back(animatedSticker(9000 + i, thumbnails.back()));
  }
  // This and the answers below are in place before td.start(), so that requests made as soon as
  // the account starts find them.
  td.standIn().on("getStickerSet").answer(set);
  Json sets = {{"@type", "stickerSets"}, {"total_count", kSets}, {"sets", Json::array()}};
  td.standIn()
      .on("getInstalledStickerSets")
      .answer({{"@type", "stickerSets"}, {"total_count", 0}, {"sets", Json::array()}});
  td.standIn()
      .on("getArchivedStickerSets")
      .answer({{"@type", "stickerSets"}, {"total_count", 0}, {"sets", Json::array()}});
  td.standIn()
      .on("getTrendingStickerSets")
      .answer({{"@type", "trendingStickerSets"}, {"total_count", 0}, {"sets", Json::array()}, {"is_premium", false}});
  std::shared_ptr<TelegramAccount> account = td.start();
  test::StandInAccounts::settle();
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});

  // ---- the sheet ----
  {
    // The braces end the life of this window and of the bare list before the second half starts.
    bench::BenchWindow window(container, td.clock);
    auto* host = new QWidget;
    window.show(host, QSize(1280, 800));
    quiet(td);
    // Taken after quiet() and before the sheet exists, so that the start-up work of the window is
    // not charged to the sheet.
    const double idle = residentMb();
    auto* sheet = new StickerSetSheet(container, account, 77, host);
    // Places the sheet at the bottom of the 800 px high host: 240 + 560 = 800.
    sheet->setGeometry(0, 240, 640, 560);
    sheet->show();
    quiet(td);
    StickerGridView* grid = sheet->grid();
    quiet(td);
    // LottieView has no meta-object of its own: findChildren<LottieView*> would match every widget.
    const auto players = [sheet] {
      std::size_t n = 0;
      for (QWidget* child : sheet->findChildren<QWidget*>()) n += dynamic_cast<LottieView*>(child) != nullptr;
      return n;
    };
    // Players are counted at rest after opening and again right after the first pass, before
    // quiet() gives them time to end. The larger count is printed.
    std::size_t mostPlayers = players();
    // The first pass brings cells into view for the first time. quiet() then lets the picture work
    // it started finish, so the second pass shows the cost once that work is done.
    const Times frames = scrollFrames(grid);
    mostPlayers = std::max(mostPlayers, players());
    quiet(td);
    const Times again = scrollFrames(grid);
    // Read before the baseline makes its own pixmaps, which would otherwise count as the sheet's
    // memory.
    const double loaded = residentMb();

    // The baseline: the same pictures as ready pixmaps in a bare icon-mode list.
    QStandardItemModel bareModel;
    // Loading and scaling happen here, outside the timings, so the bare list has only ready
    // pixmaps to paint.
    for (const QString& path : thumbnails) {
      auto* item = new QStandardItem;
      item->setIcon(QIcon(QPixmap::fromImage(
          QImage(path).scaled(grid->cell(), grid->cell(), Qt::KeepAspectRatio, Qt::SmoothTransformation))));
      bareModel.appendRow(item);
    }
    QListView bare;
    bare.setViewMode(QListView::IconMode);
    bare.setMovement(QListView::Static);
    bare.setResizeMode(QListView::Adjust);
    bare.setUniformItemSizes(true);
    // Icon size, grid size and view size are taken from the sheet's grid, so that both views show
    // cells of the same size in the same area.
    bare.setIconSize(QSize(grid->cell(), grid->cell()));
    bare.setGridSize(grid->gridSize());
    // Keeps a step of kScrollPerFrame at 12 pixels in this list.
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.setModel(&bareModel);
    bare.resize(grid->size());
    bare.show();
    // Handles the events that showing the list has queued, so that they don't fall into its first
    // timed frame.
    pump();
    const Times bareFrames = scrollFrames(&bare);

    std::printf("sticker set sheet bench: %d animated stickers, sheet 640x560 in a 1280x800 window, cell %d px\n",
                kStickers, grid->cell());
    // The bounds are printed for the reader only; going over one does not change the exit code.
    std::printf("  players alive at once: %zu (bound 12); thumbnail downloads asked: %zu of %d\n", mostPlayers,
                grid->pictures()->downloadsAsked(), kStickers);
    std::printf("  resident memory: idle %.1f MB, with the sheet %.1f MB, over idle %.1f MB (bound 150)\n", idle,
                loaded, loaded - idle);
    std::printf("  %-12s %8s %8s %8s %8s %7s\n", "", "p50 ms", "p99 ms", "fps", "bare fps", "ratio");
    // Both passes are compared with the single pass over the bare list.
    for (const auto& [name, t] :
         {std::pair<const char*, const Times*>{"first pass", &frames}, {"cached pass", &again}}) {
      // Frame rate and ratio come from mean frame times, so the views may have different frame
      // counts. For example, 168 frames in 84 ms are 0.5 ms each, or 2000 fps; against a bare mean
      // of 0.25 ms the ratio is 2.
      std::printf("  %-12s %8.2f %8.2f %8.1f %8.1f %7.2f   (%zu frames)\n", name, t->percentile(0.5),
                  t->percentile(0.99), 1000.0 * static_cast<double>(t->ms.size()) / t->total(),
                  1000.0 * static_cast<double>(bareFrames.ms.size()) / bareFrames.total(),
                  (t->total() / static_cast<double>(t->ms.size())) /
                      (bareFrames.total() / static_cast<double>(bareFrames.ms.size())),
                  t->ms.size());
    }
  }

  // ---- the screen ----
  {
    StickerSetsScreen::SetInfos infos;
    QStringList titles;
    for (int i = 0; i < kSets; ++i) {
      // Each set has its own id (100 to 399) and one cover. There are only 120 pictures for 300
      // sets, so the index wraps: set 120 has the same picture file as set 0, though under another
      // file id.
      Json info = {
          {"@type", "stickerSetInfo"},
          {"id", std::to_string(100 + i)},
          {"title", "Set number " + std::to_string(i)},
          {"name", "s" + std::to_string(i)},
          {"thumbnail", nullptr},
          {"thumbnail_outline", nullptr},
          {"is_owned", false},
          {"is_installed", true},
          {"is_archived", false},
          {"is_official", false},
          {"sticker_type", {{"@type", "stickerTypeRegular"}}},
          {"needs_repainting", false},
          {"is_allowed_as_chat_emoji_status", false},
          {"is_viewed", true},
          {"size", 24},
          {"covers", Json::array({animatedSticker(20000 + i, thumbnails[static_cast<std::size_t>(i % kStickers)])})}};
      // Decoded here once, so that the rounds below time the screen and not the JSON parsing.
      infos.push_back(td_api::StickerSetInfo::fromJson(info));
      // The bare list gets the very titles that the screen shows.
      titles.append(QString::fromStdString(infos.back()->title));
    }
    bench::BenchWindow window(container, td.clock);
    auto* screen = new StickerSetsScreen(container);
    window.show(screen, QSize(480, 800));
    quiet(td);
    QListView* list = screen->list(StickerSetsScreen::Mine);
    Times building;
    for (int round = 0; round < 20; ++round) {
      // Empties the lists and lets that settle before the timer starts, so that each round builds
      // all rows from nothing instead of updating rows already there.
      screen->showLists({}, {}, {});
      pump();
      QElapsedTimer timer;
      timer.start();
      screen->showLists(infos, {}, {});
      // Item views put off layout and painting to a later event. Asking for both directly brings
      // them inside the timer.
      list->doItemsLayout();
      list->viewport()->repaint();
      building.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    Times bareBuilding;
    QStringListModel bareModel;
    QListView bare;
    bare.setUniformItemSizes(true);
    bare.setModel(&bareModel);
    bare.resize(480, 700);
    bare.show();
    pump();
    for (int round = 0; round < 20; ++round) {
      // The same steps as for the screen: cleared outside the timer, then filled, laid out and
      // painted inside it.
      bareModel.setStringList({});
      pump();
      QElapsedTimer timer;
      timer.start();
      bareModel.setStringList(titles);
      bare.doItemsLayout();
      bare.viewport()->repaint();
      bareBuilding.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("installed sets screen bench: %d sets, 480x800\n", kSets);
    // With 20 rounds, percentile(1.0) stands for the slowest one. The ratio compares the two
    // medians, with 1e-6 as the least divisor to avoid dividing by zero.
    std::printf("  build p50 %.2f ms, worst %.2f ms (bound 20); bare list p50 %.2f ms; ratio %.2f\n",
                building.percentile(0.5), building.percentile(1.0), bareBuilding.percentile(0.5),
                building.percentile(0.5) / std::max(1e-6, bareBuilding.percentile(0.5)));
  }
  return 0;
}
