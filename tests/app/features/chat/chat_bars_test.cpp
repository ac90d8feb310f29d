#include "app/features/chat/bot_keyboard.h"
#include "app/features/chat/chat_bar.h"
#include "app/features/chat/chat_empty_card.h"
#include "app/features/chat/chat_pinned_bar.h"
#include "app/features/chat/chat_window.h"
#include "app/features/home/home_screen.h"
#include "app/routes/chat.h"
#include "app/routes/profile.h"
#include "app/state/session/playback.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_search.h"
#include "support/silent_player.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

namespace norvel::testing::chat_bars_test {
namespace {

// The bar's call and chat-menu buttons, which open nothing here.
std::vector<Override> barButtons() {
  return {overrideRoute<routes::chat::CallOptions>(
              [](RouteRequest<routes::chat::CallOptions>) -> QCoro::Task<void> { co_return; }),
          overrideRoute<routes::chat::Menu>([](RouteRequest<routes::chat::Menu>) -> QCoro::Task<void> { co_return; })};
}

// The pinned bar holds a message's id, not a bare number.
static_assert(std::is_invocable_v<decltype(&PinnedBar::setMessage), PinnedBar&, MessageId, const QString&>);
static_assert(!std::is_invocable_v<decltype(&PinnedBar::setMessage), PinnedBar&, std::int64_t, const QString&>);
static_assert(std::is_same_v<decltype(std::declval<const PinnedBar&>().messageId()), MessageId>);

Json keyButton(const std::string& text, const std::string& type = "keyboardButtonTypeText") {
  return Json{{"@type", "keyboardButton"},
              {"text", text},
              {"icon_custom_emoji_id", "0"},
              {"style", {{"@type", "buttonStyleDefault"}}},
              {"type", {{"@type", type}}}};
}

Json showKeyboard(std::vector<std::vector<Json>> rows, bool oneTime) {
  Json list = Json::array();
  for (auto& row : rows) list.push_back(Json(row));
  return Json{{"@type", "replyMarkupShowKeyboard"},
              {"rows", list},
              {"is_persistent", false},
              {"resize_keyboard", true},
              {"one_time", oneTime},
              {"is_personal", false},
              {"input_field_placeholder", ""}};
}

// A message of the chat's history carrying a reply keyboard.
Json keyboardMessage(ChatWindow& w, std::int64_t chat, std::int64_t id, std::int64_t sender, Json markup) {
  Json m = si::message(
      {.id = id, .chatId = chat, .senderUserId = sender, .date = localTime(10, 9, 30), .text = "Choose one"});
  m["reply_markup"] = std::move(markup);
  w.history.messages[chat].push_back(m);
  return m;
}

// The chat as the account caches it, with the keyboard message's id set (as TDLib sends a chat
// whose keyboard message the program has not seen yet).
void setReplyMarkupId(ChatWindow& w, std::int64_t chat, std::int64_t messageId) {
  Json json = *w.home.chat(chat);
  json["reply_markup_message_id"] = messageId;
  test::StandInAccounts::apply(*w.account, {{"@type", "updateNewChat"}, {"chat", json}});
}

void answerSends(ChatWindow& w, std::int64_t chat) {
  const std::int64_t me = w.home.myId();
  w.td.standIn().handle("sendMessage", [chat, me](int, const Json& r) -> std::optional<Json> {
    return si::message({.id = 1,
                        .chatId = chat,
                        .senderUserId = me,
                        .isOutgoing = true,
                        .text = r["input_message_content"]["text"].value("text", ""),
                        .sendingState = {{"@type", "messageSendingStatePending"}, {"sending_id", 0}}});
  });
}

std::vector<Json> sentTexts(const ChatWindow& w) {
  std::vector<Json> out;
  for (const auto& r : w.td.standIn().requests(0, "sendMessage")) out.push_back(r.request);
  return out;
}

void click(QWidget* widget, QPoint at = {}) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
}

// The pinned message comes with GetChatPinnedMessage once the first page is there; a click on
// the bar brings it into the list; a pin or unpin anywhere, an edit or a deletion of the
// message shown asks again; the close button hides the bar.
TEST(ChatBars, ThePinnedBarFollowsPinsAndJumps) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 120);
  w.installHistory();
  auto pinnedId = std::make_shared<std::int64_t>(serverId(5));
  auto history = w.history;
  w.td.standIn().handle("getChatPinnedMessage", [pinnedId, chat, history](int, const Json&) -> std::optional<Json> {
    if (*pinnedId == 0) return si::error(404, "Not Found");
    for (const Json& m : history.messages.at(chat)) {
      if (int64Of(m["id"]) == *pinnedId) return m;
    }
    return si::error(404, "Not Found");
  });
  ChatScreen* screen = w.openScreen(chat);
  w.settle(4);
  ASSERT_TRUE(screen->pinnedBar()->isVisible());
  EXPECT_EQ(screen->pinnedBar()->messageId(), MessageId(serverId(5)));
  EXPECT_EQ(screen->pinnedBar()->preview(), QStringLiteral("message 5"));
  EXPECT_EQ(w.requestCount("getChatPinnedMessage", chat), 1);
  // The first page holds the newest messages only.
  ASSERT_LT(screen->history().indexOf(serverId(5)), 0);

  click(screen->pinnedBar(), QPoint(40, PinnedBar::kHeight / 2));
  w.settle(6);
  EXPECT_GE(screen->history().indexOf(serverId(5)), 0);
  EXPECT_EQ(screen->highlightId(), std::optional<MessageId>(serverId(5)));

  struct Case {
    const char* what;
    std::int64_t nowPinned;
    Json update;
    std::optional<std::int64_t> shown;  // none: no bar
  };
  const std::vector<Case> cases = {
      {"another message pinned",
       serverId(90),
       {{"@type", "updateMessageIsPinned"}, {"chat_id", chat}, {"message_id", serverId(90)}, {"is_pinned", true}},
       serverId(90)},
      {"an unpin in another chat changes nothing",
       0,
       {{"@type", "updateMessageIsPinned"}, {"chat_id", chat + 1}, {"message_id", serverId(90)}, {"is_pinned", false}},
       serverId(90)},
      {"the pinned message deleted",
       serverId(7),
       {{"@type", "updateDeleteMessages"},
        {"chat_id", chat},
        {"message_ids", Json::array({serverId(90)})},
        {"is_permanent", true},
        {"from_cache", false}},
       serverId(7)},
      {"everything unpinned",
       0,
       {{"@type", "updateMessageIsPinned"}, {"chat_id", chat}, {"message_id", serverId(7)}, {"is_pinned", false}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int asked = w.requestCount("getChatPinnedMessage", chat);
    *pinnedId = c.nowPinned;
    test::StandInAccounts::apply(*w.account, c.update);
    w.settle(3);
    EXPECT_EQ(w.requestCount("getChatPinnedMessage", chat), asked + (int64Of(c.update["chat_id"]) == chat ? 1 : 0));
    EXPECT_EQ(screen->pinnedBar()->isVisible(), c.shown.has_value());
    if (c.shown) {
      EXPECT_EQ(screen->pinnedBar()->messageId(), MessageId(*c.shown));
    }
  }

  // Pinned again, then closed: the bar goes until the pinned message is loaded again.
  *pinnedId = serverId(100);
  test::StandInAccounts::apply(
      *w.account,
      {{"@type", "updateMessageIsPinned"}, {"chat_id", chat}, {"message_id", serverId(100)}, {"is_pinned", true}});
  w.settle(3);
  ASSERT_TRUE(screen->pinnedBar()->isVisible());
  click(screen->pinnedBar()->closeButton());
  w.settle(1);
  EXPECT_FALSE(screen->pinnedBar()->isVisible());
  EXPECT_EQ(screen->pinned(), nullptr);
}

// Two refreshes in flight: the answer of the later one stays, whichever comes last.
TEST(ChatBars, AnOlderPinnedAnswerNeverReplacesANewerOne) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 20);
  w.installHistory();
  w.td.standIn().on("getChatPinnedMessage").hold();
  ChatScreen* screen = w.openScreen(chat);
  w.settle(2);
  test::StandInAccounts::apply(
      *w.account,
      {{"@type", "updateMessageIsPinned"}, {"chat_id", chat}, {"message_id", serverId(9)}, {"is_pinned", true}});
  w.settle(2);
  const auto held = w.td.standIn().requests(0, "getChatPinnedMessage");
  ASSERT_EQ(held.size(), 2u);
  auto pinned = [&](std::int64_t n) {
    return si::message({.id = serverId(n),
                        .chatId = chat,
                        .senderUserId = w.home.myId() + 1,
                        .date = localTime(10, 8, 0),
                        .text = "message " + std::to_string(n)});
  };
  w.td.standIn().reply(held[1], pinned(9));
  w.settle(2);
  w.td.standIn().reply(held[0], pinned(3));
  w.settle(2);
  ASSERT_TRUE(screen->pinnedBar()->isVisible());
  EXPECT_EQ(screen->pinnedBar()->messageId(), MessageId(serverId(9)));
}

// The keyboard of a message not in TDLib's local database comes with GetMessage; its text
// buttons send their text (as a reply to the keyboard in a group); a one-time keyboard hides
// after a press and the round button brings it back; a new keyboard message shows its keyboard
// even while the old one was hidden; a selection hides keyboard, button and field.
TEST(ChatBars, TheReplyKeyboardSendsItsTextsAndFollowsNewKeyboards) {
  for (const bool group : {true, false}) {
    for (const bool oneTime : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "group " << group << ", one-time " << oneTime);
      ChatWindow w;
      const auto [privateId, botUser] = w.privateChat(true);
      const std::int64_t chat = group ? w.pickChat("chatTypeBasicGroup") : privateId;
      ASSERT_NE(chat, 0);
      const std::int64_t bot = botUser != 0 ? botUser : w.person(0);
      w.fill(chat, 4, bot);
      keyboardMessage(w, chat, serverId(5), bot,
                      showKeyboard({{keyButton("Yes"), keyButton("No")},
                                    {keyButton("My number", "keyboardButtonTypeRequestPhoneNumber")}},
                                   oneTime));
      w.installHistory();
      answerSends(w, chat);
      setReplyMarkupId(w, chat, serverId(5));
      ChatScreen* screen = w.openScreen(chat);
      w.settle(4);
      ASSERT_GE(w.td.standIn().requests(0, "getMessageLocally").size(), 1u);
      ASSERT_TRUE(screen->keyboardPanel()->isVisible());
      EXPECT_TRUE(screen->keyboardToggle()->isVisible());
      {
        // The toggle floats over the list: the newest message is never under it.
        MessageListView* list = screen->list();
        const int last = list->model()->rowCount() - 1;
        ASSERT_GE(last, 0);
        const QRect row = list->visualRect(list->model()->index(last, 0));
        const QPoint rowBottom = list->viewport()->mapTo(list->parentWidget(), row.bottomLeft());
        EXPECT_LT(rowBottom.y(), screen->keyboardToggle()->geometry().top());
      }
      const auto& keys = screen->keyboardPanel()->buttons();
      ASSERT_EQ(keys.size(), 3u);
      EXPECT_EQ(keys[0]->text(), QStringLiteral("Yes"));
      EXPECT_TRUE(keys[1]->isEnabled());
      EXPECT_TRUE(keys[2]->isEnabled()) << "a phone number key shares the contact card";

      click(keys[1]);
      w.settle(3);
      const auto sent = sentTexts(w);
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(int64Of(sent[0]["chat_id"]), chat);
      EXPECT_EQ(sent[0]["input_message_content"]["text"]["text"], "No");
      if (group) {
        EXPECT_EQ(int64Of(sent[0]["reply_to"]["message_id"]), serverId(5));
      } else {
        EXPECT_TRUE(sent[0]["reply_to"].is_null());
      }
      EXPECT_EQ(screen->keyboardPanel()->isVisible(), !oneTime);
      EXPECT_TRUE(screen->keyboardToggle()->isVisible());
      EXPECT_EQ(screen->keyboardToggle()->keyboardHidden(), oneTime);

      // The round button flips the panel.
      click(screen->keyboardToggle());
      w.settle(1);
      EXPECT_EQ(screen->keyboardPanel()->isVisible(), oneTime);
      if (screen->keyboardPanel()->isVisible()) {
        click(screen->keyboardToggle());
        w.settle(1);
      }
      ASSERT_FALSE(screen->keyboardPanel()->isVisible());

      // A new keyboard message opens the panel again.
      Json next = keyboardMessage(w, chat, serverId(6), bot, showKeyboard({{keyButton("Again")}}, oneTime));
      test::StandInAccounts::apply(
          *w.account, {{"@type", "updateChatReplyMarkup"}, {"chat_id", chat}, {"reply_markup_message", next}});
      w.settle(2);
      ASSERT_TRUE(screen->keyboardPanel()->isVisible());
      ASSERT_EQ(screen->keyboardPanel()->buttons().size(), 1u);
      EXPECT_EQ(screen->keyboardPanel()->buttons()[0]->text(), QStringLiteral("Again"));

      // A selection hides the keyboard, its button and the field; ending it brings them back.
      screen->toggleSelected(MessageId(serverId(2)));
      w.settle(1);
      EXPECT_FALSE(screen->keyboardPanel()->isVisible());
      EXPECT_FALSE(screen->keyboardToggle()->isVisible());
      EXPECT_FALSE(screen->fieldRow()->isVisible());
      screen->clearSelection();
      w.settle(1);
      EXPECT_TRUE(screen->keyboardPanel()->isVisible());
      EXPECT_TRUE(screen->fieldRow()->isVisible());

      // The keyboard removed: no panel, no button.
      test::StandInAccounts::apply(
          *w.account, {{"@type", "updateChatReplyMarkup"}, {"chat_id", chat}, {"reply_markup_message", nullptr}});
      w.settle(2);
      EXPECT_FALSE(screen->keyboardPanel()->isVisible());
      EXPECT_FALSE(screen->keyboardToggle()->isVisible());
    }
  }
}

// Escape on a key of the keyboard hides the keyboard; the chat stays open.
TEST(ChatBars, EscapeOnTheKeyboardHidesIt) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 3);
  Json markup = keyboardMessage(w, chat, serverId(4), w.person(0), showKeyboard({{keyButton("One")}}, false));
  w.installHistory();
  test::StandInAccounts::apply(
      *w.account, {{"@type", "updateChatReplyMarkup"}, {"chat_id", chat}, {"reply_markup_message", markup}});
  ChatScreen* screen = w.openScreen(chat);
  w.settle(2);
  ASSERT_TRUE(screen->keyboardPanel()->isVisible());
  QAbstractButton* key = screen->keyboardPanel()->buttons().at(0);
  key->setFocus();
  ASSERT_TRUE(key->hasFocus());
  QTest::keyClick(key, Qt::Key_Escape);
  w.settle(1);
  EXPECT_FALSE(screen->keyboardPanel()->isVisible());
  EXPECT_TRUE(screen->keyboardHidden());
  EXPECT_TRUE(screen->keyboardToggle()->isVisible());
  EXPECT_EQ(w.navigator->home(), screen);
  EXPECT_TRUE(w.td.standIn().requests(0, "sendMessage").empty());
}

// A keyboard message TDLib cannot give shows no keyboard, and one that an update replaced
// while the look-up ran is not put back over the update's.
TEST(ChatBars, AKeyboardLookUpNeverOverwritesTheUpdatesKeyboard) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 4);
    w.installHistory();
    // Neither in the local database nor on the server.
    w.td.standIn().handle("getMessage", [](int, const Json&) -> std::optional<Json> { return std::nullopt; });
    w.td.standIn().on("getMessage").hold();
    setReplyMarkupId(w, chat, serverId(40));
    ChatScreen* screen = w.openScreen(chat);
    w.settle(3);
    const auto held = w.td.standIn().requests(0, "getMessage");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(int64Of(held[0].request["message_id"]), serverId(40));
    Json fresh = si::message(
        {.id = serverId(41), .chatId = chat, .senderUserId = w.person(0), .date = localTime(10, 9, 40), .text = "new"});
    fresh["reply_markup"] = showKeyboard({{keyButton("Fresh")}}, false);
    if (replaced) {
      test::StandInAccounts::apply(
          *w.account, {{"@type", "updateChatReplyMarkup"}, {"chat_id", chat}, {"reply_markup_message", fresh}});
      w.settle(1);
      Json old = si::message({.id = serverId(40),
                              .chatId = chat,
                              .senderUserId = w.person(0),
                              .date = localTime(10, 9, 0),
                              .text = "old"});
      old["reply_markup"] = showKeyboard({{keyButton("Old")}}, false);
      w.td.standIn().reply(held[0], old);
    } else {
      w.td.standIn().reply(held[0], si::error(404, "Not Found"));
    }
    w.settle(3);
    if (!replaced) {
      EXPECT_FALSE(screen->keyboardPanel()->isVisible());
      EXPECT_FALSE(w.account->replyMarkupMessages.contains(chat));
      continue;
    }
    ASSERT_TRUE(screen->keyboardPanel()->isVisible());
    ASSERT_EQ(screen->keyboardPanel()->buttons().size(), 1u);
    EXPECT_EQ(screen->keyboardPanel()->buttons()[0]->text(), QStringLiteral("Fresh"));
    EXPECT_EQ(w.account->replyMarkupMessages.value(chat)->id, serverId(41));
  }
}

// In an empty bot chat "bot_start" replaces the field; pressed twice it starts the bot once,
// and goes when the bot's first message is there. A failed start can be tried again.
TEST(ChatBars, BotStartStartsTheBotOnceAndGoes) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    ChatWindow w;
    const auto [chat, bot] = w.privateChat(true);
    ASSERT_NE(chat, 0);
    w.history.messages[chat] = {};
    w.installHistory();
    const std::int64_t me = w.home.myId();
    w.td.standIn().handle("sendBotStartMessage", [chat, me, fails](int, const Json&) -> std::optional<Json> {
      if (fails) return si::error(400, "BOT_BLOCKED");
      Json pending = si::message({.id = 1,
                                  .chatId = chat,
                                  .senderUserId = me,
                                  .isOutgoing = true,
                                  .text = "/start",
                                  .sendingState = {{"@type", "messageSendingStatePending"}, {"sending_id", 0}}});
      return si::answerThen(pending, {{{"@type", "updateNewMessage"}, {"message", pending}}});
    });
    ChatScreen* screen = w.openScreen(chat);
    w.settle(3);
    ASSERT_TRUE(screen->startButton()->isVisible());
    EXPECT_FALSE(screen->fieldRow()->isVisible());
    EXPECT_FALSE(screen->emptyCard()->isVisible()) << "a bot gets no greeting card";
    EXPECT_TRUE(screen->emptyPill()->isVisible());
    click(screen->startButton());
    click(screen->startButton());
    w.settle(4);
    const auto starts = w.td.standIn().requests(0, "sendBotStartMessage");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(int64Of(starts[0].request["bot_user_id"]), bot);
    EXPECT_EQ(int64Of(starts[0].request["chat_id"]), chat);
    EXPECT_EQ(starts[0].request.value("parameter", "?"), "");
    EXPECT_EQ(screen->startButton()->isVisible(), fails);
    EXPECT_EQ(screen->fieldRow()->isVisible(), !fails);
    if (fails) {
      EXPECT_TRUE(screen->startButton()->isEnabled());
      click(screen->startButton());
      w.settle(3);
      EXPECT_EQ(w.td.standIn().requests(0, "sendBotStartMessage").size(), 2u);
    }
  }
}

// The card of an empty chat: only for a person's private chat whose history is loaded and
// empty; others get the pill, a chat with messages neither. Its waving hand sends "👋".
TEST(ChatBars, TheEmptyChatCardOnlyForALoadedEmptyChatWithAPerson) {
  struct Case {
    const char* what;
    std::function<std::int64_t(ChatWindow&)> pick;
    int messages;
    bool card;
    bool pill;
  };
  const std::vector<Case> cases = {
      {"a person", [](ChatWindow& w) { return w.privateChat(false).first; }, 0, true, false},
      {"a person with messages", [](ChatWindow& w) { return w.privateChat(false).first; }, 3, false, false},
      {"a bot", [](ChatWindow& w) { return w.privateChat(true).first; }, 0, false, true},
      {"saved messages", [](ChatWindow& w) { return w.home.savedMessagesChatId(); }, 0, false, true},
      {"a group", [](ChatWindow& w) { return w.pickChat("chatTypeBasicGroup"); }, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChatWindow w;
    const std::int64_t chat = c.pick(w);
    ASSERT_NE(chat, 0);
    w.history.messages[chat] = {};
    if (c.messages > 0) w.fill(chat, c.messages);
    w.installHistory();
    // The first page waits until the test answers it.
    w.td.standIn().handle("getChatHistory", [](int, const Json&) -> std::optional<Json> { return std::nullopt; });
    w.td.standIn().on("getChatHistory").hold();
    answerSends(w, chat);
    ChatScreen* screen = w.openScreen(chat);
    w.settle(2);
    EXPECT_FALSE(screen->emptyCard()->isVisible()) << "not before the first page";
    EXPECT_FALSE(screen->emptyPill()->isVisible());
    const auto held = w.td.standIn().requests(0, "getChatHistory");
    ASSERT_EQ(held.size(), 1u);
    std::vector<Json> page;
    for (const Json& m : w.history.messages[chat]) page.push_back(m);
    w.td.standIn().reply(held[0], si::messages(page));
    w.settle(3);
    for (const auto& more : w.td.standIn().requests(0, "getChatHistory")) {
      if (more.request["@extra"] != held[0].request["@extra"]) w.td.standIn().reply(more, si::messages({}));
    }
    w.settle(3);
    EXPECT_EQ(screen->emptyCard()->isVisible(), c.card);
    EXPECT_EQ(screen->emptyPill()->isVisible(), c.pill);
    if (!c.card) continue;
    EXPECT_EQ(screen->emptyCard()->titleLabel()->text(), stringsOf(screen).t(u"no_messages"));
    click(screen->emptyCard()->wave());
    w.settle(2);
    const auto sent = sentTexts(w);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["input_message_content"]["text"]["text"], "\U0001F44B");
  }
}

// What the program puts into the slots shows where and while the chat asks for it: the call
// button for the user the program names, the video chat bar while the chat has a video chat
// (also during a selection), the action bar while it has one and nothing is selected; and
// the bar of the program's player.
TEST(ChatBars, TheSlotsShowWhatTheProgramGivesThemWhileTheChatAsks) {
  auto called = std::make_shared<std::vector<std::int64_t>>();
  ChatSlots slots;
  auto label = [](const char* name) {
    return [name](ProviderContainer&, ChatId, QWidget* parent) -> QWidget* {
      auto* view = new QLabel(QString::fromLatin1(name), parent);
      view->setObjectName(QString::fromLatin1(name));
      return view;
    };
  };
  slots.videoChatBar = label("video");
  slots.actionBar = label("action");
  slots.businessBotBar = label("business");
  slots.pendingBotBar = label("pending");
  Playback playback(std::make_unique<test::SilentPlayer>());
  ChatWindow w({chatSlotsProvider.overrideWithValue(slots), homePlaybackProvider.overrideWithValue(&playback),
                overrideRoute<routes::chat::CallOptions>(
                    [called](RouteRequest<routes::chat::CallOptions> request) -> QCoro::Task<void> {
                      called->push_back(request.route.user.value());
                      co_return;
                    })});
  const auto [chat, user] = w.privateChat(false);
  w.fill(chat, 3);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  w.settle(2);
  EXPECT_NE(screen->playbackBar(), nullptr);
  ASSERT_TRUE(screen->callButton()->isVisible());
  EXPECT_FALSE(screen->menuButton()->isVisible()) << "no chat menu given";
  click(screen->callButton());
  EXPECT_EQ(*called, std::vector<std::int64_t>{user});
  EXPECT_FALSE(screen->videoChatSlot()->isVisible());
  EXPECT_FALSE(screen->actionBarSlot()->isVisible());
  EXPECT_FALSE(screen->businessBotSlot()->isVisible());
  // The pending bot bar stands right above the field.
  ASSERT_TRUE(screen->pendingBotSlot()->isVisible());
  EXPECT_EQ(screen->pendingBotSlot()->geometry().bottom() + 1, screen->fieldRow()->geometry().top());

  test::StandInAccounts::apply(*w.account, {{"@type", "updateChatVideoChat"},
                                            {"chat_id", chat},
                                            {"video_chat",
                                             {{"@type", "videoChat"},
                                              {"group_call_id", 7},
                                              {"has_participants", true},
                                              {"default_participant_id", nullptr}}}});
  test::StandInAccounts::apply(
      *w.account,
      {{"@type", "updateChatActionBar"}, {"chat_id", chat}, {"action_bar", {{"@type", "chatActionBarAddContact"}}}});
  test::StandInAccounts::apply(*w.account, {{"@type", "updateChatBusinessBotManageBar"},
                                            {"chat_id", chat},
                                            {"business_bot_manage_bar",
                                             {{"@type", "businessBotManageBar"},
                                              {"bot_user_id", user},
                                              {"manage_url", ""},
                                              {"is_bot_paused", false},
                                              {"can_bot_reply", true}}}});
  w.settle(2);
  EXPECT_TRUE(screen->videoChatSlot()->isVisible());
  EXPECT_NE(screen->videoChatSlot()->findChild<QLabel*>(QStringLiteral("video")), nullptr);
  EXPECT_TRUE(screen->actionBarSlot()->isVisible());
  EXPECT_TRUE(screen->businessBotSlot()->isVisible());

  screen->toggleSelected(MessageId(serverId(1)));
  w.settle(1);
  EXPECT_TRUE(screen->videoChatSlot()->isVisible());
  EXPECT_FALSE(screen->actionBarSlot()->isVisible());
  EXPECT_FALSE(screen->businessBotSlot()->isVisible());
  EXPECT_FALSE(screen->pendingBotSlot()->isVisible());
  screen->clearSelection();
  w.settle(1);
  EXPECT_TRUE(screen->actionBarSlot()->isVisible());
  EXPECT_TRUE(screen->businessBotSlot()->isVisible());
  EXPECT_TRUE(screen->pendingBotSlot()->isVisible());

  // The video chat ended: its bar goes.
  test::StandInAccounts::apply(*w.account, {{"@type", "updateChatVideoChat"},
                                            {"chat_id", chat},
                                            {"video_chat",
                                             {{"@type", "videoChat"},
                                              {"group_call_id", 0},
                                              {"has_participants", false},
                                              {"default_participant_id", nullptr}}}});
  w.settle(2);
  EXPECT_FALSE(screen->videoChatSlot()->isVisible());
  EXPECT_EQ(screen->actionBarSlot()->findChildren<QLabel*>().size(), 1) << "made once";
}

// The bar's room around its parts, measured on the laid-out bar while the theme switches
// live between the plain bar (light) and the brand bar (dark): 10 px after the avatar and the
// menu button 4 px from the right edge on the plain bar; 11 px and 8 px on the brand bar, whose
// menu button then stands as far from the right edge as the back arrow from the left.
TEST(ChatBars, TheBrandBarKeepsItsOwnRoomAfterTheAvatarAndTheMenuThroughThemeSwitches) {
  ChatWindow w(barButtons());
  const std::int64_t chat = w.privateChat(false).first;
  ASSERT_NE(chat, 0);
  w.fill(chat, 3);
  w.installHistory();
  struct Step {
    Brightness brightness;
    bool brand;
    int avatarGap;
    int endGap;
  };
  const std::vector<Step> steps = {{Brightness::Light, false, 10, 4},
                                   {Brightness::Dark, true, 11, 8},
                                   {Brightness::Light, false, 10, 4},
                                   {Brightness::Dark, true, 11, 8}};
  ChatScreen* screen = nullptr;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.brand ? "brand" : "plain");
    const Theme theme = buildTheme(step.brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
    w.scope->setTheme(theme);
    applyTheme(theme, w.window.get());
    if (screen == nullptr) screen = w.openScreen(chat);
    w.settle(2);
    auto* bar = dynamic_cast<ChatBar*>(screen->chatBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->isBrand(), step.brand);
    ASSERT_TRUE(screen->menuButton()->isVisible());
    ASSERT_TRUE(screen->callButton()->isVisible());
    bar->layout()->activate();
    const QRect back = widgetOfType<BackButton>(screen, QStringLiteral("back"))->geometry();
    const QRect avatar = screen->barAvatar()->geometry();
    const QRect menu = screen->menuButton()->geometry();
    EXPECT_EQ(screen->titleView()->geometry().left() - (avatar.right() + 1), step.avatarGap);
    EXPECT_EQ(bar->width() - (menu.right() + 1), step.endGap);
    EXPECT_LT(screen->callButton()->geometry().right(), menu.left()) << "the call button before the menu";
    if (step.brand) {
      EXPECT_EQ(bar->width() - (menu.right() + 1), back.left());
    }
  }
}

// A click anywhere on the heading (the avatar, the gap after it, the title column) opens the
// chat's profile, on the plain bar and the brand bar; a right click opens nothing.
TEST(ChatBars, TheWholeHeadingOpensTheChatsProfile) {
  auto opened = std::make_shared<std::vector<qint64>>();
  const auto profile = [opened](const RouteRequest<routes::profile::ChatInfo>& request) -> QWidget* {
    opened->push_back(request.route.chat.value());
    return new QWidget;
  };
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    SCOPED_TRACE(brightness == Brightness::Dark ? "brand bar" : "plain bar");
    opened->clear();
    ChatWindow w({overrideRoute<routes::profile::ChatInfo>(profile)});
    const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
    w.scope->setTheme(theme);
    applyTheme(theme, w.window.get());
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 3);
    w.installHistory();
    w.show(new QWidget);
    auto* screen = new ChatScreen(*w.container, ChatId(chat), std::nullopt);
    spawn(
        [](Navigator* n, QWidget* page) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(page);
          co_await pushing;
        }(w.navigator, screen),
        "open the chat");
    w.settle();
    auto* bar = dynamic_cast<ChatBar*>(screen->chatBar());
    ASSERT_NE(bar, nullptr);
    bar->layout()->activate();
    const QRect avatar = screen->barAvatar()->geometry();
    const QRect title = screen->titleView()->geometry();
    ASSERT_GT(title.left(), avatar.right() + 1) << "a gap between them";
    const struct {
      const char* name;
      QPoint at;
      Qt::MouseButton button;
      bool opens;
    } clicks[] = {{"the avatar", avatar.center(), Qt::LeftButton, true},
                  {"the gap", QPoint((avatar.right() + title.left()) / 2, avatar.center().y()), Qt::LeftButton, true},
                  {"the title", title.center(), Qt::LeftButton, true},
                  {"a right click on the avatar", avatar.center(), Qt::RightButton, false}};
    for (const auto& click : clicks) {
      SCOPED_TRACE(click.name);
      const std::size_t before = opened->size();
      QWidget* target = bar->childAt(click.at) ? bar->childAt(click.at) : bar;
      QTest::mouseClick(target, click.button, {}, target->mapFrom(bar, click.at));
      w.settle(2);
      EXPECT_EQ(opened->size(), before + (click.opens ? 1 : 0));
      if (click.opens && !opened->empty()) {
        EXPECT_EQ(opened->back(), chat);
      }
      // Back to the chat for the next click.
      while (w.navigator->top() != screen && w.navigator->top() != nullptr && w.navigator->canPop()) {
        if (!w.navigator->maybePop()) break;
        w.settle(1);
      }
    }
  }
}

// The subtitle under the title: a topic's screen (a title of its own) names the chat it belongs
// to, also while someone types in the chat; the chat's own screen shows its status, or the
// typing line.
TEST(ChatBars, ATopicsSubtitleIsItsChatsTitle) {
  struct Case {
    const char* name;
    bool topic;
    bool typing;
  };
  for (const Case& c : {Case{"the chat", false, false}, Case{"the chat, someone typing", false, true},
                        Case{"a topic", true, false}, Case{"a topic, someone typing in the chat", true, true}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeSupergroup");
    ASSERT_NE(chat, 0);
    w.fill(chat, 3);
    w.installHistory();
    if (c.typing) {
      test::StandInAccounts::apply(*w.account, {{"@type", "updateChatAction"},
                                                {"chat_id", chat},
                                                {"topic_id", nullptr},
                                                {"sender_id", si::messageSenderUser(w.person(0))},
                                                {"action", {{"@type", "chatActionTyping"}}}});
    }
    ChatScreen::Target target;
    if (c.topic) target = ChatScreen::Target{.forumTopicId = 7, .title = QStringLiteral("Trips")};
    auto* screen = w.show(new ChatScreen(*w.container, ChatId(chat), std::nullopt, std::move(target)));
    w.settle(2);
    const QString chatTitle = QString::fromStdString(w.account->chats.value(chat)->title);
    ASSERT_FALSE(chatTitle.isEmpty());
    EXPECT_EQ(screen->titleView()->title(), c.topic ? QStringLiteral("Trips") : chatTitle);
    const QString typingLine = stringsOf(screen).t(u"action_typing");
    if (c.topic) {
      EXPECT_EQ(screen->titleView()->subtitle(), chatTitle);
    } else {
      EXPECT_NE(screen->titleView()->subtitle(), chatTitle);
      EXPECT_FALSE(screen->titleView()->subtitle().isEmpty());
      EXPECT_EQ(screen->titleView()->subtitle().endsWith(typingLine), c.typing);
    }
  }
}

QString pictureName(const char* what, const char* language, Brightness brightness, QSize size) {
  return QStringLiteral("chat_bars_%1_%2_%3_%4")
      .arg(QString::fromLatin1(what), QString::fromLatin1(language),
           brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
           size.width() >= 840 ? QStringLiteral("wide") : QStringLiteral("narrow"));
}

// An empty bot chat ("bot_start" in place of the field) and a group with a pinned message and
// a bot's reply keyboard, in every language, brightness and width, drawn to
// build/.../chat_pictures for a person to look at.
TEST(ChatBarsPictures, AnEmptyBotChatAndAPinnedMessageWithAKeyboard) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("chat_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(pictureName("", language, brightness, size).toStdString());
        ChatWindow w;
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());

        const std::int64_t botChat = w.privateChat(true).first;
        ASSERT_NE(botChat, 0);
        w.history.messages[botChat] = {};
        const std::int64_t group = w.pickChat("chatTypeBasicGroup");
        const std::int64_t ann = w.person(0);
        const std::int64_t bob = w.person(1);
        const char* lines[] = {"Who is coming to the meeting on Friday?", "I am, and I will bring the slides.",
                               "Please vote with the buttons below.",
                               "Reminder: the meeting room moved to the third floor,\nnext to the kitchen."};
        for (int n = 1; n <= 4; ++n) {
          w.history.messages[group].push_back(si::message({.id = serverId(n),
                                                           .chatId = group,
                                                           .senderUserId = n % 2 ? ann : bob,
                                                           .date = localTime(10, 9, 10 + n),
                                                           .text = lines[n - 1]}));
        }
        keyboardMessage(w, group, serverId(5), bob,
                        showKeyboard({{keyButton("Yes, I will come"), keyButton("No")},
                                      {keyButton("Maybe later this week")},
                                      {keyButton("Share my number", "keyboardButtonTypeRequestPhoneNumber")}},
                                     false));
        w.installHistory();
        const Json pinned = w.history.messages[group][3];
        w.td.standIn().handle("getChatPinnedMessage", [pinned, group](int, const Json& r) -> std::optional<Json> {
          if (int64Of(r["chat_id"]) == group) return pinned;
          return si::error(404, "Not Found");
        });
        setReplyMarkupId(w, group, serverId(5));

        ChatScreen* bot = w.openScreen(botChat, size);
        w.settle(3);
        ASSERT_TRUE(bot->startButton()->isVisible());
        const QImage botImage = renderPng(w.window.get(), size, pictureName("bot", language, brightness, size));
        ASSERT_FALSE(botImage.isNull());
        // The button is filled: its middle is not the colour around it.
        const QPoint middle = bot->startButton()->mapTo(w.window.get(), bot->startButton()->rect().center());
        const QPoint beside = bot->startButton()->mapTo(w.window.get(), QPoint(bot->startButton()->width() / 2, -3));
        EXPECT_NE(botImage.pixelColor(middle.x() - 60, middle.y()), botImage.pixelColor(beside));

        const std::int64_t person = w.privateChat(false).first;
        w.history.messages[person] = {};
        w.installHistory();
        ChatScreen* empty = w.openScreen(person, size);
        w.settle(3);
        ASSERT_TRUE(empty->emptyCard()->isVisible());
        const QImage cardImage = renderPng(w.window.get(), size, pictureName("card", language, brightness, size));
        ASSERT_FALSE(cardImage.isNull());
        // The card is in the middle of the list area.
        const QRect card(empty->emptyCard()->mapTo(empty->emptyArea(), QPoint()), empty->emptyCard()->size());
        EXPECT_LE(std::abs(card.center().x() - empty->emptyArea()->width() / 2), 2);
        EXPECT_LE(std::abs(card.center().y() - empty->emptyArea()->height() / 2), 2);

        ChatScreen* screen = w.openScreen(group, size);
        w.settle(4);
        ASSERT_TRUE(screen->pinnedBar()->isVisible());
        ASSERT_TRUE(screen->keyboardPanel()->isVisible());
        EXPECT_EQ(screen->pinnedBar()->preview(),
                  QStringLiteral("Reminder: the meeting room moved to the third floor, next to the kitchen."));
        const QImage image = renderPng(w.window.get(), size, pictureName("pinned", language, brightness, size));
        ASSERT_FALSE(image.isNull());
        // The keyboard sits under the list and over the field, the toggle over the list.
        const QRect panel(screen->keyboardPanel()->mapTo(w.window.get(), QPoint()), screen->keyboardPanel()->size());
        const QRect field(screen->fieldRow()->mapTo(w.window.get(), QPoint()), screen->fieldRow()->size());
        EXPECT_LE(panel.bottom(), field.top());
        EXPECT_GT(panel.height(), 3 * ReplyKeyboardPanel::kRowHeight);
        // Over the list: a sibling of the chat background the list lies in.
        EXPECT_EQ(screen->keyboardToggle()->parentWidget(), screen->list()->parentWidget()->parentWidget());
      }
    }
  }
}


// The title column paints each line as the line cut to the width and drawn into its box would
// be: short and long texts, the brand bar, a typing line, and again after the texts and the
// width change (what it keeps shaped from the last paint never shows).
TEST(ChatBars, TheTitleColumnPaintsItsLinesCutToTheWidth) {
  ChatWindow w;
  auto* title = w.show(new ChatTitleView, QSize(260, 44));
  const QString longText = QStringLiteral("Oʻzbekiston Respublikasi Davlat statistika qoʻmitasi rasmiy kanali");
  struct Case {
    const char* name;
    QString title;
    QString subtitle;
    bool typing;
    bool brand;
    int width;
  };
  const std::vector<Case> cases{
      {"short", QStringLiteral("Dilnoza"), QStringLiteral("last seen recently"), false, false, 260},
      {"long title", longText, QStringLiteral("12 345 subscribers"), false, false, 260},
      {"long subtitle, brand", QStringLiteral("Jamshid"), longText, false, true, 260},
      {"typing", QStringLiteral("Jamshid"), QStringLiteral("typing…"), true, false, 260},
      {"narrower", longText, longText, false, false, 140},
      {"no subtitle", QStringLiteral("Saved Messages"), QString(), false, false, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    title->setTexts(c.title, c.subtitle, c.typing);
    title->setBrand(c.brand);
    title->resize(c.width, 44);
    const QImage painted = title->grab().toImage();

    QImage expected(painted.size(), painted.format());
    expected.setDevicePixelRatio(painted.devicePixelRatio());
    // What the view grabs under its own painting: the window's background.
    expected.fill(title->palette().color(title->backgroundRole()));
    {
      const Theme& theme = themeOf(title);
      QPainter p(&expected);
      p.setRenderHint(QPainter::TextAntialiasing);
      const QFont titleFont = theme.font(17, c.brand ? 700 : 600);
      const QFont subtitleFont = theme.font(13);
      const QFontMetricsF titleMetrics(titleFont);
      const QFontMetricsF subtitleMetrics(subtitleFont);
      const double total = titleMetrics.height() + (c.subtitle.isEmpty() ? 0 : subtitleMetrics.height());
      double y = std::max(0.0, (title->height() - total) / 2);
      const double width = title->width();
      p.setFont(titleFont);
      p.setPen(c.brand ? QColor(Qt::white) : onAppBar(theme));
      p.drawText(QRectF(0, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 titleMetrics.elidedText(c.title, Qt::ElideRight, width));
      y += titleMetrics.height();
      if (!c.subtitle.isEmpty()) {
        p.setFont(subtitleFont);
        QColor ink = c.brand ? withOpacity(Qt::white, 0.75) : onAppBarMuted(theme);
        if (c.typing) ink = c.brand ? QColor(0xB9, 0xF6, 0xCA) : theme.scheme.primary;
        p.setPen(ink);
        p.drawText(QRectF(0, y, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   subtitleMetrics.elidedText(c.subtitle, Qt::ElideRight, width));
      }
    }
    EXPECT_EQ(painted, expected);
  }
}

// The bar's and the bottom's texts and icons follow the window's language and theme on a screen
// that shows, as they are on a screen made after the change.
TEST(ChatBars, TheTextsAndIconsFollowTheLanguageAndTheTheme) {
  ChatWindow w(barButtons());
  const std::int64_t chat = w.privateChat(true).first;
  ChatScreen* screen = w.openScreen(chat);
  ASSERT_NE(screen, nullptr);
  const auto looksOf = [](ChatScreen& s) {
    QStringList texts{s.callButton()->toolTip(), s.menuButton()->toolTip(), s.keyboardToggle()->toolTip(),
                      s.startButton()->text()};
    for (QWidget* part : s.pinnedBar()->findChildren<QWidget*>()) texts.append(part->toolTip());
    for (auto* label : s.pinnedBar()->findChildren<QLabel*>()) texts.append(label->text());
    return std::make_pair(texts, s.menuButton()->icon().pixmap(24).toImage());
  };
  const auto english = looksOf(*screen);
  EXPECT_TRUE(english.first.contains(stringsOf(screen).t(u"more")));
  EXPECT_TRUE(english.first.contains(stringsOf(screen).t(u"bot_start")));
  const std::vector<std::pair<const char*, std::function<void()>>> changes{
      {"russian", [&] { w.scope->setStrings(Strings(QStringLiteral("ru"))); }},
      {"dark theme",
       [&] { w.scope->setTheme(buildTheme(Brightness::Dark, QColor::fromRgb(0x2A7FD4), QString(), false)); }},
  };
  auto before = english;
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    w.settle();
    // A change of the chat brings the texts and icons of the window as it is now.
    test::StandInAccounts::apply(*w.account, {{"@type", "updateChatTitle"}, {"chat_id", chat}, {"title", "Yangi"}});
    w.settle();
    const auto now = looksOf(*screen);
    EXPECT_NE(now, before);
    auto* fresh = new ChatScreen(*w.container, ChatId(chat), std::nullopt, w.navigator);
    auto pushing = w.navigator->push(fresh);
    w.settle();
    EXPECT_EQ(now, looksOf(*fresh));
    w.navigator->popToHome();
    w.settle();
    before = now;
  }
}


// Calls `seen` with every event the application delivers while it lives.
class EventWatch final : public QObject {
 public:
  EventWatch(QObject* app, std::function<void(QObject*, QEvent*)> seen) : app_(app), seen_(std::move(seen)) {
    app_->installEventFilter(this);
  }
  ~EventWatch() override { app_->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    seen_(watched, event);
    return false;
  }

 private:
  QObject* app_;
  std::function<void(QObject*, QEvent*)> seen_;
};

// Opened from the list, the chat asks for its pinned message only after its first frame (which
// never shows it: the answer comes after that frame); then the bar shows it.
TEST(ChatBars, ThePinnedMessageIsAskedForAfterTheFirstFrame) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 40);
  w.installHistory();
  auto history = w.history;
  w.td.standIn().handle("getChatPinnedMessage", [chat, history](int, const Json&) -> std::optional<Json> {
    for (const Json& m : history.messages.at(chat)) {
      if (int64Of(m["id"]) == serverId(7)) return m;
    }
    return si::error(404, "Not Found");
  });
  ChatListView* list = w.showList(QStringLiteral("main"));
  // What was asked for by the time the chat's list first painted.
  std::optional<int> askedAtFirstPaint;
  EventWatch paints(qApp, [&](QObject* watched, QEvent* event) {
    auto* screen = dynamic_cast<ChatScreen*>(w.navigator->top());
    if (event->type() == QEvent::Paint && !askedAtFirstPaint && screen != nullptr && screen->bound() &&
        watched == screen->list()->viewport())
      askedAtFirstPaint = w.requestCount("getChatPinnedMessage", chat);
  });
  openChat(list, ChatId(chat));
  auto* screen = dynamic_cast<ChatScreen*>(w.navigator->top());
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return askedAtFirstPaint.has_value(); }, 5000));
  EXPECT_EQ(*askedAtFirstPaint, 0);
  EXPECT_FALSE(screen->pinnedBar()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->firstFrameShown(); }, 5000));
  EXPECT_TRUE(screen->history().isLoaded());
  w.settle();
  EXPECT_EQ(w.requestCount("getChatPinnedMessage", chat), 1);
  ASSERT_TRUE(screen->pinnedBar()->isVisible());
  EXPECT_EQ(screen->pinnedBar()->messageId(), MessageId(serverId(7)));
}

}  // namespace
}  // namespace norvel::testing::chat_bars_test
