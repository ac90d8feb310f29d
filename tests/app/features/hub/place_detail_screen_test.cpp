/*
 * Opens a place detail screen in a test window and checks which actions, rows and hints a place's
 * fields bring up, and what clicking them sends out. Each test fills a Place, passes it to a new
 * screen through the fixture's open, then reads object names or clicks. Opened addresses collect
 * in hub.launched and shared texts in hub.share, and both carry over from one screen to the next
 * within a test, so the expected sizes are running totals. Buttons and rows are compared in
 * display order, and some are picked by index, so reordering them changes what these tests click.
 */
#include "app/features/hub/place_detail_screen.h"

#include "hub_window.h"

#include <algorithm>

namespace norvel::testing {
namespace {

// Holds just a category, region and name, so whatever optional row or action appears in a test
// comes from a field that test set itself.
Place basePlace() {
  Place place;
  place.category = QStringLiteral("pharmacy");
  place.region = QStringLiteral("Toshkent");
  place.name = QStringLiteral("Shifo");
  return place;
}

std::vector<QString> names(const std::vector<QAbstractButton*>& buttons) {
  std::vector<QString> out;
  for (QAbstractButton* b : buttons) out.push_back(b->objectName());
  return out;
}

std::vector<QString> rowNames(const PlaceDetailScreen& screen) {
  std::vector<QString> out;
  for (PlaceInfoRow* row : screen.infoRows()) out.push_back(row->objectName());
  return out;
}

struct Detail : ::testing::Test {
  HubWindow hub;
  // May be called several times in one test; each call builds a fresh screen from its own copy of
  // the place, on the same window and navigator.
  PlaceDetailScreen* open(Place place) { return hub.open(new PlaceDetailScreen(std::move(place), hub.navigator)); }
};

TEST_F(Detail, APlaceWithoutNumbersHasNoCallAndThreeNumbersCallTheirOwn) {
  PlaceDetailScreen* bare = open(basePlace());
  EXPECT_EQ(names(bare->quickActions()), (std::vector<QString>{"map", "share_action"}));
  EXPECT_EQ(rowNames(*bare), (std::vector<QString>{"address"}));
  // With only the region, the address row says the region alone.
  EXPECT_EQ(bare->infoRows()[0]->value(), QStringLiteral("Toshkent"));

  Place called = basePlace();
  called.phones = {QStringLiteral("+998 (71) 111-11-11"), QStringLiteral("71 222 22 22"),
                   QStringLiteral("+998 90 333 33 33")};
  called.telegram = QStringLiteral("@shifo_bot");
  PlaceDetailScreen* screen = open(called);
  EXPECT_EQ(names(screen->quickActions()), (std::vector<QString>{"call", "map", "telegram", "share_action"}));
  // The quick action dials the first number, then each phone row dials its own. That makes four
  // launches for three numbers, with the first number appearing twice.
  screen->quickActions()[0]->click();
  for (PlaceInfoRow* row : screen->infoRows()) {
    if (row->objectName() == u"phone") row->click();
  }
  ASSERT_EQ(hub.launched->size(), 4u);
  const char* dialled[] = {"tel:+998711111111", "tel:+998711111111", "tel:712222222", "tel:+998903333333"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*hub.launched)[i].toString(), QString::fromLatin1(dialled[i]));
}

TEST_F(Detail, OnlyAUsernameThatKeepsTheNetworksRulesGetsTheMessagingAction) {
  // The name is judged after trimming spaces and the leading at sign, so " shifo " passes. A slash
  // or question mark could change the address built from it, "sh" is too short, and "1shifo"
  // starts with a digit.
  const struct {
    const char* telegram;
    bool offered;
  } cases[] = {{"@shifo_bot", true},     {" shifo ", true}, {"shifo/../../x", false},
               {"shifo?start=1", false}, {"sh", false},     {"1shifo", false}};
  for (const auto& c : cases) {
    Place place = basePlace();
    place.telegram = QString::fromLatin1(c.telegram);
    PlaceDetailScreen* screen = open(place);
    const std::vector<QString> actions = names(screen->quickActions());
    EXPECT_EQ(std::find(actions.begin(), actions.end(), QStringLiteral("telegram")) != actions.end(), c.offered)
        << c.telegram;
  }
}

TEST_F(Detail, TheMapSearchesThePointOrTheTextAndShareHandsTheTextOnly) {
  Place place = basePlace();
  place.address = QStringLiteral("Navoiy 30");
  // A latitude without a longitude is no point, so the map search falls back to name, address and
  // region.
  place.latitude = 41.3;
  PlaceDetailScreen* onlyOne = open(place);
  onlyOne->openMap();
  ASSERT_EQ(hub.launched->size(), 1u);
  EXPECT_TRUE(
      hub.launched->back().toString(QUrl::FullyEncoded).endsWith(QStringLiteral("query=Shifo+Navoiy+30+Toshkent")));
  place.longitude = 69;
  PlaceDetailScreen* both = open(place);
  // The address row opens the map just as openMap does. The whole number 69 is written as 69.0,
  // and the comma is percent-encoded here but stays plain in the share link checked below.
  both->infoRows()[0]->click();
  ASSERT_EQ(hub.launched->size(), 2u);
  EXPECT_TRUE(hub.launched->back().toString(QUrl::FullyEncoded).endsWith(QStringLiteral("query=41.3%2C69.0")));
  both->share();
  ASSERT_EQ(hub.share.texts.size(), 1u);
  // With no phones, the link follows directly after the address.
  EXPECT_TRUE(hub.share.texts[0].startsWith(QStringLiteral("Shifo\nNavoiy 30\nhttps://")));
  EXPECT_TRUE(hub.share.texts[0].endsWith(QStringLiteral("/?q=41.3,69.0")));
}

TEST_F(Detail, RoundTheClockHoursAndHints) {
  // Being open all day does not create an hours row by itself: the first case has no hours text
  // and no row. When there is a text, as in "Har kuni", the all-day flag replaces it with "24/7";
  // otherwise the text is shown unchanged.
  const struct {
    bool allDay;
    const char* hours;
    bool fromOsm;
    bool hoursRow;
    const char* hoursValue;
  } cases[] = {{true, "", false, false, ""},
               {true, "Har kuni", true, true, "24/7"},
               {false, "09:00–21:00", false, true, "09:00–21:00"}};
  for (const auto& c : cases) {
    Place place = basePlace();
    place.is24h = c.allDay;
    place.workingHours = QString::fromUtf8(c.hours);
    place.fromOsm = c.fromOsm;
    place.district = QStringLiteral("Chilonzor");
    place.address = QStringLiteral("Navoiy 30");
    PlaceDetailScreen* screen = open(place);
    EXPECT_EQ(screen->showsAllDay(), c.allDay);
    PlaceInfoRow* hours = nullptr;
    for (PlaceInfoRow* row : screen->infoRows()) {
      if (row->objectName() == u"hours") hours = row;
    }
    EXPECT_EQ(hours != nullptr, c.hoursRow);
    if (hours) {
      EXPECT_EQ(hours->value(), QString::fromUtf8(c.hoursValue));
    }
    // The street address takes the first line, and the district and region share the second.
    EXPECT_EQ(screen->infoRows()[0]->value(), QStringLiteral("Navoiy 30\nChilonzor, Toshkent"));
    const Strings strings = stringsOf(screen);
    const QStringList hints = screen->hintTexts();
    // The report hint is present in each case and comes last; a place marked fromOsm gets the
    // credit in front of it, making two.
    ASSERT_EQ(hints.size(), c.fromOsm ? 2 : 1);
    EXPECT_TRUE(hints.back().contains(strings.t(u"places_report_hint")));
    if (c.fromOsm) {
      EXPECT_TRUE(hints.front().contains(strings.t(u"places_osm_credit")));
    }
  }
}

TEST_F(Detail, AccountsOpenThroughTheLinkRouter) {
  Place place = basePlace();
  place.website = QStringLiteral("javascript:alert(1)");
  place.instagram = QStringLiteral("@shifo.uz");
  PlaceDetailScreen* screen = open(place);
  // The website row is shown even for this value; the check on what may be opened happens at the
  // click.
  EXPECT_EQ(rowNames(*screen), (std::vector<QString>{"address", "website", "instagram"}));
  EXPECT_EQ(screen->infoRows()[2]->value(), QStringLiteral("@shifo.uz"));
  // A site that is not a web address never reaches the launcher.
  screen->infoRows()[1]->click();
  // Lets pending work finish first, so a launch that came late would still be seen by the loop.
  hub.settle();
  for (const QUrl& url : *hub.launched) EXPECT_NE(url.scheme(), QStringLiteral("javascript"));
}

}  // namespace
}  // namespace norvel::testing
