#include "fixtures/saved_topics.h"

#include "app/features/chat/chat_menu_window.h"
#include "app/features/chat/saved_topics_screen.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/sheet_row.h"
#include "tdlib_ex/td_api.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using fixtures::SavedTopics;

// Local times, as the date pickers read them (the zone is the process's).
std::int64_t localSeconds(QDate day, QTime time) { return QDateTime(day, time).toSecsSinceEpoch(); }

// The home fixture's Saved Messages with topics the stand-in plays.
struct SavedWindow : MenuWindow {
  // The inherited home fixture is built before this member, so the own user id is already known
  // here.
  SavedTopics saved{home.myId()};

  // The requests that change topics or tags get a plain ok. A test of an edit therefore only has
  // to look at what was sent and at what the screen does next.
  SavedWindow() {
    for (const char* type :
         {"toggleSavedMessagesTopicIsPinned", "setPinnedSavedMessagesTopics", "deleteSavedMessagesTopicMessagesByDate",
          "deleteSavedMessagesTopicHistory", "setSavedMessagesTagLabel"}) {
      td.standIn().on(type).answer(si::ok());
    }
  }
  // Topics must be added to `saved` before this call, since the screen starts loading as soon as
  // it is shown. The push is spawned, not awaited, because it ends only when the page closes.
  SavedTopicsScreen* openTopics() {
    saved.install(td.standIn());
    auto* screen = new SavedTopicsScreen(*container);
    show(new QWidget);
    result = std::nullopt;
    spawn(pushed(screen), "saved topics");
    settle();
    return screen;
  }
  // Waits until the page is closed and keeps the value it closed with. `closed` is a separate flag
  // because `result` is also empty while the page is still open.
  QCoro::Task<void> pushed(QWidget* page) {
    auto showing = navigator->push<qint64>(page);
    result = co_await showing;
    closed = true;
  }
  // Opens the message list directly, without going through the topic list. The topic object is
  // decoded from the fixture's JSON, so it needs no entry among the listed topics, only messages
  // and tags stored under the same topic id.
  SavedTopicMessagesScreen* openMessages(std::int64_t topicId) {
    saved.install(td.standIn());
    const auto topic = decodeAs<td_api::SavedMessagesTopic>(saved.topic({.id = topicId, .order = 1}));
    show(new QWidget);
    auto* screen = new SavedTopicMessagesScreen(*container, topic, QStringLiteral("Notes"));
    spawn(pushed(screen), "saved messages");
    settle();
    return screen;
  }
  std::optional<qint64> result;
  bool closed = false;
};

// An origin chat gives its cached title, and a chat id the account does not know gives an empty
// string instead of falling back to another name. Without an origin chat, a hidden author has its
// own text and anything else counts as the user's notes.
TEST(SavedTopicTitle, NamesTheChatTheHiddenAuthorsOrTheOwnNotes) {
  SavedWindow w;
  const std::int64_t cached = w.pickChat("chatTypeBasicGroup");
  const Strings strings = w.scope->strings();
  const auto title = [&](const fixtures::SavedTopicSpec& shape) {
    return savedTopicTitle(*decodeAs<td_api::SavedMessagesTopic>(w.saved.topic(shape)), *w.account, strings);
  };
  EXPECT_EQ(title({.id = 1, .fromChatId = cached}), QString::fromStdString(w.account->chats.value(cached)->title));
  EXPECT_EQ(title({.id = 2, .fromChatId = 987'654'321}), QString());
  EXPECT_EQ(title({.id = 3, .authorHidden = true}), strings.t(u"saved_author_hidden"));
  EXPECT_EQ(title({.id = 4}), strings.t(u"saved_my_notes"));
}

// Orders 90, 80, 70 and 50 put the topics in the sequence 4, 5, 3, 2. Topic 1 has order 0 and is
// left out although it is pinned.
TEST(SavedTopicsScreen, ListsByOrderLeavesOutOrderZeroAndOffersOnlyListedPinnedOnes) {
  SavedWindow w;
  w.saved.add({.id = 1, .pinned = true, .order = 0});
  w.saved.add({.id = 2, .authorHidden = true, .pinned = true, .order = 50});
  w.saved.add({.id = 3, .fromChatId = w.pickChat("chatTypeBasicGroup"), .order = 70});
  w.saved.add({.id = 4, .fromChatId = w.pickChat("chatTypeBasicGroup", 1), .pinned = true, .order = 90});
  w.saved.add({.id = 5, .fromChatId = w.pickChat("chatTypeBasicGroup", 2), .pinned = true, .order = 80});
  SavedTopicsScreen* screen = w.openTopics();
  EXPECT_EQ(screen->shownTopics(), (std::vector<std::int64_t>{4, 5, 3, 2}));
  EXPECT_FALSE(screen->loading());
  spawn(screen->reorderPinned(), "order");
  w.settle(3);
  // The dialog holds three rows, 4, 5 and 2: topic 3 is listed but not pinned, and topic 1 is
  // pinned but not listed.
  auto* rows = w.shown<QListView>(QStringLiteral("pinned_rows"));
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->model()->rowCount(), 3);
  // The first dragged below the last.
  ASSERT_TRUE(rows->model()->moveRows({}, 0, 1, {}, 3));
  w.settle(2);
  // Qt counts the destination of a row move before the move, so 3 means behind the last row. 4, 5,
  // 2 becomes 5, 2, 4, and one request carries the whole new order.
  const auto sent = w.sent("setPinnedSavedMessagesTopics");
  ASSERT_EQ(sent.size(), 1u);
  std::vector<std::int64_t> ids;
  for (const Json& id : sent[0].request["saved_messages_topic_ids"]) ids.push_back(int64Of(id));
  EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 2, 4}));
}

TEST(SavedTopicsScreen, ADeletedTopicGoesAtOnceAndADayRangeRunsFromMidnightToItsLastSecond) {
  SavedWindow w;
  w.saved.add({.id = 1, .order = 20});
  w.saved.add({.id = 2, .authorHidden = true, .order = 10});
  SavedTopicsScreen* screen = w.openTopics();
  spawn(screen->showMenu(2), "menu");
  w.settle(3);
  w.tap(QStringLiteral("delete"));
  EXPECT_EQ(MenuWindow::titleOf(w.dialog()), w.scope->strings().t(u"saved_author_hidden"));
  EXPECT_EQ(MenuWindow::bodyOf(w.dialog()), w.scope->strings().t(u"saved_topic_delete_hint"));
  w.confirmDialog();
  ASSERT_EQ(w.sent("deleteSavedMessagesTopicHistory").size(), 1u);
  EXPECT_EQ(int64Of(w.sent("deleteSavedMessagesTopicHistory")[0].request["saved_messages_topic_id"]), 2);
  // The test itself sends no update about the removed topic; after the confirmed deletion only
  // topic 1 may be left in the list.
  w.settle();
  EXPECT_EQ(screen->shownTopics(), (std::vector<std::int64_t>{1}));

  spawn(screen->showMenu(1), "menu");
  w.settle(3);
  w.tap(QStringLiteral("by_date"));
  auto* calendar = w.shown<QCalendarWidget>(QStringLiteral("date_calendar"));
  ASSERT_NE(calendar, nullptr);
  // Setting the date does not emit clicked, which QCalendarWidget sends for mouse clicks only, so
  // the signal is emitted by hand. One clicked day serves as both ends of the range.
  calendar->setSelectedDate(QDate(2023, 3, 12));
  Q_EMIT calendar->clicked(QDate(2023, 3, 12));
  w.confirmDialog();
  w.confirmDialog();
  const auto sent = w.sent("deleteSavedMessagesTopicMessagesByDate");
  ASSERT_EQ(sent.size(), 1u);
  // Both ends are built from local wall times, not by adding 86,399 seconds to midnight. In zones
  // where clocks go forward on this day, as in most of the United States, it has 23 hours and such
  // a sum would end at 00:59:59 of the 13th.
  EXPECT_EQ(int64Of(sent[0].request["min_date"]), localSeconds(QDate(2023, 3, 12), QTime(0, 0)));
  EXPECT_EQ(int64Of(sent[0].request["max_date"]), localSeconds(QDate(2023, 3, 12), QTime(23, 59, 59)));
}

// No topic is added before opening. The load must be asked for once and not repeated, and its
// failure must look like an empty list, with no snack bar message.
TEST(SavedTopicsScreen, ALoadingThatFailsAtOnceShowsNothingHere) {
  SavedWindow w;
  SavedTopicsScreen* screen = w.openTopics();
  EXPECT_EQ(w.sent("loadSavedMessagesTopics").size(), 1u);
  EXPECT_TRUE(screen->emptyLabel()->isVisible());
  EXPECT_EQ(screen->emptyLabel()->text(), w.scope->strings().t(u"nothing_here"));
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
}

TEST(SavedTopicsScreen, AMessageChosenInATopicClosesBothWithItsId) {
  SavedWindow w;
  w.saved.add({.id = 1, .order = 20});
  w.saved.addMessage(1, {.id = serverId(4), .text = "four"});
  w.saved.addMessage(1, {.id = serverId(5), .text = "five"});
  SavedTopicsScreen* screen = w.openTopics();
  spawn(screen->open(1), "open");
  w.settle();
  auto* messages = w.route<SavedTopicMessagesScreen>();
  ASSERT_NE(messages, nullptr);
  ASSERT_TRUE(messages->messages());
  ASSERT_EQ(messages->messages()->size(), 2u);
  // The chosen id passes through two pages: the message list closes with it, and the topic list,
  // which was waiting for that page, closes with the same id. `closed` and `result` belong to the
  // topic list's push.
  messages->choose(serverId(4));
  w.settle();
  EXPECT_TRUE(w.closed);
  EXPECT_EQ(w.result, serverId(4));
  EXPECT_EQ(w.route<SavedTopicMessagesScreen>(), nullptr);
  EXPECT_EQ(w.route<SavedTopicsScreen>(), nullptr);
}

TEST(SavedTopicMessages, ATagSearchesWithTheQueryAsItStandsAndRenamesSendTheTrimmedLabel) {
  SavedWindow w;
  w.saved.addMessage(7, {.id = serverId(1), .text = "plain"});
  w.saved.addMessage(7, {.id = serverId(2), .text = "tagged", .tag = "🔥"});
  w.saved.addTag(7, "🔥", "", 1);
  w.saved.addTag(7, "❤", "Family photos from the summer holidays at the lake", 4);
  SavedTopicMessagesScreen* screen = w.openMessages(7);
  ASSERT_EQ(screen->tags().size(), 2u);
  EXPECT_EQ(screen->chip(1)->text(), QStringLiteral("❤ Family photos from the summer holidays at the lake 4"));
  screen->toggleTag(0);
  w.settle(2);
  const auto searched = w.sent("searchSavedMessages");
  ASSERT_EQ(searched.size(), 1u);
  // The fallback "x" makes a missing query field fail the check, so an empty query has to be sent
  // explicitly. The label check further down works the same way.
  EXPECT_EQ(searched[0].request.value("query", "x"), "");
  EXPECT_EQ(searched[0].request["tag"].value("emoji", ""), "🔥");
  ASSERT_EQ(screen->messages()->size(), 1u);
  EXPECT_TRUE(screen->chip(0)->isChecked());

  // The tag loads are counted before the rename, so that exactly one more afterwards shows the
  // tags being read again. The prompt starts with the present label, and an answer of blanks is
  // trimmed to an empty one.
  const std::size_t tagLoads = w.sent("getSavedMessagesTags").size();
  spawn(screen->renameTag(1), "rename");
  w.settle(2);
  EXPECT_EQ(w.promptText(), QStringLiteral("Family photos from the summer holidays at the lake"));
  w.answerPrompt(QStringLiteral("   "));
  const auto renamed = w.sent("setSavedMessagesTagLabel");
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].request.value("label", "x"), "");
  EXPECT_EQ(w.sent("getSavedMessagesTags").size(), tagLoads + 1);
}

TEST(SavedTopicMessages, TheCurrentChipsResultsWinOverAnEarlierSearchAnsweredLater) {
  SavedWindow w;
  w.saved.addMessage(7, {.id = serverId(1), .text = "one", .tag = "🔥"});
  w.saved.addMessage(7, {.id = serverId(2), .text = "two", .tag = "❤"});
  w.saved.addTag(7, "🔥", "", 1);
  w.saved.addTag(7, "❤", "", 1);
  SavedTopicMessagesScreen* screen = w.openMessages(7);
  // This handler gives no answer, which leaves both searches to the hold below. They stay open
  // until the test replies to each by hand.
  w.td.standIn().handle("searchSavedMessages", [](int, const Json&) -> std::optional<Json> { return std::nullopt; });
  w.td.standIn().on("searchSavedMessages").hold();
  screen->toggleTag(0);
  w.settle(2);
  screen->toggleTag(1);
  w.settle(2);
  const auto held = w.sent("searchSavedMessages");
  ASSERT_EQ(held.size(), 2u);
  // The second search is answered first and the first one last. If the screen took whatever reply
  // came latest, it would show message 1 while the second chip is checked.
  w.td.standIn().reply(held[1], w.saved.answer(held[1].request));
  w.settle(2);
  w.td.standIn().reply(held[0], w.saved.answer(held[0].request));
  w.settle(2);
  ASSERT_EQ(screen->messages()->size(), 1u);
  EXPECT_EQ(screen->messages()->front()->id, serverId(2));
  EXPECT_TRUE(screen->chip(1)->isChecked());
  EXPECT_FALSE(screen->chip(0)->isChecked());
}

TEST(SavedTopicMessages, GoingToADayAsksItsLastSecondAndClosesWithTheFoundId) {
  SavedWindow w;
  // The messages lie exactly one day apart, at 18:00 on the fifth and 86,400 seconds later. Asking
  // for the last second of the fifth takes in the first message and not the second, whereas asking
  // for midnight would miss both.
  const std::int32_t fifth = static_cast<std::int32_t>(localSeconds(QDate(2023, 3, 5), QTime(18, 0)));
  w.saved.addMessage(7, {.id = serverId(1), .date = fifth, .text = "on the fifth"});
  w.saved.addMessage(7, {.id = serverId(2), .date = fifth + 86'400, .text = "on the sixth"});
  SavedTopicMessagesScreen* screen = w.openMessages(7);
  spawn(screen->goToDate(), "date");
  w.settle(3);
  auto* calendar = w.shown<QCalendarWidget>(QStringLiteral("date_calendar"));
  ASSERT_NE(calendar, nullptr);
  calendar->setSelectedDate(QDate(2023, 3, 5));
  w.confirmDialog();
  const auto asked = w.sent("getSavedMessagesTopicMessageByDate");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(int64Of(asked[0].request["date"]), localSeconds(QDate(2023, 3, 5), QTime(23, 59, 59)));
  EXPECT_TRUE(w.closed);
  EXPECT_EQ(w.result, serverId(1));
}

}  // namespace
}  // namespace norvel::testing
