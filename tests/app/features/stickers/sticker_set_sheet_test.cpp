/*
 * Tests the sheet of a single sticker set: its loading state, add or remove button, size, grid,
 * share link and early closing. SheetWindow opens the sheet for one fixed set id and scripts the
 * set it receives, so a test first describes the set, then opens the sheet and acts on it. Where
 * timing matters, requests are held and answered later by hand, which makes it possible to press
 * twice or close the sheet while a request is still running.
 */
#include "app/features/stickers/sticker_set_sheet.h"

#include "app/core/async/task_helpers.h"
#include "app/features/stickers/sticker_grid_view.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/lottie_animation.h"
#include "app/widgets/theme_style.h"
#include "stickers_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Used both to open the sheet and to match its request; the scripted set has to carry the same id.
constexpr std::int64_t kSet = 8812;

// Opens the sheet of kSet over the window's page; `answer` is what getStickerSet gives.
struct SheetWindow : StickersWindow {
  explicit SheetWindow(QSize size = {480, 800}) : StickersWindow(size) {}
  void open() {
    spawn(showStickerSetSheet(page, kSet), "sheet");
    settle();
  }
  // Null when the sheet is not on top, which the tests also use to see that it has closed.
  StickerSetSheet* sheet() const { return dynamic_cast<StickerSetSheet*>(top()); }
  // Answers only requests for kSet. The id is compared as a string, the form TDLib's JSON uses for
  // 64-bit numbers. Call it before open(), which already settles the request.
  void answerSet(const SetSpec& set) {
    standIn().on("getStickerSet").where({{"set_id", std::to_string(kSet)}}).answer(stickerSetJson(set));
  }
};

TEST(StickerSetSheet, TheButtonAddsUnlessTheSetIsInUseAndSendsTheNewState) {
  // A set is in use only when it is installed and not archived. The button sends the opposite of
  // that state, so a set that is both installed and archived is added again.
  struct Case {
    const char* name;
    bool installed, archived;
    const char16_t* label;  // the plural family of "add", or "sticker_set_remove"
    bool sendsInstalled;
  } cases[] = {
      {"installed and archived counts as not in use", true, true, u"sticker_set_add", true},
      {"not installed", false, false, u"sticker_set_add", true},
      {"archived only", false, true, u"sticker_set_add", true},
      {"in use", true, false, u"sticker_set_remove", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetWindow w;
    w.answerSet({.id = kSet, .installed = c.installed, .archived = c.archived, .stickers = 3});
    w.standIn().on("changeStickerSet").answer(si::ok());
    w.open();
    StickerSetSheet* sheet = w.sheet();
    ASSERT_NE(sheet, nullptr);
    const Strings strings = stringsOf(sheet);
    // "Remove" is a plain text, while "add" has plural forms and needs the number of stickers, 3
    // as scripted above.
    const QString expected =
        QStringView(c.label) == u"sticker_set_remove" ? strings.t(c.label) : strings.count(c.label, 3);
    EXPECT_EQ(sheet->button()->text(), expected);
    sheet->button()->click();
    w.settle();
    const auto sent = w.sent("changeStickerSet");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["set_id"], std::to_string(kSet));
    EXPECT_EQ(sent[0]["is_installed"], c.sendsInstalled);
    // False in all four cases, so adding an archived set also takes it out of the archive.
    EXPECT_EQ(sent[0]["is_archived"], false);
  }
}

TEST(StickerSetSheet, TheAnswerDecidesTheToastAndTheSheetClosesEitherWay) {
  struct Case {
    const char* name;
    bool installed;
    bool fails;
    const char16_t* toast;  // none when it fails: the error shows instead
  } cases[] = {
      {"an add that succeeds", false, false, u"sticker_set_added"},
      {"a removal that succeeds", true, false, u"sticker_set_removed"},
      {"an add that fails", false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetWindow w;
    w.answerSet({.id = kSet, .installed = c.installed});
    if (c.fails) {
      w.standIn().on("changeStickerSet").fail(400, "STICKERSET_INVALID");
    } else {
      w.standIn().on("changeStickerSet").answer(si::ok());
    }
    w.open();
    ASSERT_NE(w.sheet(), nullptr);
    // Copied before the click, because the sheet they are read from has closed by the time the
    // toast is compared.
    const Strings strings = stringsOf(w.sheet());
    w.sheet()->button()->click();
    w.settle();
    EXPECT_EQ(w.sheet(), nullptr) << "closed";
    EXPECT_EQ(w.navigator->depth(), 0);
    if (c.toast != nullptr) {
      EXPECT_EQ(w.toast(), strings.t(c.toast));
    } else {
      // After a failure the toast must be the error, so it may be neither the success text nor
      // empty.
      EXPECT_NE(w.toast(), strings.t(u"sticker_set_added"));
      EXPECT_FALSE(w.toast().isEmpty()) << "the error shows";
    }
  }
}

TEST(StickerSetSheet, ASecondPressWhileTheRequestRunsSendsNothing) {
  SheetWindow w;
  w.answerSet({.id = kSet});
  // Holding the request keeps the sheet busy for as long as the test needs.
  w.standIn().on("changeStickerSet").hold();
  w.open();
  StickerSetSheet* sheet = w.sheet();
  ASSERT_NE(sheet, nullptr);
  sheet->button()->click();
  // Disabled at once, before the request has even left.
  EXPECT_FALSE(sheet->button()->isEnabled());
  EXPECT_TRUE(sheet->busy());
  // A click on a disabled button does nothing in Qt, so this covers the button only. The direct
  // call on the next line goes past the button and checks that the method itself refuses a second
  // run.
  sheet->button()->click();
  spawn(sheet->toggleInstalled(), "second toggle");
  w.settle();
  EXPECT_EQ(w.sent("changeStickerSet").size(), 1u);
  // Answers the held request by hand; only then does the sheet close.
  w.standIn().reply(*w.standIn().lastRequest("changeStickerSet"), si::ok());
  w.settle();
  EXPECT_EQ(w.sheet(), nullptr);
}

TEST(StickerSetSheet, AFailedLoadKeepsTheSpinnerAndShowsTheErrorOnce) {
  SheetWindow w;
  w.standIn().on("getStickerSet").fail(400, "STICKERSET_INVALID");
  w.open();
  StickerSetSheet* sheet = w.sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->loading());
  EXPECT_TRUE(sheet->spinner()->isVisible());
  EXPECT_TRUE(sheet->spinner()->turning());
  EXPECT_EQ(sheet->parentWidget()->height(), 200) << "the sheet stays at its loading height";
  // Builds the same exception the failed request gives and compares the texts, so the test does
  // not depend on the wording.
  EXPECT_EQ(w.toast(),
            errorText(sheet, std::make_exception_ptr(TdException(400, "STICKERSET_INVALID", "getStickerSet"))));
  // No second message is queued behind the visible one, so the error was shown once.
  EXPECT_EQ(w.snacks->waiting(), 0u);
  EXPECT_EQ(w.sent("getStickerSet").size(), 1u) << "not retried";
}

TEST(StickerSetSheet, ALoadedSheetIsSeventyPercentOfTheWindowAndCountsItsStickers) {
  // In Russian 1, 3 and 25 take three different plural forms. Uzbek uses the same form for 1 and
  // 25.
  struct Case {
    const char* language;
    int stickers;
    QString count;
  } cases[] = {
      {"ru", 1, QStringLiteral("1 стикер")},      {"ru", 3, QStringLiteral("3 стикера")},
      {"ru", 25, QStringLiteral("25 стикеров")},  {"uz", 1, QStringLiteral("1 ta stiker")},
      {"uz", 25, QStringLiteral("25 ta stiker")}, {"en", 1, QStringLiteral("1 sticker")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.stickers));
    SheetWindow w({480, 900});
    w.scope->setStrings(Strings(QString::fromLatin1(c.language)));
    w.answerSet({.id = kSet, .title = "Cats", .stickers = c.stickers});
    w.open();
    ASSERT_NE(w.sheet(), nullptr);
    EXPECT_EQ(w.sheet()->countLabel()->text(), c.count);
    EXPECT_EQ(w.sheet()->grid()->count(), c.stickers);
    // With a window 900 px high this is 630.
    EXPECT_EQ(w.sheet()->parentWidget()->height(), 900 * 7 / 10);
  }
}

TEST(StickerSetSheet, CellsAreAtMostEightyWideAndOnlyThoseOnScreenArePaintedAndFetched) {
  // A narrow and a wide window give different column counts, and the same rules must hold for
  // both.
  for (const QSize size : {QSize(360, 800), QSize(1280, 800)}) {
    SCOPED_TRACE(size.width());
    SheetWindow w(size);
    w.answerSet({.id = kSet, .stickers = 120, .format = "stickerFormatTgs"});
    w.open();
    ASSERT_NE(w.sheet(), nullptr);
    StickerGridView* grid = w.sheet()->grid();
    w.settle();
    EXPECT_LE(grid->cell(), StickerGridView::kMaxCell);
    EXPECT_GE(grid->cell(), StickerGridView::kMaxCell * 3 / 4) << "no more columns than needed";
    // As many columns as the width allows, all on one row.
    const int columns = (grid->layoutWidth() - 1) / grid->gridSize().width();
    // Each grid box carries a gap of its own, so n boxes hold n gaps, while n pictures in a row
    // have only n - 1 between them. The width passed on therefore adds the two side margins and
    // takes one gap away.
    EXPECT_EQ(columns, StickerGridView::columnsFor(grid->layoutWidth() - 1 + 2 * StickerGridView::kMargin -
                                                   StickerGridView::kGap));
    // The last index of the first row lies level with index 0, and the one after it starts lower.
    // Together these two checks pin the number of columns that are really laid out.
    EXPECT_EQ(grid->visualRect(grid->model()->index(columns - 1, 0)).top(),
              grid->visualRect(grid->model()->index(0, 0)).top());
    EXPECT_GT(grid->visualRect(grid->model()->index(columns, 0)).top(),
              grid->visualRect(grid->model()->index(0, 0)).top());
    const QRect first = grid->visualRect(grid->model()->index(0, 0));
    const QRect second = grid->visualRect(grid->model()->index(1, 0));
    // QRect::right() is left + width - 1, so the extra 1 taken off here gives the true distance
    // between the two boxes.
    EXPECT_EQ(second.left() - first.right() - 1, grid->cell() + StickerGridView::kGap - first.width())
        << "boxes side by side";
    // The gap between two pictures and the side margin.
    EXPECT_EQ(grid->gridSize().width() - grid->cell(), StickerGridView::kGap);
    // The item's position is relative to the viewport, so the viewport's offset in the grid is
    // added. Half a gap follows because the picture sits in the middle of its box, with half the
    // gap on each side.
    EXPECT_EQ(grid->mapTo(w.sheet(), first.topLeft()).x() + grid->viewport()->x() + StickerGridView::kGap / 2,
              StickerGridView::kMargin);
    // A 120-sticker animated set runs no player and fetches only what is on screen.
    int players = 0;
    // Adds 1 for each child that is a LottieView, at any depth below the sheet.
    for (QWidget* child : w.sheet()->findChildren<QWidget*>()) players += dynamic_cast<LottieView*>(child) != nullptr;
    EXPECT_EQ(players, 0);
    const int perRow = grid->viewport()->width() / grid->gridSize().width();
    // The extra row allows for one that is only partly visible at the bottom.
    const int rowsShown = grid->viewport()->height() / grid->gridSize().height() + 1;
    EXPECT_GT(grid->pictures()->downloadsAsked(), 0u);
    // Bounds the downloads by what fits on screen. The check above it makes sure that pictures
    // were asked for at all, as a grid that fetched nothing would pass this one too.
    EXPECT_LE(grid->pictures()->downloadsAsked(), static_cast<std::size_t>(perRow * rowsShown));
    EXPECT_LT(grid->pictures()->downloadsAsked(), 120u);
    const auto fetched = w.sent("downloadFile");
    EXPECT_LE(fetched.size(), static_cast<std::size_t>(perRow * rowsShown));
  }
}

TEST(StickerSetSheet, SharingHandsOverTheSetsPublicLink) {
  SheetWindow w;
  w.answerSet({.id = kSet, .name = "Cats_2"});
  w.open();
  ASSERT_NE(w.sheet(), nullptr);
  EXPECT_EQ(w.sheet()->shareButton()->toolTip(), stringsOf(w.sheet()).t(u"share"));
  w.sheet()->shareButton()->click();
  // Checked straight after the click with no settling, so the link must be handed over at once.
  ASSERT_EQ(w.shares.texts.size(), 1);
  EXPECT_TRUE(w.shares.texts[0].startsWith(QStringLiteral("https://")));
  EXPECT_TRUE(w.shares.texts[0].endsWith(QStringLiteral("/addstickers/Cats_2")));
  EXPECT_EQ(w.navigator->depth(), 1) << "sharing leaves the sheet open";
}

TEST(StickerSetLink, NamesAreEncodedOutsideLettersDigitsAndUnderscore) {
  // Characters outside the allowed set are encoded byte by byte in UTF-8, so "ü" becomes the two
  // bytes %C3%BC. Dots, hyphens and tildes are encoded too, although URLs allow them as they are;
  // a name of two dots would otherwise read as a step up in the path. A percent sign becomes %25,
  // so it cannot be taken for the start of an escape.
  struct Case {
    std::string name;
    QString link;
  } cases[] = {
      {"Cats_2", QStringLiteral("https://t.me/addstickers/Cats_2")},
      {"a/b?c#d", QStringLiteral("https://t.me/addstickers/a%2Fb%3Fc%23d")},
      {"..", QStringLiteral("https://t.me/addstickers/%2E%2E")},
      {"x-y~z", QStringLiteral("https://t.me/addstickers/x%2Dy%7Ez")},
      {"mü", QStringLiteral("https://t.me/addstickers/m%C3%BC")},
      {"a b%", QStringLiteral("https://t.me/addstickers/a%20b%25")},
  };
  for (const Case& c : cases) EXPECT_EQ(stickerSetLink(QStringLiteral("t.me"), c.name), c.link) << c.name;
}

TEST(StickerSetSheet, ASheetClosedWhileLoadingIgnoresTheLateAnswer) {
  SheetWindow w;
  w.standIn().on("getStickerSet").hold();
  w.open();
  ASSERT_NE(w.sheet(), nullptr);
  // Closes the sheet while its request is still held, so the answer below arrives when there is no
  // sheet to fill.
  w.navigator->maybePop();
  w.settle();
  EXPECT_EQ(w.navigator->depth(), 0);
  w.standIn().reply(*w.standIn().lastRequest("getStickerSet"), stickerSetJson({.id = kSet}));
  w.settle();
  // The late answer must neither reopen the sheet nor show a message.
  EXPECT_EQ(w.navigator->depth(), 0);
  EXPECT_TRUE(w.toast().isEmpty());
}

}  // namespace
}  // namespace norvel::testing
