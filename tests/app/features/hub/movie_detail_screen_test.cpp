/*
 * Drives the film and series page in a full hub window against a loopback server and checks what
 * it shows and which video it starts. A test fills the server with records and the preferences
 * with positions, then opens the page with the catalogue's record, and the page asks the server
 * for its own. The player's route is replaced by one that records the request and shows a plain
 * page, so starting and closing a video needs no decoder. Closing that page makes the screen read
 * the saved positions again. The window has to exist before the server or the preferences are
 * filled.
 */
#include "app/features/hub/movie_detail_screen.h"

#include "app/features/hub/movie_positions.h"
#include "app/routes/hub.h"
#include "hub_window.h"
#include "support/titled_pages.h"

#include <QLabel>
#include <QPushButton>

namespace norvel::testing::movie_detail_screen_test {
namespace {

using Json = test::FakeVelqServer::Json;

// The message number comes from the episode alone, so s1e1 and s2e1 both get 11. Videos are told
// apart by `id`, which also forms the key of a saved position.
Json videoJson(const std::string& id, int season, int episode, const char* name, int seconds) {
  return Json{{"id", id},
              {"season", season},
              {"episode", episode},
              {"name", name},
              {"duration_seconds", seconds},
              {"channel", "velq_series"},
              {"message_id", 10 + episode}};
}

// Facts such as the year, country and language are the same for each record; tests that compare
// titles overwrite "title" afterwards. `videos` must be a JSON array, empty when the title has
// none.
Json titleJson(const char* id, const char* kind, Json videos) {
  return Json{{"id", id},
              {"kind", kind},
              {"title", std::string("Title ") + id},
              {"description", "About it."},
              {"year", 2022},
              {"categories", Json::array({"drama", "history"})},
              {"country", "UZ"},
              {"language", "uz"},
              {"poster_url", nullptr},
              {"videos", std::move(videos)}};
}

// The series "s": season 2 listed before season 1 in the record, so indices and seasons differ.
Json seriesJson() {
  // Record indices are s2e1 = 0, s1e1 = 1, s1e2 = 2 and s2e2 = 3. The row a user sees therefore
  // has to be mapped back to the record before the player is opened.
  return titleJson("s", "series",
                   Json::array({videoJson("s2e1", 2, 1, "Return", 2700), videoJson("s1e1", 1, 1, "", 45),
                                videoJson("s1e2", 1, 2, "The crossing", 60), videoJson("s2e2", 2, 2, "", 3599)}));
}

// Keeps one hub window per test and the page under test. The page belongs to the window, so
// `screen` is a plain pointer that is valid only while its route and window live.
struct MovieDetail : ::testing::Test {
  // What the player was opened with, in order; the player's page stays until closePlayer.
  std::shared_ptr<std::vector<routes::hub::MoviePlayer>> played =
      std::make_shared<std::vector<routes::hub::MoviePlayer>>();
  std::unique_ptr<HubWindow> hub;
  MovieDetailScreen* screen = nullptr;

  // Builds the window with the player's route overridden. The override captures its own shared
  // copy of `played`, so the list outlives whichever of the window and the fixture goes first.
  void make(QSize size = {420, 900}) {
    hub = std::make_unique<HubWindow>(HubWindowOptions{
        .size = size,
        .overrides = {overrideRoute<routes::hub::MoviePlayer>(
            [played = played](const RouteRequest<routes::hub::MoviePlayer>& request) -> QWidget* {
              // The whole route is kept, so a test can check both the title and the index that the
              // page passed on.
              played->push_back(request.route);
              QWidget* out = test::titledPage(request.from, QStringLiteral("hub_movies"));
              out->setObjectName(QStringLiteral("player"));
              return out;
            })}});
  }
  // Opens the page of `id` with the catalogue's record `handed`; waits for the server's answer.
  void open(const QString& id, const Json& handed) {
    // Builds a default window when the test has made none. A test that sets server records or
    // positions calls make() itself first.
    if (!hub) make();
    screen = hub->open(new MovieDetailScreen(*hub->container, id, MovieTitle::fromJson(handed), hub->navigator));
    // Counts the requests for this exact path over the life of the server, including those of
    // earlier pages. Waiting for a count of 1 works because a test opens a given id once per
    // window.
    const auto answers = [&] { return hub->server.requestsTo("GET", QStringLiteral("/v1/movies/") + id).size(); };
    ASSERT_TRUE(hub->waitFor([&] { return answers() == 1; }));
    // The count shows that the request arrived, not that its answer was used. The extra 100 ms
    // lets the page take the record, or the failure, before the test looks.
    hub->pump(100);
  }
  void closePlayer() {
    // Makes sure the recorded player page is on top, so that a click which opened nothing fails
    // here instead of removing the detail page.
    QWidget* top = hub->navigator->top();
    ASSERT_EQ(top->objectName(), QStringLiteral("player"));
    hub->navigator->removeRoute(top);
    hub->settle();
    // Gives the page underneath time to read the positions again, since callers check its labels
    // straight after this.
    hub->pump(50);
  }
  // An absent button gives an empty text, so a comparison fails instead of reading a null pointer.
  QString playLabel() const { return screen->playButton() ? screen->playButton()->text() : QString(); }
  std::vector<QString> rowTexts() const {
    std::vector<QString> out;
    for (const EpisodeRow* row : screen->episodeRows())
      out.push_back(row->text() + QStringLiteral(" | ") + row->subtitle());
    return out;
  }
};

TEST(MovieLength, MinutesFromAMinuteOnElseMinutesAndSeconds) {
  const Strings en(QStringLiteral("en"));
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // From 60 s on the rest of the division is dropped: 3599 / 60 gives 59, not 60. Long films stay
  // in minutes, so 5400 s reads as 90 min.
  for (const Case c :
       {Case{45, "0:45"}, Case{59, "0:59"}, Case{60, "1 min"}, Case{3599, "59 min"}, Case{5400, "90 min"}})
    EXPECT_EQ(movieLength(en, c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(MoviePositions, OnlyAWholePositiveNumberOfSecondsIsAPosition) {
  QTemporaryDir dir;
  const auto prefs = Preferences::open(dir.filePath(QStringLiteral("prefs.json")));
  prefs->setInt(QStringLiteral("movie.pos.a"), 754);
  prefs->setInt(QStringLiteral("movie.pos.zero"), 0);
  prefs->setInt(QStringLiteral("movie.pos.minus"), -5);
  // The same digits as the valid entry but stored as a string, which shows that the type of the
  // entry counts and text is not converted.
  prefs->setString(QStringLiteral("movie.pos.text"), QStringLiteral("754"));
  EXPECT_EQ(moviePositionKey(QStringLiteral("a")), QStringLiteral("movie.pos.a"));
  EXPECT_EQ(moviePosition(*prefs, QStringLiteral("a")), std::chrono::seconds(754));
  for (const char* none : {"zero", "minus", "text", "missing"})
    EXPECT_FALSE(moviePosition(*prefs, QString::fromLatin1(none))) << none;
}

TEST_F(MovieDetail, TheServersRecordReplacesTheCataloguesAndAFailureKeepsIt) {
  make();
  Json full = titleJson("f", "movie", Json::array({videoJson("f-v", 0, 0, "", 5400)}));
  full["title"] = "Full title";
  hub->server.setMovies({full}, 6);
  // The catalogue's record has no videos, so a play button can come only from the server's record.
  Json handed = titleJson("f", "movie", Json::array());
  handed["title"] = "Catalogue title";
  open(QStringLiteral("f"), handed);
  EXPECT_TRUE(screen->loaded());
  EXPECT_EQ(screen->record().title, QStringLiteral("Full title"));
  EXPECT_NE(screen->playButton(), nullptr);
  EXPECT_EQ(screen->factsLine(), QStringLiteral("2022 · UZ · uz · 90 min"));

  // No such title on the server: the catalogue's record stays, without a play button.
  hub->navigator->removeRoute(screen);
  // The page's id is "gone" while the record handed over still says "f", which the server does
  // know. The request must follow the page's id for this to fail.
  open(QStringLiteral("gone"), handed);
  EXPECT_FALSE(screen->loaded());
  EXPECT_EQ(screen->record().title, QStringLiteral("Catalogue title"));
  EXPECT_EQ(screen->playButton(), nullptr);
}

TEST_F(MovieDetail, AFilmsButtonFollowsItsFirstVideosSavedPositionAndStartsIt) {
  make();
  const Json film =
      titleJson("f", "movie", Json::array({videoJson("f-a", 0, 0, "", 5400), videoJson("f-b", 0, 0, "", 60)}));
  hub->server.setMovies({film}, 6);
  // A position on the second video must not change the label, so the button still reads "Watch"
  // below.
  hub->preferences->setInt(moviePositionKey(QStringLiteral("f-b")), 300);
  open(QStringLiteral("f"), film);
  EXPECT_EQ(playLabel(), QStringLiteral("Watch"));
  // A saved 0 counts as no position, and the click still starts the first video.
  hub->preferences->setInt(moviePositionKey(QStringLiteral("f-a")), 0);
  screen->playButton()->click();
  hub->settle();
  ASSERT_EQ(played->size(), 1u);
  EXPECT_EQ(played->front().index, 0);
  EXPECT_EQ(played->front().title.id, QStringLiteral("f"));
  // The player kept a position: the page shows it once the player is closed.
  hub->preferences->setInt(moviePositionKey(QStringLiteral("f-a")), 754);
  closePlayer();
  // 754 s is 12 * 60 + 34, hence 12:34.
  EXPECT_EQ(playLabel(), QStringLiteral("Continue (12:34)"));
}

TEST_F(MovieDetail, ASeriesListsTheLowestSeasonFirstWithLengthsAndMarks) {
  make();
  hub->server.setMovies({seriesJson()}, 6);
  // 42 s gives s1e2 the mark 0:42, while the 0 stored for s1e1 must give no mark.
  hub->preferences->setInt(moviePositionKey(QStringLiteral("s1e2")), 42);
  hub->preferences->setInt(moviePositionKey(QStringLiteral("s1e1")), 0);
  open(QStringLiteral("s"), seriesJson());
  EXPECT_EQ(screen->playButton(), nullptr);
  EXPECT_EQ(screen->seasons(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(screen->currentSeason(), 1);
  ASSERT_EQ(screen->seasonChips().size(), 2u);
  EXPECT_EQ(screen->seasonChips()[0]->text(), QStringLiteral("Season 1"));
  // An empty name falls back to the episode's number. The lengths are 45 s, below a minute, and 60
  // s, the first value shown in minutes.
  EXPECT_EQ(rowTexts(), (std::vector<QString>{QStringLiteral("Episode 1 | 0:45"),
                                              QStringLiteral("The crossing | 1 min · ▶ 0:42")}));
  screen->seasonChips()[1]->click();
  hub->settle();
  EXPECT_EQ(screen->currentSeason(), 2);
  EXPECT_EQ(rowTexts(),
            (std::vector<QString>{QStringLiteral("Return | 45 min"), QStringLiteral("Episode 2 | 59 min")}));
  // The second row of season 2 is the fourth video of the record.
  screen->episodeRows()[1]->click();
  hub->settle();
  ASSERT_EQ(played->size(), 1u);
  EXPECT_EQ(played->front().index, 3);
  // 61 s reads as 1:01, with the seconds padded to two digits.
  hub->preferences->setInt(moviePositionKey(QStringLiteral("s2e2")), 61);
  closePlayer();
  // The chosen season stays; the new mark shows.
  EXPECT_EQ(screen->currentSeason(), 2);
  EXPECT_EQ(rowTexts().back(), QStringLiteral("Episode 2 | 59 min · ▶ 1:01"));
}

TEST_F(MovieDetail, OneSeasonShowsNoChipsAndSeasonZeroComesFirst) {
  make();
  const Json single =
      titleJson("one", "series", Json::array({videoJson("a", 1, 1, "", 100), videoJson("b", 1, 2, "", 100)}));
  // Season 0 stands second in the record and must still be the one shown first, with its "Extra"
  // row of 100 s rounded down to 1 min.
  const Json unnumbered =
      titleJson("zero", "series", Json::array({videoJson("c", 1, 1, "", 100), videoJson("d", 0, 3, "Extra", 100)}));
  const Json empty = titleJson("none", "series", Json::array());
  const Json filmless = titleJson("bare", "movie", Json::array());
  hub->server.setMovies({single, unnumbered, empty, filmless}, 6);

  open(QStringLiteral("one"), single);
  EXPECT_TRUE(screen->seasonChips().empty());
  EXPECT_EQ(screen->episodeRows().size(), 2u);
  EXPECT_NE(screen->episodesHeader(), nullptr);

  hub->navigator->removeRoute(screen);
  open(QStringLiteral("zero"), unnumbered);
  EXPECT_EQ(screen->currentSeason(), 0);
  EXPECT_EQ(screen->seasonChips().size(), 2u);
  EXPECT_EQ(rowTexts(), std::vector<QString>{QStringLiteral("Extra | 1 min")});

  // A series without episodes and a film without a video both leave the page with nothing to play:
  // no header, no rows and no button.
  for (const auto& [id, record] : {std::pair{"none", empty}, std::pair{"bare", filmless}}) {
    // Takes away the page of the previous step first; `screen` still points to it until open()
    // sets the new one.
    hub->navigator->removeRoute(screen);
    open(QString::fromLatin1(id), record);
    EXPECT_EQ(screen->episodesHeader(), nullptr) << id;
    EXPECT_TRUE(screen->episodeRows().empty()) << id;
    EXPECT_EQ(screen->playButton(), nullptr) << id;
  }
}

TEST_F(MovieDetail, TwoColumnsFrom680Wide) {
  struct Case {
    int width;
    bool wide;
  };
  // The two widths lie on either side of the limit, so 680 itself must already be wide. Both
  // poster sizes keep the proportion 2:3.
  for (const Case c : {Case{679, false}, Case{680, true}}) {
    make({c.width, 800});
    hub->server.setMovies({seriesJson()}, 6);
    open(QStringLiteral("s"), seriesJson());
    EXPECT_EQ(screen->wide(), c.wide) << c.width;
    auto* poster = screen->findChild<QWidget*>(QStringLiteral("poster"));
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(poster->size(), c.wide ? QSize(150, 225) : QSize(120, 180)) << c.width;
    EXPECT_EQ(screen->episodeRows().size(), 2u);
    // The page goes with its window, so the pointer is cleared before the window is destroyed and
    // the next width starts with a new one.
    screen = nullptr;
    hub.reset();
  }
}

}  // namespace
}  // namespace norvel::testing::movie_detail_screen_test
