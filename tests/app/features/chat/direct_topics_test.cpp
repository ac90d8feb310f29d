#include "fixtures/direct_topics.h"

#include "app/features/chat/chat_menu_window.h"
#include "app/features/chat/direct_topic_chat_screen.h"
#include "app/features/chat/direct_topics_screen.h"
#include "app/state/history/message_archive.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/sheet_row.h"
#include "tdlib_ex/td_api.h"

#include <QCalendarWidget>
#include <QListView>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

namespace norvel::testing {
namespace {

using fixtures::DirectMessageSpec;
using fixtures::DirectTopics;
using fixtures::DirectTopicSpec;

// Days of the direct messages in a zone of its own: UTC+5 all year.
class TashkentTime final : public ::testing::Environment {
 public:
  // The screens turn calendar days into Unix seconds in the local zone, and the constants below
  // hold only in this one. tzset() makes the C library read the changed TZ; googletest runs this
  // before the first test.
  void SetUp() override {
    qputenv("TZ", "Asia/Tashkent");
    tzset();
  }
};
// googletest takes ownership of the environment, so nothing here deletes it. The variable exists
// only to make the registration run during static initialization, before the tests start.
[[maybe_unused]] const auto* const kTashkent = ::testing::AddGlobalTestEnvironment(new TashkentTime);

// Local times of March 2023 in that zone.
constexpr std::int32_t kMarch2Noon = 1'677'740'400;
// Twelve hours after noon of 2 March: 1'677'740'400 + 43'200. In UTC it is still 19:00 of 2 March,
// so a day computed in the wrong zone gives another number.
constexpr std::int32_t kMarch3Midnight = 1'677'783'600;
constexpr std::int32_t kMarch4Noon = 1'677'913'200;
constexpr std::int32_t kMarch5Ten = 1'677'992'400;
// Three whole days from the start of 3 March, less one second: 1'677'783'600 + 259'200 - 1. The
// end of a range is the last second that belongs to it, not the next midnight.
constexpr std::int32_t kMarch5LastSecond = 1'678'042'799;
constexpr std::int32_t kMarch6Nine = 1'678'075'200;

// The home fixture's direct-messages group and its topics played by the stand-in.
struct DirectWindow : MenuWindow {
  // Declared before `topics`, which takes it in its initializer; members are set up in the order
  // of their declaration.
  std::int64_t chatId = home.directMessagesGroupChatId();
  DirectTopics topics{chatId, home.myId()};
  // The program's own archive of deleted messages, fed as the account feeds it.
  QTemporaryDir archiveFolder;
  // Declared after its folder, so it is destroyed first and never outlives the directory its file
  // is in.
  MessageArchive archive{archiveFolder.filePath(QStringLiteral("archive.json")), td.clock};

  // Gives a plain ok to the requests whose answer carries no data. Sending a message and making an
  // offer are not among them, because they answer with a message, which their tests supply; a test
  // that wants a failure scripts its own over these.
  DirectWindow() {
    for (const char* type :
         {"setDirectMessagesChatTopicIsMarkedAsUnread", "toggleDirectMessagesChatTopicCanSendUnpaidMessages",
          "deleteDirectMessagesChatTopicMessagesByDate", "deleteDirectMessagesChatTopicHistory", "approveSuggestedPost",
          "declineSuggestedPost"}) {
      td.standIn().on(type).answer(si::ok());
    }
  }
  // The topics are installed before the screen is shown, because the screen starts asking for them
  // as soon as it opens.
  DirectTopicsScreen* openTopics() {
    topics.install(td.standIn());
    auto* screen = show(new DirectTopicsScreen(*container, chatId));
    settle();
    return screen;
  }
  // The screen is handed a topic object directly instead of finding one in a loaded list, so these
  // tests need no topic list open first.
  DirectTopicChatScreen* openChat(std::int64_t topicId) {
    topics.install(td.standIn());
    auto* screen = show(new DirectTopicChatScreen(*container, chatId, topicObject(topicId)));
    settle();
    return screen;
  }
  // Only the id is the caller's; the sender and the order are fixed and need not match what the
  // test added to `topics`.
  std::shared_ptr<const td_api::DirectMessagesChatTopic> topicObject(std::int64_t topicId) const {
    return decodeAs<td_api::DirectMessagesChatTopic>(
        topics.topic({.id = topicId, .senderUserId = person(0), .order = 5}));
  }
  // A new message as TDLib announces it.
  void arrive(const Json& message) {
    // The account passes the update on to the screens, while this archive is the window's own and
    // has to be told by hand. The message is not added to `topics`, so a test that expects it in a
    // reloaded page adds it there first.
    test::StandInAccounts::apply(*account, {{"@type", "updateNewMessage"}, {"message", message}});
    archive.remember(decodeAs<td_api::Message>(message));
    settle(2);
  }
  // TDLib's deletion of messages of the group, as the account hands it to the archive.
  void deleted(const std::vector<std::int64_t>& ids) {
    // Tells the archive alone: neither the account nor an open screen hears of this deletion.
    archive.onDeleted(ChatId(chatId), norvel::idsOf<MessageId>(ids));
  }
  // Runs a clear of topic 1 to its end; false when it failed.
  bool run(QCoro::Task<void> clearing) {
    // Only TDLib's own errors count as a failed clear; any other exception goes on and fails the
    // test.
    try {
      test::awaitTask(std::move(clearing));
      return true;
    } catch (const TdException&) {
      return false;
    }
  }
  // Reads through messages(), so the list must have been loaded. The newest message comes first.
  std::vector<std::int64_t> shownIds(const DirectTopicChatScreen& screen) const {
    std::vector<std::int64_t> out;
    for (const auto& m : *screen.messages()) out.push_back(m->id);
    return out;
  }
  void clickDays(std::initializer_list<QDate> days) {
    auto* calendar = shown<QCalendarWidget>(QStringLiteral("date_calendar"));
    ASSERT_NE(calendar, nullptr);
    // Selecting a date from code does not emit clicked(), so the signal is sent by hand as a click
    // of the user would. The ASSERT above leaves only this function; the test itself goes on.
    for (const QDate& day : days) {
      calendar->setSelectedDate(day);
      Q_EMIT calendar->clicked(day);
    }
  }
  // Includes the load made on opening, so tests compare it with an earlier count instead of a
  // fixed number.
  int historyRequests() const { return static_cast<int>(sent("getDirectMessagesChatTopicHistory").size()); }
};

// Topics come in pages of 100. With 2'050 of them the twentieth request brings the count to 2'000
// and loading stops there, leaving 50 unlisted. With 150 the first two requests bring 100 and 50,
// and the third, which has nothing left to load, ends in an error that stops the loop.
TEST(DirectTopicsScreen, LoadingStopsAfterTwentyRequestsOrAtTheFirstError) {
  struct Case {
    int topics;
    std::size_t requests;
    std::size_t shown;
  };
  for (const Case& c : {Case{2'050, 20, 2'000}, Case{150, 3, 150}}) {
    DirectWindow w;
    // The order falls as the id grows, so topic 1 has the largest and must be listed first. Five
    // people are enough as senders for any number of topics.
    for (int i = 1; i <= c.topics; ++i) w.topics.add({.id = i, .senderUserId = w.person(i % 5), .order = 10'000 - i});
    DirectTopicsScreen* screen = w.openTopics();
    w.settle();
    EXPECT_EQ(w.sent("loadDirectMessagesChatTopics").size(), c.requests) << c.topics;
    EXPECT_EQ(w.sent("loadDirectMessagesChatTopics").front().request.value("limit", 0), 100);
    EXPECT_FALSE(screen->loading());
    const std::vector<std::int64_t> shown = screen->shownTopics();
    ASSERT_EQ(shown.size(), c.shown);
    EXPECT_EQ(shown.front(), 1);  // the largest order first
    // A burst of updates is one redraw, not one per topic.
    EXPECT_LE(screen->rebuilds(), static_cast<int>(c.requests) + 2);
  }
}

TEST(DirectTopicsScreen, OrderZeroIsNeverListedAndBadgesShowTheExactCount) {
  DirectWindow w;
  // Has unread messages on purpose: a count does not bring a topic with order 0 into the list.
  w.topics.add({.id = 1, .senderUserId = w.person(0), .order = 0, .unread = 9});
  w.topics.add({.id = 2, .senderUserId = w.person(1), .order = 30, .markedUnread = true});
  w.topics.add({.id = 3, .senderUserId = w.person(2), .order = 20, .unread = 1'234});
  w.topics.add({.id = 4, .senderUserId = w.person(3), .order = 10});
  DirectTopicsScreen* screen = w.openTopics();
  EXPECT_EQ(screen->shownTopics(), (std::vector<std::int64_t>{2, 3, 4}));
  const auto badge = [&](std::int64_t id) {
    // Three outcomes have to be kept apart: no value is no badge, an empty string is a badge
    // without a number for a topic only marked as unread, and otherwise the count is written in
    // full, 1234 and not a shortened form.
    return directTopicBadge(*w.account->directMessagesTopics.value(w.chatId).value(id));
  };
  EXPECT_EQ(badge(2), QString());
  EXPECT_EQ(badge(3), QStringLiteral("1234"));
  EXPECT_EQ(badge(4), std::nullopt);
}

TEST(DirectTopicsScreen, FreeMessagesAskAboutRefundsOnlyWhenAllowed) {
  DirectWindow w;
  w.topics.add({.id = 1, .senderUserId = w.person(0), .order = 20, .canSendUnpaid = false});
  w.topics.add({.id = 2, .senderUserId = w.person(1), .order = 10, .canSendUnpaid = true});
  DirectTopicsScreen* screen = w.openTopics();
  spawn(screen->showMenu(1), "menu");
  w.settle(3);
  ASSERT_NE(w.shown<SheetRow>(QStringLiteral("free")), nullptr);
  // Topic 1 does not have free messages yet, so its row offers to allow them; for topic 2 the same
  // row takes them away.
  EXPECT_EQ(w.shown<SheetRow>(QStringLiteral("free"))->text(), w.scope->strings().t(u"dm_allow_free"));
  w.tap(QStringLiteral("free"));
  ASSERT_NE(w.dialog(), nullptr);
  EXPECT_EQ(MenuWindow::bodyOf(w.dialog()), w.scope->strings().t(u"dm_refund_ask"));
  w.dismiss();  // refund declined
  spawn(screen->showMenu(2), "menu");
  w.settle(3);
  w.tap(QStringLiteral("free"));
  // Taking the permission away has nothing to refund, so the request goes out without a question.
  EXPECT_EQ(w.dialog(), nullptr);
  const auto sent = w.sent("toggleDirectMessagesChatTopicCanSendUnpaidMessages");
  ASSERT_EQ(sent.size(), 2u);
  // Each default given to value() is the opposite of what is expected, so a field missing from the
  // request fails the check. Declining the refund did not cancel the change: the first request was
  // still sent, only without refunds.
  EXPECT_TRUE(sent[0].request.value("can_send_unpaid_messages", false));
  EXPECT_FALSE(sent[0].request.value("refund_payments", true));
  EXPECT_FALSE(sent[1].request.value("can_send_unpaid_messages", true));
  EXPECT_FALSE(sent[1].request.value("refund_payments", true));
}

TEST(DirectTopicsScreen, ClearingByDateSendsTheDaysBounds) {
  DirectWindow w;
  w.topics.add({.id = 1, .senderUserId = w.person(0), .order = 20});
  DirectTopicsScreen* screen = w.openTopics();
  spawn(screen->showMenu(1), "menu");
  w.settle(3);
  w.tap(QStringLiteral("by_date"));
  // The later day is clicked first, and the range must still run from the earlier one: midnight of
  // 3 March to the last second of 5 March.
  w.clickDays({QDate(2023, 3, 5), QDate(2023, 3, 3)});
  // The first confirmation closes the calendar and the second answers the question that follows
  // it; the request goes out only after both.
  w.confirmDialog();
  EXPECT_EQ(MenuWindow::titleOf(w.dialog()), w.scope->strings().t(u"clear_by_date"));
  w.confirmDialog();
  const auto sent = w.sent("deleteDirectMessagesChatTopicMessagesByDate");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(int64Of(sent[0].request["topic_id"]), 1);
  EXPECT_EQ(int64Of(sent[0].request["min_date"]), kMarch3Midnight);
  EXPECT_EQ(int64Of(sent[0].request["max_date"]), kMarch5LastSecond);

  // The whole topic: asked first, then sent.
  spawn(screen->showMenu(1), "menu");
  w.settle(3);
  w.tap(QStringLiteral("clear"));
  EXPECT_EQ(MenuWindow::titleOf(w.dialog()), w.scope->strings().t(u"clear_history"));
  EXPECT_TRUE(w.sent("deleteDirectMessagesChatTopicHistory").empty());
  w.confirmDialog();
  ASSERT_EQ(w.sent("deleteDirectMessagesChatTopicHistory").size(), 1u);
}

// A clear has to tell the archive which messages are the user's own deletion, so that they are not
// kept as deleted by others, and has to take that back if TDLib refuses. Each case plays four
// messages through the same steps: two known in topic 1, one in topic 2, and one that arrives
// after the clear.
TEST(DirectTopicClears, TheArchiveKeepsNothingTheClearDeletesAndAFailedClearLosesNothing) {
  struct Case {
    const char* name;
    bool byDate;
    bool fails;
    // Kept as deleted by others afterwards: the day's message, the one of 2 March, the one
    // that arrived after the clear began, another topic's of the same day (the range marks the
    // whole chat, as a clear by date of the chat does).
    bool keptInside, keptBefore, keptLate, keptOther;
  };
  // By date, the range is 3 to 5 March, so only the message of 2 March is kept. For the whole
  // topic the dates do not matter and only the message of topic 2 is kept. After a failure all
  // four are kept, since nothing was cleared and any later deletion is someone else's.
  for (const Case& c : {Case{"by date", true, false, false, true, false, false},
                        Case{"by date, failed", true, true, true, true, true, true},
                        Case{"whole topic", false, false, false, false, false, true},
                        Case{"whole topic, failed", false, true, true, true, true, true}}) {
    SCOPED_TRACE(c.name);
    DirectWindow w;
    w.topics.add({.id = 1, .senderUserId = w.person(0), .order = 20});
    w.topics.add({.id = 2, .senderUserId = w.person(1), .order = 10});
    const char* type =
        c.byDate ? "deleteDirectMessagesChatTopicMessagesByDate" : "deleteDirectMessagesChatTopicHistory";
    // Scripted over the ok that the window's constructor set for the same request.
    if (c.fails) w.td.standIn().on(type).fail(400, "CHAT_ADMIN_REQUIRED");
    // These messages arrive before the clear, so the archive already remembers them when it
    // starts.
    w.arrive(w.topics.message(1, {.id = serverId(1), .date = kMarch4Noon, .text = "inside"}));
    w.arrive(w.topics.message(1, {.id = serverId(2), .date = kMarch2Noon, .text = "before"}));
    w.arrive(w.topics.message(2, {.id = serverId(4), .date = kMarch4Noon, .text = "other topic"}));
    // Waited for to the end, so a failed clear has already undone its mark in the archive when the
    // late message comes.
    const bool cleared = w.run(
        c.byDate ? DirectTopicClears::byDate(*w.account, &w.archive, w.chatId, 1, kMarch3Midnight, kMarch5LastSecond)
                 : DirectTopicClears::history(*w.account, &w.archive, w.chatId, 1));
    EXPECT_EQ(cleared, !c.fails);
    ASSERT_EQ(w.sent(type).size(), 1u);
    // A message of the day that arrives meanwhile goes with the clear too.
    w.arrive(w.topics.message(1, {.id = serverId(3), .date = kMarch5Ten, .text = "late"}));
    // All four are reported deleted in one go, whatever the clear covered, so the only thing that
    // decides between them is what the archive was told before.
    w.deleted({serverId(1), serverId(2), serverId(3), serverId(4)});
    EXPECT_EQ(w.archive.isDeleted(ChatId(w.chatId), MessageId(serverId(1))), c.keptInside);
    EXPECT_EQ(w.archive.isDeleted(ChatId(w.chatId), MessageId(serverId(2))), c.keptBefore);
    EXPECT_EQ(w.archive.isDeleted(ChatId(w.chatId), MessageId(serverId(3))), c.keptLate);
    EXPECT_EQ(w.archive.isDeleted(ChatId(w.chatId), MessageId(serverId(4))), c.keptOther);
  }
}

TEST(DirectTopicChat, OnlyNewMessagesOfThisTopicReload) {
  DirectWindow w;
  w.topics.add({.id = 1, .senderUserId = w.person(0), .order = 20});
  w.topics.addMessage(1, {.id = serverId(1), .date = kMarch4Noon, .text = "hi"});
  DirectTopicChatScreen* screen = w.openChat(1);
  ASSERT_TRUE(screen->messages());
  // Counted after the opening load, so that any rise below comes from a message that arrived.
  const int loads = w.historyRequests();
  w.arrive(w.topics.message(2, {.id = serverId(5), .text = "another topic"}));
  // Belongs to another chat altogether, while the message before it was in the right chat but in
  // another topic. Neither may cause a load.
  Json elsewhere = si::message(
      {.id = serverId(6), .chatId = w.pickChat("chatTypeBasicGroup"), .senderUserId = w.person(1), .text = "x"});
  w.arrive(elsewhere);
  EXPECT_EQ(w.historyRequests(), loads);
  w.topics.addMessage(1, {.id = serverId(7), .date = kMarch5Ten, .text = "new here"});
  w.arrive(w.topics.messages(1).back());
  EXPECT_EQ(w.historyRequests(), loads + 1);
  EXPECT_EQ(w.shownIds(*screen).front(), serverId(7));
}

TEST(DirectTopicChat, TheReplyFieldKeepsItsTextUntilTheMessageIsSent) {
  DirectWindow w;
  w.topics.add({.id = 1, .senderUserId = w.person(0), .order = 20});
  DirectTopicChatScreen* screen = w.openChat(1);
  // Blank text is not sent, and the field is left exactly as it was, spaces included.
  screen->field()->setPlainText(QStringLiteral("   "));
  spawn(screen->send(), "send");
  w.settle(2);
  EXPECT_TRUE(w.sent("sendMessage").empty());
  EXPECT_EQ(screen->field()->toPlainText(), QStringLiteral("   "));

  // once() uses the failure up on the next send, so the retry further down is not refused by it.
  w.td.standIn().on("sendMessage").fail(400, "CHAT_WRITE_FORBIDDEN").once();
  screen->field()->setPlainText(QStringLiteral("Hello there"));
  spawn(screen->send(), "send");
  w.settle(2);
  ASSERT_EQ(w.sent("sendMessage").size(), 1u);
  EXPECT_EQ(screen->field()->toPlainText(), QStringLiteral("Hello there"));
  EXPECT_FALSE(w.snacks->currentText().isEmpty());

  w.td.standIn()
      .on("sendMessage")
      .answer(w.topics.message(1, {.id = serverId(9), .outgoing = true, .text = "Hello there"}));
  // The text is not typed again: the retry sends what the field kept after the failure.
  spawn(screen->send(), "send");
  w.settle(2);
  const auto sent = w.sent("sendMessage");
  ASSERT_EQ(sent.size(), 2u);
  // The topic goes inside the request's topic_id object, not as a plain number.
  EXPECT_EQ(int64Of(sent[1].request["topic_id"]["direct_messages_chat_topic_id"]), 1);
  EXPECT_EQ(sent[1].request["input_message_content"]["text"].value("text", ""), "Hello there");
  EXPECT_TRUE(screen->field()->toPlainText().isEmpty());
}

TEST(DirectTopicChat, SuggestedPostActionsSendWhatThePostNeeds) {
  DirectWindow w;
  w.topics.add({.id = 1, .senderUserId = w.person(0), .order = 20});
  w.topics.addMessage(
      1, {.id = serverId(1), .text = "post, dated", .suggestedPost = DirectTopics::suggestedPost(100, kMarch6Nine)});
  w.topics.addMessage(1,
                      {.id = serverId(2), .text = "post, undated", .suggestedPost = DirectTopics::suggestedPost(0, 0)});
  // An offer is answered with a message, so one of the posts serves as the reply.
  w.td.standIn().on("addOffer").answer(w.topics.messages(1).back());
  DirectTopicChatScreen* screen = w.openChat(1);
  const auto run = [&](std::int64_t id, const char* action) {
    // Started and not waited for, because offering and declining stop at a prompt that the test
    // answers afterwards.
    spawn(screen->act(id, QString::fromLatin1(action)), "act");
    w.settle(3);
  };
  run(serverId(1), "accept");
  const std::int64_t now = w.td.clock.wallMs() / 1000;
  run(serverId(2), "accept");
  const auto approved = w.sent("approveSuggestedPost");
  ASSERT_EQ(approved.size(), 2u);
  // The dated post already has its time, so 0 is sent; the undated one needs a date in the request
  // and gets one a minute ahead.
  EXPECT_EQ(int64Of(approved[0].request["send_date"]), 0);
  EXPECT_EQ(int64Of(approved[1].request["send_date"]), now + 60);

  struct Offer {
    const char* typed;
    std::int64_t stars;  // 0: no price
  };
  // Zero and a negative number are both accepted as an offer without a price, whereas 250 becomes
  // a price in stars.
  for (const Offer& offer : {Offer{"0", 0}, Offer{"-5", 0}, Offer{"250", 250}}) {
    // Requests pile up over the loop, so each offer is checked by the growth of the list and by
    // its last entry.
    const std::size_t before = w.sent("addOffer").size();
    run(serverId(2), "offer");
    w.answerPrompt(QString::fromLatin1(offer.typed));
    const auto offers = w.sent("addOffer");
    ASSERT_EQ(offers.size(), before + 1) << offer.typed;
    const Json info = offers.back().request["options"]["suggested_post_info"];
    if (offer.stars == 0) {
      EXPECT_TRUE(info["price"].is_null()) << offer.typed;
    } else {
      EXPECT_EQ(info["price"].value("@type", ""), "suggestedPostPriceStar");
      EXPECT_EQ(int64Of(info["price"]["star_count"]), offer.stars);
    }
  }
  // Not a whole number: no offer.
  const std::size_t before = w.sent("addOffer").size();
  run(serverId(2), "offer");
  w.answerPrompt(QStringLiteral("many"));
  EXPECT_EQ(w.sent("addOffer").size(), before);

  run(serverId(1), "decline");
  w.answerPrompt(QStringLiteral("  too late  "));
  const auto declined = w.sent("declineSuggestedPost");
  ASSERT_EQ(declined.size(), 1u);
  // The spaces typed around the comment are trimmed before it is sent.
  EXPECT_EQ(declined[0].request.value("comment", ""), "too late");
}

TEST(DirectTopicChat, GoingToADayAsksItsLastSecondAndTheFoundMessageStaysHighlighted) {
  DirectWindow w;
  w.topics.add({.id = 1, .senderUserId = w.person(0), .order = 20});
  // One message an hour from 13:00 of 2 March to 4:00 of 4 March. Numbers 36 to 40 already fall on
  // 4 March, so the day asked for is not the end of the history.
  for (int i = 1; i <= 40; ++i) {
    w.topics.addMessage(1, {.id = serverId(i), .date = kMarch2Noon + i * 3'600, .text = "m" + std::to_string(i)});
  }
  DirectTopicChatScreen* screen = w.openChat(1);
  spawn(screen->goToDate(), "date");
  w.settle(3);
  auto* calendar = w.shown<QCalendarWidget>(QStringLiteral("date_calendar"));
  ASSERT_NE(calendar, nullptr);
  calendar->setSelectedDate(QDate(2023, 3, 3));
  w.confirmDialog();
  const auto asked = w.sent("getDirectMessagesChatTopicMessageByDate");
  ASSERT_EQ(asked.size(), 1u);
  // Midnight plus 86'399 seconds is 23:59:59 of the same day, so the whole day counts when the
  // last message up to that moment is looked up.
  const std::int64_t day3LastSecond = kMarch3Midnight + 86'399;
  EXPECT_EQ(int64Of(asked[0].request["date"]), day3LastSecond);
  // The last message of 3 March: 2 March noon + 35 hours is 3 March 23:00.
  ASSERT_EQ(screen->highlightId(), serverId(35));
  const auto around = w.sent("getDirectMessagesChatTopicHistory").back().request;
  EXPECT_EQ(int64Of(around["from_message_id"]), serverId(35));
  // A negative offset makes TDLib include messages newer than the one named, so the found message
  // is shown with what follows it and not at the very end.
  EXPECT_EQ(around.value("offset", 0), -20);
  // A new message reloads the newest page; the found message keeps its highlight.
  w.topics.addMessage(1, {.id = serverId(41), .date = kMarch6Nine, .text = "new"});
  w.arrive(w.topics.messages(1).back());
  EXPECT_EQ(screen->highlightId(), serverId(35));
  // The highlight is of use only while its message is in the list, so the reloaded page must still
  // contain it.
  const auto ids = w.shownIds(*screen);
  EXPECT_NE(std::find(ids.begin(), ids.end(), serverId(35)), ids.end());
}

TEST(DirectTopicChat, OnlyTheLoadStartedLastDecidesTheList) {
  DirectWindow w;
  w.topics.add({.id = 1, .senderUserId = w.person(0), .order = 20});
  for (int i = 1; i <= 30; ++i) w.topics.addMessage(1, {.id = serverId(i), .date = kMarch2Noon + i * 60, .text = "m"});
  DirectTopicChatScreen* screen = w.openChat(1);
  // Both loads are held, then answered in reverse order.
  w.td.standIn().handle("getDirectMessagesChatTopicHistory",
                        [](int, const Json&) -> std::optional<Json> { return std::nullopt; });
  // From here on history requests stay open until the test replies to them, which lets it choose
  // the order of the answers.
  w.td.standIn().on("getDirectMessagesChatTopicHistory").hold();
  // Starts first and asks for the page from message 10; the load of the newest page starts second
  // and is the one that must win.
  spawn(screen->load(serverId(10), 0), "older");
  w.settle(2);
  spawn(screen->load(), "newest");
  w.settle(2);
  const auto held = w.sent("getDirectMessagesChatTopicHistory");
  // The list also has the load made on opening, so the two held requests are taken from its end.
  ASSERT_GE(held.size(), 2u);
  const auto& older = held[held.size() - 2];
  const auto& newest = held.back();
  w.td.standIn().reply(newest, w.topics.page(newest.request));
  w.settle(2);
  // The answer to the older load comes last. If the screen took whichever answer arrived last,
  // this page would replace the newest one and message 30 would no longer be in front.
  w.td.standIn().reply(older, w.topics.page(older.request));
  w.settle(2);
  EXPECT_EQ(w.shownIds(*screen).front(), serverId(30));
}

}  // namespace
}  // namespace norvel::testing
