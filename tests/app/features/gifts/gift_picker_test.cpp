#include "app/core/tdlib/td_client.h"
#include "app/features/gifts/gift_auction_screen.h"
#include "app/features/gifts/gift_picker_screen.h"
#include "app/features/gifts/gift_resale_screen.h"
#include "app/routes/admin.h"
#include "app/routes/gifts.h"
#include "app/widgets/feedback.h"
#include "gifts_window.h"

#include <QLabel>
#include <QListView>

#include <gtest/gtest.h>

namespace norvel::testing::gift_picker_test {
namespace {

// A gift of `stars` stars that can next be sent at `nextSendDate` (0: any time).
Json gift(std::int64_t id, std::int64_t stars, std::int64_t nextSendDate = 0) {
  Json gift = gj::regularGift({.id = id, .stars = stars});
  gift["next_send_date"] = nextSendDate;
  return gift;
}

// TDLib's error as the notices show it.
QString tdError(const char* message) {
  return errorText(Strings(QStringLiteral("en")), std::make_exception_ptr(TdException(400, message, "request")));
}

struct PickerWindow : GiftsWindow {
  GiftPickerScreen* page = nullptr;
  explicit PickerWindow(const std::function<void(si::TdStandIn&)>& script,
                        Json receiver = si::user({.id = kBobur, .firstName = "Bobur", .lastName = "Karimov"}))
      : GiftsWindow({}, script) {
    page = push(new GiftPickerScreen(*container, navigator, td_api::User::fromJson(receiver)));
  }
  bool pickerShown() const { return navigator->top() == page; }
};

// The whole catalogue in the network's order, each cell priced; the receiver named in the header.
TEST(GiftPicker, ShowsTheCatalogueForTheReceiver) {
  PickerWindow w([](si::TdStandIn& s) {
    s.on("getAvailableGifts").answer(catalogue({gift(7, 500), gift(3, 25), gift(9, 50)}));
  });
  EXPECT_EQ(w.sent("getAvailableGifts"), 1u);
  ASSERT_EQ(w.page->model()->rowCount(), 3);
  EXPECT_EQ(w.page->model()->rowAt(0).id, 7);
  EXPECT_EQ(w.page->model()->rowAt(2).id, 9);
  EXPECT_EQ(w.page->title()->text(), GiftsWindow::t(u"gift_to", {{"name", "Bobur Karimov"}}));
  EXPECT_TRUE(w.page->grid()->isVisibleTo(w.page));
  EXPECT_FALSE(w.page->errorLabel()->isVisibleTo(w.page));
}

// A gift that may be sent any time is not checked with the network; any other is, before the
// question. Yes sends it to the receiver with no text, public, without a paid upgrade; then the
// notice and the picker closes.
TEST(GiftPicker, CheckedWhenItHasASendDateThenAskedThenSent) {
  for (const std::int64_t nextSendDate : {std::int64_t{0}, std::int64_t{1'700'000'000}}) {
    SCOPED_TRACE(nextSendDate);
    PickerWindow w([&](si::TdStandIn& s) {
      s.on("getAvailableGifts").answer(catalogue({gift(4, 25, nextSendDate)}));
      s.on("canSendGift").answer({{"@type", "canSendGiftResultOk"}});
      s.on("sendGift").answer(si::ok());
    });
    w.page->tapRow(0);
    w.settle();
    EXPECT_EQ(w.sent("canSendGift"), nextSendDate == 0 ? 0u : 1u);
    if (nextSendDate != 0) {
      EXPECT_EQ(w.last("canSendGift")["gift_id"], "4");
    }
    ASSERT_NE(w.topModal(), nullptr) << "asked before buying";
    EXPECT_EQ(w.sent("sendGift"), 0u) << "nothing bought before yes";
    EXPECT_TRUE(w.dialogText().contains(GiftsWindow::t(u"gift_confirm", {{"name", "Bobur Karimov"}, {"n", "25"}})));
    w.answerDialog(true);
    ASSERT_EQ(w.sent("sendGift"), 1u);
    const Json sent = w.last("sendGift");
    EXPECT_EQ(sent["gift_id"], "4");
    EXPECT_EQ(sent["owner_id"]["@type"], "messageSenderUser");
    EXPECT_EQ(sent["owner_id"]["user_id"], GiftsWindow::kBobur);
    EXPECT_EQ(sent["text"]["text"], "");
    EXPECT_TRUE(sent["text"]["entities"].empty());
    EXPECT_EQ(sent["is_private"], false);
    EXPECT_EQ(sent["pay_for_upgrade"], false);
    EXPECT_EQ(w.toast(), GiftsWindow::t(u"gift_sent"));
    EXPECT_FALSE(w.pickerShown()) << "the picker closed";
  }
}

// A cell takes no second tap while its purchase runs: not while the question is open, not while
// the gift is on its way.
TEST(GiftPicker, ADoubleTapBuysOnce) {
  PickerWindow w([](si::TdStandIn& s) {
    s.on("getAvailableGifts").answer(catalogue({gift(1, 25), gift(2, 50)}));
    s.on("sendGift").hold();
  });
  w.page->tapRow(0);
  w.settle();
  ASSERT_NE(w.topModal(), nullptr);
  w.page->tapRow(0);
  w.settle();
  w.answerDialog(true);
  EXPECT_EQ(w.topModal(), nullptr) << "one question only";
  ASSERT_EQ(w.sent("sendGift"), 1u);
  EXPECT_TRUE(w.page->isBusy(1));
  w.page->tapRow(0);
  w.settle();
  EXPECT_EQ(w.topModal(), nullptr);
  EXPECT_EQ(w.sent("sendGift"), 1u) << "a second tap while the first runs buys nothing";
  const auto held = w.standIn().requests(0, "sendGift");
  w.standIn().reply(held.front(), si::ok());
  w.settle();
  EXPECT_EQ(w.toast(), GiftsWindow::t(u"gift_sent"));
  EXPECT_FALSE(w.pickerShown());
}

// Refused by the network: its reason as plain text (markup and addresses stay text), nothing
// asked or sent, the cell free again. A failed check shows TDLib's error and sends nothing.
TEST(GiftPicker, ARefusalOrAFailedCheckSendsNothing) {
  {
    PickerWindow w([](si::TdStandIn& s) {
      s.on("getAvailableGifts").answer(catalogue({gift(2, 50, 1'700'000'000)}));
      s.on("canSendGift")
          .answer({{"@type", "canSendGiftResultFail"},
                   {"reason", si::formattedText("Try again <b>tomorrow</b> at https://x.example")}});
    });
    w.page->tapRow(0);
    w.settle();
    EXPECT_EQ(w.topModal(), nullptr) << "nothing asked";
    EXPECT_EQ(w.toast(), "Try again <b>tomorrow</b> at https://x.example");
    EXPECT_EQ(w.sent("sendGift"), 0u);
    EXPECT_FALSE(w.page->isBusy(2)) << "the cell can be tapped again";
    EXPECT_TRUE(w.pickerShown());
  }
  {
    PickerWindow w([](si::TdStandIn& s) {
      s.on("getAvailableGifts").answer(catalogue({gift(2, 50, 1'700'000'000)}));
      s.on("canSendGift").fail(400, "GIFT_CHECK_FAILED");
    });
    w.page->tapRow(0);
    w.settle();
    EXPECT_EQ(w.topModal(), nullptr);
    EXPECT_EQ(w.toast(), tdError("GIFT_CHECK_FAILED"));
    EXPECT_EQ(w.sent("sendGift"), 0u);
    EXPECT_TRUE(w.pickerShown());
  }
}

// No to the question, or TDLib refusing the purchase (too few stars): the picker stays as it
// was, the error shown, the cell free; only an answered purchase reports success.
TEST(GiftPicker, ADeclinedOrFailedPurchaseKeepsThePickerOpen) {
  {
    PickerWindow w([](si::TdStandIn& s) { s.on("getAvailableGifts").answer(catalogue({gift(1, 25)})); });
    w.page->tapRow(0);
    w.settle();
    w.answerDialog(false);
    EXPECT_EQ(w.sent("sendGift"), 0u);
    EXPECT_TRUE(w.pickerShown());
    EXPECT_FALSE(w.page->isBusy(1));
  }
  {
    PickerWindow w(
        [](si::TdStandIn& s) {
          s.on("getAvailableGifts").answer(catalogue({gift(1, 25)}));
          s.on("sendGift").fail(400, "BALANCE_TOO_LOW");
        },
        si::user({.id = GiftsWindow::kAnn, .firstName = "Ann"}));
    EXPECT_EQ(w.page->title()->text(), GiftsWindow::t(u"gift_to", {{"name", "Ann"}})) << "no trailing blank";
    w.page->tapRow(0);
    w.settle();
    EXPECT_TRUE(w.dialogText().contains(GiftsWindow::t(u"gift_confirm", {{"name", "Ann"}, {"n", "25"}})));
    w.answerDialog(true);
    EXPECT_EQ(w.sent("sendGift"), 1u);
    EXPECT_EQ(w.toast(), tdError("BALANCE_TOO_LOW"));
    EXPECT_TRUE(w.pickerShown()) << "still open";
    EXPECT_FALSE(w.page->isBusy(1));
    EXPECT_EQ(w.page->model()->rowCount(), 1) << "nothing changed locally";
  }
}

// A catalogue that cannot be read fills the page with its error, with no grid and no header.
TEST(GiftPicker, ACatalogueThatFailsFillsThePageWithItsError) {
  PickerWindow w([](si::TdStandIn& s) { s.on("getAvailableGifts").fail(400, "GIFTS_UNAVAILABLE"); });
  EXPECT_FALSE(w.page->isLoading());
  EXPECT_TRUE(w.page->errorLabel()->isVisibleTo(w.page));
  EXPECT_EQ(w.page->errorLabel()->text(), tdError("GIFTS_UNAVAILABLE"));
  EXPECT_FALSE(w.page->grid()->isVisibleTo(w.page));
  EXPECT_FALSE(w.page->title()->isVisibleTo(w.page));
}

// A long press opens the gift's resale market, or for a gift sold by auction its auction; the
// picker stays beneath.
TEST(GiftPicker, ALongPressOpensTheMarketOrTheAuction) {
  Json auctioned = gift(6, 100);
  auctioned["auction_info"] = {
      {"@type", "giftAuction"}, {"id", "auction-6"}, {"gifts_per_round", 10}, {"start_date", 1'700'000'000}};
  PickerWindow w([&](si::TdStandIn& s) { s.on("getAvailableGifts").answer(catalogue({gift(5, 25), auctioned})); });
  ASSERT_EQ(w.page->model()->rowCount(), 2);
  w.page->longPressRow(0);
  w.settle();
  ASSERT_NE(w.navigator->top(), nullptr);
  EXPECT_NE(dynamic_cast<GiftResaleScreen*>(w.navigator->top()), nullptr) << "the market of the gift";
  EXPECT_EQ(w.last("searchGiftsForResale")["gift_id"], "5");
  w.navigator->maybePop();
  w.settle();
  ASSERT_TRUE(w.pickerShown());
  w.standIn().on("getGiftAuctionState").hold();
  w.page->longPressRow(1);
  w.settle();
  auto* auction = dynamic_cast<GiftAuctionScreen*>(w.navigator->top());
  ASSERT_NE(auction, nullptr) << "the auction of the gift";
  EXPECT_EQ(w.last("getGiftAuctionState")["auction_id"], "auction-6");
  EXPECT_EQ(w.last("openGiftAuction")["gift_id"], "6");
  EXPECT_EQ(w.sent("canSendGift") + w.sent("sendGift"), 0u) << "a long press buys nothing";
}

// The settings home's flow: closing the contact picker opens no gift picker; a picked contact
// opens it for that user.
TEST(SendGiftFlow, OpensThePickerOnlyForAPickedContact) {
  GiftsWindow w({}, [](si::TdStandIn& s) { s.on("getAvailableGifts").answer(catalogue({gift(1, 25)})); });
  QWidget* before = w.navigator->top();
  w.run(sendGiftFlow(w.navigator));
  EXPECT_EQ(w.pickerOpened, 1);
  EXPECT_EQ(w.navigator->top(), before);
  EXPECT_EQ(w.sent("getAvailableGifts"), 0u);
  w.picked = td_api::User::fromJson(si::user({.id = GiftsWindow::kAnn, .firstName = "Ann"}));
  w.openNamed(routes::gifts::Send{});
  auto* picker = dynamic_cast<GiftPickerScreen*>(w.navigator->top());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(w.pickerOpened, 2);
  EXPECT_EQ(picker->title()->text(), GiftsWindow::t(u"gift_to", {{"name", "Ann"}}));
}

// The channel management's choice goes to TDLib under the name it opens; a refusal is shown.
TEST(ChannelGiftNotifications, TheChoiceIsSentAndARefusalShown) {
  GiftsWindow w({}, [](si::TdStandIn& s) {
    s.on("toggleChatGiftNotifications").answer(si::ok()).fail(400, "CHAT_ADMIN_REQUIRED");
  });
  const auto choose = [&](bool enabled) {
    w.run(openerOf(routes::admin::GiftNotifications{.chat = ChatId(GiftsWindow::kChannel), .enabled = enabled})
              .open(w.navigator));
  };
  choose(false);
  ASSERT_EQ(w.sent("toggleChatGiftNotifications"), 1u);
  EXPECT_EQ(w.last("toggleChatGiftNotifications")["chat_id"], GiftsWindow::kChannel);
  EXPECT_EQ(w.last("toggleChatGiftNotifications")["are_enabled"], false);
  EXPECT_TRUE(w.toast().isEmpty()) << "nothing to report";
  choose(true);
  ASSERT_EQ(w.sent("toggleChatGiftNotifications"), 2u);
  EXPECT_EQ(w.last("toggleChatGiftNotifications")["are_enabled"], true);
  EXPECT_EQ(w.toast(), tdError("CHAT_ADMIN_REQUIRED"));
}

}  // namespace
}  // namespace norvel::testing::gift_picker_test
