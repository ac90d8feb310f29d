/*
 * Drives the places screen through a test window with a fake server, a fake clock and replaceable
 * position sources. User actions such as typing, tapping chips, switching nearest mode or picking
 * an area should end in a request, and the tests compare that request with what the screen then
 * shows. Most tests call serve before open, since the first page is loaded on opening, and clear
 * the recorded requests before the action they examine. The last two tests stand apart from the
 * fixture: one measures the pills in three languages, the other checks the text line of a card.
 */
#include "app/features/hub/places_screen.h"

#include "app/features/business/business_widgets.h"
#include "app/features/hub/places_district.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "fixtures/location_fixture.h"
#include "hub_window.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace norvel::testing::places_screen_test {
namespace {

using Json = test::FakeVelqServer::Json;

// The region is always Toshkent, so choosing another region gives an empty list. A null district
// leaves the key out of the object, and distances grow by 100 with the number.
Json placeJson(int n, const char* category, const char* district, std::vector<std::string> phones = {}) {
  Json place{{"id", "p" + std::to_string(n)},
             {"category", category},
             {"region", "Toshkent"},
             {"name", "Place " + std::to_string(n)},
             {"address", "Navoiy " + std::to_string(n)},
             {"phones", phones},
             {"seed_distance_m", 100 * n}};
  if (district) place["district"] = district;
  return place;
}

struct Places : ::testing::Test {
  HubWindow hub;
  PlacesScreen* screen = nullptr;

  // Categories alternate, and numbers divisible by three lie in Yunusobod while the others lie in
  // Chilonzor. The number is also the last digit of the phone, so counts up to ten keep the phones
  // equally long.
  void serve(int count, int pageSize) {
    std::vector<Json> places;
    for (int i = 0; i < count; ++i) {
      places.push_back(placeJson(i, i % 2 ? "bank" : "pharmacy", i % 3 ? "Chilonzor" : "Yunusobod",
                                 {"+998 (71) 200-00-0" + std::to_string(i)}));
    }
    hub.server.setPlaces(
        std::move(places),
        Json::array({Json{{"name", "Toshkent"}, {"districts", Json::array({"Chilonzor", "Yunusobod"})}},
                     Json{{"name", "Samarqand"}, {"districts", Json::array({"Markaz"})}}}),
        pageSize);
  }
  // Returns once the first page has arrived with at least one place. A test that expects an error
  // or an empty first page has to open the screen itself, or this wait would fail.
  void open(std::optional<QString> category = std::nullopt) {
    screen = hub.open(new PlacesScreen(*hub.container, std::move(category), hub.navigator));
    ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().loading() && !screen->feed().items().empty(); }));
  }
  // The area sheet the picker opened, or null.
  QWidget* sheet() const {
    // Looks only at the topmost page, so the result is null again once the sheet has closed.
    QWidget* top = hub.navigator->top();
    return top && top->objectName() == u"area_sheet" ? top : nullptr;
  }
};

TEST_F(Places, AFirstPageThatFitsTheWindowLoadsTheNextWithoutAScroll) {
  serve(7, 2);
  open();
  ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().nextOffset().has_value(); }));
  EXPECT_EQ(screen->feed().items().size(), 7u);
  const auto sent = hub.placeRequests();
  // Seven places in pages of two take offsets 0, 2, 4 and 6. Nobody scrolls: the screen keeps
  // asking while its content leaves room and the server has more.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent.back().queryValue("offset"), QStringLiteral("6"));
  EXPECT_EQ(screen->shownState(), QStringLiteral("list"));
}

TEST_F(Places, TypingSendsTheTrimmedWordOnceAfterThePause) {
  serve(3, 8);
  open();
  hub.server.clearRequests();
  // Each new text restarts the wait, so 800 milliseconds pass in all without a request because no
  // single gap is longer than 200.
  for (const char* typed : {" P", " Pl", " Pla", " Place 1 "}) {
    screen->searchField()->setText(QString::fromLatin1(typed));
    hub.td.clock.advance(std::chrono::milliseconds(200));
    hub.settle();
  }
  EXPECT_TRUE(hub.placeRequests().empty());
  // The clock is moved by hand, so the pause runs out without real waiting and the test does not
  // depend on machine speed.
  hub.td.clock.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(hub.waitFor([&] { return !hub.placeRequests().empty() && !screen->feed().loading(); }));
  auto sent = hub.placeRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].queryValue("q"), QStringLiteral("Place 1"));
  EXPECT_EQ(sent[0].queryValue("offset"), QStringLiteral("0"));
  hub.server.clearRequests();
  screen->searchField()->clear();
  hub.td.clock.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(hub.waitFor([&] { return !hub.placeRequests().empty(); }));
  // An empty field still reloads after the pause, but without a q parameter, which brings back the
  // unfiltered list.
  EXPECT_FALSE(hub.placeRequests()[0].queryValue("q"));
}

TEST_F(Places, ChipsChooseTheCategoryAndTheChipInForceReloadsIt) {
  serve(5, 8);
  open();
  // The counts arrive separately from the first page, which is all that open waits for.
  ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().counts().empty(); }));
  screen->chip(QStringLiteral("bank"))->click();
  ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().loading() && !screen->feed().items().empty(); }));
  for (const Place& place : screen->feed().items()) EXPECT_EQ(place.category, QStringLiteral("bank"));
  EXPECT_EQ(hub.placeRequests().back().queryValue("category"), QStringLiteral("bank"));
  // Tapping the chip in force reloads the same category.
  const std::size_t before = hub.placeRequests().size();
  screen->chip(QStringLiteral("bank"))->click();
  // Exactly one more request: the second tap neither clears the category nor is ignored.
  ASSERT_TRUE(hub.waitFor([&] { return hub.placeRequests().size() == before + 1 && !screen->feed().loading(); }));
  EXPECT_EQ(hub.placeRequests().back().queryValue("category"), QStringLiteral("bank"));
  screen->chip(std::nullopt)->click();
  ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().loading() && screen->feed().items().size() == 5; }));
  // The chip without a category removes the filter, so all five places return and the parameter is
  // gone.
  EXPECT_FALSE(hub.placeRequests().back().queryValue("category"));
}

TEST_F(Places, NearestModeSendsTheDevicesPositionUntilItIsSwitchedOff) {
  serve(4, 8);
  open();
  // Replaces the device's positioning with a fixed point before the mode is switched on, so the
  // coordinates in the request are known in advance.
  screen->setPositionSource([] { return std::make_unique<fixtures::FixedPositionSource>(41.31, 69.28, 20.0); });
  hub.server.clearRequests();
  test::Running<void> on(screen->toggleNearest());
  ASSERT_TRUE(on.waitDone());
  ASSERT_FALSE(on.failure());
  EXPECT_FALSE(screen->locating());
  ASSERT_FALSE(hub.placeRequests().empty());
  EXPECT_EQ(hub.placeRequests().back().queryValue("lat"), QStringLiteral("41.31"));
  EXPECT_EQ(hub.placeRequests().back().queryValue("lon"), QStringLiteral("69.28"));
  ASSERT_FALSE(screen->feed().items().empty());
  EXPECT_TRUE(screen->feed().items().front().distanceM.has_value());
  hub.server.clearRequests();
  // The same call switches the mode off again, and the list is reloaded without coordinates rather
  // than keeping the nearest order.
  test::Running<void> off(screen->toggleNearest());
  ASSERT_TRUE(off.waitDone());
  ASSERT_FALSE(hub.placeRequests().empty());
  EXPECT_FALSE(hub.placeRequests().back().queryValue("lat"));
  EXPECT_FALSE(hub.placeRequests().back().queryValue("lon"));
}

TEST_F(Places, WithoutAPositionServiceANoticeAndTheDistrictListComeAndNothingSpins) {
  serve(4, 8);
  open();
  // A null source stands for a device that has no positioning at all, unlike the next test, where
  // a source exists but reports an error.
  screen->setPositionSource([] { return std::unique_ptr<QGeoPositionInfoSource>(); });
  hub.server.clearRequests();
  // Started without waiting for its end; the test waits for the sheet to appear instead, as that
  // is the state it examines.
  spawn(screen->toggleNearest(), "nearest");
  ASSERT_TRUE(hub.waitFor([&] { return sheet() != nullptr; }));
  EXPECT_FALSE(screen->locating());
  // The pill must be usable again while the sheet is open, so the user can retry.
  EXPECT_TRUE(screen->nearestPill()->isEnabled());
  EXPECT_EQ(hub.snacks->currentText(), stringsOf(screen).t(u"location_permission"));
  EXPECT_TRUE(hub.placeRequests().empty());
  // The districts of the chosen region are the rows of the sheet.
  std::vector<QString> rows;
  for (SettingsRow* row : widgetsOfType<SettingsRow>(sheet())) {
    if (row->objectName() == u"district") rows.push_back(row->title());
  }
  // Only Toshkent's districts are listed; Samarqand's Markaz was served as well but belongs to
  // another region.
  EXPECT_EQ(rows, (std::vector<QString>{"Chilonzor", "Yunusobod"}));
}

TEST_F(Places, ARefusingDeviceLeavesNearestModeOffWithTheFailureNotice) {
  serve(2, 8);
  open();
  // The source exists but answers with a timeout. The mode then stays off: no position is kept in
  // the feed, the list is not asked for again, and the notice differs from the one for missing
  // positioning.
  screen->setPositionSource(
      [] { return std::make_unique<fixtures::FixedPositionSource>(QGeoPositionInfoSource::UpdateTimeoutError); });
  hub.server.clearRequests();
  test::Running<void> on(screen->toggleNearest());
  ASSERT_TRUE(on.waitDone());
  EXPECT_FALSE(screen->locating());
  EXPECT_FALSE(screen->feed().position().has_value());
  EXPECT_EQ(hub.snacks->currentText(), stringsOf(screen).t(u"hub_region_failed"));
  EXPECT_TRUE(hub.placeRequests().empty());
}

TEST_F(Places, ChoosingAnAreaStoresItPerRegionAndReloads) {
  serve(4, 8);
  open();
  spawn(screen->pickArea(), "area");
  ASSERT_TRUE(hub.waitFor([&] { return sheet() != nullptr; }));
  auto* region = sheet()->findChild<QComboBox*>(QStringLiteral("region"));
  ASSERT_NE(region, nullptr);
  // The picker offers fourteen regions although the server here describes two, so the served
  // answer supplies districts and does not limit the choice of region.
  EXPECT_EQ(region->count(), 14);
  region->setCurrentText(QStringLiteral("Samarqand"));
  // Lets the sheet rebuild its rows for the new region before they are searched.
  hub.settle();
  SettingsRow* markaz = nullptr;
  for (SettingsRow* row : widgetsOfType<SettingsRow>(sheet())) {
    if (row->objectName() == u"district" && row->title() == u"Markaz") markaz = row;
  }
  ASSERT_NE(markaz, nullptr);
  // Cleared here, after the regions were fetched, so the last check of this test sees only what
  // the second opening asks for.
  hub.server.clearRequests();
  markaz->click();
  ASSERT_TRUE(hub.waitFor([&] { return !hub.placeRequests().empty() && !screen->feed().loading(); }));
  // The region has one key, while each district is stored under a key holding its region's name. A
  // district chosen in one region therefore cannot be applied to another.
  EXPECT_EQ(hub.preferences->getString(QStringLiteral("hubRegion")), QStringLiteral("Samarqand"));
  EXPECT_EQ(hub.preferences->getString(QStringLiteral("hubDistrict.Samarqand")), QStringLiteral("Markaz"));
  EXPECT_FALSE(hub.preferences->contains(QStringLiteral("hubDistrict.Toshkent")));
  EXPECT_EQ(hub.placeRequests().back().queryValue("region"), QStringLiteral("Samarqand"));
  EXPECT_EQ(hub.placeRequests().back().queryValue("district"), QStringLiteral("Markaz"));
  EXPECT_EQ(screen->areaPill()->text(), QStringLiteral("Markaz, Samarqand"));
  // The served places all lie in Toshkent, so Samarqand has none. An empty answer is its own
  // state, apart from the error state.
  EXPECT_EQ(screen->shownState(), QStringLiteral("empty"));

  // The whole region removes the region's district.
  spawn(screen->pickArea(), "area");
  ASSERT_TRUE(hub.waitFor([&] { return sheet() != nullptr; }));
  auto* whole = widgetOfType<SettingsRow>(sheet(), QStringLiteral("whole_region"));
  ASSERT_NE(whole, nullptr);
  // Choosing the whole region deletes the stored district rather than saving an empty one, and the
  // pill then names the region alone.
  whole->click();
  ASSERT_TRUE(hub.waitFor([&] { return !hub.preferences->contains(QStringLiteral("hubDistrict.Samarqand")); }));
  EXPECT_EQ(screen->areaPill()->text(), QStringLiteral("Samarqand"));
  // The server's regions were kept from the first opening: not asked again.
  EXPECT_TRUE(hub.server.requestsTo("GET", QStringLiteral("/v1/places/regions")).empty());
}

TEST_F(Places, AFailedRegionsListGivesAPickerWithoutDistricts) {
  serve(2, 8);
  // Scripted before the screen opens, so the failure is in place whenever the regions are first
  // requested.
  hub.server.script("GET", QStringLiteral("/v1/places/regions"), {500, "{}"});
  open();
  spawn(screen->pickArea(), "area");
  ASSERT_TRUE(hub.waitFor([&] { return sheet() != nullptr; }));
  int districts = 0;
  for (SettingsRow* row : widgetsOfType<SettingsRow>(sheet())) districts += row->objectName() == u"district" ? 1 : 0;
  EXPECT_EQ(districts, 0);
  // The sheet still opens and remains useful: the region as a whole can be chosen without any
  // district list.
  EXPECT_NE(widgetOfType<SettingsRow>(sheet(), QStringLiteral("whole_region")), nullptr);
}

TEST_F(Places, AFailedFirstPageShowsTheErrorAndTheCallButtonDialsTheFirstNumber) {
  serve(3, 8);
  hub.server.script("GET", QStringLiteral("/v1/places"), {503, R"({"detail":{"code":"MAINTENANCE"}})"});
  // Opened directly because the fixture's open waits for places, which this first answer does not
  // bring.
  screen = hub.open(new PlacesScreen(*hub.container, std::nullopt, hub.navigator));
  ASSERT_TRUE(hub.waitFor([&] { return screen->feed().error().has_value(); }));
  EXPECT_EQ(screen->shownState(), QStringLiteral("error"));
  // The server's trouble in its place, and a retry that asks again.
  ServerStateView* state = screen->serverState();
  EXPECT_EQ(state->trouble(), ServerTrouble::Maintenance);
  EXPECT_FALSE(state->failureText().isEmpty());
  // The scripted failure is used up by the first request, so the retry receives the three served
  // places.
  state->retryButton()->click();
  ASSERT_TRUE(hub.waitFor([&] { return screen->shownState() == u"list" && !screen->feed().items().empty(); }));
  // Forces the layout now; before it, the row's rectangle could still be empty and the computed
  // tap point would miss the button.
  screen->list()->doItemsLayout();
  const QRect first = screen->list()->visualRect(screen->list()->model()->index(0, 0));
  // Passes the centre of the button in list coordinates, because the button is an area of the
  // painted row and not a widget. Row 0 holds "+998 (71) 200-00-00", which is dialled without
  // spaces and signs.
  screen->tapRow(0, PlaceCardDelegate::callButtonRect(first).center());
  ASSERT_EQ(hub.launched->size(), 1u);
  EXPECT_EQ(hub.launched->front().toString(), QStringLiteral("tel:+998712000000"));
}

// At 480 wide with a long district chosen, the nearest pill keeps its whole label in every
// language; the area pill gives way.
TEST(PlacesPills, TheNearestPillIsNeverCutAtANarrowWidth) {
  for (const char* language : {"uz", "ru", "en"}) {
    HubWindow hub(HubWindowOptions{.language = language, .size = {480, 800}});
    // Region and district are set before the screen is built, so the pills are laid out with the
    // long names from the start.
    hub.container->notifier(hubRegionProvider).select(QStringLiteral("Qoraqalpog'iston"));
    hub.container->notifier(placesDistrictProvider).select(QStringLiteral("Shayxontohur"));
    auto* screen = hub.open(new PlacesScreen(*hub.container, std::nullopt, hub.navigator));
    hub.settle();
    SCOPED_TRACE(language);
    const QAbstractButton* nearest = screen->nearestPill();
    EXPECT_GE(nearest->width(), nearest->sizeHint().width());
    // The label's exact advance fits between the glyph (41 from the left) and the end (14).
    const double advance = QFontMetricsF(themeOf(screen).font(15, 600)).horizontalAdvance(nearest->text());
    EXPECT_FALSE(nearest->text().isEmpty());
    // The label may use the pill's width less 55: a pill 200 wide leaves 145 for the text.
    EXPECT_LE(advance, nearest->width() - 41 - 14);
    EXPECT_LE(nearest->mapTo(screen, QPoint(nearest->width(), 0)).x(), screen->width());
    // Shows that space really was short: the area pill is narrower than it would like to be, while
    // the nearest pill got its full size.
    EXPECT_LT(screen->areaPill()->width(), screen->areaPill()->sizeHint().width());
  }
}

// A subcategory equal to the category label is dropped, so "Pharmacies" is not written twice.
// Empty or unset parts leave no separator behind.
TEST(PlaceCard, TheMetaLineShowsOnlyWhatDiffers) {
  Place place;
  place.category = QStringLiteral("pharmacy");
  const struct {
    const char* subcategory;
    const char* district;
    const char* line;
  } cases[] = {{"", nullptr, "Pharmacies"},
               {"Pharmacies", "Chilonzor", "Pharmacies · Chilonzor"},
               {"Dorixona", nullptr, "Pharmacies · Dorixona"},
               {"Dorixona", "Chilonzor", "Pharmacies · Dorixona · Chilonzor"}};
  for (const auto& c : cases) {
    place.subcategory = QString::fromUtf8(c.subcategory);
    place.district = c.district ? std::optional<QString>(QString::fromUtf8(c.district)) : std::nullopt;
    EXPECT_EQ(PlaceCardDelegate::metaLine(place, QStringLiteral("Pharmacies")), QString::fromUtf8(c.line));
  }
}

}  // namespace
}  // namespace norvel::testing::places_screen_test
