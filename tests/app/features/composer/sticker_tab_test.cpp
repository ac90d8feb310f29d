// The media panel's stickers tab against the stand-in: which section it opens on, sets loaded
// once, searches whose answers come late, and the sticker menu.
#include "app/features/composer/sticker_tab.h"

#include "app/features/composer/media_panel.h"
#include "app/features/composer/panel_grid.h"
#include "app/features/messages/media_host.h"
#include "composer_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace norvel::testing::sticker_tab_test {
namespace {

Json fileJson(std::int32_t id) { return si::file({.id = id, .size = 1000, .remoteId = "remote" + std::to_string(id)}); }

// The file inside gets id 1000 + id, so a sent sticker can be told by its file: sticker 101
// carries file 1101. A setId of 0 stands for a sticker that belongs to no set.
Json stickerJson(std::int64_t id, std::int64_t setId, const std::string& emoji = "🙂") {
  return {{"@type", "sticker"},
          {"id", id},
          {"set_id", setId},
          {"width", 512},
          {"height", 512},
          {"emoji", emoji},
          {"format", {{"@type", "stickerFormatWebp"}}},
          {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
          {"thumbnail", nullptr},
          {"sticker", fileJson(std::int32_t(1000 + id))}};
}

Json stickers(const std::vector<Json>& list) { return {{"@type", "stickers"}, {"stickers", list}}; }

// The size is fixed at 3 whatever the covers are, so tests should count stickers from the
// stickerSet answer and not from here.
Json setInfo(std::int64_t id, const std::string& title, std::vector<Json> covers = {}) {
  return {{"@type", "stickerSetInfo"},
          {"id", std::to_string(id)},
          {"title", title},
          {"name", "set" + std::to_string(id)},
          {"thumbnail", nullptr},
          {"thumbnail_outline", nullptr},
          {"is_owned", false},
          {"is_installed", true},
          {"is_archived", false},
          {"is_official", false},
          {"sticker_type", {{"@type", "stickerTypeRegular"}}},
          {"needs_repainting", false},
          {"is_allowed_as_chat_emoji_status", false},
          {"is_viewed", true},
          {"size", 3},
          {"covers", covers}};
}

Json stickerSet(std::int64_t id, std::vector<Json> list) {
  return {{"@type", "stickerSet"},
          {"id", std::to_string(id)},
          {"title", "Set"},
          {"name", "set" + std::to_string(id)},
          {"thumbnail", nullptr},
          {"thumbnail_outline", nullptr},
          {"is_owned", false},
          {"is_installed", true},
          {"is_archived", false},
          {"is_official", false},
          {"sticker_type", {{"@type", "stickerTypeRegular"}}},
          {"needs_repainting", false},
          {"is_allowed_as_chat_emoji_status", false},
          {"is_viewed", true},
          {"stickers", list},
          {"emojis", Json::array()}};
}

// Filled by position in the tests, so the order of the three lists matters: recent, favorites,
// sets.
struct Account {
  std::vector<Json> recent, favorites, sets;
};

struct StickerWindow : ComposerWindow {
  std::int64_t chat = 0;
  // The answers are scripted before open(), so nothing the window or the tab asks for can run
  // ahead of them. A test that needs another answer sets it after construction and before the step
  // that sends the request.
  explicit StickerWindow(const Account& account) {
    chat = pickChat("chatTypeBasicGroup");
    script(account);
    td.standIn()
        .on("getEmojiCategories")
        .answer({{"@type", "emojiCategories"},
                 {"categories",
                  {{{"@type", "emojiCategory"},
                    {"name", "Love"},
                    {"icon", stickerJson(90, 0, "❤️")},
                    {"source", {{"@type", "emojiCategorySourceSearch"}, {"emojis", {"❤️", "💕"}}}},
                    {"is_greeting", false}},
                   {{"@type", "emojiCategory"},
                    {"name", "Premium"},
                    {"icon", stickerJson(91, 0)},
                    {"source", {{"@type", "emojiCategorySourcePremium"}}},
                    {"is_greeting", false}}}}});
    // Has no condition on the set id, so a request for any set gets these three stickers of set
    // 11. Tests that open another set hold the request and reply themselves.
    td.standIn()
        .on("getStickerSet")
        .answer(stickerSet(11, {stickerJson(1, 11), stickerJson(2, 11), stickerJson(3, 11)}));
    acceptSends(chat);
    open(chat);
  }
  // Can be called again in the middle of a test: the new answers take over from the old ones, and
  // the next load sees the changed account.
  void script(const Account& account) {
    td.standIn().on("getRecentStickers").answer(stickers(account.recent));
    td.standIn().on("getFavoriteStickers").answer(stickers(account.favorites));
    td.standIn()
        .on("getInstalledStickerSets")
        .answer({{"@type", "stickerSets"}, {"total_count", account.sets.size()}, {"sets", account.sets}});
  }
  // Shows the panel first and only then switches to the stickers tab, settling after each step.
  // The cast is unchecked, and a missing view stays null, which is why callers assert on the
  // result.
  StickerTab* openTab() {
    composer->setPanelShown(true);
    quiet();
    MediaPanel* panel = composer->mediaPanel();
    panel->setCurrent(MediaPanel::Tab::Stickers);
    quiet();
    return static_cast<StickerTab*>(panel->view(MediaPanel::Tab::Stickers));
  }
  // Counts from the first request of the window's life, not since the last call. To check for a
  // new request, take the count before the action and compare it with the count after.
  int count(const std::string& type) const { return int(td.standIn().requests(0, type).size()); }
  // Null is a real answer here: the tests use it to show that a section, such as favourites, has
  // no entry.
  QWidget* entry(StickerTab* tab, std::int64_t section) const {
    for (const auto& e : tab->entries()) {
      if (e.section == section) return e.view;
    }
    return nullptr;
  }
  QWidget* entryNamed(StickerTab* tab, const char* name) const {
    for (const auto& e : tab->entries()) {
      if (e.view->objectName() == QLatin1String(name)) return e.view;
    }
    return nullptr;
  }
  // A default `at` means the widget's centre. QPoint(0, 0) counts as null too, so the top-left
  // pixel cannot be clicked through this helper. A failed assertion leaves only this helper, and
  // the calling test runs on.
  void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, button, {}, at.isNull() ? widget->rect().center() : at);
    quiet();
  }
  // The entries of the open sticker menu, by code.
  QStringList menuCodes() const {
    QStringList codes;
    // Without an open modal there is no menu, so the list is empty instead of holding buttons of
    // the page below.
    if (!navigator->topIsModal()) return codes;
    for (QToolButton* b : navigator->top()->findChildren<QToolButton*>()) {
      // "menu_" has five characters, so mid(5) turns "menu_favorite" into "favorite". Comparing
      // the result with a whole list checks the order of the entries as well.
      if (b->objectName().startsWith(QLatin1String("menu_"))) codes.push_back(b->objectName().mid(5));
    }
    return codes;
  }
  // Expects the menu to be open already, and looks for the button in whatever page is on top.
  void chooseMenu(const QString& code) {
    QToolButton* button = navigator->top()->findChild<QToolButton*>(QStringLiteral("menu_") + code);
    ASSERT_NE(button, nullptr) << code.toStdString();
    button->click();
    quiet();
  }
};

TEST(StickerTab, OpensOnRecentElseFavouritesElseTheFirstSetElseAnEmptyRecent) {
  struct Case {
    const char* what;
    Account account;
    std::int64_t selected;
    int setRequests;
    bool nothingHere;
  };
  // Each row takes away the source that the row before it opened on. Only a set section has to
  // fetch its stickers, so setRequests is 1 just where the tab falls through to the first set.
  const Case cases[] = {
      {"recents", {{stickerJson(5, 11)}, {stickerJson(6, 0)}, {setInfo(11, "Cats")}}, StickerTab::kRecent, 0, false},
      {"no recents", {{}, {stickerJson(6, 0)}, {setInfo(11, "Cats")}}, StickerTab::kFavorites, 0, false},
      {"no favourites", {{}, {}, {setInfo(11, "Cats"), setInfo(12, "Dogs")}}, 11, 1, false},
      {"nothing", {{}, {}, {}}, StickerTab::kRecent, 0, true},
  };
  for (const Case& c : cases) {
    StickerWindow w(c.account);
    StickerTab* tab = w.openTab();
    ASSERT_NE(tab, nullptr) << c.what;
    EXPECT_TRUE(tab->loaded()) << c.what;
    EXPECT_EQ(tab->selected(), c.selected) << c.what;
    EXPECT_EQ(w.count("getStickerSet"), c.setRequests) << c.what;
    if (c.setRequests > 0) {
      // Two sets are installed in this case; asking for 11 and not 12 shows that the first one was
      // opened.
      EXPECT_EQ(int64Of(w.td.standIn().lastRequest("getStickerSet")->request["set_id"]), 11);
    }
    EXPECT_EQ(tab->nothingHere()->isVisibleTo(tab), c.nothingHere) << c.what;
    // The grid and the "nothing here" view take turns: exactly one of them is visible in each
    // case.
    EXPECT_EQ(tab->grid()->isVisibleTo(tab), !c.nothingHere) << c.what;
    EXPECT_EQ(w.entry(tab, StickerTab::kFavorites) != nullptr, !c.account.favorites.empty()) << c.what;
    EXPECT_EQ(w.count("getEmojiCategories"), 1) << c.what;
  }
}

TEST(StickerTab, ASetLoadsOnceShowsEmptyWhileLoadingAndKeepsItsStateAcrossTabs) {
  StickerWindow w({{stickerJson(5, 11)}, {}, {setInfo(11, "Cats"), setInfo(12, "Dogs")}});
  // Replaces the constructor's ready answer, so the set stays on its way until reply() below and
  // the loading state can be looked at.
  w.td.standIn().on("getStickerSet").hold();
  StickerTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->selected(), StickerTab::kRecent);
  EXPECT_EQ(tab->grid()->count(), 1);
  // Only search-by-emoji categories are offered.
  EXPECT_EQ(std::count_if(
                tab->entries().begin(), tab->entries().end(),
                [](const StickerTab::Entry& e) { return e.view->objectName() == QLatin1String("sticker_category"); }),
            1);

  w.click(w.entry(tab, 12));
  EXPECT_EQ(tab->selected(), 12);
  EXPECT_TRUE(tab->current().empty()) << "empty while the set is on its way";
  EXPECT_TRUE(tab->nothingHere()->isVisibleTo(tab));
  const auto held = w.td.standIn().requests(0, "getStickerSet");
  // One request in all also shows that opening on the recents fetched no set in advance.
  ASSERT_EQ(held.size(), 1u);
  w.td.standIn().reply(held[0], stickerSet(12, {stickerJson(7, 12), stickerJson(8, 12)}));
  w.quiet();
  EXPECT_EQ(tab->current().size(), 2u);
  EXPECT_EQ(tab->grid()->count(), 2);

  w.click(w.entry(tab, StickerTab::kRecent));
  w.click(w.entry(tab, 12));
  EXPECT_EQ(w.count("getStickerSet"), 1) << "a set is asked once";
  EXPECT_EQ(tab->current().size(), 2u);

  // Another tab and back: nothing is asked again and the section stays.
  const int sets = w.count("getInstalledStickerSets");
  w.composer->mediaPanel()->setCurrent(MediaPanel::Tab::Emoji);
  w.composer->mediaPanel()->setCurrent(MediaPanel::Tab::Stickers);
  w.quiet();
  // The same widget must come back. A view built anew would lose the selected section and the
  // loaded set.
  EXPECT_EQ(w.composer->mediaPanel()->view(MediaPanel::Tab::Stickers), tab);
  EXPECT_EQ(tab->selected(), 12);
  EXPECT_EQ(w.count("getInstalledStickerSets"), sets);
}

TEST(StickerTab, ATapSendsTheStickerAndOnlyCellsInViewFetchTheirFiles) {
  std::vector<Json> many;
  // Ids run from 100 to 299, far more stickers than fit in view, so fetching for all cells would
  // show up clearly in the count.
  for (int i = 0; i < 200; ++i) many.push_back(stickerJson(100 + i, 11));
  StickerWindow w({many, {}, {}});
  StickerTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  // Paints at once, so the files followed are counted after the visible cells have been drawn.
  tab->grid()->viewport()->repaint();
  w.quiet();
  const int followed = tab->host().filesFollowed();
  EXPECT_GT(followed, 0);
  EXPECT_LE(followed, int(tab->grid()->visibleRows().size()));
  // A fixed ceiling besides the visible rows: if visibleRows() itself grew to all 200, the check
  // above would still pass and this one would fail.
  EXPECT_LT(followed, 60) << "cells out of view ask for nothing";
  // Cell rectangles are in viewport coordinates, so the click goes to the viewport and not to the
  // grid.
  w.click(tab->grid()->viewport(), Qt::LeftButton, tab->grid()->cellRect(1).center());
  const auto sent = w.sent("sendMessage", w.chat);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["input_message_content"]["@type"], "inputMessageSticker");
  EXPECT_EQ(sent[0]["input_message_content"]["sticker"]["sticker"]["id"], 1101) << "the second cell's sticker";
}

TEST(StickerTab, ASearchAnswerAfterLeavingTheSearchIsDroppedAndACategorySearchesItsEmojis) {
  StickerWindow w({{stickerJson(5, 11)}, {}, {setInfo(11, "Cats")}});
  w.td.standIn().on("searchStickers").hold();
  w.td.standIn().on("getAllStickerEmojis").answer({{"@type", "emojis"}, {"emojis", {"😀", "😂"}}});
  StickerTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  w.click(w.entryNamed(tab, "sticker_category"));
  ASSERT_EQ(w.count("searchStickers"), 1);
  const Json request = w.td.standIn().lastRequest("searchStickers")->request;
  // The category's two emojis are joined into one string with no separator, and the query stays
  // empty.
  EXPECT_EQ(request["emojis"], "❤️💕");
  EXPECT_EQ(request["query"], "");
  EXPECT_EQ(request["input_language_codes"], Json::array({w.settings().localeCode.toStdString()}));
  EXPECT_EQ(request["limit"], 100);
  EXPECT_EQ(request["sticker_type"]["@type"], "stickerTypeRegular");
  EXPECT_EQ(tab->selected(), StickerTab::kSearch);

  w.click(w.entry(tab, StickerTab::kRecent));
  // The late answer holds two stickers while the recents hold one, so the size of current() tells
  // which of them is shown.
  w.td.standIn().reply(w.td.standIn().requests(0, "searchStickers")[0],
                       stickers({stickerJson(40, 0), stickerJson(41, 0)}));
  w.quiet();
  EXPECT_EQ(tab->selected(), StickerTab::kRecent) << "the chosen section stays";
  EXPECT_EQ(tab->current().size(), 1u);

  // Search mode: the emoji row is asked once, its emoji search, a typed query searches.
  w.click(tab->searchButton());
  EXPECT_TRUE(tab->searchMode());
  EXPECT_TRUE(tab->searchField()->isVisibleTo(tab));
  EXPECT_EQ(tab->stickerEmojis(), (QStringList{QString::fromUtf8("😀"), QString::fromUtf8("😂")}));
  const Json emojis = w.td.standIn().lastRequest("getAllStickerEmojis")->request;
  EXPECT_TRUE(emojis["return_only_main_emoji"].get<bool>());
  EXPECT_EQ(int64Of(emojis["chat_id"]), 0);
  // Leaves search mode and enters it again; the emoji row must come from the first answer, so the
  // count stays at 1.
  w.click(tab->searchButton());
  w.click(tab->searchButton());
  EXPECT_EQ(w.count("getAllStickerEmojis"), 1);
  tab->searchField()->setText(QStringLiteral("   "));
  QTest::keyClick(tab->searchField(), Qt::Key_Return);
  w.quiet();
  // The one request counted here is the category's search from before.
  EXPECT_EQ(w.count("searchStickers"), 1) << "a blank query searches nothing";
  tab->searchField()->setText(QStringLiteral("  cat "));
  QTest::keyClick(tab->searchField(), Qt::Key_Return);
  w.quiet();
  ASSERT_EQ(w.count("searchStickers"), 2);
  EXPECT_EQ(w.td.standIn().lastRequest("searchStickers")->request["query"], "cat");
  // Index 1 is the typed search; index 0 is the category's, which was answered above.
  w.td.standIn().reply(w.td.standIn().requests(0, "searchStickers")[1], stickers({stickerJson(42, 0)}));
  w.quiet();
  EXPECT_EQ(tab->current().size(), 1u);
  EXPECT_EQ(tab->selected(), StickerTab::kSearch);
}

TEST(StickerTab, TheMenuOffersWhatTheSectionAndTheStickerAllow) {
  // Sticker 5 is both recent and a favourite and has a set; sticker 6 has set id 0. Together they
  // cover the menu with and without the "set" entry.
  StickerWindow w({{stickerJson(5, 11), stickerJson(6, 0)}, {stickerJson(5, 11)}, {setInfo(11, "Cats")}});
  StickerTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->selected(), StickerTab::kRecent);
  w.click(tab->grid()->viewport(), Qt::RightButton, tab->grid()->cellRect(0).center());
  EXPECT_EQ(w.menuCodes(), (QStringList{"favorite", "set", "recent", "clear"}));
  // The menu is modal, so it has to be closed before the next cell can be clicked.
  w.navigator->maybePop();
  w.quiet();
  w.click(tab->grid()->viewport(), Qt::RightButton, tab->grid()->cellRect(1).center());
  EXPECT_EQ(w.menuCodes(), (QStringList{"favorite", "recent", "clear"})) << "no set for set id 0";
  w.navigator->maybePop();
  w.quiet();

  // In favourites: only the favourite toggle and the set.
  w.click(w.entry(tab, StickerTab::kFavorites));
  w.click(tab->grid()->viewport(), Qt::RightButton, tab->grid()->cellRect(0).center());
  EXPECT_EQ(w.menuCodes(), (QStringList{"favorite", "set"}));
  // Removing the last favourite: the tab loads again and the favourites entry goes.
  w.td.standIn().on("removeFavoriteSticker").answer({{"@type", "ok"}});
  w.script({{stickerJson(5, 11), stickerJson(6, 0)}, {}, {setInfo(11, "Cats")}});
  const int loads = w.count("getInstalledStickerSets");
  w.chooseMenu(QStringLiteral("favorite"));
  EXPECT_EQ(w.count("removeFavoriteSticker"), 1);
  EXPECT_EQ(w.count("getInstalledStickerSets"), loads + 1);
  EXPECT_EQ(w.entry(tab, StickerTab::kFavorites), nullptr);
}

TEST(StickerTab, ClearRecentIsOfferedOnlyForANonEmptyRecentAndAFailureIsShown) {
  StickerWindow w({{stickerJson(5, 11)}, {}, {setInfo(11, "Cats")}});
  w.td.standIn().on("clearRecentStickers").fail(400, "STICKERS_BUSY");
  StickerTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  w.click(tab->grid()->viewport(), Qt::RightButton, tab->grid()->cellRect(0).center());
  ASSERT_TRUE(w.menuCodes().contains(QStringLiteral("clear")));
  w.chooseMenu(QStringLiteral("clear"));
  EXPECT_EQ(w.count("clearRecentStickers"), 1);
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "guard shows the failure";
  // The failed request must not leave the tab in a loading state.
  EXPECT_TRUE(tab->loaded());
  // A set section never offers the recent entries.
  w.click(w.entry(tab, 11));
  // The cell clicked here comes from the constructor's answer for set 11.
  w.click(tab->grid()->viewport(), Qt::RightButton, tab->grid()->cellRect(0).center());
  EXPECT_FALSE(w.menuCodes().contains(QStringLiteral("recent")));
  EXPECT_FALSE(w.menuCodes().contains(QStringLiteral("clear")));
}

TEST(StickerTab, AFailedLoadShowsTheTabLoadedWithWhatItHas) {
  StickerWindow w({{}, {}, {}});
  w.td.standIn().on("getInstalledStickerSets").fail(500, "INTERNAL");
  StickerTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  // The tab must count as loaded although one of its requests failed; otherwise a single error
  // would keep it waiting.
  EXPECT_TRUE(tab->loaded());
  EXPECT_TRUE(tab->nothingHere()->isVisibleTo(tab));
}

// The grid's columns fill its width at every size, with its scroll bar shown or not: cells of
// at most maxCell, and at the end of the first row less room left than another cell would take.
TEST(PanelGridColumns, FillTheWidthAtEverySize) {
  struct Case {
    int maxCell;
    int width;
    int count;  // 200 rows need the scroll bar; 3 do not
  };
  // The widths include one just above a 130 cell and one below an 80 cell, where the cell has to
  // shrink to fit. The case with 3 cells runs without a scroll bar.
  for (const Case c : {Case{80, 404, 200}, Case{80, 1264, 200}, Case{130, 404, 200}, Case{130, 1250, 200},
                       Case{130, 131, 200}, Case{80, 60, 200}, Case{130, 404, 3}}) {
    SCOPED_TRACE(std::to_string(c.maxCell) + " at " + std::to_string(c.width) + ", " + std::to_string(c.count) +
                 " rows");
    PanelGrid grid(PanelGrid::Options{.maxCell = c.maxCell, .spacing = 4, .padding = 4});
    grid.resize(c.width + 8, 400);
    grid.show();
    grid.setCount(c.count);
    QApplication::processEvents();
    // Measured after the events have run, when the scroll bar has taken its share. The checks use
    // this width and not c.width.
    const int width = grid.viewport()->width();
    const int cell = grid.cellSize();
    EXPECT_LE(cell, c.maxCell);
    int inRow = 1;
    while (inRow < c.count && grid.cellRect(inRow).top() == grid.cellRect(0).top()) ++inRow;
    if (inRow == c.count) continue;  // one short row: nothing wraps
    // QRect::right() is the last pixel inside, hence the + 1. With a viewport of 300 and a last
    // cell ending at pixel 203, 96 are left; for cells of 100 that is below 104, so no further
    // column would fit.
    const int left = width - (grid.cellRect(inRow - 1).right() + 1);
    EXPECT_GE(left, 0);
    EXPECT_LT(left, cell + 4) << inRow << " columns of " << cell << " in " << width;
  }
}

}  // namespace
}  // namespace norvel::testing::sticker_tab_test
