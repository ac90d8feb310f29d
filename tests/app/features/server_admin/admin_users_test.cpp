/*
 * Drives the customer list of the moderation panel against a loopback server, checking which
 * requests leave, which customers are kept and which state is shown. A test opens an AdminWindow,
 * reaches the list through openUsers, then waits for its loading flag and customer count before
 * reading the server's record of requests. Scripted answers must be queued before the load that is
 * to take them, and opening the tab already starts one. The search delay is stepped with advance,
 * while answers and long presses need real time, hence pause.
 */
#include "admin_window.h"
#include "app/features/server_admin/card_list.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

namespace norvel::testing::admin_users_test {
namespace {

// Made on first use: the texts are read from the program's resources, which exist only once
// static initialisation is over.
const Strings& en() {
  static const Strings strings(QStringLiteral("en"));
  return strings;
}

// An ASSERT cannot be used in a function that returns a value, so a panel that did not open is
// recorded as a failure and given as null; callers check for null before going on.
AdminUsersList* openUsers(AdminWindow& w) {
  auto* panel = w.openPanel<AdminPanelScreen>();
  EXPECT_NE(panel, nullptr);
  if (panel == nullptr) return nullptr;
  panel->selectTab(2);
  w.settle();
  return panel->usersList();
}

// A missing offset becomes an empty text, but a missing q stays nullopt, so that a request without
// a search can be told from one with an empty search.
std::vector<std::pair<QString, std::optional<QString>>> usersRequests(AdminWindow& w) {
  std::vector<std::pair<QString, std::optional<QString>>> out;
  for (const test::RecordedRequest& r : w.requests("GET", QStringLiteral("/v1/admin/users")))
    out.emplace_back(r.queryValue(QStringLiteral("offset")).value_or(QString()), r.queryValue(QStringLiteral("q")));
  return out;
}

QString totalText(std::int64_t n) { return en().t(u"admin_users_total", {{QStringLiteral("n"), QString::number(n)}}); }

TEST(AdminUsersList, PagesThatFitTheViewDoNotStallTheList) {
  AdminWindow w({.size = QSize(420, 1200)});
  AdminUsersList* users = openUsers(w);
  ASSERT_NE(users, nullptr);
  // Two to a page: the first page fits without a scroll, and the list asks on by itself.
  ASSERT_TRUE(w.waitFor([&] { return users->customers().size() == 4u; }));
  // Gives a third request, which should not exist, the time to arrive. Two customers a page make
  // the offsets 0 and 2, and the total of 4 then ends the paging.
  w.pause(300);
  const auto sent = usersRequests(w);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, QStringLiteral("0"));
  EXPECT_EQ(sent[1].first, QStringLiteral("2"));
  EXPECT_EQ(sent[0].second, std::nullopt);
  EXPECT_EQ(users->total(), 4);
  EXPECT_EQ(users->totalLine()->text(), totalText(4));
  EXPECT_EQ(users->shown(), QStringLiteral("list"));
}

TEST(AdminUsersList, TheSearchWaitsForTheLastKeystrokeAndSendsItTrimmed) {
  AdminWindow w;
  AdminUsersList* users = openUsers(w);
  ASSERT_NE(users, nullptr);
  ASSERT_TRUE(w.waitFor([&] { return users->customers().size() == 4u && !users->loading(); }));
  struct Step {
    QString typed;
    std::optional<QString> q;  // what the request carries
    std::size_t found;
  };
  // The matches run 4, 1, 4, 1, 4 counting the opening list, so waiting for a step's count cannot
  // be met by the answer of the step before. Blank text carries no q at all.
  const std::vector<Step> steps = {
      {QStringLiteral("  dil "), QStringLiteral("dil"), 1},
      {QStringLiteral("   "), std::nullopt, 4},
      {QStringLiteral("BEK"), QStringLiteral("BEK"), 1},
      {QString(), std::nullopt, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.typed.toStdString());
    w.server.clearRequests();
    // Typed a letter at a time, faster than the search waits.
    for (int i = 1; i <= step.typed.size(); ++i) {
      users->searchField()->setText(step.typed.left(i));
      // No advance follows the last letter, so the delay checked below is measured from it: the
      // six characters of the first step make five advances of 150 ms.
      if (i < step.typed.size()) w.advance(std::chrono::milliseconds(150));
    }
    if (step.typed.isEmpty()) users->searchField()->setText(QString());
    w.advance(std::chrono::milliseconds(AdminUsersList::kSearchDelayMs - 1));
    EXPECT_TRUE(usersRequests(w).empty());
    w.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(w.waitFor([&] { return !users->loading() && !usersRequests(w).empty(); }));
    ASSERT_TRUE(w.waitFor([&] { return users->customers().size() == step.found && !users->loading(); }));
    // More pages may follow, as four customers come two to a page, so just the front request is
    // compared.
    const auto sent = usersRequests(w);
    EXPECT_EQ(sent.front().first, QStringLiteral("0"));
    EXPECT_EQ(sent.front().second, step.q);
    EXPECT_EQ(users->total(), static_cast<std::int64_t>(step.found));
  }
}

TEST(AdminUsersList, ANewSearchWinsOverTheLoadStillRunning) {
  AdminWindow w;
  // The first page comes late and names a customer no search asks for.
  const std::string late =
      R"({"total":1,"users":[{"id":"late","profile":{"first_name":"Late","last_name":"Answer"},"shops":0,"ads":0}]})";
  // A scripted answer serves one request. The opening load takes this one and is still waiting
  // when the search goes out; the search gets the server's ordinary answer.
  w.server.script("GET", QStringLiteral("/v1/admin/users"), {.body = QByteArray::fromStdString(late), .holdMs = 800});
  AdminUsersList* users = openUsers(w);
  ASSERT_NE(users, nullptr);
  EXPECT_TRUE(users->loading());
  EXPECT_EQ(users->totalLine()->text(), totalText(0));
  EXPECT_EQ(users->shown(), QStringLiteral("loading"));
  users->searchField()->setText(QStringLiteral("bek"));
  w.advance(std::chrono::milliseconds(AdminUsersList::kSearchDelayMs));
  ASSERT_TRUE(w.waitFor([&] { return usersRequests(w).size() >= 2u; }));
  EXPECT_EQ(usersRequests(w).back().second, QStringLiteral("bek"));
  // Outlasts the 800 ms hold, so the late answer has had its chance to replace the search's
  // result.
  w.pause(1200);
  ASSERT_EQ(users->customers().size(), 1u);
  ASSERT_TRUE(users->customers().front().profile.has_value());
  EXPECT_EQ(users->customers().front().profile->firstName, QStringLiteral("Bekzod"));
}

TEST(AdminUsersList, APageThatComesBackEmptyEndsThePaging) {
  AdminWindow w({.size = QSize(420, 1200)});
  // The total promises more than the server then gives.
  w.server.script("GET", QStringLiteral("/v1/admin/users"),
                  {.body = R"({"total":10,"users":[{"id":"a","profile":null,"shops":0,"ads":0}]})"});
  w.server.script("GET", QStringLiteral("/v1/admin/users"), {.body = R"({"total":10,"users":[]})"});
  AdminUsersList* users = openUsers(w);
  ASSERT_NE(users, nullptr);
  ASSERT_TRUE(w.waitFor([&] { return usersRequests(w).size() >= 2u && !users->loading(); }));
  // Pokes the scroll bar, since scrolling may ask for more; the pause then leaves time for a third
  // request to show up.
  for (int i = 0; i < 5; ++i) users->list()->verticalScrollBar()->setValue(i % 2);
  w.pause(400);
  EXPECT_EQ(usersRequests(w).size(), 2u);
  EXPECT_EQ(users->customers().size(), 1u);
  // A pull starts again from the first customer.
  users->load(true);
  ASSERT_TRUE(w.waitFor([&] { return usersRequests(w).size() >= 3u && !users->loading(); }));
  EXPECT_EQ(usersRequests(w)[2].first, QStringLiteral("0"));
}

TEST(AdminUsersList, AFailedLoadKeepsWhatWasShown) {
  AdminWindow w;
  w.server.script("GET", QStringLiteral("/v1/admin/users"), {.status = 500, .body = "{}"});
  AdminUsersList* users = openUsers(w);
  ASSERT_NE(users, nullptr);
  ASSERT_TRUE(w.waitFor([&] { return !users->loading(); }));
  EXPECT_EQ(users->shown(), QStringLiteral("empty"));
  EXPECT_EQ(users->total(), 0);
  EXPECT_EQ(w.toastNow(), apiErrorText(en(), ApiException(QStringLiteral("SERVER_ERROR"), 500)));
  users->load(true);
  ASSERT_TRUE(w.waitFor([&] { return users->customers().size() == 4u && !users->loading(); }));
  w.server.script("GET", QStringLiteral("/v1/admin/users"), {.status = 500, .body = "{}"});
  users->load(true);
  ASSERT_TRUE(w.waitFor([&] { return !users->loading(); }));
  // The reload starts from the first customer again, yet the old four must survive its failure.
  EXPECT_EQ(users->customers().size(), 4u);
  EXPECT_EQ(users->total(), 4);
  EXPECT_EQ(users->shown(), QStringLiteral("list"));
}

TEST(AdminUsersList, ATileCopiesThePhoneOnlyWhenThereIsOne) {
  AdminWindow w({.size = QSize(420, 1200)});
  AdminUsersList* users = openUsers(w);
  ASSERT_NE(users, nullptr);
  ASSERT_TRUE(w.waitFor([&] { return users->customers().size() == 4u && !users->loading(); }));
  struct Case {
    QString title;
    bool copies;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("Dilnoza Rahimova"), true},
      {en().t(u"admin_anonymous"), false},
      {QStringLiteral("—"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    UserTile* tile = nullptr;
    // The list gives the cards in view by index, not by name, so the tile is found by its title;
    // the tall window keeps the wanted ones in view.
    for (const auto& [index, card] : users->list()->shownCards()) {
      auto* typed = static_cast<UserTile*>(card);
      if (typed->titleText() == c.title) tile = typed;
    }
    ASSERT_NE(tile, nullptr);
    // Replaces what an earlier case copied; otherwise the phone from the first case would still be
    // there in the next two.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    QTest::mousePress(tile, Qt::LeftButton, {}, tile->rect().center());
    // Held 200 ms past the limit, with the release sent separately afterwards, so that the press
    // counts as a long one.
    w.pause(UserTile::kLongPressMs + 200);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, tile->rect().center());
    w.settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              c.copies ? QStringLiteral("+998901112233") : QStringLiteral("untouched"));
    if (!c.copies) {
      EXPECT_FALSE(tile->subtitleText().contains(QLatin1Char('+')));
    }
  }
}

}  // namespace
}  // namespace norvel::testing::admin_users_test
