/*
 * Checks how the API records decode server JSON, how the drafts are written back to JSON, and how
 * small helpers derive prices, names, links and distances. Tables of cases drive much of it: a
 * loop puts each JSON fragment or input through fromJson or a helper and compares the outcome with
 * the expected value. A required key that is absent or of the wrong type must raise DecodeError,
 * while a number of optional fields fall back to a default or to an empty optional. The tests
 * share no mutable state, so their order does not matter.
 */
#include "app/core/api/market_models.h"
#include "app/core/api/movie_models.h"
#include "app/core/api/place_models.h"
#include "app/core/network_links.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace norvel {
namespace {

// Throws on malformed text, so a typing slip in a literal fails the test by exception instead of
// passing as a record that was refused.
Json parse(const char* text) { return Json::parse(text); }

// Which JSON each record accepts and which it refuses.
TEST(RecordDecoding, AcceptsValidAndRefusesInvalidJson) {
  struct Case {
    const char* name;
    // std::function gives lambdas of different closure types one common type, which lets a single
    // table mix all the record classes.
    std::function<void(const Json&)> decode;
    const char* json;
    bool valid;
  };
  // The decoded record is dropped here because only the presence or absence of an exception
  // counts; field values are compared in the later tests.
  const auto shop = [](const Json& j) { Shop::fromJson(j); };
  const auto product = [](const Json& j) { Product::fromJson(j); };
  const auto ad = [](const Json& j) { Ad::fromJson(j); };
  const auto config = [](const Json& j) { AdsConfig::fromJson(j); };
  const auto myShops = [](const Json& j) { MyShops::fromJson(j); };
  const auto stats = [](const Json& j) { ShopStats::fromJson(j); };
  const auto movement = [](const Json& j) { StockMovement::fromJson(j); };
  const auto media = [](const Json& j) { MediaItem::fromJson(j); };
  const auto customer = [](const Json& j) { AdminCustomer::fromJson(j); };
  const auto place = [](const Json& j) { Place::fromJson(j); };
  const auto placePage = [](const Json& j) { PlacePage::fromJson(j); };
  const auto region = [](const Json& j) { PlaceRegion::fromJson(j); };
  const auto title = [](const Json& j) { MovieTitle::fromJson(j); };
  const auto moviePage = [](const Json& j) { MoviePage::fromJson(j); };
  const auto video = [](const Json& j) { MovieVideo::fromJson(j); };
  // Holds the keys without the surrounding braces, so the three strings below can differ in
  // low_stock alone and a refusal can be put down to that key.
  const std::string statsAll =
      R"("products":1,"active_products":1,"stock_units":2,"stock_value_uzs":3,"revenue_total_uzs":4,)"
      R"("units_sold_total":5,"revenue_30d_uzs":6,"units_sold_30d":7)";
  const std::string statsOk = "{" + statsAll + R"(,"low_stock":[{"title":"Tea","stock":1}]})";
  const std::string statsNoLow = "{" + statsAll + "}";
  // The list itself is present and its entry has a title; the entry lacks stock, so this shows
  // that nested elements are decoded strictly as well.
  const std::string statsBadLow = "{" + statsAll + R"(,"low_stock":[{"title":"Tea"}]})";

  // Counts and prices must be JSON integers: 2.0 and 1e3 are refused although their values are
  // whole, because the parser stores both as floating point. The price 99999999999 is accepted and
  // does not fit in 32 bits, so the field needs a 64-bit type. The table keeps raw pointers into
  // the stats strings above, which therefore have to outlive the loop and stay unchanged.
  const Case cases[] = {
      {"shop minimal", shop, R"({"id":"s1","name":"N","region":"R"})", true},
      {"shop nulls for optional keys", shop,
       R"({"id":"s1","name":"N","region":"R","description":null,"product_count":null,"owner":null,"products":null})",
       true},
      {"shop without name", shop, R"({"id":"s1","region":"R"})", false},
      {"shop id not a text", shop, R"({"id":5,"name":"N","region":"R"})", false},
      {"shop with a fractional count", shop, R"({"id":"s","name":"N","region":"R","product_count":2.5})", false},
      {"shop with an integral float count", shop, R"({"id":"s","name":"N","region":"R","product_count":2.0})", false},
      {"shop with a product element not an object", shop, R"({"id":"s","name":"N","region":"R","products":[1]})",
       false},
      {"shop with a bad product", shop, R"({"id":"s","name":"N","region":"R","products":[{"id":"p"}]})", false},
      {"shop not an object", shop, R"(["s"])", false},
      {"product minimal", product, R"({"id":"p","title":"T","price_uzs":100})", true},
      {"product without price", product, R"({"id":"p","title":"T"})", false},
      {"product with a real price", product, R"({"id":"p","title":"T","price_uzs":99.5})", false},
      {"product with price in exponent form", product, R"({"id":"p","title":"T","price_uzs":1e3})", false},
      {"product with an 11-digit price", product, R"({"id":"p","title":"T","price_uzs":99999999999})", true},
      {"product active not a boolean", product, R"({"id":"p","title":"T","price_uzs":1,"active":"yes"})", false},
      {"media without url", media, R"({"type":"image"})", false},
      {"media minimal", media, R"({"url":"/media/a.jpg"})", true},
      {"ad minimal", ad, R"({"id":"a","title":"T","media_url":"/media/a.jpg"})", true},
      {"ad without media address", ad, R"({"id":"a","title":"T"})", false},
      {"ad with a region that is not a text", ad, R"({"id":"a","title":"T","media_url":"u","regions":[1]})", false},
      {"ads config", config, R"({"price_per_region_day_uzs":10000,"max_days":30,"extra_shop_price_uzs":5})", true},
      {"ads config without max days", config, R"({"price_per_region_day_uzs":10000})", false},
      {"ads config with a fractional extra price", config,
       R"({"price_per_region_day_uzs":1,"max_days":1,"extra_shop_price_uzs":0.5})", false},
      {"own shops", myShops, R"({"shops":[],"free_limit":1,"next_shop_price_uzs":50000})", true},
      {"own shops without the list", myShops, R"({"free_limit":1,"next_shop_price_uzs":50000})", false},
      {"own shops without the price", myShops, R"({"shops":[],"free_limit":1})", false},
      {"stats", stats, statsOk.c_str(), true},
      {"stats without low stock", stats, statsNoLow.c_str(), false},
      {"stats with a low stock entry without stock", stats, statsBadLow.c_str(), false},
      {"movement", movement, R"({"id":3,"product_title":"Tea","quantity":2})", true},
      {"movement with a text id", movement, R"({"id":"3","product_title":"Tea","quantity":2})", false},
      {"movement without quantity", movement, R"({"id":3,"product_title":"Tea"})", false},
      {"customer", customer, R"({"id":"c1","profile":"not an object","shops":2})", true},
      {"customer without id", customer, R"({"shops":2})", false},
      {"place minimal", place, R"({"id":"p","category":"bank"})", true},
      {"place without category", place, R"({"id":"p"})", false},
      {"place with a text latitude", place, R"({"id":"p","category":"bank","latitude":"41.3"})", false},
      {"place with a real distance", place, R"({"id":"p","category":"bank","distance_m":10.5})", false},
      {"place page", placePage, R"({"items":[],"next_offset":null})", true},
      {"place page without items", placePage, R"({"next_offset":20})", false},
      {"region", region, R"({"name":"Toshkent","districts":[]})", true},
      {"region without districts", region, R"({"name":"Toshkent"})", false},
      {"title minimal", title, R"({"id":"m"})", true},
      {"title with a fractional year", title, R"({"id":"m","year":2024.5})", false},
      {"movie page", moviePage, R"({"items":[{"id":"m"}]})", true},
      {"movie page without items", moviePage, R"({"total":3})", false},
      {"video with a height and size", video, R"({"id":"v","height":720,"size_bytes":10})", true},
      {"video with a fractional height", video, R"({"id":"v","height":720.5})", false},
      {"video without id", video, R"({"message_id":5})", false},
  };
  // The checks inside are EXPECT rather than ASSERT, so one failing row is reported and the
  // remaining rows still run.
  for (const Case& c : cases) {
    // Adds the row's name to a failure message; without it each failure would point at the same
    // source line with no hint of the record involved.
    SCOPED_TRACE(c.name);
    // Parsing stays outside the EXPECT macros, so a parser exception cannot be mistaken for the
    // record's own refusal.
    const Json json = parse(c.json);
    if (c.valid) {
      EXPECT_NO_THROW(c.decode(json));
    } else {
      // The exception type matters: a different exception escaping from fromJson, such as a type
      // error of the JSON library, fails the row.
      EXPECT_THROW(c.decode(json), DecodeError);
    }
  }
}

TEST(RecordDecoding, ShopFieldsDefaultsAndStatuses) {
  // The object also carries a key named unknown, which has to be ignored so that a server adding
  // fields does not break decoding.
  const Shop full = Shop::fromJson(parse(R"({"id":"s1","name":"Bazaar","region":"Toshkent","description":"D",
    "phone":"+998","telegram":"bazaar","logo_url":"/media/l.png","product_count":4,"status":"approved",
    "reject_reason":"r","price_uzs":50000,"has_receipt":true,"close_requested":true,"close_reason":"moving",
    "owner":{"first_name":"Ali","last_name":"Valiyev","username":"ali","phone":"+1"},
    "products":[{"id":"p","title":"Tea","price_uzs":5}],"unknown":1})"));
  EXPECT_EQ(full.name, QStringLiteral("Bazaar"));
  EXPECT_EQ(full.logoUrl, QStringLiteral("/media/l.png"));
  // Comparing an optional with a plain number passes only when the optional holds a value and that
  // value is equal, so no separate presence check is needed.
  EXPECT_EQ(full.productCount, 4);
  EXPECT_EQ(full.status, ListingStatus::approved);
  EXPECT_EQ(full.rejectReason, QStringLiteral("r"));
  EXPECT_EQ(full.priceUzs, 50000);
  EXPECT_TRUE(full.hasReceipt);
  EXPECT_TRUE(full.closeRequested);
  EXPECT_EQ(full.closeReason, QStringLiteral("moving"));
  // ASSERT ends the test here if the owner is absent; going on would dereference an empty optional
  // in the next check.
  ASSERT_TRUE(full.owner);
  EXPECT_EQ(full.owner->name(), QStringLiteral("Ali Valiyev"));
  // Guards the index below, since reading element 0 of an empty vector is undefined behaviour.
  ASSERT_EQ(full.products.size(), 1u);
  EXPECT_EQ(full.products[0].title, QStringLiteral("Tea"));

  // Only the required keys are given. Absent keys come out in two ways: status, count, reason and
  // owner stay empty optionals, while price, receipt flag and description take 0, false and empty
  // text.
  const Shop bare = Shop::fromJson(parse(R"({"id":"s1","name":"B","region":"R"})"));
  EXPECT_EQ(bare.status, std::nullopt);
  EXPECT_EQ(bare.productCount, std::nullopt);
  EXPECT_EQ(bare.rejectReason, std::nullopt);
  EXPECT_EQ(bare.owner, std::nullopt);
  EXPECT_EQ(bare.priceUzs, 0);
  EXPECT_FALSE(bare.hasReceipt);
  EXPECT_TRUE(bare.description.isEmpty());

  struct StatusCase {
    // A piece of JSON, quotes included, rather than a bare word; this is what lets null and the
    // number 3 stand in the same table.
    const char* value;
    ListingStatus expected;
  };
  // An absent status gives an empty optional, as checked above, but a status that is present and
  // not recognised gives pending. Thus "archived", null and 3 neither refuse the shop nor leave
  // the field empty.
  const StatusCase statuses[] = {
      {R"("awaiting_payment")", ListingStatus::awaitingPayment},
      {R"("pending")", ListingStatus::pending},
      {R"("approved")", ListingStatus::approved},
      {R"("rejected")", ListingStatus::rejected},
      {R"("closed")", ListingStatus::closed},
      {R"("archived")", ListingStatus::pending},
      {"null", ListingStatus::pending},
      {"3", ListingStatus::pending},
  };
  for (const StatusCase& c : statuses) {
    SCOPED_TRACE(c.value);
    const std::string json = std::string(R"({"id":"s","name":"N","region":"R","status":)") + c.value + "}";
    EXPECT_EQ(Shop::fromJson(Json::parse(json)).status, c.expected);
  }
}

TEST(RecordDecoding, AdStatusesAndMovementKinds) {
  struct AdCase {
    const char* status;  // nullptr: the key is absent
    AdStatus expected;
  };
  // The fallbacks differ from those of a shop: an absent key means approved, while an unknown word
  // or null means awaitingPayment. Merging absent and null into one path would turn a null status
  // into an approved ad.
  const AdCase ads[] = {
      {nullptr, AdStatus::approved},
      {R"("awaiting_payment")", AdStatus::awaitingPayment},
      {R"("pending_review")", AdStatus::pendingReview},
      {R"("approved")", AdStatus::approved},
      {R"("rejected")", AdStatus::rejected},
      {R"("expired")", AdStatus::awaitingPayment},
      {"null", AdStatus::awaitingPayment},
  };
  for (const AdCase& c : ads) {
    SCOPED_TRACE(c.status ? c.status : "absent");
    // The closing brace is left off so that the status can be appended; it is added when the text
    // is parsed. The null row, for example, ends in "media_url":"u","status":null}.
    std::string json = R"({"id":"a","title":"T","media_url":"u")";
    // The check keeps the null pointer of the first row out of the string concatenation, where it
    // would be undefined behaviour.
    if (c.status) json += std::string(R"(,"status":)") + c.status;
    EXPECT_EQ(Ad::fromJson(Json::parse(json + "}")).status, c.expected);
  }

  const Ad full =
      Ad::fromJson(parse(R"({"id":"a","title":"T","text":"x","media_type":"video","media_url":"/media/v.mp4",
    "link_url":"https://l.example","regions":["Toshkent","Samarqand"],"days":7,"price_uzs":140000,"has_receipt":true,
    "reject_reason":"blurry","ends_at":"2026-03-07T10:00:00Z"})"));
  EXPECT_TRUE(full.isVideo);
  EXPECT_EQ(full.regions, (std::vector<QString>{QStringLiteral("Toshkent"), QStringLiteral("Samarqand")}));
  EXPECT_EQ(full.days, 7);
  EXPECT_EQ(full.priceUzs, 140000);
  EXPECT_EQ(full.rejectReason, QStringLiteral("blurry"));
  ASSERT_TRUE(full.endsAt);
  // The moment is compared in UTC, so the expectation holds whatever time zone the test machine
  // uses.
  EXPECT_EQ(full.endsAt->toUTC(), QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC));
  // Checked apart from the moment because two QDateTime values compare equal when they denote the
  // same instant, even if one is in UTC and the other in local time.
  EXPECT_EQ(full.endsAt->timeSpec(), Qt::LocalTime);

  struct KindCase {
    const char* kind;
    StockKind expected;
  };
  // The words "in" and "return" map to stockIn and stockReturn. An unknown word such as "gift", or
  // null, falls back to stockIn, so the movement is still accepted.
  const KindCase kinds[] = {{R"("in")", StockKind::stockIn},         {R"("sale")", StockKind::sale},
                            {R"("return")", StockKind::stockReturn}, {R"("adjust")", StockKind::adjust},
                            {R"("gift")", StockKind::stockIn},       {"null", StockKind::stockIn}};
  for (const KindCase& c : kinds) {
    SCOPED_TRACE(c.kind);
    const std::string json = std::string(R"({"id":1,"product_title":"T","quantity":1,"kind":)") + c.kind + "}";
    EXPECT_EQ(StockMovement::fromJson(Json::parse(json)).kind, c.expected);
  }
  // The reverse direction, from enum to the server's word. STREQ compares the characters, whereas
  // EXPECT_EQ on C strings would compare pointers.
  EXPECT_STREQ(stockKindName(StockKind::stockIn), "in");
  EXPECT_STREQ(stockKindName(StockKind::stockReturn), "return");
}

TEST(RecordDecoding, DatesAreLocalMomentsOrNone) {
  struct Case {
    const char* value;
    std::optional<QDateTime> expected;
  };
  // The first two rows name one instant: 15:00 at +05:00 is 10:00 UTC. Fractions of a second are
  // kept, as the 250 ms row shows. Text without an offset is read as local time, which matches the
  // QDateTime constructor used without a time spec. Unreadable text, a number and null give no
  // date.
  const Case cases[] = {
      {R"("2026-03-07T10:00:00Z")", QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC)},
      {R"("2026-03-07T15:00:00+05:00")", QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC)},
      {R"("2026-03-07T10:00:00.250Z")", QDateTime(QDate(2026, 3, 7), QTime(10, 0, 0, 250), Qt::UTC)},
      {R"("2026-03-07T10:00:00")", QDateTime(QDate(2026, 3, 7), QTime(10, 0))},
      {R"("yesterday")", std::nullopt},
      {"12345", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string json = std::string(R"({"id":1,"product_title":"T","quantity":1,"created_at":)") + c.value + "}";
    // The created_at key of a stock movement carries the date through decoding. A bad date leaves
    // the field empty and does not raise DecodeError, unlike a bad id or an absent quantity.
    const std::optional<QDateTime> moment = StockMovement::fromJson(Json::parse(json)).createdAt;
    // Must stop the test on a mismatch: the block below dereferences c.expected after checking
    // moment alone.
    ASSERT_EQ(moment.has_value(), c.expected.has_value());
    if (moment) {
      EXPECT_EQ(moment->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch());
      EXPECT_EQ(moment->timeSpec(), Qt::LocalTime);
    }
  }
}

TEST(RecordHelpers, DiscountPercent) {
  struct Case {
    std::int64_t price;
    std::optional<std::int64_t> oldPrice;
    int expected;
  };
  // The result is the saving as a share of the old price, rounded to a whole percent: 150000 to
  // 99000 saves 51000, or 34; 120000 to 99000 is 17.5, giving 18; 3 to 1 is 66.7, giving 67. With
  // no old price, or one not above the current price, the result is 0, and that includes an old
  // price of 0, which could not serve as a divisor.
  const Case cases[] = {
      {99000, 150000, 34},       {99000, 120000, 18}, {100000, 100000, 0}, {100000, 0, 0},
      {100000, std::nullopt, 0}, {120000, 100000, 0}, {0, 100, 100},       {1, 3, 67},
  };
  for (const Case& c : cases) {
    Product product;
    product.priceUzs = c.price;
    product.oldPriceUzs = c.oldPrice;
    EXPECT_EQ(product.discountPercent(), c.expected) << c.price;
  }
}

TEST(RecordHelpers, CoverIsTheFirstImageAsStored) {
  Product product;
  EXPECT_EQ(product.coverUrl(), QString());
  // The flag marks a video. The video comes first in the list, so the cover has to skip it and
  // take a.jpg, the earlier of the two images. The path comes back without the server address in
  // front.
  product.media = {MediaItem{true, QStringLiteral("/media/v.mp4")}, MediaItem{false, QStringLiteral("/media/a.jpg")},
                   MediaItem{false, QStringLiteral("/media/b.jpg")}};
  EXPECT_EQ(product.coverUrl(), QStringLiteral("/media/a.jpg"));
  product.media = {MediaItem{true, QStringLiteral("/media/v.mp4")}};
  // With only videos there is no fallback to a video address. QString treats null and empty as
  // equal, so either would satisfy this check.
  EXPECT_EQ(product.coverUrl(), QString());
}

TEST(RecordHelpers, ProfileNameAndJson) {
  EXPECT_EQ((Profile{QStringLiteral("Ali"), QString(), {}, {}}).name(), QStringLiteral("Ali"));
  EXPECT_EQ((Profile{QString(), QStringLiteral("Valiyev"), {}, {}}).name(), QStringLiteral("Valiyev"));
  // Only the outer ends are trimmed. Joining " Ali " and "Valiyev " with one space leaves two
  // spaces in the middle, and the expected text keeps both.
  EXPECT_EQ((Profile{QStringLiteral(" Ali "), QStringLiteral("Valiyev "), {}, {}}).name(),
            QStringLiteral("Ali  Valiyev"));
  // Empty fields are still written, as empty strings, so the object has the same four keys
  // whatever has been filled in.
  EXPECT_EQ((Profile{QStringLiteral("A"), QString(), QStringLiteral("u"), QString()}).toJson().dump(),
            R"({"first_name":"A","last_name":"","username":"u","phone":""})");
  // A null phone and the absent last name and username all decode to empty text, which makes the
  // result equal to a profile built with only a first name.
  EXPECT_EQ(Profile::fromJson(parse(R"({"first_name":"A","phone":null})")), (Profile{QStringLiteral("A"), {}, {}, {}}));
}

TEST(RecordHelpers, DraftsWriteEveryKeyInOrder) {
  const ShopDraft shop{QStringLiteral("N"), QString(), QStringLiteral("R"), QString(), QString(), QString()};
  // Comparing the dumped text checks key order as well as values, so reordering the writes in
  // toJson breaks this even though the JSON would mean the same.
  EXPECT_EQ(shop.toJson().dump(),
            R"({"name":"N","description":"","region":"R","phone":"","telegram":"","logo_url":""})");

  ProductDraft product;
  product.title = QStringLiteral("Tea");
  product.priceUzs = 5000;
  product.media = {MediaItem{true, QStringLiteral("/media/v.mp4")}, MediaItem{false, QStringLiteral("/media/a.jpg")}};
  product.active = false;
  // Set before the first dump on purpose: the expected text there has no initial_stock, which
  // shows that plain toJson() leaves the value out.
  product.initialStock = 12;
  // An unset old price is written as null rather than skipped, while unset texts become empty
  // strings. The media flag turns into the words "video" and "image".
  EXPECT_EQ(product.toJson().dump(),
            R"({"title":"Tea","description":"","category":"","sku":"","price_uzs":5000,"old_price_uzs":null,)"
            R"("media":[{"type":"video","url":"/media/v.mp4"},{"type":"image","url":"/media/a.jpg"}],"active":false})");
  product.oldPriceUzs = 7000;
  // The argument true adds initial_stock, the one key that the plain form omits.
  const Json asNew = product.toJson(true);
  EXPECT_EQ(asNew["old_price_uzs"], 7000);
  // Shows that keys keep insertion order: in an object sorted by name the first key would be
  // active and the last would be title.
  EXPECT_EQ(asNew.items().begin().key(), "title");
  EXPECT_EQ(std::prev(asNew.end()).key(), "initial_stock");
  EXPECT_EQ(asNew["initial_stock"], 12);

  // The true in third place becomes media_type "video". The empty region list is still written, as
  // [], and not dropped.
  const AdDraft ad{QStringLiteral("T"), QString(), true, QStringLiteral("/media/v.mp4"), QString(), {}, 3};
  EXPECT_EQ(
      ad.toJson().dump(),
      R"({"title":"T","text":"","media_type":"video","media_url":"/media/v.mp4","link_url":"","regions":[],"days":3})");
}

TEST(RecordHelpers, YoutubeId) {
  struct Case {
    const char* text;
    std::optional<QString> expected;
  };
  // An id is 11 characters of letters, digits, underscore or hyphen, and may sit inside other
  // text: "see" before the address and "!" after the id do no harm. The row with 10 characters
  // gives nothing. The host is matched with regard to case, and its dot is a literal dot, so
  // YOUTUBE.com and youtubeXcom are both refused.
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
      {"see youtube.com/shorts/abcDEF_12-x!", QStringLiteral("abcDEF_12-x")},
      {"https://m.youtube.com/embed/A1234567890?start=3", QStringLiteral("A1234567890")},
      {"https://youtu.be/A1234567890", QStringLiteral("A1234567890")},
      {"https://youtu.be/A123456789", std::nullopt},
      {"https://vimeo.com/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"https://YOUTUBE.com/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"https://youtubeXcom/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(youtubeId(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(PlaceRecords, FieldsAndDefaults) {
  const Place full =
      Place::fromJson(parse(R"({"id":"p","category":"pharmacy","region":"Toshkent","district":"Chilonzor",
    "name":"Shifo","phones":["+1","+2"],"is_24h":true,"latitude":41,"longitude":69.25,"verified":true,"source":"osm",
    "distance_m":1250,"working_hours":"9-18"})"));
  EXPECT_EQ(full.district, QStringLiteral("Chilonzor"));
  EXPECT_EQ(full.phones.size(), 2u);
  EXPECT_TRUE(full.is24h);
  // The JSON holds the integer 41, and coordinates accept integers as well as reals. Distances are
  // stricter, since the acceptance table refuses 10.5 for distance_m.
  EXPECT_EQ(full.latitude, 41.0);
  EXPECT_EQ(full.longitude, 69.25);
  EXPECT_TRUE(full.fromOsm);
  EXPECT_EQ(full.distanceM, 1250);
  EXPECT_EQ(full.workingHours, QStringLiteral("9-18"));

  // Only the word "osm" sets fromOsm among the two sources tried; "manual" leaves it false. Absent
  // coordinates stay empty optionals, so they cannot be confused with a real position at 0, 0.
  const Place bare = Place::fromJson(parse(R"({"id":"p","category":"bank","source":"manual"})"));
  EXPECT_EQ(bare.district, std::nullopt);
  EXPECT_EQ(bare.latitude, std::nullopt);
  EXPECT_EQ(bare.longitude, std::nullopt);
  EXPECT_FALSE(bare.fromOsm);
  EXPECT_FALSE(bare.verified);

  // A null offset decodes to an empty optional, which stays distinct from an offset of 0.
  EXPECT_EQ(PlacePage::fromJson(parse(R"({"items":[],"next_offset":null})")).nextOffset, std::nullopt);
  EXPECT_EQ(PlacePage::fromJson(parse(R"({"items":[],"next_offset":20})")).nextOffset, 20);
}

TEST(PlaceRecords, FormatDistance) {
  struct Case {
    std::int64_t metres;
    const char* expected;
  };
  // The unit is chosen from the raw metres before rounding: below 1000 metres, below 10000
  // kilometres with one decimal, from there whole kilometres. So 9999 still takes the decimal form
  // and rounds up to "10.0 km", while 10000 gives "10 km". Halves go up, as 1250 gives 1.3 and
  // 15500 gives 16; 9950 gives 9.9 because 9.95 has no exact binary form and is stored slightly
  // below.
  const Case cases[] = {
      {0, "0 m"},        {999, "999 m"},   {1000, "1.0 km"}, {1250, "1.3 km"}, {1349, "1.3 km"},    {9950, "9.9 km"},
      {9999, "10.0 km"}, {10000, "10 km"}, {15500, "16 km"}, {14499, "14 km"}, {999500, "1000 km"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDistance(c.metres), QLatin1String(c.expected)) << c.metres;
}

TEST(MovieRecords, FieldsPostersAndLinks) {
  struct PosterCase {
    const char* value;
    std::optional<QString> expected;
  };
  // A path from the server gets the API base address in front, and a full address passes
  // unchanged. This differs from a shop's logo or a product's cover, which stay as stored. A
  // number or null gives no poster instead of refusing the title.
  const PosterCase posters[] = {
      {R"("/media/p.jpg")", apiBaseUrl() + QStringLiteral("/media/p.jpg")},
      {R"("https://cdn.example/p.jpg")", QStringLiteral("https://cdn.example/p.jpg")},
      {"42", std::nullopt},
      {"null", std::nullopt},
  };
  for (const PosterCase& c : posters) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(MovieTitle::fromJson(Json::parse(std::string(R"({"id":"m","poster_url":)") + c.value + "}")).posterUrl,
              c.expected);
  }
  EXPECT_FALSE(MovieTitle::fromJson(parse(R"({"id":"m","kind":"movie"})")).isSeries);
  // An absent kind counts as not a series, so only the word "series" has to be recognised.
  EXPECT_FALSE(MovieTitle::fromJson(parse(R"({"id":"m"})")).isSeries);
  EXPECT_TRUE(MovieTitle::fromJson(parse(R"({"id":"m","kind":"series"})")).isSeries);

  const MovieTitle title = MovieTitle::fromJson(parse(R"({"id":"m","title":"Caravan","year":2024,"categories":["drama"],
    "videos":[{"id":"v","season":2,"episode":3,"name":"E3","duration_seconds":2700,"channel":"velq_movies","message_id":512}]})"));
  EXPECT_EQ(title.year, 2024);
  ASSERT_EQ(title.videos.size(), 1u);
  EXPECT_EQ(title.videos[0].season, 2);
  EXPECT_EQ(title.videos[0].episode, 3);
  EXPECT_EQ(title.videos[0].durationSeconds, 2700);
  // The link is put together from the channel name and the message id, here velq_movies and 512.
  EXPECT_EQ(title.videos[0].link(), QStringLiteral("https://t.me/velq_movies/512"));
  EXPECT_EQ(MoviePage::fromJson(parse(R"({"items":[]})")).total, 0);
}

// The server's "telegram" and "channel" fields are typed by shop owners and editors; only a
// name that keeps the network's rules may stand in a link.
TEST(ServerUsernames, OnlyNamesThatKeepTheNetworksRulesMakeALink) {
  struct Case {
    const char* typed;
    const char* name;  // "" when refused
  };
  // A name is 4 to 32 characters long: the two long rows have 32 and 33. It starts with a letter,
  // uses only Latin letters, digits and underscores, and has no underscore at the end or twice in
  // a row. Outer spaces and a single leading @ are removed first, so "@@shop1" still holds an @
  // and is refused. Slashes, ? and # are refused too, which keeps typed text from changing the
  // path or query of a link.
  const Case cases[] = {
      {"velq_movies", "velq_movies"},
      {"@Honey_Shop1", "Honey_Shop1"},
      {"  @anvar  ", "anvar"},
      {"abcd", "abcd"},  // a collectible name
      {"abc", ""},
      {"a2345678901234567890123456789012", "a2345678901234567890123456789012"},
      {"a23456789012345678901234567890123", ""},
      {"1shop", ""},
      {"_shop", ""},
      {"shop_", ""},
      {"sh__op", ""},
      {"@@shop1", ""},
      {"shop one", ""},
      {"shop/../../x", ""},
      {"shop?start=1", ""},
      {"shop#x", ""},
      {"t.me/shop1", ""},
      {"шопинг", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(publicUsernameIn(QString::fromUtf8(c.typed)), QString::fromLatin1(c.name));
    // The same typed text also goes through link(), which shows that the link applies the same
    // name rules and does not insert the channel as it came.
    MovieVideo video;
    video.channel = QString::fromUtf8(c.typed);
    video.messageId = 7;
    EXPECT_EQ(video.link(),
              c.name[0] ? QStringLiteral("https://t.me/") + QLatin1String(c.name) + QStringLiteral("/7") : QString());
  }
  // The channel is valid but no message id is set; the result must be no link at all, not one that
  // leads to the channel alone.
  MovieVideo noPost;
  noPost.channel = QStringLiteral("velq_movies");
  EXPECT_EQ(noPost.link(), QString());
}

}  // namespace
}  // namespace norvel
