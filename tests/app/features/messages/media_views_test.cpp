#include "app/features/chat/bubble_probe.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/chat/viewers/media_gallery.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/messages/blocked_file_view.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/features/messages/photo_view.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>

namespace norvel::testing::media_views_test {
namespace {

// The release passes NoButton as the held buttons because, in Qt, a release event no longer counts
// the button that has just gone up.
void click(QWidget* viewport, QPoint at) {
  mouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  mouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Pictures on disk for the photos: black and white stripes (what a blur must wash out) or a
// scene of colours at the size asked for.
struct Pictures {
  // QTemporaryDir deletes its directory when destroyed, so the paths make() returns are good only
  // while this object lives.
  QTemporaryDir dir;
  QString make(const QString& name, QSize size, bool stripes) {
    // A new QImage holds uninitialised pixels, so both branches have to paint the whole area.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    if (stripes) {
      // Each step lays 8 black and 8 white columns, so a width of 1280 gets 80 pairs. A pair that
      // runs past the right edge is clipped by the painter.
      for (int x = 0; x < size.width(); x += 16) {
        p.fillRect(QRect(x, 0, 8, size.height()), Qt::black);
        p.fillRect(QRect(x + 8, 0, 8, size.height()), Qt::white);
      }
    } else {
      QLinearGradient sky(0, 0, 0, size.height());
      sky.setColorAt(0, QColor(0x3B, 0x82, 0xC4));
      sky.setColorAt(1, QColor(0xF2, 0xB1, 0x5A));
      p.fillRect(image.rect(), sky);
      p.setBrush(QColor(0x2E, 0x6B, 0x3A));
      p.setPen(Qt::NoPen);
      // The ellipse spans -0.2 to 1.2 of the width and 0.6 to 1.4 of the height, so only its upper
      // part shows, as a hill along the bottom.
      p.drawEllipse(QRectF(-size.width() * 0.2, size.height() * 0.6, size.width() * 1.4, size.height() * 0.8));
      p.setBrush(QColor(0xFF, 0xE0, 0x70));
      p.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.25), size.width() * 0.08, size.width() * 0.08);
    }
    // Painting ends before the image is read back for saving.
    p.end();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
  }
};

// Without a path the file is known only by id and a made-up size, that is, not downloaded. With
// one, the size comes from disk and the downloaded size equals it, so the picture has to be
// written before this is called.
Json fileJson(int id, const QString& path = {}) {
  if (path.isEmpty()) return si::file({.id = id, .size = 250'000});
  const auto size = static_cast<std::int64_t>(QFileInfo(path).size());
  return si::file(
      {.id = id, .size = size, .localPath = path.toStdString(), .downloadedSize = size, .downloadCompleted = true});
}

// The photo has a single size and no minithumbnail, so an empty path leaves no picture data in the
// message at all. The width and height are stated apart from the file, which lets the layout be
// known before anything is loaded.
Json photoContent(int fileId, int width, int height, const QString& path, bool spoiler,
                  const std::string& caption = "") {
  Json size = {{"@type", "photoSize"}, {"type", "x"},      {"photo", fileJson(fileId, path)},
               {"width", width},       {"height", height}, {"progressive_sizes", Json::array()}};
  return Json{
      {"@type", "messagePhoto"},
      {"photo",
       {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array({size})}}},
      {"video", nullptr},
      {"caption", si::formattedText(caption)},
      {"show_caption_above_media", false},
      {"has_spoiler", spoiler},
      {"is_secret", false}};
}

// The MIME type stays video/mp4 whatever the name, so a name such as "setup.mp4.exe" is the only
// sign in the message that the file is something else. The video itself is not downloaded.
Json videoContent(int fileId, const std::string& name, int duration = 42) {
  return Json{{"@type", "messageVideo"},
              {"video",
               {{"@type", "video"},
                {"duration", duration},
                {"width", 1280},
                {"height", 720},
                {"file_name", name},
                {"mime_type", "video/mp4"},
                {"has_stickers", false},
                {"supports_streaming", true},
                {"minithumbnail", nullptr},
                {"thumbnail", nullptr},
                {"video", fileJson(fileId)}}},
              {"alternative_videos", Json::array()},
              {"storyboards", Json::array()},
              {"cover", nullptr},
              {"start_timestamp", 0},
              {"caption", si::formattedText("")},
              {"show_caption_above_media", false},
              {"has_spoiler", false},
              {"is_secret", false}};
}

Json documentContent(int fileId, const std::string& name) {
  return Json{{"@type", "messageDocument"},
              {"document",
               {{"@type", "document"},
                {"file_name", name},
                {"mime_type", "application/pdf"},
                {"minithumbnail", nullptr},
                {"thumbnail", nullptr},
                {"document", fileJson(fileId)}}},
              {"caption", si::formattedText("")}};
}

struct MediaWindow : ChatWindow {
  // Held by the window so that the files on disk last as long as the screen that draws them.
  Pictures pictures;
  std::int64_t chat = 0;
  std::int64_t peer = 0;
  // Goes up by one with each add(), so messages are dated a minute apart in the order they were
  // added.
  int minute = 0;

  MediaWindow() {
    chat = pickChat("chatTypePrivate", 1);
    peer = person(0);
  }
  // Appends to the history that open() installs, so the tests call it first. The number n becomes
  // serverId(n), the id by which tests find the message later. An album of 0 means none, and
  // messages sharing another value form one album. `mine` switches the sender and the outgoing
  // flag together, to keep them in agreement.
  void add(std::int64_t n, Json content, std::int64_t album = 0, bool mine = false) {
    history.messages[chat].push_back(si::message({.id = serverId(n),
                                                  .chatId = chat,
                                                  .senderUserId = mine ? home.myId() : peer,
                                                  .date = localTime(10, 9, minute++),
                                                  .isOutgoing = mine,
                                                  .content = std::move(content),
                                                  .mediaAlbumId = album}));
  }
  ChatScreen* open(QSize size = {480, 900}) {
    installHistory();
    ChatScreen* screen = openScreen(chat, size);
    settle(4);
    return screen;
  }
  // Waits for the pool, then lets the window take in the results. That step can itself start more
  // decoding, hence the repeats. Five rounds is a fixed bound, not a check that nothing is left.
  void waitForPictures() {
    for (int i = 0; i < 5; ++i) {
      PictureCache::pool().waitForDone();
      settle(1);
    }
  }
  // The photo file the full-screen viewer on top shows (the gallery's page, or the single photo's
  // viewer); 0 while none is open.
  std::int64_t shownPhoto() const {
    QWidget* top = navigator->top();
    if (auto* viewer = dynamic_cast<PhotoViewerScreen*>(top)) return viewer->file().id;
    if (auto* gallery = dynamic_cast<MediaGalleryScreen*>(top)) {
      // A gallery page that is not a photo falls through to 0 too, so 0 means that no photo is
      // shown.
      if (auto* page = dynamic_cast<PhotoPage*>(gallery->pageAt(gallery->currentIndex()))) return page->file()->id;
    }
    return 0;
  }
  std::vector<std::int32_t> downloads() const {
    std::vector<std::int32_t> ids;
    // The fixture's own files (the chat's avatar) are not the media's.
    for (const auto& r : td.standIn().requests(0, "downloadFile")) {
      // Media in these tests take ids from 2000000 up; a lower id would be dropped here and its
      // download would go unnoticed. Repeated requests are kept, so comparing sizes also catches a
      // second fetch of the same file.
      if (r.request.value("file_id", 0) >= 2000000) ids.push_back(r.request.value("file_id", 0));
    }
    return ids;
  }
};

// How much the pixels of `box` differ from their mean brightness: stripes give a lot, a blur
// next to nothing.
double contrastIn(const QImage& image, const QRectF& box) {
  // The 4 px inset keeps the box's edges and corners out of the sum, and the intersection keeps
  // pixel() within the image.
  const QRect r = box.toAlignedRect().adjusted(4, 4, -4, -4).intersected(image.rect());
  double sum = 0, squares = 0;
  int n = 0;
  // The stripes are vertical, so the contrast lies along x: every column is read, while skipping
  // alternate rows loses nothing.
  for (int y = r.top(); y <= r.bottom(); y += 2) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const double v = qGray(image.pixel(x, y));
      sum += v;
      squares += v * v;
      ++n;
    }
  }
  // A box that is too small or outside the image has no pixels and reads as flat, which is why the
  // tests first assert that the box is not empty.
  if (n == 0) return 0;
  const double mean = sum / n;
  // Rounding can push the variance of a flat area slightly below zero, and the square root would
  // then be NaN.
  return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

// Grabs the viewport, not the whole screen, so the picture shares its coordinates with the boxes
// and clicks.
QImage grab(ChatScreen* screen) { return screen->list()->viewport()->grab().toImage(); }

// With automatic downloads off, a spoiler photo takes three taps: the first loads it (and
// nothing loads before), the second lifts the cover (which hid the stripes), the third opens
// the viewer.
TEST(MediaViews, ASpoilerPhotoNeedsLoadLiftAndOpen) {
  MediaWindow w;
  // Set before open(), so that the first layout and drawing already follow it.
  w.container->notifier(settingsProvider).setAutoDownloadPhotos(false);
  const QString stripes = w.pictures.make(QStringLiteral("stripes"), QSize(1280, 960), true);
  w.add(1, photoContent(2005001, 1280, 960, {}, true));
  // TDLib answers with the file and tells every client of it through updateFile.
  w.td.standIn().handle("downloadFile", [stripes](int, const Json& request) -> std::optional<Json> {
    // Echoes the requested id with the striped file as its finished local copy, so the photo that
    // asked is the one that gets the picture.
    const Json done = fileJson(request.value("file_id", 0), stripes);
    return si::answerThen(done, {si::updateFile(done)});
  });
  ChatScreen* screen = w.open();
  // Measured once, before the photo is loaded, and reused for the three taps and both grabs, so
  // the test also relies on the photo keeping its place when its picture arrives.
  const QRectF box = mediaBoxOf(screen, serverId(1));
  ASSERT_FALSE(box.isEmpty());
  MediaHost& host = delegateOf(screen)->media();
  EXPECT_TRUE(w.downloads().empty());  // drawn, but not fetched
  click(screen->list()->viewport(), box.center().toPoint());
  w.waitForPictures();
  EXPECT_TRUE(host.downloadRequested(serverId(1)));
  ASSERT_EQ(w.downloads(), std::vector<std::int32_t>{2005001});
  // TDLib takes priorities from 1 to 32. A request without the field reads as 0 here and fails.
  EXPECT_EQ(w.td.standIn().requests(0, "downloadFile")[0].request.value("priority", 0), 16);
  EXPECT_TRUE(host.covered(serverId(1), true));
  EXPECT_EQ(w.shownPhoto(), 0);
  // The limits of 12 and 60 lie far apart, so scaling that softens the stripes does not blur the
  // line between covered and shown.
  EXPECT_LT(contrastIn(grab(screen), box), 12);  // the stripes do not show through the cover

  click(screen->list()->viewport(), box.center().toPoint());
  w.waitForPictures();
  EXPECT_FALSE(host.covered(serverId(1), true));
  EXPECT_EQ(w.shownPhoto(), 0);
  EXPECT_GT(contrastIn(grab(screen), box), 60);  // lifted: the stripes themselves

  click(screen->list()->viewport(), box.center().toPoint());
  w.settle(2);
  EXPECT_EQ(w.shownPhoto(), 2005001);
}

// A spoiler photo inside an album is covered on its own tile until that tile is tapped; its
// neighbour is not covered and opens at once.
TEST(MediaViews, ASpoilerTileInAnAlbumIsCoveredUntilTapped) {
  MediaWindow w;
  const QString stripes = w.pictures.make(QStringLiteral("stripes"), QSize(800, 800), true);
  // Both photos are already on disk and share album 77, so no tap is spent on loading: the right
  // tile needs two taps, not three.
  w.add(1, photoContent(2006001, 800, 800, stripes, false), 77);
  w.add(2, photoContent(2006002, 800, 800, stripes, true), 77);
  ChatScreen* screen = w.open();
  w.waitForPictures();
  // Either message of the album may be the one that yields the box, so the one that is not empty
  // is taken.
  const QRectF grid =
      mediaBoxOf(screen, serverId(1)).isEmpty() ? mediaBoxOf(screen, serverId(2)) : mediaBoxOf(screen, serverId(1));
  ASSERT_FALSE(grid.isEmpty());
  // Splits the grid into its two side-by-side tiles, leaving out a little around the middle. With
  // a grid from 0 to 400, the left part is 0 to 199 and the right part 201 to 400.
  const QRectF left(grid.left(), grid.top(), grid.width() / 2 - 1, grid.height());
  const QRectF right(grid.center().x() + 1, grid.top(), grid.width() / 2 - 1, grid.height());
  QImage shot = grab(screen);
  EXPECT_GT(contrastIn(shot, left), 60);
  EXPECT_LT(contrastIn(shot, right), 12);

  click(screen->list()->viewport(), right.center().toPoint());
  w.waitForPictures();
  EXPECT_EQ(w.shownPhoto(), 0);  // the first tap only lifts the cover
  EXPECT_GT(contrastIn(grab(screen), right), 60);
  click(screen->list()->viewport(), right.center().toPoint());
  w.settle(2);
  EXPECT_EQ(w.shownPhoto(), 2006002);
}

// An incoming "setup.mp4.exe" is the blocked card alone and a blocked tile in an album: taps
// on either open nothing and fetch nothing; the photo beside it still opens. The same file sent
// by the user is no blocked card.
TEST(MediaViews, ABlockedVideoOpensNothingAloneOrInAnAlbum) {
  MediaWindow w;
  const QString scene = w.pictures.make(QStringLiteral("scene"), QSize(800, 600), false);
  w.add(1, videoContent(2007001, "setup.mp4.exe"));
  w.add(2, photoContent(2007002, 800, 600, scene, false), 88);
  w.add(3, videoContent(2007003, "setup.mp4.exe"), 88);
  w.add(4, videoContent(2007004, "setup.mp4.exe"), 0, true);
  // Clicks go to points in the viewport, so the window is made tall to give all these messages
  // room.
  ChatScreen* screen = w.open(QSize(480, 1400));
  w.waitForPictures();
  const ChatMessageDelegate* delegate = delegateOf(screen);
  // Asks for the bubble at the viewport's current width, the one the list is shown at.
  const auto bubbleOf = [&](std::int64_t id) {
    const QModelIndex index = screen->model()->index(screen->model()->rowOfMessage(id));
    return delegate->bubbleOf(index, screen->list()->viewport()->width(), screen->list());
  };
  const auto* alone = dynamic_cast<const MessageMedia*>(bubbleOf(serverId(1))->media());
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->kind(), MessageMedia::Kind::Blocked);
  const auto* own = dynamic_cast<const MessageMedia*>(bubbleOf(serverId(4))->media());
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own->kind(), MessageMedia::Kind::Blocked);

  // Automatic downloads are left as they were, so other files may have been requested by now. The
  // checks compare with this count instead of expecting none.
  const std::size_t before = w.downloads().size();
  click(screen->list()->viewport(), mediaBoxOf(screen, serverId(1)).center().toPoint());
  w.settle(2);
  EXPECT_EQ(w.shownPhoto(), 0);
  EXPECT_EQ(w.downloads().size(), before);

  QRectF grid = mediaBoxOf(screen, serverId(2));
  if (grid.isEmpty()) grid = mediaBoxOf(screen, serverId(3));
  ASSERT_FALSE(grid.isEmpty());
  // A quarter of the width in from the right is the middle of the second tile, the blocked video;
  // at 400 px wide that is x = 300. The photo's tile is clicked at x = 100 further down.
  click(screen->list()->viewport(), QPointF(grid.right() - grid.width() / 4, grid.center().y()).toPoint());
  w.settle(2);
  EXPECT_EQ(w.shownPhoto(), 0);
  EXPECT_EQ(w.downloads().size(), before);
  // Nor does a tap elsewhere on the bubble reach the blocked file.
  click(screen->list()->viewport(),
        QPointF(mediaBoxOf(screen, serverId(1)).right() - 4, mediaBoxOf(screen, serverId(1)).bottom() + 6).toPoint());
  w.settle(2);
  EXPECT_EQ(w.downloads().size(), before);

  // Comes last because this tap opens a viewer, and with it on top shownPhoto() could no longer
  // report 0 for the taps on blocked files.
  click(screen->list()->viewport(), QPointF(grid.left() + grid.width() / 4, grid.center().y()).toPoint());
  w.settle(2);
  EXPECT_EQ(w.shownPhoto(), 2007002);
}

// Turning the file guard off shows the file again at once: the views are rebuilt.
TEST(MediaViews, AFileGuardChangeRebuildsTheViews) {
  MediaWindow w;
  w.add(1, videoContent(2007101, "setup.mp4.exe"));
  ChatScreen* screen = w.open();
  // Fetches the bubble anew on each call. A pointer kept from before the settings change would
  // refer to a view that has since been replaced.
  const auto kindNow = [&] {
    const QModelIndex index = screen->model()->index(screen->model()->rowOfMessage(serverId(1)));
    const MessageBubble* bubble =
        delegateOf(screen)->bubbleOf(index, screen->list()->viewport()->width(), screen->list());
    return dynamic_cast<const MessageMedia*>(bubble->media())->kind();
  };
  // Establishes that the file starts out blocked; without this the last check could pass with no
  // change at all.
  EXPECT_EQ(kindNow(), MessageMedia::Kind::Blocked);
  FileGuardSettings off;
  off.enabled = false;
  // The screen stays open, so the new setting has to reach views that are already laid out.
  w.container->notifier(settingsProvider).setFileGuard(off);
  w.settle(2);
  EXPECT_NE(kindNow(), MessageMedia::Kind::Blocked);
}

// Gives names such as "media_uz_dark_480". The height is left out, so two sizes of equal width
// would share a name.
QString pictureName(const char* language, Brightness brightness, QSize size) {
  return QStringLiteral("media_%1_%2_%3")
      .arg(QString::fromLatin1(language),
           brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
      .arg(size.width());
}

// A chat of photos for a person to look at, in every language, brightness and width, drawn to
// build/media_pictures: single photos (landscape, portrait, very tall, one not downloaded),
// spoiler photos, albums of 2 to 10, a photo with a document and a blocked file. Every media
// box stays inside its bubble, and the blocked card's title fits its line.
TEST(MediaViews, PicturesOfAChatOfPhotosInEachLanguageBrightnessAndWidth) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("media_pictures"));
  // Set before the first renderPng() call. It is an environment variable, so it holds for the rest
  // of the process.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // The same three photo files serve every window.
  Pictures photos;
  const QString wide = photos.make(QStringLiteral("wide"), QSize(1280, 960), false);
  const QString tall = photos.make(QStringLiteral("tall"), QSize(960, 1280), false);
  const QString thin = photos.make(QStringLiteral("thin"), QSize(300, 1500), false);
  // Three languages, two sizes and two brightnesses make 12 windows, each drawn twice, for 24
  // pictures. The trace below names the combination in a failure message.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 2400), QSize(1200, 2400)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(pictureName(language, brightness, size).toStdString());
        MediaWindow w;
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        // Theme and strings are in place before open(), so the bubbles are measured with the fonts
        // and texts they are drawn with.
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        // Keeps the photos without a path from being fetched, so that they are drawn in their
        // unloaded state.
        w.container->notifier(settingsProvider).setAutoDownloadPhotos(false);
        // Both counters are raised before use, so the first file is 2009001 and the first message
        // is 1. Photos that share a picture on disk still have ids of their own.
        int file = 2009000;
        std::int64_t n = 0;
        w.add(++n, photoContent(++file, 1280, 960, wide, false, "Samarqand, Registon"));
        w.add(++n, photoContent(++file, 960, 1280, tall, false), 0, true);
        w.add(++n, photoContent(++file, 300, 1500, thin, false));
        w.add(++n, photoContent(++file, 1280, 960, {}, false));  // not downloaded: the disc
        w.add(++n, photoContent(++file, 1280, 960, wide, true));
        w.add(++n, photoContent(++file, 960, 1280, {}, true));  // a spoiler not downloaded
        for (int members : {2, 3, 5, 10}) {
          // Gives albums 102, 103, 105 and 110, clear of the 300 used below. The album of three is
          // outgoing, and the second photo in the album of five is a spoiler.
          const std::int64_t album = 100 + members;
          for (int k = 0; k < members; ++k) {
            w.add(++n, photoContent(++file, 1280, 960, k % 2 ? tall : wide, members == 5 && k == 1), album,
                  members == 3);
          }
        }
        w.add(++n, photoContent(++file, 1280, 960, wide, false), 300);
        w.add(++n, documentContent(++file, "Hisobot 2026.pdf"), 300);
        w.add(++n, videoContent(++file, "Yangi_dastur_o'rnatuvchisi_setup.mp4.exe"));
        ChatScreen* screen = w.open(size);
        w.waitForPictures();
        const ChatMessageDelegate* delegate = delegateOf(screen);
        const int width = screen->list()->viewport()->width();
        for (int r = 0; r < screen->model()->rowCount(); ++r) {
          const MessageBubble* bubble = delegate->bubbleOf(screen->model()->index(r), width, screen->list());
          if (bubble == nullptr || bubble->media() == nullptr) continue;
          // Takes the position from the bubble's section but the size from the media itself, so
          // media that outgrows the room it was given is caught.
          const QRectF media(bubble->sectionRect(BubbleSection::Media).topLeft(), bubble->media()->size());
          // Half a pixel on each side allows for rounding; the row number is printed on failure.
          EXPECT_TRUE(bubble->frame().adjusted(-0.5, -0.5, 0.5, 0.5).contains(media)) << r;
          const auto* card = dynamic_cast<const MessageMedia*>(bubble->media());
          if (card != nullptr && card->kind() == MessageMedia::Kind::Blocked) {
            const auto* blocked = dynamic_cast<const BlockedFileView*>(card->view());
            const QFontMetricsF title(theme.font(14, 600));
            // The room for the title is the media width less the disc's diameter and 26 px of gaps
            // (8 + 10 + 8). A card 300 px wide leaves 274 less twice the radius, with 0.5 for
            // rounding.
            EXPECT_LE(title.horizontalAdvance(blocked->title()),
                      media.width() - 8 - 2 * BlockedFileView::kDiscRadius - 10 - 8 + 0.5);
          }
        }
        ASSERT_FALSE(renderPng(w.window.get(), size, pictureName(language, brightness, size)).isNull());
        // The first picture shows the chat where it opened, this one its start. Scrolling can
        // bring in photos not yet decoded, so the pool is waited for again before drawing.
        screen->list()->verticalScrollBar()->setValue(0);
        w.settle(2);
        w.waitForPictures();
        renderPng(w.window.get(), size, pictureName(language, brightness, size) + QStringLiteral("_top"));
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::media_views_test
