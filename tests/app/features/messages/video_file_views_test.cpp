// The previews of videos and animations, the one preview that plays and the document rows,
// against the TDLib stand-in (downloadFile answered or held, updateFile pushed) with fake players.
#include "app/features/chat/media_window.h"
#include "app/features/messages/file_view.h"
#include "app/features/messages/live_preview_host.h"
#include "app/features/messages/looping_video.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/features/messages/video_thumb.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/video_player.h"
#include "app/widgets/widget_fixture.h"
#include "support/fake_video_player.h"
#include "support/log_capture.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kChat = 2;

// The content window with fake players and the motion settings given.
struct ViewsWindow : MediaWindow {
  FakeVideoPlayers players;

  explicit ViewsWindow(Motion motion = {}) {
    // The motion settings are handed over while the window opens, so they hold before any preview
    // reads them. The services exist only after open(), which is why the player factory follows,
    // still ahead of show().
    open({motionProvider.overrideWithValue(motion)});
    scope->services().makeVideoPlayer = players.factory();
    show();
  }
  // A destructor's body runs before the members are destroyed, so closing here takes the window
  // down while `players` is still alive. Left to the base class, it would happen after `players`
  // had gone.
  ~ViewsWindow() { close(); }
  // The players made and not yet released.
  int livePlayers() const {
    int n = 0;
    // Released players remain in `made`, so tests compare its size for players ever created and
    // this count for those still held.
    for (const auto& p : players.made) n += p && !p->isReleased() ? 1 : 0;
    return n;
  }
};

Json videoMessage(std::int64_t id, Json file, int duration, bool spoiler = false, Json thumbnail = nullptr) {
  Json video{{"@type", "video"},      {"duration", duration},       {"width", 1280},
             {"height", 720},         {"file_name", "clip.mp4"},    {"mime_type", "video/mp4"},
             {"has_stickers", false}, {"supports_streaming", true}, {"video", std::move(file)}};
  // The thumbnail key is written only for a non-null value, so the default produces a message
  // without any thumbnail, not one with a null field.
  if (!thumbnail.is_null()) video["thumbnail"] = std::move(thumbnail);
  Json content{{"@type", "messageVideo"},
               {"video", std::move(video)},
               {"has_spoiler", spoiler},
               {"is_secret", false},
               {"caption", {{"@type", "formattedText"}, {"text", ""}, {"entities", Json::array()}}}};
  return si::message({.id = id, .chatId = kChat, .senderUserId = 2, .content = std::move(content)});
}

Json animationMessage(std::int64_t id, Json file) {
  Json animation{{"@type", "animation"},
                 {"duration", 3},
                 {"width", 320},
                 {"height", 240},
                 {"file_name", "cat.mp4"},
                 {"mime_type", "video/mp4"},
                 {"animation", std::move(file)}};
  Json content{{"@type", "messageAnimation"},
               {"animation", std::move(animation)},
               {"has_spoiler", false},
               {"is_secret", false},
               {"caption", {{"@type", "formattedText"}, {"text", ""}, {"entities", Json::array()}}}};
  return si::message({.id = id, .chatId = kChat, .senderUserId = 2, .content = std::move(content)});
}

Json documentMessage(std::int64_t id, Json file, std::string name = "report.pdf") {
  Json document{{"@type", "document"},
                {"file_name", std::move(name)},
                {"mime_type", "application/pdf"},
                {"document", std::move(file)}};
  Json content{{"@type", "messageDocument"},
               {"document", std::move(document)},
               {"caption", {{"@type", "formattedText"}, {"text", ""}, {"entities", Json::array()}}}};
  return si::message({.id = id, .chatId = kChat, .senderUserId = 2, .content = std::move(content)});
}

std::shared_ptr<const td_api::Message> messageOf(const Json& json) { return td_api::Message::fromJson(json); }

// What a preview's taps handed on.
struct Taps {
  std::vector<std::int64_t> gallery;                  // message ids
  std::vector<std::pair<std::int32_t, bool>> player;  // file id, loop
  // The callbacks hold a pointer to this object. A Taps must therefore outlive the thumbs built
  // with it and must not be moved; the tests declare it before them for that reason.
  VideoThumb::Actions actions() {
    VideoThumb::Actions a;
    a.openGallery = [this](QWidget*, std::shared_ptr<const td_api::Message> m) { gallery.push_back(m->id); };
    a.openPlayer = [this](QWidget*, std::shared_ptr<const td_api::File> f, bool loop) {
      player.emplace_back(f->id, loop);
    };
    return a;
  }
};

std::unique_ptr<VideoThumb> thumbOf(const Json& message, Taps& taps) {
  auto in = VideoThumbInputs::of(messageOf(message), 400);
  EXPECT_TRUE(in.has_value());
  return std::make_unique<VideoThumb>(*in, taps.actions());
}

// ---- the display size -------------------------------------------------------------------------

TEST(VideoThumbSize, FitsTheRoomCapsTheHeightAndKeepsTheFloor) {
  // 1280x960 in 480 px of room scales by 0.375 to 480x360. 960x1280 would become 480x640, so the
  // height is capped at 380 and the width follows as 285. 100x1000 would then be 38 px wide and is
  // raised to 120, and 1000x50 would be 24 px high and is raised to 80. An unknown width of 0
  // falls back to 480x360.
  struct Case {
    double w, h, room;
    QSizeF expect;
  } const cases[] = {
      {1280, 960, 480, {480, 360}}, {960, 1280, 480, {285, 380}}, {100, 1000, 480, {120, 380}},
      {0, 720, 480, {480, 360}},    {1000, 50, 480, {480, 80}},
  };
  for (const Case& c : cases) {
    const QSizeF got = fitMediaSize(c.w, c.h, c.room);
    EXPECT_NEAR(got.width(), c.expect.width(), 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(got.height(), c.expect.height(), 0.01) << c.w << "x" << c.h;
  }
}

// ---- which source a preview follows ------------------------------------------------------------

TEST(VideoThumbSource, OnlyAutoplayWithinTheLimitDownloads) {
  // For videos the limit of 10 MiB is inclusive, and one byte more only watches. A size of 0 is
  // replaced by the expected size, here 40 MiB, so an unknown size cannot slip under the limit.
  // Animations follow their own switch and have no limit: the 40 MiB one still downloads.
  struct Case {
    const char* name;
    bool animation;
    std::int64_t size, expected;
    Motion motion;
    VideoThumb::Source expect;
  } const cases[] = {
      {"4 MiB video, videos on", false, 4 * kMiB, 4 * kMiB, {.videos = true}, VideoThumb::Source::Download},
      {"exactly 10 MiB", false, 10 * kMiB, 10 * kMiB, {.videos = true}, VideoThumb::Source::Download},
      {"one byte more", false, 10 * kMiB + 1, 10 * kMiB + 1, {.videos = true}, VideoThumb::Source::Watch},
      {"size 0, expected 40 MiB", false, 0, 40 * kMiB, {.videos = true}, VideoThumb::Source::Watch},
      {"4 MiB video, videos off", false, 4 * kMiB, 4 * kMiB, {.videos = false}, VideoThumb::Source::Watch},
      {"GIF, gifs on", true, 40 * kMiB, 40 * kMiB, {.gifs = true}, VideoThumb::Source::Download},
      {"GIF, gifs off", true, 1 * kMiB, 1 * kMiB, {.gifs = false}, VideoThumb::Source::Watch},
  };
  for (const Case& c : cases) {
    // Only the kind and the file are filled in, since the decision rests on these two and the
    // motion settings. No window or host is needed.
    VideoThumbInputs in;
    in.isAnimation = c.animation;
    in.file = td_api::File::fromJson(remoteFile(1, c.size, c.expected));
    EXPECT_EQ(VideoThumb::sourceOf(in, c.motion), c.expect) << c.name;
  }
}

// ---- videos -------------------------------------------------------------------------------------

// Paints the whole of `thumb` (or only its poster) at its size.
QImage pictureOf(const VideoThumb& thumb, MediaHost& host, const Theme& theme, bool posterOnly = false) {
  QImage picture(thumb.size().toSize(), QImage::Format_RGB32);
  // A new QImage holds undefined pixels. Filling it first makes two pictures of the same thumb
  // comparable pixel by pixel.
  picture.fill(Qt::white);
  QPainter p(&picture);
  const QRectF box(QPointF(), thumb.size());
  // Comparing the poster alone with the full painting shows what was laid over it, such as the
  // label or the still disc.
  if (posterOnly) {
    thumb.paintPoster(p, box, &host);
  } else {
    thumb.paint(p, box, &host, theme);
  }
  return picture;
}

TEST(VideoThumb, ASmallVideoDownloadsAtPictureTimeThenPlaysMutedAndOpensTheGallery) {
  ViewsWindow w({.videos = true});
  // The request stays unanswered, so the file becomes local only when the test pushes updateFile,
  // and the state before that can be checked.
  w.td.standIn().on("downloadFile").hold();
  MediaHost host(*w.container);
  QSignalSpy repaints(&host, &MediaHost::repaintNeeded);
  Taps taps;
  auto thumb = thumbOf(videoMessage(10, remoteFile(100, 4 * kMiB), 42), taps);
  EXPECT_TRUE(thumb->livePath(&host).isEmpty()) << "nothing plays before the file is local";
  w.settle();
  // The thumb has met the host only through livePath(), so that call is what started the download.
  // The one-element list also shows that it was asked for once, at priority 16.
  EXPECT_EQ(w.downloadPriorities(100), std::vector<std::int64_t>{16});

  const QString path = w.write("clip.webm");
  w.push(si::updateFile(completeFile(100, 4 * kMiB, path)));
  // The update must reach the list as a repaint request, otherwise the row would go on showing its
  // still state until something else redrew it.
  EXPECT_GT(repaints.count(), 0);
  EXPECT_EQ(thumb->livePath(&host), path);

  // Played where a list puts it: muted, looping, over the poster.
  LoopingVideo video(
      thumb->livePath(&host), [](QPainter&, const QRectF&) {}, true, w.window.get());
  // The widget sits on the stack although it has a parent. That works because it is declared after
  // the window and destroyed before it, and a QWidget leaves its parent when destroyed.
  video.resize(thumb->size().toSize());
  video.show();
  video.start();
  w.settle();
  ASSERT_NE(w.players.last(), nullptr);
  // Until the player reports that it is open the preview is not ready. The 42000 ms match the 42
  // seconds of the message.
  w.players.last()->open(42000, {1280, 720});
  w.settle();
  EXPECT_TRUE(video.isReady());
  EXPECT_EQ(w.players.last()->volume, 0.0);
  EXPECT_TRUE(w.players.last()->looping);
  EXPECT_TRUE(w.players.last()->state().playing);

  // The live label: the duration and the muted mark on a dark chip at the top left, and no
  // still disc in the middle.
  const QImage picture = pictureOf(*thumb, host, themeOf(w.window.get()));
  EXPECT_LT(qGray(picture.pixel(20, 16)), 160) << "the label chip is drawn from 8, 8";
  const QPoint middle(picture.width() / 2, picture.height() / 2);
  // The centre pixel is the same with and without the overlays, which shows that no disc was drawn
  // there.
  EXPECT_EQ(picture.pixel(middle), pictureOf(*thumb, host, themeOf(w.window.get()), true).pixel(middle));

  // The returned true says the tap was handled. It goes to the gallery with the message id, and
  // the separate player is left alone.
  EXPECT_TRUE(thumb->tap({}, {}, host, w.window.get()));
  EXPECT_EQ(taps.gallery, std::vector<std::int64_t>{10});
  EXPECT_TRUE(taps.player.empty());
}

TEST(VideoThumb, ALargeVideoIsNeverFetchedByBeingShown) {
  ViewsWindow w({.videos = true});
  MediaHost host(*w.container);
  Taps taps;
  auto thumb = thumbOf(videoMessage(11, remoteFile(101, 40 * kMiB), 42), taps);
  EXPECT_EQ(thumb->source(&host), VideoThumb::Source::Watch);
  // 42 seconds read as 0:42, and the size is counted in units of 1024 * 1024 bytes, so 40 MiB
  // reads as 40.0 MB.
  EXPECT_EQ(thumb->stillLabel(&host), QStringLiteral("0:42  40.0 MB"));
  // The picture itself is thrown away. Painting is done because showing the preview is the moment
  // at which a fetch could start.
  pictureOf(*thumb, host, themeOf(w.window.get()));
  w.settle();
  EXPECT_EQ(w.requestsFor("downloadFile", 101), 0u);
  EXPECT_FALSE(thumb->downloaded(&host));
  // Its state is still followed: once the person fetched it elsewhere it is local here too.
  const QString path = w.write("big.webm");
  // No request was made from here, so this update stands for a download begun elsewhere. The
  // preview must pick it up although its source is Watch.
  w.push(si::updateFile(completeFile(101, 40 * kMiB, path)));
  EXPECT_TRUE(thumb->downloaded(&host));
  EXPECT_EQ(w.requestsFor("downloadFile", 101), 0u);
}

TEST(VideoThumb, WithoutAutoplayTheStillPreviewWatchesOnly) {
  ViewsWindow w({.gifs = false, .videos = false});
  MediaHost host(*w.container);
  Taps taps;
  auto gif = thumbOf(animationMessage(12, remoteFile(102, 300'000)), taps);
  auto video = thumbOf(videoMessage(13, remoteFile(103, 2 * kMiB), 5), taps);
  EXPECT_EQ(gif->stillLabel(&host), QStringLiteral("GIF"));
  EXPECT_EQ(video->stillLabel(&host), QStringLiteral("0:05  2.0 MB"));
  // The still disc sits in the middle.
  const QImage still = pictureOf(*video, host, themeOf(w.window.get()));
  const QImage poster = pictureOf(*video, host, themeOf(w.window.get()), true);
  // The point lies 20 px below the centre, so the disc has to reach at least that far for the two
  // pictures to differ.
  const QPoint middle(still.width() / 2, still.height() / 2 + 20);
  EXPECT_NE(still.pixel(middle), poster.pixel(middle));
  w.settle();
  // Neither count can be negative, so a sum of zero means that neither file was requested.
  EXPECT_EQ(w.requestsFor("downloadFile", 102) + w.requestsFor("downloadFile", 103), 0u);

  gif->tap({}, {}, host, w.window.get());
  EXPECT_TRUE(taps.player.empty()) << "a GIF of a message plays in the program's gallery, not the system's player";
  video->tap({}, {}, host, w.window.get());
  EXPECT_EQ(taps.gallery, (std::vector<std::int64_t>{12, 13}));
  // An animation that belongs to no message (a page's, a result's) has only the player.
  VideoThumbInputs loose = *VideoThumbInputs::of(messageOf(animationMessage(15, remoteFile(105, 300'000))), 400);
  loose.message = nullptr;
  // The thumb is a temporary and is gone after this line. The check follows without settling, so
  // the player action has to run inside tap() itself.
  VideoThumb(loose, taps.actions()).tap({}, {}, host, w.window.get());
  ASSERT_EQ(taps.player.size(), 1u);
  EXPECT_EQ(taps.player[0], std::make_pair(105, true)) << "looping";
  // A local video still does not play without the setting.
  const QString path = w.write("short.webm");
  w.push(si::updateFile(completeFile(103, 2 * kMiB, path)));
  // Two conditions must hold before a path is given for playing: the file is local and autoplay is
  // on. Here only the first is met.
  EXPECT_TRUE(video->livePath(&host).isEmpty());
}

TEST(VideoThumb, ASpoilerVideoStaysCoveredAndStillUntilTheFirstTap) {
  ViewsWindow w({.videos = true});
  MediaHost host(*w.container);
  Taps taps;
  const QString path = w.write("secret.webm");
  // The file is complete and videos are on, so the cover is the one thing that keeps this preview
  // from playing.
  auto thumb = thumbOf(videoMessage(14, completeFile(104, kMiB, path), 7, true), taps);
  EXPECT_TRUE(thumb->covered(&host));
  EXPECT_TRUE(thumb->livePath(&host).isEmpty()) << "a covered video does not play";

  thumb->tap({}, {}, host, w.window.get());
  EXPECT_FALSE(thumb->covered(&host));
  EXPECT_TRUE(taps.gallery.empty()) << "the first tap only lifts the cover";
  EXPECT_EQ(thumb->livePath(&host), path);
  // The lift is the list's, so a rebuilt view of the same message stays uncovered.
  auto rebuilt = thumbOf(videoMessage(14, completeFile(104, kMiB, path), 7, true), taps);
  EXPECT_FALSE(rebuilt->covered(&host));
  // On an uncovered preview the same tap now opens the gallery, and it does so on a new thumb,
  // since the lifted cover is remembered outside the thumb.
  rebuilt->tap({}, {}, host, w.window.get());
  EXPECT_EQ(taps.gallery, std::vector<std::int64_t>{14});
}

TEST(VideoThumb, TheCoverHidesThePoster) {
  ViewsWindow w({.videos = false});
  MediaHost host(*w.container);
  Taps taps;
  // A poster of sharp stripes: under the cover no stripe may be told from the next.
  QImage stripes(64, 64, QImage::Format_RGB32);
  // Dividing x by 4 gives sixteen stripes of 4 px, alternating black and white. Uncovered, their
  // grey values span nearly the whole range from 0 to 255.
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 64; ++y) stripes.setPixel(x, y, (x / 4) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  }
  // QImage::save takes the format from the suffix. PNG is lossless, so the stripes keep their
  // sharp edges on disk.
  const QString posterPath = w.home.filePath("poster.png");
  ASSERT_TRUE(stripes.save(posterPath));
  Json thumbnail{{"@type", "thumbnail"},
                 {"format", {{"@type", "thumbnailFormatJpeg"}}},
                 {"width", 64},
                 {"height", 64},
                 {"file", completeFile(105, 100, posterPath)}};
  auto thumb = thumbOf(videoMessage(15, remoteFile(106, kMiB), 3, true, thumbnail), taps);
  const Theme& theme = themeOf(w.window.get());
  const auto spread = [](const QImage& picture) {
    // Starting from the opposite ends of the range lets the first pixel set both values. An evenly
    // grey row then gives 0 and bare stripes about 255.
    int lowest = 255;
    int highest = 0;
    // The middle of the row: a blur darkens or lightens the edges after the poster's own.
    for (int x = picture.width() / 5; x < picture.width() * 4 / 5; ++x) {
      const int g = qGray(picture.pixel(x, picture.height() / 2));
      lowest = std::min(lowest, g);
      highest = std::max(highest, g);
    }
    return highest - lowest;
  };
  // Whatever the moment (the blur is made off the UI thread), the stripes never show.
  for (int round = 0; round < 30; ++round) {
    // A spread under 64 is a quarter of the grey range. Thirty rounds, 20 ms apart, cover the time
    // before the blur is ready as well as after it.
    EXPECT_LT(spread(pictureOf(*thumb, host, theme, true)), 64) << "round " << round;
    QTest::qWait(20);
  }
  thumb->tap({}, {}, host, w.window.get());
  int lifted = 0;
  // The poster may need a moment to appear, so up to fifty rounds are tried, about a second of
  // waiting. The loop ends as soon as the stripes are clear.
  for (int round = 0; round < 50 && lifted <= 200; ++round) {
    lifted = spread(pictureOf(*thumb, host, theme, true));
    QTest::qWait(20);
  }
  EXPECT_GT(lifted, 200) << "once lifted the poster shows as it is";
}

// ---- the one preview that plays -----------------------------------------------------------------

// A list of tall rows, every one with a playable preview in its middle, in a window with fake
// players.
struct PreviewList {
  ViewsWindow w;
  QStandardItemModel model;
  QListView* view = nullptr;
  LivePreviewHost* host = nullptr;
  static constexpr int kRow = 300;

  explicit PreviewList(int rows) {
    for (int r = 0; r < rows; ++r) {
      auto* item = new QStandardItem(QString::number(r));
      item->setSizeHint(QSize(400, kRow));
      model.appendRow(item);
    }
    view = new QListView(w.window.get());
    view->setModel(&model);
    // Equal heights put row r at r * 300 px, which the scroll positions in the tests count on.
    view->setUniformItemSizes(true);
    // Scrolling per pixel makes the scroll bar's value a distance in pixels. Per item, a value
    // such as 640 would count rows instead.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setGeometry(0, 0, 400, 800);
    view->show();
    host = new LivePreviewHost(view, [](const QModelIndex& index, const QRect&) {
      LivePreviewHost::Candidate c;
      // The box is relative to the row. It runs from 50 to 250 px of the 300 px height, so its
      // centre is also the centre of the row.
      c.box = QRectF(50, 50, 300, 200);
      // A path of its own for each row keeps them apart: a player chosen for one row cannot be
      // taken for another's.
      c.path = QStringLiteral("/videos/%1.webm").arg(index.row());
      c.placeholder = [](QPainter& p, const QRectF& box) { p.fillRect(box, Qt::gray); };
      return std::optional<LivePreviewHost::Candidate>(c);
    });
    spinEvents();
  }
  void scrollTo(int y) {
    view->verticalScrollBar()->setValue(y);
    spinEvents();
  }
};

TEST(LivePreviewHost, OnlyThePreviewNearestTheMiddlePlaysOnceScrollingStops) {
  PreviewList list(20);
  // At 640 px the viewport shows 640 to 1440, with its middle at 1040. The box of row 3 is centred
  // at 1050, 10 px away, while that of row 2 is centred at 750, and that of row 4 ends at 1450 and
  // is cut off.
  list.view->verticalScrollBar()->setValue(2 * PreviewList::kRow + 40);
  // Rows 2, 3 and 4 are on screen; 3 holds the middle of the 800 px viewport.
  EXPECT_EQ(list.host->live(), nullptr) << "nothing is chosen while the scroll may go on";
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.host->live() != nullptr; }, 3000));
  EXPECT_EQ(list.host->liveIndex().row(), 3);
  list.w.settle();
  EXPECT_EQ(list.w.players.made.size(), 1u);
  EXPECT_EQ(list.w.livePlayers(), 1);

  // Scrolling on by one row moves the player to the new middle; the old one is released.
  list.view->verticalScrollBar()->setValue(3 * PreviewList::kRow + 40);
  EXPECT_EQ(list.host->liveIndex().row(), 3) << "the playing row keeps the player until the scroll rests";
  // The middle is now at 940 + 400 = 1340 and the box of row 4 is centred at 1350, so row 4 is the
  // nearest once the scroll has rested.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.host->liveIndex().row() == 4; }, 3000));
  list.w.settle();
  EXPECT_EQ(list.w.players.made.size(), 2u);
  EXPECT_EQ(list.w.livePlayers(), 1) << "two previews never play at once";
}

TEST(LivePreviewHost, AScrolledOutPreviewGivesThePlayerBack) {
  PreviewList list(30);
  list.scrollTo(40);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.host->live() != nullptr; }, 3000));
  // From 40 px the middle lies at 440. Row 1 has its box centred at 450 and row 0 at 150, so the
  // row remembered here is 1.
  const int row = list.host->liveIndex().row();
  list.w.settle();
  list.w.players.last()->open();
  list.w.settle();
  ASSERT_TRUE(list.host->live()->isReady());

  // Far below: the playing row left the built area while the list still scrolls.
  list.view->verticalScrollBar()->setValue(20 * PreviewList::kRow);
  // Nothing is settled between the scroll and these checks, so the preview has to let go during
  // the scroll itself and not at the next rest.
  EXPECT_EQ(list.host->live(), nullptr);
  EXPECT_EQ(list.w.livePlayers(), 0);
  // The shared slot must be emptied too, otherwise it would go on pointing at a player that has
  // already been released.
  EXPECT_EQ(LivePlayerSlot::instance().player(), nullptr);
  // Back where it was, it shows its poster until the next pause.
  list.view->verticalScrollBar()->setValue(40);
  // Coming back into view is not enough to resume. A new choice is made only after the list has
  // rested again.
  EXPECT_EQ(list.host->live(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.host->live() != nullptr; }, 3000));
  EXPECT_EQ(list.host->liveIndex().row(), row);
}

TEST(LoopingVideo, AFileThatCannotPlayKeepsItsPlaceholderAndIsNotTriedAgain) {
  ViewsWindow w;
  test::LogCapture log;
  // Failures are remembered by path and outlive the widget that met them. The time in the name
  // keeps a failure from an earlier round in the same process from applying here.
  const QString path = QStringLiteral("/videos/broken-%1.webm").arg(QDateTime::currentMSecsSinceEpoch());
  int painted = 0;
  auto* video = new LoopingVideo(
      path, [&painted](QPainter&, const QRectF&) { ++painted; }, true, w.window.get());
  video->resize(200, 120);
  video->show();
  video->start();
  w.settle();
  ASSERT_NE(w.players.last(), nullptr);
  w.players.last()->refuse("no decoder for vp9");
  w.settle();
  EXPECT_FALSE(video->isReady());
  EXPECT_TRUE(LoopingVideo::hasFailed(path));
  int lines = 0;
  // The matching lines are counted instead of merely searched for, because the failure has to be
  // logged once and not again on a retry.
  for (const auto& line : log.lines) lines += line.find("no decoder for vp9") != std::string::npos ? 1 : 0;
  EXPECT_EQ(lines, 1);
  // The counter is reset so that paints from before the failure do not count. repaint() then draws
  // at once, where update() would only schedule it.
  painted = 0;
  video->repaint();
  EXPECT_GT(painted, 0) << "the placeholder is what shows";

  // Another preview of the same file makes no player.
  const std::size_t made = w.players.made.size();
  // The second preview shares nothing with the first but the path, so its refusal to make a player
  // comes from the remembered failure.
  auto* again = new LoopingVideo(path, {}, true, w.window.get());
  again->show();
  again->start();
  w.settle();
  EXPECT_EQ(w.players.made.size(), made);
}

TEST(LoopingVideo, LosingTheSlotBringsThePlaceholderBack) {
  ViewsWindow w;
  auto* first = new LoopingVideo(QStringLiteral("/videos/a.webm"), {}, true, w.window.get());
  auto* second = new LoopingVideo(QStringLiteral("/videos/b.webm"), {}, true, w.window.get());
  first->show();
  second->show();
  first->start();
  w.settle();
  w.players.last()->open();
  w.settle();
  ASSERT_TRUE(first->isReady());
  // The first preview is not stopped by the test. Starting the second takes the single slot away
  // from it, and the first has to notice that by itself.
  second->start();
  w.settle();
  EXPECT_FALSE(first->isReady());
  // The first preview must drop its pointer as well as its ready state, since the player it used
  // has been released.
  EXPECT_EQ(first->player(), nullptr);
  EXPECT_EQ(w.livePlayers(), 1);
}

// ---- documents ----------------------------------------------------------------------------------

std::unique_ptr<FileView> fileViewOf(ViewsWindow& w, const Json& message, double maxWidth = 300) {
  auto in = FileViewInputs::of(messageOf(message));
  EXPECT_TRUE(in.has_value());
  // Strings and theme are read from the window when the view is made, while the host is passed in
  // later with each call. The default width of 300 is the limit checked for long names.
  return std::make_unique<FileView>(*in, maxWidth, stringsOf(w.window.get()), themeOf(w.window.get()));
}

void paintRow(const FileView& view, MediaHost& host, const Theme& theme) {
  // The picture is discarded. Rows are painted here for what painting does besides drawing, such
  // as asking the host for another frame.
  QImage picture(view.size().toSize(), QImage::Format_ARGB32);
  QPainter p(&picture);
  view.paint(p, QRectF(QPointF(), view.size()), &host, theme);
}

// A file of the user's being sent: on disk, `uploaded` of its `size` bytes sent so far.
Json uploadingFile(std::int32_t id, std::int64_t size, std::int64_t uploaded, bool completed = false) {
  // A file being sent is already complete on this device. Its upload is described in the remote
  // part alone, which is why the state stays Complete while bytes are still going out.
  Json file = completeFile(id, size, "/tmp/sent.pdf");
  file["remote"]["is_uploading_active"] = !completed;
  file["remote"]["is_uploading_completed"] = completed;
  file["remote"]["uploaded_size"] = uploaded;
  return file;
}

TEST(FileView, StatesSizesAndRing) {
  struct Case {
    const char* name;
    Json file;
    FileView::State state;
    QString sizeLine;
    std::optional<double> progress;
  };
  // 400 of 1000 bytes give 0.4. With a size of 0 the expected 2048 is used, so 512 bytes give
  // 0.25. When both are 0 there is nothing to divide by and no progress is returned. An upload
  // changes the size line to 400 B / 1000 B, but state and progress still describe the local file,
  // hence Complete and 1.0. Sizes under 1024 stay in bytes.
  const Case cases[] = {
      {"not fetched", remoteFile(200, 2 * kMiB), FileView::State::Idle, "2.0 MB", 0.0},
      {"40 % fetched", downloadingFile(201, 1000, 400), FileView::State::Downloading, "400 B / 1000 B", 0.4},
      {"size from expected", downloadingFile(202, 0, 512, 2048), FileView::State::Downloading, "512 B / 2.0 KB", 0.25},
      {"no size at all", downloadingFile(203, 0, 0, 0), FileView::State::Downloading, "0 B / 0 B", std::nullopt},
      {"no size, idle", remoteFile(204, 0, 0), FileView::State::Idle, "0 B", std::nullopt},
      {"complete", completeFile(205, 10, "/tmp/x.pdf"), FileView::State::Complete, "10 B", 1.0},
      {"40 % uploaded", uploadingFile(206, 1000, 400), FileView::State::Complete, "400 B / 1000 B", 1.0},
      {"uploaded", uploadingFile(207, 1000, 1000, true), FileView::State::Complete, "1000 B", 1.0},
  };
  for (const Case& c : cases) {
    const auto file = td_api::File::fromJson(c.file);
    EXPECT_EQ(FileView::stateOf(file.get()), c.state) << c.name;
    EXPECT_EQ(FileView::sizeLineOf(file.get()), c.sizeLine) << c.name;
    if (c.progress) {
      ASSERT_TRUE(FileView::progressOf(file.get()).has_value()) << c.name;
      EXPECT_NEAR(*FileView::progressOf(file.get()), *c.progress, 1e-9) << c.name;
    } else {
      EXPECT_FALSE(FileView::progressOf(file.get()).has_value()) << c.name;
    }
  }
}

// The document disc stands out from the bubble it sits in, in and out, light and dark, with
// every accent: the dark theme's outgoing bubble is the accent darkened, on which the primary
// disc all but vanished.
TEST(FileView, TheDiscStandsOutFromItsBubble) {
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    for (const QColor seed : {QColor::fromRgb(0x2A7FD4), QColor::fromRgb(0xE0457B), QColor::fromRgb(0x3FAE5A)}) {
      const Theme theme = buildTheme(brightness, seed, QString(), false);
      const ChatColors& colours = chatColors(theme);
      for (const bool outgoing : {false, true}) {
        // The disc's fill is either the theme's primary colour or a colour taken from the bubble.
        // Both must stand out from the bubble, and the second must also carry a readable ink.
        const auto [fill, ink] = FileView::discColours(outgoing, theme);
        const QColor bubble = outgoing ? colours.outgoingBubble : colours.incomingBubble;
        const std::string what = std::string(brightness == Brightness::Dark ? "dark " : "light ") +
                                 seed.name().toStdString() + (outgoing ? " out" : " in");
        EXPECT_GE(contrastRatio(fill, bubble), 1.6) << what;
        // The primary disc keeps the theme's own pair; the bubble-coloured one must read too.
        if (fill != theme.scheme.primary) {
          EXPECT_GE(contrastRatio(ink, fill), 3.0) << what;
        }
      }
    }
  }
}

TEST(FileView, TheRingTurnsOnlyWhileTheSizeIsUnknown) {
  ViewsWindow w;
  MediaHost host(*w.container);
  const Theme& theme = themeOf(w.window.get());
  // Size and expected size are both 0, so this row has no progress to show. The other has 4000
  // bytes and draws a fixed arc from its updates.
  auto unknown = fileViewOf(w, documentMessage(21, remoteFile(210, 0, 0)));
  auto known = fileViewOf(w, documentMessage(22, remoteFile(211, 4000)));
  paintRow(*unknown, host, theme);
  paintRow(*known, host, theme);
  w.push(si::updateFile(downloadingFile(210, 0, 100, 0)));
  w.push(si::updateFile(downloadingFile(211, 4000, 100)));
  // The spy is made after the updates were pushed, so the repaints they cause are not counted as
  // frames of the ring.
  QSignalSpy repaints(&host, &MediaHost::repaintNeeded);
  paintRow(*known, host, theme);
  QTest::qWait(60);
  EXPECT_EQ(repaints.count(), 0) << "a known size draws the progress and asks for no frames";
  paintRow(*unknown, host, theme);
  (void)QTest::qWaitFor([&] { return repaints.count() > 0; }, 5000);
  // One paint asks for one frame. Nothing here answers the signal by painting again, so the count
  // stays at 1; in a list each new paint would ask for the next, and a row out of sight would stop
  // by itself.
  EXPECT_EQ(repaints.count(), 1) << "a ring of unknown size asks for the next frame while it is painted";
}

TEST(FileView, TheLatestUpdateWinsOverTheCacheAndTheMessage) {
  ViewsWindow w;
  MediaHost host(*w.container);
  // The account saw a newer state than the message carries.
  w.push(si::updateFile(downloadingFile(220, 1000, 300)));
  // The message says that nothing is fetched, while the account has already seen 300 bytes. The
  // view takes the account's state although the update came before the view existed.
  auto view = fileViewOf(w, documentMessage(22, remoteFile(220, 1000)));
  EXPECT_EQ(FileView::sizeLineOf(view->file(&host).get()), QStringLiteral("300 B / 1000 B"));
  w.push(si::updateFile(downloadingFile(220, 1000, 700)));
  EXPECT_EQ(FileView::sizeLineOf(view->file(&host).get()), QStringLiteral("700 B / 1000 B"));
  EXPECT_EQ(w.requestsFor("downloadFile", 220), 0u) << "a row shown fetches nothing";
}

TEST(FileView, TapsCancelThenFetchAtOpenPriorityAndOpenWhenDone) {
  ViewsWindow w;
  MediaHost host(*w.container);
  w.td.standIn().on("addFileToDownloads").answer(downloadingFile(230, 1000, 0));
  w.td.standIn().on("downloadFile").hold();
  w.td.standIn().on("cancelDownloadFile").answer({{"@type", "ok"}});
  auto view = fileViewOf(w, documentMessage(23, remoteFile(230, 1000)));
  paintRow(*view, host, themeOf(w.window.get()));
  // The update turns the row into a running download, which decides what the next tap means: it
  // cancels and does not fetch.
  w.push(si::updateFile(downloadingFile(230, 1000, 250)));

  EXPECT_TRUE(view->tap({}, {}, host, w.window.get()));
  w.settle();
  EXPECT_EQ(w.requestsFor("cancelDownloadFile", 230), 1u);
  EXPECT_EQ(w.requestsFor("downloadFile", 230), 0u);
  // The row returns to Idle through this update. The answer to the cancel request is a bare ok and
  // carries no file state.
  w.push(si::updateFile(remoteFile(230, 1000)));
  EXPECT_EQ(FileView::stateOf(view->file(&host).get()), FileView::State::Idle);

  view->tap({}, {}, host, w.window.get());
  w.settle();
  const auto added = w.td.standIn().lastRequest("addFileToDownloads");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->request.value("file_id", 0), 230);
  EXPECT_EQ(added->request.value("chat_id", std::int64_t{0}), kChat);
  EXPECT_EQ(added->request.value("message_id", std::int64_t{0}), 23);
  // A tap asks at priority 32, above the 16 used when a preview downloads by being shown, so a
  // file the person waits for goes first.
  EXPECT_EQ(w.downloadPriorities(230), std::vector<std::int64_t>{32});
  // downloadFile is still held, so the file is not there yet and nothing may be opened.
  EXPECT_TRUE(w.opened.empty());

  const QString path = w.write("report.pdf", QByteArray("%PDF-1.4\n"));
  // Answering the held request, not pushing an update, is what ends the download here. The file is
  // opened once that answer arrives.
  w.td.standIn().reply(*w.td.standIn().lastRequest("downloadFile"), completeFile(230, 1000, path));
  w.settle();
  ASSERT_EQ(w.opened.size(), 1u);
  EXPECT_EQ(w.opened[0], QUrl::fromLocalFile(path));

  // Complete now: a tap opens it again without fetching.
  w.push(si::updateFile(completeFile(230, 1000, path)));
  view->tap({}, {}, host, w.window.get());
  w.settle();
  EXPECT_EQ(w.opened.size(), 2u);
  // The count still stands at 1 from the first fetch, so the second opening used the local file.
  EXPECT_EQ(w.requestsFor("downloadFile", 230), 1u);
}

TEST(FileView, AFailedDownloadsListEntryStillFetches) {
  ViewsWindow w;
  MediaHost host(*w.container);
  // Adding to the downloads list comes first and is refused here. The fetch must not depend on its
  // success, or the tap would do nothing.
  w.td.standIn().on("addFileToDownloads").fail(400, "FILE_NOT_FOUND");
  w.td.standIn().on("downloadFile").hold();
  auto view = fileViewOf(w, documentMessage(24, remoteFile(240, 1000)));
  view->tap({}, {}, host, w.window.get());
  w.settle();
  EXPECT_EQ(w.downloadPriorities(240), std::vector<std::int64_t>{32});
}

TEST(FileView, ARowGoneBeforeTheDownloadEndsOpensNothing) {
  ViewsWindow w;
  MediaHost host(*w.container);
  w.td.standIn().on("addFileToDownloads").answer(downloadingFile(250, 1000, 0));
  w.td.standIn().on("downloadFile").hold();
  auto view = fileViewOf(w, documentMessage(25, remoteFile(250, 1000)));
  view->tap({}, {}, host, w.window.get());
  w.settle();
  // The held request is kept, so that it can be answered later, after the row has gone.
  const auto asked = w.td.standIn().lastRequest("downloadFile");
  ASSERT_TRUE(asked);
  // The message left the list.
  host.keepOnly({});
  const QString path = w.write("late.pdf", QByteArray("%PDF-1.4\n"));
  // The download ends successfully, but the view that asked for it has been dropped from the host,
  // so its answer must not open a file on the person's screen.
  w.td.standIn().reply(*asked, completeFile(250, 1000, path));
  w.settle();
  EXPECT_TRUE(w.opened.empty());
}

TEST(FileView, AnEmptyNameIsTitledFile) {
  ViewsWindow w;
  const Strings strings = stringsOf(w.window.get());
  auto view = fileViewOf(w, documentMessage(26, remoteFile(260, 10), ""));
  EXPECT_EQ(view->title(), strings.t(u"file"));
  EXPECT_FALSE(view->title().isEmpty());
  auto named = fileViewOf(w, documentMessage(27, remoteFile(261, 10), "a.txt"));
  EXPECT_EQ(named->title(), QStringLiteral("a.txt"));
}

TEST(FileView, ALongNameTakesTwoLinesAndAnEllipsis) {
  ViewsWindow w;
  // 300 letters without a blank offer no place to break between words, so the name has to be
  // broken inside the word and then elided.
  const std::string longName(300, 'x');
  auto tall = fileViewOf(w, documentMessage(28, remoteFile(280, 10), longName + ".pdf"));
  auto small = fileViewOf(w, documentMessage(29, remoteFile(281, 10), "a.pdf"));
  EXPECT_LE(tall->size().width(), 300);
  EXPECT_GT(tall->size().height(), small->size().height()) << "a second line of the name";
  // The row is taller than one with a short name but less than twice as high. Without the limit on
  // lines, 300 letters in 300 px would need many more.
  EXPECT_LT(tall->size().height(), small->size().height() * 2) << "never more than two lines";
}

}  // namespace
}  // namespace norvel::testing
