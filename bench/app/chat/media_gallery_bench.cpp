// The media gallery paging through a chat of 200 photos, offscreen at 1280x800, over the TDLib
// stand-in (searchChatMessages and getChatMessagePosition answered as TDLib does). The photos
// are 200 distinct 2560x1920 JPEGs written to a temporary folder at start-up, each message's
// file complete on disk.
//
// The gallery opens on the oldest photo and turns to the next page five times a second until
// the newest, loading the newer pages as it goes. Reported:
//  - each page change's UI-thread time, as wall time and as the thread's CPU time (on a loaded
//    machine the wall time also counts the waits for a core): the turn itself and the repaint
//    of the window (target < 16 ms), and the longest stretch the UI thread spent in one pass of the event
//    loop between two page changes (the decoded pictures arriving, the pages loading);
//  - the full-size pictures held by the gallery's pages, and the decodes in flight, at most
//    (target: three pictures);
//  - pages that came on screen before their picture was decoded;
//  - resident memory before the gallery opened and at most while paging (target < 300 MB).
// The baseline, measured in the same run, is the same page change on a bare QLabel showing a
// QPixmap decoded and fitted to the window beforehand: the ratio is the gallery's over it.
#include "app/features/chat/viewers/media_gallery.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/zoomable_image_view.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;
using Times = bench::FrameTimes;
using Json = si::Json;

constexpr int kPhotos = 200;
constexpr int kPagesPerSecond = 5;
constexpr std::int64_t kChat = 2;
const QSize kPhoto(2560, 1920);
const QSize kWindow(1280, 800);

std::int64_t idOf(int n) { return static_cast<std::int64_t>(n) << 20; }

// A photo with some detail, so that it decodes as a camera's would rather than as a flat fill.
void writePhoto(const QString& path, int n) {
  QImage image(kPhoto, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, kPhoto.width(), kPhoto.height());
  gradient.setColorAt(0, QColor::fromHsv((n * 37) % 360, 120, 240));
  gradient.setColorAt(1, QColor::fromHsv((n * 37 + 150) % 360, 200, 120));
  p.fillRect(image.rect(), gradient);
  QRandomGenerator dice(static_cast<quint32>(n + 1));
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 300; ++i) {
    p.setPen(QPen(QColor::fromHsv(dice.bounded(360), 160, 255, 160), dice.bounded(1, 12)));
    p.setBrush(QColor::fromHsv(dice.bounded(360), 90, dice.bounded(80, 255), 90));
    p.drawEllipse(QPointF(dice.bounded(kPhoto.width()), dice.bounded(kPhoto.height())), dice.bounded(20, 400),
                  dice.bounded(20, 300));
  }
  p.end();
  image.save(path, "JPEG", 88);
}

Json photoMessage(int n, const QString& path) {
  const Json file = si::file({.id = 10'000 + n,
                              .size = 1'500'000,
                              .localPath = path.toStdString(),
                              .downloadedSize = 1'500'000,
                              .downloadCompleted = true});
  Json size = {{"@type", "photoSize"},
               {"type", "y"},
               {"photo", file},
               {"width", kPhoto.width()},
               {"height", kPhoto.height()},
               {"progressive_sizes", Json::array()}};
  Json content = {
      {"@type", "messagePhoto"},
      {"photo",
       {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array({size})}}},
      {"video", nullptr},
      {"caption", si::formattedText(n % 3 == 0 ? "A walk by the river" : "")},
      {"show_caption_above_media", false},
      {"has_spoiler", false},
      {"is_secret", false}};
  return si::message({.id = idOf(n),
                      .chatId = kChat,
                      .senderUserId = 2,
                      .date = 1'700'000'000 + n * 60,
                      .content = std::move(content)});
}

// TDLib's page of searchChatMessages: newest first from from_message_id (included), moved by a
// negative offset towards newer messages.
Json searchPage(const std::vector<Json>& ascending, const Json& request) {
  const std::int64_t from = request.value("from_message_id", std::int64_t{0});
  const int limit = request.value("limit", 0);
  long start = 0;
  const long count = static_cast<long>(ascending.size());
  if (from != 0) {
    while (start < count &&
           ascending[static_cast<std::size_t>(count - 1 - start)].value("id", std::int64_t{0}) > from) {
      ++start;
    }
  }
  Json messages = Json::array();
  for (long i = std::max(0L, start + request.value("offset", 0));
       i < count && static_cast<int>(messages.size()) < limit; ++i) {
    messages.push_back(ascending[static_cast<std::size_t>(count - 1 - i)]);
  }
  return {{"@type", "foundChatMessages"}, {"total_count", count}, {"messages", messages}, {"next_from_message_id", 0}};
}

double msOf(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// The CPU time the calling thread has used, in milliseconds: on a loaded machine the wall time
// of a step also counts the time the thread waited for a core.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The decoded full-size pictures the gallery's pages hold now.
int picturesHeld(const QWidget& gallery) {
  int held = 0;
  for (const ZoomableImageView* view : gallery.findChildren<ZoomableImageView*>()) held += view->hasPicture() ? 1 : 0;
  return held;
}

void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EndOfTurnQueue::current().drain();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("media gallery bench: %d photos of %dx%d (JPEG), %dx%d offscreen, %d pages a second; load %s\n", kPhotos,
              kPhoto.width(), kPhoto.height(), kWindow.width(), kWindow.height(), kPagesPerSecond,
              bench::loadAverage().c_str());

  QTemporaryDir dir;
  std::vector<QString> paths;
  for (int n = 1; n <= kPhotos; ++n) paths.push_back(dir.filePath(QStringLiteral("photo_%1.jpg").arg(n)));
  {
    // Two writers: the machine is shared.
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
      writers.emplace_back([&paths, w] {
        for (int n = w; n < kPhotos; n += 2) writePhoto(paths[static_cast<std::size_t>(n)], n + 1);
      });
    }
    for (std::thread& writer : writers) writer.join();
  }

  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Me", .online = true});
  script.users = {si::user({.id = 2, .firstName = "Ann", .lastName = "Karimova"})};
  std::shared_ptr<TelegramAccount> account = td.startSignedIn(script);
  std::vector<Json> media;
  for (int n = 1; n <= kPhotos; ++n) media.push_back(photoMessage(n, paths[static_cast<std::size_t>(n - 1)]));
  // The account knows the files complete, as TDLib's updateFile told it.
  for (const Json& m : media) {
    test::StandInAccounts::apply(*account,
                                 {{"@type", "updateFile"}, {"file", m["content"]["photo"]["sizes"][0]["photo"]}});
  }
  td.standIn().handle("searchChatMessages",
                      [&media](int, const Json& request) -> std::optional<Json> { return searchPage(media, request); });
  td.standIn().handle("getChatMessagePosition", [&media](int, const Json& request) -> std::optional<Json> {
    const std::int64_t id = request.value("message_id", std::int64_t{0});
    int newer = 0;
    for (const Json& m : media) newer += m.value("id", std::int64_t{0}) >= id ? 1 : 0;
    return Json{{"@type", "count"}, {"count", newer}};
  });
  QTemporaryDir home;
  const std::shared_ptr<Preferences> preferences = Preferences::open(home.filePath(QStringLiteral("preferences.json")));
  ProviderContainer container({accountProvider.overrideWithValue(account),
                               clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
                               sharedPreferencesProvider.overrideWith([preferences](Ref&) { return preferences; })});
  test::StandInAccounts::settle();
  const double residentBefore = bench::residentMb();

  Times changes;
  Times changeCpu;             // the UI thread's CPU time of each change
  Times turns;                 // the turn alone
  Times paints;                // the repaint after it
  std::vector<double> stalls;  // the longest pass of the event loop between two changes
  double between = 0;          // UI-thread time between the changes, in all
  int maxHeld = 0;
  int maxDecoding = 0;
  int shownUndecoded = 0;
  double residentMax = residentBefore;
  int pages = 0;
  double seconds = 0;
  {
    bench::BenchWindow window(container, td.clock);
    auto* gallery = new MediaGalleryScreen(container, td_api::Message::fromJson(media.front()), {});
    window.show(gallery, kWindow);
    gallery->resize(kWindow);
    test::StandInAccounts::settle();
    ZoomableImageView::pool().waitForDone();
    pump();
    const auto period = std::chrono::milliseconds(1000 / kPagesPerSecond);
    const auto began = std::chrono::steady_clock::now();
    auto next = began;
    while (gallery->currentIndex() + 1 < static_cast<int>(gallery->items().size())) {
      next += period;
      QElapsedTimer timer;
      timer.start();
      const double cpuBefore = threadCpuMs();
      gallery->showPage(gallery->currentIndex() + 1);
      turns.ms.push_back(msOf(timer));
      gallery->window()->repaint();
      changes.ms.push_back(msOf(timer));
      changeCpu.ms.push_back(threadCpuMs() - cpuBefore);
      paints.ms.push_back(changes.ms.back() - turns.ms.back());
      ++pages;
      const auto* page = gallery->pageAt(gallery->currentIndex());
      const auto* picture = page ? page->findChild<ZoomableImageView*>() : nullptr;
      if (picture == nullptr || !picture->hasPicture()) ++shownUndecoded;
      double longest = 0;
      while (std::chrono::steady_clock::now() < next) {
        QElapsedTimer pass;
        pass.start();
        pump();
        const double spent = msOf(pass);
        between += spent;
        longest = std::max(longest, spent);
        maxHeld = std::max(maxHeld, picturesHeld(*gallery));
        maxDecoding = std::max(maxDecoding, ZoomableImageView::pool().activeThreadCount());
        QThread::msleep(2);
      }
      stalls.push_back(longest);
      residentMax = std::max(residentMax, bench::residentMb());
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  const double residentEnd = bench::residentMb();

  // The baseline: a bare label turning between pictures decoded and fitted beforehand.
  std::vector<QPixmap> fitted;
  for (int i = 0; i < 3; ++i) {
    fitted.push_back(QPixmap::fromImage(
        QImage(paths[static_cast<std::size_t>(i)]).scaled(kWindow, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  QLabel bare;
  bare.setAlignment(Qt::AlignCenter);
  bare.resize(kWindow);
  bare.show();
  pump();
  Times bareChanges;
  Times bareCpu;
  for (int i = 0; i < pages; ++i) {
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = threadCpuMs();
    bare.setPixmap(fitted[static_cast<std::size_t>(i) % fitted.size()]);
    bare.repaint();
    bareChanges.ms.push_back(msOf(timer));
    bareCpu.ms.push_back(threadCpuMs() - cpuBefore);
  }

  Times stallTimes;
  stallTimes.ms = stalls;
  std::printf("%-40s %9s %9s %9s %9s\n", "", "mean ms", "p50 ms", "p95 ms", "max ms");
  for (const auto& [name, t] : {std::pair<const char*, const Times*>{"page change (UI thread, wall)", &changes},
                                {"page change (UI thread, CPU)", &changeCpu},
                                {"  the turn", &turns},
                                {"  the repaint", &paints},
                                {"bare label page change (wall)", &bareChanges},
                                {"bare label page change (CPU)", &bareCpu},
                                {"longest event-loop pass between changes", &stallTimes}}) {
    std::printf("%-40s %9.2f %9.2f %9.2f %9.2f\n", name, t->mean(), t->percentile(0.5), t->percentile(0.95),
                t->percentile(1.0));
  }
  std::printf("ratio (gallery / bare label): page change wall p50 %.1f, p95 %.1f; CPU p50 %.1f, p95 %.1f\n",
              changes.percentile(0.5) / std::max(1e-6, bareChanges.percentile(0.5)),
              changes.percentile(0.95) / std::max(1e-6, bareChanges.percentile(0.95)),
              changeCpu.percentile(0.5) / std::max(1e-6, bareCpu.percentile(0.5)),
              changeCpu.percentile(0.95) / std::max(1e-6, bareCpu.percentile(0.95)));
  std::printf("%d page changes in %.1f s; UI thread busy %.1f %% of the time between them\n", pages, seconds,
              100.0 * between / std::max(1e-6, seconds * 1000.0 - changes.total()));
  std::printf("pages shown before their picture was decoded: %d; decodes on the UI thread: %d\n", shownUndecoded,
              PictureCache::uiThreadDecodes());
  std::printf(
      "target: each page change < 16 ms of UI-thread time: CPU p95 %.2f ms, max %.2f ms %s; wall p95 %.2f ms, "
      "max %.2f ms\n",
      changeCpu.percentile(0.95), changeCpu.percentile(1.0), changeCpu.percentile(1.0) < 16 ? "(met)" : "(missed)",
      changes.percentile(0.95), changes.percentile(1.0));
  std::printf("page changes over 16 ms of wall time (the thread waited for a core or the system): %ld of %d\n",
              std::count_if(changes.ms.begin(), changes.ms.end(), [](double v) { return v >= 16; }), pages);
  std::printf("target: at most 3 full-size pictures held: %d held at most, %d decodes in flight at most %s\n", maxHeld,
              maxDecoding, maxHeld <= 3 ? "(met)" : "(missed)");
  std::printf("target: resident memory < 300 MB: %.0f MB before the gallery, %.0f MB at most, %.0f MB after it %s\n",
              residentBefore, residentMax, residentEnd, residentMax < 300 ? "(met)" : "(missed)");
  std::printf("load at the end: %s\n", bench::loadAverage().c_str());
  return 0;
}
