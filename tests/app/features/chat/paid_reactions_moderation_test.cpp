#include "app/core/formatters/value_formatters.h"
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/features/chat/added_reactions_sheet.h"
#include "app/features/chat/message_seen.h"
#include "app/features/chat/moderation.h"
#include "app/features/chat/moderation_window.h"
#include "app/features/chat/paid_reaction_sheet.h"
#include "app/features/chat/person_row.h"
#include "app/features/chat/poll_voters_sheet.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_search.h"
#include "support/log_capture.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>

namespace norvel::testing {
namespace {

// A poll's voters are asked by the chat's and the message's ids, a person's row made for a user.
static_assert(std::is_invocable_v<decltype(&pollVotersOfOptions), std::shared_ptr<TelegramAccount>, ChatId, MessageId,
                                  std::shared_ptr<const td_api::Poll>>);
// Swapped ids have to be refused at compile time, which holds only while ChatId and MessageId do
// not convert into each other.
static_assert(!std::is_invocable_v<decltype(&pollVotersOfOptions), std::shared_ptr<TelegramAccount>, MessageId, ChatId,
                                   std::shared_ptr<const td_api::Poll>>);
// Bare integers are refused too, so a caller has to say which kind of id it holds. An implicit
// constructor from std::int64_t on either id type would break this assertion.
static_assert(!std::is_invocable_v<decltype(&pollVotersOfOptions), std::shared_ptr<TelegramAccount>, std::int64_t,
                                   std::int64_t, std::shared_ptr<const td_api::Poll>>);
static_assert(
    std::is_constructible_v<PersonRow, ProviderContainer&, UserId, QString, QString, QString, PersonRow::Look, bool>);
// Same argument list with a ChatId in place of the UserId: a chat's id can't slip in where the row
// expects a person's.
static_assert(
    !std::is_constructible_v<PersonRow, ProviderContainer&, ChatId, QString, QString, QString, PersonRow::Look, bool>);

// `sender` may be null, as it is for the own anonymous reactor. The stars are fixed at 5, so only
// the sender and the two flags tell the cases apart.
Json paidReactor(Json sender, bool me, bool anonymous) {
  return {{"@type", "paidReactor"}, {"sender_id", sender}, {"star_count", 5},
          {"is_top", false},        {"is_me", me},         {"is_anonymous", anonymous}};
}

// `paidReactors` becomes the message's list of paid reactors, so callers put even a single one in
// braces. With `reactions` left out the message carries paid reactors and no other reactions.
Json interactionWith(Json paidReactors, Json reactions = Json::array()) {
  return {{"@type", "messageInteractionInfo"},
          {"view_count", 3},
          {"forward_count", 0},
          {"reply_info", nullptr},
          {"reactions",
           {{"@type", "messageReactions"},
            {"reactions", reactions},
            {"are_tags", false},
            {"paid_reactors", paidReactors},
            {"can_get_added_reactions", true}}}};
}

// The total is taken from the list itself, so the answer never announces more senders than it
// holds.
Json senders(std::vector<Json> list) {
  return {{"@type", "messageSenders"}, {"total_count", list.size()}, {"senders", list}};
}

// A type object without "@type" gives an empty string, so the comparison fails with a readable
// message instead of throwing.
std::string kindOf(const Json& type) { return type.value("@type", ""); }

// ---- paid reactions ---------------------------------------------------------------------

// The sheet opens from the own paid reaction: who is chosen, whether the switch is on and
// whether the visibility can be saved alone; one sender gives no rows at all.
TEST(PaidReaction, TheSheetStartsFromTheOwnReaction) {
  struct Case {
    const char* name;
    int reactor;  // 0: no interaction info, 1: own as a chat, 2: own anonymous, 3: own as the user
    int senders;
    // Index into the sheet's sender rows, which follow the order of the scripted answer: 0 is the
    // user, 1 the chat.
    int chosenRow;  // -1: no rows
    bool anonymous;
    bool saveVisibility;
  };
  // In the second case the own reactor is the chat, second in the answer, so row 1 is on. An
  // anonymous reactor names no sender, so the choice falls back to row 0 and the switch is on. The
  // last case has an own reaction but one sender: the rows go away, while saving the visibility is
  // still offered.
  for (const Case& c : {Case{"no interaction info", 0, 2, 0, false, false}, Case{"own as a chat", 1, 2, 1, false, true},
                        Case{"own anonymous", 2, 2, 0, true, true}, Case{"one sender", 1, 1, -1, false, true}}) {
    SCOPED_TRACE(c.name);
    FlowWindow w;
    Json extra = Json::object();
    if (c.reactor == 1)
      extra["interaction_info"] = interactionWith({paidReactor(si::messageSenderChat(w.chat), true, false)});
    if (c.reactor == 2) extra["interaction_info"] = interactionWith({paidReactor(nullptr, true, true)});
    std::vector<Json> list = {si::messageSenderUser(w.home.myId())};
    if (c.senders == 2) list.push_back(si::messageSenderChat(w.chat));
    w.td.standIn().on("getChatAvailablePaidMessageReactionSenders").answer(senders(list));
    auto flow = sendPaidReaction(w.screen, w.account, w.messageOf(extra));
    w.settle(3);
    auto* sheet = w.route<PaidReactionSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->chips().size(), 6u);
    EXPECT_TRUE(sheet->chips()[0]->isChecked()) << "one star first";
    EXPECT_EQ(sheet->chips()[5]->text(), QString::fromUtf8("1000 \u2B50"));
    if (c.chosenRow < 0) {
      EXPECT_TRUE(sheet->senderRows().empty());
    } else {
      ASSERT_EQ(sheet->senderRows().size(), 2u);
      for (int i = 0; i < 2; ++i) EXPECT_EQ(sheet->senderRows()[i]->isOn(), i == c.chosenRow) << i;
      // In the anonymous case row 0 is on and disabled at once: the choice stays visible under
      // anonymity but can't be changed there.
      EXPECT_EQ(sheet->senderRows()[0]->isEnabled(), !c.anonymous);
    }
    EXPECT_EQ(sheet->anonymousRow()->isOn(), c.anonymous);
    EXPECT_EQ(w.shown(QStringLiteral("save_visibility")) != nullptr, c.saveVisibility);
    // Both request lists are read only after the sheet is closed, so a request sent on closing
    // would be caught as well.
    w.dismiss();
    EXPECT_TRUE(w.sent("addPendingPaidMessageReaction").empty()) << "dismissed: nothing sent";
    EXPECT_TRUE(w.sent("setPaidMessageReactionType").empty());
  }
}

// The kind is read when the request is built: anonymity wins over the chosen chat, and the
// chat comes back once anonymity is off again; "save visibility" sends only the kind.
TEST(PaidReaction, TheKindSentIsTheLastChoice) {
  struct Case {
    bool anonymousOff;  // switch anonymity on, then off again
    bool saveOnly;
    const char* kind;
  };
  // The reaction starts as the user's own and each case first picks the chat. Anonymity on gives
  // the anonymous kind; on and off again gives the chat kind; on and then saved alone gives the
  // anonymous kind without stars.
  for (const Case& c : {Case{false, false, "paidReactionTypeAnonymous"}, Case{true, false, "paidReactionTypeChat"},
                        Case{false, true, "paidReactionTypeAnonymous"}}) {
    SCOPED_TRACE(std::string(c.kind) + (c.anonymousOff ? " after off" : "") + (c.saveOnly ? " saved" : ""));
    FlowWindow w;
    w.td.standIn()
        .on("getChatAvailablePaidMessageReactionSenders")
        .answer(senders({si::messageSenderUser(w.home.myId()), si::messageSenderChat(w.chat)}));
    w.td.standIn().on("addPendingPaidMessageReaction").answer(si::ok());
    w.td.standIn().on("setPaidMessageReactionType").answer(si::ok());
    w.td.standIn().on("commitPendingPaidMessageReactions").answer(si::ok());
    // An own reaction has to be on the message, because "save visibility" is offered only when
    // there is one to change.
    const Json own = interactionWith({paidReactor(si::messageSenderUser(w.home.myId()), true, false)});
    auto flow = sendPaidReaction(w.screen, w.account, w.messageOf({{"interaction_info", own}}));
    w.settle(3);
    auto* sheet = w.route<PaidReactionSheet>();
    ASSERT_NE(sheet, nullptr);
    // The chat is picked before anonymity goes on, since sender rows can be disabled under it.
    sheet->senderRows()[1]->click();
    w.tap(QStringLiteral("amount_50"));
    sheet->anonymousRow()->click();
    if (c.anonymousOff) sheet->anonymousRow()->click();
    EXPECT_EQ(sheet->senderRows()[1]->isOn(), true) << "the chat stays chosen under anonymity";
    w.tap(c.saveOnly ? QStringLiteral("save_visibility") : QStringLiteral("send"));
    w.settle(3);
    const auto set = w.sent("setPaidMessageReactionType");
    const auto added = w.sent("addPendingPaidMessageReaction");
    if (c.saveOnly) {
      ASSERT_EQ(set.size(), 1u);
      EXPECT_EQ(kindOf(set[0].request["type"]), c.kind);
      EXPECT_TRUE(added.empty()) << "no stars";
      // Saving the visibility adds no pending stars, so there is no undo notice to run out and the
      // rest of the checks do not apply.
      continue;
    }
    // When stars are sent, the kind travels inside the request that adds them; a separate request
    // for the kind would be one too many.
    EXPECT_TRUE(set.empty());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(kindOf(added[0].request["type"]), c.kind);
    EXPECT_EQ(added[0].request.value("star_count", 0), 50);
    if (kindOf(added[0].request["type"]) == "paidReactionTypeChat") {
      EXPECT_EQ(int64Of(added[0].request["type"]["chat_id"]), w.chat);
    }
    // Runs the undo notice out and off the screen, so the commit scripted above is asked for while
    // the window still exists.
    w.td.clock.advance(kPaidReactionUndoTime + SnackBarHost::kExitTime);
    w.settle(3);
  }
}

// The undo notice ends the pending stars one way or the other: undo withdraws them; its 5 s
// running out, a swipe or a newer notice commit them. Never both, never neither.
TEST(PaidReaction, TheUndoNoticeCommitsUnlessUndone) {
  // The ways the notice can end. Toast is a newer notice shown over it; Before is an older toast
  // already on screen when the stars are sent, so the undo notice has to wait its turn and then
  // runs its full time.
  enum class Then { Undo, FiveSeconds, Swipe, Toast, Before };
  for (const Then then : {Then::Undo, Then::FiveSeconds, Then::Swipe, Then::Toast, Then::Before}) {
    SCOPED_TRACE(static_cast<int>(then));
    FlowWindow w;
    w.td.standIn()
        .on("getChatAvailablePaidMessageReactionSenders")
        .answer(senders({si::messageSenderUser(w.home.myId())}));
    w.td.standIn().on("addPendingPaidMessageReaction").answer(si::ok());
    w.td.standIn().on("commitPendingPaidMessageReactions").answer(si::ok());
    w.td.standIn().on("removePendingPaidMessageReactions").answer(si::ok());
    // Shown before the flow starts, so that it already holds the snack bar when the undo notice
    // arrives.
    if (then == Then::Before) showToast(w.screen, QStringLiteral("earlier"));
    auto flow = sendPaidReaction(w.screen, w.account, w.messageOf());
    w.settle(3);
    w.tap(QStringLiteral("send"));
    w.settle(3);
    ASSERT_EQ(w.sent("addPendingPaidMessageReaction").size(), 1u);
    // No amount is tapped in this test, so the preselected chip counts and the notice speaks of 1
    // star.
    const QString notice = stringsOf(w.screen).t(u"paid_reaction_sent", {{QStringLiteral("n"), QStringLiteral("1")}});
    if (then == Then::Before) {
      // Queued behind the notice on screen, not cutting it short.
      EXPECT_EQ(w.snacks->currentText(), "earlier");
      EXPECT_FALSE(w.snacks->currentIsLeaving());
      // Lets the earlier toast run out and leave, after which the undo notice is the current one.
      // Its 5 s are counted from here: the waiting time must not shorten them, which the 4999 ms
      // check below would show.
      w.td.clock.advance(std::chrono::seconds(2) + SnackBarHost::kExitTime);
    }
    EXPECT_EQ(w.snacks->currentText(), notice);
    EXPECT_EQ(w.snacks->currentAction(), stringsOf(w.screen).t(u"undo"));
    EXPECT_TRUE(w.sent("commitPendingPaidMessageReactions").empty()) << "nothing before the notice closes";
    switch (then) {
      case Then::Undo:
        w.snacks->pressAction();
        break;
      case Then::FiveSeconds:
      case Then::Before:
        // 4999 ms and then 1 ms pin the limit at exactly 5000 ms: the notice is still offered just
        // before it and closes on it.
        w.td.clock.advance(std::chrono::milliseconds(4999));
        EXPECT_FALSE(w.snacks->currentIsLeaving()) << "still offered before 5 s";
        w.td.clock.advance(std::chrono::milliseconds(1));
        break;
      case Then::Swipe:
        w.snacks->swipeAway();
        break;
      case Then::Toast:
        showToast(w.screen, QStringLiteral("newer"));
        break;
    }
    // The requests are counted only once the exit time has passed too, so a commit made when the
    // notice starts to leave and one made when it is gone both count.
    w.td.clock.advance(SnackBarHost::kExitTime);
    w.settle(3);
    const bool undone = then == Then::Undo;
    // The two counts complement each other: 1 removal and 0 commits after undo, 0 and 1 in the
    // other four cases. A second commit, for example from the timer after a swipe, would fail
    // here.
    EXPECT_EQ(w.sent("removePendingPaidMessageReactions").size(), undone ? 1u : 0u);
    EXPECT_EQ(w.sent("commitPendingPaidMessageReactions").size(), undone ? 0u : 1u);
  }
}

// A refused pending reaction is shown and offers no undo.
TEST(PaidReaction, ARefusedReactionOffersNoUndo) {
  FlowWindow w;
  w.td.standIn()
      .on("getChatAvailablePaidMessageReactionSenders")
      .answer(senders({si::messageSenderUser(w.home.myId())}));
  w.td.standIn().on("addPendingPaidMessageReaction").fail(400, "BALANCE_TOO_LOW");
  auto flow = sendPaidReaction(w.screen, w.account, w.messageOf());
  w.settle(3);
  w.tap(QStringLiteral("send"));
  w.settle(3);
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the error";
  EXPECT_TRUE(w.snacks->currentAction().isEmpty());
  // Ten seconds is well past the 5 s undo time, so a commit left on a timer despite the refusal
  // would have gone out by now.
  w.td.clock.advance(std::chrono::seconds(10));
  w.settle(2);
  EXPECT_TRUE(w.sent("commitPendingPaidMessageReactions").empty());
  EXPECT_TRUE(w.sent("removePendingPaidMessageReactions").empty());
}

// ---- moderation -------------------------------------------------------------------------

TEST(Moderation, OnlySupergroupsCanBeModerated) {
  for (const char* type : {"chatTypeBasicGroup", "chatTypePrivate"}) {
    SCOPED_TRACE(type);
    // The window under test takes its chat in the constructor, so a first window is needed just to
    // look up an id of the wanted type. This relies on both windows holding the same chats.
    FlowWindow probe;
    const std::int64_t chat =
        std::string(type) == "chatTypePrivate" ? probe.privateChat(false).first : probe.pickChat(type);
    // FlowWindow reads 0 as "pick a channel", so without this check a missing chat would quietly
    // turn into a test of a channel.
    ASSERT_NE(chat, 0);
    FlowWindow w(chat);
    // The depth is taken before the flow starts, because the chat screen itself may already count
    // as a route; only a change means that something opened.
    const int before = w.routes();
    auto flow = moderateSender(w.screen, w.account, w.messageOf());
    w.settle(3);
    EXPECT_EQ(w.routes(), before) << "nothing shown";
    EXPECT_EQ(w.dialog(), nullptr);
    EXPECT_TRUE(w.sent("reportSupergroupSpam").empty());
    EXPECT_TRUE(w.sent("deleteChatMessagesBySender").empty());
  }
}

// The two boxes decide the requests: the report first, the deletion only after it succeeded;
// both cleared sends nothing.
TEST(Moderation, TheBoxesDecideTheRequestsInOrder) {
  struct Case {
    bool report;
    bool deleteAll;
    bool reportFails;
    // The exact requests in the order they are sent, not just the set of them.
    std::vector<std::string> sent;
  };
  // The last case has both boxes on and the report refused: only the report is in the list,
  // because the deletion waits for its success.
  for (const Case& c :
       {Case{false, false, false, {}}, Case{true, false, false, {"reportSupergroupSpam"}},
        Case{true, true, false, {"reportSupergroupSpam", "deleteChatMessagesBySender"}},
        Case{false, true, false, {"deleteChatMessagesBySender"}}, Case{true, true, true, {"reportSupergroupSpam"}}}) {
    // Written from the global namespace because inside norvel::testing the name `testing` finds
    // this namespace first, and its Message is the TDLib message, not GoogleTest's.
    SCOPED_TRACE(::testing::Message() << c.report << c.deleteAll << c.reportFails);
    FlowWindow probe;
    // Without an id the window would open on a channel, so a supergroup is looked up first.
    FlowWindow w(probe.pickChat("chatTypeSupergroup"));
    if (c.reportFails) {
      w.td.standIn().on("reportSupergroupSpam").fail(400, "CHANNEL_PRIVATE");
    } else {
      w.td.standIn().on("reportSupergroupSpam").answer(si::ok());
    }
    w.td.standIn().on("deleteChatMessagesBySender").answer(si::ok());
    const auto message = w.messageOf();
    auto flow = moderateSender(w.screen, w.account, message);
    w.settle(3);
    DialogCard* card = w.dialog();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(MenuWindow::titleOf(card), QString::fromStdString(w.account->senderName(message->senderId.get())));
    auto* report = card->findChild<QCheckBox*>(QStringLiteral("report_spam"));
    auto* deleteAll = card->findChild<QCheckBox*>(QStringLiteral("delete_all_from_user"));
    ASSERT_TRUE(report && deleteAll);
    // These two checks fix what the dialog offers on opening: report on, delete off. Both boxes
    // are then set outright, so the cases below do not depend on those defaults.
    EXPECT_TRUE(report->isChecked());
    EXPECT_FALSE(deleteAll->isChecked());
    report->setChecked(c.report);
    deleteAll->setChecked(c.deleteAll);
    w.confirmDialog();
    std::vector<std::string> sent;
    // Walks the whole request log instead of asking for one type at a time, since separate lists
    // per type would lose which request came first.
    for (const auto& r : w.td.standIn().requests(0)) {
      const std::string type = r.request.value("@type", "");
      if (type == "reportSupergroupSpam" || type == "deleteChatMessagesBySender") sent.push_back(type);
    }
    EXPECT_EQ(sent, c.sent);
    const auto reported = w.sent("reportSupergroupSpam");
    if (!reported.empty()) {
      ASSERT_EQ(reported[0].request["message_ids"].size(), 1u);
      EXPECT_EQ(int64Of(reported[0].request["message_ids"][0]), message->id);
      // The report is addressed by supergroup id, which is a different number from the chat id, so
      // it is only required to be set; the deletion below goes by chat id.
      EXPECT_NE(int64Of(reported[0].request["supergroup_id"]), 0);
    }
    const auto deleted = w.sent("deleteChatMessagesBySender");
    if (!deleted.empty()) {
      EXPECT_EQ(int64Of(deleted[0].request["chat_id"]), w.chat);
      // messageOf() makes person 0 the author, so this is the person whose messages are to go.
      EXPECT_EQ(int64Of(deleted[0].request["sender_id"]["user_id"]), w.person(0));
    }
    // Success stays silent here: the snack bar has text exactly when the report was refused.
    EXPECT_EQ(!w.snacks->currentText().isEmpty(), c.reportFails) << "no toast unless it failed";
  }
}

// Blocking from the replies chat sends the three choices as they stand, all three false too.
TEST(Moderation, BlockingFromRepliesSendsTheThreeChoices) {
  for (const bool clearAll : {false, true}) {
    SCOPED_TRACE(clearAll ? "all cleared" : "as offered");
    FlowWindow w;
    w.td.standIn().on("blockMessageSenderFromReplies").answer(si::ok());
    const auto message = w.messageOf();
    auto flow = blockFromReplies(w.screen, w.account, message);
    w.settle(3);
    DialogCard* card = w.dialog();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(MenuWindow::titleOf(card), stringsOf(w.screen).t(u"block_user"));
    const auto boxes = card->findChildren<QCheckBox*>();
    // The names are then checked by index, so this pins the order of the boxes as well as their
    // number.
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0]->objectName(), "delete_this_message");
    EXPECT_EQ(boxes[1]->objectName(), "delete_all_from_user");
    EXPECT_EQ(boxes[2]->objectName(), "report_spam");
    if (clearAll) {
      for (QCheckBox* box : boxes) box->setChecked(false);
    }
    w.confirmDialog();
    const auto sent = w.sent("blockMessageSenderFromReplies");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["message_id"]), message->id);
    EXPECT_EQ(sent[0].request.value("delete_message", !clearAll), !clearAll);
    // The fallback is the opposite of the expected value, so a request that leaves the field out
    // fails. It is false in both runs because this box starts cleared, and so does the one for the
    // report.
    EXPECT_EQ(sent[0].request.value("delete_all_messages", true), false);
    EXPECT_EQ(sent[0].request.value("report_spam", true), false);
  }
}

// The reaction sheet offers what the properties allow, and the toast names what was done.
TEST(Moderation, TheReactionSheetOffersWhatThePropertiesAllow) {
  struct Case {
    bool canDelete;
    bool canReport;
    // Object name of the row to tap; `request` is what that tap has to send and `toast` the string
    // key shown afterwards.
    const char* pick;
    const char* request;
    const char16_t* toast;
  };
  // The right to delete brings two rows, "one" and "all", and the right to report brings one. With
  // both rights all three are there, and the third case picks "all".
  for (const Case& c : {Case{false, true, "report", "reportMessageReactions", u"report_sent"},
                        Case{true, false, "one", "deleteMessageReactionsFromSender", u"done"},
                        Case{true, true, "all", "deleteAllRecentMessageReactionsFromSender", u"done"}}) {
    SCOPED_TRACE(c.pick);
    FlowWindow w;
    w.td.standIn().on(c.request).answer(si::ok());
    const auto properties = decodeAs<td_api::MessageProperties>(
        messageProperties({{"can_delete_reactions", c.canDelete}, {"can_report_reactions", c.canReport}}));
    // The reactor is person 1 while the message is by person 0, so a request aimed at the author
    // instead of the reactor would fail the sender check below.
    const auto sender = decodeAs<td_api::MessageSender>(si::messageSenderUser(w.person(1)));
    auto flow = moderateReaction(w.screen, w.account, w.messageOf(), sender, properties);
    w.settle(3);
    auto* name = w.shown<SheetRow>(QStringLiteral("sender_name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QString::fromStdString(w.account->senderName(sender.get())));
    EXPECT_EQ(w.shown(QStringLiteral("one")) != nullptr, c.canDelete);
    EXPECT_EQ(w.shown(QStringLiteral("all")) != nullptr, c.canDelete);
    EXPECT_EQ(w.shown(QStringLiteral("report")) != nullptr, c.canReport);
    w.tap(QString::fromLatin1(c.pick));
    const auto sent = w.sent(c.request);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["sender_id"]["user_id"]), w.person(1));
    EXPECT_EQ(w.snacks->currentText(), stringsOf(w.screen).t(c.toast));
  }
}

// ---- who reacted, read dates, viewers ----------------------------------------------------

Json addedReaction(Json type, Json sender, std::int32_t date) {
  // The type object is passed in whole because its kind decides what the row shows at its end; a
  // paid type carries no emoji at all.
  return {{"@type", "addedReaction"}, {"type", type}, {"sender_id", sender}, {"is_outgoing", false}, {"date", date}};
}

// One page of 100 under the heading of the whole count; a custom emoji and a paid reaction both
// end in the star; rows take taps only when moderation is offered, and then open its sheet.
TEST(AddedReactions, OnePageUnderTheFullCountAndTapsOnlyForModerators) {
  for (const bool moderator : {false, true}) {
    SCOPED_TRACE(moderator ? "moderator" : "no properties");
    FlowWindow w;
    Json list = Json::array();
    // The first three entries are the ones checked one by one: a plain emoji, a custom emoji sent
    // by a chat, and a paid reaction. Their positions in the list are the row indices used below.
    list.push_back(addedReaction({{"@type", "reactionTypeEmoji"}, {"emoji", "\xF0\x9F\x91\x8D"}},
                                 si::messageSenderUser(w.person(0)), localTime(9, 10, 0)));
    list.push_back(addedReaction({{"@type", "reactionTypeCustomEmoji"}, {"custom_emoji_id", "55"}},
                                 si::messageSenderChat(w.chat), localTime(9, 10, 1)));
    list.push_back(
        addedReaction({{"@type", "reactionTypePaid"}}, si::messageSenderUser(w.person(1)), localTime(9, 10, 2)));
    // Fills the page up to the limit of 100 with one more person's hearts, after the three entries
    // under test.
    while (list.size() < 100) {
      list.push_back(addedReaction({{"@type", "reactionTypeEmoji"}, {"emoji", "\xE2\x9D\xA4"}},
                                   si::messageSenderUser(w.person(2)), localTime(9, 11, 0)));
    }
    // The total of 130 and a next offset announce more than the 100 listed. The heading has to
    // show 130, while exactly one request may go out.
    w.td.standIn()
        .on("getMessageAddedReactions")
        .answer({{"@type", "addedReactions"}, {"total_count", 130}, {"reactions", list}, {"next_offset", "100"}});
    w.td.standIn().on("reportMessageReactions").answer(si::ok());
    // Left null in the first run: without properties there is nothing to moderate with, and the
    // rows must not take taps.
    std::shared_ptr<const td_api::MessageProperties> properties;
    if (moderator)
      properties = decodeAs<td_api::MessageProperties>(messageProperties({{"can_report_reactions", true}}));
    auto flow = showAddedReactions(w.screen, w.account, w.messageOf(), properties);
    w.settle(3);
    const auto sent = w.sent("getMessageAddedReactions");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.value("limit", 0), 100);
    // The fallback "x" makes a missing offset fail; an empty one has to be sent outright.
    EXPECT_EQ(sent[0].request.value("offset", "x"), "");
    EXPECT_TRUE(sent[0].request["reaction_type"].is_null());
    auto* heading = w.shown<SheetRow>(QStringLiteral("heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), stringsOf(w.screen).count(u"reactions_count", 130));
    const auto rows = widgetsOfType<PersonRow>(w.window.get(), QStringLiteral("reaction"));
    ASSERT_EQ(rows.size(), 100);
    EXPECT_EQ(rows[0]->trailing(), QString::fromUtf8("\xF0\x9F\x91\x8D"));
    EXPECT_EQ(rows[1]->trailing(), QString::fromUtf8("\u2B50")) << "custom emoji";
    EXPECT_EQ(rows[2]->trailing(), QString::fromUtf8("\u2B50")) << "paid";
    EXPECT_EQ(rows[0]->name(), QString::fromStdString(w.account->userName(UserId(w.person(0)))));
    EXPECT_EQ(rows[0]->subtitle(), when(localTime(9, 10, 0), stringsOf(w.screen), w.td.clock));
    EXPECT_NE(rows[0]->avatar(), nullptr);
    EXPECT_EQ(rows[0]->tappable(), moderator);
    // With this attribute Qt delivers no mouse events to the row, so a plain row neither reacts to
    // a press nor swallows it.
    EXPECT_EQ(rows[0]->testAttribute(Qt::WA_TransparentForMouseEvents), !moderator);
    if (!moderator) continue;
    // Row 2 is the paid reaction by person 1. The moderation sheet has to take its sender from the
    // tapped row, so its name is compared with that row's, which is still there under the sheet.
    rows[2]->click();
    w.settle(3);
    auto* name = w.shown<SheetRow>(QStringLiteral("sender_name"));
    ASSERT_NE(name, nullptr) << "the moderation sheet over the list";
    EXPECT_EQ(name->text(), rows[2]->name());
    EXPECT_NE(w.shown(QStringLiteral("report")), nullptr);
    // The properties allow only reporting, so the rows for deleting stay away even though
    // moderation is offered.
    EXPECT_EQ(w.shown(QStringLiteral("one")), nullptr);
  }
}

// The read date by its kind, or the viewers' sheet when the message's viewers can be had.
TEST(MessageSeen, EachReadDateKindHasItsToastAndNoViewersSaysSo) {
  struct Case {
    Json answer;
    QString expected;
  };
  // This window only supplies the strings, a clock and chat ids. The expected texts are worked out
  // once with its clock and compared with toasts from other windows, so the clocks have to agree.
  FlowWindow probe;
  const Strings strings = stringsOf(probe.screen);
  const std::int32_t readAt = localTime(9, 12, 30);
  const std::vector<Case> cases = {
      {{{"@type", "messageReadDateRead"}, {"read_date", readAt}},
       strings.t(u"read_at", {{QStringLiteral("time"), when(readAt, strings, probe.td.clock)}})},
      {{{"@type", "messageReadDateUserPrivacyRestricted"}}, strings.t(u"read_hidden_by_user")},
      {{{"@type", "messageReadDateMyPrivacyRestricted"}}, strings.t(u"read_hidden_by_me")},
      {{{"@type", "messageReadDateTooOld"}}, strings.t(u"read_too_old")},
      {{{"@type", "messageReadDateUnread"}}, strings.t(u"read_not_yet")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.dump());
    FlowWindow w(probe.privateChat(false).first);
    w.td.standIn().on("getMessageReadDate").answer(c.answer);
    // The one property set here decides the path: a readable date asks for the date and never for
    // the viewers, and the loop further down checks the reverse.
    auto flow = showMessageSeen(w.screen, w.account, w.messageOf(),
                                decodeAs<td_api::MessageProperties>(messageProperties({{"can_get_read_date", true}})));
    w.settle(3);
    EXPECT_EQ(w.snacks->currentText(), c.expected);
    EXPECT_TRUE(w.sent("getMessageViewers").empty());
  }
  for (const int viewers : {0, 2}) {
    SCOPED_TRACE(viewers);
    FlowWindow w(probe.pickChat("chatTypeBasicGroup"));
    Json list = Json::array();
    for (int i = 0; i < viewers; ++i) {
      // Each viewer gets another person and another time, so a mix-up between rows would show in
      // the name or the subtitle of row 1.
      list.push_back({{"@type", "messageViewer"}, {"user_id", w.person(i)}, {"view_date", localTime(9, 8, i)}});
    }
    w.td.standIn().on("getMessageViewers").answer({{"@type", "messageViewers"}, {"viewers", list}});
    auto flow = showMessageSeen(w.screen, w.account, w.messageOf(),
                                decodeAs<td_api::MessageProperties>(messageProperties({{"can_get_viewers", true}})));
    w.settle(3);
    EXPECT_TRUE(w.sent("getMessageReadDate").empty());
    EXPECT_EQ(w.shown(QStringLiteral("seen_nobody")) != nullptr, viewers == 0);
    const auto rows = widgetsOfType<PersonRow>(w.window.get(), QStringLiteral("viewer"));
    ASSERT_EQ(rows.size(), viewers);
    // Without viewers the sheet has its "nobody" line instead of rows, so there is nothing more to
    // compare.
    if (viewers == 0) continue;
    EXPECT_EQ(w.shown<SheetRow>(QStringLiteral("heading"))->text(), strings.count(u"seen_by", 2));
    EXPECT_EQ(rows[1]->name(), QString::fromStdString(w.account->userName(UserId(w.person(1)))));
    EXPECT_EQ(rows[1]->subtitle(), when(localTime(9, 8, 1), strings, w.td.clock));
  }
}

// ---- poll voters ------------------------------------------------------------------------

Json pollOption(const std::string& text, int voters) {
  // The percentage is not worked out: an option with votes gets 50 and one without gets 0, so {60,
  // 0, 2} gives 50, 0 and 50. Tests must not read it as a real share.
  return {{"@type", "pollOption"},
          {"id", text},
          {"text", si::formattedText(text)},
          {"media", nullptr},
          {"voter_count", voters},
          {"vote_percentage", voters > 0 ? 50 : 0},
          {"recent_voter_ids", Json::array()},
          {"is_chosen", false},
          {"is_being_chosen", false},
          {"author", nullptr},
          {"addition_date", 0}};
}

// Makes one option for each count, in order, and sums the total: {60, 0, 2} gives "Option 0" to
// "Option 2" and 62 votes. The position matters, since voters are asked for by option index.
std::shared_ptr<const td_api::Poll> pollOf(std::vector<int> voters) {
  Json options = Json::array();
  int total = 0;
  for (std::size_t i = 0; i < voters.size(); ++i) {
    options.push_back(pollOption("Option " + std::to_string(i), voters[i]));
    total += voters[i];
  }
  return decodeAs<td_api::Poll>({{"@type", "poll"},
                                 {"id", "9"},
                                 {"question", si::formattedText("Lunch?")},
                                 {"options", options},
                                 {"total_voter_count", total},
                                 {"recent_voter_ids", Json::array()},
                                 {"is_anonymous", false},
                                 {"allows_multiple_answers", true},
                                 {"allows_revoting", true},
                                 {"can_get_voters", true},
                                 {"type", {{"@type", "pollTypeRegular"}, {"allow_adding_options", false}}},
                                 {"open_period", 0},
                                 {"close_date", 0},
                                 {"is_closed", false}});
}

// `total` and `listed` are separate so that a partial page can be made: votersOf(60, 50, user)
// says 60 voted and lists 50. The voters are all the same user and differ only in date.
Json votersOf(int total, int listed, std::int64_t user) {
  Json list = Json::array();
  for (int i = 0; i < listed; ++i) {
    list.push_back(
        {{"@type", "pollVoter"}, {"voter_id", si::messageSenderUser(user)}, {"date", localTime(9, 9, i % 60)}});
  }
  return {{"@type", "pollVoters"}, {"total_count", total}, {"voters", list}};
}

// Every option with votes is asked before any answer comes (all held, then answered); options
// without votes ask nothing; the statistics follow in the theme's brightness.
TEST(PollVoters, AllVoterRequestsGoOutTogetherAndTheStatisticsAfter) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FlowWindow w;
    if (dark) {
      // The theme is set before the flow starts, because the statistics request carries its
      // brightness.
      w.scope->setTheme(buildTheme(Brightness::Dark, QColor::fromRgb(0x2A7FD4), QString(), false));
    }
    // Holding the answers is what proves the requests go out together: a flow that waited for one
    // option before asking the next would show a single request here.
    w.td.standIn().on("getPollVoters").hold();
    w.td.standIn()
        .on("getPollVoteStatistics")
        .answer({{"@type", "pollVoteStatistics"},
                 {"vote_graph", {{"@type", "statisticalGraphError"}, {"error_message", "none"}}}});
    auto flow = showPollVoters(w.screen, w.account, w.messageOf(), pollOf({60, 0, 2}));
    w.settle(3);
    const auto held = w.sent("getPollVoters");
    ASSERT_EQ(held.size(), 2u) << "both asked before either answered";
    EXPECT_EQ(held[0].request.value("option_id", -1), 0);
    // The ids are positions in the whole poll, so skipping the option without votes must not turn
    // 2 into 1.
    EXPECT_EQ(held[1].request.value("option_id", -1), 2);
    EXPECT_EQ(held[0].request.value("limit", 0), 50);
    EXPECT_EQ(held[0].request.value("offset", -1), 0);
    EXPECT_TRUE(w.sent("getPollVoteStatistics").empty()) << "only after the voters";
    // Answered in reverse order on purpose of the check below: the 2 voters and the 50 voters must
    // still land under their own options, whichever reply comes first.
    w.td.standIn().reply(held[1], votersOf(2, 2, w.person(1)));
    w.td.standIn().reply(held[0], votersOf(60, 50, w.person(0)));
    w.settle(4);
    const auto statistics = w.sent("getPollVoteStatistics");
    ASSERT_EQ(statistics.size(), 1u);
    // The fallback is the wrong brightness, so a request without the field fails in both runs.
    EXPECT_EQ(statistics[0].request.value("is_dark", !dark), dark);
    EXPECT_EQ(widgetsOfType<PersonRow>(w.window.get(), QStringLiteral("voter_0")).size(), 50);
    EXPECT_EQ(widgetsOfType<PersonRow>(w.window.get(), QStringLiteral("voter_2")).size(), 2);
    EXPECT_EQ(widgetsOfType<SectionHeader>(w.window.get(), QStringLiteral("option_1")).size(), 0) << "no votes, no section";
    auto* header = widgetOfType<SectionHeader>(w.window.get(), QStringLiteral("option_0"));
    ASSERT_NE(header, nullptr);
    const auto* label = header->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("Option 0 \u2014 ")));
    // The header shows the option's 60 votes, not the 50 rows listed under it.
    EXPECT_TRUE(label->text().contains(QString::number(60))) << label->text().toStdString();
    const auto rows = widgetsOfType<PersonRow>(w.window.get(), QStringLiteral("voter_0"));
    EXPECT_EQ(rows[0]->trailing(), formatChatTime(localTime(9, 9, 0), stringsOf(w.screen).languageCode(), w.td.clock));
  }
}

// The vote graph heads the sheet, titled, when TDLib gave one; an error graph shows no card.
TEST(PollVoters, TheVoteGraphHeadsTheSheetUnlessItFailed) {
  // Two points of a single line, which is all the card needs to reach its Lines state.
  const std::string series =
      R"({"columns":[["x",1700000000000,1700003600000],["y0",3,5]],"types":{"x":"x","y0":"line"},)"
      R"("names":{"y0":"Votes"},"colors":{"y0":"#3D8BFF"}})";
  const struct {
    const char* what;
    Json graph;
    bool card;
  } cases[] = {
      {"ready", {{"@type", "statisticalGraphData"}, {"json_data", series}, {"zoom_token", ""}}, true},
      {"failed", {{"@type", "statisticalGraphError"}, {"error_message", "none"}}, false},
  };
  for (const auto& c : cases) {
    FlowWindow w;
    w.td.standIn().on("getPollVoters").answer(votersOf(2, 2, w.person(0)));
    w.td.standIn().on("getPollVoteStatistics").answer({{"@type", "pollVoteStatistics"}, {"vote_graph", c.graph}});
    auto flow = showPollVoters(w.screen, w.account, w.messageOf(), pollOf({2}));
    w.settle(4);
    QWidget* sheet = w.shown(QStringLiteral("poll_voters"));
    ASSERT_NE(sheet, nullptr) << c.what;
    auto* card = sheet->findChild<StatGraphCard*>(QStringLiteral("vote_graph"));
    // Asserted, not just expected, because the code below uses the card whenever there is one. The
    // failed graph ends its case here after showing that the voters are still listed.
    ASSERT_EQ(card != nullptr, c.card) << c.what;
    EXPECT_EQ(widgetsOfType<PersonRow>(sheet, QStringLiteral("voter_0")).size(), 2u) << c.what;
    if (!card) continue;
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("graph_title"))->text(),
              stringsOf(w.screen).t(u"poll_vote_graph"));
    auto* header = widgetOfType<SectionHeader>(sheet, QStringLiteral("option_0"));
    ASSERT_NE(header, nullptr);
    // Both positions are mapped into the sheet, since the card and the header may have different
    // parents and their own y values could not be compared.
    EXPECT_LT(card->mapTo(sheet, QPoint()).y(), header->mapTo(sheet, QPoint()).y()) << "the graph first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->state() != StatGraphCard::State::Waiting; }, 3000));
    EXPECT_EQ(card->state(), StatGraphCard::State::Lines);
  }
}

// No votes anywhere asks no voters; failed statistics write one line and the sheet still
// opens; a failed voter request opens nothing.
TEST(PollVoters, NoVotesAskNothingAndOnlyTheStatisticsFailSoftly) {
  {
    FlowWindow w;
    // The capture has to exist before the flow starts, or the line about the failed statistics
    // would be missed.
    test::LogCapture log;
    w.td.standIn().on("getPollVoteStatistics").fail(400, "MESSAGE_ID_INVALID");
    auto flow = showPollVoters(w.screen, w.account, w.messageOf(), pollOf({0, 0}));
    w.settle(3);
    EXPECT_TRUE(w.sent("getPollVoters").empty());
    int lines = 0;
    // Each comparison adds 0 or 1, so the sum is the number of matching lines; exactly one means
    // the failure is neither lost nor logged twice.
    for (const std::string& line : log.lines) lines += line.starts_with("poll vote statistics: ");
    EXPECT_EQ(lines, 1);
    EXPECT_NE(w.shown(QStringLiteral("poll_voters")), nullptr) << "the sheet, without a graph";
    EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "no error shown";
  }
  {
    FlowWindow w;
    w.td.standIn().on("getPollVoters").fail(400, "POLL_VOTE_REQUIRED");
    auto flow = showPollVoters(w.screen, w.account, w.messageOf(), pollOf({3, 1}));
    w.settle(3);
    // Both options have votes and are asked before a failure is acted on, so there are two
    // requests. The statistics come after the voters, so they are never reached.
    EXPECT_EQ(w.sent("getPollVoters").size(), 2u);
    EXPECT_TRUE(w.sent("getPollVoteStatistics").empty());
    EXPECT_EQ(w.shown(QStringLiteral("poll_voters")), nullptr);
    EXPECT_FALSE(w.snacks->currentText().isEmpty());
  }
}

// ---- pictures ---------------------------------------------------------------------------

QString pictureName(const char* what, const char* language, Brightness brightness, QSize size) {
  // Gives names such as "paid_sheet_ru_dark_480". The height is left out, so two sizes of equal
  // width would overwrite each other's pictures. The single arg() call fills all places at once,
  // so a percent sign in one value is not taken for a place.
  return QStringLiteral("%1_%2_%3_%4")
      .arg(QString::fromLatin1(what), QString::fromLatin1(language),
           brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
           QString::number(size.width()));
}

// `inner` lies wholly inside `outer`.
void expectWithin(const QWidget* inner, const QWidget* outer) {
  // Both rectangles are put in the coordinates of the outer widget's window, so the two may have
  // different parents but must share that window, as mapTo() needs an ancestor.
  const QRect box(inner->mapTo(outer->window(), QPoint()), inner->size());
  const QRect bounds(outer->mapTo(outer->window(), QPoint()), outer->size());
  EXPECT_TRUE(bounds.contains(box)) << inner->objectName().toStdString();
}

// The paid reaction sheet, its undo notice, who reacted, who viewed and who voted, with the
// fixture's long names, in every language, brightness and width, drawn to
// build/moderation_pictures for a person to look at. The chips and buttons stay inside the
// sheet and the send button's text fits.
TEST(ModerationPictures, SheetsInEachLanguageBrightnessAndWidth) {
  // A directory set from outside is kept. Otherwise the pictures go below the current directory,
  // so where they land depends on where the test is started.
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("moderation_pictures")).toUtf8());
  }
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(pictureName("", language, brightness, size).toStdString());
        FlowWindow w(0, size);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        // Theme, strings and size are all in place before the first sheet opens, so the sheets are
        // built with them instead of being changed afterwards.
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        w.resize(size);
        w.settle(2);
        std::vector<std::int64_t> people;
        for (int i = 0; i < 6; ++i) people.push_back(w.person(i));
        std::int64_t longest = people[0];
        for (const std::int64_t id : people) {
          // The comparison is strict, so the first of equally long names wins. size() counts the
          // string's units, not its drawn width, which is near enough for choosing a name that
          // strains the layout.
          if (w.account->userName(UserId(id)).size() > w.account->userName(UserId(longest)).size()) longest = id;
        }

        // The paid reaction sheet: two senders, an own reaction, 50 stars chosen.
        w.td.standIn()
            .on("getChatAvailablePaidMessageReactionSenders")
            .answer(senders({si::messageSenderUser(w.home.myId()), si::messageSenderChat(w.chat)}));
        w.td.standIn().on("addPendingPaidMessageReaction").answer(si::ok());
        w.td.standIn().on("commitPendingPaidMessageReactions").answer(si::ok());
        const Json own = interactionWith({paidReactor(si::messageSenderUser(w.home.myId()), true, false)});
        auto paying = sendPaidReaction(w.screen, w.account, w.messageOf({{"interaction_info", own}}));
        w.settle(3);
        auto* sheet = w.route<PaidReactionSheet>();
        ASSERT_NE(sheet, nullptr);
        w.tap(QStringLiteral("amount_50"));
        ASSERT_FALSE(renderPng(w.window.get(), size, pictureName("paid_sheet", language, brightness, size)).isNull());
        for (QAbstractButton* chip : sheet->chips()) expectWithin(chip, sheet);
        auto* send = w.shown<QPushButton>(QStringLiteral("send"));
        ASSERT_NE(send, nullptr);
        expectWithin(send, sheet);
        // Measures the text in the button's own font, so a translation too long for the button
        // fails here without anyone looking at the picture.
        EXPECT_LE(send->fontMetrics().horizontalAdvance(send->text()), send->width());
        w.tap(QStringLiteral("send"));
        w.settle(3);
        ASSERT_FALSE(renderPng(w.window.get(), size, pictureName("paid_undo", language, brightness, size)).isNull());
        EXPECT_TRUE(w.snacks->cardRect().contains(w.snacks->actionRect()));
        // Closes the undo notice before the next sheet opens, so that it does not appear in the
        // later pictures.
        w.td.clock.advance(kPaidReactionUndoTime + SnackBarHost::kExitTime);
        w.settle(2);

        // Who reacted.
        Json list = Json::array();
        const char* emoji[] = {"\xF0\x9F\x91\x8D", "\xE2\x9D\xA4", "\xF0\x9F\x94\xA5"};
        // The longest name goes first, on the paid reaction. With the six people after it the list
        // has 7 entries, which is the total announced in the answer.
        list.push_back(
            addedReaction({{"@type", "reactionTypePaid"}}, si::messageSenderUser(longest), localTime(9, 9, 0)));
        for (std::size_t i = 0; i < people.size(); ++i) {
          // The three emoji repeat over the six people, so each is drawn twice.
          list.push_back(addedReaction({{"@type", "reactionTypeEmoji"}, {"emoji", emoji[i % 3]}},
                                       si::messageSenderUser(people[i]), localTime(9, 10, static_cast<int>(i))));
        }
        w.td.standIn()
            .on("getMessageAddedReactions")
            .answer({{"@type", "addedReactions"}, {"total_count", 7}, {"reactions", list}, {"next_offset", ""}});
        auto reacted = showAddedReactions(
            w.screen, w.account, w.messageOf(),
            decodeAs<td_api::MessageProperties>(messageProperties({{"can_report_reactions", true}})));
        w.settle(3);
        ASSERT_FALSE(renderPng(w.window.get(), size, pictureName("reactions", language, brightness, size)).isNull());
        // Each sheet is closed before the next flow starts, otherwise the following picture would
        // show two stacked sheets.
        w.dismiss();

        // Who viewed.
        Json viewers = Json::array();
        for (std::size_t i = 0; i < people.size(); ++i) {
          viewers.push_back({{"@type", "messageViewer"},
                             {"user_id", people[i]},
                             {"view_date", localTime(9, 8, static_cast<int>(i))}});
        }
        w.td.standIn().on("getMessageViewers").answer({{"@type", "messageViewers"}, {"viewers", viewers}});
        auto seen =
            showMessageSeen(w.screen, w.account, w.messageOf(),
                            decodeAs<td_api::MessageProperties>(messageProperties({{"can_get_viewers", true}})));
        w.settle(3);
        ASSERT_FALSE(renderPng(w.window.get(), size, pictureName("viewers", language, brightness, size)).isNull());
        w.dismiss();

        // Who voted.
        w.td.standIn().handle("getPollVoters", [&](int, const Json& request) -> std::optional<Json> {
          return votersOf(request.value("option_id", 0) == 0 ? 12 : 2, request.value("option_id", 0) == 0 ? 6 : 2,
                          longest);
        });
        w.td.standIn()
            .on("getPollVoteStatistics")
            .answer({{"@type", "pollVoteStatistics"},
                     {"vote_graph", {{"@type", "statisticalGraphError"}, {"error_message", "none"}}}});
        auto voting = showPollVoters(w.screen, w.account, w.messageOf(), pollOf({12, 0, 2}));
        w.settle(3);
        ASSERT_FALSE(renderPng(w.window.get(), size, pictureName("poll_voters", language, brightness, size)).isNull());
        auto* voters = w.shown(QStringLiteral("poll_voters"));
        ASSERT_NE(voters, nullptr);
        // For a window 800 high the limit is 800 * 3 / 4 + 1 = 601; the extra pixel leaves room
        // for rounding.
        EXPECT_LE(voters->height(), size.height() * 3 / 4 + 1) << "at most 75 % of the window";
        w.dismiss();
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
