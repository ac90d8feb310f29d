#include "app/features/home/open_chat.h"

#include "app/core/async/state_error.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/chat_list_view.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_list_window.h"
#include "app/routes/chat.h"
#include "app/routes/home.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/destinations.h"
#include "support/chat_stand_in.h"
#include "support/log_capture.h"

#include <QLabel>
#include <QListView>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

constexpr std::int64_t kUnknownChat = 4'242'424'242;

// A chat is opened by its id, at a message by the message's: neither swapped nor bare numbers.
using OpenChatCall = decltype(&openChat);
static_assert(std::is_invocable_v<OpenChatCall, QWidget*, ChatId, std::optional<MessageId>>);
static_assert(!std::is_invocable_v<OpenChatCall, QWidget*, MessageId, std::optional<ChatId>>);
static_assert(!std::is_invocable_v<OpenChatCall, QWidget*, UserId, std::optional<MessageId>>);
static_assert(!std::is_invocable_v<OpenChatCall, QWidget*, std::int64_t, std::optional<std::int64_t>>);
static_assert(
    !std::is_invocable_v<decltype(&chatScreenKindFor), const TelegramAccount&, MessageId, std::optional<ChatId>>);

// Which screen shows a chat: the forum rule first, a message id always the chat.
TEST(OpenChat, TheScreenFollowsTheChatsKindAndTheMessageAsked) {
  HomeListWindow w;
  while (test::awaitTask(w.account->loadChats(chatListFromKey("main"), 100))) w.settle(1);
  const std::int64_t forum = w.home.forumChatId();
  const std::int64_t direct = w.home.directMessagesGroupChatId();
  const std::int64_t saved = w.home.savedMessagesChatId();
  ASSERT_TRUE(w.account->chats.value(forum));
  ASSERT_TRUE(w.account->chats.value(direct));

  // The direct-messages group is one the user administers; so, besides, is the forum.
  auto administered = [&w](std::int64_t chatId, bool forumToo) {
    const auto group = w.account->supergroupOf(*w.account->chats.value(chatId));
    ASSERT_TRUE(group);
    test::StandInAccounts::apply(*w.account,
                                 {{"@type", "updateSupergroup"},
                                  {"supergroup",
                                   {{"@type", "supergroup"},
                                    {"id", group->id},
                                    {"usernames", nullptr},
                                    {"date", 1'600'000'000},
                                    {"status", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}},
                                    {"member_count", 10},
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
                                    {"is_forum", forumToo},
                                    {"is_direct_messages_group", true},
                                    {"is_administered_direct_messages_group", true},
                                    {"verification_status", nullptr},
                                    {"has_direct_messages_group", false},
                                    {"has_forum_tabs", false},
                                    {"restriction_info", nullptr},
                                    {"paid_message_star_count", 0},
                                    {"active_story_state", nullptr}}}});
  };
  auto viewAsTopics = [&w, forum](bool on) {
    test::StandInAccounts::apply(*w.account,
                                 {{"@type", "updateChatViewAsTopics"}, {"chat_id", forum}, {"view_as_topics", on}});
    w.settle(1);
  };
  // A plain forum: its topics, or the chat when it is not shown as topics.
  EXPECT_EQ(chatScreenKindFor(*w.account, ChatId(forum), std::nullopt), ChatScreenKind::Topics);
  viewAsTopics(false);
  EXPECT_EQ(chatScreenKindFor(*w.account, ChatId(forum), std::nullopt), ChatScreenKind::Chat);
  viewAsTopics(true);

  administered(direct, false);
  administered(forum, true);
  w.settle(1);

  struct Case {
    const char* name;
    std::int64_t chatId;
    std::optional<std::int64_t> messageId;
    ChatScreenKind expected;
  };
  for (const Case& c : {Case{"forum, administered too, shown as topics", forum, std::nullopt, ChatScreenKind::Topics},
                        Case{"forum at a message", forum, 77, ChatScreenKind::Chat},
                        Case{"administered direct messages", direct, std::nullopt, ChatScreenKind::DirectTopics},
                        Case{"direct messages at a message", direct, 5, ChatScreenKind::Chat},
                        Case{"saved messages", saved, std::nullopt, ChatScreenKind::Chat},
                        Case{"not cached", kUnknownChat, std::nullopt, ChatScreenKind::Chat}}) {
    EXPECT_EQ(chatScreenKindFor(*w.account, ChatId(c.chatId),
                                c.messageId ? std::optional(MessageId(*c.messageId)) : std::nullopt),
              c.expected)
        << c.name;
  }

  // The same forum not shown as topics is left to the direct-messages rule.
  viewAsTopics(false);
  EXPECT_EQ(chatScreenKindFor(*w.account, ChatId(forum), std::nullopt), ChatScreenKind::DirectTopics);
}

// A home with a chat pane beside the list, as the wide home screen attaches it.
struct PaneHome {
  QWidget* home = new QWidget;
  Navigator* pane = new Navigator(home);
  ChatListView* list = nullptr;
  int placeholders = 0;

  ProviderContainer& container;

  explicit PaneHome(HomeListWindow& w) : container(*w.container) {
    list = new ChatListView(*w.container, QStringLiteral("main"), false, home);
    list->setGeometry(0, 0, 360, 800);
    pane->setGeometry(360, 0, 920, 800);
    pane->setHome(emptyPane());
    chatPaneOf(container).attach(pane, [this] { return emptyPane(); });
  }
  ~PaneHome() { chatPaneOf(container).detach(pane); }
  QWidget* emptyPane() {
    ++placeholders;
    auto* label = new QLabel(QStringLiteral("select_chat"));
    label->setObjectName(QStringLiteral("select_chat"));
    return label;
  }
};

// From 840 px the pane shows exactly the chat opened last, with no way back; narrower, the
// chat is pushed over the home.
TEST(OpenChat, WideWindowsOpenInThePaneNarrowOnesPush) {
  for (const int width : {839, 840}) {
    SCOPED_TRACE(width);
    HomeListWindow w;
    PaneHome home(w);
    w.show(home.home, {width, 800});
    const std::int64_t first = home.list->model()->rowAt(0).id.value();
    const std::int64_t second = home.list->model()->rowAt(1).id.value();
    openChat(home.list, ChatId(first));
    openChat(home.list, ChatId(second), MessageId(12));
    w.settle();
    const QString secondName = QStringLiteral("chat_%1_12").arg(second);
    if (width >= kWideLayoutWidth) {
      EXPECT_EQ(w.navigator->depth(), 0);
      EXPECT_EQ(home.pane->depth(), 0);
      ASSERT_NE(home.pane->home(), nullptr);
      EXPECT_EQ(home.pane->home()->objectName(), secondName);
    } else {
      EXPECT_EQ(home.pane->home()->objectName(), QStringLiteral("select_chat"));
      ASSERT_EQ(w.navigator->depth(), 2);
      EXPECT_EQ(w.navigator->top()->objectName(), secondName);
      closeChat(w.navigator->top());
      w.settle();
      EXPECT_EQ(w.navigator->depth(), 1);
      EXPECT_EQ(w.navigator->top()->objectName(), QStringLiteral("chat_%1_null").arg(first));
    }
  }
}

// The chat page records the open chat after its first frame, the list marks the row;
// closeChat in the pane brings the placeholder back and the mark goes.
TEST(OpenChat, ClosingTheChatInThePaneShowsThePlaceholderAndUnmarksTheRow) {
  HomeListWindow w;
  PaneHome home(w);
  w.show(home.home, {1280, 800});
  const std::int64_t chatId = home.list->model()->rowAt(2).id.value();
  openChat(home.list, ChatId(chatId));
  w.settle();
  EXPECT_EQ(w.container->read(openChatProvider), chatId);
  EXPECT_TRUE(home.list->model()->rowAt(2).selected);
  const int placeholders = home.placeholders;

  closeChat(home.pane->home());
  w.settle();
  EXPECT_EQ(home.placeholders, placeholders + 1);
  EXPECT_EQ(home.pane->home()->objectName(), QStringLiteral("select_chat"));
  EXPECT_EQ(w.container->read(openChatProvider), std::nullopt);
  EXPECT_FALSE(home.list->model()->rowAt(2).selected);

  // On a navigator that is not the pane's and cannot go back, closeChat does nothing.
  closeChat(home.list);
  w.settle();
  EXPECT_EQ(w.navigator->depth(), 0);
  EXPECT_EQ(home.placeholders, placeholders + 1);
}

// The chat page's status line is in the window's language from its first frame, and follows a
// change of language while it is shown, in the pane and as a page.
TEST(OpenChat, TheChatPagesStatusFollowsTheWindowsLanguage) {
  for (const int width : {480, 1280}) {
    SCOPED_TRACE(width);
    HomeListWindow w;
    PaneHome home(w);
    w.scope->setStrings(Strings(QStringLiteral("en")));
    w.show(home.home, {width, 800});
    const TelegramAccountLookup lookup(*w.account);
    auto status = [&](std::int64_t id, const char* language) {
      return chatSubtitle(*w.account->chats.value(id), lookup, Strings(QString::fromLatin1(language)),
                          w.account->clock());
    };
    // A chat whose status reads differently in each language.
    std::int64_t chatId = 0;
    for (int row = 0; row < home.list->model()->rowCount() && chatId == 0; ++row) {
      const std::int64_t id = home.list->model()->rowAt(row).id.value();
      if (status(id, "en") != status(id, "uz") && status(id, "en") != status(id, "ru")) chatId = id;
    }
    ASSERT_NE(chatId, 0);
    openChat(home.list, ChatId(chatId));
    w.settle();
    QWidget* page = width >= kWideLayoutWidth ? home.pane->home() : w.navigator->top();
    ASSERT_NE(page, nullptr);
    auto shows = [page](const QString& text) {
      for (const QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text() == text) return true;
      }
      return false;
    };
    for (const char* language : {"en", "ru", "uz"}) {
      SCOPED_TRACE(language);
      w.scope->setStrings(Strings(QString::fromLatin1(language)));
      w.settle(1);
      EXPECT_TRUE(shows(status(chatId, language)));
    }
  }
}

// A tap on a row opens its chat through a destination a later screen registered, given the
// chat id; the forum opens its topics destination.
TEST(OpenChat, RegisteredScreensAreBuiltWithTheChatId) {
  std::vector<std::pair<QString, qint64>> built;
  auto table = std::make_shared<DestinationTable>();
  const auto page = [&built](const auto& request) -> QWidget* {
    using Route = std::decay_t<decltype(request.route)>;
    built.emplace_back(QString::fromLatin1(Route::kName), request.route.chat.value());
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("registered"));
    return page;
  };
  table->add<routes::chat::Screen>(page);
  table->add<routes::chat::Topics>(page);
  HomeListWindow w({}, {},
                   {destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
  while (test::awaitTask(w.account->loadChats(chatListFromKey("main"), 100))) w.settle(1);
  auto* view = w.showList(QStringLiteral("main"));
  const int forumRow = view->model()->rowOf(w.home.forumChatId());
  ASSERT_GE(forumRow, 0);
  view->list()->scrollTo(view->model()->index(forumRow));
  w.settle();
  const QRect rect = view->list()->visualRect(view->model()->index(forumRow));
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rect.center());
  openChat(view, ChatId(view->model()->rowAt(0).id));
  w.settle();
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0], std::make_pair(QString::fromLatin1(routes::chat::Topics::kName), qint64{w.home.forumChatId()}));
  EXPECT_EQ(built[1],
            std::make_pair(QString::fromLatin1(routes::chat::Screen::kName), qint64{view->model()->rowAt(0).id.value()}));
  EXPECT_EQ(w.navigator->top()->objectName(), QStringLiteral("registered"));
}

// The home's route of a chat opens it as openChat does: in the pane of a wide window, else as a
// page, at the message asked for. Without any screen of the chat registered nothing opens and
// the reason is logged.
TEST(OpenChat, TheHomesChatRouteOpensWhereChatsOpenAndNothingWithoutAChatScreen) {
  for (const int width : {480, 1280}) {
    SCOPED_TRACE(width);
    auto table = std::make_shared<DestinationTable>();
    addHomeDestinations(*table);
    test::addChatStandIns(*table);
    HomeListWindow w({}, {},
                     {destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
    PaneHome home(w);
    w.show(home.home, {width, 800});
    const std::int64_t chatId = home.list->model()->rowAt(1).id.value();
    spawn(open(home.list, routes::home::OpenChat{.chat = ChatId(chatId), .message = MessageId(7)}), "open chat");
    w.settle();
    const QString name = QStringLiteral("chat_%1_7").arg(chatId);
    if (width >= kWideLayoutWidth) {
      EXPECT_EQ(w.navigator->depth(), 0);
      EXPECT_EQ(home.pane->home()->objectName(), name);
    } else {
      ASSERT_EQ(w.navigator->depth(), 1);
      EXPECT_EQ(w.navigator->top()->objectName(), name);
    }
  }
  auto homeOnly = std::make_shared<DestinationTable>();
  addHomeDestinations(*homeOnly);
  HomeListWindow w({}, {},
                   {destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(homeOnly))});
  PaneHome home(w);
  w.show(home.home, {480, 800});
  test::LogCapture log;
  EXPECT_NO_THROW(openChat(home.list, ChatId(home.list->model()->rowAt(0).id)));
  spawn(open(home.list, routes::home::OpenChat{.chat = ChatId(home.list->model()->rowAt(1).id)}), "open chat");
  w.settle();
  EXPECT_EQ(w.navigator->depth(), 0);
  EXPECT_EQ(home.pane->home()->objectName(), QStringLiteral("select_chat"));
  EXPECT_TRUE(log.contains("openChat: no chat screen is registered"));
}

// With no ready account a click opens nothing and throws nothing; the reason is logged.
TEST(OpenChat, WithoutAReadyAccountNothingOpensAndNothingThrows) {
  test::StandInAccounts td;
  ProviderContainer container;
  QWidget window;
  auto* scope = new AppScope(&window, container, td.clock);
  auto* navigator = new Navigator(&window);
  scope->setRootNavigator(navigator);
  auto* home = new QWidget;
  navigator->setHome(home);
  window.resize(480, 800);
  window.show();
  ASSERT_THROW(container.read(accountProvider), StateError);
  test::LogCapture log;
  EXPECT_NO_THROW(openChat(home, ChatId(1)));
  spinEvents();
  EXPECT_EQ(navigator->depth(), 0);
  EXPECT_TRUE(log.contains("openChat failed: "));
}

}  // namespace
}  // namespace norvel::testing
