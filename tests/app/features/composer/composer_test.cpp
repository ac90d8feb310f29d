#include "app/features/composer/reference_bar.h"
#include "app/features/composer/schedule_time.h"
#include "composer_window.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

Json draftUpdate(std::int64_t chatId, Json draft) {
  return {{"@type", "updateChatDraftMessage"},
          {"chat_id", chatId},
          {"draft_message", std::move(draft)},
          {"positions", Json::array()}};
}

Json textDraft(const std::string& text, Json entities = Json::array(), std::int64_t replyTo = 0) {
  Json reply = nullptr;
  if (replyTo != 0) {
    reply = {{"@type", "inputMessageReplyToMessage"},
             {"message_id", replyTo},
             {"quote", nullptr},
             {"checklist_task_id", 0},
             {"poll_option_id", ""}};
  }
  return {{"@type", "draftMessage"},
          {"reply_to", reply},
          {"date", 1'700'000'000},
          {"content",
           {{"@type", "draftMessageContentText"},
            {"text", si::formattedText(text, std::move(entities))},
            {"link_preview_options", nullptr}}},
          {"effect_id", 0},
          {"suggested_post_info", nullptr}};
}

Json underline(int offset, int length) {
  return {{"@type", "textEntity"},
          {"offset", offset},
          {"length", length},
          {"type", {{"@type", "textEntityTypeUnderline"}}}};
}

// The first keystroke sends a typing action, the next ones only strictly more than 4 s after
// the last one went; none in ghost mode, none for a text deleted to nothing, none for a
// restored draft.
TEST(ComposerTyping, GoesOutStrictlyMoreThanFourSecondsApart) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.open(chat);
  auto typing = [&] { return w.sent("sendChatAction", chat); };
  w.type(QStringLiteral("a"));
  ASSERT_EQ(typing().size(), 1u);
  EXPECT_EQ(typing()[0]["action"]["@type"], "chatActionTyping");
  w.type(QStringLiteral("b"));
  w.wait(4s);
  w.type(QStringLiteral("c"));
  EXPECT_EQ(typing().size(), 1u) << "exactly 4 s after the last one";
  w.wait(1ms);
  w.type(QStringLiteral("d"));
  EXPECT_EQ(typing().size(), 2u);
}

TEST(ComposerTyping, NoneInGhostModeNorForDeletingOrRestoring) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  test::StandInAccounts::apply(*w.account, draftUpdate(chat, textDraft("draft text")));
  w.open(chat);
  EXPECT_EQ(w.composer->text(), QStringLiteral("draft text"));
  // Everything deleted at once: nothing is typed.
  w.composer->input()->selectAll();
  QTest::keyClick(w.composer->input(), Qt::Key_Delete);
  w.quiet();
  EXPECT_TRUE(w.composer->text().isEmpty());
  EXPECT_TRUE(w.sent("sendChatAction", chat).empty());
  w.settingsNotifier().setGhostMode(true);
  w.quiet();
  w.type(QStringLiteral("hidden"));
  EXPECT_TRUE(w.sent("sendChatAction", chat).empty());
}

// Drafts: saved 2 s after the last change; leaving earlier saves once; an emptied input
// removes the draft; nothing while editing.
TEST(ComposerDrafts, SavedTwoSecondsAfterTheLastChangeAndOnceWhenLeaving) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.open(chat);
  auto drafts = [&] { return w.sent("setChatDraftMessage", chat); };
  w.type(QStringLiteral("hel"));
  w.wait(1500ms);
  w.type(QStringLiteral("lo"));
  w.wait(1999ms);
  EXPECT_TRUE(drafts().empty()) << "the timer starts again with every change";
  w.wait(1ms);
  ASSERT_EQ(drafts().size(), 1u);
  EXPECT_EQ(drafts()[0]["draft_message"]["content"]["text"]["text"], "hello");

  // Emptied: the draft is removed.
  w.composer->input()->selectAll();
  QTest::keyClick(w.composer->input(), Qt::Key_Backspace);
  w.wait(2s);
  ASSERT_EQ(drafts().size(), 2u);
  EXPECT_TRUE(drafts()[1]["draft_message"].is_null());

  // Typed and left within 2 s: one save, and the timer does not save again.
  w.type(QStringLiteral("bye"));
  w.wait(500ms);
  w.close();
  w.wait(5s);
  ASSERT_EQ(drafts().size(), 3u);
  EXPECT_EQ(drafts()[2]["draft_message"]["content"]["text"]["text"], "bye");
}

// A draft TDLib has not taken yet (its update not come) is what the chat's input shows when
// the chat opens again, not the older draft of the account's cache; left untouched, it does
// not go out a second time.
TEST(ComposerDrafts, OneStillOnItsWayShowsWhenTheChatOpensAgain) {
  ComposerWindow w([] { test::StandInAccounts::standIn().on("setChatDraftMessage").hold(); });
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.open(chat);
  w.type(QStringLiteral("hali yozyapman"));
  w.close();
  ASSERT_EQ(w.sent("setChatDraftMessage", chat).size(), 1u);
  w.open(chat);
  EXPECT_EQ(w.composer->text(), QStringLiteral("hali yozyapman"));
  w.close();
  EXPECT_EQ(w.sent("setChatDraftMessage", chat).size(), 1u);
}

// Opening and leaving a chat without touching the input leaves its draft alone: its
// formatting and reply are not lost to a plain copy.
TEST(ComposerDrafts, AnUntouchedInputSendsNothing) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  test::StandInAccounts::apply(*w.account, draftUpdate(chat, textDraft("keep me", Json::array({underline(0, 4)}), 77)));
  w.open(chat);
  EXPECT_EQ(w.composer->text(), QStringLiteral("keep me"));
  w.wait(3s);
  w.close();
  EXPECT_TRUE(w.sent("setChatDraftMessage", chat).empty());
}

TEST(ComposerDrafts, NoneWhileEditing) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.open(chat);
  w.composer->setTargets(
      nullptr,
      w.message(si::message(
          {.id = 9 << 20, .chatId = chat, .senderUserId = w.home.myId(), .isOutgoing = true, .text = "old text"})));
  w.quiet();
  EXPECT_EQ(w.composer->text(), QStringLiteral("old text"));
  w.type(QStringLiteral(" more"));
  w.wait(3s);
  w.close();
  EXPECT_TRUE(w.sent("setChatDraftMessage", chat).empty());
}

// A long text goes out in pieces, each awaited, the reply on the first one only.
TEST(ComposerSend, ALongTextGoesInPiecesWithTheReplyOnTheFirst) {
  struct Case {
    int length;
    std::vector<int> pieces;
  };
  for (const Case& c : {Case{4096, {4096}}, Case{4097, {4096, 1}}}) {
    SCOPED_TRACE(c.length);
    ComposerWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.acceptSends(chat);
    w.open(chat);
    w.composer->setTargets(
        w.message(si::message({.id = 5 << 20, .chatId = chat, .senderUserId = w.home.myId() + 1, .text = "question"})),
        nullptr);
    w.composer->setText(QString(c.length, QLatin1Char('a')));
    QTest::keyClick(w.composer->input(), Qt::Key_Return);
    w.quiet();
    const auto sent = w.sent("sendMessage", chat);
    ASSERT_EQ(sent.size(), c.pieces.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(QString::fromStdString(sent[i]["input_message_content"]["text"]["text"].get<std::string>()).size(),
                c.pieces[i]);
      EXPECT_TRUE(sent[i]["input_message_content"]["clear_draft"].get<bool>());
    }
    EXPECT_EQ(int64Of(sent[0]["reply_to"]["message_id"]), 5 << 20);
    if (sent.size() > 1) {
      EXPECT_TRUE(sent[1]["reply_to"].is_null());
    }
    EXPECT_TRUE(w.composer->text().isEmpty());
    EXPECT_EQ(w.cancelReplies, 1);
    EXPECT_EQ(w.sentCount, 1);
    EXPECT_EQ(w.composer->replyTo(), nullptr);
  }
}

// When the second of three pieces fails, the third is not sent and the whole text comes back,
// unless the user began a new one meanwhile.
TEST(ComposerSend, AFailedPieceStopsTheRestAndTheWholeTextComesBack) {
  for (const bool typedMeanwhile : {false, true}) {
    SCOPED_TRACE(typedMeanwhile);
    ComposerWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    const std::int64_t me = w.home.myId();
    int calls = 0;
    w.td.standIn().handle("sendMessage", [&calls, chat, me](int, const Json&) -> std::optional<Json> {
      if (++calls == 1) return ComposerWindow::pending(chat, me, 1);
      return std::nullopt;  // held: answered by the test
    });
    w.td.standIn().on("sendMessage").hold();
    w.open(chat);
    const QString whole = QString(4096, QLatin1Char('a')) + QString(4096, QLatin1Char('b')) + QStringLiteral("end");
    w.composer->setText(QStringLiteral("  ") + whole + QStringLiteral("\n"));
    spawn(w.composer->send(), "send");
    w.quiet();
    ASSERT_EQ(w.sent("sendMessage", chat).size(), 2u);
    if (typedMeanwhile) w.type(QStringLiteral("new"));
    const auto held = w.td.standIn().lastRequest("sendMessage");
    ASSERT_TRUE(held);
    w.td.standIn().reply(*held, si::error(400, "MESSAGE_TOO_LONG"));
    w.quiet();
    EXPECT_EQ(w.sent("sendMessage", chat).size(), 2u) << "the third piece went out";
    EXPECT_EQ(w.composer->text(), typedMeanwhile ? QStringLiteral("new") : whole);
    EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the failure was not shown";
  }
}

// A text whose sending fails after the chat was closed becomes the chat's draft, found in the
// input when the chat opens again. A draft the user wrote after sending stays as written, after
// the failed text (one on its way to TDLib, or the chat's own draft dated from the send on); an
// older draft of the chat is replaced; a newer one holding the failed text already is left alone.
TEST(ComposerSend, ATextThatFailsAfterTheChatClosedBecomesItsDraft) {
  enum class Newer { None, OnItsWay, InTheChat, OlderInTheChat, HoldsIt };
  struct Case {
    const char* name;
    Newer newer;
    const char* draft;  // the chat's draft afterwards
    bool saved;         // whether the failure saved a draft
  };
  const Case cases[] = {
      {"nothing newer", Newer::None, "first words", true},
      {"a newer draft on its way", Newer::OnItsWay, "first words\n\nsecond", true},
      {"the chat's newer draft", Newer::InTheChat, "first words\n\nsecond", true},
      {"an older draft of the chat", Newer::OlderInTheChat, "first words", true},
      {"a newer draft holding it", Newer::HoldsIt, "first words again", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComposerWindow w([] {
      test::StandInAccounts::standIn().on("sendMessage").hold();
      test::StandInAccounts::standIn().on("setChatDraftMessage").hold();
    });
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    const std::int64_t sentAt = w.td.clock.wallMs() / 1000;
    w.open(chat);
    w.type(QStringLiteral("first words"));
    spawn(w.composer->send(), "send");
    w.quiet();
    const auto send = w.td.standIn().lastRequest("sendMessage");
    ASSERT_TRUE(send);
    w.close();
    switch (c.newer) {
      case Newer::None:
        break;
      case Newer::OnItsWay:
      case Newer::HoldsIt:
        w.open(chat);
        w.type(QString::fromLatin1(c.newer == Newer::HoldsIt ? "first words again" : "second"));
        w.close();
        break;
      case Newer::InTheChat:
      case Newer::OlderInTheChat: {
        Json draft = textDraft("second");
        draft["date"] = c.newer == Newer::InTheChat ? sentAt : sentAt - 60;
        test::StandInAccounts::apply(*w.account, draftUpdate(chat, draft));
        w.quiet();
        break;
      }
    }
    const std::size_t before = w.sent("setChatDraftMessage", chat).size();
    w.td.standIn().reply(*send, si::error(400, "CHAT_RESTRICTED"));
    w.quiet();
    const auto drafts = w.sent("setChatDraftMessage", chat);
    ASSERT_EQ(drafts.size(), before + (c.saved ? 1u : 0u));
    if (c.saved) {
      EXPECT_EQ(drafts.back()["draft_message"]["content"]["text"]["text"], c.draft);
      w.open(chat);
      EXPECT_EQ(w.composer->text(), QString::fromUtf8(c.draft));
    }
  }
}

// An edit that succeeds leaves edit mode; one that fails keeps the text and the mode. An
// underlined word survives fixing a typo in it, though the input shows no marker for it.
TEST(ComposerEdit, SuccessLeavesEditModeFailureKeepsItAndFormattingSurvives) {
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    ComposerWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    Json original = si::message(
        {.id = 3 << 20, .chatId = chat, .senderUserId = w.home.myId(), .isOutgoing = true, .text = "say helo now"});
    original["content"]["text"]["entities"] = Json::array({underline(4, 4)});
    w.td.standIn().handle("editMessageText", [accepted, original](int, const Json&) -> std::optional<Json> {
      if (!accepted) return si::error(400, "MESSAGE_NOT_MODIFIED");
      return original;
    });
    w.open(chat);
    w.composer->setTargets(nullptr, w.message(original));
    w.quiet();
    EXPECT_EQ(w.composer->text(), QStringLiteral("say helo now"));
    EXPECT_EQ(w.composer->actionButton()->kind(), ActionButton::Kind::Check);
    EXPECT_TRUE(w.composer->referenceBar()->isVisible());
    EXPECT_FALSE(w.composer->attachButton()->isVisible());
    QTextCursor cursor = w.composer->input()->textCursor();
    cursor.setPosition(7);
    w.composer->input()->setTextCursor(cursor);
    w.type(QStringLiteral("l"));
    QTest::keyClick(w.composer->input(), Qt::Key_Return);
    w.quiet();
    const auto edits = w.sent("editMessageText", chat);
    ASSERT_EQ(edits.size(), 1u);
    const Json& text = edits[0]["input_message_content"]["text"];
    EXPECT_EQ(text["text"], "say hello now");
    ASSERT_EQ(text["entities"].size(), 1u);
    EXPECT_EQ(text["entities"][0]["type"]["@type"], "textEntityTypeUnderline");
    EXPECT_EQ(text["entities"][0]["offset"], 4);
    EXPECT_EQ(text["entities"][0]["length"], 5);
    EXPECT_TRUE(w.sent("sendMessage", chat).empty());
    EXPECT_EQ(w.cancelEdits, accepted ? 1 : 0);
    EXPECT_EQ(w.composer->editing() != nullptr, !accepted);
    EXPECT_EQ(w.composer->text(), accepted ? QString() : QStringLiteral("say hello now"));
    EXPECT_EQ(w.sentCount, 0);
  }
}

// Driving the two steps of pickScheduleTime: the date as offered, then `minute` of the hour.
struct SchedulePicker {
  ComposerWindow& w;
  bool chooseDate(const QDate& date) {
    auto* calendar = w.window->findChild<QCalendarWidget*>(QString::fromLatin1(kScheduleCalendar));
    if (calendar == nullptr) return false;
    calendar->setSelectedDate(date);
    calendar->parentWidget()->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    w.quiet();
    return true;
  }
  bool chooseTime(const QTime& time) {
    auto* clock = w.window->findChild<QTimeEdit*>(QString::fromLatin1(kScheduleClock));
    if (clock == nullptr) return false;
    clock->setTime(time);
    clock->parentWidget()->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    w.quiet();
    return true;
  }
};

// Scheduling: a moment 30 s after the picker opened is refused, 31 s accepted; the date picker
// stops a year ahead and the time starts 10 minutes from now.
TEST(ComposerSchedule, AcceptedOnlyMoreThanThirtySecondsAhead) {
  for (const int secondOfMinute : {30, 29}) {
    SCOPED_TRACE(secondOfMinute);
    ComposerWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.open(chat);
    const std::int64_t ms = w.td.clock.wallMs();
    const std::int64_t toSecond = ((secondOfMinute * 1000 - ms % 60'000) + 60'000) % 60'000;
    w.wait(std::chrono::milliseconds(toSecond));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(w.td.clock.wallMs());
    const QDateTime next = now.addSecs(60 - secondOfMinute);
    std::optional<std::optional<std::int64_t>> result;
    auto picking = [](QWidget* context, std::optional<std::optional<std::int64_t>>* out) -> QCoro::Task<void> {
      *out = co_await pickScheduleTime(context);
    };
    spawn(picking(w.composer, &result), "pick");
    w.quiet();
    auto* calendar = w.window->findChild<QCalendarWidget*>(QString::fromLatin1(kScheduleCalendar));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), now.date());
    EXPECT_EQ(calendar->maximumDate(), now.addSecs(365 * 86400).date());
    SchedulePicker picker{w};
    ASSERT_TRUE(picker.chooseDate(next.date()));
    auto* clock = w.window->findChild<QTimeEdit*>(QString::fromLatin1(kScheduleClock));
    ASSERT_NE(clock, nullptr);
    const QTime first = now.addSecs(600).time();
    EXPECT_EQ(clock->time(), QTime(first.hour(), first.minute()));
    ASSERT_TRUE(picker.chooseTime(QTime(next.time().hour(), next.time().minute())));
    ASSERT_TRUE(result.has_value());
    if (secondOfMinute == 30) {
      EXPECT_EQ(*result, std::nullopt);
    } else {
      EXPECT_EQ(*result, std::optional<std::int64_t>(next.toSecsSinceEpoch() / 60 * 60));
    }
  }
}

// The options sheet's scheduled sending: the message carries the time, and "message_scheduled"
// shows also when TDLib refused the message.
TEST(ComposerSchedule, TheToastShowsAlsoAfterAFailedSend) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.td.standIn().on("sendMessage").fail(400, "SCHEDULE_DATE_INVALID");
  w.open(chat);
  w.composer->setText(QStringLiteral("later"));
  spawn(w.composer->sendOptions(), "options");
  w.quiet();
  auto* scheduled = w.navigator->top()->findChild<QAbstractButton*>(QStringLiteral("send_scheduled"));
  ASSERT_NE(scheduled, nullptr);
  scheduled->click();
  w.quiet();
  const QDateTime later = QDateTime::fromMSecsSinceEpoch(w.td.clock.wallMs()).addDays(1);
  SchedulePicker picker{w};
  ASSERT_TRUE(picker.chooseDate(later.date()));
  ASSERT_TRUE(picker.chooseTime(QTime(later.time().hour(), later.time().minute())));
  const auto sent = w.sent("sendMessage", chat);
  ASSERT_EQ(sent.size(), 1u);
  const QDateTime expected(later.date(), QTime(later.time().hour(), later.time().minute()));
  EXPECT_EQ(sent[0]["options"]["scheduling_state"]["@type"], "messageSchedulingStateSendAtDate");
  EXPECT_EQ(int64Of(sent[0]["options"]["scheduling_state"]["send_date"]), expected.toSecsSinceEpoch());
  w.wait(SnackBarHost::kExitTime + 10ms);
  EXPECT_EQ(w.snacks->currentText(), w.scope->strings().t(u"message_scheduled"));
  EXPECT_EQ(w.composer->text(), QStringLiteral("later")) << "the refused text came back";
}

// Enter sends; Shift+Enter, a repeated key, an input-method composition and sendByEnter off
// insert a line break instead.
TEST(ComposerKeys, EnterSendsOnlyWhenItShould) {
  enum class Way { Return, KeypadEnter, ShiftReturn, Repeat, Composing, SettingOff };
  struct Case {
    Way way;
    bool sends;
  };
  for (const Case& c : {Case{Way::Return, true}, Case{Way::KeypadEnter, true}, Case{Way::ShiftReturn, false},
                        Case{Way::Repeat, false}, Case{Way::Composing, false}, Case{Way::SettingOff, false}}) {
    SCOPED_TRACE(static_cast<int>(c.way));
    ComposerWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.acceptSends(chat);
    w.open(chat);
    if (c.way == Way::SettingOff) {
      w.settingsNotifier().setSendByEnter(false);
      w.quiet();
    }
    w.type(QStringLiteral("hi"));
    QTextEdit* input = w.composer->input();
    switch (c.way) {
      case Way::Return:
      case Way::SettingOff:
        QTest::keyClick(input, Qt::Key_Return);
        break;
      case Way::KeypadEnter:
        QTest::keyClick(input, Qt::Key_Enter, Qt::KeypadModifier);
        break;
      case Way::ShiftReturn:
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
        break;
      case Way::Repeat: {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QCoreApplication::sendEvent(input, &repeat);
        break;
      }
      case Way::Composing: {
        QInputMethodEvent preedit(QStringLiteral("ni"), {});
        QCoreApplication::sendEvent(input, &preedit);
        QTest::keyClick(input, Qt::Key_Return);
        break;
      }
    }
    w.quiet();
    EXPECT_EQ(w.sent("sendMessage", chat).size(), c.sends ? 1u : 0u);
    if (c.sends) {
      EXPECT_TRUE(w.composer->text().isEmpty());
    } else {
      EXPECT_TRUE(w.composer->text().startsWith(QStringLiteral("hi")));
    }
  }
}

Json linkPreview(const std::string& url) {
  return {{"@type", "linkPreview"},
          {"url", url},
          {"display_url", "example.org/a"},
          {"site_name", "Example"},
          {"title", "An example page"},
          {"description", si::formattedText("")},
          {"author", ""},
          {"type", {{"@type", "linkPreviewTypeUnsupported"}}},
          {"has_large_media", false},
          {"show_large_media", false},
          {"show_media_above_description", false},
          {"skip_confirmation", false},
          {"show_above_text", false},
          {"instant_view_version", 0}};
}

// The first link's preview is asked 700 ms after the change that made it first, once per link;
// a closed card sends the text with link previews disabled, while without a card the options
// are left to TDLib.
TEST(ComposerPreview, FetchedOncePerLinkAndAClosedCardDisablesPreviews) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.acceptSends(chat);
  w.td.standIn().handle("getLinkPreview", [](int, const Json& request) -> std::optional<Json> {
    return linkPreview(request["text"]["text"].get<std::string>());
  });
  w.open(chat);
  auto asked = [&] { return w.td.standIn().requests(0, "getLinkPreview").size(); };
  w.type(QStringLiteral("see https://example.org/a"));
  w.wait(699ms);
  EXPECT_EQ(asked(), 0u);
  w.wait(1ms);
  ASSERT_EQ(asked(), 1u);
  EXPECT_TRUE(w.td.standIn().requests(0, "getLinkPreview")[0].request["link_preview_options"].is_null());
  ASSERT_TRUE(w.composer->previewCard()->isVisible());
  EXPECT_EQ(w.composer->previewCard()->title(), QStringLiteral("An example page"));
  EXPECT_EQ(w.composer->previewCard()->description(), QStringLiteral("example.org/a"));
  w.type(QStringLiteral(" thanks"));
  w.wait(2s);
  EXPECT_EQ(asked(), 1u) << "the same first link was fetched again";

  w.composer->previewCard()->closeButton()->click();
  w.quiet();
  EXPECT_FALSE(w.composer->previewCard()->isVisible());
  QTest::keyClick(w.composer->input(), Qt::Key_Return);
  w.quiet();
  ASSERT_EQ(w.sent("sendMessage", chat).size(), 1u);
  const Json first = w.sent("sendMessage", chat)[0]["input_message_content"]["link_preview_options"];
  ASSERT_TRUE(first.is_object());
  EXPECT_TRUE(first["is_disabled"].get<bool>());

  w.type(QStringLiteral("no link here"));
  QTest::keyClick(w.composer->input(), Qt::Key_Return);
  w.quiet();
  ASSERT_EQ(w.sent("sendMessage", chat).size(), 2u);
  EXPECT_TRUE(w.sent("sendMessage", chat)[1]["input_message_content"]["link_preview_options"].is_null());
}

// Edit mode fills the input with the Markdown form and a reference bar; leaving it clears both.
TEST(ComposerEdit, ReplyAndEditBarsNameTheirMessage) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.open(chat);
  Json bold = si::message(
      {.id = 4 << 20, .chatId = chat, .senderUserId = w.home.myId(), .isOutgoing = true, .text = "a bold word"});
  bold["content"]["text"]["entities"] = Json::array(
      {{{"@type", "textEntity"}, {"offset", 2}, {"length", 4}, {"type", {{"@type", "textEntityTypeBold"}}}}});
  w.composer->setTargets(nullptr, w.message(bold));
  w.quiet();
  EXPECT_EQ(w.composer->text(), QStringLiteral("a **bold** word"));
  EXPECT_TRUE(w.composer->referenceBar()->isEdit());
  EXPECT_EQ(w.composer->referenceBar()->title(), w.scope->strings().t(u"editing"));
  EXPECT_EQ(w.composer->window()->focusWidget(), w.composer->input());
  w.composer->referenceBar()->closeButton()->click();
  w.quiet();
  EXPECT_EQ(w.cancelEdits, 1);
  EXPECT_TRUE(w.composer->text().isEmpty());
  EXPECT_FALSE(w.composer->referenceBar()->isVisible());

  const std::int64_t other = w.home.myId() + 1;
  w.composer->setTargets(
      w.message(si::message({.id = 6 << 20, .chatId = chat, .senderUserId = other, .text = "line one\nline two"})),
      nullptr);
  w.quiet();
  ASSERT_TRUE(w.composer->referenceBar()->isVisible());
  EXPECT_FALSE(w.composer->referenceBar()->isEdit());
  EXPECT_EQ(w.composer->referenceBar()->title(), QString::fromStdString(w.account->userName(UserId(other))));
  EXPECT_EQ(w.composer->referenceBar()->preview(), QStringLiteral("line one line two"));
  w.composer->referenceBar()->closeButton()->click();
  w.quiet();
  EXPECT_EQ(w.cancelReplies, 1);
  EXPECT_EQ(w.composer->replyTo(), nullptr);
}

// A group with no bot menu and no identity to send as opens without those buttons, and without
// the AI button and the emoji strip until the first key; the keys typed are all kept, and the
// row then offers the AI button and the strip as before.
TEST(ComposerRow, ItsRarePartsComeWhenFirstNeeded) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.open(chat);
  const auto made = [&](const char* name) {
    return w.composer->findChild<QToolButton*>(QString::fromLatin1(name)) != nullptr;
  };
  for (const char* name : {"bot_menu", "send_as", "ai_tools"}) EXPECT_FALSE(made(name)) << name;
  EXPECT_EQ(w.composer->emojiSuggestions(), nullptr);
  QTest::keyClicks(w.composer->input(), QStringLiteral("Salom"));
  EXPECT_EQ(w.composer->text(), QStringLiteral("Salom"));
  w.quiet();
  EXPECT_NE(w.composer->emojiSuggestions(), nullptr);
  ASSERT_TRUE(made("ai_tools"));
  EXPECT_TRUE(w.composer->aiButton()->isVisibleTo(w.composer));
  EXPECT_FALSE(w.composer->aiButton()->toolTip().isEmpty());
  EXPECT_FALSE(w.composer->aiButton()->icon().isNull());
  for (const char* name : {"bot_menu", "send_as"}) EXPECT_FALSE(made(name)) << name;
}

}  // namespace
}  // namespace norvel::testing
