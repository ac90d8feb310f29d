// The shared media section of a profile on 60 messages (photos and videos with still thumbnails
// in turn, every fifth video with an MPEG-4 thumbnail only), offscreen in a 420x800 scrolling
// page, scrolled from top to bottom and back in 40-px steps, five passes; each step's repaint is
// timed. The pictures are 30 distinct 1280x960 PNG files on disk, decoded by the section's
// picture cache off the UI thread; the first pass shows them as they arrive.
//
// Baseline in the same run: a bare icon-mode QListView of 60 cells of the same size, painted by
// Qt's own delegate, in the same page. Reported: frames a second, mean and p95 per pass kind,
// the ratio of the grid's mean frame to the bare list's, and the decodes that ran on the UI
// thread (the target is none).
#include "app/features/profile/profile_list_view.h"
#include "app/features/profile/shared_media_section.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/picture_cache.h"
#include "bench/support/bench_window.h"
#include "bench/support/fixture_picks.h"
#include "bench/support/frame_times.h"
#include "fixtures/home_account.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using namespace norvel;
namespace si = stand_in;

// With 60 cells over 30 files, each picture serves two cells: 0 and 30 both show p0.png, though
// under different file ids.
constexpr int kCells = 60;
constexpr int kFiles = 30;
constexpr int kStep = 40;
// The first pass is reported by itself; the other four make up the later passes, and the baseline
// runs four as well.
constexpr int kPasses = 5;
const QSize kWindow(420, 800);

// Writes one gradient PNG and returns its path. The hue moves 37 degrees per picture, wrapping at
// 360 (picture 10 starts at 370 % 360 = 10), so all 30 files differ.
QString makePicture(const QTemporaryDir& dir, int i) {
  QImage image(1280, 960, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 1280, 960);
  g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 220));
  g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 120));
  p.fillRect(image.rect(), g);
  // Painting has to end before the image is saved.
  p.end();
  const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
  image.save(path);
  return path;
}

// Describes a file on disk as fully downloaded: its real size is given both as the size and as the
// downloaded size, next to its local path.
si::Json localFile(int id, const QString& path) {
  const auto bytes = static_cast<std::int64_t>(QFileInfo(path).size());
  return si::file(
      {.id = id, .size = bytes, .localPath = path.toStdString(), .downloadedSize = bytes, .downloadCompleted = true});
}

// Even cells become photos and odd ones videos. The picture's file id is 700'000 + i, so two cells
// that share a path still name different files.
si::Json content(int i, const QString& path) {
  if (i % 2 == 0) {
    return {{"@type", "messagePhoto"},
            {"photo",
             {{"@type", "photo"},
              {"has_stickers", false},
              {"minithumbnail", nullptr},
              {"sizes", si::Json::array({{{"@type", "photoSize"},
                                          {"type", "x"},
                                          {"photo", localFile(700'000 + i, path)},
                                          {"width", 1280},
                                          {"height", 960},
                                          {"progressive_sizes", si::Json::array()}}})}}},
            {"video", nullptr},
            {"caption", si::formattedText("")},
            {"show_caption_above_media", false},
            {"has_spoiler", false},
            {"is_secret", false}};
  }
  // Among the odd numbers this picks 5, 15, 25 and so on, one video in five. Only the declared
  // format changes; the file behind the thumbnail is still a PNG.
  const bool mpeg4 = i % 10 == 5;
  si::Json thumbnail = {{"@type", "thumbnail"},
                        {"format", {{"@type", mpeg4 ? "thumbnailFormatMpeg4" : "thumbnailFormatJpeg"}}},
                        {"width", 1280},
                        {"height", 960},
                        {"file", localFile(700'000 + i, path)}};
  // The video's own file has a size but no local path, so only its thumbnail is on disk. Its ids
  // start at 750'000 to stay apart from the picture ids.
  return {{"@type", "messageVideo"},
          {"video",
           {{"@type", "video"},
            {"duration", 10},
            {"width", 1280},
            {"height", 720},
            {"file_name", "v.mp4"},
            {"mime_type", "video/mp4"},
            {"has_stickers", false},
            {"supports_streaming", true},
            {"minithumbnail", nullptr},
            {"thumbnail", thumbnail},
            {"video", si::file({.id = 750'000 + i, .size = 9'000'000})}}},
          {"alternative_videos", si::Json::array()},
          {"storyboards", si::Json::array()},
          {"cover", nullptr},
          {"start_timestamp", 0},
          {"caption", si::formattedText("")},
          {"show_caption_above_media", false},
          {"has_spoiler", false},
          {"is_secret", false}};
}

// Scrolls `area` down to its end and back up in kStep steps, timing each repaint.
void scrollPass(QScrollArea& area, bench::FrameTimes& times, Clock* clock) {
  QScrollBar* bar = area.verticalScrollBar();
  // Only the synchronous repaint is timed. Events are handled after the time is taken, so pictures
  // that finish decoding are delivered between frames and their delivery is not counted.
  const auto frame = [&] {
    QElapsedTimer timer;
    timer.start();
    area.viewport()->repaint();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    QCoreApplication::processEvents();
    (void)clock;
  };
  // The bar moves before the timer starts, so the cost of the move itself stays out of the figure.
  // The maximum is read again at every step, which follows a page whose height changes on the way.
  // With a maximum of 1000 this gives 26 frames down and 26 up; with 0 it gives one each way.
  for (int y = 0; y <= bar->maximum(); y += kStep) {
    bar->setValue(y);
    frame();
  }
  for (int y = bar->maximum(); y >= 0; y -= kStep) {
    bar->setValue(y);
    frame();
  }
}

// Puts the content at the top of a scrolling page; the stretch below it takes up spare height. The
// content becomes a descendant of the returned area and is deleted with it. The area has no
// parent, so the caller must see to its deletion.
QScrollArea* pageAround(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  layout->addStretch(1);
  area->setWidget(column);
  return area;
}

}  // namespace

int main(int argc, char** argv) {
  // The platform is chosen when QApplication is constructed, so the variable has to be set before
  // that. A value from the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  std::vector<QString> paths;
  for (int i = 0; i < kFiles; ++i) paths.push_back(makePicture(dir, i));

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  const std::vector<std::int64_t> people = bench::otherPeople(home, 1);
  // The second chat of the main list; at() throws if the list has fewer than two.
  const std::int64_t chat = home.listOrder("main").at(1);
  std::vector<si::Json> messages;
  for (int i = 0; i < kCells; ++i) {
    // Ids fall from 10'000 to 9'941, so the messages are listed newest first, the order in which
    // TDLib returns search results.
    messages.push_back(si::message({.id = 10'000 - i,
                                    .chatId = chat,
                                    .senderUserId = people.empty() ? 0 : people.front(),
                                    .content = content(i, paths[static_cast<std::size_t>(i % kFiles)])}));
  }
  td.standIn().on("getChatMessageCount").answer({{"@type", "count"}, {"count", kCells}});
  // The whole set comes in one answer, and a next_from_message_id of 0 tells the client that there
  // are no further results.
  td.standIn()
      .on("searchChatMessages")
      .answer({{"@type", "foundChatMessages"},
               {"total_count", kCells},
               {"messages", messages},
               {"next_from_message_id", 0}});
  std::shared_ptr<TelegramAccount> account = td.start();
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  // The counter is static, so the count before the window opens is kept and subtracted at the end.
  // Decodes made while the section opens are therefore included.
  const int uiBefore = PictureCache::uiThreadDecodes();

  bench::FrameTimes firstPass;
  bench::FrameTimes laterPasses;
  int shown = 0;
  int gridHeight = 0;
  {
    // The inner block ends the window's life before the baseline is set up, so the two are not on
    // screen together.
    bench::BenchWindow window(container, td.clock);
    auto* section = new SharedMediaSection(container, nullptr, ChatId(chat));
    QScrollArea* area = pageAround(section);
    window.show(area, kWindow);
    // Several rounds are given for the answers to reach the section and for its widgets to be laid
    // out before anything is measured.
    for (int i = 0; i < 10; ++i) {
      test::StandInAccounts::settle();
      QCoreApplication::processEvents();
    }
    // The grid takes its full height here, and the events that follow let the page's layout and
    // scroll range catch up. The height is read after that because the baseline copies it.
    section->grid()->fitHeight();
    QCoreApplication::processEvents();
    shown = static_cast<int>(section->shownMessages().size());
    gridHeight = section->grid()->height();
    scrollPass(*area, firstPass, &td.clock);
    // Waits for the decodes still running, then handles events so that results queued for the UI
    // thread arrive. Without both steps the later passes would still include pictures coming in.
    PictureCache::pool().waitForDone();
    QCoreApplication::processEvents();
    for (int pass = 1; pass < kPasses; ++pass) scrollPass(*area, laterPasses, &td.clock);
  }

  bench::FrameTimes baseline;
  {
    // Declared before the list and destroyed at the end of the block, so it outlives the view that
    // shows it, which goes with the area.
    QStandardItemModel model;
    for (int i = 0; i < kCells; ++i) model.appendRow(new QStandardItem(QStringLiteral("%1").arg(i)));
    auto* bare = new QListView;
    bare->setViewMode(QListView::IconMode);
    bare->setMovement(QListView::Static);
    bare->setResizeMode(QListView::Adjust);
    bare->setWrapping(true);
    bare->setUniformItemSizes(true);
    // A third of the window's width less the gap; the grid size adds the gap back, so a cell's
    // pitch is 420 / 3 = 140 px. The fixed 138 is used only if the section reported no height.
    const int side = gridHeight > 0 ? (kWindow.width() / 3 - SharedMediaSection::kGap) : 138;
    bare->setGridSize(QSize(side + SharedMediaSection::kGap, side + SharedMediaSection::kGap));
    bare->setModel(&model);
    // With the grid's own height, the bare list gives the page the same distance to scroll. The
    // fallback is 20 rows, which is 60 cells at three a row.
    bare->setFixedHeight(gridHeight > 0 ? gridHeight : 20 * side);
    // The list is shown at full height and the page around it does the scrolling, so a bar of its
    // own would only take width from the cells.
    bare->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollArea* area = pageAround(bare);
    area->resize(kWindow);
    area->show();
    QCoreApplication::processEvents();
    for (int pass = 0; pass < kPasses - 1; ++pass) scrollPass(*area, baseline, nullptr);
    // Nothing else owns the area. Deleting it here also deletes the list, while the model still
    // exists.
    delete area;
  }

  std::printf("shared media grid bench: %d cells shown (photos and videos), grid %d px high, %dx%d offscreen\n", shown,
              gridHeight, kWindow.width(), kWindow.height());
  std::printf("%-26s %8s %9s %9s %9s\n", "", "frames", "fps", "mean ms", "p95 ms");
  // The first entry spells out the pair type because the element type of the braced list is
  // deduced from it. Pointers avoid copying the recorded times.
  for (const auto& [name, t] : {std::pair<const char*, const bench::FrameTimes*>{"grid, first pass", &firstPass},
                                {"grid, later passes", &laterPasses},
                                {"bare icon list", &baseline}}) {
    std::printf("%-26s %8zu %9.0f %9.2f %9.2f\n", name, t->ms.size(), t->fps(), t->mean(), t->percentile(0.95));
  }
  // The small lower limit keeps the division defined if the baseline recorded no time.
  std::printf("ratio (grid / bare, later passes): mean %.2f, p95 %.2f\n",
              laterPasses.mean() / std::max(1e-6, baseline.mean()),
              laterPasses.percentile(0.95) / std::max(1e-6, baseline.percentile(0.95)));
  std::printf("decodes on the UI thread: %d (target 0)\n", PictureCache::uiThreadDecodes() - uiBefore);
  // The verdict is only printed: the exit code is 0 whether the target is met or missed, so a
  // script has to read the text.
  std::printf("target: >= 60 frames/s while scrolling: %.0f fps %s\n", laterPasses.fps(),
              laterPasses.fps() >= 60 ? "(met)" : "(missed)");
  return 0;
}
