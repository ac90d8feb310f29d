/*
 * Tests the user's decision on sharing the profile with the server: yes uploads it with PUT, no
 * sends DELETE and repeats it until the server confirms. The decision and a deletion still owed
 * are kept in the preferences, so both outlast a run of the program. The tests decide through the
 * consent dialog or directly through the notifier, then count the requests that reached the fake
 * server. Retry waits run on a fake clock that moves when a test advances it, while waitFor lets
 * real events such as network answers come in.
 */
#include "app/features/business/profile_sharing.h"

#include "app/routes/home.h"
#include "business_window.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "tdlib_ex/td_api.h"

namespace norvel::testing {
namespace {

using test::awaitTask;

const QString kProfile = QStringLiteral("/v1/customers/me/profile");

// Holds only a reference to the window, which must be declared first and outlive it. The counts
// are read afresh from the server's record at each call.
struct Sharing {
  BusinessWindow& w;
  ProfileSharingNotifier& notifier() { return w.container->notifier(profileSharingProvider); }
  // An empty optional means undecided, which differs from false, a stored no.
  std::optional<bool> value() { return w.container->read(profileSharingProvider); }
  // Returns when the task is done, so the first request has already been answered, well or badly,
  // and tests can check its effects without a further wait.
  void set(bool on) { awaitTask(notifier().set(on), 10000); }
  std::size_t puts() const { return w.requests("PUT", kProfile).size(); }
  std::size_t deletes() const { return w.requests("DELETE", kProfile).size(); }
  void ask() {
    // Started without waiting for its result, because the test itself has to answer the dialog
    // afterwards.
    spawn(open(w.navigator, routes::home::ProfileSharingConsent{}), "consent");
    w.settle();
  }
};

TEST(ProfileSharing, TheConsentIsAskedOnceAndYesUploadsTheProfile) {
  BusinessWindow w;
  Sharing sharing{w};
  EXPECT_FALSE(sharing.value().has_value());
  sharing.ask();
  ASSERT_NE(w.dialogButton(QStringLiteral("consent_yes")), nullptr);
  EXPECT_EQ(w.dialogButton(QStringLiteral("consent_no"))->text(), w.t(u"consent_no"));
  w.tap(w.dialogButton(QStringLiteral("consent_yes")));
  ASSERT_TRUE(w.waitFor([&] { return sharing.puts() == 1; }));
  const nlohmann::ordered_json body = w.requests("PUT", kProfile).front().json();
  // ordered_json compares members in sequence, so the order of the fields counts here as well as
  // their values.
  EXPECT_EQ(body, nlohmann::ordered_json::parse(
                      R"({"first_name":"Anvar","last_name":"Karimov","username":"anvar_uz","phone":"998901234567"})"));
  EXPECT_EQ(sharing.value(), true);
  EXPECT_EQ(w.prefs->getBool(QString::fromLatin1(ProfileSharingNotifier::kKey)), true);
  // Decided: the question never comes again.
  sharing.ask();
  EXPECT_FALSE(w.navigator->topIsModal());
}

TEST(ProfileSharing, NoSendsTheDeletionThoughNothingWasUploaded) {
  BusinessWindow w;
  Sharing sharing{w};
  sharing.ask();
  w.tap(w.dialogButton(QStringLiteral("consent_no")));
  ASSERT_TRUE(w.waitFor([&] { return sharing.deletes() == 1; }));
  EXPECT_EQ(sharing.puts(), 0u);
  EXPECT_EQ(sharing.value(), false);
  // The server sees the request before the client has its answer, so the cleared mark needs a wait
  // of its own.
  ASSERT_TRUE(w.waitFor([&] { return !sharing.notifier().deletionPending(); }));
}

TEST(ProfileSharing, ADismissedQuestionStoresNothingAndComesAgain) {
  BusinessWindow w;
  Sharing sharing{w};
  sharing.ask();
  ASSERT_TRUE(w.navigator->topIsModal());
  // A tap beside the dialog does not close it; the back navigation does, without an answer.
  w.navigator->maybePop();
  w.settle();
  EXPECT_FALSE(w.navigator->topIsModal());
  EXPECT_FALSE(sharing.value().has_value());
  // The key must be absent, not false: a stored false would count as a decision and the question
  // would not come again.
  EXPECT_FALSE(w.prefs->contains(QString::fromLatin1(ProfileSharingNotifier::kKey)));
  EXPECT_EQ(sharing.puts() + sharing.deletes(), 0u);
  sharing.ask();
  EXPECT_TRUE(w.navigator->topIsModal());
}

TEST(ProfileSharing, AWithdrawalIsRetriedUntilTheServerConfirmsIt) {
  BusinessWindow w;
  Sharing sharing{w};
  sharing.set(true);
  ASSERT_EQ(sharing.puts(), 1u);
  // This answer serves one DELETE. The retry after it gets the server's normal answer and
  // succeeds.
  w.server.script("DELETE", kProfile, {500, "{\"detail\":{\"code\":\"INTERNAL\"}}"});
  test::LogCapture log;
  sharing.set(false);
  EXPECT_EQ(sharing.value(), false);  // the switch stays where the user put it
  EXPECT_EQ(sharing.deletes(), 1u);
  EXPECT_TRUE(sharing.notifier().deletionPending());
  EXPECT_TRUE(log.contains("profile sharing sync failed: "));
  // The copy is still on the server until the retry.
  EXPECT_TRUE(w.server.profileOf(*w.server.issuedAccessTokens().rbegin()).has_value());
  // The first retry is due 5 s after the failure.
  w.td.clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(w.waitFor([&] { return sharing.deletes() == 2; }));
  ASSERT_TRUE(w.waitFor([&] { return !sharing.notifier().deletionPending(); }));
  // Confirmed: nothing more is sent, however long the program runs.
  w.td.clock.advance(std::chrono::minutes(30));
  // The condition is never true, so this simply lets events run for a while and gives an unwanted
  // request the chance to show up before the count is checked.
  w.waitFor([] { return false; }, 200);
  EXPECT_EQ(sharing.deletes(), 2u);
}

TEST(ProfileSharing, RetriesBackOffAndEndWhenSharingIsTurnedOnAgain) {
  BusinessWindow w;
  Sharing sharing{w};
  // Four failures are prepared but only three are used: the first attempt, the retry after 5 s and
  // the one after 15 s more. The fourth would go to the retry that must not come.
  for (int i = 0; i < 4; ++i) w.server.script("DELETE", kProfile, {503, QByteArray(), "text/html"});
  sharing.set(false);
  EXPECT_EQ(sharing.deletes(), 1u);
  // Taken while only the retry is being waited for. The same number later shows that the second
  // attempt is over and its retry is set. Advancing the clock sooner could run into the request's
  // own time limit instead.
  const std::size_t timers = w.td.clock.pendingTimers();
  w.td.clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(w.waitFor([&] { return sharing.deletes() == 2; }));
  // The server has the request; the next wait starts once its answer is in and the retry is set
  // (while the request is out, its own time limits are on the clock too).
  ASSERT_TRUE(w.waitFor([&] { return !w.requestOut() && w.td.clock.pendingTimers() == timers; }));
  w.td.clock.advance(std::chrono::seconds(14));
  w.waitFor([] { return false; }, 200);
  EXPECT_EQ(sharing.deletes(), 2u);  // the second wait is 15 s
  w.td.clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(w.waitFor([&] { return sharing.deletes() == 3; }));
  // Turning sharing on drops the deletion still owed. Otherwise a late retry would delete the
  // profile that was just uploaded.
  sharing.set(true);
  EXPECT_FALSE(sharing.notifier().deletionPending());
  w.td.clock.advance(std::chrono::minutes(10));
  w.waitFor([] { return false; }, 200);
  EXPECT_EQ(sharing.deletes(), 3u);
}

TEST(ProfileSharing, AWithdrawalLeftFromAnEarlierRunIsSentAgain) {
  BusinessWindow w;
  // Both values are written before this test first reads the notifier, as an earlier run would
  // have left them.
  w.prefs->setBool(QString::fromLatin1(ProfileSharingNotifier::kKey), false);
  w.prefs->setBool(QString::fromLatin1(ProfileSharingNotifier::kDeletePendingKey), true);
  Sharing sharing{w};
  EXPECT_EQ(sharing.value(), false);
  // The deletion left over is not sent on reading the value but after the usual first wait of 5 s.
  EXPECT_EQ(sharing.deletes(), 0u);
  w.td.clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(w.waitFor([&] { return sharing.deletes() == 1; }));
  ASSERT_TRUE(w.waitFor([&] { return !sharing.notifier().deletionPending(); }));
}

TEST(ProfileSharing, ServerFailuresOfAnUploadAreLoggedNotThrown) {
  BusinessWindow w;
  Sharing sharing{w};
  w.server.script("PUT", kProfile, {500, QByteArray()});
  test::LogCapture log;
  sharing.set(true);
  // A failed upload does not undo the decision: the value stays true and the failure goes to the
  // log.
  EXPECT_EQ(sharing.value(), true);
  EXPECT_TRUE(log.contains("profile sharing sync failed: "));
}

TEST(ProfileSharing, TheLatestDecisionReachesTheServerLast) {
  BusinessWindow w;
  Sharing sharing{w};
  // Both tasks are started before either is awaited, so the two decisions overlap.
  auto on = sharing.notifier().set(true);
  auto off = sharing.notifier().set(false);
  awaitTask(std::move(on), 10000);
  awaitTask(std::move(off), 10000);
  const auto& requests = w.server.requests();
  std::vector<QByteArray> profileCalls;
  for (const auto& r : requests) {
    if (r.path() == kProfile) profileCalls.push_back(r.method);
  }
  ASSERT_FALSE(profileCalls.empty());
  // Whether the upload was sent at all is left open. What counts is that no PUT comes after the
  // DELETE, which would leave a profile on the server against the user's last word.
  EXPECT_EQ(profileCalls.back(), "DELETE");
}

TEST(ProfileSharing, SyncUploadsOnlyWhileSharingIsOn) {
  BusinessWindow w;
  Sharing sharing{w};
  Profile renamed{QStringLiteral("Anvarjon"), QStringLiteral("Karimov"), QString(), QStringLiteral("998901234567")};
  awaitTask(syncSharedProfile(*w.container, renamed), 10000);
  EXPECT_EQ(sharing.puts(), 0u);  // undecided
  sharing.set(false);
  awaitTask(syncSharedProfile(*w.container, renamed), 10000);
  EXPECT_EQ(sharing.puts(), 0u);
  // Turning sharing on uploads the account's own profile, and the sync below sends the renamed
  // one, hence two PUTs with the new name in the last.
  sharing.set(true);
  awaitTask(syncSharedProfile(*w.container, renamed), 10000);
  ASSERT_EQ(sharing.puts(), 2u);
  EXPECT_EQ(w.requests("PUT", kProfile).back().json()["first_name"], "Anvarjon");
}

TEST(ProfileSharing, AUserWithoutAUsernameSharesAnEmptyOne) {
  BusinessWindow w({.username = ""});
  Sharing sharing{w};
  sharing.set(true);
  ASSERT_EQ(sharing.puts(), 1u);
  // The field has to be present and empty. If it were left out it would read as null here, which
  // is not equal to an empty string.
  EXPECT_EQ(w.requests("PUT", kProfile).front().json()["username"], "");
}

}  // namespace
}  // namespace norvel::testing
