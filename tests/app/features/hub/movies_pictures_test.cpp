/*
 * Renders the movie catalogue and the pages of three titles to PNG, once for every case from
 * pictureCases(). A case gets its own HubWindow with the movies seeded before the screen opens,
 * and waits for the load and the posters before a picture is taken. The catalogue test walks one
 * screen through grid, series in a category, empty search and error, so the order of its steps
 * matters: each starts from the filters the one before left. A wait that fails ends the whole
 * test, later cases included.
 */
#include "app/features/business/business_widgets.h"
#include "app/features/hub/movie_detail_screen.h"
#include "app/features/hub/movie_positions.h"
#include "app/features/hub/movies_screen.h"
#include "hub_window.h"
#include "support/screen_window.h"

namespace norvel::testing {
namespace {

// Pictures of the catalogue and of a film's and a series' page in each language, theme and
// width, with the loopback server's catalogue; each must show its content.
TEST(MoviesPictures, TheCatalogueAndItsStates) {
  for (const PictureCase& c : pictureCases()) {
    HubWindow w({.language = c.language, .dark = c.dark, .size = c.size});
    w.server.seedMovies();
    auto* screen = w.open(new MoviesScreen(*w.container, w.navigator));
    ASSERT_TRUE(w.waitFor([&] { return !screen->feed().loading() && !screen->categoryChips().empty(); }));
    // The posters arrive over the loopback.
    ASSERT_TRUE(w.waitForPictures());
    EXPECT_EQ(screen->shownState(), QStringLiteral("grid"));
    renderPng(w.window.get(), c.size, pictureName("movies", "catalogue", c.language, c.dark, c.size));

    screen->selectKind(true);
    ASSERT_TRUE(w.waitFor([&] { return !screen->feed().loading() && !screen->feed().titles().empty(); }));
    ASSERT_TRUE(screen->categoryChip(QStringLiteral("drama")));
    screen->selectCategory(QStringLiteral("drama"));
    ASSERT_TRUE(w.waitFor([&] { return !screen->feed().loading() && !screen->feed().titles().empty(); }));
    ASSERT_TRUE(w.waitForPictures());
    renderPng(w.window.get(), c.size, pictureName("movies", "series_drama", c.language, c.dark, c.size));

    // The text is searched together with the series kind and the category chosen above. The search
    // waits out a typing pause on the test clock, so the clock has to be advanced by hand.
    screen->searchField()->setText(QStringLiteral("zzz"));
    w.td.clock.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(w.waitFor([&] { return !screen->feed().loading() && screen->shownState() == u"empty_search"; }));
    renderPng(w.window.get(), c.size, pictureName("movies", "empty", c.language, c.dark, c.size));

    // The failure is scripted before reload() sends the request that is to receive it.
    w.server.script("GET", QStringLiteral("/v1/movies"),
                    {.status = 500, .body = QByteArray(R"({"detail":{"code":"X"}})")});
    screen->reload();
    ASSERT_TRUE(w.waitFor([&] { return !screen->feed().loading() && screen->shownState() == u"error"; }));
    renderPng(w.window.get(), c.size, pictureName("movies", "error", c.language, c.dark, c.size));
  }
}

TEST(MoviesPictures, AFilmsAndASeriesPage) {
  for (const PictureCase& c : pictureCases()) {
    for (const char* id : {"mv-sunrise", "mv-doctor", "mv-silk"}) {
      HubWindow w({.language = c.language, .dark = c.dark, .size = c.size});
      w.server.seedMovies();
      // Positions are stored under the video's id, not the title's, and before the page opens. No
      // position is stored here for "mv-silk".
      w.preferences->setInt(moviePositionKey(QStringLiteral("mv-sunrise-v")), 1834);
      w.preferences->setInt(moviePositionKey(QStringLiteral("mv-doctor-s1e1")), 600);
      // The catalogue hands over its record; the page loads the full one itself.
      MovieTitle handed;
      handed.id = QString::fromLatin1(id);
      handed.title = QStringLiteral("…");
      auto* screen = w.open(new MovieDetailScreen(*w.container, handed.id, handed, w.navigator));
      ASSERT_TRUE(w.waitFor([&] { return screen->loaded(); }));
      ASSERT_TRUE(w.waitForPictures());
      // Skips the "mv-" prefix, so "mv-sunrise" gives a picture named "sunrise".
      renderPng(w.window.get(), c.size, pictureName("movie", id + 3, c.language, c.dark, c.size));
    }
  }
}

}  // namespace
}  // namespace norvel::testing
