#include "app/features/chat/bubble_probe.h"
#include "app/features/chat/chat_bar.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/composer/composer.h"
#include "app/state/actions/text_conversion.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// A drag of `dx` pixels (negative: to the left) on the viewport, in steps of 8.
void drag(QWidget* viewport, QPoint from, int dx) {
  mouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  QPoint at = from;
  const int step = dx < 0 ? -8 : 8;
  for (int moved = 0; std::abs(moved) < std::abs(dx); moved += step) {
    at.rx() += step;
    mouse(viewport, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
  }
  mouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void click(QWidget* viewport, QPoint at) {
  mouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  mouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A point on the bubble of the message's row (incoming bubbles sit on the left).
QPoint onBubble(ChatScreen* screen, std::int64_t messageId) {
  screen->list()->layoutNow();
  const QRect rect = screen->list()->visualRect(screen->model()->index(screen->model()->rowOfMessage(messageId)));
  return QPoint(rect.left() + 24, rect.bottom() - 10);
}

// The first point of the row of `messageId` that lands on `hit`; null when none does.
QPoint pointOf(ChatScreen* screen, std::int64_t messageId, ChatMessageDelegate::Hit hit) {
  screen->list()->layoutNow();
  const QModelIndex index = screen->model()->index(screen->model()->rowOfMessage(messageId));
  const QRect rect = screen->list()->visualRect(index);
  const auto* delegate = dynamic_cast<const ChatMessageDelegate*>(screen->list()->itemDelegate());
  for (int y = rect.top(); y <= rect.bottom(); y += 2) {
    for (int x = rect.left(); x <= rect.right(); x += 2) {
      if (delegate->hitAt(index, rect, QPoint(x, y), screen->list()) == hit) return QPoint(x, y);
    }
  }
  return {};
}

// A swipe to the left past 64 px sets the message as the reply target, as the menu's "reply"
// does: it ends an edit in progress (its text leaves the field) and drops a quote an earlier
// "quote" left for the message, which the reply header would not show. A shorter one, a message
// still being sent, a service line and any message while selecting are left alone, the quote
// with them.
TEST(ChatGestures, ASwipeToTheLeftRepliesToTheMessage) {
  struct Case {
    const char* name;
    int dx;
    bool pending;
    bool service;
    bool selecting;
    bool replies;
    bool editing = false;
  };
  for (const Case& c :
       {Case{"far enough", -110, false, false, false, true}, Case{"too short", -40, false, false, false, false},
        Case{"to the right", 110, false, false, false, false}, Case{"being sent", -110, true, false, false, false},
        Case{"service line", -110, false, true, false, false}, Case{"while selecting", -110, false, false, true, false},
        Case{"during an edit", -110, false, false, false, true, true}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 4);
    si::MessageSpec m{.id = serverId(5),
                      .chatId = chat,
                      .senderUserId = w.person(0),
                      .date = localTime(10, 9, 30),
                      .text = "swipe me"};
    if (c.pending) m.sendingState = {{"@type", "messageSendingStatePending"}, {"sending_id", 0}};
    if (c.service) m.content = {{"@type", "messageChatAddMembers"}, {"member_user_ids", Json::array({w.person(1)})}};
    w.history.messages[chat].push_back(si::message(m));
    w.installHistory();
    ChatScreen* screen = w.openScreen(chat);
    if (c.selecting) screen->toggleSelected(MessageId(serverId(1)));
    // A quote picked for this message earlier, its reply never sent.
    screen->session().setReplyQuote(MessageId(serverId(5)),
                                    std::make_shared<td_api::InputTextQuote>(plainText("swipe"), 0));
    ChatHistory::MessagePtr edited;
    for (const auto& one : screen->history().messages()) {
      if (c.editing && one->id == serverId(2)) edited = one;
    }
    if (c.editing) {
      ASSERT_TRUE(edited);
      screen->setEditing(edited);
      w.settle(1);
      ASSERT_FALSE(screen->composer()->input()->toPlainText().isEmpty());
    }
    ASSERT_GE(screen->model()->rowOfMessage(serverId(5)), 0);
    const QPoint from =
        c.service ? pointOf(screen, serverId(5), ChatMessageDelegate::Hit::ServiceLine) : onBubble(screen, serverId(5));
    ASSERT_FALSE(from.isNull());
    drag(screen->list()->viewport(), from, c.dx);
    w.settle(1);
    if (c.replies) {
      ASSERT_TRUE(screen->replyTo());
      EXPECT_EQ(screen->replyTo()->id, serverId(5));
    } else {
      EXPECT_FALSE(screen->replyTo());
    }
    EXPECT_EQ(screen->session().replyQuote(MessageId(serverId(5))) == nullptr, c.replies);
    if (c.editing) {
      EXPECT_FALSE(screen->editing());
      EXPECT_TRUE(screen->composer()->input()->toPlainText().isEmpty());
    }
    // A drag is no tap: the selection is as it was.
    EXPECT_EQ(screen->selecting(), c.selecting);
    // The row glides back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->list()->swipeOffset() == 0; }, 2000));
  }
}

// Holding a press on a message opens the message menu (and no tap follows); while selecting
// it toggles the message instead; a right click does the same; a tap selects only while
// selecting.
TEST(ChatGestures, PressAndHoldAndTaps) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 6, w.person(0));
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  std::vector<std::int64_t> menus;
  screen->setMessageMenu([&](const ChatHistory::MessagePtr& message) { menus.push_back(message->id); });
  QWidget* viewport = screen->list()->viewport();

  // A tap with nothing selected does nothing.
  click(viewport, onBubble(screen, serverId(6)));
  EXPECT_FALSE(screen->selecting());
  EXPECT_TRUE(menus.empty());

  // Held: the menu, once, and the release is no tap.
  mouse(viewport, QEvent::MouseButtonPress, onBubble(screen, serverId(5)), Qt::LeftButton, Qt::LeftButton);
  w.td.clock.advance(std::chrono::milliseconds(300));
  EXPECT_TRUE(menus.empty()) << "too early";
  w.td.clock.advance(std::chrono::milliseconds(700));
  mouse(viewport, QEvent::MouseButtonRelease, onBubble(screen, serverId(5)), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(menus, std::vector<std::int64_t>{serverId(5)});
  EXPECT_FALSE(screen->selecting());

  // Right click: the menu too.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, onBubble(screen, serverId(4)),
                         viewport->mapToGlobal(onBubble(screen, serverId(4))));
  QApplication::sendEvent(viewport, &menu);
  EXPECT_EQ(menus, (std::vector<std::int64_t>{serverId(5), serverId(4)}));

  // While selecting: taps and holds toggle, no menu.
  screen->toggleSelected(MessageId(serverId(6)));
  click(viewport, onBubble(screen, serverId(5)));
  mouse(viewport, QEvent::MouseButtonPress, onBubble(screen, serverId(4)), Qt::LeftButton, Qt::LeftButton);
  w.td.clock.advance(std::chrono::seconds(1));
  mouse(viewport, QEvent::MouseButtonRelease, onBubble(screen, serverId(4)), Qt::LeftButton, Qt::NoButton);
  std::vector<std::int64_t> selected;
  for (const auto& m : screen->selectedMessages()) selected.push_back(m->id);
  EXPECT_EQ(selected, (std::vector<std::int64_t>{serverId(4), serverId(5), serverId(6)}));
  EXPECT_EQ(menus.size(), 2u);
  // A press that moves is neither a hold nor a tap.
  mouse(viewport, QEvent::MouseButtonPress, onBubble(screen, serverId(4)), Qt::LeftButton, Qt::LeftButton);
  mouse(viewport, QEvent::MouseMove, onBubble(screen, serverId(4)) + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
  w.td.clock.advance(std::chrono::seconds(1));
  mouse(viewport, QEvent::MouseButtonRelease, onBubble(screen, serverId(4)) + QPoint(0, 20), Qt::LeftButton,
        Qt::NoButton);
  EXPECT_EQ(screen->selectedMessages().size(), 3u);
}

Json supergroupJson(std::int64_t id) {
  return Json{{"@type", "supergroup"},
              {"id", id},
              {"usernames", nullptr},
              {"date", 1'600'000'000},
              {"status", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}},
              {"member_count", 3},
              {"boost_level", 0},
              {"has_automatic_translation", false},
              {"has_linked_chat", false},
              {"has_location", false},
              {"sign_messages", false},
              {"show_message_sender", false},
              {"join_to_send_messages", false},
              {"join_by_request", false},
              {"is_slow_mode_enabled", false},
              {"is_channel", false},
              {"is_broadcast_group", false},
              {"is_forum", false},
              {"is_direct_messages_group", false},
              {"is_administered_direct_messages_group", false},
              {"verification_status", nullptr},
              {"has_direct_messages_group", false},
              {"has_forum_tabs", false},
              {"restriction_info", nullptr},
              {"paid_message_star_count", 0},
              {"active_story_state", nullptr}};
}

Json basicGroupJson(std::int64_t id) {
  return Json{{"@type", "basicGroup"}, {"id", id},
              {"member_count", 3},     {"status", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}},
              {"is_active", false},    {"upgraded_to_supergroup_id", 0}};
}

// The window with a notice host, so errors can be read.
struct TapWindow : ChatWindow {
  SnackBarHost* snacks = new SnackBarHost(window.get(), td.clock);
  TapWindow() { scope->setSnackBarHost(snacks); }
};

// A request to allow saving the chat's content carries "decline" and "accept" while it is
// incoming and not expired; each answers it for its message. The others carry none.
TEST(ChatServiceLines, ARequestToAllowSavingIsAnsweredFromItsButtons) {
  struct Case {
    const char* name;
    bool outgoing;
    bool expired;
    ChatMessageDelegate::Hit button;
  };
  for (const Case& c : {Case{"accept", false, false, ChatMessageDelegate::Hit::Accept},
                        Case{"decline", false, false, ChatMessageDelegate::Hit::Decline},
                        Case{"expired", false, true, ChatMessageDelegate::Hit::Accept},
                        Case{"sent by the user", true, false, ChatMessageDelegate::Hit::Accept}}) {
    SCOPED_TRACE(c.name);
    TapWindow w;
    const std::int64_t chat = w.pickChat("chatTypePrivate", 1);
    w.fill(chat, 3);
    w.history.messages[chat].push_back(si::message(
        {.id = serverId(4),
         .chatId = chat,
         .senderUserId = c.outgoing ? w.home.myId() : w.person(0),
         .date = localTime(10, 9, 30),
         .isOutgoing = c.outgoing,
         .content = {{"@type", "messageChatHasProtectedContentDisableRequested"}, {"is_expired", c.expired}}}));
    w.installHistory();
    w.td.standIn().on("processChatHasProtectedContentDisableRequest").answer({{"@type", "ok"}});
    ChatScreen* screen = w.openScreen(chat);
    const bool answerable = !c.outgoing && !c.expired;
    const QPoint at = pointOf(screen, serverId(4), c.button);
    ASSERT_EQ(at.isNull(), !answerable);
    if (!answerable) {
      // Nowhere on the line answers it.
      click(screen->list()->viewport(), pointOf(screen, serverId(4), ChatMessageDelegate::Hit::ServiceLine));
      w.settle(2);
      EXPECT_TRUE(w.td.standIn().requests(0, "processChatHasProtectedContentDisableRequest").empty());
      continue;
    }
    click(screen->list()->viewport(), at);
    w.settle(2);
    const auto sent = w.td.standIn().requests(0, "processChatHasProtectedContentDisableRequest");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["chat_id"]), chat);
    EXPECT_EQ(int64Of(sent[0].request["request_message_id"]), serverId(4));
    EXPECT_EQ(sent[0].request["approve"], c.button == ChatMessageDelegate::Hit::Accept);
  }
}

// A tap on "upgraded" opens the chat of the group the chat became (or came from); a failure
// is shown and opens nothing.
TEST(ChatServiceLines, TheUpgradeLineOpensTheOtherGroup) {
  struct Case {
    const char* name;
    bool to;  // upgraded to a supergroup, else from a basic group
    bool fails;
  };
  for (const Case& c : {Case{"to", true, false}, Case{"from", false, false}, Case{"to, failing", true, true}}) {
    SCOPED_TRACE(c.name);
    TapWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    const std::int64_t other = w.pickChat("chatTypeBasicGroup", 1);
    ASSERT_NE(other, 0);
    w.fill(chat, 3);
    const Json content = c.to ? Json{{"@type", "messageChatUpgradeTo"}, {"supergroup_id", 555}}
                              : Json{{"@type", "messageChatUpgradeFrom"}, {"title", "Old"}, {"basic_group_id", 444}};
    w.history.messages[chat].push_back(si::message({.id = serverId(4),
                                                    .chatId = chat,
                                                    .senderUserId = w.person(0),
                                                    .date = localTime(10, 9, 30),
                                                    .content = content}));
    w.installHistory();
    Json otherChat;
    for (const Json& candidate : w.home.script().chats) {
      if (int64Of(candidate["id"]) == other) otherChat = candidate;
    }
    if (c.fails) {
      w.td.standIn().on("getSupergroup").fail(400, "CHANNEL_PRIVATE");
    } else {
      w.td.standIn().on("getSupergroup").answer(supergroupJson(555));
      w.td.standIn().on("getBasicGroup").answer(basicGroupJson(444));
    }
    w.td.standIn().on("createSupergroupChat").answer(otherChat);
    w.td.standIn().on("createBasicGroupChat").answer(otherChat);
    ChatScreen* screen = w.openScreen(chat);
    const QPoint at = pointOf(screen, serverId(4), ChatMessageDelegate::Hit::ServiceLine);
    ASSERT_FALSE(at.isNull());
    click(screen->list()->viewport(), at);
    w.settle(3);
    const char* create = c.to ? "createSupergroupChat" : "createBasicGroupChat";
    const auto created = w.td.standIn().requests(0, create);
    auto* opened = dynamic_cast<ChatScreen*>(w.navigator->top());
    if (c.fails) {
      EXPECT_TRUE(created.empty());
      EXPECT_FALSE(w.snacks->currentText().isEmpty());
      EXPECT_EQ(opened, screen);
      continue;
    }
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(int64Of(created[0].request[c.to ? "supergroup_id" : "basic_group_id"]), c.to ? 555 : 444);
    EXPECT_EQ(created[0].request["force"], false);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->chatId(), ChatId(other));
  }
}

// The highlight of a jump tints the message, not the day pill above it.
TEST(ChatGestures, TheHighlightLeavesTheDayPillAlone) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 5, w.person(0));
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  auto jump = screen->jumpTo(MessageId(serverId(1)));
  w.settle(1);
  ASSERT_EQ(screen->highlightId(), std::optional<MessageId>(serverId(1)));
  screen->list()->layoutNow();
  const QRect first = screen->list()->visualRect(screen->model()->index(screen->model()->rowOfMessage(serverId(1))));
  const QRect second = screen->list()->visualRect(screen->model()->index(screen->model()->rowOfMessage(serverId(2))));
  ASSERT_TRUE(screen->model()->rowAt(screen->model()->rowOfMessage(serverId(1))).dayHeader);
  // The list lies on the chat's background: the rows as shown, and the background alone.
  QWidget* viewport = screen->list()->viewport();
  const QRect area(viewport->mapTo(w.window.get(), QPoint()), viewport->size());
  const QImage image = w.window->grab(area).toImage();
  screen->list()->hide();
  const QImage background = w.window->grab(area).toImage();
  screen->list()->show();
  const qreal dpr = image.devicePixelRatio();
  auto pixel = [&](const QImage& of, int x, int y) { return of.pixelColor(QPoint(x, y) * dpr).rgb(); };
  // Beside the day pill: the background.
  EXPECT_EQ(pixel(image, first.left() + 3, first.top() + 3), pixel(background, first.left() + 3, first.top() + 3));
  // Beside the highlighted bubble: tinted; beside the next one: the background.
  EXPECT_NE(pixel(image, first.right() - 3, first.bottom() - 3),
            pixel(background, first.right() - 3, first.bottom() - 3));
  EXPECT_EQ(pixel(image, second.right() - 3, second.bottom() - 3),
            pixel(background, second.right() - 3, second.bottom() - 3));
}

// Screens of a forum topic and of a thread of one chat: each pages its own history, shows its
// own title and no unread strip, and what each composer sends goes to its own topic or thread
// while both are open, whichever was opened last; screens of two topics keep theirs too.
std::string forumNamed(std::int64_t id) { return "forum topic " + std::to_string(id); }
std::string threadNamed(std::int64_t id) { return "thread " + std::to_string(id); }
// A topic as the checks below name it (only the two kinds a chat screen opens).
std::string topicNamed(const td_api::MessageTopic& topic) {
  if (const auto* forum = dynamic_cast<const td_api::MessageTopicForum*>(&topic))
    return forumNamed(forum->forumTopicId);
  if (const auto* inThread = dynamic_cast<const td_api::MessageTopicThread*>(&topic)) {
    return threadNamed(inThread->messageThreadId);
  }
  return "another kind";
}
std::string topicNamed(const Json& topic) {
  if (topic.is_null()) return "the whole chat";
  if (topic.value("@type", "") == "messageTopicForum") return forumNamed(int64Of(topic["forum_topic_id"]));
  if (topic.value("@type", "") == "messageTopicThread") return threadNamed(int64Of(topic["message_thread_id"]));
  return "another kind";
}

// The topic of the sendMessage that `screen`'s composer sends for `text`.
std::string sentTopic(ChatWindow& w, ChatScreen* screen, const QString& text) {
  screen->composer()->setText(text);
  spawn(screen->composer()->send(), "send");
  w.settle(2);
  for (const auto& r : w.td.standIn().requests(0, "sendMessage")) {
    if (r.request["input_message_content"]["text"]["text"] == text.toStdString())
      return topicNamed(r.request["topic_id"]);
  }
  ADD_FAILURE() << "nothing sent for " << text.toStdString();
  return "nothing sent";
}

TEST(ChatTopics, TopicAndThreadScreensOfOneChat) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeSupergroup");
  ASSERT_NE(chat, 0);
  const std::int64_t thread = serverId(5);
  auto& list = w.history.messages[chat];
  for (std::int64_t n = 1; n <= 50; ++n) {
    Json m = si::message({.id = serverId(n),
                          .chatId = chat,
                          .senderUserId = w.person(static_cast<int>(n % 2)),
                          .date = localTime(10, 9, 0) + static_cast<std::int32_t>(n * 60),
                          .text = "m " + std::to_string(n)});
    if (n > 30 && n <= 40) m["topic_id"] = {{"@type", "messageTopicThread"}, {"message_thread_id", thread}};
    if (n > 40) m["topic_id"] = {{"@type", "messageTopicForum"}, {"forum_topic_id", 7}};
    list.push_back(m);
  }
  w.installHistory();
  w.markRead(chat, serverId(20), 30);
  const auto root = std::dynamic_pointer_cast<const td_api::Message>(td_api::ConvertExtensions::toTdObject(list[4]));
  ASSERT_TRUE(root);

  auto* topic = new ChatScreen(*w.container, ChatId(chat), std::nullopt,
                               ChatScreen::Target{.forumTopicId = 7, .title = QStringLiteral("Trips")});
  w.show(topic);
  w.settle(3);
  ASSERT_TRUE(topic->session().topic());
  EXPECT_EQ(topicNamed(*topic->session().topic()), forumNamed(7));
  EXPECT_EQ(topic->titleView()->title(), QStringLiteral("Trips"));
  auto idsOf = [](const ChatScreen* screen) {
    std::vector<std::int64_t> ids;
    for (const auto& m : screen->history().messages()) ids.push_back(m->id >> 20);
    return ids;
  };
  EXPECT_EQ(idsOf(topic), (std::vector<std::int64_t>{50, 49, 48, 47, 46, 45, 44, 43, 42, 41}));
  EXPECT_FALSE(topic->history().firstUnreadId());
  EXPECT_EQ(w.requestCount("getChatHistory", chat), 0);
  const auto topicPages = w.td.standIn().requests(0, "getForumTopicHistory");
  ASSERT_FALSE(topicPages.empty());
  EXPECT_EQ(topicPages[0].request["forum_topic_id"], 7);

  auto threadScreen = std::make_unique<ChatScreen>(
      *w.container, ChatId(chat), std::nullopt,
      ChatScreen::Target{.messageThreadId = thread, .title = QStringLiteral("3 comments"), .rootMessages = {root}});
  w.settle(3);
  // The thread's messages under its root, oldest first.
  EXPECT_EQ(idsOf(threadScreen.get()), (std::vector<std::int64_t>{40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 5}));
  EXPECT_FALSE(threadScreen->history().firstUnreadId());
  EXPECT_FALSE(w.td.standIn().requests(0, "getMessageThreadHistory").empty());

  // Both open, the thread's screen the later: each sends into its own.
  EXPECT_EQ(sentTopic(w, topic, "to the topic"), forumNamed(7));
  EXPECT_EQ(sentTopic(w, threadScreen.get(), "to the thread"), threadNamed(thread));
  EXPECT_EQ(sentTopic(w, topic, "to the topic again"), forumNamed(7));

  // The topic screen goes: the thread's still sends into the thread.
  w.navigator->setHome(new QWidget);
  w.settle(2);
  EXPECT_EQ(sentTopic(w, threadScreen.get(), "still the thread"), threadNamed(thread));
  threadScreen.reset();

  // Two screens of topics of the chat; the earlier one going leaves the later one its own.
  auto first =
      std::make_unique<ChatScreen>(*w.container, ChatId(chat), std::nullopt, ChatScreen::Target{.forumTopicId = 7});
  auto second =
      std::make_unique<ChatScreen>(*w.container, ChatId(chat), std::nullopt, ChatScreen::Target{.forumTopicId = 8});
  w.settle(2);
  EXPECT_EQ(sentTopic(w, first.get(), "first"), forumNamed(7));
  EXPECT_EQ(sentTopic(w, second.get(), "second"), forumNamed(8));
  first.reset();
  w.settle(1);
  EXPECT_EQ(sentTopic(w, second.get(), "second alone"), forumNamed(8));
  second.reset();
  w.settle(2);
}

}  // namespace
}  // namespace norvel::testing
