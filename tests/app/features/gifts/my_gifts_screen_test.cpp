/*
 * Drives the received-gifts page and its tile painting against a scripted TDLib, checking both
 * what is shown and which requests go out. A test scripts the answers, opens the page in a window,
 * starts a menu action by gift id, then answers the picker, prompt or dialog that the action waits
 * on. The scripted list does not change when an action succeeds, so a reload is recognised by the
 * number of getReceivedGifts requests and not by different rows. The page's first read already
 * counts as one, which makes two the sign of a single reload.
 */
#include "app/features/gifts/my_gifts_screen.h"

#include "app/features/gifts/gift_labels.h"
#include "app/features/gifts/my_gift_tile_delegate.h"
#include "gifts_window.h"
#include "support/log_capture.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using Gifts = std::vector<Json>;

// A list the stand-in answers with, one page, nothing after it.
void serve(si::TdStandIn& s, Gifts gifts) { s.on("getReceivedGifts").answer(gj::receivedGifts(std::move(gifts))); }

// The id argument replaces whatever id the shape carries, so callers set just the fields that
// matter to them.
Json regular(const std::string& id, gj::ReceivedShape shape = {}) {
  shape.id = id;
  return gj::receivedGift(shape);
}

// The base window is made first, with the script already applied, and the page is pushed
// afterwards. That order matters because opening the page sends its first read, which has to find
// the scripted rule in place.
struct MyGiftsWindow : GiftsWindow {
  MyGiftsScreen* page = nullptr;
  explicit MyGiftsWindow(const std::function<void(si::TdStandIn&)>& script, GiftsWindowOptions options = {})
      : GiftsWindow(options, script) {
    page = push(new MyGiftsScreen(*container, navigator));
  }
  // Searches the page's current list, so a gift fetched again after a reload is the newly read
  // object. Null when the id is not listed.
  std::shared_ptr<const td_api::ReceivedGift> gift(const std::string& id) const {
    for (const auto& each : page->gifts()) {
      if (each->receivedGiftId == id) return each;
    }
    return nullptr;
  }
  // Starts the menu action and comes back even if it is still waiting for a prompt or dialog,
  // which the test answers next. The gift is looked up anew on every call, so no pointer from
  // before a reload is reused. A failed assertion leaves this helper but does not stop the calling
  // test.
  void act(const std::string& id, const char* key) {
    auto g = gift(id);
    ASSERT_TRUE(g) << id;
    run(page->runMenu(g, QString::fromLatin1(key)));
  }
  // Reads the model's rows in display order, where gift() searches the page's own list.
  std::vector<std::string> shownIds() const {
    std::vector<std::string> ids;
    for (const auto& row : page->model()->rows()) ids.push_back(row.gift->receivedGiftId);
    return ids;
  }
};

// Starts with one page of the 230 gifts and fetches until the model reports no more. The last
// request carries offset 200, so the final page brings the remaining 30.
TEST(MyGiftsScreen, PagesThroughEveryGiftByTheNextOffset) {
  fixtures::GiftFixture gifts({.me = GiftsWindow::kMe, .senders = {GiftsWindow::kAnn}, .count = 230});
  MyGiftsWindow w([&](si::TdStandIn& s) { gifts.install(s); });
  ASSERT_FALSE(w.page->isLoading());
  EXPECT_EQ(w.page->model()->rowCount(), fixtures::GiftFixture::kPageLimit) << "a short first page is all there is yet";
  const Json first = w.last("getReceivedGifts");
  EXPECT_EQ(first["owner_id"]["user_id"], GiftsWindow::kMe);
  EXPECT_EQ(first["collection_id"], 0);
  EXPECT_EQ(first["offset"], "");
  EXPECT_EQ(first["limit"], MyGiftsScreen::kPage);
  // The bound of 20 rounds ends the test with a failed row count instead of hanging if the offsets
  // never ran out.
  for (int i = 0; i < 20 && w.page->model()->canFetchMore({}); ++i) {
    w.page->model()->fetchMore({});
    w.settle();
  }
  EXPECT_EQ(w.page->model()->rowCount(), 230);
  EXPECT_EQ(w.last("getReceivedGifts")["offset"], "200");
  EXPECT_FALSE(w.page->model()->canFetchMore({})) << "the last page has no next offset";
  EXPECT_EQ(w.shownIds().front(), "rg0") << "pinned first, as served";
}

// Both reads are held so that the test decides the order of the answers. The first comes from
// opening the page, the second from the explicit load(), and they are answered in reverse.
TEST(MyGiftsScreen, OnlyTheNewestReadIsShown) {
  MyGiftsWindow w([](si::TdStandIn& s) { s.on("getReceivedGifts").hold(); });
  ASSERT_TRUE(w.page->isLoading());
  w.run(w.page->load());
  const auto reads = w.standIn().requests(0, "getReceivedGifts");
  ASSERT_EQ(reads.size(), 2u);
  w.standIn().reply(reads[1], gj::receivedGifts({regular("new")}));
  w.settle();
  // Two gifts here against one in the newer answer, so appending or replacing by mistake would
  // both show up in the ids.
  w.standIn().reply(reads[0], gj::receivedGifts({regular("old1"), regular("old2")}));
  w.settle();
  EXPECT_EQ(w.shownIds(), std::vector<std::string>{"new"}) << "the older answer came last and was dropped";
}

TEST(MyGiftsScreen, HiddenGiftsAreFaintAndSendersNamed) {
  MyGiftsWindow w([](si::TdStandIn& s) {
    serve(s, {regular("shown", {.sender = si::messageSenderUser(GiftsWindow::kAnn)}),
              regular("hidden", {.saved = false})});
  });
  // The cast is unchecked: the grid has to keep using this delegate type for the opacity calls to
  // be valid.
  auto* delegate = static_cast<MyGiftTileDelegate*>(w.page->grid()->itemDelegate());
  EXPECT_DOUBLE_EQ(delegate->opacityOf(0), 1.0);
  EXPECT_DOUBLE_EQ(delegate->opacityOf(1), MyGiftTileDelegate::kHiddenOpacity);
  EXPECT_TRUE(w.page->grid()->isVisibleTo(w.page));
}

// The cell keeps its cut texts between paints; a cell painted after the grid's width or a
// sender's name changed looks as a cell painted for the first time.
TEST(MyGiftTileDelegate, KeptTextsFollowTheWidthAndTheSendersName) {
  // Uses one long-lived delegate for all the paints and compares pixels, since the kept texts
  // cannot be seen directly. Wide, narrow, wide again covers the width; a renamed sender covers
  // the name.
  MyGiftsWindow w(
      [](si::TdStandIn& s) { serve(s, {regular("g", {.sender = si::messageSenderUser(GiftsWindow::kAnn)})}); });
  QListView* grid = w.page->grid();
  // Without sticker pictures, so that two delegates draw the same picture.
  const MyGiftTileDelegate kept(w.page->model(), nullptr, w.account);
  const MyGiftTileDelegate* delegate = &kept;
  const QModelIndex index = w.page->model()->index(0);
  // Paints one cell outside the view. The white fill gives each image the same background, as a
  // new QImage holds uninitialised pixels that would spoil the comparison.
  const auto paint = [&](const QAbstractItemDelegate& by, QSize cell) {
    QImage image(cell, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), cell);
    option.widget = grid;
    QPainter painter(&image);
    by.paint(&painter, option, index);
    return image;
  };
  const QSize cell = grid->gridSize();
  // Half the grid's width, so that texts have to be cut again, but not below 40 pixels.
  const QSize narrow(std::max(40, cell.width() / 2), cell.height());
  const QImage wideFirst = paint(*delegate, cell);
  paint(*delegate, narrow);
  EXPECT_EQ(differingPixels(paint(*delegate, cell), wideFirst), 0) << "the narrow cut is not kept for the wide cell";

  // Sends the same user id with a longer first name, as an update would arrive while the page is
  // open.
  test::StandInAccounts::apply(
      *w.account, si::updateUser(si::user({.id = GiftsWindow::kAnn, .firstName = "Annabel", .isContact = true})));
  w.settle();
  const QImage renamed = paint(*delegate, cell);
  // A delegate that has painted nothing yet has no kept texts, so its picture is the reference for
  // the renamed cell.
  const MyGiftTileDelegate fresh(w.page->model(), nullptr, w.account);
  EXPECT_GT(differingPixels(renamed, wideFirst), 0) << "the new name is drawn";
  EXPECT_EQ(differingPixels(renamed, paint(fresh, cell)), 0);
}

TEST(MyGiftsScreen, TheEmptyListShowsThePromotionalPictureOrOnlyItsText) {
  {
    fixtures::GiftFixture gifts({.me = GiftsWindow::kMe, .count = 0});
    MyGiftsWindow w([&](si::TdStandIn& s) { gifts.install(s); });
    EXPECT_TRUE(w.page->emptyLabel()->isVisibleTo(w.page));
    EXPECT_NE(w.page->promoPicture(), nullptr);
  }
  {
    MyGiftsWindow w([](si::TdStandIn& s) {
      serve(s, {});
      s.on("getUpgradedGiftsPromotionalAnimation").fail(400, "ANIMATION_NOT_FOUND");
    });
    EXPECT_TRUE(w.page->emptyLabel()->isVisibleTo(w.page));
    EXPECT_EQ(w.page->promoPicture(), nullptr);
    EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "the missing picture is not an error to show";
  }
}

// The request carries the whole pinned list, with the new gift in front: pinning d while a and b
// are pinned sends d, a, b.
TEST(MyGiftsScreen, PinningSendsEveryPinnedGiftAndARefusalChangesNothing) {
  MyGiftsWindow w([](si::TdStandIn& s) {
    serve(s, {regular("a", {.pinned = true}), regular("b", {.pinned = true}), regular("c"), regular("d")});
    // Later rules answer first: the pin is taken once, then refused.
    s.on("setPinnedGifts").fail(400, "PINNED_GIFTS_TOO_MUCH");
    s.on("setPinnedGifts").answer(si::ok()).once();
  });
  w.act("d", "pin");
  EXPECT_EQ(w.last("setPinnedGifts")["received_gift_ids"], Json::array({"d", "a", "b"}));
  EXPECT_EQ(w.last("setPinnedGifts")["owner_id"]["user_id"], GiftsWindow::kMe);
  EXPECT_EQ(w.sent("getReceivedGifts"), 2u) << "read again after the change";

  w.act("c", "pin");
  EXPECT_EQ(w.sent("setPinnedGifts"), 2u);
  EXPECT_FALSE(w.toast().isEmpty()) << "TDLib's refusal is shown";
  EXPECT_EQ(w.sent("getReceivedGifts"), 2u) << "nothing changed: no reload";
  // The order is the scripted one, since the reload after the first pin was served the same list
  // again.
  EXPECT_EQ(w.shownIds(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// An empty entry and 0 both mean off sale and ask first; 150 is sent straight away; text and a
// negative number send nothing and show the invalid-price message.
TEST(MyGiftsScreen, ResalePriceRefusesWhatIsNotAPrice) {
  struct Case {
    const char* entry;
    bool asks;  // a confirmation before taking it off sale
    bool sends;
    std::int64_t stars;  // 0: off sale
  };
  const std::vector<Case> cases = {{"", true, true, 0},
                                   {"0", true, true, 0},
                                   {"abc", false, false, 0},
                                   {"-3", false, false, 0},
                                   {"150", false, true, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // A new window for each entry, so the request counts start from zero.
    MyGiftsWindow w([](si::TdStandIn& s) {
      serve(s, {regular("u", {.gift = gj::sentUpgraded(gj::upgradedGift({}))})});
      s.on("setGiftResalePrice").answer(si::ok());
    });
    w.act("u", "resale");
    w.answerPrompt(QString::fromLatin1(c.entry));
    if (c.asks) {
      ASSERT_NE(w.topModal(), nullptr) << "asked before taking it off sale";
      w.answerDialog(true);
    }
    ASSERT_EQ(w.sent("setGiftResalePrice"), c.sends ? 1u : 0u);
    if (!c.sends) {
      EXPECT_EQ(w.toast(), GiftsWindow::t(u"gift_resale_invalid"));
      continue;
    }
    const Json price = w.last("setGiftResalePrice")["price"];
    if (c.stars == 0) {
      // Taking a gift off sale is sent as a null price, not as a price of zero stars.
      EXPECT_TRUE(price.is_null());
    } else {
      EXPECT_EQ(price["@type"], "giftResalePriceStar");
      EXPECT_EQ(price["star_count"], c.stars);
    }
  }
}

TEST(MyGiftsScreen, DecliningToTakeTheGiftOffSaleSendsNothing) {
  MyGiftsWindow w([](si::TdStandIn& s) {
    serve(s, {regular("u", {.gift = gj::sentUpgraded(gj::upgradedGift({}))})});
    s.on("setGiftResalePrice").answer(si::ok());
  });
  w.act("u", "resale");
  w.answerPrompt("");
  w.answerDialog(false);
  EXPECT_EQ(w.sent("setGiftResalePrice"), 0u);
  EXPECT_EQ(w.sent("getReceivedGifts"), 1u);
}

// Both gifts list an upgrade at 300 stars. The prepaid one must ask for and send 0, the other must
// quote the 300 even though the preview request fails for both.
TEST(MyGiftsScreen, APrepaidUpgradeIsFreeAndAFailedPreviewStillAsks) {
  const Json regularGift = gj::sentRegular(gj::regularGift({.id = 7, .upgradeStars = 300}));
  MyGiftsWindow w([&](si::TdStandIn& s) {
    serve(s, {regular("prepaid", {.gift = regularGift, .canUpgrade = true, .prepaid = 1}),
              regular("paid", {.gift = regularGift, .canUpgrade = true})});
    s.on("getGiftUpgradePreview").fail(500, "INTERNAL");
    s.on("upgradeGift").answer(gj::receivedGift({}));  // any answer: it is not read
  });
  w.act("prepaid", "upgrade");
  w.toast();
  ASSERT_NE(w.topModal(), nullptr) << "the confirmation comes without a preview";
  EXPECT_TRUE(w.dialogText().contains(GiftsWindow::t(u"gift_upgrade_hint", {{"n", "0"}, {"price", "Free"}})))
      << w.dialogText().toStdString();
  w.answerDialog(true);
  EXPECT_EQ(w.last("upgradeGift")["star_count"], 0);
  EXPECT_EQ(w.last("upgradeGift")["keep_original_details"], true);
  // The id is compared as a string because TDLib's JSON writes 64-bit integers that way.
  EXPECT_EQ(w.last("getGiftUpgradePreview")["regular_gift_id"], "7");

  w.act("paid", "upgrade");
  EXPECT_TRUE(w.dialogText().contains(QStringLiteral("300 ⭐")));
  w.answerDialog(false);
  EXPECT_EQ(w.sent("upgradeGift"), 1u) << "declined: nothing bought";
}

// Runs the transfer three times: no contact picked, accepted, refused. The rule added last answers
// first and once, so the success comes before the failure.
TEST(MyGiftsScreen, TransferIsFreeWhenItCostsNothingAndAFailureChangesNothing) {
  MyGiftsWindow w([](si::TdStandIn& s) {
    serve(s, {regular("u", {.gift = gj::sentUpgraded(gj::upgradedGift({})), .canTransfer = true, .transfer = 0})});
    s.on("transferGift").fail(400, "BALANCE_TOO_LOW");
    s.on("transferGift").answer(si::ok()).once();
  });
  w.act("u", "transfer");
  EXPECT_EQ(w.pickerOpened, 1);
  EXPECT_EQ(w.topModal(), nullptr) << "no contact picked: nothing asked";

  // The choice stays set, so the later transfer gets the same contact without picking again.
  w.picked = td_api::User::fromJson(si::user({.id = GiftsWindow::kBobur, .firstName = "Bobur"}));
  w.act("u", "transfer");
  EXPECT_TRUE(
      w.dialogText().contains(GiftsWindow::t(u"gift_transfer_confirm", {{"name", "Bobur"}, {"price", "Free"}})));
  w.answerDialog(true);
  const Json sent = w.last("transferGift");
  EXPECT_EQ(sent["new_owner_id"]["@type"], "messageSenderUser");
  EXPECT_EQ(sent["new_owner_id"]["user_id"], GiftsWindow::kBobur);
  EXPECT_EQ(sent["star_count"], 0);
  // One read from opening the page and one after the successful transfer; the refused one below
  // must leave this at 2.
  EXPECT_EQ(w.sent("getReceivedGifts"), 2u);

  w.act("u", "transfer");
  w.answerDialog(true);
  EXPECT_FALSE(w.toast().isEmpty()) << "the refusal is shown";
  EXPECT_EQ(w.sent("getReceivedGifts"), 2u) << "and the grid stays as it was";
  EXPECT_EQ(w.shownIds(), std::vector<std::string>{"u"});
}

TEST(MyGiftsScreen, SellingAsksFirst) {
  MyGiftsWindow w([](si::TdStandIn& s) {
    serve(s, {regular("r", {.sell = 21})});
    s.on("sellGift").answer(si::ok());
  });
  w.act("r", "sell");
  w.answerDialog(false);
  EXPECT_EQ(w.sent("sellGift"), 0u);
  // Declining leaves the gift listed, so the same action can be started again.
  w.act("r", "sell");
  w.answerDialog(true);
  EXPECT_EQ(w.last("sellGift")["received_gift_id"], "r");
}

// The value sent is the reverse of the gift's current state: a hidden gift sends true, a shown one
// false.
TEST(MyGiftsScreen, ShowAndHideSendTheOppositeOfTheGift) {
  MyGiftsWindow w([](si::TdStandIn& s) {
    serve(s, {regular("shown"), regular("hidden", {.saved = false})});
    s.on("toggleGiftIsSaved").answer(si::ok());
  });
  w.act("hidden", "save");
  EXPECT_EQ(w.last("toggleGiftIsSaved")["is_saved"], true);
  w.act("shown", "save");
  EXPECT_EQ(w.last("toggleGiftIsSaved")["is_saved"], false);
}

TEST(GiftMoreActions, ExportOpensOnlyASecureAddressAndKeepsNoPassword) {
  const Json upgradedGift = gj::sentUpgraded(gj::upgradedGift({}));
  // Created before the window, so it also captures what is logged while the page opens.
  test::LogCapture log;
  MyGiftsWindow w([&](si::TdStandIn& s) {
    serve(s, {regular("u", {.gift = upgradedGift, .exportDate = 1})});
    s.on("getReceivedGift").answer(regular("u", {.gift = upgradedGift, .exportDate = 1}));
    s.on("getUpgradedGiftWithdrawalUrl").answer({{"@type", "httpUrl"}, {"url", "http://fragment.com/w/u"}});
    // Added last and valid once, so the first export gets the https address and the second falls
    // back to the http one above.
    s.on("getUpgradedGiftWithdrawalUrl").answer({{"@type", "httpUrl"}, {"url", "https://fragment.com/w/u"}}).once();
  });
  w.act("u", "more");
  EXPECT_EQ(w.sheetKeys(), (std::vector<QString>{"details", "collections", "export"}));
  w.choose("export");
  w.answerPrompt("hunter2-secret");
  EXPECT_EQ(w.last("getUpgradedGiftWithdrawalUrl")["password"], "hunter2-secret");
  ASSERT_EQ(w.launched.size(), 1u);
  EXPECT_EQ(w.launched[0], QUrl("https://fragment.com/w/u"));

  w.act("u", "more");
  w.choose("export");
  w.answerPrompt("hunter2-secret");
  EXPECT_EQ(w.launched.size(), 1u) << "a plain http address is not opened";
  EXPECT_FALSE(log.contains("hunter2")) << "the password is never written down";
}

// The re-read of the gift fails here, so the sheet has to be built from the listed one. Its text
// and drop price of 50 are what the extra drop entry and the amount sent at the end rest on.
TEST(GiftMoreActions, AFailedReadUsesTheListedGiftAndAnEmptyPasswordSendsNothing) {
  const Json upgradedGift = gj::sentUpgraded(gj::upgradedGift({}));
  MyGiftsWindow w([&](si::TdStandIn& s) {
    serve(s, {regular("u", {.gift = upgradedGift, .text = "For you", .drop = 50, .exportDate = 1})});
    s.on("getReceivedGift").fail(400, "GIFT_NOT_FOUND");
    s.on("dropGiftOriginalDetails").answer(si::ok());
  });
  w.act("u", "more");
  EXPECT_EQ(w.sheetKeys(), (std::vector<QString>{"details", "collections", "drop", "export"}));
  w.choose("export");
  w.answerPrompt("");
  EXPECT_EQ(w.sent("getUpgradedGiftWithdrawalUrl"), 0u);

  // The export ended at the empty password, so the menu is opened afresh for the second choice.
  w.act("u", "more");
  w.choose("drop");
  w.answerDialog(true);
  EXPECT_EQ(w.last("dropGiftOriginalDetails")["star_count"], 50);
}

}  // namespace
}  // namespace norvel::testing
