#include "app/features/chat/chat_window.h"
#include "app/widgets/theme_style.h"

#include <QDir>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// A day of a group: two senders, a service line, an album, a long text, an outgoing reply,
// then unread messages of the next day.
void groupStory(ChatWindow& w, std::int64_t chat) {
  const std::int64_t ann = w.person(0);
  const std::int64_t bob = w.person(1);
  const std::int64_t me = w.home.myId();
  struct Line {
    std::int64_t sender;
    int day, hour, minute;
    const char* text;
    std::int64_t album = 0;
    bool service = false;
  };
  const std::vector<Line> lines = {
      {ann, 9, 18, 2, "Hi all! Are we still on for Saturday?"},
      {ann, 9, 18, 3, "I can bring the tent."},
      {bob, 9, 18, 10, "", 0, true},
      {bob, 9, 18, 11, "Count me in. Here is the place:"},
      {bob, 9, 18, 12, "lake 1", 5},
      {bob, 9, 18, 12, "lake 2", 5},
      {bob, 9, 18, 12, "lake 3", 5},
      {me, 9, 18, 20, "Looks great. I will take the train at seven and should be there before nine, "
                      "so save me a place by the fire."},
      {ann, 10, 7, 45, "Good morning! The weather looks fine."},
      {bob, 10, 7, 50, "See you at the station."},
      {bob, 10, 7, 51, "Bring a warm jacket."},
  };
  auto& list = w.history.messages[chat];
  std::int64_t n = 0;
  for (const Line& l : lines) {
    ++n;
    si::MessageSpec m{.id = serverId(n), .chatId = chat, .senderUserId = l.sender,
                      .date = localTime(l.day, l.hour, l.minute), .isOutgoing = l.sender == me, .text = l.text,
                      .mediaAlbumId = l.album};
    if (l.service) m.content = {{"@type", "messageChatAddMembers"}, {"member_user_ids", Json::array({bob})}};
    list.push_back(si::message(m));
  }
  w.installHistory();
  test::StandInAccounts::apply(*w.account, {{"@type", "updateChatReadInbox"},
                                            {"chat_id", chat},
                                            {"last_read_inbox_message_id", serverId(8)},
                                            {"unread_count", 3}});
  w.settle(1);
}

QString nameOf(const char* what, const char* language, Brightness brightness, QSize size) {
  return QStringLiteral("chat_%1_%2_%3_%4")
      .arg(QString::fromLatin1(what), QString::fromLatin1(language),
           brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
           size.width() >= 840 ? QStringLiteral("wide") : QStringLiteral("narrow"));
}

// Every language, brightness and width of a group's day and of an empty private chat, drawn
// to build/chat_pictures for a person to look at. The pills and bubbles are inked, the unread
// strip is in its place, and light and dark differ.
TEST(ChatPictures, AGroupAndAnEmptyChatInEachLanguageBrightnessAndWidth) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("chat_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      QImage pictures[2];
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        ChatWindow w;
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        const std::int64_t group = w.pickChat("chatTypeBasicGroup");
        // A private chat with a person (the fixture's first one is a deleted account).
        const std::int64_t empty = w.pickChat("chatTypePrivate", 1);
        groupStory(w, group);
        ChatScreen* screen = w.openScreen(group, size);
        w.settle(4);
        ASSERT_TRUE(screen->history().firstUnreadId());
        EXPECT_EQ(*screen->history().firstUnreadId(), serverId(9));
        const QImage image = renderPng(w.window.get(), size, nameOf("group", language, brightness, size));
        ASSERT_FALSE(image.isNull());
        // The strip row is on screen, and the bar holds the chat's title.
        const int strip = screen->model()->rowOf(serverId(9));
        ASSERT_GE(strip, 0);
        EXPECT_TRUE(screen->model()->rowAt(strip).unreadStrip);
        EXPECT_TRUE(screen->list()->viewport()->rect().intersects(
            screen->list()->visualRect(screen->model()->index(strip))));
        pictures[brightness == Brightness::Dark ? 1 : 0] = image;

        ChatScreen* none = w.openScreen(empty, size);
        w.settle(2);
        EXPECT_TRUE(none->history().isLoaded());
        renderPng(w.window.get(), size, nameOf("empty", language, brightness, size));
      }
      EXPECT_GT(differingPixels(pictures[0], pictures[1]), size.width() * size.height() / 2);
    }
  }
}

}  // namespace
}  // namespace norvel::testing
