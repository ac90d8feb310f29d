/*
 * Drives the sticker sets screen against a scripted TDLib and checks three things: the requests
 * that were sent, the ids its list models hold and the widgets it shows. Answers for the first
 * load are scripted before the screen is opened, because that load runs while it opens. Requests
 * are only queued or spawned by an action, so a test calls settle() before it looks at what came
 * of it. Answers given after opening change what the next reload or search brings, which is how a
 * test plays a change on TDLib's side.
 */
#include "app/features/stickers/sticker_sets_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/stickers/sticker_destinations.h"
#include "app/features/stickers/sticker_set_list_model.h"
#include "app/features/stickers/sticker_set_sheet.h"
#include "app/routes/stickers.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/theme_style.h"
#include "stickers_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using Tab = StickerSetsScreen::Tab;

// Keeps the ids in the order given, because the tests compare the Mine tab with that same order.
// Id 11 becomes an installed set titled "Set 11".
std::vector<SetSpec> installed(std::initializer_list<std::int64_t> ids) {
  std::vector<SetSpec> out;
  for (const std::int64_t id : ids) out.push_back({.id = id, .title = "Set " + std::to_string(id), .installed = true});
  return out;
}

// A window with a working default script: sets 11, 12 and 13 installed, none archived and 21
// trending. Many expectations below lean on these ids, so changing a default changes what several
// tests mean.
struct ScreenWindow : StickersWindow {
  // Null until open() has run, so ids() and model() may only be called after it.
  StickerSetsScreen* screen = nullptr;

  explicit ScreenWindow(std::function<void(si::TdStandIn&)> script = {}, QSize size = {480, 800})
      : StickersWindow(size) {
    standIn().on("getInstalledStickerSets").answer(setsJson(installed({11, 12, 13})));
    standIn().on("getArchivedStickerSets").answer(setsJson({}));
    standIn().on("getTrendingStickerSets").answer(trendingJson({{.id = 21, .title = "Trend"}}));
    standIn().on("viewTrendingStickerSets").answer(si::ok());
    // Runs after the defaults, so a test's own answer for the same request takes the place of the
    // default one. An empty function is skipped, which is what a plain ScreenWindow w; relies on.
    if (script) script(standIn());
  }
  void open() {
    screen = new StickerSetsScreen(*container);
    // The push is spawned and not awaited, so open() can go on to settle(), which carries the
    // first load as far as the script lets it go.
    spawn(navigator->push(screen), "screen");
    settle();
  }
  std::vector<std::int64_t> ids(Tab tab) const { return screen->model(tab)->ids(); }
  StickerSetListModel* model(Tab tab) const { return screen->model(tab); }
};

TEST(StickerSetsScreen, TheSpinnerStandsUntilTheFirstLoadStoresAllThreeLists) {
  // Holding the last of the three answers freezes the first load with two lists in and one
  // outstanding, the state the spinner checks need.
  ScreenWindow w([](si::TdStandIn& s) { s.on("getTrendingStickerSets").hold(); });
  w.open();
  EXPECT_TRUE(w.screen->spinner()->isVisible());
  EXPECT_FALSE(w.screen->loaded());
  // One after the other: the trending sets are asked for only after the other two answered.
  EXPECT_EQ(w.sent("getInstalledStickerSets").size(), 1u);
  EXPECT_EQ(w.sent("getArchivedStickerSets").size(), 1u);
  EXPECT_TRUE(w.ids(Tab::Mine).empty()) << "nothing stored before all three are in";
  // Answers the very request that was held, so the waiting load goes on from where it stopped and
  // no second load is needed.
  w.standIn().reply(*w.standIn().lastRequest("getTrendingStickerSets"), trendingJson({{.id = 21}}));
  w.settle();
  EXPECT_TRUE(w.screen->loaded());
  EXPECT_FALSE(w.screen->spinner()->isVisible());
  EXPECT_EQ(w.ids(Tab::Mine), (std::vector<std::int64_t>{11, 12, 13}));
  EXPECT_EQ(w.ids(Tab::Trending), (std::vector<std::int64_t>{21}));
  EXPECT_EQ(w.screen->appBar()->title(), stringsOf(w.screen).t(u"stickers"));
  EXPECT_EQ(w.screen->tabs()->tabText(Tab::Archived), stringsOf(w.screen).t(u"sticker_sets_archived"));
  // isVisibleTo() asks whether the button itself is hidden within the screen, whatever the state
  // of the widgets above the screen.
  EXPECT_FALSE(w.screen->ownPacksButton()->isVisibleTo(w.screen)) << "no own packs screen registered";
}

TEST(StickerSetsScreen, EmptyOrFailedListsShowNothingHere) {
  // The archived list keeps its default empty answer. The loop below therefore sees a failed list
  // on Mine and an empty one on Archived, and expects the same label for both.
  ScreenWindow w([](si::TdStandIn& s) {
    s.on("getInstalledStickerSets").fail(500, "INTERNAL");
    s.on("getTrendingStickerSets").fail(500, "INTERNAL");
  });
  w.open();
  EXPECT_TRUE(w.screen->loaded()) << "a failed list counts as empty";
  for (const Tab tab : {Tab::Mine, Tab::Archived}) {
    // isVisible() is true only when every parent is shown too, so each tab must be the current one
    // before its label is checked.
    w.screen->tabs()->setCurrentIndex(tab);
    w.settle();
    EXPECT_TRUE(w.screen->emptyLabel(tab)->isVisible()) << tab;
    EXPECT_EQ(w.screen->emptyLabel(tab)->text(), stringsOf(w.screen).t(u"nothing_here"));
  }
  EXPECT_TRUE(w.ids(Tab::Trending).empty());
}

// Three trending sets cover the cases: 21 is not installed and gets Add, 22 is installed and gets
// Check, and 31 is installed but archived, so it gets Add again. An installed set on the Mine tab
// gets the menu instead.
TEST(StickerSetsScreen, TrailingControlsFollowWhetherASetIsInUse) {
  ScreenWindow w([](si::TdStandIn& s) {
    s.on("getArchivedStickerSets").answer(setsJson({{.id = 31, .installed = true, .archived = true}}));
    s.on("getTrendingStickerSets")
        .answer(
            trendingJson({{.id = 21}, {.id = 22, .installed = true}, {.id = 31, .installed = true, .archived = true}}));
  });
  w.open();
  EXPECT_EQ(w.model(Tab::Mine)->rowAt(0).trailing, SetTrailing::Menu);
  EXPECT_EQ(w.model(Tab::Trending)->rowAt(0).trailing, SetTrailing::Add);
  EXPECT_EQ(w.model(Tab::Trending)->rowAt(1).trailing, SetTrailing::Check);
  EXPECT_EQ(w.model(Tab::Trending)->rowAt(2).trailing, SetTrailing::Add) << "archived counts as not in use";
  EXPECT_EQ(w.model(Tab::Archived)->rowAt(0).trailing, SetTrailing::Add);
}

// Set 22 leaves the viewed flag at its default and must stay out of the report. The other two go
// together in one request, not one request each. The ids are compared as strings because TDLib's
// JSON writes 64-bit integers that way.
TEST(StickerSetsScreen, UnviewedTrendingSetsAreReportedOnce) {
  ScreenWindow w([](si::TdStandIn& s) {
    s.on("getTrendingStickerSets")
        .answer(trendingJson({{.id = 21, .viewed = false}, {.id = 22}, {.id = 23, .viewed = false}}));
  });
  w.open();
  const auto viewed = w.sent("viewTrendingStickerSets");
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_EQ(viewed[0]["sticker_set_ids"], (Json{"21", "23"}));
}

TEST(StickerSetsScreen, ABlankSearchShowsTheTrendingSetsWithoutARequest) {
  ScreenWindow w([](si::TdStandIn& s) {
    s.on("searchInstalledStickerSets").answer(setsJson({{.id = 12, .installed = true}}));
    // Set 12 is in both answers on purpose. The installed answer puts 12 first, then 41 is added
    // and the second 12 is dropped, which gives 12, 41.
    s.on("searchStickerSets").answer(setsJson({{.id = 41}, {.id = 12, .installed = true}}));
  });
  w.open();
  // The search field lives in the trending tab, so that tab is made current before keys are sent
  // to the field.
  w.screen->tabs()->setCurrentIndex(Tab::Trending);
  // Typing searches nothing; Enter does.
  QTest::keyClicks(w.screen->searchField(), QStringLiteral("cats"));
  w.settle();
  EXPECT_TRUE(w.sent("searchStickerSets").empty());
  QTest::keyClick(w.screen->searchField(), Qt::Key_Return);
  w.settle();
  ASSERT_EQ(w.sent("searchStickerSets").size(), 1u);
  EXPECT_EQ(w.sent("searchInstalledStickerSets").at(0)["query"], "cats");
  EXPECT_EQ(w.ids(Tab::Trending), (std::vector<std::int64_t>{12, 41})) << "installed results first, once each";
  // Replaces "cats" with three spaces, so the text is not empty but holds nothing to search for.
  // The count of one below is still the request for "cats", and the list goes back to the trending
  // set 21.
  w.screen->searchField()->setText(QStringLiteral("   "));
  QTest::keyClick(w.screen->searchField(), Qt::Key_Return);
  w.settle();
  EXPECT_EQ(w.sent("searchStickerSets").size(), 1u) << "no request for a blank search";
  EXPECT_FALSE(w.screen->searching());
  EXPECT_EQ(w.ids(Tab::Trending), (std::vector<std::int64_t>{21}));
}

// An empty answer is a result: the screen stays in its search state with no rows. A failed request
// is not one, so the screen leaves that state and shows the trending sets again. The test calls
// search() directly, without the field.
TEST(StickerSetsScreen, AnEmptySearchResultShowsAnEmptyListAndAFailureTheTrendingSets) {
  ScreenWindow w([](si::TdStandIn& s) {
    s.on("searchInstalledStickerSets").answer(setsJson({}));
    s.on("searchStickerSets").answer(setsJson({}));
  });
  w.open();
  spawn(w.screen->search(QStringLiteral("zzz")), "search");
  w.settle();
  EXPECT_TRUE(w.screen->searching());
  EXPECT_TRUE(w.ids(Tab::Trending).empty());
  // Only this request fails now, while the search among installed sets still answers with an empty
  // list. One failure of the two is enough to end the search.
  w.standIn().on("searchStickerSets").fail(500, "INTERNAL");
  spawn(w.screen->search(QStringLiteral("yyy")), "search");
  w.settle();
  EXPECT_FALSE(w.screen->searching());
  EXPECT_EQ(w.ids(Tab::Trending), (std::vector<std::int64_t>{21}));
}

// What the list view does on a drop: it moves the dragged row to the drop place (counted
// before the row was taken out).
bool drop(StickerSetListModel* model, int from, int before) { return model->moveRow({}, from, {}, before); }

TEST(StickerSetsScreen, DraggingTheFirstSetBelowTheLastSendsThatOrderOnceAndReloadsNothing) {
  ScreenWindow w([](si::TdStandIn& s) { s.on("reorderInstalledStickerSets").answer(si::ok()); });
  w.open();
  // Counted after the first load, so the later comparison with the same number shows that the drop
  // caused no reload.
  const std::size_t loads = w.sent("getInstalledStickerSets").size();
  // The drop place is counted with the dragged row still in the list, so 3 means after the last of
  // three rows: 11, 12, 13 becomes 12, 13, 11.
  ASSERT_TRUE(drop(w.model(Tab::Mine), 0, 3));
  // Checked before settle(), so this order comes from the model's own move and does not wait for
  // TDLib to answer.
  EXPECT_EQ(w.ids(Tab::Mine), (std::vector<std::int64_t>{12, 13, 11})) << "shown at once";
  w.settle();
  const auto sent = w.sent("reorderInstalledStickerSets");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["sticker_set_ids"], (Json{"12", "13", "11"}));
  EXPECT_EQ(sent[0]["sticker_type"]["@type"], "stickerTypeRegular");
  EXPECT_EQ(w.sent("getInstalledStickerSets").size(), loads);
  // A drop on the row's own place sends nothing.
  EXPECT_TRUE(drop(w.model(Tab::Mine), 1, 1));
  // Before row 2 is also where row 1 already stands, since taking row 1 out shifts the place down
  // to 1. The model still accepts both drops, but the count of requests stays at one.
  EXPECT_TRUE(drop(w.model(Tab::Mine), 1, 2));
  w.settle();
  EXPECT_EQ(w.sent("reorderInstalledStickerSets").size(), 1u);
}

TEST(StickerSetsScreen, ADropAfterAReloadSendsTheListAsShownNotTheOneTheDragStartedOn) {
  ScreenWindow w([](si::TdStandIn& s) { s.on("reorderInstalledStickerSets").answer(si::ok()); });
  w.open();
  // The drag starts on 11, 12, 13; a reload meanwhile brings a fourth set.
  w.standIn().on("getInstalledStickerSets").answer(setsJson(installed({11, 12, 13, 14})));
  spawn(w.screen->reload(), "reload");
  w.settle();
  ASSERT_EQ(w.ids(Tab::Mine), (std::vector<std::int64_t>{11, 12, 13, 14}));
  // Place 4 is the end of the reloaded list, so 11 lands behind 14. An order built from the three
  // ids known when the drag began would lack 14.
  ASSERT_TRUE(drop(w.model(Tab::Mine), 0, 4));
  w.settle();
  const auto sent = w.sent("reorderInstalledStickerSets");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["sticker_set_ids"], (Json{"12", "13", "14", "11"})) << "no set left out";
}

// Moving row 2 before row 0 turns 11, 12, 13 into 13, 11, 12. The failure shows up as a toast, and
// the model does not go back to the old order.
TEST(StickerSetsScreen, AFailedReorderKeepsTheMovedOrder) {
  ScreenWindow w([](si::TdStandIn& s) { s.on("reorderInstalledStickerSets").fail(500, "INTERNAL"); });
  w.open();
  ASSERT_TRUE(drop(w.model(Tab::Mine), 2, 0));
  w.settle();
  EXPECT_EQ(w.ids(Tab::Mine), (std::vector<std::int64_t>{13, 11, 12}));
  EXPECT_FALSE(w.toast().isEmpty());
}

TEST(StickerSetsScreen, TheMenuArchivesOrRemovesAndTheListsReload) {
  struct Case {
    const char* action;
    bool archived;
  } cases[] = {{"archive", true}, {"remove", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // A new window for each case, so the requests counted below belong to this case alone and set
    // 12 is installed again.
    ScreenWindow w;
    w.standIn().on("changeStickerSet").answer(si::ok());
    w.open();
    // The caller owns the menu that menuFor() returns. Row 1 of 11, 12, 13 is set 12, the id
    // expected in the request.
    std::unique_ptr<QMenu> menu(w.screen->menuFor(w.model(Tab::Mine)->setAt(1)));
    QStringList codes;
    for (QAction* a : menu->actions()) codes.append(a->objectName());
    EXPECT_EQ(codes, (QStringList{QStringLiteral("archive"), QStringLiteral("remove")}));
    // Entries 48 px high under the application's style.
    applyTheme(buildTheme(Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false), w.window.get());
    // The menu is never popped up here, so it is polished and sized by hand before the places of
    // its entries are read.
    menu->ensurePolished();
    menu->adjustSize();
    for (QAction* a : menu->actions()) EXPECT_EQ(menu->actionGeometry(a).height(), 48) << a->objectName().toStdString();
    // TDLib's lists after the change.
    w.standIn().on("getInstalledStickerSets").answer(setsJson(installed({11, 13})));
    if (c.archived) w.standIn().on("getArchivedStickerSets").answer(setsJson({{.id = 12, .archived = true}}));
    for (QAction* a : menu->actions()) {
      if (a->objectName() == QLatin1String(c.action)) a->trigger();
    }
    w.settle();
    const auto sent = w.sent("changeStickerSet");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["set_id"], "12");
    // Both actions take the set out of use, so is_installed is false either way. Only is_archived
    // tells archiving from removing.
    EXPECT_EQ(sent[0]["is_installed"], false);
    EXPECT_EQ(sent[0]["is_archived"], c.archived);
    EXPECT_EQ(w.ids(Tab::Mine), (std::vector<std::int64_t>{11, 13}));
    EXPECT_EQ(w.ids(Tab::Archived), c.archived ? std::vector<std::int64_t>{12} : std::vector<std::int64_t>{});
  }
}

TEST(StickerSetsScreen, AFailedAddStillReloads) {
  ScreenWindow w;
  w.standIn().on("changeStickerSet").fail(400, "STICKERSET_INVALID");
  w.open();
  const std::size_t loads = w.sent("getInstalledStickerSets").size();
  spawn(w.screen->setState(w.model(Tab::Trending)->setAt(0), true), "add");
  w.settle();
  ASSERT_EQ(w.sent("changeStickerSet").size(), 1u);
  EXPECT_EQ(w.sent("changeStickerSet")[0]["is_installed"], true);
  // One request more than before the add: the reload runs once, even though the change was
  // refused.
  EXPECT_EQ(w.sent("getInstalledStickerSets").size(), loads + 1);
  EXPECT_FALSE(w.toast().isEmpty());
}

TEST(StickerSetsScreen, ARowOpensItsSheetAndTheListsReloadWhenItCloses) {
  ScreenWindow w;
  w.standIn().on("getStickerSet").answer(stickerSetJson({.id = 12, .installed = true}));
  w.open();
  const std::size_t loads = w.sent("getInstalledStickerSets").size();
  QListView* list = w.screen->list(Tab::Mine);
  const QRect row = list->visualRect(w.model(Tab::Mine)->index(1));
  // Clicks a quarter of the way into the row, since the centre less a quarter of the width is at
  // 100 in a row 400 px wide. That keeps the click away from the control at the row's trailing
  // end.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center() - QPoint(row.width() / 4, 0));
  w.settle();
  auto* sheet = dynamic_cast<StickerSetSheet*>(w.top());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->setId(), 12);
  // Opening the sheet alone must not reload. The one extra request may come only after the pop
  // below.
  EXPECT_EQ(w.sent("getInstalledStickerSets").size(), loads);
  w.navigator->maybePop();
  w.settle();
  EXPECT_EQ(w.sent("getInstalledStickerSets").size(), loads + 1);
}

TEST(StickerSetsScreen, TheDestinationsOpenTheScreenAndTheSheet) {
  // Uses the plain window, because here the destination table builds the pages and the test checks
  // that it picks the right ones.
  StickersWindow w;
  w.standIn().on("getInstalledStickerSets").answer(setsJson({}));
  w.standIn().on("getArchivedStickerSets").answer(setsJson({}));
  w.standIn().on("getTrendingStickerSets").answer(trendingJson({}));
  w.standIn().on("getStickerSet").answer(stickerSetJson({.id = 7}));
  DestinationTable table;
  addStickerDestinations(table);
  const auto* screen = table.find(QString::fromLatin1(routes::stickers::Sets::kName));
  ASSERT_NE(screen, nullptr);
  // The screen has no modal options and so is an ordinary page, while the sheet must have them and
  // sit at the bottom.
  EXPECT_FALSE(screen->modal.has_value());
  const auto* sheet = table.find(QString::fromLatin1(routes::stickers::SetSheet::kName));
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->modal.has_value());
  EXPECT_EQ(sheet->modal->placement, OverlayOptions::Placement::Bottom);
  QWidget* page = table.makePage(*w.container, w.page, routes::stickers::Sets{});
  EXPECT_NE(dynamic_cast<StickerSetsScreen*>(page), nullptr);
  // This page was made but never pushed, so the test deletes it itself, while the window and its
  // container are still alive.
  delete page;
  QWidget* built = table.makePage(*w.container, w.page, routes::stickers::SetSheet{7});
  auto* setSheet = dynamic_cast<StickerSetSheet*>(built);
  ASSERT_NE(setSheet, nullptr);
  EXPECT_EQ(setSheet->setId(), 7);
  delete built;
}

// The trending tab is one column: the search field is its first row and scrolls away with the
// sets under it; a wheel over the sets scrolls the column.
TEST(StickerSetsScreen, TheSearchFieldIsTheTrendingColumnsFirstRow) {
  ScreenWindow w([](si::TdStandIn& s) {
    std::vector<SetSpec> many;
    // Ids 100 to 129: enough rows to make the column taller than the 800 px window, without which
    // nothing could scroll.
    for (int i = 0; i < 30; ++i) many.push_back({.id = 100 + i, .title = "Trend " + std::to_string(i)});
    s.on("getTrendingStickerSets").answer(trendingJson(many));
  });
  w.open();
  w.screen->tabs()->setCurrentIndex(Tab::Trending);
  w.settle();
  auto* column = w.screen->findChild<QScrollArea*>(QStringLiteral("trending_column"));
  ASSERT_NE(column, nullptr);
  QLineEdit* field = w.screen->searchField();
  QListView* list = w.screen->list(Tab::Trending);
  // Gives a widget's top in the coordinates of the column's viewport, so it turns negative once
  // the widget has scrolled above the visible part.
  const auto top = [&](QWidget* widget) { return widget->mapTo(column->viewport(), QPoint(0, 0)).y(); };
  EXPECT_GE(top(field), 0);
  EXPECT_LT(top(field), top(list)) << "the field above the first set";
  // At its full height the list has nothing to scroll by itself, which leaves the scrolling to the
  // column around it.
  EXPECT_EQ(list->height(), 30 * list->sizeHintForRow(0)) << "the list as tall as its rows";

  // A wheel notch is 120 units, so this is five notches down. The pointer is 40 px below the top
  // of the list, over a set and not over the search field.
  QWheelEvent wheel(QPointF(list->width() / 2.0, 40), list->mapToGlobal(QPointF(list->width() / 2.0, 40)), QPoint(),
                    QPoint(0, -120 * 5), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // Sent to the list's viewport, where a real wheel event would arrive, so the test fails if the
  // list keeps the event to itself.
  QApplication::sendEvent(list->viewport(), &wheel);
  w.settle();
  EXPECT_GT(column->verticalScrollBar()->value(), 0) << "the wheel over the sets scrolls the column";
  column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
  w.settle();
  EXPECT_LT(top(field) + field->height(), 0) << "the field scrolled away with the sets";
  // visualRect() counts from the top of the list, so the list's own offset, negative by now, is
  // added. With rows of 70 px, row 29 ends at 2099, and a list top at -1400 puts that at 699 in
  // the column.
  const QRect lastRow = list->visualRect(w.model(Tab::Trending)->index(29));
  EXPECT_LE(top(list) + lastRow.bottom(), column->viewport()->height()) << "the last set in view";
}

}  // namespace
}  // namespace norvel::testing
