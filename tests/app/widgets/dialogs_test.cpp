/*
 * Opens the app's dialogs, pickers, panels and bottom sheets in a test window and checks what they
 * answer and how they look. A typical test starts the dialog's coroutine, finds the widgets on top
 * of the window's navigator by object name or button text, plays clicks or keys on them, and spins
 * events before it reads the answer. The answer has two layers: `done` and the outer `value` tell
 * that the coroutine finished, and for prompts and pickers an inner optional is empty when the
 * user dismissed them. The last test renders whole windows and judges pixels and geometry instead.
 */
#include "app/widgets/dialogs.h"

#include "widget_fixture.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace norvel::testing {
namespace {

// Null when the top of the navigator is an ordinary page or nothing modal is open, so a test can
// tell a dialog from a page by this pointer alone.
QWidget* topDialog(TestWindow& w) { return w.navigator->topIsModal() ? w.navigator->top() : nullptr; }

// Matches the whole visible text, so a label from the interface strings has to be looked up
// through `stringsOf` first. The first match wins, and null means no such button, which callers
// must check before they click.
QPushButton* button(QWidget* dialog, const QString& text) {
  for (auto* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

TEST(Confirm, IsTrueOnlyForTheConfirmButton) {
  enum class How { Confirm, Cancel, Escape, TapOutside };
  for (How how : {How::Confirm, How::Cancel, How::Escape, How::TapOutside}) {
    TestWindow w;
    // The coroutine stays suspended while the dialog is open; `start` gives back a shared record
    // in which its end and its value appear later.
    auto answer = start(
        confirm(w.home, "Delete chat?", {.message = "For everyone", .confirmLabel = "Delete", .destructive = true}));
    QWidget* dialog = topDialog(w);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(button(dialog, "Delete"), nullptr);
    ASSERT_NE(button(dialog, stringsOf(w.home).t(u"cancel")), nullptr);
    switch (how) {
      case How::Confirm:
        QTest::mouseClick(button(dialog, "Delete"), Qt::LeftButton);
        break;
      case How::Cancel:
        QTest::mouseClick(button(dialog, stringsOf(w.home).t(u"cancel")), Qt::LeftButton);
        break;
      case How::Escape:
        QTest::keyClick(w.window.get(), Qt::Key_Escape);
        break;
      case How::TapOutside:
        // The card does not cover its grandparent's top left corner, so a click at (3, 3) there
        // lands beside the card, not on it.
        QTest::mouseClick(dialog->parentWidget()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        break;
    }
    spinEvents();
    ASSERT_TRUE(answer->done);
    // A dismissal has to yield a definite false, not a missing value: three of the four ways out
    // expect false, and only the click on "Delete" expects true.
    EXPECT_EQ(*answer->value, how == How::Confirm) << static_cast<int>(how);
  }
}

TEST(DialogCard, ButtonsStandOneUnderTheOtherOnlyWhenTheirRowDoesNotFit) {
  struct Case {
    int width;
    std::vector<QString> labels;
    bool stacked;
  };
  // Neither the number of buttons nor their texts decide alone: three labels fit in one row at
  // 1000 wide, while at 380 a set with the same first two labels and a longer third has to be
  // stacked.
  const std::vector<Case> cases = {{480, {"No", "Yes"}, false},
                                   {1000, {"Kalitni almashtirish", "Nusxalash", "OK"}, false},
                                   {380, {"Kalitni almashtirish", "Nusxalash", "Yana bir marta urinib ko'rish"}, true}};
  for (const Case& c : cases) {
    TestWindow w({c.width, 640});
    auto* card = new DialogCard(w.home, "RTMP");
    std::vector<QPushButton*> buttons;
    for (const QString& label : c.labels) buttons.push_back(card->addButton(label, [] {}));
    start(showDialog<int>(w.home, card));
    spinEvents();
    ASSERT_EQ(topDialog(w) != nullptr, true);
    for (QPushButton* b : buttons) {
      // A button's own geometry is relative to its direct parent, so its corner is mapped to the
      // card before the two rectangles are compared.
      const QRect inCard(b->mapTo(card, QPoint(0, 0)), b->size());
      EXPECT_TRUE(card->rect().contains(inCard)) << c.width << " " << b->text().toStdString() << ": inside the card";
      // A layout that squeezed the buttons into one row would keep them inside the card but below
      // their size hint, cutting the text; this catches that case.
      EXPECT_GE(b->width(), b->sizeHint().width()) << c.width << " " << b->text().toStdString() << ": not cut";
    }
    // Buttons count as one row only when they all share the first one's y; a single button on
    // another line makes the card stacked.
    const bool oneRow =
        std::all_of(buttons.begin(), buttons.end(), [&](QPushButton* b) { return b->y() == buttons[0]->y(); });
    EXPECT_EQ(!oneRow, c.stacked) << c.width;
    if (c.stacked) {
      for (std::size_t i = 1; i < buttons.size(); ++i) {
        EXPECT_GT(buttons[i]->y(), buttons[i - 1]->y()) << "in the order they were added";
        EXPECT_EQ(buttons[i]->geometry().right(), buttons[0]->geometry().right()) << "at the right edge";
      }
    }
  }
}

TEST(Confirm, UsesOkWithoutAConfirmLabel) {
  TestWindow w;
  // The answer is not awaited, since only the label of the open dialog matters here.
  start(confirm(w.home, "Sure?"));
  EXPECT_NE(button(topDialog(w), stringsOf(w.home).t(u"ok")), nullptr);
}

TEST(Confirm, ShowsMarkupInTitleAndBodyLiterally) {
  // Names and titles come from other people: a title that looks like markup stays text.
  TestWindow w;
  start(confirm(w.home, "<b>x</b>", {.message = "<img src=\"a.png\"> <a href=\"https://e.com\">y</a>"}));
  QWidget* dialog = topDialog(w);
  ASSERT_NE(dialog, nullptr);
  auto* title = dialog->findChild<QLabel*>("title");
  auto* body = dialog->findChild<QLabel*>("body");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_EQ(body->textFormat(), Qt::PlainText);
  EXPECT_EQ(title->text(), "<b>x</b>");
  // Drawn as plain text, the label is as wide as its literal characters, not as "x".
  EXPECT_GT(title->sizeHint().width(), QFontMetrics(title->font()).horizontalAdvance("xx"));
}

TEST(PromptText, GivesTheTrimmedTextOnOkAndNothingOtherwise) {
  // `expected` keeps two outcomes apart that are easy to confuse: an empty string means OK was
  // pressed on blank text, and nullopt means the prompt was cancelled, whatever had been typed.
  // Trimming touches the ends only, so "  word  " gives "word" while "two  words" keeps its double
  // space.
  struct Case {
    QString typed;
    bool ok;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"  word  ", true, QString("word")},         {"", true, QString("")},          {"   ", true, QString("")},
      {"two  words", true, QString("two  words")}, {"ignored", false, std::nullopt},
  };
  for (const Case& c : cases) {
    TestWindow w;
    auto answer = start(promptText(w.home, "Name", "Rename",
                                   {.initial = "  start ", .keyboard = KeyboardKind::Text, .obscure = false}));
    QWidget* dialog = topDialog(w);
    auto* field = dialog->findChild<QLineEdit*>("field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "  start ");  // shown untrimmed
    field->setText(c.typed);
    // Return must leave the prompt open; the answer may come only from the button clicked below.
    QTest::keyClick(field, Qt::Key_Return);  // no submit action of its own
    EXPECT_FALSE(answer->done);
    QTest::mouseClick(button(dialog, stringsOf(w.home).t(c.ok ? u"ok" : u"cancel")), Qt::LeftButton);
    spinEvents();
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(*answer->value, c.expected) << c.typed.toStdString();
  }
}

TEST(PromptText, ObscuresTheTextAndIsDismissedByEscape) {
  TestWindow w;
  auto answer =
      start(promptText(w.home, "Password", "Enter", {.initial = {}, .keyboard = KeyboardKind::Text, .obscure = true}));
  auto* field = topDialog(w)->findChild<QLineEdit*>("field");
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  // The key goes to the window rather than to the field, so the dismissal does not depend on the
  // field handling Escape.
  QTest::keyClick(w.window.get(), Qt::Key_Escape);
  spinEvents();
  ASSERT_TRUE(answer->done);
  EXPECT_FALSE(answer->value->has_value());
}

TEST(PickOption, MarksTheCurrentValueAndReturnsTheChosenOne) {
  // The values differ from their positions, so a picker that returned the index instead of the
  // value would fail.
  const std::vector<std::pair<int, QString>> options{{1, "1 day"}, {7, "1 week"}, {30, "1 month"}};
  struct Case {
    std::optional<int> current;
    int marked;  // -1: none
    int choose;
  };
  // With current 7 the option at index 1 is marked, and choosing index 2 returns 30. A current
  // value of 5 matches no option, so nothing is marked and nothing is rounded to a neighbour;
  // choosing index 0 returns 1. No current value marks nothing either, and index 1 returns 7.
  for (const Case& c : {Case{7, 1, 2}, Case{5, -1, 0}, Case{std::nullopt, -1, 1}}) {
    TestWindow w;
    auto answer = start(pickOption<int>(w.home, "Auto-delete", options, c.current));
    QWidget* dialog = topDialog(w);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(dialog->findChild<QRadioButton*>(QString("option%1").arg(i))->isChecked(), i == c.marked);
    }
    // The click on an option is itself the answer; there is no confirm step after it.
    QTest::mouseClick(dialog->findChild<QRadioButton*>(QString("option%1").arg(c.choose)), Qt::LeftButton);
    spinEvents();
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(*answer->value, options[c.choose].first);
  }
}

TEST(PickOption, WithNoOptionsCanOnlyBeDismissed) {
  TestWindow w;
  auto answer = start(pickOption<QString>(w.home, "Language", {}, std::nullopt));
  EXPECT_TRUE(topDialog(w)->findChildren<QRadioButton*>().isEmpty());
  QTest::keyClick(w.window.get(), Qt::Key_Escape);
  spinEvents();
  EXPECT_FALSE(answer->value->has_value());
}

// Null both when no dialog is open and when the open one has no calendar, so callers assert on the
// result before using it.
QCalendarWidget* calendarOf(TestWindow& w) {
  QWidget* dialog = topDialog(w);
  return dialog ? dialog->findChild<QCalendarWidget*>(QStringLiteral("date_calendar")) : nullptr;
}

// The day picker runs from its first day to today by the window's clock, opens on today, names
// months and days in the interface's language with that language's first weekday, and answers
// the chosen day only when confirmed.
TEST(PickDate, OffersItsDaysInTheInterfacesLanguageAndAnswersOnConfirm) {
  struct Case {
    const char* language;
    QLocale::Language expected;
    Qt::DayOfWeek firstDay;
    bool confirm;
  };
  for (const Case& c : {Case{"ru", QLocale::Russian, Qt::Monday, true}, Case{"uz", QLocale::Uzbek, Qt::Monday, true},
                        Case{"en", QLocale::English, Qt::Sunday, false}}) {
    SCOPED_TRACE(c.language);
    TestWindow w;
    // The language is set before the picker opens, so the calendar is built with these strings.
    w.scope->setStrings(Strings(QString::fromLatin1(c.language)));
    auto answer = start(pickDate(w.home, {.title = "Go to"}));
    QCalendarWidget* calendar = calendarOf(w);
    ASSERT_NE(calendar, nullptr);
    // Today comes from the fixture's clock, converted to a local date, so the expected limits do
    // not depend on the day the test runs.
    const QDate today = QDateTime::fromMSecsSinceEpoch(w.clock.wallMs()).date();
    EXPECT_EQ(calendar->minimumDate(), QDate(2013, 8, 1));
    EXPECT_EQ(calendar->maximumDate(), today);
    EXPECT_EQ(calendar->selectedDate(), today);
    EXPECT_EQ(calendar->locale().language(), c.expected);
    EXPECT_EQ(calendar->firstDayOfWeek(), c.firstDay);
    calendar->setSelectedDate(QDate(2020, 2, 29));
    QTest::mouseClick(button(topDialog(w), stringsOf(w.home).t(c.confirm ? u"ok" : u"cancel")), Qt::LeftButton);
    spinEvents();
    ASSERT_TRUE(answer->done);
    // The outer value is present even after a cancel; the inner one checked next is what tells a
    // confirmed day from none.
    ASSERT_TRUE(answer->value.has_value());
    EXPECT_EQ(answer->value->has_value(), c.confirm);
    if (c.confirm) {
      EXPECT_EQ(**answer->value, QDate(2020, 2, 29));
    }
  }
}

// The range picker: a click picks one day, a second extends the range in either direction, a
// third starts again; the range's days are marked and the answer comes in order.
TEST(PickDateRange, ClicksBuildARangeInEitherDirection) {
  struct Case {
    const char* name;
    std::vector<QDate> clicks;
    QDate first;
    QDate last;
  };
  const QDate d3(2023, 3, 3), d5(2023, 3, 5), d8(2023, 3, 8);
  // Clicks on the 5th and then the 3rd answer 3 to 5, so the order of clicks is not the order of
  // the result. After 3, 5, 8 the old range is dropped and the 8th stands alone as both ends. The
  // 2030 day is refused without disturbing the 3rd picked before it.
  for (const Case& c : {Case{"one day", {d5}, d5, d5}, Case{"forwards", {d3, d5}, d3, d5},
                        Case{"backwards", {d5, d3}, d3, d5}, Case{"a third click starts again", {d3, d5, d8}, d8, d8},
                        Case{"a day after today is no day", {d3, QDate(2030, 1, 1)}, d3, d3}}) {
    SCOPED_TRACE(c.name);
    TestWindow w;
    auto answer = start(pickDateRange(w.home, {.title = "Clear", .confirmLabel = "Delete"}));
    QCalendarWidget* calendar = calendarOf(w);
    ASSERT_NE(calendar, nullptr);
    // Emitting the signal directly goes past the calendar's own mouse handling, so even a day
    // beyond its maximum reaches the picker, which has to turn it down itself.
    for (const QDate& day : c.clicks) Q_EMIT calendar->clicked(day);
    // The span reaches past both ends of the ranges, so leftover marks are caught too: after the
    // third click only the 8th may be marked, and the 3rd to 5th must be clear again.
    for (QDate day = QDate(2023, 3, 1); day <= QDate(2023, 3, 10); day = day.addDays(1)) {
      // A date without a format of its own has no background brush, so any brush style means the
      // picker marked the day.
      const bool marked = calendar->dateTextFormat(day).background().style() != Qt::NoBrush;
      EXPECT_EQ(marked, day >= c.first && day <= c.last) << day.toString(Qt::ISODate).toStdString();
    }
    auto* line = topDialog(w)->findChild<QLabel*>(QStringLiteral("date_range"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().contains(calendar->locale().toString(c.first, QLocale::ShortFormat)));
    QTest::mouseClick(button(topDialog(w), "Delete"), Qt::LeftButton);
    spinEvents();
    ASSERT_TRUE(answer->done);
    ASSERT_TRUE(answer->value.has_value() && answer->value->has_value());
    EXPECT_EQ(**answer->value, std::make_pair(c.first, c.last));
  }
}

TEST(OpenPanel, FloatsFrom720WideWithItsOwnNavigatorElseIsAPage) {
  struct Case {
    QSize window;
    bool panel;
    QSize panelSize;
  };
  // The widths 720 and 719 pin the limit from both sides. The panel is 500 wide in both floating
  // cases; its height is 48 less than the window's at 700, giving 652, but at 1000 it is 780 and
  // not 952.
  for (const Case& c :
       {Case{{720, 700}, true, {500, 652}}, Case{{1200, 1000}, true, {500, 780}}, Case{{719, 700}, false, {}}}) {
    TestWindow w(c.window);
    auto* screen = new QLabel("settings");
    // The button is created before the screen is opened anywhere, so its visibility has to follow
    // from where the screen ends up: shown at the root of a panel, hidden on a page.
    auto* close = panelCloseButton(screen);
    auto done = start(openPanel(w.home, screen));
    spinEvents();
    EXPECT_EQ(w.navigator->topIsModal(), c.panel);
    if (c.panel) {
      auto* panel = qobject_cast<Navigator*>(w.navigator->top());
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(panel->parentWidget()->size(), c.panelSize);
      // The screen must find the panel's navigator, not the window's; otherwise pages it opens
      // would cover the window instead of staying inside the panel.
      EXPECT_EQ(Navigator::of(screen), panel);
      EXPECT_TRUE(close->isVisible());
      // A page pushed inside the panel has a way back, and no close button.
      auto* deeper = new QLabel("deeper");
      auto* deeperClose = panelCloseButton(deeper);
      start(panel->push(deeper));
      spinEvents();
      EXPECT_FALSE(deeperClose->isVisible());
      // The deeper page went onto the panel's own stack, so the window's navigator still counts
      // the panel as one entry.
      EXPECT_EQ(w.navigator->depth(), 1);
      QTest::mouseClick(close, Qt::LeftButton);  // closes the whole panel
    } else {
      EXPECT_EQ(w.navigator->top(), screen);
      EXPECT_FALSE(close->isVisible());
      Navigator::close(screen);
    }
    spinEvents();
    EXPECT_TRUE(done->done);
    // Both ways of closing must finish the coroutine and empty the window's stack, including the
    // page still lying on top inside the panel.
    EXPECT_EQ(w.navigator->depth(), 0);
  }
}

TEST(BottomSheet, SitsAtTheBottomAndReturnsItsResult) {
  TestWindow w;
  auto* content = new QLabel("sheet");
  content->setMinimumHeight(120);
  auto result = start(showBottomSheet<int>(w.home, content));
  spinEvents();
  QWidget* card = content->parentWidget();
  // QRect's bottom is the last row inside the rectangle, hence height - 1 for a card that touches
  // the lower edge.
  EXPECT_EQ(card->geometry().bottom(), w.navigator->height() - 1);
  // The second argument becomes the sheet's result, so its type has to match the `int` that
  // `showBottomSheet` was started with.
  Navigator::close(content, 3);
  spinEvents();
  EXPECT_EQ(result->value->value(), 3);
}

// ---- how they look ------------------------------------------------------------------------

// The height of the notice card at the column `x` of a rendered window: the run of the card's
// colour that ends `inset` above the bottom of the host.
int cardHeight(const QImage& image, const QRect& host, int x, int inset, const QColor& card) {
  // Counts upwards from this row and stops at the first other colour or at the host's top. The
  // result is 0 when the starting pixel is not the card's colour.
  int y = host.bottom() - inset;
  int height = 0;
  while (y >= host.top() && image.pixelColor(x, y) == card) {
    --y;
    ++height;
  }
  return height;
}

TEST(Looks, RendersAToastAConfirmAndAPanelAtTwoSizes) {
  std::map<int, int> toastHeights;  // window width -> card height
  for (const QSize size : {QSize(480, 640), QSize(1200, 800)}) {
    const QString tag = QString("%1x%2").arg(size.width()).arg(size.height());
    {
      TestWindow w(size);
      w.snacks->show("Message deleted. It can still be found in the archive of deleted messages.",
                     std::chrono::seconds(2));
      const QImage image = renderPng(w.window.get(), size, "toast-" + tag);
      const auto& bar = themeOf(w.snacks).snackBar;
      const QRect host = w.snacks->geometry();
      // The card lies inset from the window's sides and bottom, in the notice colour, with
      // its text on it.
      const int edge = bar.inset + bar.radius;
      // The samples lie a corner radius in from the card's sides, because closer to them the
      // rounded corner would show the page instead of the card.
      EXPECT_EQ(image.pixelColor(host.left() + edge, host.bottom() - bar.inset - 2), bar.background);
      EXPECT_EQ(image.pixelColor(host.right() - edge, host.bottom() - bar.inset - 2), bar.background);
      // Half the inset is still in the margin, so this pixel and the next one must not have the
      // card's colour.
      EXPECT_NE(image.pixelColor(host.left() + edge, host.bottom() - bar.inset / 2), bar.background);
      EXPECT_NE(image.pixelColor(host.left() + bar.inset / 2, host.bottom() - bar.inset - 2), bar.background);
      // The column is only 4 pixels inside the card's left side, where the text should not
      // interrupt the run; the count starts a radius higher to clear the bottom corner.
      const int height = cardHeight(image, host, host.left() + bar.inset + 4, bar.inset + bar.radius, bar.background);
      EXPECT_GT(height, 20);
      // The run started one radius above the card's bottom edge, so that part is added back.
      toastHeights[size.width()] = height + bar.radius;
      int textPixels = 0;
      for (int y = host.bottom() - bar.inset - toastHeights[size.width()]; y < host.bottom() - bar.inset; ++y) {
        for (int x = host.left() + bar.inset; x < host.right() - bar.inset; ++x) {
          // Only a grey difference above 60 counts as text, so faint edge smoothing does not pass
          // for writing.
          if (qAbs(qGray(image.pixel(x, y)) - qGray(bar.background.rgb())) > 60) ++textPixels;
        }
      }
      EXPECT_GT(textPixels, 100) << "the notice's text is drawn on the card";
    }
    {
      TestWindow w(size);
      start(confirm(w.home, "Delete this chat?",
                    {.message = "The chat and its history will be deleted for you.",
                     .confirmLabel = "Delete",
                     .destructive = true}));
      const QImage image = renderPng(w.window.get(), size, "confirm-" + tag);
      QWidget* dialog = topDialog(w);
      ASSERT_NE(dialog, nullptr);
      for (const QString& label : {QStringLiteral("Delete"), stringsOf(w.home).t(u"cancel")}) {
        QPushButton* b = button(dialog, label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        EXPECT_TRUE(b->isVisible());
        // Mapped to window coordinates, so a button pushed off the rendered window is noticed even
        // if it fits its own parent.
        const QRect shown(b->mapTo(w.window.get(), QPoint()), b->size());
        EXPECT_TRUE(QRect(QPoint(), size).contains(shown)) << label.toStdString();
      }
      // The page behind is dimmed.
      EXPECT_LT(image.pixelColor(3, 3).lightness(), themeOf(w.home).page.lightness());
    }
    {
      TestWindow w(size);
      auto* screen = new QWidget;
      auto* layout = new QVBoxLayout(screen);
      auto* bar = new QHBoxLayout;
      bar->addWidget(panelCloseButton(screen));
      bar->addWidget(new QLabel("Settings"), 1);
      layout->addLayout(bar);
      layout->addWidget(new QLabel("Notifications"));
      layout->addWidget(new QLabel("Privacy and security"));
      layout->addStretch(1);
      start(openPanel(w.home, screen));
      const QImage image = renderPng(w.window.get(), size, "panel-" + tag);
      const QRect shown(screen->mapTo(w.window.get(), QPoint()), screen->size());
      // The same 720 limit as in the panel test above: 1200 gives a floating panel and 480 a full
      // page.
      if (size.width() >= 720) {
        // A floating panel over the dimmed page, centred.
        EXPECT_LT(shown.width(), size.width() / 2);
        // QRect's centre is rounded down: a panel 500 wide at x 350 spans 350 to 849 and has its
        // centre at 599, one off from 600.
        EXPECT_LE(qAbs(shown.center().x() - size.width() / 2), 1);
        EXPECT_LT(image.pixelColor(3, 3).lightness(), themeOf(w.home).page.lightness());
      } else {
        EXPECT_EQ(shown.width(), size.width()) << "a page of its own";
      }
    }
  }
  // Compared after the loop because it needs the heights from both rounds.
  EXPECT_GT(toastHeights[480], toastHeights[1200]) << "the text wraps in the narrow window";
}

}  // namespace
}  // namespace norvel::testing
