// The location picker against the stand-in: the map arithmetic, moves and their answers, the
// venue bot, the failure of locating, and what a tap closes the page with.
#include "app/features/chat/location_picker.h"

#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/views_account.h"
#include "app/widgets/widget_fixture.h"
#include "fixtures/bot_fixture.h"
#include "fixtures/location_fixture.h"
#include "support/render_png.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QImage>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using fixtures::LocationFixture;
using si::Json;

// Drives the location picker inside a real window while scripted answers stand in for the network,
// then reads back the requests it sent and the state it shows. PickerWindow sets up the account,
// the default answers, a position source and the navigator, pushes the screen and settles, so a
// test body starts after the first move has been answered. Tests then drag, zoom or tap rows,
// settle again, and compare recorded requests, the list model and the choice the page closed with.
// Default answers are registered before the screen exists, and a test that wants its own map or
// venue answers must first switch the matching flag off.
constexpr double kWorld16 = 256.0 * 65536.0;
constexpr std::int64_t kChat = -100;
constexpr std::int64_t kVenueBot = 3;

// Picks the position source the picker gets: one with fixed coordinates, none at all (a null
// pointer), or one that reports an access error. The last two must both end in the same failed
// state.
enum class Device { Located, NoService, Refusing };

// TDLib's JSON writes 64-bit ids as strings and smaller ones as numbers, so both forms are
// accepted and a test need not know which one a field uses.
std::int64_t idOf(const Json& value) {
  return value.is_string() ? std::stoll(value.get<std::string>()) : value.get<std::int64_t>();
}

// The picker pushed on a window of the stand-in's account. Map pictures: file 500 + n for the
// n-th request, each a picture of its own colour; the venue bot is user 3.
struct PickerWindow {
  ViewsAccount f;
  QTemporaryDir folder;
  // The navigator is created as a child of the window, which therefore owns it. The pointers here
  // are for access and are not deleted by this struct.
  Navigator* navigator = nullptr;
  LocationPickerScreen* screen = nullptr;
  // Filled when the page pushed in the constructor closes. Until then `done` stays false.
  std::shared_ptr<Awaited<std::optional<LocationChoice>>> result;
  // The map handler holds a pointer to this counter, so the struct has to stay where it was built.
  int mapRequests = 0;
  // While false, the map and venue requests go to the test's own rules (held, failed).
  std::shared_ptr<bool> answerMaps = std::make_shared<bool>(true);
  // Shared with the handler's lambda, so flipping it after construction changes how the next
  // request is treated.
  std::shared_ptr<bool> answerVenues = std::make_shared<bool>(true);

  // The order matters: default answers, then the test's script, then the screen with its position
  // source, then the push. The first requests go out during the settling at the end, so a rule
  // that must affect them has to come through `script`, and `venues` has to be false here if that
  // rule is for the venue query.
  explicit PickerWindow(Device device = Device::Located, std::function<void(si::TdStandIn&)> script = {},
                        QSize size = {420, 760}, bool hideMap = false, bool venues = true) {
    *answerVenues = venues;
    auto& standIn = f.td.standIn();
    // Twelve pictures cover files 501 to 512, exactly what ZoomStaysWithin13And20 asks for. A test
    // with more map requests needs a higher bound, or the download answer will name a picture that
    // was not written.
    for (int n = 1; n <= 12; ++n) {
      QImage picture(200, 200, QImage::Format_RGB32);
      // Hues go up in steps of 30 degrees, and n = 12 wraps to 0, so the twelve colours all
      // differ.
      picture.fill(QColor::fromHsv(n * 30 % 360, 120, 230));
      picture.save(pathOf(500 + n));
    }
    auto* counter = &mapRequests;
    // Returning nullopt hands the request on to the rules set with `on`. The counter is raised
    // before use, so the first request gets file 501, and a request passed on does not use up a
    // number.
    standIn.handle("getMapThumbnailFile", [counter, pass = answerMaps](int, const Json&) -> std::optional<Json> {
      if (!*pass) return std::nullopt;
      // The file comes back without a local path, so the picker has to download it before it has a
      // picture to show.
      return si::file({.id = 500 + ++*counter, .size = 1000});
    });
    const QString base = folder.path();
    // Works for whatever file id is asked, so a test that replies with file 506 or 507 by hand
    // still gets the matching picture from the folder.
    standIn.handle("downloadFile", [base](int, const Json& request) -> std::optional<Json> {
      const std::int32_t id = request.value("file_id", 0);
      const std::string path = QDir(base).filePath(QStringLiteral("map_%1.png").arg(id)).toStdString();
      return si::file({.id = id, .size = 1000, .localPath = path, .downloadedSize = 1000, .downloadCompleted = true});
    });
    standIn.on("searchPublicChat")
        .where({{"username", "foursquare"}})
        .answer(si::chat({.id = kVenueBot, .type = si::chatTypePrivate(kVenueBot), .title = "Helper Bot"}));
    // The venues are built around the point in the request, so they follow the map instead of
    // being one fixed list.
    standIn.handle("getInlineQueryResults", [pass = answerVenues](int, const Json& request) -> std::optional<Json> {
      if (!*pass) return std::nullopt;
      const Json& at = request["user_location"];
      return fixtures::BotFixture::venuesNear(at.value("latitude", 0.0), at.value("longitude", 0.0));
    });
    standIn.on("getCurrentWeather").answer({{"@type", "currentWeather"}, {"temperature", 21.6}, {"emoji", "☀️"}});
    // Runs after the defaults, so a script can put its own rule over one set with `on`, as the
    // missing-bot test does for searchPublicChat.
    if (script) script(standIn);
    AppScope* scope = AppScope::of(f.window.get());
    screen = new LocationPickerScreen(*f.container, kChat);
    // Set before the push, so the picker never looks for a position on the machine running the
    // test. A null result is how a device without a location service appears.
    screen->setPositionSource([device]() -> std::unique_ptr<QGeoPositionInfoSource> {
      switch (device) {
        case Device::Located:
          return std::make_unique<fixtures::FixedPositionSource>(
              LocationFixture::kLatitude, LocationFixture::kLongitude, LocationFixture::kAccuracy);
        case Device::Refusing:
          return std::make_unique<fixtures::FixedPositionSource>(QGeoPositionInfoSource::AccessError);
        case Device::NoService:
          break;
      }
      return nullptr;
    });
    navigator = new Navigator(f.window.get());
    auto* home = new QWidget;
    navigator->setHome(home);
    scope->setRootNavigator(navigator);
    f.window->resize(size);
    // No layout manages the navigator, so it is given the window's size by hand. The map's width
    // and height in the requests follow from it.
    navigator->setGeometry(QRect(QPoint(), size));
    // A map hidden before the window is shown gets no size from the layout, which is the state the
    // 400 by 400 fallback is for.
    if (hideMap) screen->mapArea()->hide();
    result = start(navigator->push<LocationChoice>(screen));
    f.window->show();
    settle();
  }
  QString pathOf(int fileId) const { return folder.filePath(QStringLiteral("map_%1.png").arg(fileId)); }
  // One answer often leads to another request: a map answer leads to a download, and a position to
  // a map and a venue search. Each round delivers answers and then runs the event loop, so a chain
  // of several steps completes within the default four rounds.
  void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
      test::StandInAccounts::settle();
      spinEvents(3);
    }
  }
  std::vector<si::RecordedRequest> sent(const std::string& type) const { return f.td.standIn().requests(0, type); }
  QAbstractItemModel* model() const { return screen->list()->model(); }
  QString titleAt(int row) const { return model()->index(row, 0).data().toString(); }
  // Gives the first row with exactly this title, or -1. Tests use the -1 to show that a row is
  // absent, so a lookup that must succeed is asserted before its index is used.
  int rowOf(const QString& title) const {
    for (int row = 0; row < model()->rowCount(); ++row) {
      if (titleAt(row) == title) return row;
    }
    return -1;
  }
  QString t(const char16_t* key, const Strings::Params& params = {}) const { return stringsOf(screen).t(key, params); }
  // The title is built from two strings: the unit with its number is translated first, then placed
  // as `time` in the sharing text. For example, `live_hours` with 8 gives the title of the
  // eight-hour row.
  QString liveTitle(const char16_t* unit, int n) const {
    return t(u"share_live_location", {{QStringLiteral("time"), t(unit, {{QStringLiteral("n"), QString::number(n)}})}});
  }
  // Empty while the page is still open and also when it closed without a choice, so an empty
  // answer alone does not say which of the two happened.
  std::optional<LocationChoice> choice() const {
    if (!result->done || !result->value) return std::nullopt;
    return *result->value;
  }
};

TEST(LocationPicker, ShiftCenterFollowsWebMercator) {
  struct Case {
    const char* name;
    double latitude, longitude, dx, dy;
    double expectedLatitude, expectedLongitude, tolerance;
  };
  // At zoom 16 the world is 256 × 65536 = 16,777,216 pixels wide, so one pixel is about
  // 0.0000214577 degrees of longitude. In the Tashkent case 100 pixels add about 0.0021458, giving
  // 69.2821458.
  const double degreesPerPixel = 360.0 / kWorld16;
  const std::vector<Case> cases = {
      {"no offset at the origin", 0, 0, 0, 0, 0, 0, 1e-9},
      {"half a world east wraps to -180", 0, 0, kWorld16 / 2, 0, 0, -180, 1e-9},
      {"a pole comes back through the clamped sine", 90, 0, 0, 0, 89.19, 0, 0.01},
      {"100 px east of Tashkent", 41.3, 69.28, 100, 0, 41.3, 69.28 + 100 * degreesPerPixel, 1e-7},
      {"west across the date line", 0, -179.99, -0.01 * kWorld16 / 360.0 * 2, 0, 0, 179.99, 1e-7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the date line case dx stands for 0.02 degrees west, so -179.99 becomes -180.01 and has to
    // come back as 179.99. The pole has a wider tolerance because its expected latitude is written
    // to two decimals.
    const GeoPoint p = shiftCenter(16, c.latitude, c.longitude, c.dx, c.dy);
    EXPECT_NEAR(p.latitude, c.expectedLatitude, c.tolerance);
    EXPECT_NEAR(p.longitude, c.expectedLongitude, c.tolerance);
  }
  // The same point against a literal, so a mistake in the constant shared by the table and its
  // expectations would still show.
  EXPECT_NEAR(shiftCenter(16, 41.3, 69.28, 100, 0).longitude, 69.28215, 5e-6);
  // Down the map is south.
  EXPECT_LT(shiftCenter(16, 41.3, 69.28, 0, 100).latitude, 41.3);
}

// Located: the map at the position at zoom 16 with the area's size, the venues of the bot asked
// with the point, the list with the point, the position's accuracy and the weather.
TEST(LocationPicker, TheFirstMoveGoesToTheDevicesPosition) {
  PickerWindow w;
  const auto maps = w.sent("getMapThumbnailFile");
  // Exactly one request: the layout settling after the window is shown must not cause a second
  // move.
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].request["zoom"], 16);
  EXPECT_NEAR(maps[0].request["location"]["latitude"].get<double>(), LocationFixture::kLatitude, 1e-9);
  EXPECT_EQ(maps[0].request["width"], w.screen->mapArea()->width());
  EXPECT_EQ(maps[0].request["height"], w.screen->mapArea()->height());
  EXPECT_EQ(w.screen->mapPath(), w.pathOf(501));
  ASSERT_TRUE(w.screen->centre());
  // One move has been made so far, the one to the device's position.
  EXPECT_EQ(w.screen->generation(), 1);
  const auto venues = w.sent("getInlineQueryResults");
  ASSERT_EQ(venues.size(), 1u);
  EXPECT_EQ(idOf(venues[0].request["bot_user_id"]), kVenueBot);
  EXPECT_EQ(idOf(venues[0].request["chat_id"]), kChat);
  EXPECT_EQ(venues[0].request["query"], "");
  EXPECT_EQ(venues[0].request["offset"], "");
  EXPECT_NEAR(venues[0].request["user_location"]["longitude"].get<double>(), LocationFixture::kLongitude, 1e-9);
  // The venue query carries the bare point with an accuracy of zero, not the accuracy the device
  // reported.
  EXPECT_EQ(venues[0].request["user_location"]["horizontal_accuracy"], 0.0);

  const int selected = w.rowOf(w.t(u"send_selected_location"));
  ASSERT_EQ(selected, 0);
  EXPECT_EQ(w.model()->index(1, 0).data().toString(), w.t(u"send_current_location"));
  // The subtitles are painted; the accessible texts the tests read are the titles, so the
  // subtitles are read from the rows' tool tips where they have one (the venues) and through
  // the choices below.
  EXPECT_GE(w.rowOf(w.liveTitle(u"live_minutes", 15)), 0);
  EXPECT_GE(w.rowOf(w.liveTitle(u"live_hours", 1)), 0);
  EXPECT_GE(w.rowOf(w.liveTitle(u"live_hours", 8)), 0);
  const int header = w.rowOf(w.t(u"nearby_places"));
  ASSERT_GE(header, 0);
  // The header's index plus one counts the rows up to and including it; the six venues follow.
  EXPECT_EQ(w.model()->rowCount(), header + 1 + 6) << "six venues; the article is left out";
  EXPECT_EQ(w.titleAt(header + 1), "Chorsu Bazaar");
  const auto weather = w.sent("getCurrentWeather");
  ASSERT_EQ(weather.size(), 1u);
  EXPECT_NEAR(weather[0].request["location"]["latitude"].get<double>(), 41.31, 1e-9);
  EXPECT_NEAR(weather[0].request["location"]["longitude"].get<double>(), 69.28, 1e-9);
}

TEST(LocationPicker, BeforeLayoutTheFirstPictureIsAskedAt400By400) {
  PickerWindow w(Device::Located, {}, {420, 760}, true);
  const auto maps = w.sent("getMapThumbnailFile");
  // The request still goes out with no size known, and once only.
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].request["width"], 400);
  EXPECT_EQ(maps[0].request["height"], 400);
}

TEST(LocationPicker, ZoomStaysWithin13And20) {
  PickerWindow w;
  // From 16, four clicks reach 20. The last two land on a disabled button, where `click()` does
  // nothing.
  for (int i = 0; i < 6; ++i) {
    static_cast<QAbstractButton*>(w.screen->zoomInButton())->click();
    w.settle();
  }
  EXPECT_EQ(w.screen->zoom(), 20);
  EXPECT_FALSE(w.screen->zoomInButton()->isEnabled());
  // Calls the method directly, past the disabled button, so the limit is shown to hold in `zoomBy`
  // itself.
  w.screen->zoomBy(1);
  w.settle();
  EXPECT_EQ(w.sent("getMapThumbnailFile").size(), 5u) << "16 to 20, nothing past it";
  EXPECT_EQ(w.sent("getMapThumbnailFile").back().request["zoom"], 20);
  // From 20, seven clicks reach 13 and two more do nothing. Seven pictures on top of the first
  // five make the twelve expected below.
  for (int i = 0; i < 9; ++i) {
    static_cast<QAbstractButton*>(w.screen->zoomOutButton())->click();
    w.settle();
  }
  EXPECT_EQ(w.screen->zoom(), 13);
  w.screen->zoomBy(-1);
  w.settle();
  EXPECT_EQ(w.sent("getMapThumbnailFile").size(), 12u) << "20 down to 13, nothing past it";
}

// Two moves whose answers come in the wrong order: only the later move's picture, centre,
// zoom and venues are applied; the earlier ones are dropped when they come.
TEST(LocationPicker, OnlyTheLatestMovesAnswersAreApplied) {
  PickerWindow w;
  ASSERT_EQ(w.screen->mapPath(), w.pathOf(501));
  auto& standIn = w.f.td.standIn();
  *w.answerMaps = false;
  *w.answerVenues = false;
  // A held request is recorded but stays unanswered until the test replies to it, which lets the
  // answers be given in any order. The flags above must be off first, or the handlers would answer
  // at once.
  standIn.on("getMapThumbnailFile").hold();
  standIn.on("getInlineQueryResults").hold();
  const GeoPoint start = *w.screen->centre();
  w.screen->dragBy(QPointF(-120, 0));
  w.screen->onDragEnd();
  w.settle();
  static_cast<QAbstractButton*>(w.screen->zoomInButton())->click();
  w.settle();
  const auto maps = w.sent("getMapThumbnailFile");
  const auto venues = w.sent("getInlineQueryResults");
  // Index 0 is the opening move, 1 the drag and 2 the zoom. The replies below rely on this order.
  ASSERT_EQ(maps.size(), 3u);
  ASSERT_EQ(venues.size(), 3u);
  EXPECT_EQ(maps[2].request["zoom"], 17);
  // The zoom keeps the old centre: the drag's move has not arrived.
  EXPECT_NEAR(maps[2].request["location"]["longitude"].get<double>(), start.longitude, 1e-9);
  // The newest move is answered first. Its picture has number 507, so it cannot be confused with
  // 501 or with the 506 given later.
  standIn.reply(maps[2], si::file({.id = 507, .size = 1000}));
  standIn.reply(venues[2], fixtures::BotFixture::venuesNear(1, 1));
  w.settle();
  EXPECT_EQ(w.screen->mapPath(), w.pathOf(507));
  EXPECT_EQ(w.screen->zoom(), 17);
  // Applying a move clears the drag offset, since the new picture is already drawn around the new
  // centre.
  EXPECT_EQ(w.screen->drag(), QPointF());
  const int header = w.rowOf(w.t(u"nearby_places"));
  Json older = fixtures::BotFixture::venuesNear(2, 2);
  // Cut down to one venue so that a wrongly applied answer would show: the list would then have
  // one venue row instead of six.
  older["results"] = Json::array({older["results"][0]});
  standIn.reply(maps[1], si::file({.id = 506, .size = 1000}));
  standIn.reply(venues[1], older);
  w.settle();
  EXPECT_EQ(w.screen->mapPath(), w.pathOf(507)) << "the older picture never comes over the newer";
  EXPECT_EQ(w.screen->zoom(), 17);
  EXPECT_NEAR(w.screen->centre()->longitude, start.longitude, 1e-9);
  EXPECT_EQ(w.model()->rowCount(), header + 1 + 6) << "the older venues are dropped";
}

// A failed picture still moves the centre and the zoom, and keeps the picture shown.
TEST(LocationPicker, AFailedPictureStillMovesTheCentre) {
  PickerWindow w;
  *w.answerMaps = false;
  // Takes effect because the flag is off. The opening picture was already answered by the handler,
  // so 501 is there to be kept.
  w.f.td.standIn().on("getMapThumbnailFile").fail(400, "LOCATION_INVALID");
  const GeoPoint start = *w.screen->centre();
  QWidget* map = w.screen->mapArea();
  const QPoint middle = map->rect().center();
  QTest::mousePress(map, Qt::LeftButton, {}, middle);
  QTest::mouseMove(map, middle + QPoint(30, 0));
  // The second move is given from the press point, so the expected offset is (80, 40) and not the
  // sum of both moves.
  QTest::mouseMove(map, middle + QPoint(80, 40));
  EXPECT_EQ(w.screen->drag(), QPointF(80, 40)) << "the picture follows the pointer at once";
  QTest::mouseRelease(map, Qt::LeftButton, {}, middle + QPoint(80, 40));
  w.settle();
  // Pulling the picture right and down brings what lies to the west and north under the pin, so
  // the centre shifts by the negated drag.
  const GeoPoint moved = shiftCenter(16, start.latitude, start.longitude, -80, -40);
  const auto maps = w.sent("getMapThumbnailFile");
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_NEAR(maps[1].request["location"]["longitude"].get<double>(), moved.longitude, 1e-9);
  EXPECT_NEAR(maps[1].request["location"]["latitude"].get<double>(), moved.latitude, 1e-9);
  EXPECT_EQ(w.screen->mapPath(), w.pathOf(501));
  EXPECT_NEAR(w.screen->centre()->longitude, moved.longitude, 1e-9);
  // The offset is cleared on failure too. Otherwise the kept picture would stay displaced although
  // the centre has already moved.
  EXPECT_EQ(w.screen->drag(), QPointF());
}

// Without the venue bot the spinner stays and the bot is asked for again at the next move.
TEST(LocationPicker, WithoutTheVenueBotTheSpinnerStaysAndItIsAskedAgain) {
  for (const bool group : {false, true}) {
    SCOPED_TRACE(group ? "a group of that name" : "no such name");
    PickerWindow w(Device::Located, [group](si::TdStandIn& standIn) {
      if (group) {
        // The name resolves, but to a basic group. That must count as having no bot, so no inline
        // query may follow.
        standIn.on("searchPublicChat")
            .answer(si::chat({.id = -100, .type = si::chatTypeBasicGroup(100), .title = "Team"}));
      } else {
        standIn.on("searchPublicChat").fail(400, "USERNAME_NOT_OCCUPIED");
      }
    });
    EXPECT_FALSE(w.screen->venuesLoaded());
    EXPECT_TRUE(w.sent("getInlineQueryResults").empty());
    const int header = w.rowOf(w.t(u"nearby_places"));
    // The header's index plus one counts the rows down to the header, and one more row is the
    // spinner.
    EXPECT_EQ(w.model()->rowCount(), header + 2) << "the spinner row";
    static_cast<QAbstractButton*>(w.screen->zoomInButton())->click();
    w.settle();
    // One search for the opening move and one for the zoom: the failed lookup is not remembered as
    // final.
    EXPECT_EQ(w.sent("searchPublicChat").size(), 2u);
  }
}

// A venue's address comes from an outside bot: its row's tooltip shows it as it is written,
// never as markup.
TEST(LocationPicker, AVenuesAddressIsATooltipOfPlainText) {
  // Parsed as markup, the tags would vanish from the text and the image would be looked up, so a
  // difference from the original is certain to show.
  const QString address = QStringLiteral("<b>Navoi</b> Street <img src=\"file:///etc/passwd\"> & <a href=\"x\">1</a>");
  PickerWindow w(
      Device::Located,
      [address](si::TdStandIn& standIn) {
        Json venues = fixtures::BotFixture::venuesNear(LocationFixture::kLatitude, LocationFixture::kLongitude);
        // Changes just the first venue, which is the row looked up below.
        venues["results"][0]["venue"]["address"] = address.toStdString();
        standIn.on("getInlineQueryResults").answer(venues);
      },
      {420, 760}, false, false);
  const int row = w.rowOf(QStringLiteral("Chorsu Bazaar"));
  ASSERT_GE(row, 0);
  const QString tip = w.model()->index(row, 0).data(Qt::ToolTipRole).toString();
  // What a tooltip shows of its text: rich text when the text looks like markup.
  QTextDocument shown;
  // Qt decides by the same function whether a tooltip is rich text. An escaped address passes
  // through the HTML branch and comes out as written, while an unescaped one would lose its tags
  // and fail the comparison.
  if (Qt::mightBeRichText(tip)) {
    shown.setHtml(tip);
  } else {
    shown.setPlainText(tip);
  }
  EXPECT_EQ(shown.toPlainText(), address);
}

// A failed venue query: an empty list, no spinner.
TEST(LocationPicker, AFailedVenueQueryGivesAnEmptyList) {
  PickerWindow w(
      Device::Located,
      [](si::TdStandIn& standIn) { standIn.on("getInlineQueryResults").fail(400, "BOT_RESPONSE_TIMEOUT"); }, {420, 760},
      false, false);
  // Unlike a missing bot, a failed query counts as loaded, which is what removes the spinner.
  EXPECT_TRUE(w.screen->venuesLoaded());
  EXPECT_EQ(w.model()->rowCount(), w.rowOf(w.t(u"nearby_places")) + 1);
}

// No position: the notice in the map and in place of the venues, nothing asked of the network,
// the point rows off, and the live rows still close the page.
TEST(LocationPicker, WhenLocatingFailsTheNoticeShowsAndLiveRowsStillWork) {
  for (const Device device : {Device::NoService, Device::Refusing}) {
    SCOPED_TRACE(device == Device::NoService ? "no service" : "refused");
    PickerWindow w(device);
    EXPECT_TRUE(w.screen->locateFailed());
    EXPECT_TRUE(w.sent("getMapThumbnailFile").empty());
    EXPECT_TRUE(w.sent("searchPublicChat").empty()) << "nothing goes to the venue bot before a position";
    const int header = w.rowOf(w.t(u"nearby_places"));
    ASSERT_GE(header, 0);
    EXPECT_EQ(w.titleAt(header + 1), w.t(u"location_permission"));
    EXPECT_EQ(w.rowOf(w.t(u"send_current_location")), -1);
    // The row is still listed, but with no centre there is no point to send, so the tap is refused
    // and the page stays open.
    EXPECT_FALSE(w.screen->tapRow(w.rowOf(w.t(u"send_selected_location"))));
    EXPECT_FALSE(w.screen->tapRow(header + 1));
    EXPECT_FALSE(w.choice());
    // The button keeps its place but is disabled, as there is no stored position to go back to.
    EXPECT_TRUE(w.screen->myLocationButton()->isVisible());
    EXPECT_FALSE(w.screen->myLocationButton()->isEnabled());
    ASSERT_TRUE(w.screen->tapRow(w.rowOf(w.liveTitle(u"live_hours", 1))));
    w.settle();
    const auto chosen = w.choice();
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(std::holds_alternative<LiveChoice>(*chosen));
    // The row is titled in hours but the choice is in minutes: one hour gives 60.
    EXPECT_EQ(std::get<LiveChoice>(*chosen).minutes, 60);
  }
}

// What each row closes the page with: the point under the pin after a drag, the device's
// position, a venue.
TEST(LocationPicker, RowsCloseWithTheirChoice) {
  enum class Tap { PinAfterDrag, Position, Venue };
  for (const Tap tap : {Tap::PinAfterDrag, Tap::Position, Tap::Venue}) {
    SCOPED_TRACE(static_cast<int>(tap));
    // A fresh window for each tap, because an accepted tap closes the page.
    PickerWindow w;
    const GeoPoint centre = *w.screen->centre();
    if (tap == Tap::PinAfterDrag) {
      // The drag is not ended, so no move has been made and the centre is still the old one. The
      // row has to add the pending offset itself to send the point under the pin.
      w.screen->dragBy(QPointF(-100, 50));
      ASSERT_TRUE(w.screen->tapRow(w.rowOf(w.t(u"send_selected_location"))));
    } else if (tap == Tap::Position) {
      ASSERT_TRUE(w.screen->tapRow(w.rowOf(w.t(u"send_current_location"))));
    } else {
      ASSERT_TRUE(w.screen->tapRow(w.rowOf(QStringLiteral("Plov Centre"))));
    }
    w.settle();
    const auto chosen = w.choice();
    ASSERT_TRUE(chosen);
    if (tap == Tap::Venue) {
      ASSERT_TRUE(std::holds_alternative<VenueChoice>(*chosen));
      EXPECT_EQ(std::get<VenueChoice>(*chosen).venue->title, "Plov Centre");
      // A venue choice holds no PointChoice, so the coordinate checks below do not apply to it.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<PointChoice>(*chosen));
    const PointChoice point = std::get<PointChoice>(*chosen);
    // The drag of (-100, 50) is negated to (100, -50), for the same reason as in the failed
    // picture test.
    const GeoPoint expected = tap == Tap::Position ? GeoPoint{LocationFixture::kLatitude, LocationFixture::kLongitude}
                                                   : shiftCenter(16, centre.latitude, centre.longitude, 100, -50);
    EXPECT_NEAR(point.latitude, expected.latitude, 1e-9);
    EXPECT_NEAR(point.longitude, expected.longitude, 1e-9);
  }
}

// "My location" goes back to the stored position without asking the device again.
TEST(LocationPicker, MyLocationReturnsToThePosition) {
  PickerWindow w;
  w.screen->dragBy(QPointF(300, 0));
  w.screen->onDragEnd();
  w.settle();
  // 300 pixels are about 0.0064 degrees, far above the limit, so the return below cannot pass just
  // because the map never moved.
  ASSERT_GT(std::abs(w.screen->centre()->longitude - LocationFixture::kLongitude), 1e-4);
  static_cast<QAbstractButton*>(w.screen->myLocationButton())->click();
  w.settle();
  EXPECT_NEAR(w.screen->centre()->longitude, LocationFixture::kLongitude, 1e-9);
  // Opening, drag and return make one picture each.
  EXPECT_EQ(w.sent("getMapThumbnailFile").size(), 3u);
}

// Renders the picker in three languages, two brightnesses, two sizes and two device states: 24
// windows, plus a second picture of the list's end for the six narrow ones with a position.
TEST(LocationPicker, Pictures) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
        for (const Device device : {Device::Located, Device::NoService}) {
          PickerWindow w(device, {}, size);
          const Theme theme =
              buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
          AppScope* scope = AppScope::of(w.f.window.get());
          scope->setTheme(theme);
          // Theme and strings are changed while the screen is already open, so the settling and
          // the title check at the end also show that an open page takes on a new language.
          scope->setStrings(Strings(QString::fromLatin1(language)));
          applyTheme(theme, w.f.window.get());
          w.settle();
          // The name joins state, language, brightness and width, for example
          // `location_picker_failed_uz_dark_420`, so no picture overwrites another.
          const std::string name = std::string("location_picker_") + (device == Device::Located ? "" : "failed_") +
                                   language + (dark ? "_dark_" : "_light_") + std::to_string(size.width());
          const QImage picture = renderPng(w.f.window.get(), size, QString::fromStdString(name));
          EXPECT_FALSE(picture.isNull());
          if (device == Device::Located && size.width() == 420) {
            // The venues at the end of the list, the long address among them.
            w.screen->list()->scrollToBottom();
            renderPng(w.f.window.get(), size, QString::fromStdString(name + "_venues"));
          }
          EXPECT_EQ(w.screen->appBar()->title(), stringsOf(w.screen).t(u"location"));
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
