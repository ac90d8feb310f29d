#include "app/features/hub/movie_player.h"

#include "app/state/stream/td_stream_server.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/video_player.h"
#include "movie_stream_fixture.h"
#include "support/fake_video_player.h"
#include "support/log_capture.h"
#include "support/screen_window.h"

#include <QSlider>

#include <chrono>

namespace norvel::testing {
namespace {

using namespace std::chrono_literals;

// Writes down what the player asks of the system.
class RecordingPlatform final : public MoviePlatform {
 public:
  // `All` is written down but leaves `landscape` as it was, because it allows both forms and does
  // not choose one.
  void preferOrientations(QWidget*, Orientations o) override {
    calls << (o == Orientations::All ? "all" : o == Orientations::PortraitUp ? "portrait" : "landscape");
    if (o != Orientations::All) landscape = o == Orientations::Landscape;
  }
  bool isLandscape(const QWidget*) const override { return landscape; }
  void setInterfaceMode(QWidget*, InterfaceMode mode) override {
    calls << (mode == InterfaceMode::Immersive ? "immersive" : "edge");
  }
  void setWakeLock(bool on) override { calls << (on ? "wake on" : "wake off"); }

  QStringList calls;
  bool landscape = false;
};

// A window with the player's services: the loopback stream server, the recording platform and,
// unless `realPlayer`, fake players the test opens by hand.
struct PlayerWindow {
  explicit PlayerWindow(MovieChannel channel, bool realPlayer = false, ScreenWindowOptions options = {})
      : channel_(std::move(channel)) {
    options.script = [this](stand_in::TdStandIn& td) { channel_.install(td); };
    options.provide = [this](ScreenWindow&, std::vector<Override>& overrides) {
      // The provider gets a plain pointer; this struct keeps the server and must outlive the
      // window that uses it.
      overrides.push_back(streamServerProvider.overrideWithValue(server.get()));
      overrides.push_back(moviePlatformProvider.overrideWithValue(std::static_pointer_cast<MoviePlatform>(platform)));
    };
    w = std::make_unique<ScreenWindow>(std::move(options));
    // With `realPlayer` the window keeps its own factory, and `players` stays empty, so latest()
    // and ready() are of no use then.
    if (!realPlayer) {
      w->scope->services().makeVideoPlayer = [this](const QString& path) {
        auto player = std::make_unique<FakeVideoPlayer>(path);
        // The pointer is noted before ownership moves to the caller. An entry can outlive its
        // player, so a test that checks a release holds a QPointer instead.
        players.push_back(player.get());
        return player;
      };
    }
  }
  // The window goes first, while the server and platform its pages use still exist. Emptying the
  // slot afterwards keeps a player from reaching the next test.
  ~PlayerWindow() {
    w.reset();
    LivePlayerSlot::instance().release(nullptr);
  }

  MoviePlayerScreen* open(const MovieTitle& title, int index = 0) {
    page = w->push(new MoviePlayerScreen(*w->container, title, index));
    return page;
  }
  FakeVideoPlayer* latest() const { return players.empty() ? nullptr : players.back(); }
  // Opens the latest fake player with a video of `lengthMs` and lets the page take it.
  FakeVideoPlayer* ready(std::int64_t lengthMs = 120'000) {
    FakeVideoPlayer* p = latest();
    EXPECT_NE(p, nullptr);
    // EXPECT does not stop the test, so a missing player is returned as null instead of being
    // used.
    if (p == nullptr) return nullptr;
    p->open(lengthMs);
    // Readiness reaches the page through the event loop; without this turn the page would still
    // show its spinner.
    w->settle();
    return p;
  }
  // The value is in whole seconds, and empty when nothing was saved for the video.
  std::optional<std::int64_t> saved(const QString& videoId) const {
    return w->prefs->getInt(moviePositionKey(videoId));
  }
  void close() {
    // Removing the route ends the page, so `page` is cleared and callers must not use their own
    // copy of the pointer after this.
    w->navigator->removeRoute(page);
    w->settle();
    page = nullptr;
  }

  MovieChannel channel_;
  std::unique_ptr<TdStreamServer> server = std::make_unique<TdStreamServer>();
  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
  std::unique_ptr<ScreenWindow> w;
  std::vector<FakeVideoPlayer*> players;  // owned by the program's live player slot
  MoviePlayerScreen* page = nullptr;
};

// A player let go by the program's slot, which deletes it at the end of the turn.
bool released(const QPointer<FakeVideoPlayer>& player) { return player.isNull() || player->isReleased(); }

// A channel whose posts 1..videos are videos (a placeholder file each) and post 99 a text.
MovieChannel channelOf(const QTemporaryDir& dir, int videos) {
  MovieChannel channel;
  // File ids follow the posts: post 1 has file 501, post 2 has 502. The tests use them to tell
  // which download was cancelled.
  for (int i = 1; i <= videos; ++i) {
    const QString path = dir.filePath(QStringLiteral("v%1.webm").arg(i));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("not decoded by the fake players");
    channel.posts[i] = {.fileId = 500 + i, .path = path.toStdString()};
  }
  channel.posts[99] = {.fileId = 0, .path = {}};
  return channel;
}

TEST(MovieHeading, FilmsAndEpisodesReadAsTheCatalogueNamesThem) {
  const Strings en(QStringLiteral("en"));
  // The season and episode words come from the same translations the heading uses, so the cases
  // check the order and the separators, not the wording.
  const QString season2 = en.t(u"movies_season", {{QStringLiteral("n"), QStringLiteral("2")}});
  const QString episode5 = en.t(u"movies_episode", {{QStringLiteral("n"), QStringLiteral("5")}});
  struct Case {
    const char* what;
    bool series;
    int season, episode;
    QString name, expected;
  };
  // A season and episode that are both 0 leave their part empty but keep its separator. With a
  // name, two separators therefore stand side by side.
  const QString dot = QStringLiteral(" \u00B7 ");
  const std::vector<Case> cases = {
      {"a film is its title, whatever its video says", false, 2, 5, QStringLiteral("Bosh qism"),
       QStringLiteral("Yo'l")},
      {"an episode with its name", true, 2, 5, QStringLiteral("Qaytish"),
       QStringLiteral("Yo'l") + dot + season2 + QLatin1Char(' ') + episode5 + dot + QStringLiteral("Qaytish")},
      {"an episode without a name",
       true,
       2,
       5,
       {},
       QStringLiteral("Yo'l") + dot + season2 + QLatin1Char(' ') + episode5},
      {"only a season", true, 2, 0, {}, QStringLiteral("Yo'l") + dot + season2},
      {"neither number", true, 0, 0, {}, QStringLiteral("Yo'l") + dot},
      {"neither number, with a name", true, 0, 0, QStringLiteral("Qaytish"),
       QStringLiteral("Yo'l") + dot + dot + QStringLiteral("Qaytish")},
  };
  for (const Case& c : cases) {
    MovieTitle title;
    title.title = QStringLiteral("Yo'l");
    title.isSeries = c.series;
    MovieVideo video;
    video.season = c.season;
    video.episode = c.episode;
    video.name = c.name;
    EXPECT_EQ(movieHeading(title, video, en), c.expected) << c.what;
  }
}

TEST(MovieSpeedLabel, WholeSpeedsWithoutDecimalsTheOthersWithTheirs) {
  for (const auto& [speed, label] : std::vector<std::pair<double, const char*>>{
           {0.5, "0.5x"}, {0.75, "0.75x"}, {1.0, "1x"}, {1.25, "1.25x"}, {1.5, "1.5x"}, {2.0, "2x"}}) {
    EXPECT_EQ(movieSpeedLabel(speed), QString::fromLatin1(label));
  }
}

TEST(MoviePlayer, ResolvesThePostAndPlaysItsFileFromTheLoopbackServer) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 1));
  auto* page = p.open(movieTitleOf(p.channel_, 1));
  // These calls come on opening, in this order, before a player is ready.
  EXPECT_EQ(p.platform->calls, (QStringList{"all", "immersive", "wake on"}));
  EXPECT_EQ(p.w->last("getMessageLinkInfo").value("url", ""), "https://t.me/kinoteka/1");
  EXPECT_TRUE(page->showsSpinner());
  EXPECT_TRUE(page->overlayVisible());
  // The play button stays hidden while the spinner shows, although the overlay around it is
  // visible.
  EXPECT_FALSE(page->playButton()->isVisibleTo(page));

  ASSERT_NE(p.latest(), nullptr);
  // The player's path is an address, not a file name: the loopback host, the server's port and its
  // secret within the path.
  const QUrl address(p.latest()->path());
  EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(address.port(), p.server->port());
  EXPECT_TRUE(address.path().contains(QString::fromStdString(p.server->secret())));

  FakeVideoPlayer* player = p.ready();
  EXPECT_EQ(page->player(), player);
  EXPECT_EQ(page->streamedFile(), 501);
  EXPECT_TRUE(player->calls.contains(QStringLiteral("play")));
  EXPECT_FALSE(page->showsSpinner());
  EXPECT_TRUE(page->playButton()->isVisibleTo(page));
  EXPECT_EQ(page->lengthText(), QStringLiteral("2:00"));
  EXPECT_EQ(page->headingText(), QStringLiteral("Kechki shahar"));
  EXPECT_FALSE(page->nextButton()->isVisibleTo(page)) << "a film has no next video";

  // The overlay goes 4 s into playback and stays while paused.
  p.w->advance(3900ms);
  EXPECT_TRUE(page->overlayVisible());
  // 3.9 s and 0.2 s make 4.1 s, just past the 4 s after which the overlay goes.
  p.w->advance(200ms);
  EXPECT_FALSE(page->overlayVisible());
  page->toggleChrome();
  EXPECT_TRUE(page->overlayVisible());
  p.w->tap(page->playButton());
  EXPECT_FALSE(player->state().playing);
  // 5 s would be enough to hide the overlay during playback, so its staying is due to the pause.
  p.w->advance(5s);
  EXPECT_TRUE(page->overlayVisible());
}

TEST(MoviePlayer, ASavedPositionIsResumedUnlessItLiesInTheLastTenSeconds) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> saved;
    std::optional<std::int64_t> seekMs;
  };
  // The video lasts 120 s, so its last ten seconds begin at 110. A saved 109 is still resumed, at
  // 109,000 ms, while 110 itself starts from the beginning.
  const std::vector<Case> cases = {
      {"no saved position", std::nullopt, std::nullopt},  {"a position well inside", 30, 30'000},
      {"just before the last ten seconds", 109, 109'000}, {"inside the last ten seconds", 110, std::nullopt},
      {"a position of 0 is none", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    PlayerWindow p(channelOf(dir, 1));
    // Stored before the page opens, as the page looks for it when it takes the player.
    if (c.saved) p.w->prefs->setInt(QStringLiteral("movie.pos.v1"), *c.saved);
    p.open(movieTitleOf(p.channel_, 1));
    FakeVideoPlayer* player = p.ready(120'000);
    ASSERT_NE(player, nullptr) << c.what;
    const auto seeks = player->calls.filter(QStringLiteral("seek"));
    if (c.seekMs) {
      // Comparing the whole list also shows that resuming seeks once and not again.
      EXPECT_EQ(seeks, QStringList{QStringLiteral("seek %1").arg(*c.seekMs)}) << c.what;
    } else {
      EXPECT_TRUE(seeks.isEmpty()) << c.what;
    }
  }
}

TEST(MoviePlayer, ThePositionIsKeptEveryFiveSecondsOnPauseOnSwitchingAndOnClosing) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 3));
  p.w->prefs->setInt(QStringLiteral("movie.pos.v1"), 30);
  auto* page = p.open(movieTitleOf(p.channel_, 3));
  // Loading: the step runs but a saved position is not replaced.
  p.w->advance(5s);
  // The player is not ready yet, so its position says nothing about the film. Writing it here
  // would lose the 30 s saved earlier.
  EXPECT_EQ(p.saved(QStringLiteral("v1")), 30);

  QPointer<FakeVideoPlayer> first = p.ready();
  // The position changes before each step below, so a value saved by an earlier step cannot pass
  // for the new one. Parts of a second are dropped: 42,700 ms is kept as 42.
  first->move([](VideoPlayerState& s) { s.positionMs = 42'700; });
  p.w->advance(5s);
  EXPECT_EQ(p.saved(QStringLiteral("v1")), 42);

  first->move([](VideoPlayerState& s) { s.positionMs = 50'100; });
  // No time passes between the move and this check, so the save comes from the pause and not from
  // the five-second step.
  page->togglePlay();
  EXPECT_EQ(p.saved(QStringLiteral("v1")), 50) << "pausing keeps the position";

  first->move([](VideoPlayerState& s) { s.positionMs = 61'000; });
  page->applicationPaused();
  EXPECT_EQ(p.saved(QStringLiteral("v1")), 61) << "the application suspended keeps the position";

  // Switching keeps the old video's position, lets its player and download go.
  first->move([](VideoPlayerState& s) { s.positionMs = 65'000; });
  p.w->tap(page->nextButton());
  EXPECT_EQ(p.saved(QStringLiteral("v1")), 65);
  EXPECT_TRUE(released(first));
  // File 501 belongs to the first video; its download ends when the page moves on.
  EXPECT_EQ(p.w->last("cancelDownloadFile").value("file_id", 0), 501);
  EXPECT_EQ(page->index(), 1);
  EXPECT_EQ(p.w->last("getMessageLinkInfo").value("url", ""), "https://t.me/kinoteka/2");

  // A QPointer turns null when the player is deleted, so released() gives the right answer both
  // before and after the slot has deleted it.
  QPointer<FakeVideoPlayer> second = p.ready();
  second->move([](VideoPlayerState& s) { s.positionMs = 7'900; });
  p.close();
  EXPECT_EQ(p.saved(QStringLiteral("v2")), 7) << "closing keeps the position";
  EXPECT_TRUE(released(second)) << "closing releases the decoder";
  EXPECT_EQ(LivePlayerSlot::instance().player(), nullptr);
  EXPECT_EQ(p.w->last("cancelDownloadFile").value("file_id", 0), 502);
  // Skips the three calls made on opening. The exact match also shows that pausing and switching
  // videos asked nothing of the platform.
  EXPECT_EQ(p.platform->calls.mid(3), (QStringList{"wake off", "portrait", "edge"}));
  // Every orientation again a little later.
  const auto callsBefore = p.platform->calls.size();
  (void)QTest::qWaitFor([&] { return p.platform->calls.size() > callsBefore; }, 5000);
  // The first request on closing turns the screen to portrait, and the release to every
  // orientation follows on a real timer, hence the wait.
  EXPECT_EQ(p.platform->calls.last(), QStringLiteral("all"));
}

TEST(MoviePlayer, APostWithoutVideoOrAnUnresolvedLinkShowsTheErrorAndRetryResolvesAgain) {
  struct Case {
    const char* what;
    std::int64_t messageId;
    const char* refusal;
    const char* logged;
  };
  // The first two cases get an answer without a video, and the page logs the link itself. In the
  // third TDLib refuses, and its own error text is logged.
  const std::vector<Case> cases = {
      {"a text post", 99, "", "movie open failed: not a video post: https://t.me/kinoteka/99"},
      {"a post that no longer exists", 42, "", "movie open failed: not a video post: https://t.me/kinoteka/42"},
      {"a link TDLib refuses", 1, "MESSAGE_ID_INVALID", "MESSAGE_ID_INVALID"},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    test::LogCapture log;
    MovieChannel channel = channelOf(dir, 1);
    // Set before the window is built, because PlayerWindow takes its own copy of the channel and
    // installs that one.
    channel.refusal = c.refusal;
    PlayerWindow p(channel);
    MovieTitle title = movieTitleOf(p.channel_, 1);
    title.videos[0].messageId = c.messageId;
    auto* page = p.open(title);
    EXPECT_TRUE(page->failed()) << c.what;
    EXPECT_TRUE(page->errorView()->isVisibleTo(page)) << c.what;
    EXPECT_FALSE(page->showsSpinner()) << c.what;
    EXPECT_EQ(page->player(), nullptr) << c.what;
    EXPECT_TRUE(log.contains(c.logged)) << c.what;
    EXPECT_TRUE(page->backButton()->isVisibleTo(page)) << c.what << ": the way out stays";

    // The count is taken after the first failure, so the retry must send exactly one new request.
    // The cause is unchanged, so the page fails again.
    const std::size_t before = p.w->sent("getMessageLinkInfo");
    p.w->tap(page->retryButton());
    EXPECT_EQ(p.w->sent("getMessageLinkInfo"), before + 1) << c.what;
    EXPECT_TRUE(page->failed()) << c.what;
  }
}

TEST(MoviePlayer, APlayerThatCannotOpenTheStreamShowsTheError) {
  QTemporaryDir dir;
  test::LogCapture log;
  PlayerWindow p(channelOf(dir, 1));
  auto* page = p.open(movieTitleOf(p.channel_, 1));
  ASSERT_NE(p.latest(), nullptr);
  // The link and the file were fine and the failure comes from the player itself, after the stream
  // was set up. That is why a download of file 501 is there to cancel.
  p.latest()->refuse("the stream cannot be played");
  p.w->settle();
  EXPECT_TRUE(page->failed());
  EXPECT_TRUE(log.contains("movie open failed: the stream cannot be played"));
  EXPECT_EQ(p.w->last("cancelDownloadFile").value("file_id", 0), 501);
}

TEST(MoviePlayer, DoubleClicksJumpTenSecondsWithinTheVideoAndShowWhichWay) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 1), false, {.size = {800, 600}});
  auto* page = p.open(movieTitleOf(p.channel_, 1));
  // The cases below place their clicks by this width, with the middle at x = 400.
  ASSERT_EQ(page->width(), 800);
  page->doubleTap(QPointF(700, 300));
  EXPECT_TRUE(page->feedbackText().isEmpty()) << "nothing before the player is ready";

  FakeVideoPlayer* player = p.ready(60'000);
  struct Case {
    std::int64_t from;
    double x;
    std::int64_t to;
    const char* feedback;
  };
  // A jump is 10,000 ms and stays within the video: 5,000 back stops at 0 and 55,000 forward stops
  // at the length of 60,000. x = 400 still goes back, while 401 goes forward.
  for (const Case& c : std::vector<Case>{{30'000, 700, 40'000, "10 \u00BB"},
                                         {30'000, 400, 20'000, "\u00AB 10"},  // the middle goes back
                                         {5'000, 100, 0, "\u00AB 10"},
                                         {55'000, 401, 60'000, "10 \u00BB"}}) {
    player->move([&](VideoPlayerState& s) { s.positionMs = c.from; });
    page->doubleTap(QPointF(c.x, 300));
    EXPECT_EQ(player->state().positionMs, c.to) << c.from << " at " << c.x;
    EXPECT_EQ(page->feedbackText(), QString::fromUtf8(c.feedback));
  }
  // The feedback goes 700 ms after the last of two quick double clicks.
  page->doubleTap(QPointF(100, 300));
  // The second double click comes 500 ms after the first. At 1,000 ms the first one's 700 ms are
  // over, yet the text stays because the second started the time again; 250 ms later its own 750
  // ms have passed.
  p.w->advance(500ms);
  page->doubleTap(QPointF(700, 300));
  p.w->advance(500ms);
  EXPECT_EQ(page->feedbackText(), QStringLiteral("10 \u00BB"));
  p.w->advance(250ms);
  EXPECT_TRUE(page->feedbackText().isEmpty());

  // Through the mouse: a click flips the overlay once it cannot be the first of a double
  // click; a double click seeks and flips nothing.
  const bool shown = page->overlayShown();
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(700, 300));
  // Nothing changes at once, since a second click could still follow and turn this one into a
  // double click.
  EXPECT_EQ(page->overlayShown(), shown);
  p.w->advance(1s);
  EXPECT_EQ(page->overlayShown(), !shown) << "a single click flips the overlay";
  // Set again so that the jump to 40,000 below can only come from the mouse.
  player->move([](VideoPlayerState& s) { s.positionMs = 30'000; });
  QTest::mouseDClick(page, Qt::LeftButton, {}, QPoint(700, 300));
  p.w->advance(1s);
  EXPECT_EQ(player->state().positionMs, 40'000);
  EXPECT_EQ(page->overlayShown(), !shown) << "a double click is no click";
}

TEST(MoviePlayer, HoldingPlaysFastAndTheChosenSpeedStaysForTheNextVideo) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 2));
  auto* page = p.open(movieTitleOf(p.channel_, 2));
  // A hold before the player is ready must not be remembered, or playback would begin at the fast
  // speed.
  page->holdStart();
  EXPECT_FALSE(page->holding()) << "nothing before the player is ready";
  FakeVideoPlayer* first = p.ready();
  page->setSpeed(1.5);
  EXPECT_DOUBLE_EQ(first->speed, 1.5);

  // A press held on the picture.
  QTest::mousePress(page, Qt::LeftButton, {}, QPoint(200, 300));
  // 600 ms is long enough for the press to count as a hold. The speed goes to 2.0 while it lasts,
  // and releasing returns it to the chosen 1.5, not to 1.
  p.w->advance(600ms);
  EXPECT_TRUE(page->holding());
  EXPECT_DOUBLE_EQ(first->speed, 2.0);
  QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(200, 300));
  p.w->settle();
  EXPECT_FALSE(page->holding());
  EXPECT_DOUBLE_EQ(first->speed, 1.5);
  const bool shown = page->overlayShown();
  // Waits longer than a single click needs to take effect, so a click wrongly seen in the release
  // would have flipped the overlay by now.
  p.w->advance(1s);
  EXPECT_EQ(page->overlayShown(), shown) << "the end of a hold is no click";

  page->goTo(1);
  p.w->settle();
  FakeVideoPlayer* second = p.ready();
  // The second video has a new player, so the chosen speed has to be set on it again when it
  // becomes ready.
  EXPECT_DOUBLE_EQ(second->speed, 1.5);
  EXPECT_DOUBLE_EQ(page->speed(), 1.5);
  EXPECT_EQ(page->speedButton()->text(), QStringLiteral("1.5x"));
}

TEST(MoviePlayer, TheSpeedSheetChecksTheChosenSpeedAndADismissChangesNothing) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 1));
  auto* page = p.open(movieTitleOf(p.channel_, 1));
  FakeVideoPlayer* player = p.ready();
  // The pick stays pending while its sheet is open, which lets the test read the rows and tap one.
  p.w->run(page->pickSpeed());
  QWidget* sheet = p.w->topModal();
  ASSERT_NE(sheet, nullptr);
  QStringList labels;
  QAbstractButton* fast = nullptr;
  for (auto* row : sheet->findChildren<QAbstractButton*>()) {
    labels << row->text();
    if (row->text() == QStringLiteral("1.25x")) fast = row;
  }
  // The sheet's buttons are exactly the speeds, from slowest to fastest, with no separate button
  // to close it.
  EXPECT_EQ(labels, (QStringList{"0.5x", "0.75x", "1x", "1.25x", "1.5x", "2x"}));
  ASSERT_NE(fast, nullptr);
  p.w->tap(fast);
  EXPECT_DOUBLE_EQ(page->speed(), 1.25);
  EXPECT_DOUBLE_EQ(player->speed, 1.25);
  p.w->run(page->pickSpeed());
  // A dismissed sheet gives no choice, so the 1.25 from the first pick must remain.
  p.w->dismiss();
  EXPECT_DOUBLE_EQ(page->speed(), 1.25);
}

TEST(MoviePlayer, TheNextButtonFollowsTheTitlesOrderAcrossSeasonsAndEndsAtTheLast) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 3));
  // Begins at the second video, so that the next step crosses from season 1 to season 2.
  auto* page = p.open(movieTitleOf(p.channel_, 3), 1);  // season 1 episode 2
  p.ready();
  ASSERT_TRUE(page->nextButton()->isVisibleTo(page));
  p.w->tap(page->nextButton());
  EXPECT_EQ(page->index(), 2);
  EXPECT_EQ(page->video().season, 2);
  EXPECT_TRUE(
      page->headingText().endsWith(ScreenWindow::t(u"movies_episode", {{QStringLiteral("n"), QStringLiteral("1")}})));
  // The last video needs a ready player too; otherwise the button could be hidden merely because
  // the page is still loading.
  p.ready();
  EXPECT_FALSE(page->nextButton()->isVisibleTo(page));
}

TEST(MoviePlayer, AnAnswerThatComesAfterTheUserMovedOnOrClosedChangesNothing) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 2));
  // The links resolve only when the test answers.
  ScreenWindow::standIn().handle("getMessageLinkInfo",
                                 [](int, const stand_in::Json&) { return std::optional<stand_in::Json>(); });
  // Held requests stay unanswered until reply() is called, so the test decides the order in which
  // the answers arrive.
  ScreenWindow::standIn().on("getMessageLinkInfo").hold();
  auto* page = p.open(movieTitleOf(p.channel_, 2));
  page->goTo(1);
  p.w->settle();
  const auto asked = ScreenWindow::standIn().requests(0, "getMessageLinkInfo");
  // Both requests are open at once: moving to the second video does not wait for the first link.
  ASSERT_EQ(asked.size(), 2u);
  // This answer belongs to a video the user has already left. The page must neither open a player
  // for it nor treat it as a failure.
  ScreenWindow::standIn().reply(asked[0], p.channel_.linkInfo("https://t.me/kinoteka/1"));
  p.w->settle();
  EXPECT_TRUE(p.players.empty()) << "the first video's answer opens nothing";
  EXPECT_FALSE(page->failed());
  ScreenWindow::standIn().reply(asked[1], p.channel_.linkInfo("https://t.me/kinoteka/2"));
  p.w->settle();
  ASSERT_EQ(p.players.size(), 1u);
  // 502 is the file of the second post, so the stream belongs to the video now chosen.
  EXPECT_EQ(page->streamedFile(), 502);

  // Closed while the second player initialises: it is let go, and its readiness comes to nobody.
  QPointer<FakeVideoPlayer> loading = p.latest();
  // The player has been made but not opened. Closing must release it and cancel the download as
  // for a playing one.
  p.close();
  EXPECT_TRUE(released(loading));
  EXPECT_EQ(LivePlayerSlot::instance().player(), nullptr);
  EXPECT_EQ(p.w->last("cancelDownloadFile").value("file_id", 0), 502);
}

TEST(MoviePlayer, ClosingWhileTheLinkResolvesOpensNoPlayer) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 1));
  // Without an answer from the handler the page stays at the link step, before any player exists.
  ScreenWindow::standIn().handle("getMessageLinkInfo",
                                 [](int, const stand_in::Json&) { return std::optional<stand_in::Json>(); });
  ScreenWindow::standIn().on("getMessageLinkInfo").hold();
  p.open(movieTitleOf(p.channel_, 1));
  const auto asked = ScreenWindow::standIn().requests(0, "getMessageLinkInfo");
  ASSERT_EQ(asked.size(), 1u);
  p.close();
  // The answer arrives after the page has gone, so whatever still waits for it must neither use
  // the page nor fill the slot.
  ScreenWindow::standIn().reply(asked[0], p.channel_.linkInfo("https://t.me/kinoteka/1"));
  p.w->settle();
  EXPECT_TRUE(p.players.empty());
  EXPECT_EQ(LivePlayerSlot::instance().player(), nullptr);
}

TEST(MoviePlayer, TheSliderSeeksAtTheEndOfADragAndStandsStillWithoutALength) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 1));
  auto* page = p.open(movieTitleOf(p.channel_, 1));
  // A length of 0 means that it is not known yet, and the slider has no range to seek in.
  FakeVideoPlayer* player = p.ready(0);
  EXPECT_FALSE(page->slider()->isEnabled());
  EXPECT_EQ(page->slider()->value(), 0);
  // The length arrives after the player is ready. The slider counts in milliseconds, so its
  // maximum becomes 100,000.
  player->move([](VideoPlayerState& s) {
    s.durationMs = 100'000;
    s.positionMs = 10'000;
  });
  p.w->settle();
  ASSERT_TRUE(page->slider()->isEnabled());
  EXPECT_EQ(page->slider()->maximum(), 100'000);
  EXPECT_EQ(page->slider()->value(), 10'000);

  QSlider* slider = page->slider();
  const QPoint middle(slider->width() / 2, slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, {}, middle);
  player->move([](VideoPlayerState& s) { s.positionMs = 11'000; });  // playback goes on meanwhile
  // 5 s is longer than the 4 s after which the overlay would go, so the held slider is what keeps
  // it.
  p.w->advance(5s);
  EXPECT_TRUE(page->overlayVisible()) << "a drag keeps the overlay";
  // Nothing is sought while the button is down; the release brings the one seek checked below.
  EXPECT_EQ(player->calls.filter(QStringLiteral("seek")).size(), 0);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, middle);
  p.w->settle();
  const auto seeks = player->calls.filter(QStringLiteral("seek"));
  ASSERT_EQ(seeks.size(), 1);
  // The middle of 100,000 ms is 50,000, and the margin allows for turning pixels into a value. Had
  // playback moved the slider during the drag, the seek would have ended near 11,000.
  EXPECT_NEAR(player->state().positionMs, 50'000, 2'000);
}

TEST(MoviePlayer, RotationTogglesTheLandscapeForm) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 1));
  auto* page = p.open(movieTitleOf(p.channel_, 1));
  // The recording platform starts in portrait and remembers each choice, so the first tap asks for
  // landscape and the second goes back.
  p.w->tap(page->rotateButton());
  EXPECT_EQ(p.platform->calls.last(), QStringLiteral("landscape"));
  p.w->tap(page->rotateButton());
  EXPECT_EQ(p.platform->calls.last(), QStringLiteral("portrait"));
}

TEST(MoviePlayer, ASecondPlayerTakesTheOneDecoderFromTheFirst) {
  QTemporaryDir dir;
  PlayerWindow p(channelOf(dir, 2));
  auto* first = p.open(movieTitleOf(p.channel_, 2));
  QPointer<FakeVideoPlayer> one = p.ready();
  one->move([](VideoPlayerState& s) { s.positionMs = 33'000; });
  // Pushed without open(), so the first page stays below it on the navigator and can still be
  // checked.
  auto* second = new MoviePlayerScreen(*p.w->container, movieTitleOf(p.channel_, 2), 1);
  p.w->push(second);
  EXPECT_FALSE(second->failed());
  EXPECT_TRUE(released(one));
  // The first page has to drop its pointer when the slot takes its player away, as that player is
  // about to be deleted.
  EXPECT_EQ(first->player(), nullptr);
  EXPECT_EQ(p.saved(QStringLiteral("v1")), 33) << "the first keeps its position";
  p.ready();
  // The page opened later must end up with the player, not merely take it from the first.
  EXPECT_NE(second->player(), nullptr);
}

// ---- the Qt Multimedia player on a clip served over the loopback -----------------------------

class RealMoviePlayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    const QString path = dir_->filePath(QStringLiteral("film.webm"));
    if (makeMovieClip(path, 6)) clip_ = path;
  }
  static void TearDownTestSuite() {
    // Players may finish on other threads after their page is gone. They must be done before the
    // directory, and the clip in it, is deleted.
    QtVideoPlayer::waitForTeardowns();
    delete dir_;
  }
  void SetUp() override {
    if (clip_.isEmpty()) GTEST_SKIP() << "gst-launch-1.0 with vp8enc and webmmux is needed to make the clip";
  }
  static MovieChannel channel() {
    MovieChannel c;
    c.posts[1] = {.fileId = 601, .path = clip_.toStdString()};
    return c;
  }
  static inline QTemporaryDir* dir_ = nullptr;
  static inline QString clip_;
};

TEST_F(RealMoviePlayer, PlaysSeeksKeepsThePositionAndReleasesTheDecoderOnClosing) {
  PlayerWindow p(channel(), true);
  auto* page = p.open(movieTitleOf(p.channel_, 1));
  // Waits for failure as well as readiness, so a stream that cannot be opened is reported at once
  // by the next check and not after 15 s.
  ASSERT_TRUE(p.w->waitFor([&] { return page->player() != nullptr || page->failed(); }, 15000));
  ASSERT_FALSE(page->failed());
  LocalVideoPlayer* player = page->player();
  // Needs both a moving position and a decoded frame: the position alone would not show that a
  // picture arrived.
  ASSERT_TRUE(p.w->waitFor([&] { return player->state().positionMs > 300 && !player->currentFrame().isNull(); }, 10000))
      << "it plays";
  EXPECT_TRUE(player->state().playing);
  // The length comes from the clip itself and may differ a little from six seconds, hence the
  // margin of 300 ms.
  EXPECT_NEAR(player->state().durationMs, 6000, 300);
  EXPECT_EQ(page->lengthText(), QStringLiteral("0:06"));

  player->seek(4000);
  // Past the position the seek reads at once: the player itself has moved there.
  ASSERT_TRUE(p.w->waitFor([&] { return player->state().positionMs > 4100 && player->state().playing; }, 5000))
      << "it seeks";
  page->togglePlay();
  ASSERT_TRUE(p.w->waitFor([&] { return !player->state().playing; }, 5000));
  // Playback had passed 4,100 ms before the pause, which is at least 4 in whole seconds.
  EXPECT_GE(p.saved(QStringLiteral("v1")).value_or(0), 4);

  QPointer<LocalVideoPlayer> gone(player);
  p.close();
  EXPECT_EQ(LivePlayerSlot::instance().player(), nullptr);
  EXPECT_TRUE(gone.isNull() || gone->isReleased()) << "the decoder goes with the page";
  EXPECT_EQ(p.w->last("cancelDownloadFile").value("file_id", 0), 601);
  // The player's connections to the stream server close a little after the page, so the count is
  // waited for.
  EXPECT_TRUE(p.w->waitFor([&] { return p.server->activeRequests() == 0; }, 5000));
}

TEST_F(RealMoviePlayer, ASavedPositionInTheClipsLastTenSecondsStartsItFromTheBeginning) {
  PlayerWindow p(channel(), true);
  // With a length of 6 s the limit for resuming lies at 6 - 10 = -4, so no saved position can be
  // resumed, and 3 is not.
  p.w->prefs->setInt(QStringLiteral("movie.pos.v1"), 3);
  // The catalogue says two minutes, but the clip itself is six seconds long: three seconds lie
  // within its last ten, and the player's own length rules.
  MovieTitle title = movieTitleOf(p.channel_, 1);
  auto* page = p.open(title);
  ASSERT_TRUE(p.w->waitFor([&] { return page->player() != nullptr || page->failed(); }, 15000));
  ASSERT_FALSE(page->failed());
  ASSERT_TRUE(p.w->waitFor([&] { return page->player()->state().positionMs > 200; }, 10000));
  // Resuming would have begun at 3,000 ms. A position below 2,500 after passing 200 therefore
  // means that the clip started from its beginning.
  EXPECT_LT(page->player()->state().positionMs, 2500) << "within the last ten seconds: from the start";
}

}  // namespace
}  // namespace norvel::testing
