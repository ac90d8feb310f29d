// The media calendar over 60 months of a chat's days (about 15 days with media a month, every
// seventh of them busy), offscreen at 420x800.
//
// Reported: the time to build the month rows from the days and lay out the list (target
// < 30 ms), and a scroll pass from the top to the bottom, 48 px a frame, once to warm the
// picture cache (the decodes are awaited untimed) and again from the cache (target >= 60 frames
// a second). The baseline, measured in the same run, is a bare QListView of as many rows of the
// same heights with Qt's own delegate, laid out and scrolled the same way: the ratios are the
// calendar's over the bare list's.
#include "app/features/chat/viewers/media_calendar.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/picture_cache.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;
using Times = bench::FrameTimes;

constexpr int kMonths = 60;
// The days far outnumber the pictures, so day n shows picture n % 24: day 25 shows picture 1
// again.
constexpr int kPictures = 24;
constexpr int kStep = 48;
const QSize kWindow(420, 800);

// Draws a diagonal gradient whose hue depends on i, saves it as a JPEG in dir and returns its
// path. The hue steps by 37 degrees and wraps at 360: picture 10 starts at 370 % 360 = 10. Since
// 37 and 360 share no factor, the 24 pictures all start on different hues.
QString makePicture(const QTemporaryDir& dir, int i) {
  QImage image(320, 320, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 320, 320);
  gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 90, 250));
  gradient.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 160, 200));
  p.fillRect(image.rect(), gradient);
  // The painter lets go of the image before it is saved.
  p.end();
  const QString path = dir.filePath(QStringLiteral("day_%1.jpg").arg(i));
  image.save(path, "JPEG", 85);
  return path;
}

// Alternates short waits on the decoding pool with passes of the event loop, so that results sent
// to the UI thread are delivered while other decodes still run. The 200 rounds of at most 20 ms
// bound the waiting to about 4 s, so a stuck decode cannot hang the bench.
void waitForDecodes() {
  for (int i = 0; i < 200 && (PictureCache::pool().activeThreadCount() > 0); ++i) {
    PictureCache::pool().waitForDone(20);
    QCoreApplication::processEvents();
  }
  // The last decode may finish just as the loop ends; this pass delivers what it posted. It is
  // also the only pass when the pool was idle from the start.
  QCoreApplication::processEvents();
}

Times scrollPass(QAbstractItemView* list) { return bench::scrollToEnd(list, kStep); }

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication is constructed, which is when Qt picks its platform plugin. A platform
  // already named in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  std::vector<QString> pictures;
  for (int i = 0; i < kPictures; ++i) pictures.push_back(makePicture(dir, i));

  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Me", .online = true});
  std::shared_ptr<TelegramAccount> account = td.startSignedIn(script);
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  // Held to the end of main, so that the count of cached pictures can still be read after the
  // window is gone.
  const std::shared_ptr<PictureCache> cache = container.read(pictureCacheProvider);

  // The days, newest first from the current month back.
  const QDate today = QDateTime::fromMSecsSinceEpoch(td.clock.wallMs()).date();
  std::map<int, std::shared_ptr<const td_api::MessageCalendarDay>> days;
  std::int64_t id = std::int64_t{1} << 40;
  int fileId = 500'000;
  for (int back = 0; back < kMonths; ++back) {
    const QDate month = QDate(today.year(), today.month(), 1).addMonths(-back);
    // Every second day from the 1st: 16 days in a month of 31, 15 in one of 30, 14 in a February
    // of 28.
    for (int d = 1; d <= month.daysInMonth(); d += 2) {
      // The number of days stored so far serves as this day's index, and picks both its picture
      // and whether it is busy.
      const int n = static_cast<int>(days.size());
      // Noon is hours away from midnight on either side, so a clock change at night cannot move
      // the day to another date.
      const auto date =
          static_cast<std::int32_t>(QDateTime(QDate(month.year(), month.month(), d), QTime(12, 0)).toSecsSinceEpoch());
      const QString& path = pictures[static_cast<std::size_t>(n % kPictures)];
      // The file is declared fully downloaded at a local path. Each day gets a file id of its own,
      // even where two days share a picture on disk.
      si::Json size = {{"@type", "photoSize"},
                       {"type", "m"},
                       {"photo", si::file({.id = fileId++,
                                           .size = 9000,
                                           .localPath = path.toStdString(),
                                           .downloadedSize = 9000,
                                           .downloadCompleted = true})},
                       {"width", 320},
                       {"height", 320},
                       {"progressive_sizes", si::Json::array()}};
      si::Json content = {{"@type", "messagePhoto"},
                          {"photo",
                           {{"@type", "photo"},
                            {"has_stickers", false},
                            {"minithumbnail", nullptr},
                            {"sizes", si::Json::array({size})}}},
                          {"video", nullptr},
                          {"caption", si::formattedText("")},
                          {"show_caption_above_media", false},
                          {"has_spoiler", false},
                          {"is_secret", false}};
      // Days 0, 7, 14 and so on count 4 messages, the others 1.
      si::Json entry = {
          {"@type", "messageCalendarDay"},
          {"total_count", n % 7 == 0 ? 4 : 1},
          {"message", si::message({.id = id--, .chatId = 2, .senderUserId = 1, .date = date, .content = content})}};
      days[calendarDayKey(date)] = td_api::MessageCalendarDay::fromJson(entry);
    }
  }
  std::map<int, int> totals;
  // Dividing by 100 drops the last two digits of the day key, so the days that share the rest add
  // up to one total.
  for (const auto& [key, day] : days) totals[key / 100] += static_cast<int>(day->totalCount);

  // The results live outside the block below, because the window and its list are destroyed at the
  // end of it, before the bare list is measured.
  Times build;
  Times warm;
  Times cached;
  std::vector<int> heights;
  {
    bench::BenchWindow window(container, td.clock);
    auto* page = new QWidget;
    auto* list = new CalendarListView(page);
    SystemClock clock;
    // The model and the delegate are children of the list, and the list of the page, so deleting
    // the page deletes them all.
    auto* model = new MediaCalendarModel(clock, list);
    auto* delegate = new MediaCalendarDelegate(container, list);
    // Makes the scroll bar count pixels, without which a step of 48 would not mean 48 px.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setItemDelegate(delegate);
    list->setModel(model);
    window.show(page, kWindow);
    // The page is given no layout here, so the list is sized by hand.
    list->resize(kWindow);
    QCoreApplication::processEvents();
    for (int round = 0; round < 5; ++round) {
      // Each round starts from an empty model, emptied before the timer starts, so that only the
      // filling is timed.
      model->setRows({});
      delegate->forgetAll();
      QCoreApplication::processEvents();
      QElapsedTimer timer;
      timer.start();
      model->setRows(calendarRows(days, totals, today, true));
      // Lays the rows out at once; Qt would otherwise put it off until later, outside the timed
      // stretch.
      list->doItemsLayout();
      build.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    warm = scrollPass(list);
    waitForDecodes();
    // Every picture is in the cache now: a second pass draws from it.
    scrollPass(list);
    // Lets decodes started by the untimed pass finish, so that none compete with the measured one.
    waitForDecodes();
    cached = scrollPass(list);
    for (int row = 0; row < model->rowCount(); ++row) heights.push_back(list->visualRect(model->index(row)).height());
  }

  QStandardItemModel bareModel;
  for (int h : heights) {
    auto* item = new QStandardItem(QStringLiteral("month"));
    // Qt's own delegate takes an item's size hint as its size, which gives the bare rows the
    // calendar's heights.
    item->setSizeHint(QSize(kWindow.width(), h));
    bareModel.appendRow(item);
  }
  QListView bare;
  bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bare.resize(kWindow);
  bare.show();
  Times bareBuild;
  for (int round = 0; round < 5; ++round) {
    // Setting the model a view already has does nothing, so it is detached first to make every
    // round a full layout.
    bare.setModel(nullptr);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    bare.setModel(&bareModel);
    bare.doItemsLayout();
    bareBuild.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  const Times bareScroll = scrollPass(&bare);

  std::printf("media calendar bench: %d months, %zu days with media, %dx%d offscreen, %d px a frame\n", kMonths,
              days.size(), kWindow.width(), kWindow.height(), kStep);
  std::printf("%-34s %9s %9s %9s %9s\n", "", "mean ms", "p50 ms", "p95 ms", "fps");
  // Only the first pair spells out its type; the compiler takes the type of the others from it.
  for (const auto& [name, t] : {std::pair<const char*, const Times*>{"rows built and laid out", &build},
                                {"bare list laid out", &bareBuild},
                                {"scroll, first pass (decoding)", &warm},
                                {"scroll from the cache", &cached},
                                {"bare list scroll", &bareScroll}}) {
    std::printf("%-34s %9.2f %9.2f %9.2f %9.0f\n", name, t->mean(), t->percentile(0.5), t->percentile(0.95), t->fps());
  }
  // The floor of 1e-6 ms keeps a baseline too short to measure from dividing by zero. A calendar
  // at 6 ms over a bare list at 2 ms prints 3.00.
  std::printf("ratio (calendar / bare): build p50 %.2f, scroll from the cache mean %.2f\n",
              build.percentile(0.5) / std::max(1e-6, bareBuild.percentile(0.5)),
              cached.mean() / std::max(1e-6, bareScroll.mean()));
  // The median of the five rounds decides, so a single slow round does not miss the target.
  std::printf("target: built and laid out in < 30 ms: p50 %.2f ms %s\n", build.percentile(0.5),
              build.percentile(0.5) < 30 ? "(met)" : "(missed)");
  std::printf("target: >= 60 frames/s from the cache: %.0f %s\n", cached.fps(),
              cached.fps() >= 60 ? "(met)" : "(missed)");
  std::printf("decodes on the UI thread: %d; pictures cached: %d\n", PictureCache::uiThreadDecodes(), cache->cached());
  return 0;
}
