#include "app/core/async/debug_log.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/gifts/gift_auction_screen.h"
#include "app/features/gifts/gift_destinations.h"
#include "app/routes/gifts.h"
#include "app/widgets/feedback.h"
#include "app/widgets/settings_row.h"
#include "fixtures/gift_market_json.h"
#include "gifts_window.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace norvel::testing {
namespace {

namespace aj = fixtures::market_json;

struct AuctionWindow : GiftsWindow {
  GiftAuctionScreen* page = nullptr;
  explicit AuctionWindow(std::function<void(si::TdStandIn&)> script, Json gift = aj::auctionedGift())
      : GiftsWindow({}, std::move(script)) {
    page = openAuction(std::move(gift));
  }
  GiftAuctionScreen* openAuction(Json gift) {
    return open<GiftAuctionScreen>(routes::gifts::Auction{.gift = td_api::Gift::fromJson(gift), .userId = kAnn});
  }
  void press() {
    ASSERT_TRUE(page->bidButton()->isVisibleTo(page));
    page->bidButton()->click();
    settle();
  }
  QString promptText() const {
    QWidget* dialog = topModal();
    auto* field = dialog != nullptr ? dialog->findChild<QLineEdit*>(QStringLiteral("field")) : nullptr;
    return field != nullptr ? field->text() : QString();
  }
};

// Showing the page tells the network it watches the auction and reads its state and the gifts
// won (in that order); every 10 s it reads them again.
TEST(GiftAuction, OpensAndPolls) {
  AuctionWindow w([](si::TdStandIn& s) {
    s.on("getGiftAuctionState").answer(aj::state(aj::active({.minBid = 100})));
    s.on("getGiftAuctionAcquiredGifts").answer(aj::won({}));
  });
  ASSERT_NE(w.page, nullptr);
  EXPECT_EQ(w.sent("openGiftAuction"), 1u);
  EXPECT_EQ(w.last("openGiftAuction")["gift_id"], "6");
  EXPECT_EQ(w.last("getGiftAuctionState")["auction_id"], "auction-6");
  EXPECT_EQ(w.last("getGiftAuctionAcquiredGifts")["gift_id"], "6");
  const auto sent = w.standIn().requests(0);
  const auto at = [&](const char* type) {
    return std::find_if(sent.begin(), sent.end(),
                        [&](const si::RecordedRequest& r) { return r.request["@type"] == type; });
  };
  EXPECT_LT(at("getGiftAuctionState"), at("getGiftAuctionAcquiredGifts"));
  EXPECT_TRUE(w.page->isPolling());
  w.advance(std::chrono::milliseconds(9'000));
  EXPECT_EQ(w.sent("getGiftAuctionState"), 1u);
  w.advance(std::chrono::milliseconds(1'000));
  EXPECT_EQ(w.sent("getGiftAuctionState"), 2u);
  w.advance(std::chrono::milliseconds(20'000));
  EXPECT_EQ(w.sent("getGiftAuctionState"), 4u);
  EXPECT_EQ(w.sent("getGiftAuctionAcquiredGifts"), 4u);
  EXPECT_EQ(w.sent("openGiftAuction"), 1u);
}

// A gift sold without an auction asks the network for nothing and shows only its picture.
TEST(GiftAuction, AGiftWithoutAnAuctionAsksNothing) {
  AuctionWindow w({}, gj::regularGift({.id = 6, .stars = 100}));
  ASSERT_NE(w.page, nullptr);
  w.advance(std::chrono::milliseconds(30'000));
  EXPECT_EQ(w.sent("getGiftAuctionState") + w.sent("getGiftAuctionAcquiredGifts"), 0u);
  EXPECT_FALSE(w.page->roundRow()->isVisibleTo(w.page));
  EXPECT_FALSE(w.page->bidButton()->isVisibleTo(w.page));
}

// Leaving the page, or another page covering it, stops the polling and tells the network once;
// coming back to it starts both again.
TEST(GiftAuction, LeavingStopsThePolling) {
  AuctionWindow w([](si::TdStandIn& s) {
    s.on("getGiftAuctionState").answer(aj::state(aj::active({})));
    s.on("getGiftAuctionAcquiredGifts").answer(aj::won({}));
    s.on("closeGiftAuction").fail(400, "AUCTION_NOT_FOUND");
  });
  QPointer<GiftAuctionScreen> page = w.page;
  w.push(new SettingsPage(PageTitle::fixed(QStringLiteral("over")), w.navigator));
  EXPECT_FALSE(page->isPolling());
  EXPECT_EQ(w.sent("closeGiftAuction"), 1u);
  const std::size_t loads = w.sent("getGiftAuctionState");
  w.advance(std::chrono::milliseconds(30'000));
  EXPECT_EQ(w.sent("getGiftAuctionState"), loads) << "a covered page asks nothing";
  w.navigator->maybePop();
  w.settle();
  EXPECT_TRUE(page->isPolling());
  EXPECT_EQ(w.sent("openGiftAuction"), 2u);
  EXPECT_EQ(w.sent("getGiftAuctionState"), loads + 1);
  w.navigator->maybePop();
  w.settle();
  EXPECT_TRUE(page.isNull());
  EXPECT_EQ(w.sent("closeGiftAuction"), 2u) << "one close for each opening, failures aside";
  const std::size_t after = w.sent("getGiftAuctionState");
  w.advance(std::chrono::milliseconds(30'000));
  EXPECT_EQ(w.sent("getGiftAuctionState"), after);
  EXPECT_EQ(w.sent("closeGiftAuction"), 2u);
}

// Loads overlap: whichever began last decides what is shown, however the answers come.
TEST(GiftAuction, AnOlderAnswerIsDropped) {
  AuctionWindow w([](si::TdStandIn& s) {
    s.on("getGiftAuctionState").hold();
    s.on("getGiftAuctionAcquiredGifts").answer(aj::won({}));
  });
  w.advance(GiftAuctionScreen::kPollEvery);
  const auto held = w.standIn().requests(0, "getGiftAuctionState");
  ASSERT_EQ(held.size(), 2u);
  w.standIn().reply(held[1], aj::state(aj::active({.minBid = 200})));
  w.settle();
  EXPECT_EQ(w.page->minimumRow()->trailingText(), "200 \u2B50");
  w.standIn().reply(held[0], aj::state(aj::active({.minBid = 100})));
  w.settle();
  EXPECT_EQ(w.page->minimumRow()->trailingText(), "200 \u2B50") << "the older answer came last";
}

// A failed poll keeps what is shown and writes one debug line.
TEST(GiftAuction, AFailedPollChangesNothing) {
  std::vector<std::string> lines;
  std::mutex guard;
  const DebugLogSink before = setDebugLogSink([&](std::string_view line) {
    std::lock_guard lock(guard);
    lines.emplace_back(line);
  });
  {
    AuctionWindow w([](si::TdStandIn& s) {
      s.on("getGiftAuctionState").answer(aj::state(aj::active({.minBid = 100, .left = 7}))).fail(500, "AUCTION_BUSY");
      s.on("getGiftAuctionAcquiredGifts").answer(aj::won({}));
    });
    EXPECT_EQ(w.page->leftRow()->trailingText(), "7");
    w.advance(GiftAuctionScreen::kPollEvery);
    EXPECT_EQ(w.sent("getGiftAuctionState"), 2u);
    EXPECT_EQ(w.page->leftRow()->trailingText(), "7");
    EXPECT_EQ(w.page->minimumRow()->trailingText(), "100 \u2B50");
    EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "a poll reports nothing to the user";
  }
  setDebugLogSink(before);
  const auto failed = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("auction state: ") && l.find("AUCTION_BUSY") != std::string::npos;
  });
  EXPECT_EQ(failed, 1);
}

// What the active auction shows: the round and its end, the minimum, the gifts left and the
// user's bid when there is one, with the button that places or raises it.
TEST(GiftAuction, ShowsTheActiveRound) {
  // An hour after the stand-in clock's start: a time of the same day.
  constexpr std::int64_t kEndsAt = 1'700'000'000 + 3600;
  struct Case {
    std::optional<aj::Bid> userBid;
    QString button;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, GiftsWindow::t(u"auction_bid")},
                                         {aj::Bid{150, 160}, GiftsWindow::t(u"auction_raise")}}) {
    SCOPED_TRACE(c.userBid ? "with a bid" : "without a bid");
    AuctionWindow w([&](si::TdStandIn& s) {
      s.on("getGiftAuctionState")
          .answer(aj::state(aj::active(
              {.minBid = 100, .round = 2, .rounds = 5, .left = 40, .endsAt = kEndsAt, .userBid = c.userBid})));
      s.on("getGiftAuctionAcquiredGifts").answer(aj::won({}));
    });
    EXPECT_EQ(w.page->roundRow()->title(), GiftsWindow::t(u"auction_round", {{"n", "2"}, {"total", "5"}}));
    EXPECT_EQ(w.page->roundRow()->subtitle(),
              GiftsWindow::t(u"auction_ends", {{"date", formatChatTime(kEndsAt, u"en", w.td.clock)}}));
    EXPECT_EQ(w.page->minimumRow()->trailingText(), "100 \u2B50");
    EXPECT_EQ(w.page->leftRow()->trailingText(), "40");
    EXPECT_EQ(w.page->ownBidRow()->isVisibleTo(w.page), c.userBid.has_value());
    if (c.userBid) {
      EXPECT_EQ(w.page->ownBidRow()->trailingText(), "150 \u2B50");
    }
    EXPECT_EQ(w.page->bidButton()->text(), c.button);
    EXPECT_TRUE(w.page->bidButton()->isEnabled());
    EXPECT_FALSE(w.page->finishedRow()->isVisibleTo(w.page));
    EXPECT_TRUE(w.page->wonRows().empty());
  }
}

// A finished auction says so, offers no bid and still lists the gifts won, each with its
// receiver, price and number.
TEST(GiftAuction, AFinishedAuctionListsTheGiftsWon) {
  AuctionWindow w([](si::TdStandIn& s) {
    s.on("getGiftAuctionState").answer(aj::state(aj::finished()));
    s.on("getGiftAuctionAcquiredGifts").answer(aj::won({{GiftsWindow::kAnn, 250, 17}, {GiftsWindow::kBobur, 300, 18}}));
  });
  EXPECT_TRUE(w.page->finishedRow()->isVisibleTo(w.page));
  EXPECT_EQ(w.page->finishedRow()->title(), GiftsWindow::t(u"auction_finished"));
  EXPECT_FALSE(w.page->bidButton()->isVisibleTo(w.page));
  EXPECT_FALSE(w.page->roundRow()->isVisibleTo(w.page));
  EXPECT_FALSE(w.page->minimumRow()->isVisibleTo(w.page));
  ASSERT_EQ(w.page->wonRows().size(), 2u);
  EXPECT_EQ(w.page->wonRows()[0]->title(), "Ann");
  EXPECT_EQ(w.page->wonRows()[0]->trailingText(), "250 \u2B50 \u00B7 #17");
  EXPECT_EQ(w.page->wonRows()[1]->title(), "Bobur Karimov");
  EXPECT_TRUE(w.page->wonRows()[1]->isVisibleTo(w.page));
}

// The amount asked for starts at the minimum (the bid's next step when raising); only an
// integer at or above it is sent, a new bid for the receiver, a raise as the new amount; the
// state is read again afterwards.
TEST(GiftAuction, WhatABidSends) {
  struct Case {
    const char* name;
    std::optional<aj::Bid> userBid;
    QString typed;
    QString initial;
    const char* request;  // null: nothing is sent
    std::int64_t stars;
  };
  for (const Case& c : std::vector<Case>{
           {"at the minimum", std::nullopt, "100", "100", "placeGiftAuctionBid", 100},
           {"above the minimum", std::nullopt, "250", "100", "placeGiftAuctionBid", 250},
           {"below the minimum", std::nullopt, "99", "100", nullptr, 0},
           {"not a number", std::nullopt, "lots", "100", nullptr, 0},
           {"a raise to the next step", aj::Bid{150, 160}, "160", "160", "increaseGiftAuctionBid", 160},
           {"a raise below the next step", aj::Bid{150, 160}, "155", "160", nullptr, 0},
       }) {
    SCOPED_TRACE(c.name);
    AuctionWindow w([&](si::TdStandIn& s) {
      s.on("getGiftAuctionState").answer(aj::state(aj::active({.minBid = 100, .userBid = c.userBid})));
      s.on("getGiftAuctionAcquiredGifts").answer(aj::won({}));
      s.on("placeGiftAuctionBid").answer(si::ok());
      s.on("increaseGiftAuctionBid").answer(si::ok());
    });
    const std::size_t loads = w.sent("getGiftAuctionState");
    w.press();
    ASSERT_NE(w.topModal(), nullptr);
    EXPECT_EQ(w.promptText(), c.initial);
    EXPECT_TRUE(w.dialogText().contains(QStringLiteral("\u2B50 \u2265 ") + c.initial));
    w.answerPrompt(c.typed);
    EXPECT_EQ(w.sent("placeGiftAuctionBid") + w.sent("increaseGiftAuctionBid"), c.request ? 1u : 0u);
    EXPECT_EQ(w.sent("getGiftAuctionState"), loads + (c.request ? 1 : 0));
    EXPECT_TRUE(w.page->bidButton()->isEnabled());
    if (c.request == nullptr) continue;
    const Json sent = w.last(c.request);
    EXPECT_EQ(sent["gift_id"], "6");
    EXPECT_EQ(sent["star_count"], c.stars);
    if (!c.userBid) {
      EXPECT_EQ(sent["user_id"], GiftsWindow::kAnn);
      EXPECT_EQ(sent["is_private"], false);
      EXPECT_EQ(sent["text"]["text"], "");
    }
  }
}

// The bid is shown only once the network reports it after TDLib took it; meanwhile the button
// takes no second tap. A refusal shows its error, and the state is read again.
TEST(GiftAuction, ABidIsShownOnlyOnceTaken) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "taken");
    AuctionWindow w([](si::TdStandIn& s) {
      s.on("getGiftAuctionState").answer(aj::state(aj::active({.minBid = 100})));
      s.on("getGiftAuctionAcquiredGifts").answer(aj::won({}));
      s.on("placeGiftAuctionBid").hold();
    });
    w.press();
    w.answerPrompt(QStringLiteral("120"));
    ASSERT_EQ(w.sent("placeGiftAuctionBid"), 1u);
    EXPECT_TRUE(w.page->isBidding());
    EXPECT_FALSE(w.page->bidButton()->isEnabled());
    EXPECT_FALSE(w.page->ownBidRow()->isVisibleTo(w.page)) << "not shown before TDLib's answer";
    w.advance(GiftAuctionScreen::kPollEvery);
    EXPECT_FALSE(w.page->bidButton()->isEnabled()) << "a poll meanwhile keeps the button off";
    w.page->bidButton()->click();
    w.settle();
    EXPECT_EQ(w.topModal(), nullptr) << "no second question";
    const std::size_t loads = w.sent("getGiftAuctionState");
    w.standIn().on("getGiftAuctionState").answer(aj::state(aj::active({.minBid = 100, .userBid = aj::Bid{120, 130}})));
    w.standIn().reply(w.standIn().requests(0, "placeGiftAuctionBid")[0],
                      refused ? si::error(400, "BID_TOO_LOW") : si::ok());
    w.settle();
    EXPECT_EQ(w.sent("getGiftAuctionState"), loads + 1);
    EXPECT_FALSE(w.page->isBidding());
    EXPECT_TRUE(w.page->bidButton()->isEnabled());
    if (refused) {
      EXPECT_EQ(w.toast(), errorText(Strings(QStringLiteral("en")),
                                     std::make_exception_ptr(TdException(400, "BID_TOO_LOW", "request"))));
    }
    // The state read after the answer is the network's word on the bid either way.
    EXPECT_TRUE(w.page->ownBidRow()->isVisibleTo(w.page));
    EXPECT_EQ(w.page->ownBidRow()->trailingText(), "120 \u2B50");
  }
}

}  // namespace
}  // namespace norvel::testing
