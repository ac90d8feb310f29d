#include "app/features/chat/chat_bar.h"
#include "app/features/chat/chat_empty_card.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_slots.h"
#include "app/features/chat/chat_window.h"
#include "app/features/composer/composer.h"
#include "app/routes/chat.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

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
      {me, 9, 18, 20,
       "Looks great. I will take the train at seven and should be there before nine, "
       "so save me a place by the fire."},
      {ann, 10, 7, 45, "Good morning! The weather looks fine."},
      {bob, 10, 7, 50, "See you at the station."},
      {bob, 10, 7, 51, "Bring a warm jacket."},
  };
  auto& list = w.history.messages[chat];
  std::int64_t n = 0;
  for (const Line& l : lines) {
    ++n;
    si::MessageSpec m{.id = serverId(n),
                      .chatId = chat,
                      .senderUserId = l.sender,
                      .date = localTime(l.day, l.hour, l.minute),
                      .isOutgoing = l.sender == me,
                      .text = l.text,
                      .mediaAlbumId = l.album};
    if (l.service) m.content = {{"@type", "messageChatAddMembers"}, {"member_user_ids", Json::array({bob})}};
    list.push_back(si::message(m));
  }
  w.installHistory();
  w.markRead(chat, serverId(8), 3);
  w.settle(1);
}

// The bar's call and chat-menu buttons, for a person's chats.
std::vector<Override> barButtons() {
  return {overrideRoute<routes::chat::CallOptions>(
              [](RouteRequest<routes::chat::CallOptions>) -> QCoro::Task<void> { co_return; }),
          overrideRoute<routes::chat::Menu>([](RouteRequest<routes::chat::Menu>) -> QCoro::Task<void> { co_return; })};
}

// The picture of an empty private chat shows its card and, on it, the waving hand: the card
// stands out from the chat background beside it, and the hand's glyph is drawn (its square
// holds pixels other than the card's own colour).
void expectEmptyCardDrawn(const QImage& image, ChatScreen& screen, const QWidget* window) {
  const EmptyChatCard* card = screen.emptyCard();
  const QRect box(card->mapTo(window, QPoint()), card->size());
  ASSERT_TRUE(image.rect().contains(box));
  const QPoint inside(box.left() + 6, box.center().y());
  const QPoint beside(box.left() - 6, box.center().y());
  EXPECT_NE(image.pixel(inside), image.pixel(beside)) << "the card does not show";
  const QToolButton* wave = card->wave();
  const QRect hand(wave->mapTo(window, QPoint()), wave->size());
  ASSERT_TRUE(box.contains(hand)) << "the hand is outside its card";
  const QRgb cardColour = image.pixel(inside);
  int drawn = 0;
  for (int y = hand.top(); y <= hand.bottom(); ++y) {
    for (int x = hand.left(); x <= hand.right(); ++x) drawn += image.pixel(x, y) != cardColour;
  }
  EXPECT_GT(drawn, hand.width() * hand.height() / 10) << "no hand on the card";
}

QString nameOf(const char* what, const char* language, Brightness brightness, QSize size) {
  return QStringLiteral("chat_%1_%2_%3_%4")
      .arg(QString::fromLatin1(what), QString::fromLatin1(language),
           brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
           size.width() >= 840 ? QStringLiteral("wide") : QStringLiteral("narrow"));
}

// Every language, brightness and width of a group's day and of a person's empty private chat
// (the bars with their call and menu buttons), drawn to build/chat_pictures for a person to
// look at. The pills and bubbles are inked, the unread strip is in its place, the empty chat
// shows its card with the waving hand, and light and dark differ.
TEST(ChatPictures, AGroupAndAnEmptyChatInEachLanguageBrightnessAndWidth) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("chat_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // One window for every case: both chats are opened anew in each language, brightness and width.
  ChatWindow w(barButtons());
  const std::int64_t group = w.pickChat("chatTypeBasicGroup");
  // The empty card is for a person's private chat without messages.
  const auto [empty, emptyUser] = w.privateChat(false);
  ASSERT_NE(empty, 0);
  w.history.messages[empty] = {};
  groupStory(w, group);
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      QImage pictures[2];
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(nameOf("", language, brightness, size).toStdString());
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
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
        EXPECT_TRUE(
            screen->list()->viewport()->rect().intersects(screen->list()->visualRect(screen->model()->index(strip))));
        pictures[brightness == Brightness::Dark ? 1 : 0] = image;

        // The person types again, as in a window of its own.
        test::StandInAccounts::apply(*w.account, {{"@type", "updateChatAction"},
                                                  {"chat_id", empty},
                                                  {"topic_id", nullptr},
                                                  {"sender_id", si::messageSenderUser(emptyUser)},
                                                  {"action", {{"@type", "chatActionTyping"}}}});
        ChatScreen* none = w.openScreen(empty, size);
        w.settle(2);
        EXPECT_TRUE(none->history().isLoaded());
        ASSERT_TRUE(none->emptyCard()->isVisible());
        ASSERT_TRUE(none->emptyCard()->wave()->isVisible());
        const QImage emptyImage = renderPng(w.window.get(), size, nameOf("empty", language, brightness, size));
        ASSERT_FALSE(emptyImage.isNull());
        expectEmptyCardDrawn(emptyImage, *none, w.window.get());
      }
      EXPECT_GT(differingPixels(pictures[0], pictures[1]), size.width() * size.height() / 2);
    }
  }
}

// Emoji in every part of a chat are in colour: a text's smiling face and red heart, a big
// emoji of its own, the reaction chips and the composer; light and dark, narrow and wide.
TEST(ChatPictures, EmojiAreInColourInBubblesChipsAndTheComposer) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("chat_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  ChatWindow w(barButtons());
  const auto [chat, user] = w.privateChat(false);
  ASSERT_NE(chat, 0);
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString heart = QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F");
  Json big = si::message({.id = serverId(2), .chatId = chat, .senderUserId = user, .date = localTime(9, 18, 1)});
  big["content"] = {{"@type", "messageAnimatedEmoji"},
                    {"animated_emoji",
                     {{"@type", "animatedEmoji"},
                      {"sticker", nullptr},
                      {"sticker_width", 0},
                      {"sticker_height", 0},
                      {"fitzpatrick_type", 0},
                      {"sound", nullptr}}},
                    {"emoji", smile.toStdString()}};
  Json reacted = si::message(
      {.id = serverId(3), .chatId = chat, .senderUserId = user, .date = localTime(9, 18, 2), .text = "Ok, see you"});
  Json chips = Json::array();
  for (const QString& emoji : {heart, smile}) {
    chips.push_back(Json{{"@type", "messageReaction"},
                         {"type", {{"@type", "reactionTypeEmoji"}, {"emoji", emoji.toStdString()}}},
                         {"total_count", 3},
                         {"is_chosen", false},
                         {"used_sender_id", nullptr},
                         {"recent_sender_ids", Json::array()}});
  }
  reacted["interaction_info"] = {{"@type", "messageInteractionInfo"},
                                 {"view_count", 0},
                                 {"forward_count", 0},
                                 {"reply_info", nullptr},
                                 {"reactions",
                                  {{"@type", "messageReactions"},
                                   {"reactions", chips},
                                   {"are_tags", false},
                                   {"paid_reactors", Json::array()},
                                   {"can_get_added_reactions", false}}}};
  w.history.messages[chat] = {
      si::message({.id = serverId(1),
                   .chatId = chat,
                   .senderUserId = user,
                   .date = localTime(9, 18, 0),
                   .text = QString(QStringLiteral("Salom ") + smile + u' ' + heart).toStdString()}),
      big, reacted};
  w.installHistory();
  for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
      SCOPED_TRACE(nameOf("", "en", brightness, size).toStdString());
      const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
      w.scope->setTheme(theme);
      applyTheme(theme, w.window.get());
      ChatScreen* screen = w.openScreen(chat, size);
      w.settle(4);
      screen->composer()->setText(smile + heart);
      w.settle(2);
      const QImage image = renderPng(w.window.get(), size, nameOf("emoji", "en", brightness, size));
      ASSERT_FALSE(image.isNull());
      const auto rowArea = [&](std::int64_t id) {
        const int row = screen->model()->rowOf(serverId(id));
        const QRect inList = screen->list()->visualRect(screen->model()->index(row));
        return QRect(screen->list()->viewport()->mapTo(w.window.get(), inList.topLeft()), inList.size());
      };
      EXPECT_GT(warmPixels(image, rowArea(1)), 60) << "the text's smiling face and heart";
      EXPECT_GT(warmPixels(image, rowArea(2)), 300) << "the big emoji";
      EXPECT_GT(warmPixels(image, rowArea(3)), 40) << "the reaction chips";
      QWidget* input = screen->composer()->input();
      EXPECT_GT(warmPixels(image, QRect(input->mapTo(w.window.get(), QPoint()), input->size())), 60) << "the composer";
    }
  }
}

// A channel's posts ending in its sponsored message, a selection of two messages of a group, a
// request to allow saving a chat's content with its buttons, and the comments of a post under
// it, in every language, brightness and width, drawn to build/chat_pictures. The sponsored row
// is the last one and on screen, the selected rows are tinted, and the thread's title is its
// own.
TEST(ChatPictures, AChannelWithItsSponsoredRowASelectionAndAThread) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("chat_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // One window for every case: each chat is opened anew in each language, brightness and width.
  ChatWindow w;
  const std::int64_t channel = w.pickChannel();
  const std::int64_t group = w.pickChat("chatTypeBasicGroup");
  const char* posts[] = {"The spring timetable is out: trains every 20 minutes from Monday.",
                         "Works on the northern line this weekend; buses replace trains after 22:00.",
                         "Thank you for riding with us."};
  for (std::int64_t n = 1; n <= 3; ++n) {
    w.history.messages[channel].push_back(si::message({.id = serverId(n),
                                                       .chatId = channel,
                                                       .senderChatId = channel,
                                                       .date = localTime(10, 9, static_cast<int>(n * 7)),
                                                       .isChannelPost = true,
                                                       .text = posts[n - 1]}));
  }
  w.history.sponsored[channel] = {si::sponsoredMessage(91, "Learn a language in ten minutes a day.", "Lingo")};
  // The private chat with a person who asks to allow saving its content.
  std::int64_t person = 0;
  for (const Json& candidate : w.home.script().chats) {
    if (candidate["type"].value("@type", "") == "chatTypePrivate" &&
        int64Of(candidate["type"]["user_id"]) == w.person(0)) {
      person = int64Of(candidate["id"]);
    }
  }
  ASSERT_NE(person, 0);
  w.history.messages[person].push_back(si::message({.id = serverId(1),
                                                    .chatId = person,
                                                    .senderUserId = w.person(0),
                                                    .date = localTime(10, 11, 0),
                                                    .text = "Could I keep the photos from the trip?"}));
  w.history.messages[person].push_back(
      si::message({.id = serverId(2),
                   .chatId = person,
                   .senderUserId = w.person(0),
                   .date = localTime(10, 11, 1),
                   .content = {{"@type", "messageChatHasProtectedContentDisableRequested"}, {"is_expired", false}}}));
  groupStory(w, group);
  // The group's day alone, for the selection, and with the comments of a post in the group
  // that discusses it, under the post, for the thread.
  const std::vector<Json> story = w.history.messages[group];
  std::vector<Json> withComments = story;
  const std::int64_t thread = serverId(1);
  const auto root =
      std::dynamic_pointer_cast<const td_api::Message>(td_api::ConvertExtensions::toTdObject(story.front()));
  const char* comments[] = {"Finally! The old one was a mess.", "Does it hold on Sundays too?", "Yes, every day."};
  for (std::int64_t n = 21; n <= 23; ++n) {
    Json m = si::message({.id = serverId(n),
                          .chatId = group,
                          .senderUserId = w.person(static_cast<int>(n % 2)),
                          .date = localTime(10, 10, static_cast<int>(n)),
                          .text = comments[n - 21]});
    m["topic_id"] = {{"@type", "messageTopicThread"}, {"message_thread_id", thread}};
    withComments.push_back(m);
  }
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(nameOf("", language, brightness, size).toStdString());
        // The last case's screen goes before the theme changes, as in a window of its own.
        w.navigator->setHome(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        w.history.messages[group] = story;
        w.installHistory();
        ChatScreen* screen = w.openScreen(channel, size);
        w.settle(4);
        const int last = screen->model()->rowCount() - 1;
        ASSERT_EQ(screen->model()->rowAt(last).kind, MessageRow::Kind::Sponsored);
        EXPECT_TRUE(
            screen->list()->viewport()->rect().intersects(screen->list()->visualRect(screen->model()->index(last))));
        renderPng(w.window.get(), size, nameOf("channel", language, brightness, size));

        ChatScreen* selecting = w.openScreen(group, size);
        w.settle(3);
        selecting->toggleSelected(MessageId(serverId(10)));
        selecting->toggleSelected(MessageId(serverId(11)));
        EXPECT_TRUE(selecting->model()->rowAt(selecting->model()->rowOfMessage(serverId(10))).highlighted);
        renderPng(w.window.get(), size, nameOf("selection", language, brightness, size));

        w.history.messages[group] = withComments;
        w.installHistory();
        // The person types again, as in a window of its own.
        test::StandInAccounts::apply(*w.account, {{"@type", "updateChatAction"},
                                                  {"chat_id", person},
                                                  {"topic_id", nullptr},
                                                  {"sender_id", si::messageSenderUser(w.person(0))},
                                                  {"action", {{"@type", "chatActionTyping"}}}});
        ChatScreen* asking = w.openScreen(person, size);
        w.settle(3);
        ASSERT_EQ(asking->model()->rowAt(asking->model()->rowOfMessage(serverId(2))).tap,
                  MessageRow::Tap::ContentRequest);
        const QImage request = renderPng(w.window.get(), size, nameOf("request", language, brightness, size));
        {
          // The pill stands out from the background in light and dark alike: a point of its
          // padding, left of the text, against the background beside it.
          asking->list()->layoutNow();
          const QModelIndex index = asking->model()->index(asking->model()->rowOfMessage(serverId(2)));
          const QRect rect = asking->list()->visualRect(index);
          const auto* delegate = dynamic_cast<const ChatMessageDelegate*>(asking->list()->itemDelegate());
          QPoint edge;
          for (int x = rect.left(); x < rect.right() && edge.isNull(); ++x) {
            const QPoint at(x, rect.top() + 14);
            if (delegate->hitAt(index, rect, at, asking->list()) == ChatMessageDelegate::Hit::ServiceLine) edge = at;
          }
          ASSERT_FALSE(edge.isNull());
          const QPoint inWindow = asking->list()->viewport()->mapTo(w.window.get(), edge);
          const QColor pill = request.pixelColor(inWindow + QPoint(4, 0));
          const QColor beside = request.pixelColor(inWindow - QPoint(6, 0));
          EXPECT_GE(std::abs(pill.lightness() - beside.lightness()), 12) << "the pill does not show";
        }

        auto* comments3 = w.show(new ChatScreen(*w.container, ChatId(group), std::nullopt,
                                                ChatScreen::Target{.messageThreadId = thread,
                                                                   .title = QStringLiteral("3 comments"),
                                                                   .rootMessages = {root}}),
                                 size);
        w.settle(4);
        EXPECT_EQ(comments3->titleView()->title(), QStringLiteral("3 comments"));
        ASSERT_EQ(comments3->history().messages().size(), 4u);
        renderPng(w.window.get(), size, nameOf("thread", language, brightness, size));
      }
    }
  }
}

// The chat's own background fills the list behind its messages: above a short history and
// beside a bubble, dimmed as the chat says in a dark theme; a pattern's shapes darken its fill
// at the pattern's intensity.
TEST(ChatPictures, TheChatsOwnBackgroundShowsBehindItsMessages) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A pattern whose shapes cover the left half of its box.
  const QString svg = dir.filePath(QStringLiteral("pattern.svg"));
  {
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
               R"(<rect x="0" y="0" width="50" height="100" fill="#000"/></svg>)");
  }
  const Json fill = {{"@type", "backgroundFillSolid"}, {"color", 0x00FF00}};
  struct Case {
    const char* name;
    Brightness brightness;
    bool pattern;
    int left;  // the green expected at the left and the right of the list's empty top
    int right;
  };
  for (const Case& c : {Case{"a fill, light", Brightness::Light, false, 255, 255},
                        Case{"a fill, dark, dimmed by half", Brightness::Dark, false, 128, 128},
                        Case{"a pattern at 40 %, light", Brightness::Light, true, 153, 255}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t group = w.pickChat("chatTypeBasicGroup");
    w.history.messages[group].push_back(si::message({.id = serverId(1),
                                                     .chatId = group,
                                                     .senderUserId = w.person(0),
                                                     .date = localTime(10, 9, 0),
                                                     .text = "hello"}));
    w.installHistory();
    Json type = {{"@type", "backgroundTypeFill"}, {"fill", fill}};
    Json document = nullptr;
    if (c.pattern) {
      type = {{"@type", "backgroundTypePattern"},
              {"fill", fill},
              {"intensity", 40},
              {"is_inverted", false},
              {"is_moving", false}};
      document = {{"@type", "document"},
                  {"file_name", "pattern.tgv"},
                  {"mime_type", "application/x-tgwallpattern"},
                  {"minithumbnail", nullptr},
                  {"thumbnail", nullptr},
                  {"document", si::file({.id = 9100,
                                         .size = 200,
                                         .localPath = svg.toStdString(),
                                         .downloadedSize = 200,
                                         .downloadCompleted = true})}};
    }
    const Json background = {{"@type", "background"}, {"id", "5"},     {"is_default", false},
                             {"is_dark", false},      {"name", "bg5"}, {"document", document},
                             {"type", type}};
    test::StandInAccounts::apply(
        *w.account,
        {{"@type", "updateChatBackground"},
         {"chat_id", group},
         {"background", {{"@type", "chatBackground"}, {"background", background}, {"dark_theme_dimming", 50}}}});
    const Theme theme = buildTheme(c.brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
    w.scope->setTheme(theme);
    applyTheme(theme, w.window.get());
    ChatScreen* screen = w.openScreen(group, QSize(480, 800));
    w.settle(3);
    MessageListView* list = screen->list();
    const QImage shot = w.window->grab().toImage();
    const auto greenAt = [&](QPoint inList) { return shot.pixelColor(list->mapTo(w.window.get(), inList)).green(); };
    EXPECT_NEAR(greenAt(QPoint(10, 30)), c.left, 4);
    EXPECT_NEAR(greenAt(QPoint(list->width() - 10, 30)), c.right, 4);
    // Beside the bubble of the one message, near the bottom.
    const QRect row = list->visualRect(screen->model()->index(screen->model()->rowOfMessage(serverId(1))));
    ASSERT_TRUE(row.isValid());
    const QPoint beside = list->viewport()->mapTo(list, QPoint(list->width() - 10, row.center().y()));
    EXPECT_NEAR(greenAt(beside), c.right, 4);
  }
}

}  // namespace
}  // namespace norvel::testing
