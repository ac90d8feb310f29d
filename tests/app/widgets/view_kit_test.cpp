/*
 * Checks the shared widgets by what they show: texts and tooltips, icons, colours under each
 * theme, card shadows, settings rows, the scroll bar and the app bar. Tests that need a window put
 * their views in a TestWindow and read back palettes, geometry or rendered pixels. For a theme
 * change, switchTheme first styles the window, then sets the theme on its scope, which runs the
 * handlers that views have registered, and last spins events, so that the checks after it see the
 * settled state.
 */
#include "app/widgets/app_bar.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"
#include "widget_fixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace norvel::testing {
namespace {

Theme themeFor(bool dark, QRgb accent = 0xFF0B7A75u) {
  return buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(accent), QString(), false);
}

// What the root view does on a theme change.
void switchTheme(TestWindow& w, const Theme& theme) {
  applyTheme(theme, w.window.get());
  w.scope->setTheme(theme);
  spinEvents();
}

// What Qt puts on the screen for a tooltip: rich text when it takes the text for markup.
QString shownToolTip(const QString& tip) {
  // Follows Qt's own rule for tooltips, so callers compare what is read on the screen and not the
  // escapes that carry it: an escaped less-than sign inside markup comes out as the sign itself.
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

// The kit's labels and their tooltips show a text from the network as its characters, whatever
// markup it holds; a text without markup is left as it is.
TEST(Label, ShowsEveryTextAsWrittenAndSoDoItsToolTips) {
  TestWindow w;
  for (const QString& text :
       {QStringLiteral("<a href=\"https://x\">x</a><br>fake"), QStringLiteral("<b>bold</b> & <i>"),
        QStringLiteral("Ann & Bob <3"), QStringLiteral("Plain name")}) {
    SCOPED_TRACE(text.toStdString());
    Label label(text);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    ElidedLabel elided(text);
    EXPECT_EQ(elided.textFormat(), Qt::PlainText);
    EXPECT_EQ(shownToolTip(plainToolTip(text)), text);
    // Qt would show such a text as it is, so escaping it would put the escapes on the screen; it
    // has to come back unchanged.
    if (!Qt::mightBeRichText(text)) {
      EXPECT_EQ(plainToolTip(text), text);
    }

    // A title cut short by its bar has the whole title as its tooltip.
    auto* bar = new AppBar(text.repeated(8), w.window.get());
    // Eight copies of the text do not fit in 160 px, so the title is cut. The grab lays out and
    // paints the bar without spinning events.
    bar->resize(160, 56);
    bar->show();
    bar->grab();
    EXPECT_EQ(shownToolTip(bar->titleLabel()->toolTip()), text.repeated(8));
    delete bar;
  }
}

TEST(Icons, EveryGlyphOfTheTableIsInTheBundledFont) {
  QFile file(QStringLiteral(":/norvel/fonts/MaterialIcons-Regular.ttf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QRawFont font(file.readAll(), 24);
  ASSERT_TRUE(font.isValid());
  int count = 0;
  const IconGlyph* table = iconTable(&count);
  QSet<QString> names;
  QSet<char16_t> codePoints;
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_TRUE(font.supportsCharacter(QChar(table[i].codePoint)));
    // Entry i is icon number i, so the table can be indexed by the enum's value; an entry put in
    // out of order fails here.
    EXPECT_EQ(static_cast<int>(table[i].icon), i);
    names.insert(QString::fromLatin1(table[i].name));
    codePoints.insert(table[i].codePoint);
  }
  EXPECT_EQ(names.size(), count) << "a glyph named twice";
  EXPECT_EQ(codePoints.size(), count) << "two icons of one glyph";
  // An equal family name shows that iconFont() asks for the bundled font and not for another one
  // of the system.
  EXPECT_EQ(iconFont(20).family(), font.familyName());
}

TEST(Icons, APictureIsTheGlyphInTheColourAskedFor) {
  const QColor ink = QColor::fromRgb(0xC62828);
  for (const Icon which : {Icon::Back, Icon::Warning, Icon::Key, Icon::Check}) {
    const QImage image = iconPixmap(which, ink, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    // Counts pixels with any ink at all. Of a 24 by 24 picture, 576 pixels, more than 57 have to
    // be inked and fewer than 576.
    int inked = 0;
    bool otherColour = false;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.alpha() == 0) continue;
        ++inked;
        // Just the fully opaque pixels are compared: on the soft edges the colour may be rounded
        // when stored with its alpha and need not match exactly.
        if (c.alpha() == 255 && c.rgb() != ink.rgb()) otherColour = true;
      }
    }
    // A glyph covers part of its square, never all of it, and only in the one colour.
    EXPECT_GT(inked, image.width() * image.height() / 10) << glyphOf(which).name;
    EXPECT_LT(inked, image.width() * image.height()) << glyphOf(which).name;
    EXPECT_FALSE(otherColour) << glyphOf(which).name;
  }
}

TEST(ReadableAccent, ReachesFourAndAHalfToOneOnTheCardInBothThemes) {
  // The two ends of the scale: (1 + 0.05) / (0 + 0.05) = 21 for black on white, and 1 for a colour
  // on itself.
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 0.001);
  for (const QRgb accent : {0xFF0B7A75u, 0xFF2AABEEu, 0xFFF9A825u, 0xFF7B1FA2u, 0xFF00C853u}) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(accent, 0, 16).arg(dark ? "dark" : "light").toStdString());
      const Theme theme = themeFor(dark, accent);
      const QColor link = readableAccent(theme, theme.raised);
      EXPECT_GE(contrastRatio(link, theme.raised), 4.5);
      // Already readable: the accent itself.
      if (contrastRatio(theme.accent, theme.raised) >= 4.5) {
        EXPECT_EQ(link.rgb(), theme.accent.rgb());
      }
    }
  }
  // The teal of the default theme is too dark on the dark card as it is.
  const Theme dark = themeFor(true);
  // So for at least one pair in the loop above, this teal on the dark card, the accent had to be
  // changed to pass.
  EXPECT_LT(contrastRatio(dark.accent, dark.raised), 4.5);
}

TEST(Ink, AViewTakesTheColourOfEveryNewTheme) {
  TestWindow w;
  struct Case {
    Ink ink;
    QColor (*expected)(const Theme&);
  };
  const Case cases[] = {
      {Ink::Text, [](const Theme& t) { return t.text; }},
      {Ink::Hint, [](const Theme& t) { return t.hint; }},
      {Ink::Error, [](const Theme& t) { return t.error; }},
      {Ink::Secondary, [](const Theme& t) { return t.secondaryText; }},
      {Ink::Accent, [](const Theme& t) { return readableAccent(t, t.raised); }},
  };
  std::vector<QLabel*> labels;
  auto* layout = new QVBoxLayout(w.home);
  for (const Case& c : cases) {
    auto* label = new QLabel(QStringLiteral("text"), w.home);
    setInk(label, c.ink);
    layout->addWidget(label);
    labels.push_back(label);
  }
  for (const bool dark : {false, true, false}) {
    const Theme theme = themeFor(dark);
    switchTheme(w, theme);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(labels[i]->palette().color(labels[i]->foregroundRole()).rgba(), cases[i].expected(theme).rgba())
          << i << (dark ? " dark" : " light");
    }
  }
  // A new ink on a styled view applies at once.
  setInk(labels[0], Ink::Error);
  EXPECT_EQ(labels[0]->palette().color(labels[0]->foregroundRole()).rgba(), themeFor(false).error.rgba());
}

TEST(FollowTheme, RunsWhenPlacedInAWindowAndAfterEachChangeThere) {
  TestWindow w;
  w.scope->setTheme(themeFor(false));
  // Made without a parent, so there is no window yet to take a theme from. The handler waits for
  // setParent(), runs once there, and then once for each setTheme() on that window's scope.
  auto* view = new QWidget;
  std::vector<bool> seen;  // dark or not, per call
  followTheme(view, [&seen](const Theme& theme) { seen.push_back(theme.isDark()); });
  EXPECT_TRUE(seen.empty()) << "no window yet";
  view->setParent(w.home);
  EXPECT_EQ(seen, std::vector<bool>({false}));
  w.scope->setTheme(themeFor(true));
  w.scope->setTheme(themeFor(false));
  EXPECT_EQ(seen, std::vector<bool>({false, true, false}));
  delete view;
  w.scope->setTheme(themeFor(true));  // nothing runs for a view that is gone
  EXPECT_EQ(seen.size(), 3u);
}

TEST(CardShadow, IsPaintedOncePerSizeAndColourAndFollowsTheCard) {
  TestWindow w(QSize(480, 640));
  switchTheme(w, themeFor(false));
  auto* column = new QWidget(w.home);
  column->setGeometry(0, 0, 480, 640);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(40, 60, 40, 60);
  auto* card = new QWidget(column);
  auto* inside = new QVBoxLayout(card);
  auto* field = new QLineEdit(card);
  inside->addWidget(field);
  layout->addWidget(card);
  auto* shadow = new CardShadow(card, 28, 36, QPointF(0, 10));
  column->show();
  renderPng(w.window.get(), QSize(480, 640), QStringLiteral("card_shadow"));
  EXPECT_EQ(shadow->picturesMade(), 1);
  // Typing and the caret's repaints reuse the picture.
  field->setFocus();
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(field, Qt::Key_A);
    w.window->grab();
  }
  EXPECT_EQ(shadow->picturesMade(), 1);
  // The shadow reaches 36 px past the card for the blur and 10 more for the offset, the same 46 px
  // on each of the four sides.
  const int margin = 36 + 10;
  EXPECT_EQ(shadow->geometry(), card->geometry().adjusted(-margin, -margin, margin, margin));
  // Siblings are drawn in the order of children(), so the lower index is what puts the shadow
  // beneath the card.
  EXPECT_LT(column->children().indexOf(shadow), column->children().indexOf(card)) << "under the card";
  // The shadow's widget reaches 46 px beyond the card, so without this it would take clicks meant
  // for views around it.
  EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));

  // Top and bottom margins grow by 20 px each, which takes 40 px off the card's height: the kept
  // picture no longer fits and a second one is made.
  layout->setContentsMargins(40, 80, 40, 80);
  spinEvents();
  w.window->grab();
  EXPECT_EQ(shadow->geometry(), card->geometry().adjusted(-margin, -margin, margin, margin));
  EXPECT_EQ(shadow->picturesMade(), 2) << "a new size";
  switchTheme(w, themeFor(true));
  w.window->grab();
  EXPECT_EQ(shadow->picturesMade(), 3) << "a new colour";
  // The shadow is a sibling, so Qt does not hide it along with the card; it has to follow at once,
  // as no events are spun before the check.
  card->hide();
  EXPECT_FALSE(shadow->isVisible());
}

// A card at `box` on the window's home with its shadow (corners 28, blur 36, 10 px down), shown.
struct ShadowedCard {
  // Both belong to the window's home, the card's parent; a test that makes several pairs in one
  // window deletes them itself.
  QWidget* card;
  CardShadow* shadow;
};

ShadowedCard shadowedCard(TestWindow& w, const QRect& box) {
  auto* card = new QWidget(w.home);
  card->setGeometry(box);
  auto* shadow = new CardShadow(card, 28, 36, QPointF(0, 10));
  spinEvents();
  return {card, shadow};
}

// The shadow alone, rendered on nothing.
QImage shadowAlone(CardShadow& shadow) {
  QImage image(shadow.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Empty flags leave out the background and the children that render() draws by default, so the
  // image holds nothing but the shadow's own painting.
  shadow.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

TEST(CardShadow, FadesOutTowardItsEdgesAndIsDeepestBelowTheCard) {
  TestWindow w(QSize(400, 400));
  switchTheme(w, themeFor(false));
  const QImage image = shadowAlone(*shadowedCard(w, QRect(100, 100, 200, 150)).shadow);
  const auto alphaAt = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
  EXPECT_EQ(alphaAt(0, 0), 0);
  EXPECT_EQ(alphaAt(image.width() - 1, image.height() / 2), 0);
  // The card's edge lies 46 px inside the picture, so y = 46 + 150 + 4 = 200 is 4 px below the
  // card and y = 42 is 4 px above it. The shadow is moved down by 10 px, so the lower point must
  // be the more opaque one.
  const int belowCard = 46 + 150 + 4;  // just under the card's bottom edge, where the offset shows
  const int aboveCard = 46 - 4;
  EXPECT_GT(alphaAt(image.width() / 2, belowCard), alphaAt(image.width() / 2, aboveCard));
  EXPECT_GT(alphaAt(image.width() / 2, belowCard), 0);
}

// The shadow's picture, pixel for pixel, against a plain three-pass box blur of the card's
// shape (each value the integer mean of the 2 * 12 + 1 around it, the ends repeated), tinted:
// for cards whose straight sides are long (the blur works on them cut short), short in one
// direction, and too short in both.
TEST(CardShadow, PictureIsTheCardShapeBlurredByThreeBoxPassesEachWay) {
  TestWindow w(QSize(400, 420));
  struct Case {
    bool dark;
    QRect box;
  };
  for (const Case& c : {Case{false, QRect(90, 80, 210, 170)}, Case{true, QRect(90, 80, 210, 170)},
                        Case{false, QRect(40, 30, 320, 360)}, Case{true, QRect(100, 60, 200, 90)},
                        Case{false, QRect(150, 150, 100, 80)}}) {
    const bool dark = c.dark;
    SCOPED_TRACE(::testing::Message() << c.box.width() << "x" << c.box.height());
    switchTheme(w, themeFor(dark));
    const auto [card, shadow] = shadowedCard(w, c.box);
    const QImage shown = shadowAlone(*shadow);

    QImage shape(shadow->size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
      QPainter p(&shape);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      // In the shadow's own coordinates: its corner lies 46 px up and left of the card's, so the
      // shape starts at (46, 46) and the offset moves it to (46, 56).
      path.addRoundedRect(QRectF(card->geometry().translated(-shadow->pos())).translated(0, 10), 28, 28);
      p.fillPath(path, Qt::black);
    }
    // Three passes of 12 px to each side spread the shape by 3 * 12 = 36 px, the blur given to the
    // shadow.
    const int cols = shape.width(), rows = shape.height(), half = 12;
    std::vector<int> a(static_cast<std::size_t>(cols) * rows), b(a.size());
    const auto at = [cols](std::vector<int>& v, int x, int y) -> int& { return v[static_cast<std::size_t>(y) * cols + x]; };
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) at(a, x, y) = qAlpha(shape.pixel(x, y));
    }
    // Each round blurs along rows from a into b, then along columns from b back into a, so a holds
    // the result at the end. Working in place would mix values already blurred into the next mean.
    // The division drops the remainder in each pass, so an exact match depends on the order and
    // number of passes.
    for (int round = 0; round < 3; ++round) {
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
          int sum = 0;
          // Past the border the nearest edge pixel is taken again: at x = 0, twelve of the 25
          // samples lie outside and count as column 0.
          for (int j = -half; j <= half; ++j) sum += at(a, std::clamp(x + j, 0, cols - 1), y);
          at(b, x, y) = sum / (2 * half + 1);
        }
      }
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
          int sum = 0;
          for (int j = -half; j <= half; ++j) sum += at(b, x, std::clamp(y + j, 0, rows - 1));
          at(a, x, y) = sum / (2 * half + 1);
        }
      }
    }
    QImage expected(shape.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) expected.setPixel(x, y, qRgba(0, 0, 0, at(a, x, y)));
    }
    {
      QPainter p(&expected);
      // SourceIn paints the colour in proportion to the alpha already there: the blurred black
      // shape serves as a mask, and its black does not show.
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      const Theme& theme = themeOf(card);
      p.fillRect(expected.rect(), withOpacity(theme.scheme.primary, dark ? 0.22 : 0.14));
    }
    int differing = 0;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) differing += shown.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << (dark ? "dark" : "light");
    // Two blank pictures would agree too, so the middle must hold some shadow.
    EXPECT_GT(qAlpha(shown.pixel(cols / 2, rows / 2)), 0);
    delete shadow;
    delete card;
  }
}

TEST(SettingsRowAndGroup, ChangeInPlaceWithoutLosingFocusOrScroll) {
  TestWindow w(QSize(420, 500));
  switchTheme(w, themeFor(false));
  auto* page = new SettingsPage(PageTitle::fixed(QStringLiteral("Page")), w.home);
  std::vector<SettingsRow*> rows;
  std::vector<QWidget*> children;
  for (int i = 0; i < 14; ++i) {
    auto* row = new SettingsRow(QStringLiteral("Row %1").arg(i), QStringLiteral("about row %1").arg(i),
                                SettingsRow::Trailing::Switch);
    row->setFocusPolicy(Qt::StrongFocus);
    // The key runs this handler, and the switch turns on through it. If the row flipped itself as
    // well, the two would cancel out and the check after Space would find it off.
    row->setHandler([row] { row->setOn(!row->isOn()); });
    rows.push_back(row);
    children.push_back(row);
  }
  auto* group = new SettingsGroup(QStringLiteral("Group"), children);
  page->body()->insertWidget(0, group);
  start(w.navigator->push(page));
  spinEvents();
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  // A scroll bar holds its value to its maximum, so a shorter page would turn the 235 set next
  // into something less.
  ASSERT_GT(bar->maximum(), 235);
  bar->setValue(235);
  rows[9]->setFocus();
  QTest::keyClick(rows[9], Qt::Key_Space);
  spinEvents();
  EXPECT_TRUE(rows[9]->isOn());
  EXPECT_EQ(QApplication::focusWidget(), rows[9]);
  EXPECT_EQ(bar->value(), 235);
  // A longer subtitle, a new title and a new row change the group where it stands.
  rows[9]->setSubtitle(QStringLiteral("a subtitle long enough to wrap onto a second line of the row at this width"));
  rows[9]->setTitle(QStringLiteral("Row nine"));
  group->setTitle(QStringLiteral("Group (15)"));
  auto* extra = new SettingsRow(QStringLiteral("Extra"), QString(), SettingsRow::Trailing::Chevron);
  // The new row comes in above the others, so the content moves down while the bar's value must
  // stay at 235 and the focus on the same row.
  group->insertChild(0, extra);
  spinEvents();
  EXPECT_EQ(QApplication::focusWidget(), rows[9]);
  EXPECT_EQ(bar->value(), 235);
  EXPECT_EQ(group->childCount(), 15);
  EXPECT_GT(rows[9]->height(), rows[8]->height());
  EXPECT_LT(extra->y(), rows[0]->y());
  group->removeChild(extra);
  spinEvents();
  EXPECT_EQ(group->childCount(), 14);
  EXPECT_EQ(QApplication::focusWidget(), rows[9]);
}

// A row's height follows its texts at the width asked about, in whatever order widths and texts
// come (what was measured before is kept): a text that wraps at a narrow width makes the row
// taller there only, a shorter text makes it one line again, and a row of the same texts made
// afresh agrees at every width.
TEST(SettingsRowAndGroup, TheHeightFollowsTheTextsAtEveryWidth) {
  TestWindow w(QSize(420, 500));
  switchTheme(w, themeFor(false));
  const QString wrapping = QStringLiteral("A title long enough to wrap onto a few lines of a narrow row \u2B50");
  const QString subtitle = QStringLiteral("Total: 13 \u2B50");
  SettingsRow row(wrapping, subtitle, SettingsRow::Trailing::None, w.home);
  const int wide = row.heightForWidth(900);
  const int narrow = row.heightForWidth(220);
  EXPECT_GT(narrow, wide) << "wraps at the narrow width";
  EXPECT_GT(row.heightForWidth(160), narrow) << "more lines at a narrower one";
  struct Step {
    const char* title;
    int width;
    int height;
  };
  // At 900 px the long title fits on one line, so that height is also what a short title must give
  // at 220 px.
  const int oneLine = wide;
  // The same width is asked about with the long, the short and again the long title: 220 px must
  // give narrow, oneLine, narrow. A height kept for the width alone, without the text, would fail
  // at the second of these.
  for (const Step& step : {Step{"wrapping", 900, wide}, Step{"wrapping", 220, narrow}, Step{"short", 220, oneLine},
                           Step{"wrapping", 220, narrow}, Step{"wrapping", 900, wide}}) {
    row.setTitle(QByteArray(step.title) == "short" ? QStringLiteral("Short \u2B50") : wrapping);
    EXPECT_EQ(row.heightForWidth(step.width), step.height) << step.title << " at " << step.width;
    SettingsRow fresh(row.title(), subtitle, SettingsRow::Trailing::None, w.home);
    EXPECT_EQ(fresh.heightForWidth(step.width), step.height) << "a new row: " << step.title << " at " << step.width;
  }
}

TEST(ScrollBar, TheHandleTakesTheColourOfEveryNewTheme) {
  TestWindow w(QSize(420, 300));
  auto* page = new SettingsPage(PageTitle::fixed(QStringLiteral("Page")), w.home);
  for (int i = 0; i < 20; ++i) {
    page->body()->insertWidget(
        0, new SettingsRow(QStringLiteral("Row %1").arg(i), QString(), SettingsRow::Trailing::Chevron));
  }
  start(w.navigator->push(page));
  for (const bool dark : {false, true, false}) {
    const Theme theme = themeFor(dark);
    switchTheme(w, theme);
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QImage image = bar->grab().toImage();
    // Inside the handle, which starts at the top while the page is not scrolled.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 12).rgb(), scrollThumb(theme, false).rgb())
        << (dark ? "dark" : "light");
  }
}

TEST(AppBar, TheBackArrowClosesThePageOrDoesWhatItIsTold) {
  TestWindow w;
  auto* page = new QWidget;
  auto* bar = new AppBar(QStringLiteral("Title"), page);
  (void)bar;
  // The task that push() gives is kept, since it finishes when the page is closed, which is
  // checked after the click.
  auto closed = start(w.navigator->push(page));
  spinEvents();
  ASSERT_EQ(w.navigator->top(), page);
  QTest::mouseClick(bar->backButton(), Qt::LeftButton);
  spinEvents();
  EXPECT_TRUE(closed->done);
  EXPECT_NE(w.navigator->top(), page);

  auto* other = new QWidget;
  auto* told = new AppBar(QString(), other);
  int backs = 0;
  // A handler set here takes the place of closing the page: it runs once and the page stays on
  // top.
  told->setOnBack([&backs] { ++backs; });
  start(w.navigator->push(other));
  spinEvents();
  QTest::mouseClick(told->backButton(), Qt::LeftButton);
  spinEvents();
  EXPECT_EQ(backs, 1);
  EXPECT_EQ(w.navigator->top(), other);
}

}  // namespace
}  // namespace norvel::testing
