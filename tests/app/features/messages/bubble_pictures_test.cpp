/*
 * Draws a group chat and a channel in one chat window, in 24 mixes of language, width, brightness
 * and text scale, and checks the geometry of the bubbles before each picture is rendered. Small
 * builders make TDLib-shaped JSON, which goes into the window's history and is installed before a
 * screen is opened. The window and its history are shared by the whole run, so what a case changes
 * (theme, strings, the set of revealed messages) is set afresh at the start of the next one. After
 * a change the window is settled before its bubbles are measured.
 */
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/messages/bubble_providers.h"
#include "app/state/link_policy.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Takes (emoji, count, chosen) triples and keeps their order. With `paid` a paid reaction of 25
// comes first; its type has no emoji field, so the row mixes two kinds of reaction.
Json reactions(std::vector<std::tuple<std::string, int, bool>> list, bool paid = false) {
  Json out = Json::array();
  if (paid) {
    out.push_back(Json{{"@type", "messageReaction"},
                       {"type", {{"@type", "reactionTypePaid"}}},
                       {"total_count", 25},
                       {"is_chosen", false},
                       {"used_sender_id", nullptr},
                       {"recent_sender_ids", Json::array()}});
  }
  for (const auto& [emoji, count, chosen] : list) {
    out.push_back(Json{{"@type", "messageReaction"},
                       {"type", {{"@type", "reactionTypeEmoji"}, {"emoji", emoji}}},
                       {"total_count", count},
                       {"is_chosen", chosen},
                       {"used_sender_id", nullptr},
                       {"recent_sender_ids", Json::array()}});
  }
  return Json{{"@type", "messageReactions"},
              {"reactions", out},
              {"are_tags", false},
              {"paid_reactors", Json::array()},
              {"can_get_added_reactions", false}};
}

// A null `reactionList` is written as JSON null, which means a message without reactions.
Json interaction(int views, Json reactionList = nullptr) {
  return Json{{"@type", "messageInteractionInfo"},
              {"view_count", views},
              {"forward_count", 0},
              {"reply_info", nullptr},
              {"reactions", reactionList}};
}

// A group's evening: runs of two senders, a forward, replies, reactions, an edited message, a
// dangerous link (hidden, then revealed), a translation, a fact check and outgoing messages
// before and after the read mark.
void groupEvening(ChatWindow& w, std::int64_t chat) {
  const std::int64_t ann = w.person(0);
  const std::int64_t bob = w.person(1);
  const std::int64_t me = w.home.myId();
  auto& list = w.history.messages[chat];
  // The returned reference points at the element just added. Each caller finishes changing its
  // message before the next add, because another push_back may move the elements and leave the
  // reference dangling.
  auto add = [&](std::int64_t n, std::int64_t sender, int minute, std::string text) -> Json& {
    list.push_back(si::message({.id = serverId(n),
                                .chatId = chat,
                                .senderUserId = sender,
                                .date = localTime(12, 19, minute),
                                .isOutgoing = sender == me,
                                .text = std::move(text)}));
    return list.back();
  };
  add(1, ann, 0, "Who is coming to the concert on Friday?");
  add(2, ann, 1, "I have two spare tickets, first come first served.");
  Json& forward = add(3, bob, 4, "Doors open at 19:00, the first band starts at 20:00.");
  forward["forward_info"] = {{"@type", "messageForwardInfo"},
                             {"origin", {{"@type", "messageOriginHiddenUser"}, {"sender_name", "City Hall"}}},
                             {"date", localTime(11, 10, 0)},
                             {"source", nullptr},
                             {"public_service_announcement_type", ""}};
  Json& reply = add(4, bob, 5, "Count me in!");
  // Answers message 2 by id, with neither quote nor content of its own, so the header has to come
  // from the getRepliedMessage answer set at the end of this function.
  reply["reply_to"] = {
      {"@type", "messageReplyToMessage"}, {"chat_id", chat},   {"message_id", serverId(2)}, {"quote", nullptr},
      {"checklist_task_id", 0},           {"origin", nullptr}, {"origin_send_date", 0},     {"content", nullptr}};
  // Five emoji reactions and the paid one give six in total, with counts of one and two digits and
  // one of them chosen.
  reply["interaction_info"] = interaction(
      0, reactions({{"👍", 3, true}, {"❤", 2, false}, {"🔥", 12, false}, {"🎉", 1, false}, {"😁", 4, false}}, true));
  Json& edited = add(5, ann, 7, "Great, see you at the entrance by the fountain.");
  edited["edit_date"] = localTime(12, 19, 9);
  Json& risky = add(6, bob, 10, "Pay for the tickets here: bank.com");
  // The entity covers the last word: "Pay for the tickets here: " is 26 characters long and
  // "bank.com" is 8. The text names one host while the entity opens another, which is what makes
  // the message dangerous.
  risky["content"]["text"]["entities"] =
      Json::array({Json{{"@type", "textEntity"},
                        {"offset", 26},
                        {"length", 8},
                        {"type", {{"@type", "textEntityTypeTextUrl"}, {"url", "http://evil.example/login"}}}}});
  add(7, bob, 11, "Bugun kechqurun uchrashamiz.");
  Json& fact = add(8, ann, 12, "The concert hall holds ten thousand people.");
  fact["fact_check"] = {
      {"@type", "factCheck"}, {"text", si::formattedText("It holds about two thousand.")}, {"country_code", "UZ"}};
  Json& mine = add(9, me, 15, "I will bring snacks. The train is at 18:20, so I should be there in time.");
  mine["interaction_info"] = interaction(0, reactions({{"❤", 2, false}}));
  add(10, me, 16, "Does anyone need a lift from the station?");
  w.installHistory();
  // The read mark stands at message 9, so of the two outgoing messages 9 is read and 10 is not.
  test::StandInAccounts::apply(
      *w.account, {{"@type", "updateChatReadOutbox"}, {"chat_id", chat}, {"last_read_outbox_message_id", serverId(9)}});
  // With the list empty at the start, list[1] is message 2, the one that message 4 replies to.
  w.td.standIn().on("getRepliedMessage").answer(list[1]);
  w.settle(1);
}

// Every value that varies between pictures is in the name, so no picture overwrites another:
// group, uz, light, 480 and 0.85 give "bubbles_group_uz_light_480_0.85". The height is left out,
// which works while all sizes share the same one.
QString nameOf(const char* what, const char* language, Brightness brightness, QSize size, double scale) {
  return QStringLiteral("bubbles_%1_%2_%3_%4_%5")
      .arg(QString::fromLatin1(what), QString::fromLatin1(language),
           brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
           QString::number(size.width()), QString::number(scale));
}

// Every bubble of the list: its footer covers no glyph of its text and stays in the bubble, and
// the bubble stays inside the list.
void expectSoundBubbles(ChatScreen* screen) {
  auto* delegate = dynamic_cast<ChatMessageDelegate*>(screen->list()->itemDelegate());
  const int width = screen->list()->viewport()->width();
  int bubbles = 0;
  for (int r = 0; r < screen->model()->rowCount(); ++r) {
    const MessageBubble* bubble = delegate->bubbleOf(screen->model()->index(r), width, screen->list());
    // A row may have no bubble; it is skipped and not counted.
    if (bubble == nullptr) continue;
    ++bubbles;
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_GE(bubble->frame().left(), 0);
    EXPECT_LE(bubble->frame().right(), width);
    const QRectF footer = bubble->footerRect();
    // The frame is widened by a hundredth on each side so that floating-point rounding at an edge
    // is no failure. QRectF::contains is false for a null rectangle, so a missing footer fails
    // here too.
    EXPECT_TRUE(bubble->frame().adjusted(-0.01, -0.01, 0.01, 0.01).contains(footer));
    if (const FormattedTextLayout* text = bubble->text()) {
      for (int i = 0; i < text->textLayout().lineCount(); ++i) {
        const QTextLine line = text->textLayout().lineAt(i);
        // The natural width is that of the glyphs themselves. The line's full width would also
        // take in the empty space after the last word, where a footer may stand. The line's place
        // is relative to the text layout, so it is moved by the text's origin into the bubble's
        // coordinates.
        const QRectF glyphs =
            QRectF(line.x(), line.y(), line.naturalTextWidth(), line.height()).translated(bubble->textOrigin());
        EXPECT_FALSE(glyphs.intersects(footer));
      }
    }
  }
  // Without a lower bound an empty list would pass; the channel, the shorter of the two chats, has
  // four posts.
  EXPECT_GE(bubbles, 4);
}

// A group's evening and a channel's posts in every language, brightness and width at the two
// text scales, drawn to build/bubble_pictures for a person to look at; each picture's bubbles
// are checked as above.
TEST(BubblePictures, AGroupAndAChannelInEachLanguageBrightnessWidthAndScale) {
  // Resolved against the working directory, so where the pictures land depends on where the test
  // is started.
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("bubble_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // One window for every case: both chats are opened anew in each language, brightness, width
  // and scale, the dangerous link hidden again.
  ChatWindow w;
  const std::int64_t group = w.pickChat("chatTypeBasicGroup");
  const std::int64_t channel = w.pickChannel();
  groupEvening(w, group);
  // Posts at 9:05, 9:10, 9:15 and 9:20, with the longer text on the odd ones. The view counts are
  // 1500, 30600, 45900 and 61200; the third post alone has reactions and the second alone has a
  // signature.
  for (std::int64_t n = 1; n <= 4; ++n) {
    Json post = si::message({.id = serverId(n),
                             .chatId = channel,
                             .senderChatId = channel,
                             .date = localTime(12, 9, static_cast<int>(n * 5)),
                             .isChannelPost = true,
                             .text = n % 2 ? "The spring timetable is out: trains every 20 minutes from Monday."
                                           : "Works on the northern line this weekend."});
    post["interaction_info"] = interaction(n == 1 ? 1'500 : 15'300 * static_cast<int>(n),
                                           n == 3 ? reactions({{"👍", 120, false}, {"😢", 4, false}}) : nullptr);
    post["author_signature"] = n == 2 ? "Editor" : "";
    w.history.messages[channel].push_back(post);
  }
  // The posts were added after groupEvening had installed the history, so it is installed once
  // more.
  w.installHistory();
  // With this policy on, message 6 starts out folded and stays so until it is revealed in each
  // case below.
  w.container->notifier(linkPolicyProvider).setHideMessages(true);
  w.container->notifier(translationsProvider)
      .set({w.account->slot(), group, serverId(7)}, QStringLiteral("We meet tonight."));
  // Three languages, two widths, two brightnesses and two scales make 24 cases, and each draws
  // three pictures: the group, the group with its message revealed, and the channel.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 900), QSize(1280, 900)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        for (const double scale : {0.85, 1.2}) {
          SCOPED_TRACE(nameOf("", language, brightness, size, scale).toStdString());
          Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
          theme.textScale = scale;
          w.scope->setTheme(theme);
          w.scope->setStrings(Strings(QString::fromLatin1(language)));
          applyTheme(theme, w.window.get());
          // Forgets the reveal made by the previous case. Otherwise the "group" picture would show
          // message 6 folded in the first case alone.
          w.container->invalidate(revealedRiskyProvider);
          ChatScreen* screen = w.openScreen(group, size);
          w.settle(3);
          expectSoundBubbles(screen);
          ASSERT_FALSE(renderPng(w.window.get(), size, nameOf("group", language, brightness, size, scale)).isNull());
          w.container->notifier(revealedRiskyProvider).reveal(MessageKey{group, serverId(6)}.text());
          w.settle(2);
          // The revealed text replaces the folded one and changes the bubble's layout, so the
          // geometry is checked a second time.
          expectSoundBubbles(screen);
          renderPng(w.window.get(), size, nameOf("revealed", language, brightness, size, scale));
          ChatScreen* posts = w.openScreen(channel, size);
          w.settle(3);
          expectSoundBubbles(posts);
          renderPng(w.window.get(), size, nameOf("channel", language, brightness, size, scale));
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
