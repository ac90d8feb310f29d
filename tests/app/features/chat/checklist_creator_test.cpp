// The checklist page: its rows and limits, what it closes with, and the message tool that edits
// a checklist message with it against the stand-in.
#include "app/features/chat/checklist_creator.h"

#include "app/features/chat/chat_menu_window.h"
#include "app/features/chat/checklist_location_destinations.h"
#include "app/features/chat/message_tools.h"
#include "app/routes/composer.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_fixture.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using Result = std::shared_ptr<const td_api::InputChecklist>;

// Makes the JSON of a checklist in TDLib's shape, with no task done and the title always "Trip".
// Both switches for others are off by default, so a test that reads them on in a result knows they
// did not come from here. Task ids are taken as given, gaps included, which the numbering tests
// rely on.
Json checklistJson(const std::vector<std::pair<std::int64_t, std::string>>& tasks, bool othersAdd = false,
                   bool othersMark = false) {
  Json list = Json::array();
  for (const auto& [id, text] : tasks) {
    list.push_back({{"@type", "checklistTask"},
                    {"id", id},
                    {"text", si::formattedText(text)},
                    {"completed_by", nullptr},
                    {"completion_date", 0}});
  }
  // "Trip" is four UTF-16 units, so the entity below, offset 0 and length 4, covers the whole
  // title.
  Json title = si::formattedText("Trip");
  // Bold on the title: the page edits and returns plain text.
  title["entities"] = Json::array(
      {{{"@type", "textEntity"}, {"offset", 0}, {"length", 4}, {"type", {{"@type", "textEntityTypeBold"}}}}});
  return {{"@type", "checklist"},
          {"title", title},
          {"tasks", list},
          {"others_can_add_tasks", othersAdd},
          {"can_add_tasks", true},
          {"others_can_mark_tasks_as_done", othersMark},
          {"can_mark_tasks_as_done", true}};
}

// The page takes the typed object, so the JSON goes through the decoder first; its field names
// have to be the ones the decoder reads.
std::shared_ptr<const td_api::Checklist> checklistOf(const Json& json) { return decodeAs<td_api::Checklist>(json); }

// The page pushed on a window's root navigator, awaited as the edit tool awaits it.
struct CreatorWindow : TestWindow {
  // The tests use this pointer only while the page is open. After a submit that closes the page,
  // or a pop, they read `result` instead.
  ChecklistCreatorScreen* screen = nullptr;
  // Has two layers: the outer value is set when the awaited push finishes, and the inner optional
  // is empty when the page was left without a checklist.
  std::shared_ptr<Awaited<std::optional<Result>>> result;

  // A null checklist opens the page for a new one. The push is started and not waited for, because
  // it finishes only when the page closes; the events run afterwards so that the page is on screen
  // and has its focus before a test looks at it.
  explicit CreatorWindow(std::shared_ptr<const td_api::Checklist> checklist = nullptr, QSize size = {420, 760})
      : TestWindow(size) {
    screen = new ChecklistCreatorScreen(std::move(checklist));
    result = start(navigator->push<Result>(screen));
    spinEvents();
  }
  // The texts as the fields hold them, top to bottom and untrimmed; trimming shows only in what
  // the page returns.
  std::vector<QString> texts() const {
    std::vector<QString> out;
    for (QLineEdit* field : screen->taskFields()) out.push_back(field->text());
    return out;
  }
  // isVisible() is true only when the button and all its parents are shown, so this means
  // something only with the page on screen.
  std::vector<bool> removeShown() const {
    std::vector<bool> out;
    for (int i = 0; i < static_cast<int>(screen->taskFields().size()); ++i)
      out.push_back(screen->removeButton(i)->isVisible());
    return out;
  }
  // Replaces the row's whole text. setText emits textChanged but not textEdited, and at() throws
  // for a row that does not exist instead of reading past the end.
  void type(int task, const QString& text) { screen->taskFields().at(static_cast<std::size_t>(task))->setText(text); }
  // Submits and gives what the page closed with; null when it stayed.
  Result submit() {
    screen->submitButton()->click();
    spinEvents();
    // Null covers both a page that is still open and one that closed with nothing. A test that
    // must tell them apart also checks `result->done`.
    if (!result->done || !result->value || !*result->value) return nullptr;
    return **result->value;
  }
};

// Flattens the tasks to pairs that can be compared in one check. Entities are lost here, so the
// tests that care about formatting look at them separately.
std::vector<std::pair<std::int64_t, std::string>> tasksOf(const Result& result) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  for (const auto& task : result->tasks) out.emplace_back(task->id, task->text->text);
  return out;
}

TEST(ChecklistCreator, ANewChecklistHasOneTaskNoRemoveButtonSendAndBothSwitchesOn) {
  CreatorWindow w;
  const Strings strings = stringsOf(w.screen);
  EXPECT_EQ(w.screen->appBar()->title(), strings.t(u"checklist"));
  EXPECT_EQ(w.screen->submitButton()->text(), strings.t(u"send"));
  ASSERT_EQ(w.screen->taskFields().size(), 1u);
  // The only row has no remove button, which keeps the page from ever reaching zero tasks.
  EXPECT_EQ(w.removeShown(), std::vector<bool>{false});
  // Row numbers in the placeholders count from 1 while the fields are indexed from 0.
  EXPECT_EQ(w.screen->taskFields()[0]->placeholderText(), strings.t(u"checklist_task") + " 1");
  EXPECT_TRUE(w.screen->othersAddRow()->isOn());
  EXPECT_TRUE(w.screen->othersMarkRow()->isOn());
  EXPECT_TRUE(w.screen->addButton()->isVisible());
  EXPECT_TRUE(w.screen->titleField()->hasFocus());
  EXPECT_EQ(w.screen->titleCounter()->text(), "0/255");
  w.screen->titleField()->setText(QStringLiteral("Plans"));
  EXPECT_EQ(w.screen->titleCounter()->text(), "5/255");
}

// Follows one task through two removals. Rows with ids 1, 2, 3 lose the middle one and then the
// first, leaving the row that began as the third. Its id must still be 3, which shows that an id
// belongs to its row and not to its position.
TEST(ChecklistCreator, RemovingARowKeepsTheOtherRowsTextsAndTheirIds) {
  CreatorWindow w(checklistOf(checklistJson({{1, "bread"}, {2, "milk"}, {3, "tea"}})));
  EXPECT_EQ(w.screen->submitButton()->text(), stringsOf(w.screen).t(u"save"));
  EXPECT_EQ(w.removeShown(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(w.screen->removeButton(0)->toolTip(), stringsOf(w.screen).t(u"delete"));
  w.type(2, QStringLiteral("green tea"));
  w.screen->removeButton(1)->click();
  spinEvents();
  EXPECT_EQ(w.texts(), (std::vector<QString>{"bread", "green tea"}));
  // The placeholder follows the place, not the id: the task with id 3 is now the second row and
  // reads 2.
  EXPECT_EQ(w.screen->taskFields()[1]->placeholderText(), stringsOf(w.screen).t(u"checklist_task") + " 2");
  w.screen->removeButton(0)->click();
  spinEvents();
  EXPECT_EQ(w.texts(), std::vector<QString>{"green tea"});
  EXPECT_EQ(w.removeShown(), std::vector<bool>{false}) << "the last task cannot go";
  w.screen->titleField()->setText(QStringLiteral("Shop"));
  const Result result = w.submit();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(tasksOf(result), (std::vector<std::pair<std::int64_t, std::string>>{{3, "green tea"}}));
}

TEST(ChecklistCreator, EnterInTheLastFieldAddsAFocusedTaskUntilThirty) {
  CreatorWindow w;
  QTest::keyClick(w.screen->taskFields()[0], Qt::Key_Return);
  ASSERT_EQ(w.screen->taskFields().size(), 2u);
  EXPECT_TRUE(w.screen->taskFields()[1]->hasFocus()) << "a new row takes the focus";
  // The first field is no longer the last one, so the same key that added a row a moment ago must
  // now do nothing.
  QTest::keyClick(w.screen->taskFields()[0], Qt::Key_Return);
  EXPECT_EQ(w.screen->taskFields().size(), 2u) << "only the last field adds";
  while (w.screen->taskFields().size() < 29) w.screen->addButton()->click();
  // At 29 rows one more still fits, so the button has to be there. The thirtieth row is added with
  // Enter to bring that path up to the limit as well.
  EXPECT_TRUE(w.screen->addButton()->isVisible());
  QTest::keyClick(w.screen->taskFields().back(), Qt::Key_Return);
  ASSERT_EQ(w.screen->taskFields().size(), 30u);
  EXPECT_FALSE(w.screen->addButton()->isVisible());
  // Hiding the button does not stop the other ways to add a row, so both Enter and a direct
  // addTask() are tried at thirty.
  QTest::keyClick(w.screen->taskFields().back(), Qt::Key_Return);
  w.screen->addTask();
  EXPECT_EQ(w.screen->taskFields().size(), 30u);
  EXPECT_EQ(w.screen->taskFields()[11]->placeholderText(), stringsOf(w.screen).t(u"checklist_task") + " 12");
  w.screen->removeButton(4)->click();
  spinEvents();
  EXPECT_TRUE(w.screen->addButton()->isVisible()) << "below thirty again";
}

// What the page closes with: kept tasks in row order, the ids of known tasks, new ones after
// the highest id ever seen here, plain trimmed texts and the two switches.
TEST(ChecklistCreator, TheResultKeepsKnownIdsAndNumbersNewTasksAfterTheHighest) {
  using Tasks = std::vector<std::pair<std::int64_t, std::string>>;
  // `edit` works on the open page before the submit, and `expected` lists the tasks in row order.
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::string>> given;  // empty: a new checklist
    std::function<void(CreatorWindow&)> edit;
    Tasks expected;
  };
  // In the first case the rows are "  bread ", "", "   " and "milk": blanks are left out and use
  // up no number, so milk gets 2. In the second, the emptied task 2 is missing and task 3 is not
  // renumbered. In the third, the highest id seen is 5 and stays so after its row is gone, so the
  // new tasks get 6 and 7; using 5 again would pass a new task off as the old one.
  const std::vector<Case> cases = {
      {"new with blanks in the middle",
       {},
       [](CreatorWindow& w) {
         w.type(0, QStringLiteral("  bread "));
         for (const char* text : {"", "   ", "milk"}) {
           w.screen->addButton()->click();
           w.type(static_cast<int>(w.screen->taskFields().size()) - 1, QString::fromUtf8(text));
         }
       },
       {{1, "bread"}, {2, "milk"}}},
      {"an emptied known task sends no id",
       {{1, "a"}, {2, "b"}, {3, "c"}},
       [](CreatorWindow& w) { w.type(1, QStringLiteral(" ")); },
       {{1, "a"}, {3, "c"}}},
      {"ids 1, 2, 5; 5 removed; two added",
       {{1, "a"}, {2, "b"}, {5, "e"}},
       [](CreatorWindow& w) {
         // Removes the row with id 5 and leaves two, so the rows added next sit at indexes 2 and
         // 3.
         w.screen->removeButton(2)->click();
         spinEvents();
         w.screen->addButton()->click();
         w.type(2, QStringLiteral("f"));
         w.screen->addButton()->click();
         w.type(3, QStringLiteral("g"));
       },
       {{1, "a"}, {2, "b"}, {6, "f"}, {7, "g"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool editing = !c.given.empty();
    CreatorWindow w(editing ? checklistOf(checklistJson(c.given)) : nullptr);
    // A given checklist already has its title. A new one gets it with spaces around, so both kinds
    // must end up with the same "Trip".
    if (!editing) w.screen->titleField()->setText(QStringLiteral(" Trip "));
    c.edit(w);
    const Result result = w.submit();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->title->text, "Trip");
    // This has weight in the editing cases, where the given title is bold.
    EXPECT_TRUE(result->title->entities.empty()) << "formatting is not kept";
    EXPECT_EQ(tasksOf(result), c.expected);
    for (const auto& task : result->tasks) EXPECT_TRUE(task->text->entities.empty());
    // A new checklist starts with both switches on, while checklistJson leaves both off, so the
    // expected value is simply whether the checklist is new.
    EXPECT_EQ(result->othersCanAddTasks, !editing);
    EXPECT_EQ(result->othersCanMarkTasksAsDone, !editing);
  }
}

// Starts with one switch on and the other off and flips both. Since the two values differ before
// and after, a result that mixed up the rows would fail.
TEST(ChecklistCreator, TheSwitchesGoIntoTheResult) {
  CreatorWindow w(checklistOf(checklistJson({{1, "a"}}, true, false)));
  EXPECT_TRUE(w.screen->othersAddRow()->isOn());
  EXPECT_FALSE(w.screen->othersMarkRow()->isOn());
  w.screen->othersAddRow()->click();
  w.screen->othersMarkRow()->click();
  const Result result = w.submit();
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->othersCanAddTasks);
  EXPECT_TRUE(result->othersCanMarkTasksAsDone);
}

TEST(ChecklistCreator, ABlankTitleOrOnlyBlankTasksShowTheToastAndKeepThePage) {
  for (const bool blankTitle : {true, false}) {
    SCOPED_TRACE(blankTitle ? "title of spaces" : "tasks of spaces");
    CreatorWindow w;
    w.screen->titleField()->setText(blankTitle ? QStringLiteral("   ") : QStringLiteral("Trip"));
    // Each pass breaks one thing only: a blank title with a real task, or a real title with blank
    // tasks.
    w.type(0, blankTitle ? QStringLiteral("bread") : QStringLiteral("  "));
    w.screen->addButton()->click();
    // A tab counts as blank too, not just spaces.
    w.type(1, QStringLiteral("\t"));
    EXPECT_EQ(w.submit(), nullptr);
    EXPECT_FALSE(w.result->done);
    EXPECT_TRUE(isStillShown(w.screen));
    EXPECT_EQ(w.snacks->currentText(), stringsOf(w.screen).t(u"checklist_invalid"));
    // Blank rows are left out of a result, but a refused submit must not remove them from the page
    // the user is still editing.
    EXPECT_EQ(w.texts().size(), 2u) << "nothing was dropped";
  }
}

// Leaving the page still finishes the awaited push, with the inner optional empty. The caller can
// thus tell it from a page that is open and from one that returned a checklist.
TEST(ChecklistCreator, BackGivesNothing) {
  CreatorWindow w(checklistOf(checklistJson({{1, "a"}})));
  w.navigator->maybePop();
  spinEvents();
  ASSERT_TRUE(w.result->done);
  EXPECT_FALSE(w.result->value->has_value());
}

// The limits count UTF-16 units as TDLib does, and a cut never leaves half an emoji.
TEST(ChecklistCreator, LimitsCutWholeCharactersOnly) {
  // One character, but two UTF-16 units, so a cut counted in units can fall in its middle.
  const QString smile = QString::fromUtf8("😀");
  // `cursor` is the position in the text before the cut, and `expectedCursor` the position it must
  // have afterwards.
  struct Case {
    const char* name;
    QString text;
    int cursor;
    int limit;
    QString expected;
    int expectedCursor;
  };
  // The surplus goes from just before the cursor, where the new text came in. "abXYZcd" is 7 units
  // with a limit of 5, so Y and Z go and the cursor moves from 5 to 3. When an edge of the cut
  // falls inside an emoji, the whole emoji goes: "abcd" plus an emoji is one unit over, yet loses
  // two and ends at 4. With the cursor at 0 the cut runs forward from the start; three surplus
  // units end inside the emoji, so four go and only "c" is left.
  const std::vector<Case> cases = {
      {"within the limit", "abc", 3, 5, "abc", 3},
      {"typed past the limit at the end", "abcdef", 6, 5, "abcde", 5},
      {"pasted in the middle", "abXYZcd", 5, 5, "abXcd", 3},
      {"an emoji typed at the limit", "abcd" + smile, 6, 5, "abcd", 4},
      {"an emoji across the cut's start", "ab" + smile + "XY", 6, 3, "ab", 2},
      {"an emoji across the cut's end", "ab" + smile + "c", 0, 2, "c", 0},
      {"a text set whole", smile + smile + smile, 6, 5, smile + smile, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LimitedText cut = limitUtf16(c.text, c.cursor, c.limit);
    EXPECT_EQ(cut.text, c.expected);
    EXPECT_EQ(cut.cursor, c.expectedCursor);
    // Fails on a lone surrogate, which is what half an emoji would leave behind.
    EXPECT_TRUE(cut.text.isValidUtf16());
  }
  // In the page: an emoji typed into a full task and a pasted run of emoji.
  CreatorWindow w;
  w.screen->titleField()->setText(QStringLiteral("Trip"));
  QLineEdit* task = w.screen->taskFields()[0];
  // 99 letters and an emoji make 101 units, one over a task's limit of 100. The emoji cannot be
  // halved, so the text stays at 99.
  task->setText(QString(99, QLatin1Char('a')));
  task->end(false);
  task->insert(smile);
  EXPECT_EQ(task->text().size(), 99);
  w.screen->addButton()->click();
  QLineEdit* second = w.screen->taskFields()[1];
  // 60 emoji are 120 units; cut to 100 they are exactly 50, which the result is checked against
  // below.
  second->insert(smile.repeated(60));
  EXPECT_EQ(second->text().size(), 100);
  w.screen->titleField()->end(false);
  // The 4 letters of "Trip" and 251 more reach 255 exactly, so the emoji after them has no room at
  // all. end(false) above puts the cursor at the end with nothing selected, so that insert()
  // appends and replaces nothing.
  w.screen->titleField()->insert(QString(251, QLatin1Char('t')) + smile);
  EXPECT_EQ(w.screen->titleField()->text().size(), 255);
  EXPECT_EQ(w.screen->titleCounter()->text(), "255/255");
  const Result result = w.submit();
  ASSERT_NE(result, nullptr);
  for (const auto& t : result->tasks) EXPECT_TRUE(QString::fromStdString(t->text->text).isValidUtf16());
  EXPECT_EQ(QString::fromStdString(result->tasks[1]->text->text), smile.repeated(50));
  // U+FFFD is the replacement character that converters put in place of broken text, so finding it
  // would mean that a half emoji had been encoded.
  EXPECT_FALSE(QString::fromStdString(result->title->text).contains(QChar(0xFFFD)));
}

// The message tool: the page opens with the message's checklist, and what it returns goes out
// as the message's new checklist; leaving it sends nothing.
TEST(ChecklistCreator, TheEditToolSendsWhatThePageReturns) {
  // Shared because the lambda below keeps its own copy of the pointer: the table must live as long
  // as the route override can be asked for a page.
  auto table = std::make_shared<DestinationTable>();
  addChecklistLocationDestinations(*table);
  // The editor as its area registers it.
  const auto creator = [table](const RouteRequest<routes::composer::ChecklistCreator>& request) {
    return table->makePage(request.container, request.from, request.route);
  };
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "saved" : "left");
    // Each pass has a window of its own, so the requests counted at the end are from this pass
    // alone.
    MenuWindow w({overrideRoute<routes::composer::ChecklistCreator>(creator)});
    const std::int64_t chat = w.privateChat(false).first;
    si::MessageSpec shape{.id = serverId(1), .chatId = chat, .senderUserId = w.home.myId(), .isOutgoing = true};
    // The ids leave a gap on purpose: a task added later must become 5, after the highest, and not
    // fill in 2 or 3.
    shape.content = {{"@type", "messageChecklist"}, {"list", checklistJson({{1, "bread"}, {4, "milk"}})}};
    w.history.messages[chat].push_back(si::message(shape));
    // Has to come before the screen opens, or its first load would be answered without the
    // checklist message.
    w.installHistory();
    ChatScreen* screen = w.openScreen(chat);
    ChatHistory::MessagePtr message;
    // Keeps the pointer whose id matches and stays null when the history did not load it, which
    // the check below catches.
    for (const auto& m : screen->history().messages()) message = m->id == serverId(1) ? m : message;
    ASSERT_NE(message, nullptr);
    w.td.standIn().on("editMessageChecklist").answer(si::ok());
    const auto* content = dynamic_cast<const td_api::MessageChecklist*>(message->content.get());
    ASSERT_NE(content, nullptr);
    // Not waited for here: the edit goes on only once the page has closed, and the page is worked
    // by the lines below in the meantime.
    auto editing = editChecklist(screen, w.account, message, content->list);
    w.settle(3);
    auto* page = w.route<ChecklistCreatorScreen>();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->taskFields().size(), 2u);
    EXPECT_EQ(page->titleField()->text(), "Trip");
    if (!save) {
      w.dismiss();
      EXPECT_TRUE(w.sent("editMessageChecklist").empty());
      continue;
    }
    page->addTask();
    page->taskFields().back()->setText(QStringLiteral("tea"));
    page->submitButton()->click();
    w.settle(3);
    const auto sent = w.sent("editMessageChecklist");
    // Stops the test when nothing was sent, since the lines below read the first request.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["chat_id"]), chat);
    EXPECT_EQ(int64Of(sent[0].request["message_id"]), serverId(1));
    const Json& list = sent[0].request["checklist"];
    EXPECT_EQ(list["@type"], "inputChecklist");
    EXPECT_EQ(list["title"]["text"], "Trip");
    ASSERT_EQ(list["tasks"].size(), 3u);
    // The known task keeps its id 4 although it is second in the list.
    EXPECT_EQ(list["tasks"][1]["id"], 4);
    EXPECT_EQ(list["tasks"][2]["id"], 5);
    EXPECT_EQ(list["tasks"][2]["text"]["text"], "tea");
  }
}

// Draws the page in three languages, two themes, two sizes and both modes, 24 pictures in all,
// with names such as checklist_edit_uz_dark_420. The pictures are for looking at; the only check
// made here is the label of the submit button.
TEST(ChecklistCreator, Pictures) {
  std::vector<std::pair<std::int64_t, std::string>> six;
  const char* texts[] = {"Book the train to Samarkand",
                         "Passports and tickets",
                         "Power bank 🔋",
                         "Ask Dilnoza about the hotel near Registan, and whether they take cards",
                         "Dried apricots",
                         "Photos"};
  for (int i = 0; i < 6; ++i) six.emplace_back(i + 1, texts[i]);
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
        for (const bool editing : {false, true}) {
          CreatorWindow w(editing ? checklistOf(checklistJson(six, true, false)) : nullptr, size);
          const Theme theme =
              buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
          // Theme and language are set after the page was built, so the page has to take up the
          // change while it is open.
          w.scope->setTheme(theme);
          w.scope->setStrings(Strings(QString::fromLatin1(language)));
          applyTheme(theme, w.window.get());
          if (editing) {
            // Six blank rows after the six filled ones make twelve, which shows filled and empty
            // rows together in one picture.
            for (int i = 0; i < 6; ++i) w.screen->addTask();
          }
          spinEvents();
          const std::string name = std::string("checklist_") + (editing ? "edit_" : "new_") + language +
                                   (dark ? "_dark_" : "_light_") + std::to_string(size.width());
          renderPng(w.window.get(), size, QString::fromStdString(name));
          EXPECT_EQ(w.screen->submitButton()->text(), stringsOf(w.screen).t(editing ? u"save" : u"send"));
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
