#include "app/features/chat/chat_bar.h"
#include "app/features/chat/chat_window.h"
#include "app/features/composer/composer.h"
#include "app/features/home/open_chat.h"
#include "app/state/settings_notifier.h"

#include <QAbstractAnimation>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// TDLib may answer a few messages at a time: the list still fills the window with older
// pages, unscrolled, asking for each page once and only after the previous one came.
TEST(ChatScreen, AShortFirstPageLoadsOlderWithoutAScroll) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 150);
  w.history.pageCap = 3;
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  w.settle(20);

  const auto requests = w.historyRequests(chat);
  ASSERT_GE(requests.size(), 5u);
  std::set<std::pair<std::int64_t, int>> distinct(requests.begin(), requests.end());
  EXPECT_EQ(distinct.size(), requests.size()) << "a page was asked for twice";
  EXPECT_GT(screen->history().messages().size(), 12u);
  // Filled: older pages stop once 600 px of messages are above the viewport.
  screen->list()->layoutNow();
  EXPECT_GE(screen->list()->extentAbove(), ChatScreen::kOlderExtent);
  EXPECT_TRUE(screen->history().hasOlder());
  EXPECT_LT(screen->history().messages().size(), 150u);
  // The view stayed at the newest message while pages came above it.
  EXPECT_TRUE(screen->list()->atBottom());

  // Scrolling to the top asks for more.
  const std::size_t loaded = screen->history().messages().size();
  screen->list()->verticalScrollBar()->setValue(0);
  w.settle(4);
  EXPECT_GT(screen->history().messages().size(), loaded);
  EXPECT_FALSE(screen->list()->atBottom());
}

// Opened at an old message the list does not reach the newest one: near the bottom it asks
// for newer messages (a negative offset from the newest loaded one).
TEST(ChatScreen, NearTheBottomNewerMessagesLoad) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 200);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat, {480, 800}, serverId(20));
  w.settle(10);
  ASSERT_TRUE(screen->history().hasNewer());
  auto askedNewer = [&] {
    for (const auto& [from, offset] : w.historyRequests(chat)) {
      if (offset < 0 && from > serverId(20)) return true;
    }
    return false;
  };
  QScrollBar* bar = screen->list()->verticalScrollBar();
  // The jump's scroll ends first; then the user scrolls to the bottom.
  EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->findChildren<QAbstractAnimation*>().isEmpty(); }, 5000));
  screen->list()->layoutNow();
  bar->setValue(bar->maximum());
  w.settle(4);
  EXPECT_TRUE(askedNewer());
  EXPECT_GE(screen->history().indexOf(serverId(20)), 0);
}

// Each row painted marks its messages once, an album in one request, outgoing ones never; in
// ghost mode nothing goes out, and switching it off while open marks what is painted next.
TEST(ChatScreen, ReadMarksFollowPaintedRowsAndGhostMode) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  const std::int64_t other = w.home.myId() + 1;
  auto& list = w.history.messages[chat];
  for (std::int64_t n = 1; n <= 3; ++n) {
    list.push_back(si::message({.id = serverId(n),
                                .chatId = chat,
                                .senderUserId = other,
                                .date = localTime(10, 9, static_cast<int>(n)),
                                .text = "hi"}));
  }
  for (std::int64_t n = 4; n <= 6; ++n) {
    list.push_back(si::message({.id = serverId(n),
                                .chatId = chat,
                                .senderUserId = other,
                                .date = localTime(10, 9, 5),
                                .text = "photo",
                                .mediaAlbumId = 9}));
  }
  list.push_back(si::message({.id = serverId(7),
                              .chatId = chat,
                              .senderUserId = w.home.myId(),
                              .date = localTime(10, 9, 6),
                              .isOutgoing = true,
                              .text = "mine"}));
  w.installHistory();
  w.openScreen(chat);
  w.settle(4);
  const auto viewed = w.viewed(chat);
  std::multiset<std::set<std::int64_t>> requests(viewed.begin(), viewed.end());
  EXPECT_EQ(requests, (std::multiset<std::set<std::int64_t>>{
                          {serverId(1)}, {serverId(2)}, {serverId(3)}, {serverId(4), serverId(5), serverId(6)}}));

  // Ghost mode: a new incoming message is painted but not reported.
  w.container->notifier(settingsProvider).setGhostMode(true);
  w.settle(1);
  auto arrive = [&](std::int64_t n) {
    test::StandInAccounts::apply(*w.account, {{"@type", "updateNewMessage"},
                                              {"message", si::message({.id = serverId(n),
                                                                       .chatId = chat,
                                                                       .senderUserId = other,
                                                                       .date = localTime(10, 9, 30),
                                                                       .text = "new"})}});
    w.settle(3);
  };
  arrive(8);
  EXPECT_EQ(w.viewed(chat).size(), viewed.size());
  w.container->notifier(settingsProvider).setGhostMode(false);
  w.settle(1);
  arrive(9);
  ASSERT_EQ(w.viewed(chat).size(), viewed.size() + 1);
  EXPECT_EQ(w.viewed(chat).back(), (std::set<std::int64_t>{serverId(9)}));
}

// The chat is opened in TDLib once and closed once, also when the screen goes before its
// first page came.
TEST(ChatScreen, OpensAndClosesTheChatOnce) {
  for (const bool early : {false, true}) {
    SCOPED_TRACE(early);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 10);
    w.installHistory();
    auto* screen = new ChatScreen(*w.container, ChatId(chat), std::nullopt);
    if (!early) {
      w.show(screen);
      w.settle();
      EXPECT_EQ(w.container->read(openChatProvider), std::optional<std::int64_t>(chat));
    }
    delete screen;
    w.settle();
    EXPECT_EQ(w.requestCount("openChat", chat), 1);
    EXPECT_EQ(w.requestCount("closeChat", chat), 1);
    EXPECT_EQ(w.container->read(openChatProvider), std::nullopt);
  }
}

// openChat shows the chat screen in the wide pane and as a page in a narrow window.
TEST(ChatScreen, OpenChatShowsTheScreen) {
  for (const int width : {480, 1280}) {
    SCOPED_TRACE(width);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    auto* home = new QWidget;
    auto* pane = new Navigator(home);
    pane->setGeometry(360, 0, 920, 800);
    pane->setHome(new QWidget);
    chatPaneOf(*w.container).attach(pane, [] { return new QWidget; });
    w.show(home, {width, 800});
    openChat(home, ChatId(chat));
    w.settle();
    QWidget* shown = width >= kWideLayoutWidth ? pane->home() : w.navigator->top();
    auto* screen = dynamic_cast<ChatScreen*>(shown);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->chatId(), ChatId(chat));
    EXPECT_FALSE(screen->titleView()->title().isEmpty());
    chatPaneOf(*w.container).detach(pane);
  }
}

// The composer sends its trimmed text as a message of the chat and empties; a text TDLib refused
// comes back into the field.
TEST(ChatScreen, TheFieldSendsItsText) {
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 3);
    w.installHistory();
    const std::int64_t me = w.home.myId();
    w.td.standIn().handle("sendMessage", [accepted, chat, me](int, const Json&) -> std::optional<Json> {
      if (!accepted) return si::error(400, "CHAT_WRITE_FORBIDDEN");
      return si::message({.id = 1,
                          .chatId = chat,
                          .senderUserId = me,
                          .isOutgoing = true,
                          .text = "hello",
                          .sendingState = {{"@type", "messageSendingStatePending"}, {"sending_id", 0}}});
    });
    ChatScreen* screen = w.openScreen(chat);
    screen->composer()->setText(QStringLiteral("  hello  "));
    QTest::keyClick(screen->composer()->input(), Qt::Key_Return);
    w.settle();
    const auto sent = w.td.standIn().lastRequest("sendMessage");
    ASSERT_TRUE(sent);
    EXPECT_EQ(int64Of(sent->request["chat_id"]), chat);
    EXPECT_EQ(sent->request["input_message_content"]["text"]["text"], "hello");
    EXPECT_EQ(screen->composer()->text(), accepted ? QString() : QStringLiteral("hello"));
  }
}

}  // namespace
}  // namespace norvel::testing
