/*
 * Takes one notification round trip over a private D-Bus and checks what the opened chat marks as
 * viewed. The notifier posts to a server double, the double invokes the notification's default
 * action, and the open callback puts a chat screen on the navigator. Bus, server double and window
 * are built anew for each ghost mode setting, so no view request carries over from one run to the
 * next.
 */
#include "app/core/desktop_notifications.h"
#include "app/core/notifications.h"
#include "app/features/chat/chat_window.h"
#include "app/features/home/open_chat.h"
#include "app/state/settings_notifier.h"
#include "support/notification_server_double.h"
#include "support/private_bus.h"

#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace notification_open {

// A chat opened from its notification reads what it shows exactly as one opened from the list:
// nothing in ghost mode, the painted messages otherwise. The notifier's open callback does what
// the program's does: the chat through openChat.
TEST(NotificationOpen, OpensTheChatAndReadsNothingInGhostMode) {
  for (const bool ghost : {true, false}) {
    SCOPED_TRACE(ghost ? "ghost mode" : "ghost mode off");
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    test::NotificationServerDouble server(bus.connect(QStringLiteral("server")), {QStringLiteral("actions")});
    ASSERT_TRUE(server.registered());
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    // The chat needs messages before it opens, or an empty list of viewed messages would prove
    // nothing about ghost mode.
    w.fill(chat, 3);
    w.installHistory();
    w.container->notifier(settingsProvider).setGhostMode(ghost);
    auto* home = new QWidget;
    w.show(home);

    MessageNotifier notifier(std::make_unique<DesktopNotifications>(bus.connect(QStringLiteral("notifier"))));
    notifier.setRaise([] {});
    notifier.setOpenChat([home](std::int64_t chatId) { openChat(home, ChatId(chatId)); });
    notifier.start();
    notifier.show({.chatId = chat,
                   .messageId = serverId(3),
                   .title = QStringLiteral("Group"),
                   .body = QStringLiteral("hi"),
                   .openLabel = QStringLiteral("Open")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notified.size() == 1; }, 5000));
    // Invoking the action stands in for a click on the notification; the id is the one the server
    // double recorded.
    server.invoke(server.notified[0].id, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<ChatScreen*>(w.navigator->top()) != nullptr; }, 5000));
    w.settle();
    auto* screen = dynamic_cast<ChatScreen*>(w.navigator->top());
    EXPECT_EQ(screen->chatId(), ChatId(chat));
    EXPECT_FALSE(screen->history().messages().empty());
    // One comparison covers both runs: nothing viewed with ghost mode on, at least one view with
    // it off.
    EXPECT_EQ(w.viewed(chat).empty(), ghost);
    if (ghost) {
      EXPECT_EQ(w.requestCount("readAllChatMentions", chat), 0);
    }
  }
}

}  // namespace notification_open
}  // namespace norvel::testing
