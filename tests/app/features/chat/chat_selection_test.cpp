#include "app/features/chat/chat_window.h"
#include "app/features/composer/composer.h"
#include "app/widgets/snack_bar_host.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace norvel::testing {
namespace {

// The screen jumps to and selects messages by a message's id, never by a chat's or a bare number.
static_assert(std::is_invocable_v<decltype(&ChatScreen::jumpTo), ChatScreen&, MessageId>);
static_assert(!std::is_invocable_v<decltype(&ChatScreen::jumpTo), ChatScreen&, ChatId>);
static_assert(!std::is_invocable_v<decltype(&ChatScreen::jumpTo), ChatScreen&, std::int64_t>);
static_assert(std::is_invocable_v<decltype(&ChatScreen::toggleSelected), ChatScreen&, MessageId>);
static_assert(!std::is_invocable_v<decltype(&ChatScreen::toggleSelected), ChatScreen&, ChatId>);
static_assert(!std::is_invocable_v<decltype(&ChatScreen::toggleSelected), ChatScreen&, std::int64_t>);
static_assert(std::is_same_v<decltype(std::declval<const ChatScreen&>().chatId()), ChatId>);
static_assert(
    std::is_same_v<decltype(std::declval<const ChatScreen&>().highlightId()), const std::optional<MessageId>&>);

// The chat window with a notice host, so toasts can be read.
struct NoticeWindow : ChatWindow {
  SnackBarHost* snacks = new SnackBarHost(window.get(), td.clock);
  NoticeWindow() { scope->setSnackBarHost(snacks); }
};

// A jump highlights the message until two seconds after its scroll (on the window's clock);
// a message that cannot be loaded says so and leaves the list; a screen closed meanwhile
// shows nothing.
TEST(ChatJumps, HighlightEndsAfterTwoSecondsAndAMissingMessageIsReported) {
  NoticeWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 200);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  auto jump = screen->jumpTo(MessageId(serverId(20)));
  w.settle(1);
  ASSERT_EQ(screen->highlightId(), std::optional<MessageId>(serverId(20)));
  const int row = screen->model()->rowOfMessage(serverId(20));
  ASSERT_GE(row, 0);
  EXPECT_TRUE(screen->model()->rowAt(row).highlighted);
  w.td.clock.advance(std::chrono::milliseconds(2200));
  spinEvents(3);
  EXPECT_TRUE(screen->highlightId().has_value());
  w.td.clock.advance(std::chrono::milliseconds(200));
  spinEvents(3);
  EXPECT_FALSE(screen->highlightId().has_value());
  EXPECT_FALSE(screen->model()->rowAt(screen->model()->rowOfMessage(serverId(20))).highlighted);
  EXPECT_TRUE(w.snacks->currentText().isEmpty());

  const std::size_t loaded = screen->history().messages().size();
  auto missing = screen->jumpTo(MessageId(serverId(999)));
  w.settle(2);
  EXPECT_EQ(w.snacks->currentText(), stringsOf(screen).t(u"message_not_found"));
  EXPECT_EQ(screen->history().messages().size(), loaded);
}

TEST(ChatJumps, AScreenClosedDuringAJumpShowsNothing) {
  NoticeWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 200);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  auto jump = screen->jumpTo(MessageId(serverId(999)));
  w.navigator->setHome(new QWidget);
  w.settle(3);
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
}

// Copying a selection: the texts in id order with an empty line between them, the selection
// ends and "copied" shows; a selection without text and one holding a login code leave the
// clipboard as it was and say nothing was copied.
TEST(ChatSelection, CopyJoinsTextsAndLeavesTheClipboardWhenNothingMayBeCopied) {
  struct Case {
    const char* name;
    bool fromLoginCodes;
    std::vector<std::string> texts;  // "" for a message without text
    QString clipboard;
  };
  for (const Case& c : {Case{"texts", false, {"one", "", "two"}, QStringLiteral("one\n\ntwo")},
                        Case{"no text", false, {"", ""}, QStringLiteral("before")},
                        Case{"login code", true, {"Login code: 12345"}, QStringLiteral("before")}}) {
    SCOPED_TRACE(c.name);
    NoticeWindow w;
    const std::int64_t chat =
        c.fromLoginCodes ? fixtures::HomeAccount::serviceChatId : w.pickChat("chatTypeBasicGroup");
    const std::int64_t sender = c.fromLoginCodes ? ChatScreen::kLoginCodeSender : w.person(0);
    auto& list = w.history.messages[chat];
    list.clear();
    std::int64_t n = 0;
    for (const std::string& text : c.texts) {
      ++n;
      si::MessageSpec m{
          .id = serverId(n), .chatId = chat, .senderUserId = sender, .date = localTime(10, 9, 0), .text = text};
      if (text.empty()) m.content = {{"@type", "messageChatAddMembers"}, {"member_user_ids", Json::array({sender})}};
      list.push_back(si::message(m));
    }
    w.installHistory();
    ChatScreen* screen = w.openScreen(chat);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (std::int64_t k = n; k >= 1; --k) screen->toggleSelected(MessageId(serverId(k)));
    ASSERT_TRUE(screen->selecting());
    EXPECT_TRUE(screen->selectionBar()->isVisible());
    EXPECT_FALSE(screen->chatBar()->isVisible());
    EXPECT_FALSE(screen->fieldRow()->isVisible());
    screen->copySelection();
    w.settle(2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
    const bool copied = c.clipboard != QStringLiteral("before");
    EXPECT_EQ(w.snacks->currentText(), copied ? stringsOf(screen).t(u"copied") : QString());
    EXPECT_EQ(screen->selecting(), !copied);
    // The warning is up in front of the chat for a login code only.
    const QString warning = stringsOf(screen).t(u"link_risk_login_code");
    bool warned = false;
    for (const QLabel* label : w.window->findChildren<QLabel*>()) warned = warned || label->text() == warning;
    EXPECT_EQ(warned, c.fromLoginCodes);
  }
}

// Escape ends a selection and brings the bars back; a click then selects nothing.
TEST(ChatSelection, EscapeEndsTheSelectionFirst) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 5);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  screen->toggleSelected(MessageId(serverId(5)));
  screen->composer()->input()->setFocus();
  ASSERT_TRUE(screen->selecting());
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Escape);
  w.settle(1);
  EXPECT_FALSE(screen->selecting());
  EXPECT_TRUE(screen->chatBar()->isVisible());
  EXPECT_TRUE(screen->fieldRow()->isVisible());
  EXPECT_EQ(w.navigator->home(), screen);
}

// Escape with the focus in the field, the chat pushed over the home: an edit ends first (its
// text leaves the field), then a reply, each keeping the chat open; only with neither does the
// window's Escape close the chat.
TEST(ChatSelection, EscapeEndsAnEditThenAReplyBeforeItClosesTheChat) {
  struct Case {
    const char* name;
    bool edit;
    bool reply;
    bool closes;
  };
  for (const Case& c : {Case{"an edit", true, false, false}, Case{"a reply", false, true, false},
                        Case{"an edit and a reply", true, true, false}, Case{"neither", false, false, true}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    installEscapeShortcut(w.window.get(), [&w] { w.navigator->maybePop(); });
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 5, w.home.myId());
    w.installHistory();
    w.show(new QWidget);
    auto* screen = new ChatScreen(*w.container, ChatId(chat), std::nullopt);
    QPointer<ChatScreen> alive(screen);
    spawn(
        [](Navigator* n, QWidget* page) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(page);
          co_await pushing;
        }(w.navigator, screen),
        "open the chat");
    w.settle();
    ASSERT_EQ(w.navigator->top(), screen);
    const auto message = [&](std::int64_t id) {
      for (const auto& m : screen->history().messages()) {
        if (m->id == id) return m;
      }
      return ChatHistory::MessagePtr();
    };
    if (c.edit) screen->setEditing(message(serverId(4)));
    if (c.reply) screen->setReplyTo(message(serverId(2)));
    w.settle(1);
    screen->composer()->input()->setFocus();
    if (c.edit) {
      ASSERT_FALSE(screen->composer()->input()->toPlainText().isEmpty());
    }

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Escape);
    w.settle(2);
    if (c.closes) {
      EXPECT_TRUE(alive.isNull() || w.navigator->top() != screen);
      continue;
    }
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(w.navigator->top(), screen);
    EXPECT_FALSE(screen->editing());
    EXPECT_TRUE(screen->composer()->input()->toPlainText().isEmpty());
    // The reply outlives an edit's Escape and goes with the next one.
    EXPECT_EQ(static_cast<bool>(screen->replyTo()), c.edit && c.reply);
    if (c.edit && c.reply) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Escape);
      w.settle(2);
      ASSERT_FALSE(alive.isNull());
      EXPECT_EQ(w.navigator->top(), screen);
      EXPECT_FALSE(screen->replyTo());
    }
  }
}

// Channel posts in view report how long they were seen when they leave it or the screen
// closes: nothing below 300 ms, at most 300,000 ms, nothing at all in ghost mode.
TEST(ChatViews, ViewTimeOfChannelPosts) {
  struct Case {
    const char* name;
    std::chrono::milliseconds inView;
    bool ghost;
    std::optional<std::int64_t> reported;
  };
  for (const Case& c : {Case{"a glance", std::chrono::milliseconds(250), false, std::nullopt},
                        Case{"ten minutes", std::chrono::minutes(10), false, 300'000},
                        Case{"two seconds", std::chrono::seconds(2), false, 2000},
                        Case{"ghost mode", std::chrono::minutes(10), true, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t channel = w.pickChannel();
    ASSERT_NE(channel, 0);
    w.history.messages[channel].push_back(si::message({.id = serverId(1),
                                                       .chatId = channel,
                                                       .senderChatId = channel,
                                                       .date = localTime(10, 9, 0),
                                                       .isChannelPost = true,
                                                       .text = "post"}));
    w.installHistory();
    if (c.ghost) w.container->notifier(settingsProvider).setGhostMode(true);
    auto* screen = new ChatScreen(*w.container, ChatId(channel), std::nullopt);
    w.navigator->setHome(screen);
    w.resize({480, 800});
    w.window->show();
    test::StandInAccounts::settle();
    spinEvents(5);
    w.td.clock.advance(c.inView);
    w.navigator->setHome(new QWidget);
    w.settle(2);
    const auto sent = w.td.standIn().requests(0, "sendMessageViewMetrics");
    if (!c.reported) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["message_id"]), serverId(1));
    EXPECT_EQ(int64Of(sent[0].request["time_in_view_ms"]), *c.reported);
    EXPECT_EQ(sent[0].request.value("seen_range_ratio_per_mille", 0), 1000);
  }
}

// Scrolling through a long chat keeps at most kMaxLoaded messages: older pages drop the
// newest ones, which come back as newer pages.
TEST(ChatTrim, AtMostAThousandMessagesStayLoaded) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 1300);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  for (int i = 0; i < 200 && screen->history().hasOlder(); ++i) {
    screen->list()->verticalScrollBar()->setValue(0);
    w.settle(2);
    ASSERT_LE(screen->history().messages().size(), ChatScreen::kMaxLoaded);
  }
  EXPECT_TRUE(screen->history().hasNewer());
  EXPECT_FALSE(screen->history().hasOlder());
  EXPECT_EQ(screen->history().messages().back()->id, serverId(1));
  EXPECT_EQ(screen->model()->rowCount(), static_cast<int>(screen->history().messages().size()));
  EXPECT_LE(screen->delegatesCachedSizes(), ChatScreen::kMaxLoaded + 2);
}

}  // namespace
}  // namespace norvel::testing
