// The media panel's stickers and GIFs tabs, offscreen, on the home fixture played by the TDLib
// stand-in: a set of 200 stickers and 200 saved GIFs, their pictures on disk.
//
// Scrolling: each tab's grid scrolled end to end, one row per frame, each frame painted at
// once, against the same grid painting plain cells (the baseline, same run). Ten passes; the
// resident memory after the tenth against after the first.
//
// Tabs: switching between the tabs twenty times, and the requests that sends (none should).
#include "app/features/composer/composer.h"
#include "app/features/composer/gif_tab.h"
#include "app/features/composer/media_panel.h"
#include "app/features/composer/panel_grid.h"
#include "app/features/composer/sticker_tab.h"
#include "app/features/messages/media_host.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/picture_cache.h"
#include "bench/support/bench_window.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

// Resident memory in KB, from the second field of statm, which counts pages: with 4096-byte pages
// the factor is 4, so 5000 pages give 20000 KB. An unreadable file or a missing field gives 0.
long residentKb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = statm.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The suffix picks the image format in save(). The hue steps by 37 modulo 360, and as the two
// share no factor, the 200 pictures of either kind all differ in colour: index 10 gives hue 10. An
// index must be used once per suffix, or the earlier file is overwritten.
QString picture(const QTemporaryDir& dir, int i, const char* ext) {
  QImage image(256, 256, QImage::Format_ARGB32);
  image.fill(QColor::fromHsv((i * 37) % 360, 150, 220));
  const QString path = dir.filePath(QStringLiteral("p%1.%2").arg(i).arg(QLatin1String(ext)));
  image.save(path);
  return path;
}

// Describes the picture as already fully downloaded. The 1000 bytes are nominal and do not follow
// the real file size.
si::Json fileOn(std::int32_t id, const QString& path) {
  return si::file({.id = id,
                   .size = 1000,
                   .localPath = path.toStdString(),
                   .downloadedSize = 1000,
                   .downloadCompleted = true,
                   .remoteId = "r" + std::to_string(id)});
}

void settle() {
  for (int i = 0; i < 4; ++i) {
    PictureCache::pool().waitForDone(2000);
    test::StandInAccounts::settle();
    QApplication::processEvents();
  }
}

// Milliseconds to scroll `grid` from top to bottom, one row a frame.
double pass(PanelGrid& grid, int* frames) {
  QScrollBar* bar = grid.verticalScrollBar();
  // Half of cellSize() per frame, so a size of 80 moves the bar by 40. The lower bound of 1 keeps
  // the loop below advancing.
  const int step = std::max(1, grid.cellSize() / 2);
  *frames = 0;
  QElapsedTimer timer;
  timer.start();
  // The maximum is read again on every step, so a grid that grows while scrolling is still
  // followed. Position 0 is painted even when there is nothing to scroll.
  for (int y = 0; y <= bar->maximum(); y += step) {
    bar->setValue(y);
    // repaint() paints before it returns. With update() the requests would merge and the timer
    // would miss the painting.
    grid.viewport()->repaint();
    ++*frames;
  }
  bar->setValue(0);
  return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which chooses its platform plugin when constructed. A platform
  // set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) test::StandInAccounts::settle();
  // Takes the first basic group of the fixture. Its id may be stored as a JSON string or as a
  // number, so both forms are read.
  std::int64_t chat = 0;
  for (const si::Json& c : home.script().chats) {
    if (c["type"].value("@type", "") == "chatTypeBasicGroup") {
      chat = c["id"].is_string() ? std::stoll(c["id"].get<std::string>()) : c["id"].get<std::int64_t>();
      break;
    }
  }
  si::Json stickers = si::Json::array();
  si::Json gifs = si::Json::array();
  // The file ids stay in separate ranges (5000 to 5199, 7000 to 7199, 9000 to 9199), as do the
  // picture indexes (0 to 199 and 1000 to 1199), so no entry shares a file with another.
  for (int i = 0; i < 200; ++i) {
    stickers.push_back({{"@type", "sticker"},
                        {"id", 100 + i},
                        {"set_id", 11},
                        {"width", 512},
                        {"height", 512},
                        {"emoji", "🙂"},
                        {"format", {{"@type", "stickerFormatWebp"}}},
                        {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
                        {"thumbnail", nullptr},
                        {"sticker", fileOn(5000 + i, picture(dir, i, "png"))}});
    // Only the thumbnail has a picture on disk; the animation file itself is given no local path.
    gifs.push_back({{"@type", "animation"},
                    {"duration", 3},
                    {"width", 320},
                    {"height", 240},
                    {"file_name", "a.mp4"},
                    {"mime_type", "video/mp4"},
                    {"has_stickers", false},
                    {"minithumbnail", nullptr},
                    {"thumbnail",
                     {{"@type", "thumbnail"},
                      {"format", {{"@type", "thumbnailFormatJpeg"}}},
                      {"width", 256},
                      {"height", 256},
                      {"file", fileOn(7000 + i, picture(dir, 1000 + i, "jpg"))}}},
                    {"animation", si::file({.id = 9000 + i, .size = 5000, .remoteId = "g" + std::to_string(i)})}});
  }
  // All 200 stickers arrive through the recent list, while favourites and installed sets are
  // empty. These answers have to be registered before the composer below opens its panel.
  td.standIn().on("getRecentStickers").answer({{"@type", "stickers"}, {"stickers", stickers}});
  td.standIn().on("getFavoriteStickers").answer({{"@type", "stickers"}, {"stickers", si::Json::array()}});
  td.standIn()
      .on("getInstalledStickerSets")
      .answer({{"@type", "stickerSets"}, {"total_count", 0}, {"sets", si::Json::array()}});
  td.standIn().on("getEmojiCategories").answer({{"@type", "emojiCategories"}, {"categories", si::Json::array()}});
  td.standIn().on("getSavedAnimations").answer({{"@type", "animations"}, {"animations", gifs}});

  // The container holds a pointer to the clock inside td, so td has to be declared first and
  // thereby destroyed last.
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* composer = new Composer(container, chat, {});
  window.show(composer, QSize(480, 800));
  settle();
  composer->setPanelShown(true);
  MediaPanel* panel = composer->mediaPanel();
  // Visiting both tabs before settling lets each one load its contents ahead of the measurements.
  panel->setCurrent(MediaPanel::Tab::Stickers);
  panel->setCurrent(MediaPanel::Tab::Gifs);
  settle();
  // These casts are unchecked and rely on view() returning the matching widget type for each tab.
  auto* stickerTab = static_cast<StickerTab*>(panel->view(MediaPanel::Tab::Stickers));
  auto* gifTab = static_cast<GifTab*>(panel->view(MediaPanel::Tab::Gifs));

  const std::pair<const char*, MediaPanel::Tab> tabs[] = {{"stickers", MediaPanel::Tab::Stickers},
                                                          {"GIFs", MediaPanel::Tab::Gifs}};
  for (const auto& [name, tab] : tabs) {
    panel->setCurrent(tab);
    settle();
    PanelGrid& grid = tab == MediaPanel::Tab::Stickers ? *stickerTab->grid() : *gifTab->grid();
    int frames = 0;
    // The first pass fetches and decodes the pictures; let them arrive, then time.
    pass(grid, &frames);
    settle();
    const double first = pass(grid, &frames);
    const long afterFirst = residentKb();
    double last = 0;
    // Only the time of the last of these nine passes is kept; with the timed one above it makes
    // ten.
    for (int i = 0; i < 9; ++i) last = pass(grid, &frames);
    const long afterTen = residentKb();
    // The baseline: the same grid painting plain cells.
    const PanelGrid::PaintCell real = grid.painter();
    grid.setPaintCell([](QPainter& p, const QRect& cell, int) { p.fillRect(cell, Qt::gray); });
    const double plain = pass(grid, &frames);
    grid.setPaintCell(real);
    // The frame count is that of the latest pass and serves all three rates: 120 frames in 1000 ms
    // print as 120 frames/s. The ratio compares times, so 2 means that real cells take twice as
    // long as plain ones.
    std::printf(
        "%s: %d cells, %d frames a pass: %.1f frames/s (tenth pass %.1f; plain cells %.1f, ratio %.2f); "
        "memory %ld KB after one pass, %ld KB after ten (%+.1f %%); limit 60 frames/s, 10 %%\n",
        name, grid.count(), frames, frames * 1000.0 / first, frames * 1000.0 / last, frames * 1000.0 / plain,
        first / plain, afterFirst, afterTen, 100.0 * double(afterTen - afterFirst) / double(afterFirst));
  }
  std::printf("GIF players: at most %d at once (limit %d)\n", gifTab->mostPlayers(), GifTab::kMaxPlayers);

  const std::size_t before = td.standIn().requests(0).size();
  // The cycle is emoji, stickers, GIFs. The GIFs tab is current when it begins, so each of the 20
  // steps really changes the tab: 7 to emoji, 7 to stickers and 6 to GIFs.
  for (int i = 0; i < 20; ++i) {
    panel->setCurrent(i % 3 == 0 ? MediaPanel::Tab::Emoji
                                 : (i % 3 == 1 ? MediaPanel::Tab::Stickers : MediaPanel::Tab::Gifs));
    QApplication::processEvents();
  }
  // Lets late requests reach the log before it is read, so they count too.
  settle();
  const auto after = td.standIn().requests(0);
  std::map<std::string, int> kinds;
  // Starts at the earlier log size, which leaves out loading and scrolling, and groups the rest by
  // request type to show what was sent.
  for (std::size_t i = before; i < after.size(); ++i) ++kinds[after[i].request.value("@type", "")];
  std::string list;
  for (const auto& [kind, n] : kinds) list += " " + kind + " x" + std::to_string(n);
  std::printf("switching tabs 20 times: %zu requests (limit 0):%s\n", after.size() - before, list.c_str());
  return 0;
}
