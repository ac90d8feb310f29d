// The gallery's video page: its download, its player (fake players), its gestures and speed
// sheet, the application's lifecycle, picture-in-picture, and a channel post's advertisements
// against the TDLib stand-in on the window's ManualClock.

#include "app/features/chat/viewers/gallery_video.h"

#include "app/core/theme.h"
#include "app/features/chat/media_window.h"
#include "app/features/chat/viewers/media_gallery.h"
#include "app/features/chat/viewers/picture_in_picture.h"
#include "app/features/media/pip_window.h"
#include "app/widgets/destinations.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/video_player.h"
#include "support/fake_video_player.h"
#include "support/log_capture.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>

#include <chrono>

namespace norvel::testing::gallery_video_test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kChat = -1001234;
constexpr std::int32_t kVideoFile = 700;

// TDLib gives server messages ids that are multiples of 2^20, so message 1 becomes 1048576 and
// message 2 becomes 2097152. The cast comes before the shift so that it is done in 64 bits; in a
// 32-bit int it would overflow from n = 2048 on.
std::int64_t idOf(int n) { return static_cast<std::int64_t>(n) << 20; }

// The caller decides the state of the download: `file` goes in unchanged as the media's file, so a
// remote, a partial and a complete file all use this one body. `animation` changes both the
// content type and the key that holds the file. The durations here are in seconds and are separate
// from the length a fake player reports when a test opens it.
Json videoContent(const Json& file, bool animation = false) {
  if (animation) {
    Json body = {{"@type", "animation"},
                 {"duration", 3},
                 {"width", 320},
                 {"height", 240},
                 {"file_name", "loop.webm"},
                 {"mime_type", "video/webm"},
                 {"has_stickers", false},
                 {"minithumbnail", nullptr},
                 {"thumbnail", nullptr},
                 {"animation", file}};
    return {{"@type", "messageAnimation"},       {"animation", body},    {"caption", si::formattedText("")},
            {"show_caption_above_media", false}, {"has_spoiler", false}, {"is_secret", false}};
  }
  Json video = {{"@type", "video"},
                {"duration", 60},
                {"width", 1280},
                {"height", 720},
                {"file_name", "walk.webm"},
                {"mime_type", "video/webm"},
                {"has_stickers", false},
                {"supports_streaming", true},
                {"minithumbnail", nullptr},
                {"thumbnail", nullptr},
                {"video", file}};
  return {{"@type", "messageVideo"},
          {"video", video},
          {"alternative_videos", Json::array()},
          {"storyboards", Json::array()},
          {"cover", nullptr},
          {"start_timestamp", 0},
          {"caption", si::formattedText("")},
          {"show_caption_above_media", false},
          {"has_spoiler", false},
          {"is_secret", false}};
}

// `min` and `max` are seconds on screen: the card cannot be closed before `min` and goes by itself
// at `max`. `uniqueId` is what a report must send back to name the advertisement, so give each one
// in a list its own.
Json advertisement(std::int64_t uniqueId, int min, int max, const std::string& url = "https://a.example/offer") {
  return {{"@type", "videoMessageAdvertisement"},
          {"unique_id", uniqueId},
          {"text", "Tickets to Samarkand"},
          {"min_display_duration", min},
          {"max_display_duration", max},
          {"can_be_reported", true},
          {"sponsor", {{"@type", "advertisementSponsor"}, {"url", url}, {"photo", nullptr}, {"info", ""}}},
          {"title", "Silk Road Travel"},
          {"additional_info", ""}};
}

// searchChatMessages' answer: `newestFirst` of `total`.
Json found(std::vector<Json> newestFirst, int total) {
  // `total` is passed apart from the list, so keep the two in step when the list is the whole
  // result. A next_from_message_id of 0 tells the client that there is no further page to ask for.
  return {
      {"@type", "foundChatMessages"}, {"total_count", total}, {"messages", newestFirst}, {"next_from_message_id", 0}};
}

// Both delays are in seconds. `startDelay` runs before the first advertisement, `betweenDelay`
// from the end of one to the start of the next. With 2 and 3, the first shows at 2 s, and if it is
// closed at 7 s the second follows at 10 s.
Json advertisements(std::vector<Json> list, int startDelay, int betweenDelay) {
  return {{"@type", "videoMessageAdvertisements"},
          {"advertisements", list},
          {"start_delay", startDelay},
          {"between_delay", betweenDelay}};
}

// A channel's video post on the stand-in, the page built alone in the window, fake players.
struct VideoWindow : MediaWindow {
  // The source of every player the page makes. `last()` gives the newest one, or null while none
  // was made, and `made` keeps them all, so its size tells how many attempts there were.
  FakeVideoPlayers players;
  MediaFiles files;
  // Where the finished download lies. The constructor fills it last, and `local()` reads it, so a
  // complete file can be described once the window is built.
  QString path;
  // The route under test pages. `page()` puts each new GalleryVideo into its layout, which makes
  // the page a child of this widget.
  QWidget* host = nullptr;
  // The addresses handed to the system, in order. They are recorded instead of opened, so no
  // browser starts during a test.
  std::vector<QUrl> launched;

  // The order matters. The destination table is filled before `open()` receives it as an override,
  // and the player factory and the launcher are replaced before any page exists, so no page can
  // reach a real player or a real browser. The navigator then fills the window without margins,
  // and `host` is pushed onto it as the first route.
  VideoWindow() {
    auto table = std::make_shared<DestinationTable>();
    addMediaGalleryDestination(*table);
    open({destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
    scope->services().makeVideoPlayer = players.factory();
    scope->services().handoff.launch = [this](const QUrl& url) {
      // Returning true reports the launch as successful to the caller, so a test sees the path
      // taken when the system accepts the link.
      launched.push_back(url);
      return true;
    };
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope->rootNavigator());
    host = new QWidget;
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    spawn(scope->rootNavigator()->push(host), "host");
    show();
    path = files.bytes(QStringLiteral("walk.webm"));
  }
  // Closing here, in the derived destructor, happens while `players`, `files` and `launched` still
  // exist. C++ destroys these members before it runs the base destructor, so a close left to the
  // base would come after them, with the launcher still holding `this`.
  ~VideoWindow() { close(); }

  // `channelPost` decides whether advertisements are asked for, so tests that are not about them
  // pass false and need no answer for that request. The chat is also the sender, and the date
  // grows with `n`, so a higher number is a later message with a higher id.
  MediaGalleryScreen::MessagePtr post(int n, const Json& file, bool channelPost = true, bool animation = false) {
    return td_api::Message::fromJson(si::message({.id = idOf(n),
                                                  .chatId = kChat,
                                                  .senderChatId = kChat,
                                                  .date = 1'700'000'000 + n,
                                                  .isChannelPost = channelPost,
                                                  .content = videoContent(file, animation)}));
  }
  // The whole file under the same id as the partial and remote ones. Pushed in an updateFile, it
  // therefore completes the download of a post that is already on screen. Its 4096 bytes show as
  // "4.0 KB".
  Json local() const { return completeFile(kVideoFile, 4096, path); }

  // Builds a page and lets its first work finish, but opens no player. With a complete file and an
  // active page a fake player has been made by the time this returns, still waiting for `open()`
  // or `refuse()`. Each call makes a new handle and a new page, so calling it twice with one
  // message gives two pages that share no state of their own.
  GalleryVideo* page(const MediaGalleryScreen::MessagePtr& message, bool active = true) {
    auto* video = new GalleryVideo(*container, message, active, true, std::make_shared<GalleryVideoHandle>(), host);
    host->layout()->addWidget(video);
    video->show();
    settle();
    return video;
  }
  // A page of a downloaded video, its player opened at `durationMs`.
  GalleryVideo* playing(const MediaGalleryScreen::MessagePtr& message, std::int64_t durationMs = 60'000) {
    GalleryVideo* video = page(message);
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a pointer. The check on the next line then keeps a missing player from
    // being dereferenced, and callers that need the player assert it themselves.
    EXPECT_NE(players.last(), nullptr);
    if (FakeVideoPlayer* player = players.last()) player->open(durationMs, {1280, 720});
    settle();
    return video;
  }
  // Counts the requests of this type since the window was built, so the number adds up over a
  // test: the second advertisement shown makes it 2, not 1.
  std::size_t asked(const std::string& type) const { return td.standIn().requests(0, type).size(); }
  // Time stands still until a test calls this, which is what lets it check a limit to the
  // millisecond. The settling afterwards lets the work started by due timers finish before the
  // next check.
  void advance(Clock::Duration by) {
    td.clock.advance(by);
    settle();
  }
};

// PictureInPicture is one object for the whole process, so an active flag or a channel left behind
// would change the tests that run next. Declare this before the VideoWindow: locals are destroyed
// in reverse order, so the reset then comes after the window has closed and has the last word on
// the flag.
struct PipReset {
  ~PipReset() {
    PictureInPicture::instance().onCall(QStringLiteral("changed"), false);
    PictureInPicture::instance().setChannel(nullptr);
  }
};

// ---- the download and the start -------------------------------------------------------------

TEST(GalleryVideo, ANeighbourBuiltAheadDownloadsNothingUntilItIsShown) {
  VideoWindow w;
  GalleryVideo* video = w.page(w.post(1, remoteFile(kVideoFile, 4'000'000)), /*active=*/false);
  EXPECT_TRUE(w.downloadPriorities(kVideoFile).empty());
  // The first activation starts the download. Leaving the page and coming back while it is still
  // running must not ask again, which is why the list of priorities still holds a single entry at
  // the end.
  video->setActive(true);
  w.settle();
  video->setActive(false);
  video->setActive(true);
  w.settle();
  EXPECT_EQ(w.downloadPriorities(kVideoFile), (std::vector<std::int64_t>{32})) << "once, at priority 32";
  EXPECT_EQ(video->player(), nullptr);
  // Sizes are counted in units of 1024: 4,000,000 / 1,048,576 is 3.81, shown as 3.8 MB.
  EXPECT_EQ(video->progressText(), QStringLiteral("0 B / 3.8 MB"));
}

// The same through the gallery: a photo opened beside a video fetches nothing of the video.
TEST(GalleryVideo, TheGalleryDownloadsTheVideoOnlyOnceItsPageIsCurrent) {
  VideoWindow w;
  const Json photoFile = si::file({.id = 800, .size = 5000});
  Json photo = {{"@type", "messagePhoto"},
                {"photo",
                 {{"@type", "photo"},
                  {"has_stickers", false},
                  {"minithumbnail", nullptr},
                  {"sizes", Json::array({Json{{"@type", "photoSize"},
                                              {"type", "y"},
                                              {"photo", photoFile},
                                              {"width", 1280},
                                              {"height", 853},
                                              {"progressive_sizes", Json::array()}}})}}},
                {"video", nullptr},
                {"caption", si::formattedText("")},
                {"show_caption_above_media", false},
                {"has_spoiler", false},
                {"is_secret", false}};
  const Json first =
      si::message({.id = idOf(1), .chatId = kChat, .senderChatId = kChat, .isChannelPost = true, .content = photo});
  const Json second = si::message({.id = idOf(2),
                                   .chatId = kChat,
                                   .senderChatId = kChat,
                                   .isChannelPost = true,
                                   .content = videoContent(remoteFile(kVideoFile, 4'000'000))});
  // The search answers newest first, so the video comes before the photo, while the gallery counts
  // its pages from the oldest: the photo is page 0 and the video page 1. The position 2 says that
  // the opened photo is the second message from the newest end.
  w.td.standIn().on("searchChatMessages").answer(found({second, first}, 2));
  w.td.standIn().on("getChatMessagePosition").answer({{"@type", "count"}, {"count", 2}});
  // An empty list, needed because the video is a channel post and asks for its advertisements. No
  // card then gets in the way of what is checked here.
  w.td.standIn().on("getVideoMessageAdvertisements").answer(advertisements({}, 0, 0));
  auto* gallery = new MediaGalleryScreen(*w.container, td_api::Message::fromJson(first), {});
  spawn(w.scope->rootNavigator()->push(gallery), "gallery");
  w.settle();
  w.settle();
  ASSERT_EQ(gallery->items().size(), 2u);
  ASSERT_NE(gallery->videoPage(idOf(2)), nullptr) << "the neighbour is built ahead";
  // Built but not active is the state that matters: the page exists, so a download started by its
  // construction would already show in the next check.
  EXPECT_FALSE(gallery->videoPage(idOf(2))->isActive());
  EXPECT_TRUE(w.downloadPriorities(kVideoFile).empty());
  EXPECT_FALSE(gallery->speedButton()->isVisibleTo(gallery)) << "no speed for a photo";
  gallery->showPage(1);
  w.settle();
  EXPECT_EQ(w.downloadPriorities(kVideoFile), (std::vector<std::int64_t>{32}));
  EXPECT_TRUE(gallery->speedButton()->isVisibleTo(gallery));
}

TEST(GalleryVideo, ACompletedDownloadStartsThePlayerOnTheCurrentPage) {
  VideoWindow w;
  GalleryVideo* video = w.page(w.post(1, downloadingFile(kVideoFile, 4096, 1024), /*channelPost=*/false));
  EXPECT_EQ(w.players.last(), nullptr);
  EXPECT_EQ(video->progressText(), QStringLiteral("1.0 KB / 4.0 KB"));
  // The page takes the update by the file's id. Completion alone makes the player here, since the
  // page was already active and nothing else is touched in between.
  w.push(si::updateFile(w.local()));
  ASSERT_NE(w.players.last(), nullptr);
  EXPECT_EQ(w.players.last()->path(), w.path);
  w.players.last()->open();
  w.settle();
  // `player()` is checked after `open()` on purpose. The fake exists from the moment the file is
  // complete, but the page offers its controls for a player that has opened; after a refusal
  // `player()` stays null.
  ASSERT_EQ(video->player(), w.players.last());
  EXPECT_TRUE(w.players.last()->state().playing);
  EXPECT_FALSE(w.players.last()->looping);
  EXPECT_TRUE(video->playButton()->isVisibleTo(video));
  EXPECT_TRUE(video->seekBar()->isVisibleTo(video));
  video->setControlsShown(false);
  EXPECT_FALSE(video->seekBar()->isVisibleTo(video));
  video->setActive(false);
  EXPECT_FALSE(w.players.last()->state().playing) << "an inactive page pauses";
}

// The looping comes from the content type, not from the length or the file: the same local file
// sent as a video plays through once, as the test above checks.
TEST(GalleryVideo, AGifLoops) {
  VideoWindow w;
  w.playing(w.post(1, w.local(), false, /*animation=*/true));
  ASSERT_NE(w.players.last(), nullptr);
  EXPECT_TRUE(w.players.last()->looping);
}

// A player that cannot open the file: one toast, the download display stays, no second try on
// this page; a page made again later tries once more.
TEST(GalleryVideo, APlayerThatCannotOpenTheFileShowsOneToastAndIsNotRetried) {
  // Made before the window so that it catches everything logged from the first page on.
  test::LogCapture log;
  VideoWindow w;
  const auto message = w.post(1, w.local(), false);
  GalleryVideo* video = w.page(message);
  ASSERT_EQ(w.players.made.size(), 1u);
  w.players.last()->refuse("no decoder for vp8");
  w.settle();
  EXPECT_TRUE(log.contains("video init failed: "));
  EXPECT_EQ(w.snacks->currentText(), stringsOf(video).t(u"err_GENERIC"));
  // Nothing is queued behind the visible toast, so the failure was reported once and not once for
  // each part that noticed it.
  EXPECT_EQ(w.snacks->waiting(), 0u);
  EXPECT_TRUE(video->failed());
  EXPECT_EQ(video->player(), nullptr);
  EXPECT_EQ(video->progressText(), QStringLiteral("4.0 KB / 4.0 KB"));
  // Two things that normally start a player are tried here: the page becoming current again and an
  // update that says the file is complete. Both must respect the failure already recorded on the
  // page.
  video->setActive(false);
  video->setActive(true);
  w.push(si::updateFile(w.local()));
  EXPECT_EQ(w.players.made.size(), 1u) << "no second attempt while the page lives";
  // The failure belongs to the page and not to the message or the file, so a new page for the very
  // same message makes a second player.
  delete video;
  w.page(message);
  EXPECT_EQ(w.players.made.size(), 2u) << "a new page tries once more";
}

// ---- gestures and the speed sheet ------------------------------------------------------------

TEST(GalleryVideo, ADoubleClickJumpsTenSecondsWithinTheVideo) {
  struct Case {
    const char* name;
    std::int64_t at;
    bool right;
    std::int64_t expected;
    QString label;
  };
  // The middle two rows are plain jumps of 10 s and the outer two are held at the ends: 4 s - 10 s
  // would be -6 s and becomes 0, and 54 s + 10 s would be 64 s and becomes the 60 s at which
  // `playing()` opened the player. The label still says 10 when the jump was cut short.
  const std::vector<Case> cases = {
      {"left at 4 s", 4'000, false, 0, QStringLiteral("\u00AB 10")},
      {"left at 30 s", 30'000, false, 20'000, QStringLiteral("\u00AB 10")},
      {"right 6 s before the end", 54'000, true, 60'000, QStringLiteral("10 \u00BB")},
      {"right at 20 s", 20'000, true, 30'000, QStringLiteral("10 \u00BB")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each row, so that neither the position nor a label still on screen carries
    // over.
    VideoWindow w;
    GalleryVideo* video = w.playing(w.post(1, w.local(), false));
    FakeVideoPlayer* player = w.players.last();
    ASSERT_NE(player, nullptr);
    player->seek(c.at);
    // The half of the page decides the direction, so the click is put at a quarter or three
    // quarters of the width, well away from the middle.
    video->doubleTap(QPointF(c.right ? video->width() * 0.75 : video->width() * 0.25, video->height() / 2.0));
    EXPECT_EQ(player->state().positionMs, c.expected);
    EXPECT_EQ(video->seekLabel(), c.label);
    // The two steps of 699 ms and 1 ms pin the label's life to exactly 700 ms; a shorter or a
    // longer one fails one of the two checks.
    w.advance(699ms);
    EXPECT_EQ(video->seekLabel(), c.label);
    w.advance(1ms);
    EXPECT_TRUE(video->seekLabel().isEmpty()) << "shown for 700 ms";
  }
}

// Through the gallery: a double click seeks and does not toggle the bars; a single click toggles
// them once the double-click interval has passed; a press held plays at 2x until released.
TEST(GalleryVideo, TheGalleryPassesDoubleClicksAndHoldsToTheVideo) {
  VideoWindow w;
  const Json post = si::message({.id = idOf(1),
                                 .chatId = kChat,
                                 .senderChatId = kChat,
                                 .isChannelPost = false,
                                 .content = videoContent(w.local())});
  w.td.standIn().on("searchChatMessages").answer(found({post}, 1));
  w.td.standIn().on("getChatMessagePosition").answer({{"@type", "count"}, {"count", 1}});
  auto* gallery = new MediaGalleryScreen(*w.container, td_api::Message::fromJson(post), {});
  spawn(w.scope->rootNavigator()->push(gallery), "gallery");
  w.settle();
  w.settle();
  GalleryVideo* video = gallery->videoPage(idOf(1));
  ASSERT_NE(video, nullptr);
  ASSERT_NE(w.players.last(), nullptr);
  w.players.last()->open(60'000, {1280, 720});
  w.settle();
  FakeVideoPlayer* player = w.players.last();
  player->seek(30'000);
  const QPoint right(gallery->width() * 3 / 4, gallery->height() / 2);
  // The interval is a setting of the platform, so it is read and not written as a number. The 10
  // ms added to it below carry the clock past the timer's due time.
  const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());

  // A widget gets a double click as an ordinary click first, so the plain click belongs to the
  // gesture. The bars would toggle if that first click were still counted when the interval ends,
  // and the position would pass 40 s if both clicks were to jump.
  QTest::mouseClick(gallery, Qt::LeftButton, {}, right);
  QTest::mouseDClick(gallery, Qt::LeftButton, {}, right);
  w.advance(interval + 10ms);
  EXPECT_EQ(player->state().positionMs, 40'000);
  EXPECT_TRUE(gallery->barsShown()) << "a double click only seeks";

  QTest::mouseClick(gallery, Qt::LeftButton, {}, right);
  // At this moment the gallery cannot yet know whether a second click will follow, so nothing may
  // change until the interval is over.
  EXPECT_TRUE(gallery->barsShown()) << "waits for a second click";
  w.advance(interval + 10ms);
  EXPECT_FALSE(gallery->barsShown());
  EXPECT_FALSE(video->seekBar()->isVisibleTo(video)) << "the controls go with the bars";

  // Held: 2x until the release, then the chosen speed again.
  QTest::mousePress(gallery, Qt::LeftButton, {}, right);
  w.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()) + 10ms);
  EXPECT_TRUE(video->holdFast());
  EXPECT_DOUBLE_EQ(player->speed, 2.0);
  QTest::mouseRelease(gallery, Qt::LeftButton, {}, right);
  // The wait gives a wrongly counted tap time to act. The bars are hidden from the step before, so
  // such a tap would bring them back and the last check would fail.
  w.advance(interval + 10ms);
  EXPECT_FALSE(video->holdFast());
  EXPECT_DOUBLE_EQ(player->speed, 1.0);
  EXPECT_FALSE(gallery->barsShown()) << "a hold is no tap";
}

TEST(GalleryVideo, AHoldReturnsToTheChosenSpeed) {
  VideoWindow w;
  GalleryVideo* video = w.playing(w.post(1, w.local(), false));
  FakeVideoPlayer* player = w.players.last();
  ASSERT_NE(player, nullptr);
  // Choose 0.5 in the sheet.
  spawn(video->pickSpeed(), "speed");
  w.settle();
  auto* sheet = w.window->findChild<QWidget*>(QStringLiteral("gallery_speed"));
  ASSERT_NE(sheet, nullptr);
  QStringList labels;
  QAbstractButton* half = nullptr;
  // The title is read as a button's text together with the rows, so it is the first label. Qt
  // returns direct children in the order they were added, so the list also checks the order of the
  // speeds.
  for (auto* row : sheet->findChildren<QAbstractButton*>()) {
    labels << row->text();
    if (row->text() == QStringLiteral("0.5x")) half = row;
  }
  EXPECT_EQ(labels, (QStringList{stringsOf(video).t(u"speed"), "0.25x", "0.5x", "1x", "1.25x", "1.5x", "2x"}))
      << "titled, then the speeds in order";
  ASSERT_NE(half, nullptr);
  half->click();
  w.settle();
  EXPECT_DOUBLE_EQ(video->speed(), 0.5);
  EXPECT_DOUBLE_EQ(player->speed, 0.5);
  // The chosen speed is 0.5 here so that the return after the hold differs from the default. A
  // release that simply went back to 1 would pass in the gallery test above but not here.
  video->holdStart();
  EXPECT_DOUBLE_EQ(player->speed, 2.0);
  video->holdEnd();
  EXPECT_DOUBLE_EQ(player->speed, 0.5);
}

TEST(GalleryVideo, DismissingTheSpeedSheetChangesNothing) {
  VideoWindow w;
  GalleryVideo* video = w.playing(w.post(1, w.local(), false));
  FakeVideoPlayer* player = w.players.last();
  // Comparing the whole list of calls is stricter than comparing the speed: setting 1x again on
  // dismissal would leave the speed equal but add a call.
  const QStringList before = player->calls;
  spawn(video->pickSpeed(), "speed");
  w.settle();
  ASSERT_NE(w.window->findChild<QWidget*>(QStringLiteral("gallery_speed")), nullptr);
  // Popping the route closes the sheet without a choice, so whatever waits for `pickSpeed()` has
  // to cope with no answer.
  ASSERT_TRUE(w.scope->rootNavigator()->maybePop());
  w.settle();
  EXPECT_DOUBLE_EQ(video->speed(), 1.0);
  EXPECT_EQ(player->calls, before);
}

TEST(GalleryVideo, TheFullScreenButtonTogglesTheWindowAndTheGalleryRestoresIt) {
  VideoWindow w;
  const Json post =
      si::message({.id = idOf(1), .chatId = kChat, .senderChatId = kChat, .content = videoContent(w.local())});
  w.td.standIn().on("searchChatMessages").answer(found({post}, 1));
  w.td.standIn().on("getChatMessagePosition").answer({{"@type", "count"}, {"count", 1}});
  // A guarded pointer, because the navigator's route may delete the gallery; it turns null then
  // and does not dangle.
  QPointer<MediaGalleryScreen> gallery = new MediaGalleryScreen(*w.container, td_api::Message::fromJson(post), {});
  spawn(w.scope->rootNavigator()->push(gallery.data()), "gallery");
  w.settle();
  w.players.last()->open();
  w.settle();
  GalleryVideo* video = gallery->videoPage(idOf(1));
  ASSERT_NE(video, nullptr);
  video->fullScreenButton()->click();
  EXPECT_TRUE(video->landscape());
  EXPECT_TRUE(w.window->isFullScreen());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the gallery and not to the button, so the window must leave full screen by the
  // gallery's own handling and not by a second toggle.
  QApplication::sendEvent(gallery.data(), &escape);
  w.settle();
  EXPECT_FALSE(w.window->isFullScreen());
}

// ---- the lifecycle and picture-in-picture ----------------------------------------------------

TEST(GalleryVideo, MinimisingPausesUnlessInPictureInPicture) {
  for (const bool pip : {false, true}) {
    SCOPED_TRACE(pip ? "picture-in-picture" : "plain window");
    PipReset reset;
    VideoWindow w;
    w.playing(w.post(1, w.local(), false));
    FakeVideoPlayer* player = w.players.last();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->state().playing);
    // Sets the flag as a native side would report it, without opening any window, so the page sees
    // "active" while its own player stays where it was.
    PictureInPicture::instance().onCall(QStringLiteral("changed"), pip);
    w.window->showMinimized();
    w.settle();
    // `made` holds guarded pointers, so this shows whether minimising destroyed the player. It is
    // asserted before the raw `player` is used again, which would dangle in that case.
    ASSERT_FALSE(w.players.made.front().isNull()) << "minimising keeps the gallery's player";
    EXPECT_FALSE(player->isReleased());
    EXPECT_EQ(player->state().playing, pip);
    w.window->showNormal();
    w.settle();
  }
}

TEST(GalleryVideo, TheApplicationGoingAwayPausesButLosingTheFocusDoesNot) {
  struct Case {
    Qt::ApplicationState state;
    bool pip;
    bool playing;
  };
  // Inactive means that another window has the focus while this one may still be in view, so
  // playback goes on. Hidden and Suspended pause it, except in picture-in-picture, where the video
  // is still being watched although the application is hidden.
  for (const Case c : {Case{Qt::ApplicationInactive, false, true}, Case{Qt::ApplicationHidden, false, false},
                       Case{Qt::ApplicationSuspended, false, false}, Case{Qt::ApplicationHidden, true, true}}) {
    SCOPED_TRACE(static_cast<int>(c.state));
    PipReset reset;
    VideoWindow w;
    w.playing(w.post(1, w.local(), false));
    PictureInPicture::instance().onCall(QStringLiteral("changed"), c.pip);
    // Emitting the signal directly tells its listeners about the new state without changing what
    // the application itself reports, so the next case starts from the same real state.
    Q_EMIT qGuiApp->applicationStateChanged(c.state);
    w.settle();
    EXPECT_EQ(w.players.last()->state().playing, c.playing);
  }
}

// A stand-in for the native side of the picture-in-picture channel.
class FakePipChannel final : public QObject {
  Q_OBJECT
 public:
  // What each `call()` returns. Set it before the call; left alone it is an invalid QVariant,
  // which counts as "not entered".
  QVariant answer;
  QList<QPair<QString, QVariantMap>> calls;
  // Q_INVOKABLE and the signal below make both directions reachable by name through the
  // meta-object, so their names and parameter types are part of the contract. As the class is
  // declared in a .cpp file, the moc output has to be included at its end.
  Q_INVOKABLE QVariant call(const QString& method, const QVariantMap& arguments) {
    calls.append({method, arguments});
    return answer;
  }
 Q_SIGNALS:
  void called(const QString& method, const QVariant& argument);
};

TEST(PictureInPicture, EnterAnswersFalseWithoutANativeSide) {
  PipReset reset;
  PictureInPicture::instance().setChannel(nullptr);
  EXPECT_FALSE(PictureInPicture::instance().enter(1280, 720));
}

TEST(PictureInPicture, EnterSendsTheSizeAndGivesOnlyABoolTrueAsTrue) {
  PipReset reset;
  FakePipChannel channel;
  PictureInPicture::instance().setChannel(&channel);
  struct Case {
    QVariant answer;
    bool entered;
  };
  // The string is the telling case: QVariant would convert "yes" to true, so an answer read with
  // `toBool()` alone would pass as entered. The type has to be checked first.
  for (const Case& c :
       {Case{true, true}, Case{false, false}, Case{QVariant(), false}, Case{QStringLiteral("yes"), false}}) {
    channel.answer = c.answer;
    EXPECT_EQ(PictureInPicture::instance().enter(1280, 720), c.entered) << c.answer.toString().toStdString();
  }
  ASSERT_FALSE(channel.calls.isEmpty());
  EXPECT_EQ(channel.calls.front().first, QStringLiteral("enter"));
  EXPECT_EQ(channel.calls.front().second.value(QStringLiteral("width")).toInt(), 1280);
  EXPECT_EQ(channel.calls.front().second.value(QStringLiteral("height")).toInt(), 720);
}

TEST(PictureInPicture, ChangedSetsTheFlagOnlyForABoolTrue) {
  PipReset reset;
  FakePipChannel channel;
  PictureInPicture::instance().setChannel(&channel);
  Q_EMIT channel.called(QStringLiteral("changed"), true);
  EXPECT_TRUE(PictureInPicture::instance().isActive());
  Q_EMIT channel.called(QStringLiteral("other"), false);
  EXPECT_TRUE(PictureInPicture::instance().isActive()) << "other methods are ignored";
  // The flag is true before this call, so a false afterwards means that the string was taken as
  // "not active" and not skipped. Both "true" and the 1 below would convert to true, so this again
  // needs the type and not the conversion.
  Q_EMIT channel.called(QStringLiteral("changed"), QStringLiteral("true"));
  EXPECT_FALSE(PictureInPicture::instance().isActive()) << "a non-bool argument";
  Q_EMIT channel.called(QStringLiteral("changed"), 1);
  EXPECT_FALSE(PictureInPicture::instance().isActive());
}

TEST(PictureInPicture, EnterPipPlaysFirstAndAsksForTheVideosSize) {
  PipReset reset;
  FakePipChannel channel;
  channel.answer = true;
  PictureInPicture::instance().setChannel(&channel);
  VideoWindow w;
  GalleryVideo* video = w.playing(w.post(1, w.local(), false));
  // Paused first, so that the playing state checked afterwards can come from `enterPip()` alone.
  w.players.last()->pause();
  video->enterPip();
  EXPECT_TRUE(w.players.last()->state().playing);
  ASSERT_EQ(channel.calls.size(), 1);
  EXPECT_EQ(channel.calls.front().second.value(QStringLiteral("width")).toInt(), 1280);
  EXPECT_EQ(channel.calls.front().second.value(QStringLiteral("height")).toInt(), 720);
}

// Without the host's native mode (a desktop) the video goes on in a small frameless window of
// the program's own that stays above the others: the same player, the play/pause button and the
// seek bar; the window moves when dragged, resizes from its grip, and closing it (Escape or its
// button) brings the video back into the page, still playing. While it is open the gallery's
// bars give way and the page shows its poster.
TEST(PictureInPicture, WithoutANativeModeTheVideoPlaysOnInAWindowOfItsOwn) {
  PipReset reset;
  PictureInPicture::instance().setChannel(nullptr);
  for (const bool byEscape : {true, false}) {
    SCOPED_TRACE(byEscape ? "closed by Escape" : "closed by its button");
    VideoWindow w;
    GalleryVideo* video = w.playing(w.post(1, w.local(), false));
    FakeVideoPlayer* player = w.players.last();
    ASSERT_NE(player, nullptr);
    // As with the native mode, starting from a pause proves that opening the window is what
    // resumes playback.
    player->pause();
    video->enterPip();
    PipWindow* pip = video->pipWindow();
    ASSERT_NE(pip, nullptr);
    EXPECT_TRUE(pip->isVisible());
    EXPECT_TRUE(pip->isWindow());
    EXPECT_TRUE(pip->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(pip->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // 360 * 720 / 1280 is 202.5, rounded up to 203.
    EXPECT_EQ(pip->size(), QSize(360, 203)) << "the video's 16:9";
    EXPECT_TRUE(player->state().playing);
    // The program's own window raises the same flag as a native mode, so the rules that keep a
    // video playing while the application is minimised or hidden hold for it too.
    EXPECT_TRUE(PictureInPicture::instance().isActive());
    EXPECT_FALSE(video->playButton()->isVisible()) << "the page's controls give way";
    // A second request while the window is open must return to the one that exists; another window
    // would have to share the single player.
    video->enterPip();
    EXPECT_EQ(video->pipWindow(), pip) << "one window";

    // The gallery's controls, on the same player.
    auto* play = pip->findChild<QToolButton*>(QStringLiteral("pip_play"));
    ASSERT_NE(play, nullptr);
    play->click();
    EXPECT_FALSE(player->state().playing);
    play->click();
    EXPECT_TRUE(player->state().playing);
    EXPECT_NE(pip->findChild<QWidget*>(QStringLiteral("pip_seek")), nullptr);

    // A drag on the video moves the window; the grip resizes it, not below its least size.
    const QPoint before = pip->pos();
    QWidget* content = pip->content();
    const QPoint from(20, 60);
    QMouseEvent press(QEvent::MouseButtonPress, from, content->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(content, &press);
    // In Qt a move event names no button of its own and lists the held ones separately, hence
    // NoButton followed by LeftButton. With the held button missing, the move would look like a
    // pointer passing over and not like a drag.
    QMouseEvent move(QEvent::MouseMove, from + QPoint(40, 30), content->mapToGlobal(from) + QPoint(40, 30),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, from + QPoint(40, 30), content->mapToGlobal(from) + QPoint(40, 30),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(content, &release);
    EXPECT_EQ(pip->pos(), before + QPoint(40, 30));
    ASSERT_NE(pip->sizeGrip(), nullptr);
    EXPECT_TRUE(pip->sizeGrip()->isVisible());
    // Smaller than the least size in both directions, so Qt raises width and height to the
    // window's minimum.
    pip->resize(100, 50);
    EXPECT_EQ(pip->size(), QSize(PipWindow::kMinWidth, PipWindow::kMinHeight));

    // Watches the window from outside, because `pip` itself cannot be tested once the window has
    // been deleted.
    QPointer<PipWindow> open(pip);
    if (byEscape) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(pip, &escape);
    } else {
      pip->closeButton()->click();
    }
    w.settle();
    // Objects given to `deleteLater()` wait for the event loop, and a test that has none running
    // would keep them. Delivering the deferred deletes by hand makes the check that follows
    // reliable.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
    EXPECT_EQ(video->pipWindow(), nullptr);
    EXPECT_FALSE(PictureInPicture::instance().isActive());
    EXPECT_TRUE(player->state().playing) << "back in the gallery, still playing";
    // Visible again, where it was hidden while the window was open: the page has taken its
    // controls back together with the player.
    EXPECT_TRUE(video->playButton()->isVisible());
  }
}

// The window shows the page's player: it closes when the page goes or loses the player.
TEST(PictureInPicture, TheWindowGoesWithThePage) {
  PipReset reset;
  PictureInPicture::instance().setChannel(nullptr);
  VideoWindow w;
  GalleryVideo* video = w.playing(w.post(1, w.local(), false));
  video->enterPip();
  QPointer<PipWindow> pip(video->pipWindow());
  ASSERT_FALSE(pip.isNull());
  // The page is deleted while its window is open, the case in which the window would be left with
  // a player that nobody owns. The shared flag has to fall as well, or later pages would think
  // that picture-in-picture is still on.
  delete video;
  w.settle();
  EXPECT_TRUE(pip.isNull());
  EXPECT_FALSE(PictureInPicture::instance().isActive());
}

// The gallery's menu offers picture-in-picture for a video that plays.
TEST(PictureInPicture, TheGalleryMenuOffersItForAPlayingVideo) {
  PipReset reset;
  PictureInPicture::instance().setChannel(nullptr);
  VideoWindow w;
  const Json post =
      si::message({.id = idOf(1), .chatId = kChat, .senderChatId = kChat, .content = videoContent(w.local())});
  w.td.standIn().on("searchChatMessages").answer(found({post}, 1));
  w.td.standIn().on("getChatMessagePosition").answer({{"@type", "count"}, {"count", 1}});
  QPointer<MediaGalleryScreen> gallery = new MediaGalleryScreen(*w.container, td_api::Message::fromJson(post), {});
  spawn(w.scope->rootNavigator()->push(gallery.data()), "gallery");
  w.settle();
  // A player object already exists here, since the file is complete, but it has not opened yet.
  // The entry depends on an opened player and appears after the next step.
  EXPECT_FALSE(gallery->menuKeys().contains(QStringLiteral("pip"))) << "no player yet";
  w.players.last()->open();
  w.settle();
  EXPECT_TRUE(gallery->menuKeys().contains(QStringLiteral("pip")));
  spawn(gallery->onMenu(QStringLiteral("pip")), "pip");
  w.settle();
  GalleryVideo* video = gallery->videoPage(idOf(1));
  ASSERT_NE(video, nullptr);
  ASSERT_NE(video->pipWindow(), nullptr);
  EXPECT_FALSE(gallery->topBar()->isVisible()) << "the bars give way";
  // Ends the mode from the page's side, without the window's button or Escape, and must restore
  // the bars in the same way.
  video->leavePip();
  w.settle();
  EXPECT_TRUE(gallery->topBar()->isVisible());
}

// ---- advertisements --------------------------------------------------------------------------

TEST(GalleryVideoAds, AVideoThatIsNoChannelPostAsksForNone) {
  VideoWindow w;
  w.playing(w.post(1, w.local(), /*channelPost=*/false));
  // Long enough for a request made late or after a delay to show up in the count.
  w.advance(10s);
  EXPECT_EQ(w.asked("getVideoMessageAdvertisements"), 0u);
}

TEST(GalleryVideoAds, AFailedRequestShowsNoCard) {
  test::LogCapture log;
  VideoWindow w;
  w.td.standIn().on("getVideoMessageAdvertisements").fail(400, "MESSAGE_ID_INVALID");
  GalleryVideo* video = w.playing(w.post(1, w.local()));
  // Half a minute with the count still at 1 shows that a failed request is not repeated while the
  // video plays.
  w.advance(30s);
  EXPECT_EQ(w.asked("getVideoMessageAdvertisements"), 1u);
  EXPECT_TRUE(log.contains("video ads unavailable: "));
  EXPECT_EQ(video->currentAdvertisement(), nullptr);
  EXPECT_FALSE(video->advertisementCard()->isVisibleTo(video));
  EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "nothing shown to the user";
}

// Ad 0 (min 5 s, max 30 s) closed as soon as it may be, a between delay of 3 s: ad 1 after 3 s,
// and ad 0's maximum, when it falls due, leaves ad 1 on screen.
TEST(GalleryVideoAds, ClosingAnAdEarlyShowsTheNextAfterTheDelayAndItsOwnMaximumLeavesTheNextAlone) {
  // The steps on the clock: the start delay puts ad 0 on screen at 2 s, its minimum of 5 s ends at
  // 7 s, it is closed there, and the between delay of 3 s brings ad 1 at 10 s. Each showing is
  // reported to the server once.
  VideoWindow w;
  w.td.standIn()
      .on("getVideoMessageAdvertisements")
      .answer(advertisements({advertisement(11, 5, 30), advertisement(12, 20, 40)}, 2, 3));
  GalleryVideo* video = w.playing(w.post(1, w.local()));
  ASSERT_EQ(w.asked("getVideoMessageAdvertisements"), 1u);
  const auto request = w.td.standIn().lastRequest("getVideoMessageAdvertisements")->request;
  // The default of 0 is no valid message id, so a request without the field fails the comparison
  // and does not throw.
  EXPECT_EQ(request.value("message_id", std::int64_t{0}), idOf(1));
  EXPECT_EQ(video->currentAdvertisement(), nullptr);
  w.advance(2s);
  ASSERT_EQ(video->currentAdvertisementIndex(), std::optional<int>(0));
  EXPECT_TRUE(video->advertisementCard()->isVisibleTo(video));
  EXPECT_EQ(w.asked("viewVideoMessageAdvertisement"), 1u);
  EXPECT_FALSE(video->advertisementClose()->isEnabled());
  // Qt ignores `click()` on a disabled button, so the card must still be there afterwards.
  video->advertisementClose()->click();
  EXPECT_EQ(video->currentAdvertisementIndex(), std::optional<int>(0)) << "not closable before its minimum";
  w.advance(5s);
  ASSERT_TRUE(video->advertisementClosable());
  video->advertisementClose()->click();
  w.settle();
  EXPECT_EQ(video->currentAdvertisement(), nullptr);
  w.advance(3s);
  ASSERT_EQ(video->currentAdvertisementIndex(), std::optional<int>(1));
  EXPECT_FALSE(video->advertisementClosable());
  EXPECT_EQ(w.asked("viewVideoMessageAdvertisement"), 2u);
  // Ad 0's maximum falls due 30 s after it was shown, 20 s from now.
  w.advance(20s + 100ms);
  EXPECT_EQ(video->currentAdvertisementIndex(), std::optional<int>(1)) << "ad 0's timer leaves ad 1 alone";
  EXPECT_TRUE(video->advertisementClosable()) << "ad 1's own minimum";
}

TEST(GalleryVideoAds, NothingIsScheduledAfterTheLastAd) {
  for (const bool byUser : {false, true}) {
    SCOPED_TRACE(byUser ? "closed" : "timed out");
    VideoWindow w;
    w.td.standIn().on("getVideoMessageAdvertisements").answer(advertisements({advertisement(11, 1, 8)}, 0, 2));
    GalleryVideo* video = w.playing(w.post(1, w.local()));
    // With a start delay of 0 the card still comes from a timer on the manual clock, so the clock
    // has to move a little before it shows.
    w.advance(10ms);
    ASSERT_EQ(video->currentAdvertisementIndex(), std::optional<int>(0));
    // Both ways of ending the advertisement are tried: by hand after its minimum of 1 s, or by
    // itself when its maximum of 8 s is over.
    if (byUser) {
      w.advance(1s);
      video->advertisementClose()->click();
    } else {
      w.advance(8s);
    }
    w.settle();
    EXPECT_EQ(video->currentAdvertisement(), nullptr);
    // Many times the between delay of 2 s. The count of views stays at 1, so the list is not
    // started again from the beginning either.
    w.advance(60s);
    EXPECT_EQ(video->currentAdvertisement(), nullptr);
    EXPECT_EQ(w.asked("viewVideoMessageAdvertisement"), 1u);
  }
}

TEST(GalleryVideoAds, TheSponsorsLinkOpensOnlyForWebAddresses) {
  struct Case {
    const char* url;
    bool opened;
  };
  for (const Case c : {Case{"javascript:x", false}, Case{"https://a.example", true}}) {
    SCOPED_TRACE(c.url);
    test::LogCapture log;
    VideoWindow w;
    w.td.standIn().on("getVideoMessageAdvertisements").answer(advertisements({advertisement(11, 1, 30, c.url)}, 0, 0));
    w.td.standIn().on("clickVideoMessageAdvertisement").answer({{"@type", "ok"}});
    // The router first asks whether the address is a Telegram link. This failure says that it is
    // not, and the address then goes to the launcher.
    w.td.standIn().on("getInternalLinkType").fail(404, "Not Found");
    GalleryVideo* video = w.playing(w.post(1, w.local()));
    w.advance(10ms);
    QWidget* card = video->advertisementCard();
    ASSERT_TRUE(card->isVisibleTo(video));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, card->height() / 2));
    w.settle();
    w.settle();
    // The click is reported in both cases, also when the address is refused: counting the click
    // and opening the link are separate steps.
    EXPECT_EQ(w.asked("clickVideoMessageAdvertisement"), 1u);
    EXPECT_EQ(w.asked("getInternalLinkType"), c.opened ? 1u : 0u) << "through the link router";
    EXPECT_EQ(w.launched.size(), c.opened ? 1u : 0u);
    // The log line names the scheme and the refused address is not launched, so for "javascript:x"
    // the text ends in the scheme and for https there is no such line.
    EXPECT_EQ(log.contains("sponsored link refused: javascript"), !c.opened);
  }
}

TEST(GalleryVideoAds, TheReportGoesThroughTheSponsoredReportFlow) {
  VideoWindow w;
  w.td.standIn().on("getVideoMessageAdvertisements").answer(advertisements({advertisement(11, 1, 30)}, 0, 0));
  w.td.standIn().on("reportVideoMessageAdvertisement").answer({{"@type", "reportSponsoredResultOk"}});
  GalleryVideo* video = w.playing(w.post(1, w.local()));
  w.advance(10ms);
  ASSERT_TRUE(video->advertisementReport()->isVisibleTo(video));
  video->advertisementReport()->click();
  w.settle();
  w.settle();
  ASSERT_EQ(w.asked("reportVideoMessageAdvertisement"), 1u);
  const auto report = w.td.standIn().lastRequest("reportVideoMessageAdvertisement")->request;
  // The id from the advertisement has to come back unchanged; 0 stands for a field that is absent.
  EXPECT_EQ(report.value("advertisement_unique_id", std::int64_t{0}), 11);
  EXPECT_EQ(w.snacks->currentText(), stringsOf(video).t(u"ad_reported"));
}

// ---- pictures --------------------------------------------------------------------------------

// A bright frame: white text over it must stay legible.
QImage brightFrame(QSize size) {
  // A new QImage of this format holds undefined pixels, so the gradient has to cover the whole
  // rectangle before the ring is drawn on it.
  QImage frame(size, QImage::Format_RGB32);
  QPainter p(&frame);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, QColor(255, 252, 230));
  gradient.setColorAt(1, QColor(170, 220, 255));
  p.fillRect(frame.rect(), gradient);
  p.setPen(QPen(QColor(250, 200, 120), 12));
  p.drawEllipse(QRect(size.width() / 3, size.height() / 4, size.width() / 3, size.height() / 2));
  return frame;
}

// The gallery on a channel's video post as a person sees it: downloading at 30 %, playing with
// its controls, the controls hidden, "10 »", the 2x pill, an advertisement before and after it
// may be closed, the speed sheet and full screen; in the three languages, both brightnesses,
// narrow and wide. The pictures go to gallery_video_pictures/; the checks are the ones a picture
// makes plain (the card clears the seek bar).
TEST(GalleryVideoPictures, DownloadPlayAdsAndSpeed) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("gallery_video_pictures"));
  // Set before the first picture is rendered. The variable belongs to the process and stays set
  // after this test. The path is absolute, so it does not depend on the working directory later
  // on.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // Three languages, two sizes and two brightnesses make 12 runs of 9 pictures each, 108 in all. A
  // picture that fails to render ends the whole test, because ASSERT returns from it, and the
  // combinations after it are not drawn.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1400, 900)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // Language, brightness and width together tell the runs apart, for example
        // "video_uz_dark_480"; without one of them later pictures would take the names of earlier
        // ones.
        const QString name = QStringLiteral("video_%1_%2_%3")
                                 .arg(QString::fromLatin1(language),
                                      brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      QString::number(size.width()));
        SCOPED_TRACE(name.toStdString());
        VideoWindow w;
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        w.window->resize(size);
        w.td.standIn()
            .on("getVideoMessageAdvertisements")
            .answer(advertisements({advertisement(11, 4, 30), advertisement(12, 4, 30)}, 1, 2));
        Json post = si::message({.id = idOf(1),
                                 .chatId = kChat,
                                 .senderChatId = kChat,
                                 .isChannelPost = true,
                                 .content = videoContent(downloadingFile(kVideoFile, 4'000'000, 1'200'000))});
        // Put into the finished JSON, because `videoContent()` leaves the caption empty. It must
        // happen before the message is parsed and before the search answer copies it, so that both
        // carry the same text.
        post["content"]["caption"] = si::formattedText("Bandargohda kechki sayr — an evening at the harbour");
        w.td.standIn().on("searchChatMessages").answer(found({post}, 1));
        w.td.standIn().on("getChatMessagePosition").answer({{"@type", "count"}, {"count", 1}});
        auto* gallery = new MediaGalleryScreen(*w.container, td_api::Message::fromJson(post), {});
        spawn(w.scope->rootNavigator()->push(gallery), "gallery");
        w.settle();
        w.settle();
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_downloading")).isNull());
        // Ends the 30 % state (1,200,000 of 4,000,000 bytes) by reporting the same file id as
        // complete; the gallery stays open and makes its player now.
        w.push(si::updateFile(w.local()));
        ASSERT_NE(w.players.last(), nullptr);
        w.players.last()->open(65'000, {1280, 720});
        w.players.last()->showFrame(brightFrame({1280, 720}));
        w.players.last()->seek(21'000);
        w.settle();
        GalleryVideo* video = gallery->videoPage(idOf(1));
        ASSERT_NE(video, nullptr);
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_playing")).isNull());
        gallery->setBarsShown(false);
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_bare")).isNull());
        gallery->setBarsShown(true);
        // At 80 % of the width the jump goes forward, from 21 s to 31 s, and leaves its label on
        // the page for the picture.
        video->doubleTap(QPointF(video->width() * 0.8, 100));
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_seek")).isNull());
        // Exactly the life of the label, so it is gone before the picture of the hold. It is also
        // less than the start delay of 1 s, so no advertisement covers that picture yet.
        w.advance(700ms);
        video->holdStart();
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_hold")).isNull());
        video->holdEnd();
        // Together with the 700 ms before, 1.7 s have passed, beyond the start delay of 1 s and
        // well short of the card's minimum of 4 s, so the picture shows it while it cannot be
        // closed.
        w.advance(1s);
        ASSERT_TRUE(video->advertisementCard()->isVisibleTo(video));
        EXPECT_LE(video->advertisementCard()->geometry().bottom(), video->seekBar()->geometry().top())
            << "the card clears the seek bar";
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_ad")).isNull());
        // Four more seconds complete the minimum display time, and with 30 s as the maximum the
        // card is still on screen.
        w.advance(4s);
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_ad_closable")).isNull());
        spawn(video->pickSpeed(), "speed");
        w.settle();
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_speed")).isNull());
        // The sheet must be gone before the full-screen picture, which would otherwise show it on
        // top of the video.
        w.scope->rootNavigator()->maybePop();
        w.settle();
        video->toggleLandscape();
        w.settle();
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_fullscreen")).isNull());
        // Leaves full screen again before the window is destroyed at the end of this run.
        video->toggleLandscape();
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::gallery_video_test

#include "gallery_video_test.moc"
