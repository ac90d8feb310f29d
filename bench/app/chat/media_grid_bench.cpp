// The chat screen over 500 photo and album messages (single photos of three shapes, spoiler
// photos, albums of 2 to 10), offscreen at 800x1000, paged screen by screen from the newest to
// the oldest message.
//
// Each screen is painted once as it comes (the pictures it needs start decoding then), the
// decodes are awaited untimed, and the same screen is painted again: that second paint is the
// "screenful from the cache" time. The pictures are 60 distinct files on disk (1280x960,
// 960x1280 and 400x1600 PNGs), shared by the messages as a chat's repeated photos would be.
// Reported: the paint times, the decodes that ran on the UI thread (the target is none), the
// cache's bytes after the pass against its 64 MB budget, and, as a baseline measured in the
// same run, the same screens of a bare QListView over 500 texts with Qt's own delegate: the
// ratio is the cached paint over the bare one.
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/picture_cache.h"
#include "bench/support/bench_window.h"
#include "bench/support/fixture_picks.h"
#include "bench/support/frame_times.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kMessages = 500;
// A multiple of 3, the number of shapes, so message n shows shape n % 3 and an album mixes all
// three shapes once it has three members.
constexpr int kFiles = 60;
const QSize kWindow(800, 1000);

using Times = bench::FrameTimes;

// Both the file on disk and the size announced in the message come from here, so callers must pass
// the picture's index, not the message number, or the two would disagree.
QSize shapeOf(int i) {
  switch (i % 3) {
    case 0:
      return {1280, 960};
    case 1:
      return {960, 1280};
    default:
      return {400, 1600};
  }
}

// Writes picture i and returns its path. The hues step by 37 degrees, which shares no factor with
// 360, so all the files differ: picture 1 fades from hue 37 to 157. Both radii of the ellipse use
// the width, which makes it a circle even in the tall shape, with radius 80 for 400x1600.
QString makePicture(const QTemporaryDir& dir, int i) {
  const QSize size = shapeOf(i);
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 220));
  g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 120));
  p.fillRect(image.rect(), g);
  p.setBrush(QColor::fromHsv((i * 53) % 360, 220, 250));
  p.drawEllipse(QPointF(size.width() * 0.6, size.height() * 0.4), size.width() * 0.2, size.width() * 0.2);
  // The painter has to let go of the image before it is saved.
  p.end();
  const QString path = dir.filePath(QStringLiteral("photo_%1.png").arg(i));
  image.save(path);
  return path;
}

// Builds the content of one photo message with a single size whose file is already complete on
// disk, so nothing has to be downloaded before decoding. The picture must have been written first,
// since its byte count is read from the file.
si::Json photoContent(int fileId, const QString& path, QSize size, bool spoiler) {
  const auto bytes = static_cast<std::int64_t>(QFileInfo(path).size());
  si::Json file = si::file({.id = fileId,
                            .size = bytes,
                            .localPath = path.toStdString(),
                            .downloadedSize = bytes,
                            .downloadCompleted = true});
  si::Json photoSize = {{"@type", "photoSize"},    {"type", "x"},
                        {"photo", file},           {"width", size.width()},
                        {"height", size.height()}, {"progressive_sizes", si::Json::array()}};
  return si::Json{{"@type", "messagePhoto"},
                  {"photo",
                   {{"@type", "photo"},
                    {"has_stickers", false},
                    {"minithumbnail", nullptr},
                    {"sizes", si::Json::array({photoSize})}}},
                  {"video", nullptr},
                  {"caption", si::formattedText("")},
                  {"show_caption_above_media", false},
                  {"has_spoiler", spoiler},
                  {"is_secret", false}};
}

// Waits for the pool, then lets the UI thread handle what the workers posted. Handling a result
// can queue further work, hence several rounds instead of one.
void waitForDecodes() {
  for (int i = 0; i < 4; ++i) {
    PictureCache::pool().waitForDone();
    QCoreApplication::processEvents();
    test::StandInAccounts::settle();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is built, so this has to come first. A value
  // set by the caller wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QElapsedTimer wall;
  wall.start();

  // Declared ahead of the account, container and cache so that it is destroyed after them: the
  // pictures stay on disk as long as something may still decode them.
  QTemporaryDir dir;
  std::vector<QString> paths;
  for (int i = 0; i < kFiles; ++i) paths.push_back(makePicture(dir, i));

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  const std::vector<std::int64_t> groups = bench::readBasicGroups(home);
  const std::int64_t chat = groups.empty() ? 0 : groups.front();
  const std::vector<std::int64_t> people = bench::otherPeople(home, 1);
  const std::int64_t other = people.empty() ? 0 : people.front();
  si::ScriptedHistory history;
  // Messages are a minute apart, so the 500 of them run from 08:01 to 16:20 local time within one
  // day.
  const std::int32_t start = static_cast<std::int32_t>(QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toSecsSinceEpoch());
  QStringList bareTexts;
  int n = 0;
  int album = 0;
  int fileId = 800'000;
  // The choice hangs on the count of messages so far: an album begins whenever n % 4 is 3. At n =
  // 3 an album of 2 takes messages 4 and 5, at n = 7 one of 3 takes 8 to 10, at n = 11 one of 4
  // takes 12 to 15, and as 15 % 4 is 3 again the next album follows directly.
  while (n < kMessages) {
    // Every fourth group is an album of 2 to 10; the rest single photos, every seventh a spoiler.
    const int members = n % 4 == 3 ? 2 + (album % 9) : 1;
    // The size above uses the counter before this increment, so album 1 has 2 members and album 9
    // has 10, then sizes start over. Id 0 marks a single photo.
    const std::int64_t albumId = members > 1 ? ++album : 0;
    // The second condition cuts short an album that would run past the last message.
    for (int k = 0; k < members && n < kMessages; ++k) {
      ++n;
      // 7 and 60 share no factor, so any 60 messages in a row use every file once, and a file
      // comes back exactly 60 messages later.
      const int picture = (n * 7) % kFiles;
      const bool mine = n % 5 == 0;
      // The shift gives ids that are multiples of 2^20, as TDLib's server messages have, and that
      // grow with the date. Each message gets its own file id, even where the path repeats.
      si::MessageSpec m{
          .id = static_cast<std::int64_t>(n) << 20,
          .chatId = chat,
          .senderUserId = mine ? home.myId() : other,
          .date = start + n * 60,
          .isOutgoing = mine,
          .content = photoContent(fileId++, paths[static_cast<std::size_t>(picture)], shapeOf(picture), n % 7 == 0),
          .mediaAlbumId = albumId};
      history.messages[chat].push_back(si::message(m));
      bareTexts.push_back(QStringLiteral("photo %1").arg(n));
    }
  }
  history.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) test::StandInAccounts::settle();

  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  const std::shared_ptr<PictureCache> cache = container.read(pictureCacheProvider);
  // The counter belongs to the class, not to this cache, so the report subtracts what it held
  // before the pass.
  const int uiBefore = PictureCache::uiThreadDecodes();

  Times first;
  Times cached;
  int screens = 0;
  {
    // This scope destroys the chat window before the bare list is measured, while the cache stays
    // alive for the report.
    bench::BenchWindow window(container, td.clock);
    auto* screen = new ChatScreen(container, ChatId(chat), std::nullopt);
    window.show(screen, kWindow);
    for (int i = 0; i < 10; ++i) {
      test::StandInAccounts::settle();
      td.clock.advance(std::chrono::milliseconds(50));
    }
    MessageListView* list = screen->list();
    QScrollBar* bar = list->verticalScrollBar();
    ChatHistory& chatHistory = screen->history();
    // Each pass takes one sample of both paints. Passes that only wait at the top for an older
    // page are sampled and counted as screens too.
    for (;;) {
      // Laying out before the timer starts keeps that work out of the paint time.
      list->layoutNow();
      QElapsedTimer timer;
      timer.start();
      // repaint() paints before it returns, whereas update() would only schedule it and leave
      // nothing to time.
      list->viewport()->repaint();
      first.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      waitForDecodes();
      list->layoutNow();
      timer.restart();
      list->viewport()->repaint();
      cached.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      ++screens;
      // Being at the top is not enough to stop, as older messages may still be waiting or loading.
      if (bar->value() <= 0 && !chatHistory.hasOlder() && !chatHistory.loading()) break;
      if (bar->value() <= 0) {
        // The older page is on its way.
        test::StandInAccounts::settle();
        td.clock.advance(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
        continue;
      }
      // The scroll bar clamps at its minimum, so the last step of a page may be shorter: from 300
      // it goes to 0.
      bar->setValue(bar->value() - kWindow.height());
      td.clock.advance(std::chrono::milliseconds(16));
      QCoreApplication::processEvents();
    }
  }

  QStringListModel bareModel(bareTexts);
  QListView bare;
  bare.setModel(&bareModel);
  // Makes the bar count pixels. By item, a step of 1000 would jump over all 500 rows at once.
  bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bare.resize(kWindow);
  bare.show();
  // Lets the view lay itself out, so that the bar has its range before the maximum is read.
  QCoreApplication::processEvents();
  Times baseline;
  QScrollBar* bareBar = bare.verticalScrollBar();
  bareBar->setValue(bareBar->maximum());
  // Takes at least 50 samples even if the chat needed fewer screens, going back to the bottom
  // whenever the top is reached.
  for (int i = 0; i < std::max(screens, 50); ++i) {
    if (bareBar->value() <= 0) bareBar->setValue(bareBar->maximum());
    bareBar->setValue(bareBar->value() - kWindow.height());
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    bare.viewport()->repaint();
    baseline.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }

  std::printf("media grid bench: %d photo and album messages over %d files, %dx%d offscreen, %d screens\n", kMessages,
              kFiles, kWindow.width(), kWindow.height(), screens);
  std::printf("%-22s %9s %9s %9s\n", "", "mean ms", "p50 ms", "p95 ms");
  for (const auto& [name, t] : {std::pair<const char*, const Times*>{"first paint", &first},
                                {"paint from the cache", &cached},
                                {"bare list", &baseline}}) {
    std::printf("%-22s %9.2f %9.2f %9.2f\n", name, t->mean(), t->percentile(0.5), t->percentile(0.95));
  }
  // The lower bound keeps a zero baseline from dividing by zero.
  std::printf("ratio (cached / bare): mean %.2f, p95 %.2f\n", cached.mean() / std::max(1e-6, baseline.mean()),
              cached.percentile(0.95) / std::max(1e-6, baseline.percentile(0.95)));
  std::printf("decodes on the UI thread: %d (target 0); decodes run: %d\n", PictureCache::uiThreadDecodes() - uiBefore,
              cache->decodesStarted());
  std::printf("cache after the pass: %.1f MB in %d pictures (budget %.0f MB)\n",
              static_cast<double>(cache->bytesUsed()) / (1024.0 * 1024.0), cache->cached(),
              static_cast<double>(cache->budget()) / (1024.0 * 1024.0));
  std::printf("target: a screenful from the cache in < 8 ms: p95 %.2f ms %s\n", cached.percentile(0.95),
              cached.percentile(0.95) < 8 ? "(met)" : "(missed)");
  std::printf("the whole run took %.1f s\n", static_cast<double>(wall.elapsed()) / 1000.0);
  // A missed target changes only the printed text, not the exit code.
  return 0;
}
