#include "app/core/async/task_helpers.h"
#include "app/features/rich/rich_message_screen.h"
#include "app/routes/chat.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "composer_window.h"
#include "real_parsers.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace norvel::testing {
namespace {

// The anchor goes to from and the cursor to to, so equal values clear the selection. textCursor()
// returns a copy, and without setTextCursor the widget would not change.
void select(Composer& composer, int from, int to) {
  QTextCursor cursor = composer.input()->textCursor();
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  composer.input()->setTextCursor(cursor);
}

// Searches by object name, which does not depend on the language, and only among the menu's own
// actions, not in submenus. A null result is also how a test proves that an item is absent.
QAction* menuAction(QMenu* menu, const QString& name) {
  for (QAction* action : menu->actions()) {
    if (action->objectName() == name) return action;
  }
  return nullptr;
}

// Matches the visible label, so callers pass the translated string. Only the screen or dialog on
// top is searched.
QPushButton* topButton(ComposerWindow& w, const QString& text) {
  for (auto* button : w.navigator->top()->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

TEST(ComposerFormatting, EachItemWrapsTheSelectionAndPutsTheCursorAfterIt) {
  ComposerWindow w;
  w.open(w.pickChat("chatTypeBasicGroup"));
  struct Case {
    const char* item;
    QString expected;
  } cases[] = {
      {"format_bold", QStringLiteral("hello **world**")},   {"format_italic", QStringLiteral("hello __world__")},
      {"format_strike", QStringLiteral("hello ~~world~~")}, {"format_spoiler", QStringLiteral("hello ||world||")},
      {"format_code", QStringLiteral("hello `world`")},
  };
  for (const Case& c : cases) {
    w.composer->setText(QStringLiteral("hello world"));
    select(*w.composer, 6, 11);
    // The caller owns the menu. The action found in it is used while the menu is still alive, as
    // it would normally be deleted with it.
    std::unique_ptr<QMenu> menu(w.composer->buildContextMenu(QPoint(5, 5)));
    QAction* action = menuAction(menu.get(), QString::fromLatin1(c.item));
    ASSERT_NE(action, nullptr) << c.item;
    EXPECT_EQ(action->text(), stringsOf(w.composer).t(QString::fromLatin1(c.item)));
    action->trigger();
    EXPECT_EQ(w.composer->text(), c.expected) << c.item;
    // The selected word ends the text, so a cursor behind the closing marker stands at the full
    // length: 15 for "hello **world**".
    EXPECT_EQ(w.composer->input()->textCursor().position(), c.expected.size()) << c.item;
    EXPECT_FALSE(w.composer->input()->textCursor().hasSelection());
  }
  // The standard items come first, in any case.
  w.composer->setText(QStringLiteral("hello world"));
  // Fresh text has no selection, so there is nothing to wrap and the formatting items, the link
  // item included, are missing from the menu.
  std::unique_ptr<QMenu> collapsed(w.composer->buildContextMenu(QPoint(5, 5)));
  EXPECT_FALSE(collapsed->actions().isEmpty());
  for (const char* item :
       {"format_bold", "format_italic", "format_strike", "format_spoiler", "format_code", "format_link"}) {
    EXPECT_EQ(menuAction(collapsed.get(), QString::fromLatin1(item)), nullptr) << "collapsed: " << item;
  }
}

// The link dialog: only an address with a scheme wraps the selection; its "(", ")" and
// blanks are encoded so that the link keeps its whole address.
TEST(ComposerFormatting, TheLinkDialogWrapsOnlyAnAddressWithAScheme) {
  // A raw ")" would end a Markdown link early: of Foo_(bar) the address would keep only Foo_(bar,
  // so the brackets go in as %28 and %29. An address without a scheme leaves the text as it was,
  // just like a cancel.
  struct Case {
    QString typed;  // empty: cancelled
    QString expected;
  } cases[] = {
      {QStringLiteral("https://a.example"), QStringLiteral("see [site](https://a.example) now")},
      {QStringLiteral("a.example"), QStringLiteral("see site now")},
      {QString(), QStringLiteral("see site now")},
      {QStringLiteral("https://en.wikipedia.org/wiki/Foo_(bar)"),
       QStringLiteral("see [site](https://en.wikipedia.org/wiki/Foo_%28bar%29) now")},
  };
  for (const Case& c : cases) {
    ComposerWindow w;
    w.open(w.pickChat("chatTypeBasicGroup"));
    w.composer->setText(QStringLiteral("see site now"));
    select(*w.composer, 4, 8);
    // insertLink() waits for the dialog to be answered, so it is spawned and the test goes on to
    // play the user.
    spawn(w.composer->insertLink(), "link");
    w.quiet();
    ASSERT_TRUE(w.navigator->topIsModal());
    auto* field = w.navigator->top()->findChild<QLineEdit*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("https://"));
    // The selection is lost meanwhile; the link goes where it was.
    select(*w.composer, 0, 0);
    const Strings strings = stringsOf(w.composer);
    if (c.typed.isEmpty()) {
      topButton(w, strings.t(u"cancel"))->click();
    } else {
      field->setText(c.typed);
      topButton(w, strings.t(u"ok"))->click();
    }
    w.quiet();
    EXPECT_EQ(w.composer->text(), c.expected) << c.typed.toStdString();
  }
}

// The wrapped link is sent as a link to the whole address, as the real parser reads it.
TEST(ComposerFormatting, ALinkWithParenthesesKeepsItsWholeAddressWhenSent) {
  ComposerWindow w;
  // With the real parser the entities below come from the Markdown that the composer wrote, not
  // from a canned answer.
  ASSERT_TRUE(useRealParsers(w.td.standIn()));
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.acceptSends(chat);
  w.open(chat);
  w.composer->setText(QStringLiteral("wiki"));
  select(*w.composer, 0, 4);
  spawn(w.composer->insertLink(), "link");
  w.quiet();
  w.navigator->top()
      ->findChild<QLineEdit*>(QStringLiteral("field"))
      ->setText(QStringLiteral("https://en.wikipedia.org/wiki/Foo_(bar)"));
  topButton(w, stringsOf(w.composer).t(u"ok"))->click();
  w.quiet();
  spawn(w.composer->send(), "send");
  w.quiet();
  const auto sent = w.sent("sendMessage", chat);
  ASSERT_EQ(sent.size(), 1u);
  const Json& text = sent[0]["input_message_content"]["text"];
  EXPECT_EQ(text["text"], "wiki");
  ASSERT_EQ(text["entities"].size(), 1u);
  // The address may still hold %28 and %29, so it is decoded before the comparison. The entity
  // covers the 4 units of "wiki", because the Markdown marks are no longer part of the text.
  const std::string url =
      QUrl::fromPercentEncoding(QByteArray::fromStdString(text["entities"][0]["type"].value("url", ""))).toStdString();
  EXPECT_TRUE(url.ends_with("Foo_(bar)")) << url;
  EXPECT_EQ(text["entities"][0]["length"], 4);
}

// ---- AI tools ----

Json style(const std::string& name, const std::string& title) {
  // The name identifies the style in requests and in the row name, as in "ai_style:pirate", while
  // the title is what the sheet shows. The emoji id is a string because TDLib writes 64-bit
  // integers that way in JSON.
  return {{"@type", "textCompositionStyle"},
          {"name", name},
          {"custom_emoji_id", "0"},
          {"title", title},
          {"is_custom", false},
          {"is_creator", false},
          {"install_count", 10},
          {"prompt", ""},
          {"creator_user_id", 0},
          {"english_example", nullptr}};
}

// Hands the account an update with two styles, from which the sheet builds its style rows. Call it
// before the sheet is opened.
void addStyles(ComposerWindow& w) {
  test::StandInAccounts::apply(*w.account,
                               {{"@type", "updateTextCompositionStyles"},
                                {"styles", Json::array({style("formal", "Formal"), style("pirate", "Pirate")})}});
}

// Chooses the sheet's row by name and waits for the answer.
void chooseAiRow(ComposerWindow& w, const QString& name) {
  // The sheet must be on top before its rows can be searched. A failed ASSERT leaves only this
  // function, so the calling test still runs on to its own checks.
  spawn(w.composer->aiTools(), "ai tools");
  w.quiet();
  ASSERT_TRUE(w.navigator->topIsModal());
  auto* row = widgetOfType<SettingsRow>(w.navigator->top(), name);
  ASSERT_NE(row, nullptr) << name.toStdString();
  row->click();
  w.quiet(6);
}

TEST(ComposerAi, EachRowAsksItsRequestAndTheAnswerReplacesTheInputAsOneUndoStep) {
  struct Case {
    QString row;
    std::string request;
    std::function<void(const Json&)> check;
    Json answer;
  };
  // Three of the rows get this formatted text as the whole answer. Fixing gets it wrapped in a
  // fixedText beside a diff, and the input must take the text from there.
  const Json formatted = si::formattedText("Answer text");
  const Case cases[] = {
      {QStringLiteral("ai_fix"),
       "fixTextWithAi",
       [](const Json& r) { EXPECT_EQ(r["text"]["text"], "my **own** text"); },
       {{"@type", "fixedText"},
        {"text", formatted},
        {"diff_text", {{"@type", "diffText"}, {"text", "Answer text"}, {"entities", Json::array()}}}}},
      {QStringLiteral("ai_translate"), "translateText",
       [](const Json& r) {
         EXPECT_EQ(r["to_language_code"], "ru");
         EXPECT_EQ(r["text"]["text"], "my **own** text");
       },
       formatted},
      {QStringLiteral("ai_emoji"), "composeTextWithAi",
       [](const Json& r) {
         // The emoji row and the style rows share one request type and differ only in these two
         // fields: here emojis without a style, below a style without emojis.
         EXPECT_EQ(r["add_emojis"], true);
         EXPECT_EQ(r.value("style_name", ""), "");
       },
       formatted},
      {QStringLiteral("ai_style:pirate"), "composeTextWithAi",
       [](const Json& r) {
         EXPECT_EQ(r["style_name"], "pirate");
         EXPECT_EQ(r["add_emojis"], false);
       },
       formatted},
  };
  for (const Case& c : cases) {
    // A new window for each row keeps the requests of earlier rows out of the count and starts
    // with a fresh undo history.
    ComposerWindow w;
    w.settingsNotifier().setLocale(QStringLiteral("ru"));
    addStyles(w);
    w.open(w.pickChat("chatTypeBasicGroup"));
    // The blanks around the text matter: the request is expected without them, with the Markdown
    // marks left in, while undo must bring them back.
    w.type(QStringLiteral("  my **own** text "));
    ASSERT_TRUE(w.composer->aiButton()->isVisibleTo(w.composer));
    w.td.standIn().on(c.request).answer(c.answer);
    chooseAiRow(w, c.row);
    const auto asked = w.td.standIn().requests(0, c.request);
    ASSERT_EQ(asked.size(), 1u) << c.row.toStdString();
    c.check(asked[0].request);
    EXPECT_EQ(w.composer->text(), QStringLiteral("Answer text")) << c.row.toStdString();
    // One undo step brings the person's own text back.
    QTest::keyClick(w.composer->input(), Qt::Key_Z, Qt::ControlModifier);
    // Replacing the whole document with setPlainText would clear the undo history, so the answer
    // has to go in as an ordinary edit for this to hold.
    EXPECT_EQ(w.composer->text(), QStringLiteral("  my **own** text ")) << c.row.toStdString();
  }
}

TEST(ComposerAi, TheSheetNamesTheInterfaceLanguageAndTheStyles) {
  ComposerWindow w;
  w.settingsNotifier().setLocale(QStringLiteral("en"));
  addStyles(w);
  w.open(w.pickChat("chatTypeBasicGroup"));
  w.type(QStringLiteral("text"));
  spawn(w.composer->aiTools(), "ai tools");
  w.quiet();
  QWidget* sheet = w.navigator->top();
  std::vector<QString> rows;
  for (auto* row : widgetsOfType<SettingsRow>(sheet)) rows.push_back(row->title());
  const Strings strings = stringsOf(w.composer);
  // The comparison fixes the order too: the styles stand between the emoji row and the manage row,
  // in the order of the update. The translation row names its target after the interface language,
  // here English for "en".
  const std::vector<QString> expected{
      strings.t(u"ai_fix"),
      strings.t(u"ai_translate_to", {{QStringLiteral("lang"), QStringLiteral("English")}}),
      strings.t(u"ai_add_emoji"),
      QStringLiteral("Formal"),
      QStringLiteral("Pirate"),
      strings.t(u"ai_styles_manage"),
      strings.t(u"ai_rich_create"),
      strings.t(u"ai_rich_compose"),
      strings.t(u"ai_rich_fix"),
      strings.t(u"ai_rich_translate")};
  EXPECT_EQ(rows, expected);
}

// A rich row asks the AI for a rich message from the draft, shows it full screen, and its send
// sends the shown blocks as they are to the chat and empties the input.
TEST(ComposerAi, EachRichRowShowsTheAnswerAndItsSendSendsItsBlocks) {
  struct Case {
    QString row;
    std::string request;
    std::function<void(const Json&)> check;
  };
  // The three requests that rework a draft carry it as the source of a message. Creating one sends
  // the same trimmed text as a plain prompt instead.
  const auto draftOf = [](const Json& r) { return r["message"]["source"]["text"].get<std::string>(); };
  const Case cases[] = {
      {QStringLiteral("ai_rich_create"), "createRichMessageWithAi",
       [](const Json& r) {
         EXPECT_EQ(r["prompt"], "a *plan* for today");
         EXPECT_EQ(r["language_code"], "ru");
         EXPECT_EQ(r["add_emojis"], false);
       }},
      {QStringLiteral("ai_rich_compose"), "composeRichMessageWithAi",
       [&](const Json& r) { EXPECT_EQ(draftOf(r), "a *plan* for today"); }},
      {QStringLiteral("ai_rich_fix"), "fixRichMessageWithAi",
       [&](const Json& r) { EXPECT_EQ(draftOf(r), "a *plan* for today"); }},
      {QStringLiteral("ai_rich_translate"), "translateRichMessage",
       [&](const Json& r) {
         EXPECT_EQ(draftOf(r), "a *plan* for today");
         EXPECT_EQ(r["to_language_code"], "ru");
       }},
  };
  const Json answer = {{"@type", "richMessage"},
                       {"blocks", Json::array({{{"@type", "pageBlockParagraph"},
                                                {"text", {{"@type", "richTextPlain"}, {"text", "Rich answer"}}}}})},
                       {"is_rtl", false},
                       {"is_full", true}};
  for (const Case& c : cases) {
    ComposerWindow w;
    w.settingsNotifier().setLocale(QStringLiteral("ru"));
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.open(chat);
    w.acceptSends(chat);
    w.type(QStringLiteral(" a *plan* for today "));
    w.td.standIn().on(c.request).answer(answer);
    chooseAiRow(w, c.row);
    const auto asked = w.td.standIn().requests(0, c.request);
    ASSERT_EQ(asked.size(), 1u) << c.row.toStdString();
    c.check(asked[0].request);
    // The cast gives null when something else is on top, such as a sheet that did not close.
    auto* screen = dynamic_cast<RichMessageScreen*>(w.navigator->top());
    ASSERT_NE(screen, nullptr) << c.row.toStdString();
    ASSERT_NE(screen->sendButton(), nullptr);
    EXPECT_EQ(w.composer->text(), QStringLiteral(" a *plan* for today ")) << "kept until sent";
    screen->sendButton()->click();
    w.quiet(6);
    const auto sent = w.sent("sendMessage", chat);
    ASSERT_EQ(sent.size(), 1u) << c.row.toStdString();
    const Json& content = sent[0]["input_message_content"];
    EXPECT_EQ(content["@type"], "inputMessageRichMessage");
    // What goes out is the blocks of the answer, not the draft or a text made from the blocks.
    EXPECT_EQ(content["message"]["source"]["@type"], "richMessageSourceBlocks");
    EXPECT_EQ(content["message"]["source"]["blocks"][0]["text"]["text"], "Rich answer");
    EXPECT_EQ(w.composer->text(), QString()) << c.row.toStdString();
    // Sending closes the screen, so the navigator is asked again and the old pointer is not
    // touched after the click.
    EXPECT_EQ(dynamic_cast<RichMessageScreen*>(w.navigator->top()), nullptr);
  }
}

TEST(ComposerAi, AFailedRichRequestShowsNoScreenAndLeavesTheInput) {
  ComposerWindow w;
  w.open(w.pickChat("chatTypeBasicGroup"));
  w.type(QStringLiteral("keep me"));
  w.td.standIn().on("fixRichMessageWithAi").fail(400, "AI_LIMIT");
  chooseAiRow(w, QStringLiteral("ai_rich_fix"));
  // Neither the sheet nor an empty result screen may be left on top after the error.
  EXPECT_FALSE(w.navigator->topIsModal());
  EXPECT_EQ(dynamic_cast<RichMessageScreen*>(w.navigator->top()), nullptr);
  EXPECT_EQ(w.composer->text(), QStringLiteral("keep me"));
  // The error code reaches the person with its underscore turned into a blank.
  EXPECT_EQ(w.snacks->currentText(), QStringLiteral("AI LIMIT"));
}

TEST(ComposerAi, AFailureLeavesTheInput) {
  ComposerWindow w;
  w.open(w.pickChat("chatTypeBasicGroup"));
  w.type(QStringLiteral("keep me"));
  w.td.standIn().on("fixTextWithAi").fail(400, "AI_LIMIT");
  chooseAiRow(w, QStringLiteral("ai_fix"));
  EXPECT_EQ(w.composer->text(), QStringLiteral("keep me"));
  // The plain text tools report an error the same way as the rich ones, and the draft is not
  // replaced.
  EXPECT_EQ(w.snacks->currentText(), QStringLiteral("AI LIMIT"));
}

TEST(ComposerAi, ManageOpensTheStylesScreen) {
  // The counter is shared because the handler is copied into the route override, and each copy
  // must add to the same number.
  auto opened = std::make_shared<int>(0);
  const auto styles = [opened](const RouteRequest<routes::chat::AiStyles>&) -> QWidget* {
    ++*opened;
    return new QWidget;
  };
  // The override replaces the styles screen with an empty widget, so the test needs only the fact
  // that the route was opened once.
  ComposerWindow w({}, {overrideRoute<routes::chat::AiStyles>(styles)});
  w.open(w.pickChat("chatTypeBasicGroup"));
  w.type(QStringLiteral("text"));
  chooseAiRow(w, QStringLiteral("ai_styles_manage"));
  EXPECT_EQ(*opened, 1);
  EXPECT_EQ(w.composer->text(), QStringLiteral("text"));
}

}  // namespace
}  // namespace norvel::testing
