/*
 * Runs the paged places feed against a fake server and checks its paging, reloading, error and
 * filter behaviour without a screen. A test fills the server, sets filters on the feed or in the
 * shared area, and runs reload or loadMore to the end; then it reads the feed's state or the
 * requests the server recorded. A reload starts again from offset zero, and loadMore continues
 * from the offset the last answer gave. Filter setters are followed by a reload here, since that
 * is what carries them to the server.
 */
#include "app/features/hub/places_feed.h"

#include "api_test_support.h"
#include "hub_window.h"

namespace norvel::testing {
namespace {

using Json = test::FakeVelqServer::Json;

Json placeJson(int n, const char* category, const char* district = "Chilonzor") {
  return Json{
      {"id", "p" + std::to_string(n)},        {"category", category},   {"region", "Toshkent"}, {"district", district},
      {"name", "Place " + std::to_string(n)}, {"phones", Json::array()}};
}

struct Feed : ::testing::Test {
  HubWindow hub;
  // The feed gets its area through a callback into this field, so a test can change the district
  // after construction and the next reload uses it. It is declared before the feed because members
  // are built in that order.
  PlacesFeed::Area area{QStringLiteral("Toshkent"), std::nullopt};
  PlacesFeed feed{hub.api, [this] { return area; }};

  void fill(int count, int pageSize) {
    std::vector<Json> places;
    // Even numbers are pharmacies and odd ones banks: five places give three pharmacies, and six
    // give three banks.
    for (int i = 0; i < count; ++i) places.push_back(placeJson(i, i % 2 ? "bank" : "pharmacy"));
    hub.server.setPlaces(std::move(places), Json::array(), pageSize);
  }
  // Waits for the task and requires that it did not throw. A failed assertion here leaves only
  // this helper, not the calling test.
  void run(QCoro::Task<void> task) {
    test::Running<void> running(std::move(task));
    ASSERT_TRUE(running.waitDone());
    ASSERT_FALSE(running.failure());
  }
};

TEST_F(Feed, PagesFollowTheServersOffsetsUntilItSaysNoMore) {
  fill(5, 2);
  run(feed.reload());
  EXPECT_EQ(feed.items().size(), 2u);
  EXPECT_EQ(feed.nextOffset(), 2);
  // With five places in pages of two, the answers hold 2, 2 and 1, asked at offsets 0, 2 and 4.
  run(feed.loadMore());
  run(feed.loadMore());
  EXPECT_EQ(feed.items().size(), 5u);
  EXPECT_EQ(feed.nextOffset(), std::nullopt);
  // At the end nothing more is asked.
  run(feed.loadMore());
  const auto sent = hub.placeRequests();
  ASSERT_EQ(sent.size(), 3u);
  const char* offsets[] = {"0", "2", "4"};
  for (std::size_t i = 0; i < sent.size(); ++i)
    EXPECT_EQ(sent[i].queryValue("offset"), QString::fromLatin1(offsets[i]));
  // The counts came beside the first page.
  ASSERT_TRUE(hub.waitFor([&] { return !feed.counts().empty(); }));
  EXPECT_EQ(feed.counts().at(QStringLiteral("pharmacy")), 3);
}

TEST_F(Feed, AReloadWhileAnOlderPageRunsDropsTheOlderAnswer) {
  fill(6, 4);
  test::Running<void> first(feed.reload());
  // Before the first answer: another category, another generation.
  feed.setCategory(QStringLiteral("bank"));
  // Both reloads are in flight at once. Unless the older answer is dropped, its mixed page of four
  // would end up among the banks or replace them.
  test::Running<void> second(feed.reload());
  ASSERT_TRUE(first.waitDone());
  ASSERT_TRUE(second.waitDone());
  hub.settle();
  ASSERT_EQ(feed.items().size(), 3u);
  for (const Place& place : feed.items()) EXPECT_EQ(place.category, QStringLiteral("bank"));
  EXPECT_FALSE(feed.loading());
  // The three banks fit in one page of four, so no offset is left over from the dropped, longer
  // list.
  EXPECT_EQ(feed.nextOffset(), std::nullopt);
}

TEST_F(Feed, AnOffsetThatDoesNotMoveOnEndsThePaging) {
  // The answer to offset 0 names 0 as the next offset. Following it would fetch the same page
  // without end, so the feed treats it as the last page.
  hub.server.script("GET", QStringLiteral("/v1/places"),
                    {200, R"({"items":[{"id":"a","category":"taxi","name":"A"}],"next_offset":0})"});
  run(feed.reload());
  EXPECT_EQ(feed.items().size(), 1u);
  EXPECT_EQ(feed.nextOffset(), std::nullopt);
}

TEST_F(Feed, AFailedFirstPageIsKeptAsTheErrorAndTheNextReloadClearsIt) {
  hub.server.script("GET", QStringLiteral("/v1/places"), {503, R"({"detail":{"code":"MAINTENANCE"}})"});
  // The task itself ends normally, because run would fail on an exception; the failure is found in
  // error() instead.
  run(feed.reload());
  ASSERT_TRUE(feed.error().has_value());
  EXPECT_TRUE(feed.items().empty());
  EXPECT_FALSE(feed.loading());
  fill(1, 2);
  run(feed.reload());
  EXPECT_FALSE(feed.error().has_value());
  EXPECT_EQ(feed.items().size(), 1u);
}

TEST_F(Feed, FiltersGoOnTheWireOnlyWhenGiven) {
  fill(2, 2);
  area.district = QStringLiteral("Chilonzor");
  feed.setCategory(QStringLiteral("bank"));
  feed.setQuery(QStringLiteral("Place"));
  feed.setPosition(PlacesFeed::Position{41.5, 69.25});
  run(feed.reload());
  // Unset filters must be missing from the request altogether, not sent with empty values. The
  // region stays, as the area always has one.
  feed.setPosition(std::nullopt);
  feed.setCategory(std::nullopt);
  feed.setQuery(QString());
  area.district.reset();
  run(feed.reload());
  const auto sent = hub.placeRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].queryValue("district"), QStringLiteral("Chilonzor"));
  EXPECT_EQ(sent[0].queryValue("category"), QStringLiteral("bank"));
  EXPECT_EQ(sent[0].queryValue("q"), QStringLiteral("Place"));
  EXPECT_EQ(sent[0].queryValue("lat"), QStringLiteral("41.5"));
  EXPECT_EQ(sent[0].queryValue("lon"), QStringLiteral("69.25"));
  for (const char* key : {"district", "category", "q", "lat", "lon"}) EXPECT_FALSE(sent[1].queryValue(key)) << key;
  EXPECT_EQ(sent[1].queryValue("region"), QStringLiteral("Toshkent"));
}

}  // namespace
}  // namespace norvel::testing
