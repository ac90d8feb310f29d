#include "app/features/gifts/gift_collections_screen.h"
#include "app/features/gifts/gift_labels.h"
#include "gifts_window.h"

#include <QListView>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

struct CollectionsWindow : GiftsWindow {
  GiftCollectionsScreen* page = nullptr;
  CollectionsWindow(const std::function<void(si::TdStandIn&)>& script, std::optional<std::string> giftToAdd = {})
      : GiftsWindow({}, script) {
    // The container and navigator come from the GiftsWindow base, which is built first with the
    // script, so they exist by the time the page is made.
    page = push(new GiftCollectionsScreen(*container, navigator, kMe, std::move(giftToAdd)));
  }
  // Returns a shared pointer, so the collection a caller holds outlives a reload that replaces the
  // rows.
  std::shared_ptr<const td_api::GiftCollection> at(int row) const { return page->model()->rowAt(row).collection; }
  std::vector<std::int64_t> shown() const {
    std::vector<std::int64_t> ids;
    for (const auto& row : page->model()->rows()) ids.push_back(row.id);
    return ids;
  }
};

// The answer is fixed: a reload lists the same two collections in the same order, whatever was
// renamed, moved or deleted, so rows 0 and 1 stand for ids 1 and 2.
void serveTwo(si::TdStandIn& s) {
  s.on("getGiftCollections")
      .answer(gj::collections({gj::collection(1, "Favourites", 5), gj::collection(2, "Rare", 2)}));
}

TEST(GiftCollections, NoneShowNothingHere) {
  CollectionsWindow w([](si::TdStandIn& s) { s.on("getGiftCollections").answer(gj::collections({})); });
  EXPECT_TRUE(w.page->emptyView()->isVisibleTo(w.page));
  EXPECT_EQ(w.last("getGiftCollections")["owner_id"]["user_id"], GiftsWindow::kMe);
}

TEST(GiftCollections, ARenameToBlanksSendsNothingAndAGoodOneIsTrimmed) {
  CollectionsWindow w([](si::TdStandIn& s) {
    serveTwo(s);
    s.on("setGiftCollectionName").answer(gj::collection(1, "Best", 5));
  });
  w.run(w.page->runMenu(w.at(0), "rename"));
  w.answerPrompt("   ");
  EXPECT_EQ(w.sent("setGiftCollectionName"), 0u);
  // The one load is that of opening the screen; the good rename below adds the reload that makes
  // it two.
  EXPECT_EQ(w.sent("getGiftCollections"), 1u) << "and no reload";
  w.run(w.page->runMenu(w.at(0), "rename"));
  w.answerPrompt("  Best ");
  EXPECT_EQ(w.last("setGiftCollectionName")["name"], "Best");
  EXPECT_EQ(w.last("setGiftCollectionName")["collection_id"], 1);
  EXPECT_EQ(w.sent("getGiftCollections"), 2u);
}

TEST(GiftCollections, TopSendsTheOrderAndAFailedReorderKeepsTheShownOne) {
  CollectionsWindow w([](si::TdStandIn& s) {
    serveTwo(s);
    s.on("reorderGiftCollections").fail(400, "COLLECTIONS_REORDER_FAILED");
    // This later rule goes before the failure above but holds for one request, so the first
    // reorder succeeds and the second gets the error.
    s.on("reorderGiftCollections").answer(si::ok()).once();
  });
  w.run(w.page->runMenu(w.at(0), "top"));
  EXPECT_EQ(w.last("reorderGiftCollections")["collection_ids"], Json::array({1, 2})) << "the first stays first";
  w.run(w.page->runMenu(w.at(1), "top"));
  // Moving id 2 to the front of {1, 2} gives {2, 1}; the whole order is sent, not just the moved
  // id.
  EXPECT_EQ(w.last("reorderGiftCollections")["collection_ids"], Json::array({2, 1}));
  EXPECT_FALSE(w.toast().isEmpty());
  EXPECT_EQ(w.shown(), (std::vector<std::int64_t>{1, 2})) << "the order the network kept";
}

TEST(GiftCollections, DeletingAsksAndThePickerAddsTheGift) {
  CollectionsWindow w(
      [](si::TdStandIn& s) {
        serveTwo(s);
        s.on("deleteGiftCollection").answer(si::ok());
        s.on("addGiftCollectionGifts").answer(gj::collection(2, "Rare", 3));
        s.on("createGiftCollection").answer(gj::collection(3, "New", 1));
      },
      std::string("rg7"));
  w.run(w.page->runMenu(w.at(1), "delete"));
  w.answerDialog(false);
  EXPECT_EQ(w.sent("deleteGiftCollection"), 0u);
  w.run(w.page->runMenu(w.at(1), "delete"));
  w.answerDialog(true);
  EXPECT_EQ(w.last("deleteGiftCollection")["collection_id"], 2);

  // The window was opened with "rg7" to add, so a tap puts that gift into the collection. Row 1
  // can still be tapped after the delete because the script goes on listing both.
  w.run(w.page->tap(w.at(1)));
  EXPECT_EQ(w.last("addGiftCollectionGifts")["received_gift_ids"], Json::array({"rg7"}));
  EXPECT_EQ(w.toast(), GiftsWindow::t(u"done"));
  EXPECT_EQ(w.navigator->top(), w.page) << "the picker stays open";

  w.run(w.page->create());
  w.answerPrompt(" New ");
  EXPECT_EQ(w.last("createGiftCollection")["name"], "New");
  EXPECT_EQ(w.last("createGiftCollection")["received_gift_ids"], Json::array({"rg7"}));
}

TEST(CollectionGifts, TopAndRemoveNameTheGifts) {
  GiftsWindow w({}, [](si::TdStandIn& s) {
    s.on("getReceivedGifts")
        .answer(gj::receivedGifts(
            {gj::receivedGift({.id = "a"}), gj::receivedGift({.id = "b"}), gj::receivedGift({.id = "c"})}));
    s.on("reorderGiftCollectionGifts").answer(gj::collection(4, "Mine", 3));
    s.on("removeGiftCollectionGifts").answer(gj::collection(4, "Mine", 2));
  });
  auto collection = std::make_shared<const td_api::GiftCollection>(4, "Mine", nullptr, 3);
  auto* page = w.push(new CollectionGiftsScreen(*w.container, w.navigator, GiftsWindow::kMe, collection));
  EXPECT_EQ(w.last("getReceivedGifts")["collection_id"], 4);
  ASSERT_EQ(page->gifts().size(), 3u);
  w.run(page->runMenu(page->gifts()[2], "top"));
  EXPECT_EQ(w.last("reorderGiftCollectionGifts")["received_gift_ids"], Json::array({"c", "a", "b"}));
  // The reload after the reorder serves a, b, c again, so index 1 is "b" here and not "a", as it
  // would be in the order just sent.
  w.run(page->runMenu(page->gifts()[1], "remove"));
  EXPECT_EQ(w.last("removeGiftCollectionGifts")["received_gift_ids"], Json::array({"b"}));
  // One load on opening, one after the reorder and one after the removal.
  EXPECT_EQ(w.sent("getReceivedGifts"), 3u);
}

}  // namespace
}  // namespace norvel::testing
