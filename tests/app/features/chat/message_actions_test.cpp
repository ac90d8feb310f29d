#include "app/features/chat/edit_history_dialog.h"
#include "app/features/chat/message_actions_window.h"
#include "app/state/history/message_archive.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// A photo without sizes, thumbnail or video, so it names no file to download; the caption is the
// part that matters to the tests.
Json photoContent(const std::string& caption) {
  return Json{
      {"@type", "messagePhoto"},
      {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array()}}},
      {"video", nullptr},
      {"caption", si::formattedText(caption)},
      {"show_caption_above_media", false},
      {"has_spoiler", false},
      {"is_secret", false}};
}

// Keeps the order of the request, so comparing the result also checks the order in which the
// messages were sent.
std::vector<std::int64_t> idsOf(const Json& request) {
  std::vector<std::int64_t> out;
  for (const Json& id : request["message_ids"]) out.push_back(int64Of(id));
  return out;
}

ChatHistory::MessagePtr loaded(ChatScreen* screen, std::int64_t id) {
  for (const auto& message : screen->history().messages()) {
    if (message->id == id) return message;
  }
  return nullptr;
}

// The delete dialog offers the second way only when both exist, names the other user of a
// private chat, and deletes the way shown when the user confirms without ticking.
TEST(MessageDelete, TheDialogOffersWhatTheMessageAllowsAndSendsTheInitialWay) {
  enum class Where { PrivateWithPerson, Channel, BasicGroup };
  // The first flags describe the message and are handed to the deletion as they are; `box`,
  // `namesPerson` and `revoke` are what the dialog and the request must make of them.
  struct Case {
    const char* name;
    Where where;
    bool outgoing;
    bool canForAll;
    bool onlyForSelf;
    bool box;          // the check box is offered
    bool namesPerson;  // "delete_also_for" with the first name, else "delete_for_everyone"
    bool revoke;
  };
  // Both ways allowed: a box is offered, and left unticked it means revoke = false. Only for
  // everyone: no box, and revoke must be true without being asked for. Only for oneself: no box
  // and revoke = false.
  for (const Case& c :
       {Case{"own message to a person", Where::PrivateWithPerson, true, true, true, true, true, false},
        Case{"channel post, only for everyone", Where::Channel, false, true, false, false, false, true},
        Case{"another's message in a group", Where::BasicGroup, false, false, true, false, false, false}}) {
    SCOPED_TRACE(c.name);
    ActionWindow w;
    std::int64_t chat = 0;
    if (c.where == Where::PrivateWithPerson) chat = w.privateChat(false).first;
    if (c.where == Where::Channel) chat = w.pickChannel();
    if (c.where == Where::BasicGroup) chat = w.pickChat("chatTypeBasicGroup");
    // The id starts at 0, so a row whose place no branch above handles stops here instead of
    // running against a chat that does not exist.
    ASSERT_NE(chat, 0);
    w.history.messages[chat].push_back(si::message({.id = serverId(1),
                                                    .chatId = chat,
                                                    .senderUserId = c.outgoing ? w.home.myId() : w.person(0),
                                                    .date = localTime(10, 9, 0),
                                                    .isOutgoing = c.outgoing,
                                                    .text = "hello"}));
    w.installHistory();
    w.td.standIn().on("deleteMessages").answer({{"@type", "ok"}});
    ChatScreen* screen = w.openScreen(chat);
    // The two flags are passed in directly instead of being looked up, so the row alone decides
    // what the dialog offers. The result stays in a variable because the deletion is still waiting
    // for the dialog when this statement ends.
    auto deleting = screen->actions()->deleteMessages({loaded(screen, serverId(1))}, c.canForAll, c.onlyForSelf);
    w.settle(2);
    auto* dialog = w.route<DeleteMessagesDialog>();
    ASSERT_NE(dialog, nullptr);
    const Strings strings = stringsOf(screen);
    EXPECT_TRUE(w.shows(strings.count(u"delete_messages", 1)));
    EXPECT_TRUE(w.shows(strings.t(u"delete_messages_confirm")));
    ASSERT_EQ(dialog->alsoForOthers() != nullptr, c.box);
    if (c.box) {
      EXPECT_FALSE(dialog->alsoForOthers()->isChecked());
      // The expected name is read from the account's user data, so the check does not depend on
      // which person the helper picked.
      const auto person = w.account->privateUser(**w.account->chats.find(chat));
      ASSERT_NE(person, nullptr);
      EXPECT_EQ(dialog->alsoForOthersText(),
                c.namesPerson ? strings.t(u"delete_also_for",
                                          {{QStringLiteral("name"), QString::fromStdString(person->firstName)}})
                              : strings.t(u"delete_for_everyone"));
    }
    ActionWindow::press(dialog, "confirm");
    w.settle(2);
    const auto sent = w.td.standIn().requests(0, "deleteMessages");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["chat_id"]), chat);
    EXPECT_EQ(idsOf(sent[0].request), std::vector<std::int64_t>{serverId(1)});
    // The fallback is the opposite of the expected value, so a request that leaves out `revoke`
    // fails whichever way the row expects.
    EXPECT_EQ(sent[0].request.value("revoke", !c.revoke), c.revoke);
  }
}

// Ticking the box deletes for the other side too; cancelling sends nothing and keeps the
// selection.
TEST(MessageDelete, TheBoxRevokesAndCancelKeepsEverything) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "ticked");
    ActionWindow w;
    const std::int64_t chat = w.privateChat(false).first;
    w.fill(chat, 3, w.home.myId());
    w.installHistory();
    w.td.standIn().on("deleteMessages").answer({{"@type", "ok"}});
    ChatScreen* screen = w.openScreen(chat);
    screen->toggleSelected(MessageId(serverId(2)));
    auto deleting = screen->actions()->deleteMessages(screen->selectedMessages(), true, true);
    w.settle(2);
    auto* dialog = w.route<DeleteMessagesDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->alsoForOthers(), nullptr);
    // Ticked in both runs: cancelling must send nothing even after the user has changed the
    // choice.
    dialog->alsoForOthers()->setChecked(true);
    if (cancel) {
      // The cancel button is recognised by its label in the screen's language, unlike the confirm
      // button, which is pressed by name.
      for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == stringsOf(screen).t(u"cancel")) button->click();
      }
    } else {
      ActionWindow::press(dialog, "confirm");
    }
    w.settle(2);
    const auto sent = w.td.standIn().requests(0, "deleteMessages");
    EXPECT_EQ(sent.size(), cancel ? 0u : 1u);
    if (!sent.empty()) {
      EXPECT_TRUE(sent[0].request.value("revoke", false));
    }
    // The selection outlives a cancelled dialog and ends after a confirmed one.
    EXPECT_EQ(screen->selecting(), cancel);
  }
}

// The selection bar asks TDLib about every selected message at once; the flags shared by all
// decide the dialog, and messages that cannot be deleted at all are neither counted nor sent.
TEST(MessageDelete, TheSelectionAsksThePropertiesOfEveryMessage) {
  struct Case {
    const char* name;
    std::vector<Json> properties;  // per message 1..n; null: the request fails
    int counted;
    bool box;
    bool revoke;
    std::vector<std::int64_t> sent;
  };
  const Json both = messageProperties({{"can_be_deleted_for_all_users", true}, {"can_be_deleted_only_for_self", true}});
  const Json forAll = messageProperties({{"can_be_deleted_for_all_users", true}});
  const Json neither = messageProperties();
  // In the second row message 2 allows neither way, so it drops out: 2 are counted, 1 and 3 are
  // sent, and since both allow only deletion for everyone there is no box and revoke is true. In
  // the third row the message whose look-up failed still counts, but as one deletable only for
  // oneself; what both messages share is then that way alone, so no box and revoke = false.
  for (const Case& c :
       {Case{"four, both ways",
             {both, both, both, both},
             4,
             true,
             false,
             {serverId(1), serverId(2), serverId(3), serverId(4)}},
        Case{"incoming supergroup messages", {forAll, neither, forAll}, 2, false, true, {serverId(1), serverId(3)}},
        Case{"one failing look-up", {both, Json()}, 2, false, false, {serverId(1), serverId(2)}}}) {
    SCOPED_TRACE(c.name);
    ActionWindow w;
    const std::int64_t chat = w.pickChat("chatTypeSupergroup");
    ASSERT_NE(chat, 0);
    w.fill(chat, static_cast<int>(c.properties.size()));
    w.installHistory();
    for (std::size_t i = 0; i < c.properties.size(); ++i)
      w.properties(serverId(static_cast<std::int64_t>(i) + 1), c.properties[i]);
    w.td.standIn().on("deleteMessages").answer({{"@type", "ok"}});
    ChatScreen* screen = w.openScreen(chat);
    // Ticks from the last message to the first, so the ascending ids expected below must come from
    // the order of the chat and not from the order of the clicks. The index stays one above the
    // position because an unsigned counter could never fall below 0 to end the loop.
    for (std::size_t i = c.properties.size(); i >= 1; --i)
      screen->toggleSelected(MessageId(serverId(static_cast<std::int64_t>(i))));
    screen->selectionDeleteButton()->click();
    w.settle(3);
    // One look-up for each ticked message, the failing one included and none repeated.
    EXPECT_EQ(w.td.standIn().requests(0, "getMessageProperties").size(), c.properties.size());
    auto* dialog = w.route<DeleteMessagesDialog>();
    ASSERT_NE(dialog, nullptr);
    // The title counts what will be deleted, not what was ticked: in the supergroup row three are
    // ticked and the title says 2.
    EXPECT_TRUE(w.shows(stringsOf(screen).count(u"delete_messages", c.counted)));
    EXPECT_EQ(dialog->alsoForOthers() != nullptr, c.box);
    ActionWindow::press(dialog, "confirm");
    w.settle(2);
    const auto sent = w.td.standIn().requests(0, "deleteMessages");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(idsOf(sent[0].request), c.sent);
    EXPECT_EQ(sent[0].request.value("revoke", !c.revoke), c.revoke);
    EXPECT_FALSE(screen->selecting());
  }
}

// A failed deletion is shown and still ends the selection.
TEST(MessageDelete, AFailureIsShownAndTheSelectionEnds) {
  ActionWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 2);
  w.installHistory();
  // The request itself is refused, so the dialog is confirmed normally and the error arrives only
  // afterwards.
  w.td.standIn().on("deleteMessages").fail(400, "MESSAGE_DELETE_FORBIDDEN");
  ChatScreen* screen = w.openScreen(chat);
  screen->toggleSelected(MessageId(serverId(1)));
  auto deleting = screen->actions()->deleteMessages(screen->selectedMessages(), false, true);
  w.settle(2);
  ActionWindow::press(w.route<DeleteMessagesDialog>(), "confirm");
  w.settle(2);
  // Checks that some message is shown, not its wording.
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
  EXPECT_FALSE(screen->selecting());
}

// The chats chosen in the picker that come after the first three of the main list the account
// may write to, the screen's own chat left out.
std::vector<std::int64_t> targetsOf(ForwardPickerScreen* picker, std::int64_t self, int count) {
  // Takes the first `count` chats in the picker's order and skips `self`: from {a, self, b, c}
  // with a count of 2 it returns {a, b}. A short list gives fewer, so the caller checks the size.
  // `count` must be at least 1, because it is compared only after a chat was added and 0 would
  // never match.
  std::vector<std::int64_t> out;
  for (const std::int64_t id : picker->shownChats()) {
    if (id == self) continue;
    out.push_back(id);
    if (static_cast<int>(out.size()) == count) break;
  }
  return out;
}

// Forwarding: the picker's choice turns into one request per target in order, as copies when
// the sender or the captions are hidden, or into new texts when a single text was rewritten.
// A target that fails stops the rest; "forwarded" shows only when every target received.
TEST(MessageForward, EachTargetGetsTheMessagesOrTheNewText) {
  enum class Kind { Text, Album };
  struct Case {
    const char* name;
    Kind kind;
    int targets;
    bool hideSender;
    bool hideCaption;
    QString edited;  // the new text of the field; empty: unchanged
    int failing;     // the target (1-based) that fails; 0: none
    int forwards;    // ForwardMessages sent
    int texts;       // SendMessage sent
    bool toast;
  };
  // Rewriting the text for two targets gives 0 forwards and 2 new messages. Hiding the sender
  // without touching the text stays a forward. In the last row the first target succeeds, the
  // second is refused and the third is never tried, hence 2 forwards for 3 targets and no toast.
  for (const Case& c :
       {Case{"text rewritten with the sender hidden", Kind::Text, 2, true, false, QStringLiteral("new words"), 0, 0, 2,
             true},
        Case{"text unchanged with the sender hidden", Kind::Text, 1, true, false, QString(), 0, 1, 0, true},
        Case{"album without captions", Kind::Album, 1, false, true, QString(), 0, 1, 0, true},
        Case{"second of three fails", Kind::Text, 3, false, false, QString(), 2, 2, 0, false}}) {
    SCOPED_TRACE(c.name);
    ActionWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    auto& list = w.history.messages[chat];
    if (c.kind == Kind::Text) {
      list.push_back(si::message({.id = serverId(1),
                                  .chatId = chat,
                                  .senderUserId = w.person(0),
                                  .date = localTime(10, 9, 0),
                                  .text = "old words"}));
    } else {
      // The shared album id makes the two photos one album, and each has its own caption, so there
      // is something for the caption switch to remove.
      for (std::int64_t n = 1; n <= 2; ++n) {
        list.push_back(si::message({.id = serverId(n),
                                    .chatId = chat,
                                    .senderUserId = w.person(0),
                                    .date = localTime(10, 9, 0),
                                    .content = photoContent("caption " + std::to_string(n)),
                                    .mediaAlbumId = 77}));
      }
    }
    w.installHistory();
    ChatScreen* screen = w.openScreen(chat);
    for (const auto& message : screen->history().messages()) screen->toggleSelected(MessageId(message->id));
    // Declared before the handlers because they capture it by reference. It is still empty here
    // and is filled once the picker shows its chats, which has to happen before the send button
    // triggers the first request.
    std::vector<std::int64_t> targets;
    w.td.standIn().handle("forwardMessages", [&](int, const Json& request) -> std::optional<Json> {
      // `failing` counts from 1, so 2 refuses the chat at targets[1]; 0 refuses none and leaves
      // the list unread.
      if (c.failing > 0 && int64Of(request["chat_id"]) == targets[static_cast<std::size_t>(c.failing - 1)]) {
        return tdError(403, "CHAT_WRITE_FORBIDDEN");
      }
      return si::messages({});
    });
    // Echoes the text of the request back as the account's own message in the target chat, the
    // kind of answer a successful send gets.
    w.td.standIn().handle("sendMessage", [&](int, const Json& request) -> std::optional<Json> {
      return si::message({.id = 1,
                          .chatId = int64Of(request["chat_id"]),
                          .senderUserId = w.home.myId(),
                          .isOutgoing = true,
                          .text = request["input_message_content"]["text"].value("text", "")});
    });
    screen->selectionForwardButton()->click();
    w.settle(2);
    auto* picker = w.route<ForwardPickerScreen>();
    ASSERT_NE(picker, nullptr);
    // isVisibleTo asks whether the switch would show if the options did. No chat is ticked yet, so
    // plain isVisible could be false merely because the options themselves are hidden.
    EXPECT_EQ(picker->hideCaptionSwitch()->isVisibleTo(picker->options()), c.kind == Kind::Album);
    targets = targetsOf(picker, chat, c.targets);
    ASSERT_EQ(static_cast<int>(targets.size()), c.targets);
    for (const std::int64_t target : targets) picker->toggle(target);
    if (c.hideSender) picker->hideSenderSwitch()->click();
    if (c.hideCaption) picker->hideCaptionSwitch()->click();
    // The field is left alone when the row has no new text: an untouched text must lead to a
    // forward, not to a new message.
    if (!c.edited.isEmpty()) picker->textField()->setPlainText(c.edited);
    picker->sendButton()->click();
    w.settle(4);
    const auto forwards = w.td.standIn().requests(0, "forwardMessages");
    const auto texts = w.td.standIn().requests(0, "sendMessage");
    // The counts are asserted first because the loops below use the request's index to look up its
    // target.
    ASSERT_EQ(static_cast<int>(forwards.size()), c.forwards);
    ASSERT_EQ(static_cast<int>(texts.size()), c.texts);
    for (std::size_t i = 0; i < forwards.size(); ++i) {
      const Json& r = forwards[i].request;
      // Pairing request i with target i checks that the targets are served in the order they were
      // ticked.
      EXPECT_EQ(int64Of(r["chat_id"]), targets[i]);
      EXPECT_EQ(int64Of(r["from_chat_id"]), chat);
      const std::vector<std::int64_t> album{serverId(1), serverId(2)};
      const std::vector<std::int64_t> single{serverId(1)};
      EXPECT_EQ(idsOf(r), c.kind == Kind::Album ? album : single);
      // Hiding the captions alone also demands a copy: the album row expects send_copy although
      // its sender is not hidden. A missing field counts as false.
      EXPECT_EQ(r.value("send_copy", false), c.hideSender || c.hideCaption);
      EXPECT_EQ(r.value("remove_caption", false), c.hideCaption);
      // The fallback is true, so the request must state the field and state it as false.
      EXPECT_FALSE(r["options"].value("disable_notification", true));
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const Json& r = texts[i].request;
      EXPECT_EQ(int64Of(r["chat_id"]), targets[i]);
      EXPECT_EQ(r["input_message_content"]["text"].value("text", ""), c.edited.toStdString());
      EXPECT_TRUE(r["input_message_content"].value("clear_draft", false));
    }
    const QString forwarded = stringsOf(screen).t(u"forwarded");
    // Works in both directions: the text must appear after full success and must not appear when a
    // target failed.
    EXPECT_EQ(w.snacks->currentText() == forwarded, c.toast) << w.snacks->currentText().toStdString();
    if (c.failing > 0) {
      // Without the success text something else has to be shown, so that the user learns of the
      // failure.
      EXPECT_FALSE(w.snacks->currentText().isEmpty());
    }
    // The selection ends even in the row where a target refused the message.
    EXPECT_FALSE(screen->selecting());
  }
}

// Messages of the login-code sender are never forwarded: the warning shows, no picker opens,
// the selection stays.
TEST(MessageForward, LoginCodesAreRefused) {
  ActionWindow w;
  const std::int64_t chat = fixtures::HomeAccount::serviceChatId;
  // The sender is taken from the screen's own constant, so the test follows it if the id changes.
  w.history.messages[chat].push_back(si::message({.id = serverId(1),
                                                  .chatId = chat,
                                                  .senderUserId = ChatScreen::kLoginCodeSender,
                                                  .date = localTime(10, 9, 0),
                                                  .text = "Login code: 12345"}));
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  screen->toggleSelected(MessageId(serverId(1)));
  // Starts from the same button as an ordinary forward, so the refusal has to come before a picker
  // is opened.
  screen->selectionForwardButton()->click();
  w.settle(2);
  EXPECT_EQ(w.route<ForwardPickerScreen>(), nullptr);
  EXPECT_TRUE(w.shows(stringsOf(screen).t(u"link_risk_login_code")));
  EXPECT_TRUE(screen->selecting());
  EXPECT_TRUE(w.td.standIn().requests(0, "forwardMessages").empty());
}

// The archive's earlier versions come first, the current content last with its latest edit
// date and the "current" mark.
TEST(MessageEditHistory, TwoEditsGiveThreeRowsWithTheCurrentLast) {
  ActionWindow w;
  QTemporaryDir folder;
  MessageArchive archive(folder.filePath(QStringLiteral("archive.json")), w.td.clock);
  archive.setKept(false, true);
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  const std::int32_t sent = localTime(10, 9, 0);
  const std::int32_t lastEdit = localTime(10, 11, 45);
  const Json original =
      si::message({.id = serverId(1), .chatId = chat, .senderUserId = w.person(0), .date = sent, .text = "first"});
  // The archive has to know the original before the first change, or there would be no "first" to
  // keep. Each edit then comes as two calls, the new content followed by its edit date, as TDLib
  // reports them in separate updates.
  archive.remember(decodeAs<td_api::Message>(original));
  archive.onContentChanged(ChatId(chat), MessageId(serverId(1)),
                           decodeAs<td_api::MessageContent>(si::messageText("second")));
  archive.onEdited(ChatId(chat), MessageId(serverId(1)), localTime(10, 10, 0));
  archive.onContentChanged(ChatId(chat), MessageId(serverId(1)),
                           decodeAs<td_api::MessageContent>(si::messageText("third")));
  archive.onEdited(ChatId(chat), MessageId(serverId(1)), lastEdit);
  // The message as it stands after both edits, carrying the sending date as well as the date of
  // the last edit.
  Json now = si::message({.id = serverId(1),
                          .chatId = chat,
                          .senderUserId = w.person(0),
                          .date = sent,
                          .editDate = lastEdit,
                          .text = "third"});
  const auto message = decodeAs<td_api::Message>(now);
  const Strings strings = stringsOf(w.window.get());
  // Two earlier texts from the archive and the current one from the message make three rows, and
  // "third" must not appear twice although the archive was told of it too.
  const auto versions = EditHistoryDialog::versionsOf(&archive, *message, strings);
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0].preview, QStringLiteral("first"));
  EXPECT_EQ(versions[1].preview, QStringLiteral("second"));
  EXPECT_EQ(versions[2].preview, QStringLiteral("third"));
  // The current row takes the edit date; the sending date, also present in the message, would be
  // wrong here.
  EXPECT_EQ(versions[2].date, lastEdit);
  // The second argument marks the row as the current one. Its line starts with the mark and a
  // separating dot and ends with the time of the last edit, 11:45; the same call without the mark
  // must leave the word out.
  EXPECT_TRUE(EditHistoryDialog::dateLine(versions[2], true, strings, w.td.clock)
                  .startsWith(strings.t(u"edit_history_current") + QStringLiteral(" · ")));
  EXPECT_TRUE(EditHistoryDialog::dateLine(versions[2], true, strings, w.td.clock).endsWith(QStringLiteral(" 11:45")));
  EXPECT_FALSE(EditHistoryDialog::dateLine(versions[0], false, strings, w.td.clock)
                   .contains(strings.t(u"edit_history_current")));
  // Never edited: the one row carries the sending date.
  const auto plain = decodeAs<td_api::Message>(original);
  // A null archive is allowed and simply adds no earlier versions, which leaves the message itself
  // as the single row.
  const auto single = EditHistoryDialog::versionsOf(nullptr, *plain, strings);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].date, sent);
}

}  // namespace
}  // namespace norvel::testing
