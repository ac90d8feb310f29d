/*
 * Drives a chat window through scripted TDLib answers and mouse events sent to the list's
 * viewport, then checks what came of it: the requests sent, the layout and inputs of the bubbles,
 * the delegate's counters and the pixels drawn. A test fills and installs the history and
 * registers the answers it needs before it opens the screen, since opening may already send
 * requests. The helpers turn a message id into an index, a bubble and a point to click. Bubbles
 * are looked up again after a change, because a change can rebuild them. The last test needs no
 * window and runs a provider container by hand.
 */
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/messages/bubble_providers.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/link_policy.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace norvel::testing::chat_bubbles_test {
namespace {

// A mouse event carries the buttons still held after it, so a release reports none while a press
// or a double click reports the left one. sendEvent delivers at once and takes no ownership, so
// the event can live on the stack.
void mouse(QWidget* target, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void click(QWidget* viewport, QPoint at) {
  mouse(viewport, QEvent::MouseButtonPress, at);
  mouse(viewport, QEvent::MouseButtonRelease, at);
}

// Follows Qt's own order for a double click: press, release, double click, release. The second
// press arrives as the double-click event, so a handler sees one full click before it learns that
// a second one followed.
void doubleClick(QWidget* viewport, QPoint at) {
  click(viewport, at);
  mouse(viewport, QEvent::MouseButtonDblClick, at);
  mouse(viewport, QEvent::MouseButtonRelease, at);
}

ChatMessageDelegate* delegateOf(ChatScreen* screen) {
  return dynamic_cast<ChatMessageDelegate*>(screen->list()->itemDelegate());
}

// The list is laid out first, so that callers can ask for the row's rectangle right after the
// model has changed.
QModelIndex indexOf(ChatScreen* screen, std::int64_t messageId) {
  screen->list()->layoutNow();
  return screen->model()->index(screen->model()->rowOfMessage(messageId));
}

// Asks with the viewport's current width, since a bubble is laid out for one width; after a resize
// the same message may give another bubble.
const MessageBubble* bubbleOf(ChatScreen* screen, std::int64_t messageId) {
  const QModelIndex index = indexOf(screen, messageId);
  return delegateOf(screen)->bubbleOf(index, screen->list()->viewport()->width(), screen->list());
}

// The point of the viewport at `inBubble` (a point of the bubble's row below the row's pills).
QPoint viewportPoint(ChatScreen* screen, std::int64_t messageId, QPointF inBubble) {
  const QModelIndex index = indexOf(screen, messageId);
  const QRect rect = screen->list()->visualRect(index);
  const MessageBubble* bubble = bubbleOf(screen, messageId);
  // The bubble is the bottom of its row: pills and the unread strip are above it.
  const double top = rect.bottom() + 1 - bubble->height();
  // QRect::bottom() is the last row of pixels inside, hence the + 1. A row from 100 with a height
  // of 80 has its bottom at 179; with a bubble 60 high the bubble starts at 180 - 60 = 120, and
  // the point (12, 8) in it lies at y 128 of the viewport.
  return (QPointF(rect.left(), top) + inBubble).toPoint();
}

// Gives the whole interaction info, not just the reactions. The order of `emoji` is kept, and the
// test below finds its chips by that order.
Json reactionsOf(std::vector<std::pair<std::string, bool>> emoji) {
  Json list = Json::array();
  for (const auto& [e, chosen] : emoji) {
    list.push_back(Json{{"@type", "messageReaction"},
                        {"type", {{"@type", "reactionTypeEmoji"}, {"emoji", e}}},
                        {"total_count", 2},
                        {"is_chosen", chosen},
                        {"used_sender_id", nullptr},
                        {"recent_sender_ids", Json::array()}});
  }
  return Json{{"@type", "messageInteractionInfo"},
              {"view_count", 0},
              {"forward_count", 0},
              {"reply_info", nullptr},
              {"reactions",
               {{"@type", "messageReactions"},
                {"reactions", list},
                {"are_tags", false},
                {"paid_reactors", Json::array()},
                {"can_get_added_reactions", false}}}};
}

// The reaction requests sent for the chat so far: (type, emoji).
std::vector<std::pair<std::string, std::string>> reactionRequests(ChatWindow& w, std::int64_t chat) {
  // Grouped by type and not by time: the additions come before the removals, whichever was sent
  // first. Requests for other chats are left out, and a reaction type without an emoji gives an
  // empty string.
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string type : {"addMessageReaction", "removeMessageReaction"}) {
    for (const auto& r : w.td.standIn().requests(0, type)) {
      if (int64Of(r.request["chat_id"]) != chat) continue;
      out.emplace_back(type, r.request["reaction_type"].value("emoji", ""));
    }
  }
  return out;
}

// A tap on a chip toggles that reaction, a double tap anywhere on the message toggles the
// quick reaction (👍): the one already chosen is taken back, another one added.
TEST(ChatBubbles, ReactionChipsAndTheDoubleTapToggleReactions) {
  // `sent` is the one request the tap must cause, as (type, emoji).
  struct Case {
    const char* name;
    bool chosenThumb;
    bool doubleTap;
    std::string chip;  // the chip tapped, when no double tap
    std::pair<std::string, std::string> sent;
  };
  // In the heart case the thumb is already chosen: adding a second reaction must not take the
  // first one back.
  for (const Case& c : {Case{"double tap, thumb chosen", true, true, "", {"removeMessageReaction", "👍"}},
                        Case{"double tap, thumb not chosen", false, true, "", {"addMessageReaction", "👍"}},
                        Case{"tap on the chosen thumb", true, false, "👍", {"removeMessageReaction", "👍"}},
                        Case{"tap on the heart", true, false, "❤", {"addMessageReaction", "❤"}}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 3, w.person(0));
    Json m = si::message({.id = serverId(4),
                          .chatId = chat,
                          .senderUserId = w.person(0),
                          .date = localTime(10, 9, 0),
                          .text = "react to me"});
    m["interaction_info"] = reactionsOf({{"👍", c.chosenThumb}, {"❤", false}});
    w.history.messages[chat].push_back(m);
    w.installHistory();
    // Both requests are answered in every case, so a wrong one shows up in the comparison below
    // and not as a failed call.
    w.td.standIn().on("addMessageReaction").answer(si::ok());
    w.td.standIn().on("removeMessageReaction").answer(si::ok());
    ChatScreen* screen = w.openScreen(chat);
    const MessageBubble* bubble = bubbleOf(screen, serverId(4));
    ASSERT_NE(bubble, nullptr);
    // The chips are expected in the order the reactions were given, the thumb at 0 and the heart
    // at 1; the tap below picks its chip by that index.
    ASSERT_EQ(bubble->reactions().size(), 2u);
    QWidget* viewport = screen->list()->viewport();
    if (c.doubleTap) {
      // A point just inside the corner of the frame, to show that a double tap needs no chip under
      // it.
      doubleClick(viewport, viewportPoint(screen, serverId(4), bubble->frame().topLeft() + QPointF(12, 8)));
    } else {
      const ReactionChip& chip = bubble->reactions()[c.chip == "👍" ? 0 : 1];
      click(viewport, viewportPoint(screen, serverId(4), chip.rect.center()));
    }
    w.settle(1);
    // The whole list is compared, so a second request fails the test as well, such as one sent for
    // each click of the double tap.
    EXPECT_EQ(reactionRequests(w, chat), (std::vector<std::pair<std::string, std::string>>{c.sent}));
    // No tap became a selection.
    EXPECT_FALSE(screen->selecting());
  }
}

// While selecting, the clicks of a double click each toggle the selection and send nothing.
TEST(ChatBubbles, ADoubleClickWhileSelectingTogglesTwiceAndReactsNot) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 4, w.person(0));
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  // Selecting message 1 puts the screen into selection mode before the double click lands on
  // message 4. It also keeps the mode on afterwards, when message 4 has been selected and released
  // again.
  screen->toggleSelected(MessageId(serverId(1)));
  const MessageBubble* bubble = bubbleOf(screen, serverId(4));
  ASSERT_NE(bubble, nullptr);
  doubleClick(screen->list()->viewport(), viewportPoint(screen, serverId(4), bubble->frame().center()));
  w.settle(1);
  // No answer is registered for the reaction requests because none may be sent.
  EXPECT_TRUE(reactionRequests(w, chat).empty());
  EXPECT_TRUE(screen->selecting());
  // Toggled on and off again: only the first selected message is left.
  const auto selected = screen->selectedMessages();
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected.front()->id, serverId(1));
}

// The reply header, looked up with GetRepliedMessage: the replied-to sender and preview once
// loaded; on a TDLib error the reply's own origin and content, or "deleted_message" without
// content; a quote wins over everything; "…" while the look-up runs. A tap on the header jumps.
TEST(ChatBubbles, TheReplyHeaderShowsWhatTheLookUpGives) {
  // `answers` and `hold` choose how the look-up ends, and `hold` wins over `answers`. `name_` and
  // `text` are partly markers: "Ann", "deleted" and "photo" are not compared literally but stand
  // for checks made further down.
  struct Case {
    const char* name;
    bool answers;
    bool hold;
    bool quote;
    bool content;
    QString name_;
    QString text;
  };
  // In the quote case the quote replaces the text alone; the expected name is still that of the
  // sender. While loading, and after a failure, the name is empty.
  for (const Case& c :
       {Case{"loaded", true, false, false, false, QStringLiteral("Ann"), QStringLiteral("the original")},
        Case{"fails, no content", false, false, false, false, QString(), QStringLiteral("deleted")},
        Case{"fails, with content", false, false, false, true, QString(), QStringLiteral("photo")},
        Case{"quote", true, false, true, false, QStringLiteral("Ann"), QStringLiteral("the quoted bit")},
        Case{"loading", true, true, false, false, QString(), QStringLiteral("\u2026")}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    w.scope->setStrings(Strings(QStringLiteral("en")));
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    const std::int64_t ann = w.person(0);
    Json original = si::message(
        {.id = serverId(1), .chatId = chat, .senderUserId = ann, .date = localTime(10, 8, 0), .text = "the original"});
    w.history.messages[chat].push_back(original);
    // Forty messages between the original and the reply give the jump at the end a distance to
    // cover.
    w.fill(chat, 40, w.person(1));
    Json reply = si::message({.id = serverId(50),
                              .chatId = chat,
                              .senderUserId = w.person(1),
                              .date = localTime(10, 9, 0),
                              .text = "answer",
                              .replyToMessageId = serverId(1)});
    if (c.quote) {
      reply["reply_to"]["quote"] = {
          {"@type", "textQuote"}, {"text", si::formattedText("the quoted bit")}, {"position", 0}, {"is_manual", true}};
    }
    // The photo has an empty caption and no sizes, so the preview cannot be taken from a caption
    // and has to come from the kind of content.
    if (c.content)
      reply["reply_to"]["content"] = {
          {"@type", "messagePhoto"},
          {"photo",
           {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array()}}},
          {"caption", si::formattedText("")},
          {"show_caption_above_media", false},
          {"has_spoiler", false},
          {"is_secret", false}};
    w.history.messages[chat].push_back(reply);
    w.installHistory();
    // A held request stays unanswered, which keeps the header in its loading state for as long as
    // the case runs.
    if (c.hold) {
      w.td.standIn().on("getRepliedMessage").hold();
    } else if (c.answers) {
      w.td.standIn().on("getRepliedMessage").answer(original);
    } else {
      w.td.standIn().on("getRepliedMessage").fail(400, "MESSAGE_NOT_FOUND");
    }
    ChatScreen* screen = w.openScreen(chat);
    w.settle(2);
    const MessageBubble* bubble = bubbleOf(screen, serverId(50));
    ASSERT_NE(bubble, nullptr);
    // The marker is replaced by the name the account gives for this user, so the test does not
    // depend on what the home script calls them.
    const QString name = c.name_ == QStringLiteral("Ann") ? TelegramAccountLookup(*w.account).userName(ann) : QString();
    EXPECT_EQ(bubble->texts().replyName, name);
    if (c.text == QStringLiteral("deleted")) {
      EXPECT_EQ(bubble->texts().replyText, stringsOf(screen).t(u"deleted_message"));
    } else if (c.text == QStringLiteral("photo")) {
      // The preview of the reply's own content: not empty, not the "deleted" or the loading text.
      EXPECT_FALSE(bubble->texts().replyText.isEmpty());
      EXPECT_NE(bubble->texts().replyText, QStringLiteral("\u2026"));
      EXPECT_NE(bubble->texts().replyText, stringsOf(screen).t(u"deleted_message"));
    } else {
      EXPECT_EQ(bubble->texts().replyText, c.text);
    }
    // One look-up for the message, however often it was drawn.
    EXPECT_EQ(w.requestCount("getRepliedMessage", chat), 1);
    // Limited to the plain loaded case, where the replied-to message is known and the header shows
    // its text.
    if (c.answers && !c.hold && !c.quote) {
      // The tap on the header jumps to the replied-to message (loaded already: it is shown).
      const QRectF header = bubble->sectionRect(BubbleSection::ReplyHeader);
      click(screen->list()->viewport(), viewportPoint(screen, serverId(50), header.center()));
      w.settle(2);
      EXPECT_TRUE(screen->model()->rowAt(screen->model()->rowOfMessage(serverId(1))).highlighted);
      // The list may still be scrolling after the settle, so the place is asked again on every
      // poll for up to two seconds. It is enough that part of the row is in view.
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            const QRect shown = screen->list()->visualRect(indexOf(screen, serverId(1)));
            return screen->list()->viewport()->rect().intersects(shown);
          },
          2000));
    }
  }
}

// The translation of message N of chat A is A's alone: chat B's message with the same id
// shows none, and the translation arriving rebuilds exactly one bubble of A's list.
TEST(ChatBubbles, ATranslationIsKeptPerChatAndRebuildsOneBubble) {
  ChatWindow w;
  const std::int64_t a = w.pickChat("chatTypeBasicGroup");
  const std::int64_t b = w.pickChat("chatTypeBasicGroup", 1);
  // The two chats have to differ, or the rest of the test would compare a chat with itself.
  ASSERT_NE(a, b);
  w.fill(a, 30, w.person(0));
  w.fill(b, 30, w.person(0));
  w.installHistory();
  ChatScreen* screenA = w.openScreen(a);
  w.settle(2);
  // Bubbles are built as they are drawn. This repaint gets the visible ones built before the
  // counter is read, so that the difference below holds nothing but rebuilds.
  screenA->list()->viewport()->repaint();
  ChatMessageDelegate* delegate = delegateOf(screenA);
  const std::uint64_t before = delegate->bubblesBuilt();
  // The key is the account's slot, the chat and the message. Leaving out the chat would show the
  // translation in chat B as well, which also has a message 30.
  w.container->notifier(translationsProvider)
      .set({w.account->slot(), a, serverId(30)}, QStringLiteral("message thirty, translated"));
  w.settle(3);
  screenA->list()->viewport()->repaint();
  // Counted before the bubbles are asked for below, since asking could itself build one and spoil
  // the count.
  EXPECT_EQ(delegate->bubblesBuilt() - before, 1u);
  const MessageBubble* translated = bubbleOf(screenA, serverId(30));
  ASSERT_NE(translated, nullptr);
  EXPECT_TRUE(translated->layout().has(BubbleSection::Translation));
  ASSERT_NE(translated->translation(), nullptr);
  EXPECT_EQ(translated->translation()->inputs().text, QStringLiteral("message thirty, translated"));
  EXPECT_FALSE(bubbleOf(screenA, serverId(29))->layout().has(BubbleSection::Translation));

  // The translation is still set while B is opened, so its absence there comes from the key and
  // not from a removal.
  ChatScreen* screenB = w.openScreen(b);
  w.settle(2);
  EXPECT_FALSE(bubbleOf(screenB, serverId(30))->layout().has(BubbleSection::Translation));

  // Taken away again: A's bubble goes back to its text with the footer in it.
  w.container->notifier(translationsProvider).set({w.account->slot(), a, serverId(30)}, std::nullopt);
  w.settle(2);
}

// Row heights are kept by what the row shows and the width: an edit measures the row again, an
// edit back to an earlier text finds that text's height, and a width seen before finds its
// heights too.
TEST(ChatBubbles, RowHeightsAreKeptByContentAndWidth) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 20, w.person(0));
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  w.settle(2);
  const std::int64_t id = serverId(20);
  // Applies the edit as an update from TDLib, so the row gets its new text by the same way as a
  // real edit.
  const auto edit = [&](const std::string& text) {
    test::StandInAccounts::apply(
        *w.account, {{"@type", "updateMessageContent"},
                     {"chat_id", chat},
                     {"message_id", id},
                     {"new_content",
                      {{"@type", "messageText"},
                       {"text", {{"@type", "formattedText"}, {"text", text}, {"entities", Json::array()}}}}}});
    w.settle(2);
  };
  std::string longText;
  // Twelve times 53 characters, 636 in all, which wraps to many lines at either width used below.
  for (int i = 0; i < 12; ++i) longText += "a longer text that takes several lines in its bubble ";
  // The repaint comes first so that the row is laid out for its present content and width before
  // its rectangle is read.
  const auto height = [&] {
    screen->list()->viewport()->repaint();
    return screen->list()->visualRect(indexOf(screen, id)).height();
  };
  const int shortHeight = height();
  int longHeight = 0;
  int narrowHeight = 0;
  // Short is the height at the start. Long and Narrow are learned by the first step that meets
  // them and compared from then on.
  enum class Expect { Short, Long, Narrow, TallerThanLong };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool measured;  // whether the edited row was measured again
    Expect height;
  };
  // The order matters, as each step counts on what earlier ones have measured: a step with
  // `measured` false goes back to a text and width already seen. "message 20" must match the text
  // that fill gave the row, and 480 must be the width the window opened with; otherwise those
  // steps would measure again.
  const std::vector<Step> steps = {
      {"a longer text", [&] { edit(longText); }, true, Expect::Long},
      {"the first text again", [&] { edit("message 20"); }, false, Expect::Short},
      {"the longer text again", [&] { edit(longText); }, false, Expect::Long},
      {"a narrower window",
       [&] {
         w.resize({360, 800});
         w.settle(2);
       },
       true, Expect::TallerThanLong},
      {"the first width again",
       [&] {
         w.resize({480, 800});
         w.settle(2);
       },
       false, Expect::Long},
      {"the narrow width again",
       [&] {
         w.resize({360, 800});
         w.settle(2);
       },
       false, Expect::Narrow},
  };
  for (const Step& step : steps) {
    // Taken before the change, to tell afterwards whether the row holds a new message object.
    const ChatHistory::MessagePtr object = screen->model()->rowAt(indexOf(screen, id).row()).message;
    const std::uint64_t measured = delegateOf(screen)->measurements();
    step.change();
    const int now = height();
    // The counter belongs to the whole delegate, so a step with `measured` false demands that no
    // row at all was measured, not just the edited one.
    EXPECT_EQ(delegateOf(screen)->measurements() > measured, step.measured) << step.name;
    switch (step.height) {
      case Expect::Short:
        EXPECT_EQ(now, shortHeight) << step.name;
        break;
      case Expect::Long:
        // The first Long step records the height, so its equality check passes trivially and the
        // comparison with the short height does the work. Later Long steps must hit the recorded
        // value exactly.
        if (longHeight == 0) longHeight = now;
        EXPECT_GT(now, shortHeight) << step.name;
        EXPECT_EQ(now, longHeight) << step.name;
        break;
      case Expect::TallerThanLong:
        // Remembered for the last step, which returns to this width and must find the same height
        // without measuring.
        narrowHeight = now;
        EXPECT_GT(now, longHeight) << step.name;
        break;
      case Expect::Narrow:
        EXPECT_EQ(now, narrowHeight) << step.name;
        break;
    }
    // Picks the edit steps by their names: the three edits contain "text" and the three resizes do
    // not. Renaming a step can therefore switch this check on or off.
    if (std::string(step.name).find("text") != std::string::npos) {
      // An edit hands the row a new message object: what is found again is found by content.
      EXPECT_NE(screen->model()->rowAt(indexOf(screen, id).row()).message, object) << step.name;
    }
  }
}

// A message whose link is dangerous while the policy hides such messages shows the folded
// text; the reveal button shows it in every list that has that message, and only that one.
TEST(ChatBubbles, RevealingARiskyMessageShowsItsText) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 3, w.person(0));
  // Two messages alike in text and link. Message 5 is revealed and message 4 must stay folded,
  // which shows that the reveal goes by message and not by link.
  for (std::int64_t n = 4; n <= 5; ++n) {
    Json risky = si::message({.id = serverId(n),
                              .chatId = chat,
                              .senderUserId = w.person(0),
                              .date = localTime(10, 9, static_cast<int>(n)),
                              .text = "bank.com"});
    // The entity covers all eight characters of the text, and its target is another host than the
    // one shown.
    risky["content"]["text"]["entities"] =
        Json::array({Json{{"@type", "textEntity"},
                          {"offset", 0},
                          {"length", 8},
                          {"type", {{"@type", "textEntityTypeTextUrl"}, {"url", "http://evil.example/login"}}}}});
    w.history.messages[chat].push_back(risky);
  }
  w.installHistory();
  w.container->notifier(linkPolicyProvider).setHideMessages(true);
  ChatScreen* screen = w.openScreen(chat);
  w.settle(2);
  const MessageBubble* bubble = bubbleOf(screen, serverId(5));
  ASSERT_NE(bubble, nullptr);
  ASSERT_TRUE(bubble->layout().risky());
  ASSERT_TRUE(bubble->layout().hidden());
  EXPECT_TRUE(bubble->layout().has(BubbleSection::RiskChip));
  const QRectF folded = bubble->sectionRect(BubbleSection::FoldedText);
  // The reveal button is at the lower left of the folded section, so the click goes 4 pixels in
  // from that corner. A change to the section's layout may require another point.
  click(screen->list()->viewport(),
        viewportPoint(screen, serverId(5), QPointF(folded.left() + 4, folded.bottom() - 4)));
  w.settle(2);
  // The reveal is kept outside the bubble, in a provider keyed by chat and message; this is how
  // other lists with the same message learn of it.
  EXPECT_TRUE(w.container->read(revealedRiskyProvider).contains(MessageKey{chat, serverId(5)}.text()));
  // Looked up anew, because the bubble from before the click was laid out for the folded state.
  const MessageBubble* shown = bubbleOf(screen, serverId(5));
  EXPECT_FALSE(shown->layout().hidden());
  EXPECT_TRUE(shown->layout().has(BubbleSection::Text));
  // Revealing brings the text back but does not remove the warning chip.
  EXPECT_TRUE(shown->layout().has(BubbleSection::RiskChip));
  EXPECT_TRUE(bubbleOf(screen, serverId(4))->layout().hidden());
}

// The footer's effect emoji: looked up once per effect for all its messages; an effect TDLib
// cannot give leaves the footer without one.
TEST(ChatBubbles, TheEffectEmojiIsLookedUpOncePerEffect) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answers" : "fails");
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypePrivate", 1);
    w.fill(chat, 2, w.person(0));
    // Two messages with the same effect id: a look-up made per message would send two requests and
    // fail the count below.
    for (std::int64_t n = 3; n <= 4; ++n) {
      Json m = si::message({.id = serverId(n),
                            .chatId = chat,
                            .senderUserId = w.home.myId(),
                            .date = localTime(10, 9, 0),
                            .isOutgoing = true,
                            .text = "party"});
      // TDLib's JSON interface writes 64-bit integers as strings, as a JSON number may lose digits
      // of this size.
      m["effect_id"] = "5104841245755180586";
      w.history.messages[chat].push_back(m);
    }
    w.installHistory();
    if (answers) {
      const Json sticker{{"@type", "sticker"},
                         {"id", "1"},
                         {"set_id", "0"},
                         {"width", 512},
                         {"height", 512},
                         {"emoji", "🎉"},
                         {"format", {{"@type", "stickerFormatTgs"}}},
                         {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
                         {"thumbnail", nullptr},
                         {"sticker", si::file({.id = 901, .size = 100})}};
      w.td.standIn()
          .on("getMessageEffect")
          .answer(Json{{"@type", "messageEffect"},
                       {"id", "5104841245755180586"},
                       {"static_icon", nullptr},
                       {"emoji", "🎉"},
                       {"is_premium", false},
                       {"type", {{"@type", "messageEffectTypePremiumSticker"}, {"sticker", sticker}}}});
    } else {
      w.td.standIn().on("getMessageEffect").fail(400, "EFFECT_INVALID");
    }
    ChatScreen* screen = w.openScreen(chat);
    w.settle(3);
    // Holds for the failing case as well: an error is not followed by a second request for the
    // other message.
    EXPECT_EQ(w.td.standIn().requests(0, "getMessageEffect").size(), 1u);
    for (const std::int64_t id : {serverId(3), serverId(4)}) {
      const MessageBubble* bubble = bubbleOf(screen, id);
      ASSERT_NE(bubble, nullptr);
      bool effect = false;
      // True if at least one item of the footer is an effect, wherever it stands in the row.
      for (const FooterItem& item : bubble->footer()) effect |= item.kind == FooterItem::Kind::Effect;
      EXPECT_EQ(effect, answers);
      EXPECT_EQ(bubble->inputs().footer.effectEmoji, answers ? QStringLiteral("🎉") : QString());
    }
  }
}

// A picture file of one colour, for pictures whose pixels a test looks for.
QString solidPicture(const QTemporaryDir& dir, const char* name, const QColor& colour) {
  // Returns the path, or an empty string if the picture could not be saved; the callers assert on
  // that. The file lives as long as `dir`.
  const QString path = dir.filePath(QString::fromLatin1(name));
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(colour);
  return image.save(path, "PNG") ? path : QString();
}

// The pixels of `image` inside `box` within 12 of `colour` in every channel.
int pixelsOf(const QImage& image, const QRectF& box, const QColor& colour) {
  int count = 0;
  // toAlignedRect rounds outwards, so a fractional box takes in the pixels it only touches.
  // Cutting it to the image keeps pixelColor within range, and a box wholly outside counts 0.
  const QRect r = box.toAlignedRect().intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // For the colour (0, 200, 0) this accepts red and blue up to 12 and green from 188 to 212,
      // which leaves room for small shifts from scaling. Alpha is not compared.
      if (std::abs(c.red() - colour.red()) <= 12 && std::abs(c.green() - colour.green()) <= 12 &&
          std::abs(c.blue() - colour.blue()) <= 12) {
        ++count;
      }
    }
  }
  return count;
}

// In a group's text, a custom emoji whose sticker is on disk is drawn as its picture over its
// glyphs; the text keeps its height.
TEST(ChatBubbles, ACustomEmojiInATextShowsItsPicture) {
  // Declared before the window, so it is destroyed after it and the picture stays on disk while
  // the window may still read it.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QColor green(0, 200, 0);
  const QString path = solidPicture(dir, "emoji.png", green);
  ASSERT_FALSE(path.isEmpty());
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  Json m = si::message({.id = serverId(1),
                        .chatId = chat,
                        .senderUserId = w.person(0),
                        .date = localTime(10, 9, 0),
                        .text = "nice \u2b50 one"});
  // TDLib counts entity offsets in UTF-16 units: "nice " takes 5, and the star is 1 unit long
  // although it has three bytes in UTF-8.
  m["content"]["text"]["entities"] =
      Json::array({Json{{"@type", "textEntity"},
                        {"offset", 5},
                        {"length", 1},
                        {"type", {{"@type", "textEntityTypeCustomEmoji"}, {"custom_emoji_id", "42"}}}}});
  w.history.messages[chat].push_back(m);
  w.installHistory();
  // The custom emoji id 42 ties the entity, this sticker and the last check together; the
  // sticker's own id is a different number. The file is marked as fully downloaded with a local
  // path, so the picture can be read without a download. needs_repainting is false, so the green
  // is not replaced by the text colour.
  const Json sticker{
      {"@type", "sticker"},
      {"id", "420"},
      {"set_id", "1"},
      {"width", 100},
      {"height", 100},
      {"emoji", "\u2b50"},
      {"format", {{"@type", "stickerFormatWebp"}}},
      {"full_type", {{"@type", "stickerFullTypeCustomEmoji"}, {"custom_emoji_id", "42"}, {"needs_repainting", false}}},
      {"thumbnail", nullptr},
      {"sticker", si::file({.id = 4200,
                            .size = 100,
                            .localPath = path.toStdString(),
                            .downloadedSize = 100,
                            .downloadCompleted = true})}};
  w.td.standIn().on("getCustomEmojiStickers").answer(Json{{"@type", "stickers"}, {"stickers", {sticker}}});
  ChatScreen* screen = w.openScreen(chat);
  const MessageBubble* first = bubbleOf(screen, serverId(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->text(), nullptr);
  // Copied as a number now, before the sticker has been waited for, because the bubble is rebuilt
  // once the picture is there.
  const double height = first->height();
  QRectF box;
  // The sticker's answer and the picture arrive at their own pace, so each poll settles, looks up
  // the bubble again and takes a new shot, for at most five seconds.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        w.settle(1);
        const MessageBubble* bubble = bubbleOf(screen, serverId(1));
        for (const TextSpan& span : bubble->text()->spans()) {
          if (span.kind == TextSpanKind::CustomEmoji)
            box = bubble->text()->emojiRect(span).translated(bubble->textOrigin());
        }
        const QPoint at = viewportPoint(screen, serverId(1), box.topLeft());
        const QImage shot = screen->list()->viewport()->grab().toImage();
        // More than half of the box must be green: for a box of 20 by 20 that is over 200 pixels.
        // The strict comparison also keeps an empty box from passing, since 0 > 0 is false, so the
        // wait goes on until the emoji's span is found.
        return pixelsOf(shot, QRectF(at, box.size()), green) > box.width() * box.height() / 2;
      },
      5000));
  const MessageBubble* bubble = bubbleOf(screen, serverId(1));
  EXPECT_EQ(bubble->height(), height);
  // The glyphs under the picture are laid out hidden.
  EXPECT_TRUE(bubble->text()->inputs().picturedEmoji.contains(42));
}

// A group's sender with a profile photo gets the photo in the avatar column, not the initials.
TEST(ChatBubbles, ASenderWithAPhotoShowsItInTheAvatar) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QColor red(220, 20, 20);
  const QString path = solidPicture(dir, "photo.png", red);
  ASSERT_FALSE(path.isEmpty());
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  const std::int64_t ann = w.person(0);
  for (const Json& user : w.home.script().users) {
    if (int64Of(user["id"]) != ann) continue;
    Json photographed = user;
    // The small size alone is on disk; the big one has no local path, so the avatar can be drawn
    // from the small file only.
    const Json small = si::file(
        {.id = 7700, .size = 100, .localPath = path.toStdString(), .downloadedSize = 100, .downloadCompleted = true});
    photographed["profile_photo"] = {{"@type", "profilePhoto"},  {"id", "77"},
                                     {"small", small},           {"big", si::file({.id = 7701, .size = 1000})},
                                     {"minithumbnail", nullptr}, {"has_animation", false},
                                     {"is_personal", false}};
    // Applied before the history is installed and the screen opened, so the bubble finds the photo
    // from the start.
    test::StandInAccounts::apply(*w.account, si::updateUser(photographed));
  }
  w.history.messages[chat].push_back(si::message(
      {.id = serverId(1), .chatId = chat, .senderUserId = ann, .date = localTime(10, 9, 0), .text = "hello"}));
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  const MessageBubble* bubble = bubbleOf(screen, serverId(1));
  ASSERT_NE(bubble, nullptr);
  const QRectF avatar = bubble->avatarRect();
  // Needed for the wait below: with an empty avatar it would compare 0 >= 0 and pass at once.
  ASSERT_FALSE(avatar.isEmpty());
  // The middle half of the avatar in each direction. It lies wholly within a circle drawn in the
  // avatar, so rounded corners do not count against the photo.
  const QRectF inner =
      avatar.adjusted(avatar.width() / 4, avatar.height() / 4, -avatar.width() / 4, -avatar.height() / 4);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        w.settle(1);
        const QImage shot = screen->list()->viewport()->grab().toImage();
        // An avatar of 40 by 40 has an inner box of 20 by 20, and 360 of its 400 pixels must be
        // red. Initials on a plain ground would not reach that.
        return pixelsOf(shot, QRectF(viewportPoint(screen, serverId(1), inner.topLeft()), inner.size()), red) >=
               inner.width() * inner.height() * 0.9;
      },
      5000));
}

// A message's translation holder lives while a bubble watches it and goes with the last one:
// the holders of every message shown in a long session do not pile up in the window's container.
TEST(TranslationHolder, GoesWithTheLastBubbleThatWatchedIt) {
  // Collects what the container wants to run later, so that the test decides when a turn ends.
  // Declared before the container, it is still there while the container is destroyed.
  std::vector<std::function<void()>> turn;
  ProviderContainer container({}, [&](std::function<void()> fn) { turn.push_back(std::move(fn)); });
  // A function may queue more of them, so this runs until nothing is left. The queue is swapped
  // for an empty one before its functions run; pushing into the vector being walked would
  // invalidate the loop.
  const auto endTurn = [&] {
    while (!turn.empty()) {
      for (auto& fn : std::exchange(turn, {})) fn();
    }
  };
  const MessageKey key{.chatId = 7, .messageId = 42};
  {
    // The subscription ends with this block, as a bubble's would when the bubble goes.
    auto watching = container.listen(translationProvider(key), [](const auto&, const auto&) {});
    // Ending a turn while the holder is watched shows that it is not dropped too early.
    endTurn();
    EXPECT_TRUE(container.exists(translationProvider(key)));
    EXPECT_EQ(container.read(translationProvider(key)), std::nullopt);
  }
  // The holder is dropped in a later turn and not at the moment the subscription ends, so the
  // queue has to run before the check. The earlier read does not keep it alive.
  endTurn();
  EXPECT_FALSE(container.exists(translationProvider(key)));
}

}  // namespace
}  // namespace norvel::testing::chat_bubbles_test
