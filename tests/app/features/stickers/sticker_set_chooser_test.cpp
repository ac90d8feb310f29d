/*
 * Tests choosing one of the installed sticker sets and showing the sets attached to a file. Both
 * flows are coroutines that end only when the user has chosen or dismissed, so the tests spawn
 * them, settle, act on the widget at the top of the navigator and settle again before reading the
 * result. Two small pixel helpers check that a row's leading box has something drawn in it.
 */
#include "app/features/stickers/sticker_set_chooser.h"

#include "app/core/async/task_helpers.h"
#include "app/features/stickers/attached_sticker_sets.h"
#include "app/features/stickers/sticker_set_list_model.h"
#include "app/features/stickers/sticker_set_sheet.h"
#include "stickers_window.h"
#include "support/await_task.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QListView>

#include <gtest/gtest.h>

#include <optional>

namespace norvel::testing {
namespace {

// The result of a running choice, once it has ended.
struct Choice {
  // Kept apart from the value, because an empty value is also a proper result: it means the
  // chooser was dismissed or the request failed.
  bool ended = false;
  std::optional<std::int64_t> value;
};

// Shares ownership of the result, so the coroutine can still write to it if it outlives the test's
// own pointer. The value is stored before ended is set.
QCoro::Task<void> pick(QWidget* context, std::shared_ptr<Choice> out) {
  auto picking = pickInstalledStickerSet(context, td_api::StickerTypeRegular::instance());
  out->value = co_await picking;
  out->ended = true;
}

// Null when nothing or some other widget is on top, so callers check it first.
StickerSetChooser* chooserOf(QWidget* top) { return dynamic_cast<StickerSetChooser*>(top); }

TEST(PickInstalledStickerSet, NoneAnswersZeroASetItsIdAndDismissingNothing) {
  // Row 0 is "none" and answers 0, which differs from the empty value of a dismissal. The sets
  // follow from row 1, so row 2 is the second set, 302.
  struct Case {
    const char* name;
    int tapRow;  // -1: dismissed
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"none", 0, 0},
      {"the second set", 2, 302},
      {"dismissed", -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StickersWindow w;
    w.standIn()
        .on("getInstalledStickerSets")
        .answer(setsJson({{.id = 301, .title = "One"}, {.id = 302, .title = "Two"}}));
    auto choice = std::make_shared<Choice>();
    spawn(pick(w.page, choice), "pick");
    w.settle();
    StickerSetChooser* chooser = chooserOf(w.top());
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->list()->model()->rowCount(), 3) << "\"none\" first, then the sets";
    EXPECT_EQ(w.sent("getInstalledStickerSets").at(0)["sticker_type"]["@type"], "stickerTypeRegular");
    if (c.tapRow >= 0) {
      chooser->choose(c.tapRow);
    } else {
      w.navigator->maybePop();
    }
    // The coroutine has to resume after the choice before its result can be read.
    w.settle();
    EXPECT_TRUE(choice->ended);
    EXPECT_EQ(choice->value, c.expected);
  }
}

TEST(PickInstalledStickerSet, AFailedRequestOpensNothingAndAnswersNothing) {
  StickersWindow w;
  w.standIn().on("getInstalledStickerSets").fail(500, "INTERNAL");
  auto choice = std::make_shared<Choice>();
  spawn(pick(w.page, choice), "pick");
  w.settle();
  EXPECT_TRUE(choice->ended);
  EXPECT_FALSE(choice->value.has_value());
  EXPECT_EQ(w.navigator->depth(), 0);
  EXPECT_FALSE(w.toast().isEmpty()) << "the error shows";
}

// The leading box of a row, drawn on its own.
QImage leadingOf(QListView* list, int row) {
  const QRect r = list->visualRect(list->model()->index(row, 0));
  const QImage all = list->viewport()->grab().toImage();
  // The row rectangle is in logical pixels but the grabbed image is in device pixels, so each
  // number is scaled. At a ratio of 2, a row at (0, 0) is cut at (32, 16) with a size of 80 by 80.
  const int dpr = static_cast<int>(all.devicePixelRatio());
  return all.copy(QRect((r.left() + 16) * dpr, (r.top() + 8) * dpr, 40 * dpr, 40 * dpr));
}

// Compares each pixel with the first, so one flat colour counts as blank whatever the theme's
// background is. The image must not be empty, as the first pixel is read without a check.
bool blank(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != first) return false;
    }
  }
  return true;
}

TEST(PickInstalledStickerSet, ASetWithoutCoversShowsTheEmojiFaceAndNoneItsBlockIcon) {
  StickersWindow w;
  SetSpec bare{.id = 401, .title = "Bare", .covers = false};
  SetSpec covered{.id = 402, .title = "Covered"};
  w.standIn().on("getInstalledStickerSets").answer(setsJson({bare, covered}));
  // The cover's emoji is empty and its file never arrives: its box stays empty.
  w.standIn().on("downloadFile").hold();
  auto choice = std::make_shared<Choice>();
  spawn(pick(w.page, choice), "pick");
  w.settle();
  StickerSetChooser* chooser = chooserOf(w.top());
  ASSERT_NE(chooser, nullptr);
  auto* model = static_cast<StickerSetListModel*>(chooser->list()->model());
  ASSERT_EQ(model->rowCount(), 3);
  // Row 0 is "none" and row 1 the set without covers; the covered set is in row 2.
  EXPECT_FALSE(blank(leadingOf(chooser->list(), 0))) << "the block icon of \"none\"";
  EXPECT_FALSE(blank(leadingOf(chooser->list(), 1))) << "the emoji face of a set without covers";
  EXPECT_EQ(model->rowAt(1).set->covers.size(), 0u);
  // The chooser is only as tall as its rows.
  EXPECT_EQ(chooser->height(), chooser->list()->sizeHintForRow(0) * 3 + 12);
}

TEST(ShowAttachedStickerSets, NoneOneOrSeveralSets) {
  // The number of sets decides what opens: a chooser with a "nothing found" label, the set's own
  // sheet, or a chooser that leads to a sheet.
  struct Case {
    const char* name;
    std::vector<SetSpec> sets;
  } cases[] = {
      {"none", {}},
      {"one", {{.id = 501}}},
      {"three", {{.id = 501, .title = "A"}, {.id = 502, .title = "B"}, {.id = 503, .title = "C"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StickersWindow w;
    w.standIn().on("getAttachedStickerSets").answer(setsJson(c.sets));
    w.standIn().on("getStickerSet").answer(stickerSetJson({.id = 502, .title = "B"}));
    bool ended = false;
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine. Captures would be lost with the temporary lambda at the end of this statement,
    // while the coroutine is still suspended. The pointer to ended stays valid because the test
    // waits for the end before it returns.
    spawn(
        [](QWidget* page, std::shared_ptr<TelegramAccount> account, bool* done) -> QCoro::Task<void> {
          auto showing = showAttachedStickerSets(page, account, 77);
          co_await showing;
          *done = true;
        }(w.page, w.account, &ended),
        "attached");
    w.settle();
    ASSERT_EQ(w.sent("getAttachedStickerSets").size(), 1u);
    EXPECT_EQ(w.sent("getAttachedStickerSets")[0]["file_id"], 77);
    if (c.sets.empty()) {
      StickerSetChooser* chooser = chooserOf(w.top());
      ASSERT_NE(chooser, nullptr);
      ASSERT_NE(chooser->emptyLabel(), nullptr);
      EXPECT_EQ(chooser->emptyLabel()->text(), stringsOf(chooser).t(u"nothing_found"));
      w.navigator->maybePop();
    } else if (c.sets.size() == 1) {
      auto* sheet = dynamic_cast<StickerSetSheet*>(w.top());
      ASSERT_NE(sheet, nullptr) << "the set's sheet at once";
      EXPECT_EQ(sheet->setId(), 501);
      EXPECT_EQ(w.navigator->depth(), 1);
      w.navigator->maybePop();
    } else {
      StickerSetChooser* chooser = chooserOf(w.top());
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(chooser->list()->model()->rowCount(), 3) << "no \"none\" row";
      // Without a "none" row the rows match the sets directly, so row 1 is "B" with id 502. In the
      // installed chooser the same set would be one row lower.
      chooser->choose(1);
      w.settle();
      auto* sheet = dynamic_cast<StickerSetSheet*>(w.top());
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(sheet->setId(), 502);
      EXPECT_FALSE(ended) << "completes when the set's sheet closes";
      w.navigator->maybePop();
    }
    // Each branch has just closed the last sheet; settling lets the coroutine finish, so the
    // checks below hold for all three cases.
    w.settle();
    EXPECT_TRUE(ended);
    EXPECT_EQ(w.navigator->depth(), 0);
  }
}

}  // namespace
}  // namespace norvel::testing
