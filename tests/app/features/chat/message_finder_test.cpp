#include "app/core/async/task_helpers.h"
#include "app/core/formatters/date_patterns.h"
#include "app/features/chat/chat_menu_actions.h"
#include "app/features/chat/found_message_rows.h"
#include "app/features/chat/message_finder_window.h"
#include "app/routes/chat.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/snack_bar_host.h"
#include "tdlib_ex/td_api.h"

#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <type_traits>

namespace norvel::testing {
namespace {

// A found message's row id comes from the chat's id and the message's, in that order.
static_assert(std::is_invocable_v<decltype(&chatMessageRowId), ChatId, MessageId>);
static_assert(!std::is_invocable_v<decltype(&chatMessageRowId), MessageId, ChatId>);
static_assert(!std::is_invocable_v<decltype(&chatMessageRowId), std::int64_t, std::int64_t>);

// ---- search ---------------------------------------------------------------------------------

struct SearchCase : FinderWindow {
  std::int64_t chat = 0;
  ChatSearchScreen* screen = nullptr;

  SearchCase() {
    chat = pickChat("chatTypeBasicGroup");
    fill(chat, 30, person(0));
    installHistory();
    screen = pushPage(new ChatSearchScreen(*container, chat));
  }
  // Sets the field's text as typing does.
  void type(const QString& text) {
    screen->field()->setText(text);
    pump();
  }
  std::vector<std::string> queries() const {
    std::vector<std::string> out;
    for (const auto& r : sent("searchChatMessages")) out.push_back(r.request.value("query", ""));
    return out;
  }
};

// Keys in quick succession make one request, a full pause after the last one, for the text
// then in the field; the request asks for 100 results from the newest, with no filter.
TEST(ChatSearch, QuickKeysSendOneRequestAPauseAfterTheLast) {
  SearchCase w;
  w.type("m");
  w.advance(200);
  w.type("me");
  w.advance(200);
  w.type("mes");
  w.advance(349);
  EXPECT_TRUE(w.queries().empty()) << "nothing before the pause after the last key ended";
  EXPECT_TRUE(w.screen->searchPending());
  w.advance(1);
  ASSERT_EQ(w.queries(), std::vector<std::string>{"mes"});
  const Json request = w.sent("searchChatMessages").front().request;
  EXPECT_EQ(int64Of(request["chat_id"]), w.chat);
  EXPECT_EQ(request.value("limit", 0), 100);
  EXPECT_EQ(int64Of(request["from_message_id"]), 0);
  EXPECT_EQ(request.value("offset", -1), 0);
  EXPECT_TRUE(!request.contains("filter") || request["filter"].is_null());
  w.pump();
  EXPECT_EQ(w.screen->shownIds().size(), 30u);
  EXPECT_EQ(w.screen->shownIds().front(), serverId(30)) << "in TDLib's order, newest first";
  EXPECT_FALSE(w.screen->busy());
}

// Clearing the field takes the results away a pause later without a request and leaves the
// body blank; blanks alone search nothing, while Enter searches the trimmed text at once.
TEST(ChatSearch, ClearedOrBlankFieldSendsNothingAndEnterSearchesAtOnce) {
  SearchCase w;
  w.type("message 1");
  w.advance(350);
  ASSERT_FALSE(w.screen->shownIds().empty());
  w.type("");
  w.advance(349);
  EXPECT_FALSE(w.screen->shownIds().empty()) << "the results stay until the pause ended";
  w.advance(1);
  EXPECT_TRUE(w.screen->shownIds().empty());
  EXPECT_EQ(w.queries().size(), 1u);
  EXPECT_TRUE(w.screen->bodyText().isEmpty());

  w.type("   ");
  w.advance(400);
  EXPECT_EQ(w.queries().size(), 1u) << "blanks are an empty query";
  EXPECT_TRUE(w.screen->bodyText().isEmpty());
  w.screen->field()->setText("  message 2  ");
  QTest::keyClick(w.screen->field(), Qt::Key_Return);
  w.pump();
  EXPECT_EQ(w.queries().back(), "message 2") << "Enter searches without waiting";
  EXPECT_EQ(w.queries().size(), 2u);
  w.advance(400);
  EXPECT_EQ(w.queries().size(), 2u) << "the pause the typing started was cut short by Enter";
}

// An answer for a text no longer in the field is dropped; the answer for the text in the field
// is shown.
TEST(ChatSearch, AnAnswerForAnOlderQueryIsNotShown) {
  SearchCase w;
  w.holdSearches = true;
  w.type("message 2");
  w.advance(350);
  w.type("message 3");
  w.advance(350);
  const auto held = w.sent("searchChatMessages");
  ASSERT_EQ(held.size(), 2u);
  EXPECT_TRUE(w.screen->busy());
  // The newer answer first, then the older one: only the field's query stays shown.
  w.td.standIn().reply(held[1], w.found(held[1].request));
  w.pump();
  const auto shown = w.screen->shownIds();
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(w.screen->busy()) << "the older search still runs";
  w.td.standIn().reply(held[0], w.found(held[0].request));
  w.pump();
  EXPECT_EQ(w.screen->shownIds(), shown);
  EXPECT_FALSE(w.screen->busy());

  // And an older answer arriving while nothing has been shown for the new text.
  w.type("message 1");
  w.advance(350);
  w.type("message 29");
  const auto later = w.sent("searchChatMessages");
  w.td.standIn().reply(later.back(), w.found(later.back().request));
  w.pump();
  EXPECT_EQ(w.screen->shownIds(), shown) << "the answer for \"message 1\" is not for the text in the field";
}

// "nothing_found" appears once a search for the field's text ended empty, not while it runs;
// a failure shows the error and leaves no row of another query under the new text.
TEST(ChatSearch, NothingFoundAfterTheSearchAndAFailureLeavesNoStaleRows) {
  SearchCase w;
  const Strings strings = stringsOf(w.screen);
  w.holdSearches = true;
  w.type("no such words");
  w.advance(350);
  EXPECT_TRUE(w.screen->bodyText().isEmpty()) << "nothing is claimed while the search runs";
  const auto held = w.sent("searchChatMessages");
  ASSERT_EQ(held.size(), 1u);
  w.td.standIn().reply(held[0], w.found(held[0].request));
  w.pump();
  EXPECT_EQ(w.screen->bodyText(), strings.t(u"nothing_found"));

  w.holdSearches = false;
  w.type("message");
  w.advance(350);
  ASSERT_EQ(w.screen->shownIds().size(), 30u);
  w.searchFailure = "QUERY_TOO_SHORT";
  w.type("message 7");
  w.advance(350);
  EXPECT_TRUE(w.screen->shownIds().empty()) << "the rows of \"message\" are gone under \"message 7\"";
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the failure is shown";
  EXPECT_TRUE(w.screen->bodyText().isEmpty()) << "no \"nothing_found\" for a search that failed";
  EXPECT_FALSE(w.screen->busy());
}

// A tap on a result closes the page with its id; a page closed with a search pending sends
// nothing later.
TEST(ChatSearch, ATapReturnsTheIdAndClosingStopsThePause) {
  SearchCase w;
  w.type("message 12");
  w.advance(350);
  ASSERT_EQ(w.screen->shownIds(), std::vector<std::int64_t>{serverId(12)});
  QPointer<ChatSearchScreen> screen(w.screen);
  std::optional<std::int64_t> result;
  // A second page over the first, as the chat menu pushes it, awaited for its id.
  auto* second = new ChatSearchScreen(*w.container, w.chat);
  spawn(
      [](Navigator* navigator, QWidget* page, std::optional<std::int64_t>* out) -> QCoro::Task<void> {
        auto pushing = navigator->push<qint64>(page);
        const auto id = co_await pushing;
        if (id) *out = *id;
      }(w.navigator, second, &result),
      "search page");
  w.settle(2);
  second->field()->setText("message 5");
  w.pump();
  w.advance(350);
  second->list()->model();
  ASSERT_EQ(second->shownIds(), std::vector<std::int64_t>{serverId(5)});
  const QRect row = second->list()->visualRect(second->list()->model()->index(0, 0));
  QTest::mouseClick(second->list()->viewport(), Qt::LeftButton, {}, row.center());
  w.settle(2);
  EXPECT_EQ(result, serverId(5));

  const std::size_t before = w.sent("searchChatMessages").size();
  w.screen->field()->setText("message 20");
  Navigator::close(w.screen);
  w.advance(400);
  EXPECT_EQ(w.sent("searchChatMessages").size(), before) << "a closed page searches nothing";
}

// ---- scheduled messages ---------------------------------------------------------------------

struct ScheduledCase : FinderWindow {
  std::int64_t chat = 0;
  ScheduledMessagesScreen* screen = nullptr;
  std::int64_t when = 0;

  ScheduledCase() {
    chat = privateChat(false).first;
    when = static_cast<std::int64_t>(QDateTime(QDate(2026, 3, 14), QTime(14, 5)).toSecsSinceEpoch());
  }
  void open() { screen = pushPage(new ScheduledMessagesScreen(*container, chat)); }
  ChatMenu* rowMenu() const { return route<ChatMenu>(); }
  int loads() const { return static_cast<int>(sent("getChatScheduledMessages").size()); }
};

// A message sent once the other side comes online reads "scheduled_when_online" and still
// offers all three actions; sending it now clears its scheduling state and loads again.
TEST(ScheduledMessages, WhenOnlineReadsSoAndOffersEveryAction) {
  ScheduledCase w;
  const Json online = w.schedule(w.chat, serverId(7), "see you", 0);
  w.schedule(w.chat, serverId(8), "later", w.when);
  w.open();
  ASSERT_EQ(w.screen->bodyState(), "list");
  const Strings strings = stringsOf(w.screen);
  const auto message = td_api::Message::fromJson(online);
  EXPECT_EQ(scheduledWhen(*message, strings), strings.t(u"scheduled_when_online"));

  // The button at the row's end opens the menu.
  const QRect row = w.screen->list()->visualRect(w.screen->list()->model()->index(0, 0));
  QTest::mouseClick(w.screen->list()->viewport(), Qt::LeftButton, {}, ScheduledMessageDelegate::menuRect(row).center());
  w.settle(2);
  ChatMenu* menu = w.rowMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->values(), scheduledMenuValues());
  EXPECT_EQ(scheduledMenuValues(), (QStringList{"now", "reschedule", "delete"}));
  const int loads = w.loads();
  menu->choose(QStringLiteral("now"));
  w.settle(3);
  const auto edits = w.sent("editMessageSchedulingState");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(int64Of(edits[0].request["message_id"]), serverId(7));
  EXPECT_TRUE(edits[0].request["scheduling_state"].is_null());
  EXPECT_EQ(w.loads(), loads + 1);
  ASSERT_TRUE(w.screen->messages().has_value());
  EXPECT_EQ(w.screen->messages()->size(), 1u);
}

// A time refused by the picker (here: dismissed) sends nothing and loads nothing; a chosen
// time moves the message.
TEST(ScheduledMessages, ARefusedTimeChangesNothing) {
  ScheduledCase w;
  const Json later = w.schedule(w.chat, serverId(8), "later", w.when);
  w.open();
  const int loads = w.loads();
  auto acting = w.screen->act(td_api::Message::fromJson(later), QStringLiteral("reschedule"));
  w.settle(2);
  DialogCard* card = w.dialog();
  ASSERT_NE(card, nullptr) << "the date step of the picker";
  ActionWindow::press(card, "cancel");
  w.settle(3);
  EXPECT_TRUE(w.sent("editMessageSchedulingState").empty());
  EXPECT_EQ(w.loads(), loads);
}

// Line breaks become blanks, and the title stops after two lines however long it runs.
TEST(ScheduledMessages, LineBreaksAreBlanksAndTheTitleStopsAtTwoLines) {
  ScheduledCase w;
  const Json lines = w.schedule(w.chat, serverId(1), "first line\nsecond line\r\nthird line", w.when);
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "word" + std::to_string(i) + (i % 5 == 4 ? "\n" : " ");
  w.schedule(w.chat, serverId(2), longText, w.when);
  w.schedule(w.chat, serverId(3), "short", w.when);
  w.open();
  const Strings strings = stringsOf(w.screen);
  EXPECT_EQ(scheduledTitle(*td_api::Message::fromJson(lines), *w.account, strings),
            QStringLiteral("first line second line third line"));
  QListView* list = w.screen->list();
  const int shortRow = list->sizeHintForRow(2);
  const int longRow = list->sizeHintForRow(1);
  EXPECT_GT(longRow, shortRow) << "a long title takes a second line";
  // The title of the short row in two lines' worth of text measures as the long one.
  const double line = std::ceil(QFontMetricsF(themeOf(w.screen).font(15)).height());
  EXPECT_EQ(longRow - shortRow, static_cast<int>(line)) << "no third line";
}

// The send time in each language's own order of "yMMMd" and "Hm", 24-hour.
TEST(ScheduledMessages, TheSendTimeInEachLanguage) {
  ScheduledCase w;
  const auto message = td_api::Message::fromJson(w.schedule(w.chat, serverId(1), "x", w.when));
  struct Case {
    const char* language;
    QStringList parts;
  };
  const Case cases[] = {
      {"en", {"Mar 14, 2026", "14:05"}},
      {"ru", {"14 мар", "2026", "14:05"}},
      {"uz", {"2026", "14:05"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const QString when = scheduledWhen(*message, Strings(QString::fromLatin1(c.language)));
    for (const QString& part : c.parts) EXPECT_TRUE(when.contains(part)) << when.toStdString();
    EXPECT_TRUE(when.endsWith(QStringLiteral(" 14:05"))) << "the time after the date: " << when.toStdString();
  }
}

// After the last scheduled message was sent now or deleted, the reload shows the empty view;
// deleting revokes for everyone without asking.
TEST(ScheduledMessages, TheLastOneGoneShowsTheEmptyView) {
  for (const char* action : {"now", "delete"}) {
    SCOPED_TRACE(action);
    ScheduledCase w;
    const Json only = w.schedule(w.chat, serverId(4), "only one", w.when);
    w.open();
    ASSERT_EQ(w.screen->bodyState(), "list");
    auto acting = w.screen->act(td_api::Message::fromJson(only), QString::fromLatin1(action));
    w.settle(3);
    EXPECT_EQ(w.dialog(), nullptr) << "no confirmation";
    EXPECT_EQ(w.screen->bodyState(), "empty");
    if (QString::fromLatin1(action) == u"delete") {
      const auto deletes = w.sent("deleteMessages");
      ASSERT_EQ(deletes.size(), 1u);
      EXPECT_TRUE(deletes[0].request.value("revoke", false));
      EXPECT_EQ(deletes[0].request["message_ids"].size(), 1u);
      EXPECT_EQ(int64Of(deletes[0].request["message_ids"][0]), serverId(4));
    }
  }
}

// A failed load puts the error's text in place of the list for the page's life; a later
// load that works does not take it away.
TEST(ScheduledMessages, AFailedLoadKeepsItsErrorText) {
  ScheduledCase w;
  w.schedule(w.chat, serverId(4), "one", w.when);
  w.td.standIn().handle("getChatScheduledMessages",
                        [](int, const Json&) -> std::optional<Json> { return si::error(400, "CHAT_NOT_FOUND"); });
  w.open();
  EXPECT_EQ(w.screen->bodyState(), "error");
  const QString text = w.screen->errorText();
  EXPECT_FALSE(text.isEmpty());
  EXPECT_EQ(text, errorText(w.screen,
                            std::make_exception_ptr(TdException(400, "CHAT_NOT_FOUND", "getChatScheduledMessages"))));
  w.script();
  w.screen->reload();
  w.settle(3);
  EXPECT_EQ(w.screen->bodyState(), "error");
  EXPECT_EQ(w.screen->errorText(), text);
}

// A pull past the top of the list loads again.
TEST(ScheduledMessages, APullAtTheTopLoadsAgain) {
  ScheduledCase w;
  w.schedule(w.chat, serverId(4), "one", w.when);
  w.open();
  const int loads = w.loads();
  QWidget* viewport = w.screen->list()->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 10));
  QTest::mouseMove(viewport, QPoint(100, 10 + PullRefresh::kThreshold + 4));
  EXPECT_TRUE(w.screen->refresher()->refreshing());
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 10 + PullRefresh::kThreshold + 4));
  w.settle(3);
  EXPECT_EQ(w.loads(), loads + 1);
  EXPECT_FALSE(w.screen->refresher()->refreshing());
}

// ---- marked messages ------------------------------------------------------------------------

struct MarkedCase : FinderWindow {
  std::int64_t a = 0;
  std::int64_t b = 0;
  MarkedCase() {
    a = pickChat("chatTypeBasicGroup");
    b = privateChat(false).first;
    fill(a, 20, person(0));
    fill(b, 20, person(1));
    installHistory();
  }
  MarkedMessagesScreen* open(std::optional<std::int64_t> chatId, QSize size = {480, 800}) {
    return pushPage(new MarkedMessagesScreen(*container, chatId), size);
  }
  std::vector<std::vector<std::int64_t>> batches() const {
    std::vector<std::vector<std::int64_t>> out;
    for (const auto& r : sent("getMessages")) {
      std::vector<std::int64_t> ids{int64Of(r.request["chat_id"])};
      for (const Json& id : r.request["message_ids"]) ids.push_back(int64Of(id));
      out.push_back(std::move(ids));
    }
    return out;
  }
  static QString subtitle(MarkedMessagesScreen* screen, int row) {
    return screen->delegate()->subtitleOf(screen->model()->rowAt(row), screen);
  }
};

// A message deleted since it was marked reads "deleted_message" (TDLib answers a null for it,
// which fails the whole answer to decode: the others are then asked on their own and still
// show) and its star still unmarks it.
TEST(MarkedMessages, ADeletedMessageSaysSoAndCanBeUnmarked) {
  MarkedCase w;
  w.marks().toggle(w.a, serverId(3));
  w.marks().toggle(w.a, serverId(99));  // never in the history
  auto* screen = w.open(std::nullopt);
  ASSERT_EQ(screen->model()->rowCount(), 2);
  EXPECT_EQ(MarkedCase::subtitle(screen, 0), stringsOf(screen).t(u"deleted_message"));
  EXPECT_EQ(MarkedCase::subtitle(screen, 1), QStringLiteral("message 3"));
  const QRect row = screen->list()->visualRect(screen->model()->index(0, 0));
  QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, MarkedMessageDelegate::starRect(row).center());
  w.settle(2);
  EXPECT_FALSE(w.marks().isMarked(w.a, serverId(99)));
  ASSERT_EQ(screen->model()->rowCount(), 1);
  EXPECT_EQ(screen->model()->rowAt(0).messageId, serverId(3));
}

// Three marks of one chat and one of another: one GetMessages per chat, the first with its
// three ids in list order (newest mark first); unmarking one fetches that chat again under its
// new key and leaves the other chat's batch alone.
TEST(MarkedMessages, OneRequestPerChatWithTheIdsInListOrder) {
  MarkedCase w;
  w.marks().toggle(w.a, serverId(5));
  w.marks().toggle(w.b, serverId(2));
  w.marks().toggle(w.a, serverId(9));
  w.marks().toggle(w.a, serverId(1));
  auto* screen = w.open(std::nullopt);
  const auto batches = w.batches();
  ASSERT_EQ(batches.size(), 2u);
  std::map<std::int64_t, std::vector<std::int64_t>> byChat;
  for (const auto& batch : batches) byChat[batch[0]] = {batch.begin() + 1, batch.end()};
  EXPECT_EQ(byChat[w.a], (std::vector<std::int64_t>{serverId(1), serverId(9), serverId(5)}));
  EXPECT_EQ(byChat[w.b], std::vector<std::int64_t>{serverId(2)});
  EXPECT_EQ(MarkedCase::subtitle(screen, 0), QStringLiteral("message 1"));

  screen->unmark(w.a, serverId(9));
  w.settle(2);
  const auto after = w.batches();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after.back(), (std::vector<std::int64_t>{w.a, serverId(1), serverId(5)}));
  EXPECT_EQ(screen->watchedBatches().size(), 2u) << "the old key of the chat is let go";
}

// A chat the account does not hold shows an empty title; its batch failing makes every row of
// it read "deleted_message".
TEST(MarkedMessages, AnUnknownChatWithAFailedBatch) {
  MarkedCase w;
  const std::int64_t unknown = -1009999;
  ASSERT_EQ(w.account->chats.value(unknown), nullptr);
  w.td.standIn().handle("getMessages", [&w, unknown](int, const Json& request) -> std::optional<Json> {
    if (int64Of(request["chat_id"]) == unknown) return si::error(400, "CHAT_NOT_FOUND");
    return std::nullopt;
  });
  w.marks().toggle(unknown, serverId(1));
  w.marks().toggle(unknown, serverId(2));
  auto* screen = w.open(std::nullopt);
  ASSERT_EQ(screen->model()->rowCount(), 2);
  for (int row = 0; row < 2; ++row) {
    EXPECT_TRUE(screen->delegate()->titleOf(screen->model()->rowAt(row), screen).isEmpty());
    EXPECT_EQ(MarkedCase::subtitle(screen, row), stringsOf(screen).t(u"deleted_message"));
  }
}

// The page of one chat lists only its marks; unmarking the last leaves "marked_empty".
TEST(MarkedMessages, UnmarkingTheLastOfTheChatLeavesTheEmptyText) {
  MarkedCase w;
  w.marks().toggle(w.a, serverId(4));
  w.marks().toggle(w.b, serverId(6));
  auto* screen = w.open(w.a);
  ASSERT_EQ(screen->model()->rowCount(), 1);
  EXPECT_TRUE(screen->emptyText().isEmpty());
  screen->unmark(w.a, serverId(4));
  w.settle(2);
  EXPECT_EQ(screen->model()->rowCount(), 0);
  EXPECT_EQ(screen->emptyText(), stringsOf(screen).t(u"marked_empty"));
  EXPECT_TRUE(w.marks().isMarked(w.b, serverId(6))) << "the other chat keeps its mark";
}

// Every chat's marks, the newest mark first; a tap opens the chat at the message.
TEST(MarkedMessages, AllChatsNewestFirstAndATapOpensTheChatThere) {
  MarkedCase w;
  w.marks().toggle(w.a, serverId(3));
  w.marks().toggle(w.b, serverId(8));
  auto* screen = w.open(std::nullopt);
  ASSERT_EQ(screen->model()->rowCount(), 2);
  EXPECT_EQ(screen->model()->rowAt(0).chatId, w.b);
  EXPECT_EQ(screen->model()->rowAt(1).chatId, w.a);
  const QRect row = screen->list()->visualRect(screen->model()->index(1, 0));
  QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, row.center());
  w.settle();
  auto* chat = w.route<ChatScreen>();
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->chatId(), ChatId(w.a));
  EXPECT_EQ(chat->highlightId(), MessageId(serverId(3)));
  EXPECT_TRUE(isStillShown(screen)) << "the list of all chats stays under the chat";
}

// From the chat menu of a chat: a tap closes the page, and the chat jumps to the message and
// highlights it; the search entry does the same with a result.
TEST(MarkedMessages, FromTheChatMenuATapJumpsTheChat) {
  MarkedCase w;
  w.marks().toggle(w.a, serverId(2));
  w.marks().toggle(w.b, serverId(5));
  ChatScreen* chat = w.openScreen(w.a);
  const ChatMenuFacts facts = chatMenuFacts(*w.container, *w.account, *w.account->chats.value(w.a), false);
  EXPECT_TRUE(facts.screens.contains(routes::chat::MarkedMessages::kName));
  EXPECT_TRUE(facts.screens.contains(routes::chat::Search::kName));
  auto running = onMenu(chat, QStringLiteral("marked"));
  w.settle(2);
  // Guarded: the page is destroyed once the tap has closed it.
  QPointer<MarkedMessagesScreen> marked = w.route<MarkedMessagesScreen>();
  ASSERT_NE(marked, nullptr);
  ASSERT_EQ(marked->model()->rowCount(), 1) << "only this chat's marks";
  const QRect row = marked->list()->visualRect(marked->model()->index(0, 0));
  QTest::mouseClick(marked->list()->viewport(), Qt::LeftButton, {}, row.center());
  w.settle();
  EXPECT_FALSE(isStillShown(marked.data()));
  EXPECT_EQ(chat->highlightId(), MessageId(serverId(2)));

  auto searching = onMenu(chat, QStringLiteral("search"));
  w.settle(2);
  auto* search = w.route<ChatSearchScreen>();
  ASSERT_NE(search, nullptr);
  search->field()->setText(QStringLiteral("message 17"));
  QTest::keyClick(search->field(), Qt::Key_Return);
  w.settle(2);
  ASSERT_EQ(search->shownIds(), std::vector<std::int64_t>{serverId(17)});
  search->choose(serverId(17));
  w.settle();
  EXPECT_EQ(chat->highlightId(), MessageId(serverId(17)));
}

// 1,000 marks over 50 chats, mixed down the list: a scroll to the end asks each chat's
// batch at most once.
TEST(MarkedMessages, AScrollToTheEndAsksEachChatOnce) {
  MarkedCase w;
  std::vector<std::int64_t> chats;
  for (const Json& chat : w.home.script().chats) {
    if (chats.size() == 50) break;
    chats.push_back(int64Of(chat["id"]));
  }
  ASSERT_EQ(chats.size(), 50u);
  for (const std::int64_t chat : chats) w.fill(chat, 20);
  w.installHistory();
  // Every block of fifty marks holds one message of each chat, in a mixed order.
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) {
    texts.push_back(std::to_string(chats[static_cast<std::size_t>(i * 7 % 50)]) + ":" +
                    std::to_string(serverId(i / 50 + 1)));
  }
  QStringList stored;
  for (const std::string& t : texts) stored.append(QString::fromStdString(t));
  w.container->read(sharedPreferencesProvider)
      ->setStringList(MarkedMessagesNotifier::keyFor(w.container->read(readySlotProvider)), stored);
  w.container->invalidate(markedMessagesProvider);
  auto* screen = w.open(std::nullopt);
  ASSERT_EQ(screen->model()->rowCount(), 1000);
  QScrollBar* bar = screen->list()->verticalScrollBar();
  while (bar->value() < bar->maximum()) {
    bar->setValue(bar->value() + screen->list()->viewport()->height() / 2);
    w.pump(1);
  }
  w.pump();
  std::map<std::int64_t, int> perChat;
  for (const auto& batch : w.batches()) ++perChat[batch[0]];
  EXPECT_EQ(perChat.size(), 50u);
  for (const auto& [chat, count] : perChat) EXPECT_EQ(count, 1) << chat;
  EXPECT_TRUE(w.sent("getMessage").empty()) << "every batch came whole";
  EXPECT_LE(screen->watchedBatches().size(), MarkedMessagesScreen::kKeptBatches);
}

}  // namespace
}  // namespace norvel::testing
