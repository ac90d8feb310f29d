#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/gifts/gift_destinations.h"
#include "app/features/gifts/gift_purchase_offer_card.h"
#include "app/features/gifts/gift_resale_screen.h"
#include "app/features/gifts/owner_gifts_screen.h"
#include "app/features/messages/message_media.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/routes/gifts.h"
#include "app/routes/profile.h"
#include "app/widgets/feedback.h"
#include "app/widgets/settings_row.h"
#include "fixtures/gift_market_json.h"
#include "gifts_window.h"

#include <QLabel>
#include <QListView>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace norvel::testing::gift_market_test {
namespace {

QString tdError(const char* message) {
  return errorText(Strings(QStringLiteral("en")), std::make_exception_ptr(TdException(400, message, "request")));
}

// An upgraded gift on sale for `stars` (no resale parameters when negative).
Json forSale(const char* name, std::int64_t number, std::int64_t stars) {
  return fixtures::market_json::forSale(gj::upgradedGift({.name = name, .title = "Star", .number = number}), stars);
}

using fixtures::market_json::market;

struct MarketWindow : GiftsWindow {
  GiftResaleScreen* page = nullptr;
  explicit MarketWindow(std::function<void(si::TdStandIn&)> script) : GiftsWindow({}, std::move(script)) {
    page =
        open<GiftResaleScreen>(routes::gifts::Resale{.giftId = 5});
  }
  QString text(int row, int role = Qt::DisplayRole) const { return page->model()->index(row).data(role).toString(); }
};

// The first 50, cheapest first, asked for stars; each row's number, model and backdrop and price,
// a gift without resale parameters at 0; an empty market says so.
TEST(GiftMarket, ListsTheGiftsOnSale) {
  MarketWindow w([](si::TdStandIn& s) {
    s.on("searchGiftsForResale").answer(market({forSale("Star-3", 3, 150), forSale("Star-9", 9, -1)}));
  });
  ASSERT_NE(w.page, nullptr);
  const Json asked = w.last("searchGiftsForResale");
  EXPECT_EQ(asked["gift_id"], "5");
  EXPECT_EQ(asked["order"]["@type"], "giftForResaleOrderPrice");
  EXPECT_EQ(asked["limit"], 50);
  EXPECT_EQ(asked["for_stars"], true);
  EXPECT_EQ(asked["for_crafting"], false);
  ASSERT_EQ(w.page->model()->rowCount(), 2);
  EXPECT_TRUE(w.page->list()->isVisibleTo(w.page));
  EXPECT_EQ(w.text(0), "Star #3");
  EXPECT_EQ(w.text(0, GiftResaleListModel::SubtitleRole), "Golden Hour \u00B7 Midnight Blue");
  EXPECT_EQ(w.text(0, GiftResaleListModel::PriceRole), "150 \u2B50");
  EXPECT_EQ(w.text(1, GiftResaleListModel::PriceRole), "0 \u2B50");
  MarketWindow empty([](si::TdStandIn& s) { s.on("searchGiftsForResale").answer(market({})); });
  EXPECT_TRUE(empty.page->emptyText()->isVisibleTo(empty.page));
  EXPECT_FALSE(empty.page->list()->isVisibleTo(empty.page));
  EXPECT_EQ(empty.page->emptyText()->text(), GiftsWindow::t(u"nothing_found"));
}

// Only a plain success is a purchase; a raised price is asked about again and bought at that
// price only with a yes; a failure shows its error, no notice and no reload.
TEST(GiftMarket, WhatAPurchaseAnswerMeans) {
  struct Case {
    const char* name;
    std::function<void(si::TdStandIn&)> answer;
    std::optional<bool> askedAgain;  // the second question's answer; none: no second question
    std::vector<std::int64_t> sentPrices;
    bool bought;
    QString toast;
  };
  const auto raised = [](si::TdStandIn& s) {
    s.on("sendResoldGift")
        .answer({{"@type", "giftResaleResultPriceIncreased"},
                 {"price", {{"@type", "giftResalePriceStar"}, {"star_count", 180}}}})
        .answer({{"@type", "giftResaleResultOk"}});
  };
  const std::vector<Case> cases{
      {"ok",
       [](si::TdStandIn& s) {
         s.on("sendResoldGift").answer({{"@type", "giftResaleResultOk"}});
       },
       std::nullopt,
       {150},
       true,
       GiftsWindow::t(u"gift_bought")},
      {"raised, yes", raised, true, {150, 180}, true, GiftsWindow::t(u"gift_bought")},
      {"raised, no", raised, false, {150}, false, QString()},
      {"error",
       [](si::TdStandIn& s) { s.on("sendResoldGift").fail(400, "STARGIFT_RESELL_NOT_ALLOWED"); },
       std::nullopt,
       {150},
       false,
       tdError("STARGIFT_RESELL_NOT_ALLOWED")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarketWindow w([&](si::TdStandIn& s) {
      s.on("searchGiftsForResale").answer(market({forSale("Star-3", 3, 150)}));
      c.answer(s);
    });
    const std::size_t loads = w.sent("searchGiftsForResale");
    w.page->tapRow(0);
    w.settle();
    EXPECT_TRUE(w.dialogText().contains(GiftsWindow::t(u"gift_buy_confirm", {{"n", "150"}})));
    w.answerDialog(true);
    if (c.askedAgain) {
      ASSERT_NE(w.topModal(), nullptr) << "asked at the new price";
      EXPECT_TRUE(w.dialogText().contains(GiftsWindow::t(u"gift_buy_confirm", {{"n", "180"}})));
      w.answerDialog(*c.askedAgain);
    }
    const auto sent = w.standIn().requests(0, "sendResoldGift");
    ASSERT_EQ(sent.size(), c.sentPrices.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].request["price"]["star_count"], c.sentPrices[i]);
      EXPECT_EQ(sent[i].request["gift_name"], "Star-3");
      EXPECT_EQ(sent[i].request["owner_id"]["user_id"], GiftsWindow::kMe);
    }
    EXPECT_EQ(w.sent("searchGiftsForResale"), loads + (c.bought ? 1 : 0));
    EXPECT_EQ(w.toast(), c.toast);
  }
}

// A declined first question sends nothing.
TEST(GiftMarket, DeclinedSendsNothing) {
  MarketWindow w([](si::TdStandIn& s) { s.on("searchGiftsForResale").answer(market({forSale("Star-3", 3, 150)})); });
  w.page->tapRow(0);
  w.settle();
  w.answerDialog(false);
  EXPECT_EQ(w.sent("sendResoldGift"), 0u);
}

// The answer is filtered in the model by model and backdrop names, an empty list allowing any;
// changing the filter moves rows in and out without resetting the list, in the answer's order.
TEST(GiftMarket, TheModelFiltersTheAnswer) {
  const auto entry = [](const char* name, std::int64_t number, const char* model, const char* backdrop,
                        std::int64_t stars = 100) {
    Json sale = forSale(name, number, stars);
    sale["gift"]["model"]["name"] = model;
    sale["gift"]["backdrop"]["name"] = backdrop;
    return td_api::GiftForResale::fromJson(sale);
  };
  ManualClock clock;
  GiftResaleListModel model(clock);
  model.show({entry("Star-1", 1, "Comet", "Night"), entry("Star-2", 2, "Nova", "Night"),
              entry("Star-3", 3, "Comet", "Dawn"), entry("Star-4", 4, "Nova", "Dawn")});
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  struct Case {
    GiftResaleFilter filter;
    std::vector<QString> titles;
  };
  for (const Case& c : std::vector<Case>{
           {{{"Comet"}, {}}, {"Star #1", "Star #3"}},
           {{{}, {"Dawn"}}, {"Star #3", "Star #4"}},
           {{{"Nova"}, {"Dawn"}}, {"Star #4"}},
           {{{"Comet", "Nova"}, {"Night"}}, {"Star #1", "Star #2"}},
           {{{"Meteor"}, {}}, {}},
           {{}, {"Star #1", "Star #2", "Star #3", "Star #4"}},
       }) {
    model.setFilter(c.filter);
    std::vector<QString> titles;
    for (int i = 0; i < model.rowCount(); ++i) titles.push_back(model.index(i).data().toString());
    EXPECT_EQ(titles, c.titles);
  }
  // A fresh answer of the same gifts: what changed in a gift reaches its row, the rest stays.
  model.show({entry("Star-1", 1, "Comet", "Night"), entry("Star-2", 2, "Nova", "Night", 250),
              entry("Star-3b", 3, "Comet", "Dawn"), entry("Star-4", 4, "Nova", "Dusk")});
  ASSERT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.index(0).data(GiftResaleListModel::PriceRole).toString(), "100 \u2B50");
  EXPECT_EQ(model.index(1).data(GiftResaleListModel::PriceRole).toString(), "250 \u2B50");
  EXPECT_EQ(model.giftAt(2)->name, "Star-3b") << "a purchase goes by the name of the answer shown";
  EXPECT_EQ(model.index(3).data(GiftResaleListModel::SubtitleRole).toString(), "Nova \u00B7 Dusk");

  // A long answer whose rows come and go all over the list keeps its order either way.
  std::vector<std::shared_ptr<const td_api::GiftForResale>> many;
  for (int i = 1; i <= 300; ++i) many.push_back(entry("Star", i, i % 2 == 1 ? "Comet" : "Nova", "Night"));
  model.show(many);
  for (const bool comets : {true, false}) {
    model.setFilter(comets ? GiftResaleFilter{{"Comet"}, {}} : GiftResaleFilter{});
    ASSERT_EQ(model.rowCount(), comets ? 150 : 300);
    for (int i = 0; i < model.rowCount(); ++i) {
      ASSERT_EQ(model.giftAt(i)->number, comets ? 2 * i + 1 : i + 1) << "row " << i;
    }
  }
  EXPECT_EQ(resets.count(), 0);
}

std::shared_ptr<const td_api::Message> offerMessage(bool outgoing, const char* state, Json price) {
  Json content = {{"@type", "messageUpgradedGiftPurchaseOffer"},
                  {"gift", gj::upgradedGift({.name = "Star-12", .title = "Star", .number = 12})},
                  {"state", {{"@type", state}}},
                  {"price", std::move(price)},
                  {"expiration_date", 0}};
  return td_api::Message::fromJson(
      si::message({.id = 300, .chatId = GiftsWindow::kAnn, .isOutgoing = outgoing, .content = content}));
}

// The bubbles' table with the offer card alone.
std::shared_ptr<const ContentViews> offerViews() {
  auto views = std::make_shared<ContentViews>();
  addGiftOfferViews(*views);
  return views;
}

Json starPrice(std::int64_t n) { return {{"@type", "giftResalePriceStar"}, {"star_count", n}}; }

// The offer card: what is offered, with decision buttons only on a pending offer received; a
// price in TON is written as TON.
TEST(GiftOfferCard, ShowsTheOfferAndItsState) {
  const Theme theme = buildTheme(Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
  MediaContext context;
  context.strings = Strings(QStringLiteral("en"));
  context.contentViews = offerViews();
  struct Case {
    bool outgoing;
    const char* state;
    Json price;
    QString priceText;
    QString status;  // empty: the buttons
  };
  for (const Case& c : std::vector<Case>{
           {false, "giftPurchaseOfferStatePending", starPrice(500), "500 \u2B50", ""},
           {true, "giftPurchaseOfferStatePending", starPrice(500), "500 \u2B50", GiftsWindow::t(u"gift_offer_pending")},
           {false, "giftPurchaseOfferStateAccepted", starPrice(5), "5 \u2B50", GiftsWindow::t(u"gift_offer_accepted")},
           {false, "giftPurchaseOfferStateRejected", starPrice(5), "5 \u2B50", GiftsWindow::t(u"gift_offer_rejected")},
           {false,
            "giftPurchaseOfferStatePending",
            {{"@type", "giftResalePriceGram"}, {"gram_cent_count", 1250}},
            "12.50 TON",
            ""}}) {
    SCOPED_TRACE(c.state);
    MessageMedia media(offerMessage(c.outgoing, c.state, c.price), 300, context, theme);
    const auto* card = dynamic_cast<const GiftPurchaseOfferCard*>(media.view());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->text(), GiftsWindow::t(u"gift_offer_for", {{"gift", "Star #12"}, {"price", c.priceText}}));
    EXPECT_EQ(card->status(), c.status);
    EXPECT_EQ(card->hasButtons(), c.status.isEmpty());
    ASSERT_NE(card->picture(), nullptr) << "the model's sticker";
    EXPECT_EQ(card->picture()->sticker()->sticker->id, 900);
    EXPECT_GE(card->declineRect().top(), GiftPurchaseOfferCard::kPicture) << "the buttons under the sticker";
    EXPECT_LE(card->acceptRect().bottom(), card->size().height());
  }
}

// The card keeps inside the bubble's room however narrow the chat, and stays compact in a wide
// one; its buttons share its width.
TEST(GiftOfferCard, KeepsToTheRoomGiven) {
  const Theme theme = buildTheme(Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
  MediaContext context;
  context.strings = Strings(QStringLiteral("en"));
  context.contentViews = offerViews();
  for (const double room : {160.0, 260.0, 900.0}) {
    SCOPED_TRACE(room);
    MessageMedia media(offerMessage(false, "giftPurchaseOfferStatePending", starPrice(500)), room, context, theme);
    const auto* card = dynamic_cast<const GiftPurchaseOfferCard*>(media.view());
    ASSERT_NE(card, nullptr);
    EXPECT_LE(card->size().width(), room);
    EXPECT_LE(card->size().width(), 320);
    EXPECT_GE(card->size().width(), std::min(room, 260.0));
    EXPECT_DOUBLE_EQ(card->declineRect().width() + card->acceptRect().width(), card->size().width());
  }
}

// A decision is sent once while it runs, whatever is tapped meanwhile; a failure shows its error
// and leaves the offer open for another try.
TEST(GiftOfferCard, DecidesOnce) {
  GiftsWindow w({}, [](si::TdStandIn& s) { s.on("processGiftPurchaseOffer").hold(); });
  w.run(decideGiftPurchaseOffer(w.navigator, w.account, 300, true));
  EXPECT_TRUE(GiftPurchaseOfferCard::isDeciding(300));
  w.run(decideGiftPurchaseOffer(w.navigator, w.account, 300, false));
  auto held = w.standIn().requests(0, "processGiftPurchaseOffer");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].request["message_id"], 300);
  EXPECT_EQ(held[0].request["accept"], true);
  w.standIn().reply(held[0], si::error(400, "GIFT_OFFER_EXPIRED"));
  w.settle();
  EXPECT_FALSE(GiftPurchaseOfferCard::isDeciding(300));
  EXPECT_EQ(w.toast(), tdError("GIFT_OFFER_EXPIRED"));
  w.standIn().on("processGiftPurchaseOffer").answer(si::ok());
  w.run(decideGiftPurchaseOffer(w.navigator, w.account, 300, false));
  EXPECT_EQ(w.sent("processGiftPurchaseOffer"), 2u);
}

// Another user's gifts: a regular gift without a prepaid-upgrade hash, or without an upgrade
// price, does nothing; with both, a yes pays for the upgrade and the list loads again, also when
// the payment fails (after its error).
TEST(OwnerGifts, PayingForAnUpgrade) {
  struct Case {
    const char* name;
    std::int64_t upgradeStars;
    const char* hash;
    std::optional<bool> answer;  // the question's answer; none: no question
    bool fails;
  };
  for (const Case& c : std::vector<Case>{{"empty hash", 50, "", std::nullopt, false},
                                         {"no price", 0, "h1", std::nullopt, false},
                                         {"declined", 50, "h1", false, false},
                                         {"paid", 50, "h1", true, false},
                                         {"refused", 50, "h1", true, true}}) {
    SCOPED_TRACE(c.name);
    Json gift = gj::receivedGift(
        {.id = "g7", .gift = gj::sentRegular(gj::regularGift({.id = 4, .stars = 25, .upgradeStars = c.upgradeStars}))});
    gift["prepaid_upgrade_hash"] = c.hash;
    GiftsWindow w({}, [&](si::TdStandIn& s) {
      s.on("getReceivedGifts").answer(gj::receivedGifts({gift}));
      if (c.fails) {
        s.on("buyGiftUpgrade").fail(400, "BALANCE_TOO_LOW");
      } else {
        s.on("buyGiftUpgrade").answer(si::ok());
      }
    });
    auto* page = w.open<OwnerGiftsScreen>(
        routes::profile::OwnerGifts{.user = UserId(GiftsWindow::kAnn)});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(w.last("getReceivedGifts")["owner_id"]["user_id"], GiftsWindow::kAnn);
    EXPECT_EQ(w.last("getReceivedGifts")["limit"], 100);
    ASSERT_EQ(page->rows().size(), 1u);
    EXPECT_EQ(page->rows()[0]->subtitle(), formatChatTime(1'700'000'000, u"en", w.td.clock)) << "the day it came";
    const std::size_t loads = w.sent("getReceivedGifts");
    page->rows()[0]->click();
    w.settle();
    if (!c.answer) {
      EXPECT_EQ(w.topModal(), nullptr);
      EXPECT_EQ(w.sent("buyGiftUpgrade"), 0u);
      continue;
    }
    EXPECT_TRUE(w.dialogText().contains(GiftsWindow::t(u"gift_buy_upgrade_hint", {{"n", "50"}})));
    w.answerDialog(*c.answer);
    ASSERT_EQ(w.sent("buyGiftUpgrade"), *c.answer ? 1u : 0u);
    if (!*c.answer) continue;
    EXPECT_EQ(w.last("buyGiftUpgrade")["prepaid_upgrade_hash"], "h1");
    EXPECT_EQ(w.last("buyGiftUpgrade")["star_count"], 50);
    EXPECT_EQ(w.last("buyGiftUpgrade")["owner_id"]["user_id"], GiftsWindow::kAnn);
    EXPECT_EQ(w.sent("getReceivedGifts"), loads + 1);
    if (c.fails) {
      EXPECT_EQ(w.toast(), tdError("BALANCE_TOO_LOW"));
    }
  }
}

// An owner without gifts: "nothing_here"; so is a list that failed to load.
TEST(OwnerGifts, NothingHere) {
  for (const bool fails : {false, true}) {
    GiftsWindow w({}, [&](si::TdStandIn& s) {
      if (fails) {
        s.on("getReceivedGifts").fail(400, "USER_PRIVACY_RESTRICTED");
      } else {
        s.on("getReceivedGifts").answer(gj::receivedGifts({}));
      }
    });
    auto* page = w.open<OwnerGiftsScreen>(
        routes::profile::OwnerGifts{.user = UserId(GiftsWindow::kAnn)});
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->emptyText()->isVisibleTo(page));
    EXPECT_FALSE(page->spinner()->isVisibleTo(page));
  }
}

}  // namespace
}  // namespace norvel::testing::gift_market_test
