#include "app/features/chat/chat_bar.h"
#include "app/features/chat/chat_window.h"
#include "app/features/composer/composer.h"
#include "app/features/home/open_chat.h"
#include "app/state/settings_notifier.h"

#include <QAbstractAnimation>
#include <QApplication>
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

// The chat's history pages held and answered one at a time by the test, as a slow database
// answers them.
struct SlowPages {
  ChatWindow& w;
  std::size_t answered = 0;

  explicit SlowPages(ChatWindow& window) : w(window) {
    w.td.standIn().on("getChatHistory").hold();
    w.td.standIn().handle("getChatHistory", [](int, const Json&) -> std::optional<Json> { return std::nullopt; });
  }
  // Answers the oldest request not answered yet, once it was asked; false when none was.
  bool answerNext() {
    test::StandInAccounts::settle();
    const auto asked = w.td.standIn().requests(0, "getChatHistory");
    if (answered >= asked.size()) return false;
    w.td.standIn().reply(asked[answered], w.history.page(asked[answered].request));
    ++answered;
    test::StandInAccounts::settle();
    return true;
  }
};

// The paints of the widgets of bound chat screens, and what the list held at its first paint.
class ScreenPaints final : public QObject {
 public:
  ScreenPaints() { qApp->installEventFilter(this); }
  ~ScreenPaints() override { qApp->removeEventFilter(this); }

  int paints = 0;
  struct Shown {
    std::size_t messages = 0;
    bool loading = false;
    int rows = 0;
    int topRow = -1;  // the row at the list's top edge
  };
  std::optional<Shown> firstList;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    for (QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
      auto* screen = dynamic_cast<ChatScreen*>(up);
      if (screen == nullptr || !screen->bound()) continue;
      ++paints;
      if (!firstList && widget->parentWidget() == screen->list()) {
        firstList = Shown{screen->history().messages().size(), screen->history().loading(), screen->model()->rowCount(),
                          screen->list()->indexAt(QPoint(0, 0)).row()};
      }
      break;
    }
    return false;
  }
};

// Opened from the list, the chat paints nothing until its first page is there, however short
// TDLib's pages and however slowly they come: then one frame shows the newest messages with
// the rows filling the list; once the pages its rows ask for are in, none follows before a
// scroll. A message that comes meanwhile is in it. A database slower than the wait shows the
// chat at once with what it has, and the page follows.
TEST(ChatScreen, AChatOpenedFromTheListPaintsOnceItsFirstPageIsThere) {
  struct Case {
    const char* what;
    int pageCap;
    bool slowerThanTheWait;
  };
  const Case cases[] = {
      {"short pages", 3, false}, {"full pages", 0, false}, {"slower than the wait", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 80);
    w.history.pageCap = c.pageCap;
    w.installHistory();
    SlowPages pages(w);
    ChatListView* list = w.showList(QStringLiteral("main"));
    ScreenPaints paints;
    openChat(list, ChatId(chat));
    test::StandInAccounts::settle();
    auto* screen = dynamic_cast<ChatScreen*>(w.navigator->top());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->holdsPaint());
    EXPECT_FALSE(w.navigator->updatesEnabled());
    if (c.slowerThanTheWait) {
      w.td.clock.advance(ChatScreen::kFirstPageWait);
      EXPECT_FALSE(screen->holdsPaint());
      EXPECT_TRUE(w.navigator->updatesEnabled()) << "past the wait the chat shows with what it has";
      ASSERT_TRUE(QTest::qWaitFor([&] { return paints.firstList.has_value(); }, 5000));
      EXPECT_TRUE(paints.firstList->loading);
    }
    const Json arriving = si::message({.id = serverId(81),
                                       .chatId = chat,
                                       .senderUserId = w.home.myId() + 1,
                                       .date = localTime(10, 9, 59),
                                       .text = "just now"});
    bool arrived = false;
    while (pages.answerNext()) {
      if (!c.slowerThanTheWait && screen->holdsPaint()) {
        EXPECT_EQ(paints.paints, 0);
      }
      if (!arrived) {
        test::StandInAccounts::apply(*w.account, {{"@type", "updateNewMessage"}, {"message", arriving}});
        arrived = true;
      }
    }
    EXPECT_FALSE(screen->holdsPaint());
    EXPECT_TRUE(w.navigator->updatesEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.firstList.has_value(); }, 5000));
    // What waits for the first frame follows it (no clock moved).
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->firstFrameShown(); }, 5000));
    EXPECT_EQ(w.container->read(openChatProvider), std::optional<std::int64_t>(chat));
    ASSERT_TRUE(screen->history().isLoaded());
    EXPECT_EQ(screen->history().messages().front()->id, serverId(81)) << "the message that came meanwhile";
    EXPECT_EQ(screen->history().indexOf(serverId(80)), 1);
    const std::size_t gathered = screen->history().messages().size();
    if (!c.slowerThanTheWait) {
      EXPECT_FALSE(paints.firstList->loading);
      // The first frame's rows fill the list from the newest up. Rows above it are measured only
      // after it, so a page their real heights ask for may still come, out of sight.
      EXPECT_GT(paints.firstList->topRow, 0) << "the first frame's rows fill the list";
      EXPECT_LE(paints.firstList->messages, gathered);
    }
    screen->list()->layoutNow();
    EXPECT_GE(screen->list()->extentAbove(), ChatScreen::kOlderExtent) << "the rows fill the list's reach";
    EXPECT_FALSE(pages.answerNext()) << "no page follows the first frame before a scroll";
    EXPECT_EQ(screen->history().messages().size(), gathered);
    // Newest first, each once.
    for (std::size_t i = 1; i < gathered; ++i) {
      EXPECT_GT(screen->history().messages()[i - 1]->id, screen->history().messages()[i]->id);
    }
  }
}

// A key typed while the first page gathers shows the chat at once, with the key in the field.
TEST(ChatScreen, AKeyWhileTheFirstPageGathersShowsTheChat) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 20);
  w.installHistory();
  SlowPages pages(w);
  ChatListView* list = w.showList(QStringLiteral("main"));
  openChat(list, ChatId(chat));
  test::StandInAccounts::settle();
  auto* screen = dynamic_cast<ChatScreen*>(w.navigator->top());
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->holdsPaint());
  QTest::keyClick(screen->composer()->input(), Qt::Key_H);
  EXPECT_FALSE(screen->holdsPaint());
  EXPECT_TRUE(w.navigator->updatesEnabled());
  EXPECT_EQ(screen->composer()->text(), QStringLiteral("h"));
  while (pages.answerNext()) {
  }
  EXPECT_EQ(screen->history().messages().front()->id, serverId(20));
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
