// The chat screen made ahead of the tap: a chat opened from the list binds it, it then shows as
// a screen made for the chat would, and it is made again for a new theme, language or account.
#include "app/features/chat/chat_bar.h"
#include "app/features/composer/composer.h"
#include "app/widgets/chat_background.h"
#include "chat_window.h"

#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// What a user sees of a screen: the named parts shown, the bar's texts, the rows, the field and
// the background.
struct Look {
  QStringList shown;
  QString title;
  QString subtitle;
  int rows = 0;
  QString field;
  int background = 0;
  bool operator==(const Look&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Look& look) {
  return out << look.title.toStdString() << " / " << look.subtitle.toStdString() << ", " << look.rows << " rows, field \""
             << look.field.toStdString() << "\", background " << look.background << ", shown: "
             << look.shown.join(QLatin1Char(' ')).toStdString();
}

Look lookOf(ChatScreen& screen) {
  Look look;
  for (QWidget* widget : screen.findChildren<QWidget*>()) {
    if (!widget->objectName().isEmpty() && widget->isVisibleTo(&screen)) look.shown.append(widget->objectName());
    if (auto* background = dynamic_cast<ChatBackground*>(widget)) look.background = static_cast<int>(background->showing());
  }
  look.shown.sort();
  look.title = screen.titleView()->title();
  look.subtitle = screen.titleView()->subtitle();
  look.rows = screen.model()->rowCount();
  look.field = screen.composer() != nullptr ? screen.composer()->text() : QStringLiteral("<none>");
  return look;
}

ChatScreen* waitForAhead(ChatScreenAhead& ahead) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return ahead.prepared() != nullptr; }, 5000));
  return ahead.prepared();
}

// Each chat opened from the list takes the screen made ahead, which then looks as a screen made
// for that chat at the tap does; the next one is made once the chat's first page is in.
TEST(ChatScreenAhead, TheTapBindsTheScreenMadeAheadAndItLooksAsAFreshOne) {
  ChatWindow w;
  ChatListView* list = w.showList(QStringLiteral("main"));
  ChatScreenAhead& ahead = ChatScreenAhead::of(*w.container, w.navigator);
  struct Case {
    const char* name;
    std::int64_t chat;
    // The composer shows only what it was made with (a bot's adds its menu button).
    bool composerAsMade;
  };
  const std::vector<Case> cases{{"basic group", w.pickChat("chatTypeBasicGroup"), true},
                                {"person", w.privateChat(false).first, true},
                                {"bot", w.privateChat(true).first, false},
                                {"channel", w.pickChannel(), true},
                                {"supergroup", w.pickChat("chatTypeSupergroup"), true}};
  QPointer<ChatScreen> previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.chat, 0);
    QPointer<ChatScreen> made = waitForAhead(ahead);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, previous);
    EXPECT_FALSE(made->bound());
    EXPECT_FALSE(made->isVisible());
    const qsizetype composerParts = made->composer()->findChildren<QWidget*>().size();
    openChat(list, ChatId(c.chat));
    w.settle();
    // Its parts were made ahead: the tap binds them and makes none.
    if (c.composerAsMade) {
      EXPECT_EQ(made->composer()->findChildren<QWidget*>().size(), composerParts);
    }
    ASSERT_EQ(dynamic_cast<ChatScreen*>(w.navigator->top()), made.data());
    EXPECT_EQ(made->chatId(), ChatId(c.chat));
    EXPECT_EQ(made->objectName(), QStringLiteral("chat_%1_null").arg(c.chat));
    EXPECT_TRUE(made->history().isLoaded());
    const Look taken = lookOf(*made);
    EXPECT_FALSE(taken.title.isEmpty());

    // The same chat on a screen made at once, over it.
    auto* fresh = new ChatScreen(*w.container, ChatId(c.chat), std::nullopt, w.navigator);
    auto pushing = w.navigator->push(fresh);
    w.settle();
    EXPECT_EQ(lookOf(*fresh), taken);
    w.navigator->popToHome();
    w.settle();
    previous = made;
  }
}

// Made while the navigator was hidden (a pane not shown yet), it stays hidden when the
// navigator shows: a screen without a chat never shows, and the chat opened next takes it.
TEST(ChatScreenAhead, AScreenMadeInAHiddenNavigatorStaysHiddenWhenItShows) {
  ChatWindow w;
  QWidget* page = w.show(new QWidget);
  w.navigator->hide();
  ChatScreenAhead& ahead = ChatScreenAhead::of(*w.container, w.navigator);
  ASSERT_EQ(ahead.prepared(), nullptr);
  ahead.prepare();
  QPointer<ChatScreen> made = waitForAhead(ahead);
  ASSERT_NE(made, nullptr);
  w.navigator->show();
  w.settle();
  EXPECT_FALSE(made->isVisible());
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  openChat(page, ChatId(chat));
  w.settle();
  ASSERT_EQ(dynamic_cast<ChatScreen*>(w.navigator->top()), made.data());
  EXPECT_TRUE(made->isVisible());
  EXPECT_TRUE(made->history().isLoaded());
}

// A screen made before the theme or the language changed goes; the one made after it is what
// the next chat takes.
TEST(ChatScreenAhead, ANewThemeOrLanguageMakesItAgain) {
  const std::vector<std::pair<const char*, std::function<void(ChatWindow&)>>> changes{
      {"dark theme",
       [](ChatWindow& w) {
         w.scope->setTheme(buildTheme(Brightness::Dark, QColor::fromRgb(0x2A7FD4), QString(), false));
       }},
      {"russian", [](ChatWindow& w) { w.scope->setStrings(Strings(QStringLiteral("ru"))); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    ChatWindow w;
    ChatListView* list = w.showList(QStringLiteral("main"));
    ChatScreenAhead& ahead = ChatScreenAhead::of(*w.container, w.navigator);
    QPointer<ChatScreen> before = waitForAhead(ahead);
    ASSERT_NE(before, nullptr);
    change(w);
    EXPECT_EQ(before, nullptr);
    QPointer<ChatScreen> after = waitForAhead(ahead);
    ASSERT_NE(after, nullptr);
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    openChat(list, ChatId(chat));
    w.settle();
    ASSERT_EQ(dynamic_cast<ChatScreen*>(w.navigator->top()), after.data());
    const Look taken = lookOf(*after);
    const QImage bar = after->chatBar()->grab().toImage();
    auto* fresh = new ChatScreen(*w.container, ChatId(chat), std::nullopt, w.navigator);
    auto pushing = w.navigator->push(fresh);
    w.settle();
    EXPECT_EQ(lookOf(*fresh), taken);
    EXPECT_EQ(fresh->chatBar()->grab().toImage(), bar);
    w.navigator->popToHome();
    w.settle();
  }
}

// The screen made ahead lives through what the whole window goes through before any tap: a
// style sheet set on the application (the desktop's colour scheme changing), a new size.
TEST(ChatScreenAhead, AStyleSheetOrSizeOfTheWindowLeavesItUnboundAndWhole) {
  ChatWindow w;
  ChatListView* list = w.showList(QStringLiteral("main"));
  ChatScreenAhead& ahead = ChatScreenAhead::of(*w.container, w.navigator);
  QPointer<ChatScreen> made = waitForAhead(ahead);
  ASSERT_NE(made, nullptr);
  qApp->setStyleSheet(QStringLiteral("QWidget { font-size: 15px; }"));
  w.window->resize(w.window->width() + 120, w.window->height() - 60);
  made->resize(made->width() + 40, made->height() + 40);
  w.settle();
  ASSERT_EQ(ahead.prepared(), made.data());
  EXPECT_FALSE(made->bound());
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  openChat(list, ChatId(chat));
  w.settle();
  ASSERT_EQ(dynamic_cast<ChatScreen*>(w.navigator->top()), made.data());
  EXPECT_EQ(made->chatId(), ChatId(chat));
  EXPECT_GT(made->model()->rowCount(), 0);
}

// A wide window opens its chats in the pane: its root navigator keeps no screen made ahead,
// and makes one again once the window is narrow; the one made follows the navigator's size.
TEST(ChatScreenAhead, AWideWindowMakesItInThePaneOnly) {
  ChatWindow w;
  auto* home = new QWidget;
  auto* pane = new Navigator(home);
  pane->setHome(new QWidget);
  chatPaneOf(*w.container).attach(pane, [] { return new QWidget; });
  w.show(home, {480, 800});
  ChatScreenAhead& root = ChatScreenAhead::of(*w.container, w.navigator);
  root.prepare();
  ASSERT_NE(waitForAhead(root), nullptr);
  EXPECT_EQ(root.prepared()->size(), w.navigator->size());

  w.resize({1280, 800});
  pane->setGeometry(360, 0, 920, 800);
  ASSERT_TRUE(QTest::qWaitFor([&] { return root.prepared() == nullptr; }, 5000));
  ChatScreenAhead& inPane = ChatScreenAhead::of(*w.container, pane);
  inPane.prepare();
  QPointer<ChatScreen> made = waitForAhead(inPane);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->size(), pane->size());
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  openChat(home, ChatId(chat));
  w.settle();
  EXPECT_EQ(pane->home(), made.data());
  EXPECT_EQ(root.prepared(), nullptr);

  w.resize({480, 900});
  QPointer<ChatScreen> again = waitForAhead(root);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->size(), w.navigator->size());
  chatPaneOf(*w.container).detach(pane);
}

// The account the container calls current, switchable by the test (a restart, a sign-out).
class CurrentAccount final : public Notifier<std::shared_ptr<TelegramAccount>> {
 public:
  void set(std::shared_ptr<TelegramAccount> account) { setState(std::move(account)); }

 protected:
  std::shared_ptr<TelegramAccount> build(Ref&) override { return nullptr; }
};
const NotifierProvider<CurrentAccount> currentAccount("testAheadAccount");

// A new account (the old one's client closed and started again, or a sign-out and a sign-in)
// drops what was made for the old one; a tap without an account opens nothing and leaves the
// screen made ahead unbound; the chat opened once the new account came is that account's.
TEST(ChatScreenAhead, ANewAccountDropsTheScreenMadeAhead) {
  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  std::shared_ptr<TelegramAccount> first = td.start(1);
  std::shared_ptr<TelegramAccount> second = td.start(2);
  std::vector<Override> overrides = ChatWindow::withChatScreen();
  overrides.push_back(accountProvider.overrideWith([](Ref& ref) {
    auto account = ref.watch(currentAccount);
    if (!account) throw NotReady("no account");
    return account;
  }));
  overrides.push_back(clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)));
  ProviderContainer container(std::move(overrides));
  container.notifier(currentAccount).set(first);
  {
    QWidget window;
    auto* scope = new AppScope(&window, container, td.clock);
    auto* navigator = new Navigator(&window);
    scope->setRootNavigator(navigator);
    auto* page = new QWidget;
    navigator->setHome(page);
    window.resize(480, 800);
    navigator->setGeometry(0, 0, 480, 800);
    window.show();
    ChatScreenAhead& ahead = ChatScreenAhead::of(container, navigator);
    ahead.prepare();
    QPointer<ChatScreen> before = waitForAhead(ahead);
    ASSERT_NE(before, nullptr);
    const std::int64_t chat = home.savedMessagesChatId();

    // Signed out: the tap opens nothing.
    container.notifier(currentAccount).set(nullptr);
    QTest::qWait(static_cast<int>(2 * ChatScreenAhead::kBusyRecheck.count()));
    openChat(page, ChatId(chat));
    QTest::qWait(static_cast<int>(2 * ChatScreenAhead::kBusyRecheck.count()));
    EXPECT_EQ(navigator->top(), page);
    if (before != nullptr) {
      EXPECT_FALSE(before->bound());
    }

    container.notifier(currentAccount).set(second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return before == nullptr; }, 5000));
    QPointer<ChatScreen> after = waitForAhead(ahead);
    ASSERT_NE(after, nullptr);
    openChat(page, ChatId(chat));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->top() == after.data() && after->history().isLoaded(); }, 5000));
    EXPECT_EQ(after->accountPtr(), second);
    navigator->popToHome();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace norvel::testing
