#include "app/features/admin/event_log_screen.h"

#include "admin_window.h"
#include "app/features/admin/admin_rows.h"
#include "fixtures/statistics_fixture.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

namespace norvel::testing::event_log_screen_test {
namespace {

using namespace profile_fixture;
using fixtures::StatisticsFixture;

// The chat and sender are fixed, so the callers differ only in the id and text.
Json message(std::int64_t id, std::string text) {
  return si::message({.id = id, .chatId = kSupergroupChat, .senderUserId = kAnn, .text = std::move(text)});
}

// The id is written as a string, the form TDLib's JSON uses for 64-bit integers. All events made
// here share one date, so only their ids tell them apart.
Json event(std::int64_t id, Json action, std::int64_t author = kAnn) {
  return {{"@type", "chatEvent"},
          {"id", std::to_string(id)},
          {"date", 1'700'000'000},
          {"member_id", si::messageSenderUser(author)},
          {"action", std::move(action)}};
}

Json chatEvents(std::vector<Json> events) { return {{"@type", "chatEvents"}, {"events", std::move(events)}}; }

// Runs eventDetail on one action at a time and compares the translated summary and the detail,
// which is empty where there is nothing further to name.
TEST(EventDetail, SaysWhatChangedForEachKind) {
  AdminWindow w;
  const Strings strings(QStringLiteral("en"));
  const Json banned = {{"@type", "chatMemberStatusBanned"}, {"banned_until_date", 0}};
  const Json restricted = {{"@type", "chatMemberStatusRestricted"},
                           {"is_member", true},
                           {"restricted_until_date", 0},
                           {"permissions", {{"@type", "chatPermissions"}}}};
  const Json member = {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}};
  struct Case {
    Json action;
    const char16_t* summary;
    QString detail;
  };
  // Pairs of neighbouring cases share an action type and differ in its values. A restriction event
  // whose new status is banned reads as log_banned, while one going from restricted to member
  // reads as log_restricted. Line breaks in an edited text become single spaces, also for "\r\n",
  // and markup in a title stays as typed.
  const Case cases[] = {
      {{{"@type", "chatEventUsernameChanged"}, {"old_username", "club"}, {"new_username", ""}},
       u"log_username_changed",
       ""},
      {{{"@type", "chatEventUsernameChanged"}, {"old_username", ""}, {"new_username", "club"}},
       u"log_username_changed",
       "@club"},
      {{{"@type", "chatEventSlowModeDelayChanged"}, {"old_slow_mode_delay", 0}, {"new_slow_mode_delay", 30}},
       u"log_slow_mode",
       "30 s"},
      {{{"@type", "chatEventMemberRestricted"},
        {"member_id", si::messageSenderUser(kAnn)},
        {"old_status", member},
        {"new_status", banned}},
       u"log_banned",
       "Ann"},
      {{{"@type", "chatEventMemberRestricted"},
        {"member_id", si::messageSenderUser(kAnn)},
        {"old_status", restricted},
        {"new_status", member}},
       u"log_restricted",
       "Ann"},
      {{{"@type", "chatEventMessageEdited"},
        {"old_message", message(5, "a")},
        {"new_message", message(5, "first\nsecond\r\nthird")}},
       u"log_message_edited",
       "first second third"},
      {{{"@type", "chatEventMemberInvited"}, {"user_id", kBot}, {"status", member}}, u"log_invited", "Helper"},
      {{{"@type", "chatEventTitleChanged"}, {"old_title", "A"}, {"new_title", "<b>Club</b>"}},
       u"log_title_changed",
       "<b>Club</b>"},
      {{{"@type", "chatEventMemberJoinedByRequest"}, {"approver_user_id", kMe}, {"invite_link", nullptr}},
       u"log_joined",
       ""},
      {{{"@type", "chatEventVideoChatEnded"}, {"group_call_id", 4}}, u"log_video_chat", ""},
      {{{"@type", "chatEventSignMessagesToggled"}, {"sign_messages", true}}, u"log_settings_changed", ""},
  };
  for (const Case& c : cases) {
    const auto action = td_api::ChatEventAction::fromJson(c.action);
    // The action is dereferenced below, so a case that does not parse has to end the test here.
    ASSERT_NE(action, nullptr) << c.action.dump();
    const EventText text = eventDetail(*action, *w.account, strings);
    EXPECT_EQ(text.summary, strings.t(c.summary)) << c.action.dump();
    EXPECT_EQ(text.detail, c.detail) << c.action.dump();
  }
}

std::vector<std::int64_t> shownIds(EventLogScreen* page) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < page->model()->count(); ++i) ids.push_back(page->model()->at(i).event->id);
  return ids;
}

// Scrolls the list to its end until no page is on its way any more.
void scrollThrough(AdminWindow& w, EventLogScreen* page) {
  // The limit of 100 rounds keeps a screen that never reports its end from hanging the test; the
  // expectations after the call then fail instead.
  for (int i = 0; i < 100 && !page->atEnd(); ++i) {
    // The maximum is read afresh in each round because rows added by the previous page move the
    // end further down.
    page->list()->verticalScrollBar()->setValue(page->list()->verticalScrollBar()->maximum());
    w.settle();
  }
}

TEST(EventLogScreen, PagesFromTheLastEventUntilAnEmptyPage) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // With 250 events and a limit of 100, the reads bring 100, 100, 50 and then no events, and it is
  // the empty answer that ends the log.
  StatisticsFixture::installEventLog(
      standIn, {{kSupergroupChat, StatisticsFixture::makeEvents(250, 1'700'000'000, {kAnn, kBot}, kSupergroupChat)}});
  auto* page = w.push(new EventLogScreen(*w.container, w.navigator, kSupergroupChat));
  EXPECT_EQ(page->model()->count(), 100) << "the first page only while the list is far from its end";
  scrollThrough(w, page);
  const std::vector<std::int64_t> ids = shownIds(page);
  ASSERT_EQ(ids.size(), 250u);
  // Ascending order seen from the back means descending order from the front.
  EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend())) << "newest first";
  EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 250u);
  const auto sent = standIn.requests(0, "getChatEventLog");
  ASSERT_EQ(sent.size(), 4u) << "three pages and the empty one";
  // The first read starts from 0, and each later one from the oldest id already shown: after 250
  // to 151 it asks from 151, after 150 to 51 from 51, and after 50 to 1 from 1.
  const std::int64_t froms[] = {0, 151, 51, 1};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const Json& from = sent[i].request["from_event_id"];
    // Accepts the id as a string or as a number, so the check is about the value and not its
    // encoding.
    EXPECT_EQ(from.is_string() ? std::stoll(from.get<std::string>()) : from.get<std::int64_t>(), froms[i]);
    EXPECT_EQ(sent[i].request["limit"], 100);
    EXPECT_EQ(sent[i].request["query"], "");
  }
}

// The rows take the list's width, also once the vertical scroll bar took its room: nothing
// scrolls sideways, and every row ends inside the list.
TEST(EventLogScreen, NothingScrollsSideways) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  StatisticsFixture::installEventLog(
      standIn, {{kSupergroupChat, StatisticsFixture::makeEvents(40, 1'700'000'000, {kAnn, kBot}, kSupergroupChat)}});
  auto* page = w.push(new EventLogScreen(*w.container, w.navigator, kSupergroupChat));
  ASSERT_EQ(page->model()->count(), 40);
  QListView* list = page->list();
  // Without a visible vertical bar the rows would have the full width anyway and the checks below
  // would prove nothing.
  ASSERT_TRUE(list->verticalScrollBar()->isVisible()) << "more rows than the list shows";
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
  for (int row = 0; row < 3; ++row) {
    // QRect::right() is the last column inside the rectangle, so a row filling a viewport 400 wide
    // ends at 399.
    EXPECT_LE(list->visualRect(page->model()->index(row)).right(), list->viewport()->width() - 1) << row;
  }
}

TEST(EventLogScreen, APageThatRepeatsItsStartingEventAddsItOnceAndStillEnds) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Short pages, each starting at the event asked from.
  const Json join = {{"@type", "chatEventMemberJoined"}};
  // The read from 0 shows 9 and 8. The read from 8 repeats 8 and adds 7, and the read from 7
  // repeats 7 alone. That last page adds no row, which is what has to stop the paging.
  standIn.on("getChatEventLog").where({{"from_event_id", "0"}}).answer(chatEvents({event(9, join), event(8, join)}));
  standIn.on("getChatEventLog").where({{"from_event_id", "8"}}).answer(chatEvents({event(8, join), event(7, join)}));
  standIn.on("getChatEventLog").where({{"from_event_id", "7"}}).answer(chatEvents({event(7, join)}));
  auto* page = w.push(new EventLogScreen(*w.container, w.navigator, kSupergroupChat));
  scrollThrough(w, page);
  EXPECT_EQ(shownIds(page), (std::vector<std::int64_t>{9, 8, 7}));
  EXPECT_TRUE(page->atEnd());
  EXPECT_EQ(standIn.requests(0, "getChatEventLog").size(), 3u) << "a page of nothing new ends the log";
}

TEST(EventLogScreen, AFailedReadShowsTheFailureWithRetryNotTheEmptyText) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getChatEventLog").fail(400, "CHAT_ADMIN_REQUIRED");
  auto* page = w.push(new EventLogScreen(*w.container, w.navigator, kSupergroupChat));
  // An empty list after a failure must not pass for an empty log, so both widgets are checked.
  EXPECT_TRUE(page->emptyText()->isHidden());
  ASSERT_FALSE(page->failure()->isHidden());
  auto* retry = page->failure()->findChild<QPushButton*>("retry");
  ASSERT_NE(retry, nullptr);
  // The failing rule is dropped before the retry, so that the click meets the answer set on the
  // next line.
  standIn.reset();
  standIn.on("getChatEventLog").answer(chatEvents({event(3, {{"@type", "chatEventMemberLeft"}})}));
  retry->click();
  w.settle();
  EXPECT_TRUE(page->failure()->isHidden());
  EXPECT_EQ(shownIds(page), (std::vector<std::int64_t>{3}));
}

TEST(EventLogScreen, AnAnswerToAnEarlierSearchIsDropped) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  const Json left = {{"@type", "chatEventMemberLeft"}};
  standIn.on("getChatEventLog").where({{"query", ""}}).answer(chatEvents({event(10, left), event(9, left)}));
  // This request stays unanswered until the test replies to it, which lets the search for "bob"
  // finish first.
  standIn.on("getChatEventLog").where({{"query", "ann"}}).hold();
  standIn.on("getChatEventLog").where({{"query", "bob"}}).answer(chatEvents({event(4, left)}));
  auto* page = w.push(new EventLogScreen(*w.container, w.navigator, kSupergroupChat));
  ASSERT_EQ(shownIds(page), (std::vector<std::int64_t>{10, 9}));
  // The blanks around the word check that the query is trimmed before it is sent; the held rule
  // matches "ann" exactly.
  page->searchField()->setText("  ann ");
  QTest::keyClick(page->searchField(), Qt::Key_Return);
  w.settle();
  EXPECT_EQ(page->query(), "ann");
  EXPECT_FALSE(page->spinner()->isHidden()) << "a new search starts a new list";
  // This search starts while the one for "ann" is still waiting, and its answer arrives at once.
  page->searchField()->setText("bob");
  page->search();
  w.settle();
  EXPECT_EQ(shownIds(page), (std::vector<std::int64_t>{4}));
  // The recorded request is needed to reply to that very read and not to the newer one.
  std::optional<si::RecordedRequest> late;
  for (const auto& request : standIn.requests(0, "getChatEventLog")) {
    if (request.request["query"] == "ann") late = request;
  }
  ASSERT_TRUE(late);
  // Ids 7 and 6 occur in no other answer here, so they would show up at once if the late reply
  // were added to the list or replaced it.
  standIn.reply(*late, chatEvents({event(7, left), event(6, left)}));
  w.settle();
  EXPECT_EQ(shownIds(page), (std::vector<std::int64_t>{4})) << "the late answer to \"ann\" is dropped";
}

TEST(EventLogScreen, ASearchNothingMatchesSaysTheLogIsEmptyAndRefreshKeepsTheRowsUntilTheAnswer) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  const Json left = {{"@type", "chatEventMemberLeft"}};
  standIn.on("getChatEventLog").where({{"query", ""}}).answer(chatEvents({event(10, left)}));
  standIn.on("getChatEventLog").where({{"query", "zzz"}}).answer(chatEvents({}));
  auto* page = w.push(new EventLogScreen(*w.container, w.navigator, kSupergroupChat));
  // Clears the recorded requests along with the rules, so the refresh is the single request
  // counted below.
  standIn.reset();
  standIn.on("getChatEventLog").hold();
  page->refreshButton()->click();
  w.settle();
  EXPECT_EQ(shownIds(page), (std::vector<std::int64_t>{10})) << "kept while the refresh is on its way";
  EXPECT_FALSE(page->list()->isHidden());
  ASSERT_EQ(standIn.requests(0, "getChatEventLog").size(), 1u);
  // Answering the held request by hand separates the two states: the old row before the reply, and
  // the two new ones in its place after it.
  standIn.reply(standIn.requests(0, "getChatEventLog")[0], chatEvents({event(12, left), event(11, left)}));
  w.settle();
  EXPECT_EQ(shownIds(page), (std::vector<std::int64_t>{12, 11}));
  standIn.reset();
  standIn.on("getChatEventLog").answer(chatEvents({}));
  page->searchField()->setText("zzz");
  // Unlike a refresh, a search that finds nothing leaves no earlier rows behind; the empty text
  // takes their place.
  page->search();
  w.settle();
  EXPECT_FALSE(page->emptyText()->isHidden());
  EXPECT_EQ(page->model()->count(), 0);
}

TEST(EventLogScreen, OffersNotSpamOnlyWhereTheNetworkAllowsAndReportsIt) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Builds a deletion event whose flag says whether it may be reported as a false positive. The
  // flag belongs to the event, so two rows of one log can differ.
  const auto deleted = [](std::int64_t id, bool reportable) {
    return Json{{"@type", "chatEventMessageDeleted"},
                {"message", message(id, "spam")},
                {"can_report_anti_spam_false_positive", reportable}};
  };
  standIn.on("getChatEventLog").answer(chatEvents({event(3, deleted(300, true)), event(2, deleted(200, false))}));
  standIn.on("reportSupergroupAntiSpamFalsePositive").answer(si::ok());
  auto* page = w.push(new EventLogScreen(*w.container, w.navigator, kSupergroupChat));
  ASSERT_EQ(page->model()->count(), 2);
  EXPECT_TRUE(page->model()->at(0).reportable);
  EXPECT_FALSE(page->model()->at(1).reportable);
  // The method is called directly for the row that may not be reported, so the refusal has to come
  // from the method itself and not from a missing button.
  spawn(page->reportFalsePositive(1), "report");
  w.settle();
  EXPECT_TRUE(standIn.requests(0, "reportSupergroupAntiSpamFalsePositive").empty()) << "not offered, not sent";
  spawn(page->reportFalsePositive(0), "report");
  w.settle();
  const auto sent = standIn.requests(0, "reportSupergroupAntiSpamFalsePositive");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["supergroup_id"], kSupergroup);
  // The report names the deleted message, 300, and not the event that tells of its deletion, 3.
  EXPECT_EQ(sent[0].request["message_id"], 300);
  EXPECT_EQ(w.snacks->currentText(), w.t(u"report_sent"));
}

}  // namespace
}  // namespace norvel::testing::event_log_screen_test
