#include "app/features/chat/ai_styles_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/home/home_list_window.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"
#include "td_stand_in/td_json_builders.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// Builds one style as TDLib's JSON. The emoji id is written as a string because TDLib's JSON
// carries 64-bit integers that way, so 77 becomes "77" and the checks on sent requests compare
// strings too.
Json style(const std::string& name, const std::string& title, bool custom, bool creator, int users,
           const std::string& prompt, std::int64_t emoji = 0) {
  return {{"@type", "textCompositionStyle"},
          {"name", name},
          {"custom_emoji_id", std::to_string(emoji)},
          {"title", title},
          {"is_custom", custom},
          {"is_creator", creator},
          {"install_count", users},
          {"prompt", prompt},
          {"creator_user_id", 0},
          {"english_example", nullptr}};
}

// Long enough to need a second line in a row, yet well under the dialog's 1024 characters and with
// no blanks at its ends, so an edit that leaves it alone must send it back unchanged.
const std::string kPoet =
    "Write like a poet, with rhymes and care, in long flowing lines that never quite end, and with images of the sea";

// The update carries the whole list, so a style that is left out of it disappears from the screen.
Json stylesUpdate(std::vector<Json> styles) { return {{"@type", "updateTextCompositionStyles"}, {"styles", styles}}; }

struct StylesWindow : HomeListWindow {
  SnackBarHost* snacks = nullptr;
  AiStylesScreen* screen = nullptr;

  StylesWindow() {
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    // The styles arrive before the screen exists, so its first build already has them. Tests
    // address them by row: 0 formal, 1 quiet, 2 mine, 3 theirs, 4 bare.
    test::StandInAccounts::apply(
        *account,
        stylesUpdate({style("formal", "Formal", false, false, 1200, ""), style("quiet", "Quiet", false, false, 0, ""),
                      style("mine", "My style", true, true, 3, kPoet, 77),
                      style("theirs", "Their style", true, false, 5, "Short and dry"),
                      style("bare", "Bare custom", true, true, 2, "")}));
    screen = new AiStylesScreen(*container);
    navigator->setHome(screen);
    resize({420, 760});
    window->show();
    quiet();
  }
  // Runs several rounds because one step can queue the next: an answer resumes a coroutine, which
  // opens a dialog, which needs events to be laid out. Call it after each action and before
  // reading its result.
  void quiet() {
    for (int i = 0; i < 4; ++i) {
      test::StandInAccounts::settle();
      spinEvents(3);
    }
  }
  QListView* list() const { return screen->list(); }
  int rows() const { return list()->model()->rowCount(); }
  // Goes from a row to the account's style by comparing titles, so the titles in a test's list
  // must differ. Gives null when no style has the row's title.
  AiStylesScreen::StylePtr styleAt(int row) const {
    const auto& styles = account->textCompositionStyles;
    const QString title = list()->model()->index(row, 0).data().toString();
    for (const auto& s : styles) {
      if (QString::fromStdString(s->title) == title) return s;
    }
    return nullptr;
  }
  // The caller of menuFor owns the menu, hence the unique_ptr. A null menu gives an empty list, so
  // a row without a menu and a row with an empty one compare alike.
  std::vector<QString> menuOf(int row) {
    std::unique_ptr<QMenu> menu(screen->menuFor(styleAt(row)));
    std::vector<QString> codes;
    if (!menu) return codes;
    for (QAction* a : menu->actions()) codes.push_back(a->objectName());
    return codes;
  }
  // Searches only the route on top, so a dialog hides the buttons of the screen beneath it. The
  // first button with exactly this text wins; null means there is none.
  QPushButton* button(const QString& text) {
    for (auto* b : navigator->top()->findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  std::vector<Json> sent(const std::string& type) const {
    std::vector<Json> out;
    for (const auto& r : td.standIn().requests(0, type)) out.push_back(r.request);
    return out;
  }
};

// Three kinds of style give three menus: one that is not custom has none, a custom one by somebody
// else can just be removed, and the user's own can also be edited and deleted.
TEST(AiStylesScreen, RowsFollowTheListWithTheirSubtitlesAndMenus) {
  StylesWindow w;
  ASSERT_EQ(w.rows(), 5);
  EXPECT_EQ(w.screen->appBar()->title(), stringsOf(w.screen).t(u"ai_styles"));
  struct Case {
    int row;
    std::vector<QString> menu;
  } cases[] = {
      {0, {}},
      {1, {}},
      {2, {QStringLiteral("edit"), QStringLiteral("remove"), QStringLiteral("delete")}},
      {3, {QStringLiteral("remove")}},
      {4, {QStringLiteral("edit"), QStringLiteral("remove"), QStringLiteral("delete")}},
  };
  for (const Case& c : cases) EXPECT_EQ(w.menuOf(c.row), c.menu) << "row " << c.row;

  // The row of a style with no users and no prompt is one line high; a prompt takes two.
  const int plain = w.list()->sizeHintForRow(1);
  // Row 0 has 1200 users and row 1 has none, and neither has a prompt, so the count line is the
  // one difference between their heights.
  EXPECT_GT(w.list()->sizeHintForRow(0), plain) << "a count under the title";
  EXPECT_GT(w.list()->sizeHintForRow(2), w.list()->sizeHintForRow(0)) << "a long prompt on two lines";

  // An update replaces the list in place.
  const QModelIndex kept = w.list()->model()->index(0, 0);
  // A persistent index turns invalid when its row is removed or the model is reset. The count also
  // goes from 1200 to 1201, so the row must stay the same one while its contents change.
  QPersistentModelIndex first(kept);
  test::StandInAccounts::apply(*w.account, stylesUpdate({style("formal", "Formal", false, false, 1201, ""),
                                                         style("new", "New one", true, true, 0, "p")}));
  w.quiet();
  EXPECT_EQ(w.rows(), 2);
  EXPECT_TRUE(first.isValid()) << "the staying row was not recreated";
  EXPECT_EQ(w.list()->model()->index(1, 0).data().toString(), QStringLiteral("New one"));
}

TEST(AiStylesScreen, TheFloatingButtonNeverCoversTheLastRow) {
  StylesWindow w;
  std::vector<Json> many;
  // Thirty rows overflow the 760 pixel window as soon as they average more than about 25 pixels,
  // which gives the list something to scroll.
  for (int i = 0; i < 30; ++i)
    many.push_back(style("s" + std::to_string(i), "Style " + std::to_string(i), false, false, i, ""));
  test::StandInAccounts::apply(*w.account, stylesUpdate(many));
  w.quiet();
  w.list()->scrollToBottom();
  w.quiet();
  const QRect last = w.list()->visualRect(w.list()->model()->index(w.rows() - 1, 0));
  // visualRect is in the viewport's coordinates, while the button's geometry is in its parent's.
  // Moving the row into the screen's coordinates makes the two rectangles comparable.
  const QRect lastOnScreen(w.list()->viewport()->mapTo(w.screen, last.topLeft()), last.size());
  EXPECT_FALSE(lastOnScreen.intersects(w.screen->createButton()->geometry()));
  EXPECT_TRUE(w.screen->createButton()->isVisible());
}

TEST(AiStylesScreen, DeleteAsksFirstAndRemoveDoesNot) {
  StylesWindow w;
  w.td.standIn().on("deleteTextCompositionStyle").answer(si::ok());
  w.td.standIn().on("removeTextCompositionStyle").answer(si::ok());
  // The menu action waits for the dialog's answer, so it is spawned and not awaited; otherwise the
  // test could not reach the button that answers it.
  spawn(w.screen->onMenu(w.styleAt(2), QStringLiteral("delete")), "delete");
  w.quiet();
  ASSERT_TRUE(w.navigator->topIsModal());
  EXPECT_TRUE(w.sent("deleteTextCompositionStyle").empty()) << "nothing before the answer";
  w.button(stringsOf(w.screen).t(u"cancel"))->click();
  w.quiet();
  EXPECT_TRUE(w.sent("deleteTextCompositionStyle").empty());
  spawn(w.screen->onMenu(w.styleAt(2), QStringLiteral("delete")), "delete");
  w.quiet();
  w.button(stringsOf(w.screen).t(u"ok"))->click();
  w.quiet();
  // The count runs from the start of the window, so one request here also proves that the
  // cancelled attempt sent nothing.
  ASSERT_EQ(w.sent("deleteTextCompositionStyle").size(), 1u);
  EXPECT_EQ(w.sent("deleteTextCompositionStyle")[0]["name"], "mine");

  // No update followed the deletion, so the list still has its five rows and row 3 is still
  // "theirs".
  spawn(w.screen->onMenu(w.styleAt(3), QStringLiteral("remove")), "remove");
  w.quiet();
  ASSERT_EQ(w.sent("removeTextCompositionStyle").size(), 1u);
  EXPECT_EQ(w.sent("removeTextCompositionStyle")[0]["name"], "theirs");
}

// The style dialog saves only both texts trimmed and not empty; a new style goes with custom
// emoji 0, an edited one keeps its own.
TEST(AiStylesScreen, CreateAndEditThroughTheDialog) {
  StylesWindow w;
  const Json created = style("fresh", "Fresh", true, true, 0, "Be fresh");
  // One prepared style answers both requests. What it holds does not matter to the checks, which
  // look at what was sent.
  w.td.standIn().on("createTextCompositionStyle").answer(created);
  w.td.standIn().on("editTextCompositionStyle").answer(created);
  const Strings strings = stringsOf(w.screen);

  w.screen->createButton()->click();
  w.quiet();
  QWidget* dialog = w.navigator->top();
  auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("title"));
  auto* prompt = dialog->findChild<QPlainTextEdit*>(QStringLiteral("prompt"));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(title->maxLength(), 32);
  title->setText(QStringLiteral("   "));
  prompt->setPlainText(QStringLiteral("Be fresh"));
  w.button(strings.t(u"save"))->click();
  w.quiet();
  EXPECT_EQ(w.navigator->top(), dialog) << "a blank title keeps the dialog open";
  EXPECT_TRUE(w.sent("createTextCompositionStyle").empty());
  // QPlainTextEdit has no length limit of its own, so the dialog has to cut the text itself: 1500
  // characters go in and 1024 stay, already before any event is run.
  prompt->setPlainText(QString(1500, u'p'));
  EXPECT_EQ(prompt->toPlainText().size(), 1024);
  title->setText(QStringLiteral("  Fresh "));
  prompt->setPlainText(QStringLiteral(" Be fresh\n"));
  w.button(strings.t(u"save"))->click();
  w.quiet();
  // Save was pressed twice, but the blank title stopped the first press, so there is one request.
  // Its texts are the trimmed ones: "  Fresh " became "Fresh" and the prompt lost its line break.
  auto sent = w.sent("createTextCompositionStyle");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["title"], "Fresh");
  EXPECT_EQ(sent[0]["prompt"], "Be fresh");
  EXPECT_EQ(sent[0]["custom_emoji_id"], "0");
  EXPECT_EQ(sent[0]["show_creator"], true);
  EXPECT_EQ(w.snacks->currentText(), strings.t(u"done"));

  spawn(w.screen->onMenu(w.styleAt(2), QStringLiteral("edit")), "edit");
  w.quiet();
  // The earlier pointer belongs to the create dialog, so the top route is read again.
  dialog = w.navigator->top();
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("title"))->text(), QStringLiteral("My style"));
  dialog->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("Poet"));
  w.button(strings.t(u"save"))->click();
  w.quiet();
  sent = w.sent("editTextCompositionStyle");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["name"], "mine");
  EXPECT_EQ(sent[0]["title"], "Poet");
  // Row 2 was loaded with emoji 77 and the dialog was given just a new title, so the emoji and the
  // prompt must come from the style being edited.
  EXPECT_EQ(sent[0]["custom_emoji_id"], "77");
  EXPECT_EQ(sent[0]["prompt"], kPoet);
}

TEST(AiStylesScreen, FindByNameAddsOnlyAfterConfirmation) {
  struct Case {
    QString typed;  // empty: cancelled
    bool confirm;
    bool added;
  } cases[] = {
      {QString(), false, false},
      {QStringLiteral("   "), false, false},
      {QStringLiteral(" shared "), false, false},
      {QStringLiteral(" shared "), true, true},
  };
  // Each case gets a fresh window, because the request log is never cleared between steps and the
  // counts below expect 0 or 1.
  for (const Case& c : cases) {
    StylesWindow w;
    w.td.standIn().on("searchTextCompositionStyle").answer(style("shared", "Shared", true, false, 9, "Be nice"));
    w.td.standIn().on("addTextCompositionStyle").answer(si::ok());
    const Strings strings = stringsOf(w.screen);
    w.screen->findButton()->click();
    w.quiet();
    if (c.typed.isEmpty()) {
      w.button(strings.t(u"cancel"))->click();
    } else {
      w.navigator->top()->findChild<QLineEdit*>(QStringLiteral("field"))->setText(c.typed);
      w.button(strings.t(u"ok"))->click();
    }
    w.quiet();
    // Blank input differs from a cancelled dialog: "   " is not empty, so OK is pressed, but
    // nothing is left after trimming and no search goes out.
    const bool searched = !c.typed.trimmed().isEmpty();
    ASSERT_EQ(w.sent("searchTextCompositionStyle").size(), searched ? 1u : 0u) << c.typed.toStdString();
    if (searched) {
      EXPECT_EQ(w.sent("searchTextCompositionStyle")[0]["name"], "shared");
      QPushButton* add = w.button(strings.t(u"add"));
      ASSERT_NE(add, nullptr);
      // Finding the style is not enough to add it. The third and fourth cases type the same name
      // and differ only in the answer given here.
      if (c.confirm) {
        add->click();
      } else {
        w.button(strings.t(u"cancel"))->click();
      }
      w.quiet();
    }
    EXPECT_EQ(w.sent("addTextCompositionStyle").size(), c.added ? 1u : 0u) << c.typed.toStdString();
    if (c.added) {
      EXPECT_EQ(w.sent("addTextCompositionStyle")[0]["name"], "shared");
    }
  }
}

TEST(AiStylesScreen, TheExampleShowsBothTextsSelectable) {
  StylesWindow w;
  w.td.standIn()
      .on("getTextCompositionStyleExample")
      .answer({{"@type", "textCompositionStyleExample"},
               {"source_text", si::formattedText("hi there")},
               {"result_text", si::formattedText(std::string(3000, 'x'))}});
  const QRect row = w.list()->visualRect(w.list()->model()->index(0, 0));
  // Clicks a quarter of the row's width left of its centre; for a row 420 wide that is near x =
  // 105.
  QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, row.center() - QPoint(row.width() / 4, 0));
  w.quiet();
  const auto asked = w.sent("getTextCompositionStyleExample");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["name"], "formal");
  EXPECT_EQ(asked[0]["example_number"], 0);
  QWidget* dialog = w.navigator->top();
  auto* before = dialog->findChild<QLabel*>(QStringLiteral("before"));
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->text(), QStringLiteral("hi there"));
  EXPECT_TRUE(before->textInteractionFlags() & Qt::TextSelectableByMouse);
  // A long example scrolls inside the dialog instead of growing past the window.
  auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("ai_style_example"));
  ASSERT_NE(scroll, nullptr);
  // The result text is 3000 characters without a space, so the dialog stays within the window only
  // if the scroll area takes up the excess.
  EXPECT_LE(dialog->height(), w.window->height());
}

TEST(AiStylesScreen, Pictures) {
  for (const char* locale : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      // Three languages, two brightnesses and two sizes make twelve windows, and the six narrow
      // ones also draw the dialog. The name tells them apart, as in ai_styles_uz_dark_420.
      for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
        StylesWindow w;
        const Theme theme =
            buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(locale)));
        applyTheme(theme, w.window.get());
        w.resize(size);
        w.quiet();
        const std::string name =
            std::string("ai_styles_") + locale + (dark ? "_dark_" : "_light_") + std::to_string(size.width());
        renderPng(w.window.get(), size, QString::fromStdString(name));
        // The menu of a custom style and the style dialog, as a person meets them.
        if (size.width() == 420) {
          w.screen->createButton()->click();
          w.quiet();
          renderPng(w.window.get(), size, QString::fromStdString(name + "_dialog"));
        }
        EXPECT_EQ(w.rows(), 5);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
