#include "app/core/async/debug_log.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/gifts/gift_craft_screen.h"
#include "app/features/gifts/my_gifts_screen.h"
#include "app/routes/gifts.h"
#include "app/widgets/feedback.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sticker_fab.h"
#include "gifts_window.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <string_view>

namespace norvel::testing::gift_craft_test {
namespace {

// Two regular gifts of 25 and 50 stars and the upgraded "Star #12", offered for crafting.
Json offered() {
  return {
      {"@type", "giftsForCrafting"},
      {"total_count", 3},
      {"gifts",
       Json::array({gj::receivedGift({.id = "g1"}),
                    gj::receivedGift({.id = "g2", .gift = gj::sentRegular(gj::regularGift({.id = 2, .stars = 50}))}),
                    gj::receivedGift({.id = "g3", .gift = gj::sentUpgraded(gj::upgradedGift({}))})})},
      {"attribute_persistence_probabilities", Json::array()},
      {"next_offset", "3"}};
}

Json variants(int models) {
  Json list = Json::array();
  for (int i = 0; i < models; ++i) {
    list.push_back({{"@type", "upgradedGiftModel"},
                    {"name", "Model " + std::to_string(i)},
                    {"sticker", gj::sticker(700 + i)},
                    {"rarity", {{"@type", "upgradedGiftAttributeRarityPerMille"}, {"per_mille", 10}}},
                    {"is_crafted", true}});
  }
  return {{"@type", "giftUpgradeVariants"}, {"models", list}, {"symbols", Json::array()}, {"backdrops", Json::array()}};
}

QString tdError(const char* message) {
  return errorText(Strings(QStringLiteral("en")), std::make_exception_ptr(TdException(400, message, "request")));
}

struct CraftWindow : GiftsWindow {
  QPointer<GiftCraftScreen> page;
  explicit CraftWindow(std::function<void(si::TdStandIn&)> script) : GiftsWindow({}, std::move(script)) {
    page = open<GiftCraftScreen>(routes::gifts::Craft{.regularGiftId = 42});
  }
  // Taps the rows of the received gifts `ids`, in order.
  void tick(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      const int row = std::stoi(id.substr(1)) - 1;
      page->rows().at(static_cast<std::size_t>(row))->click();
    }
    settle();
  }
  bool buttonShown() const { return page->craftButton()->isVisibleTo(page); }
};

void offers(si::TdStandIn& s) {
  s.on("getGiftsForCrafting").answer(offered());
  s.on("getUpgradedGiftVariants").answer(variants(3));
}

// The gifts offered with the regular gift, asked once for the first 100, each with its label and
// picture; the intro counts the craft models, 0 when they cannot be had (the list still works).
TEST(GiftCraft, ListsTheGiftsOffered) {
  std::vector<std::string> lines;
  const DebugLogSink before = setDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  for (const bool variantsFail : {false, true}) {
    SCOPED_TRACE(variantsFail ? "variants fail" : "variants known");
    lines.clear();
    CraftWindow w([&](si::TdStandIn& s) {
      s.on("getGiftsForCrafting").answer(offered());
      if (variantsFail) {
        s.on("getUpgradedGiftVariants").fail(400, "GIFT_ID_INVALID");
      } else {
        s.on("getUpgradedGiftVariants").answer(variants(3));
      }
    });
    ASSERT_NE(w.page, nullptr);
    const Json asked = w.last("getGiftsForCrafting");
    EXPECT_EQ(asked["regular_gift_id"], "42");
    EXPECT_EQ(asked["offset"], "");
    EXPECT_EQ(asked["limit"], 100);
    const Json models = w.last("getUpgradedGiftVariants");
    EXPECT_EQ(models["regular_gift_id"], "42");
    EXPECT_EQ(models["return_upgrade_models"], false);
    EXPECT_EQ(models["return_craft_models"], true);
    EXPECT_EQ(w.sent("getGiftsForCrafting"), 1u);
    EXPECT_FALSE(w.page->spinner()->isVisibleTo(w.page));
    EXPECT_EQ(w.page->intro()->text(), GiftsWindow::t(u"gift_craft_intro", {{"n", variantsFail ? "0" : "3"}}));
    ASSERT_EQ(w.page->rows().size(), 3u);
    EXPECT_EQ(w.page->rows()[0]->title(), "25 \u2B50");
    EXPECT_EQ(w.page->rows()[1]->title(), "50 \u2B50");
    EXPECT_EQ(w.page->rows()[2]->title(), "Star #12");
    for (SettingsRow* row : w.page->rows()) {
      EXPECT_NE(row->leadingWidget(), nullptr);
      EXPECT_FALSE(row->isOn());
    }
    EXPECT_FALSE(w.buttonShown());
    EXPECT_EQ(w.toast(), QString()) << "the variants' failure is no error of the user's";
    const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("craft variants unknown: ");
    });
    EXPECT_EQ(logged, variantsFail);
  }
  setDebugLogSink(before);
}

// A list that cannot be had keeps the progress indicator and shows the error.
TEST(GiftCraft, AFailedListKeepsWaiting) {
  CraftWindow w([](si::TdStandIn& s) {
    s.on("getGiftsForCrafting").fail(400, "GIFT_ID_INVALID");
    s.on("getUpgradedGiftVariants").answer(variants(3));
  });
  ASSERT_NE(w.page, nullptr);
  EXPECT_TRUE(w.page->spinner()->isVisibleTo(w.page));
  EXPECT_TRUE(w.page->rows().empty());
  EXPECT_FALSE(w.buttonShown());
  EXPECT_EQ(w.toast(), tdError("GIFT_ID_INVALID"));
}

// The ticks keep the order they were made in; unticking and ticking again moves a gift to the
// end; the button shows from two ticks on.
TEST(GiftCraft, TicksKeepTheirOrder) {
  struct Case {
    std::vector<std::string> taps;
    std::vector<std::string> selection;
  };
  for (const Case& c : std::vector<Case>{{{}, {}},
                                         {{"g2"}, {"g2"}},
                                         {{"g2", "g1"}, {"g2", "g1"}},
                                         {{"g1", "g2", "g1"}, {"g2"}},
                                         {{"g1", "g2", "g3", "g1"}, {"g2", "g3"}},
                                         {{"g1", "g2", "g3", "g1", "g1"}, {"g2", "g3", "g1"}}}) {
    SCOPED_TRACE(c.taps.size());
    CraftWindow w(offers);
    ASSERT_NE(w.page, nullptr);
    w.tick(c.taps);
    EXPECT_EQ(w.page->selection(), c.selection);
    for (std::size_t i = 0; i < w.page->rows().size(); ++i) {
      const std::string id = "g" + std::to_string(i + 1);
      EXPECT_EQ(w.page->rows()[i]->isOn(), std::find(c.selection.begin(), c.selection.end(), id) != c.selection.end())
          << id;
    }
    EXPECT_EQ(w.buttonShown(), c.selection.size() >= 2);
  }
}

// Only a crafted gift is a success (its notice, the screen closes); every other outcome, a wait
// included, says the craft failed and keeps the screen and its ticks; a refusal by TDLib shows
// its error; a no sends nothing. The ids go in the order ticked.
TEST(GiftCraft, WhatACraftAnswerMeans) {
  struct Case {
    const char* name;
    std::function<void(si::TdStandIn&)> answer;
    bool yes;
    bool crafted;
    QString toast;
  };
  const auto answering = [](Json result) { return [result](si::TdStandIn& s) { s.on("craftGift").answer(result); }; };
  const std::vector<Case> cases{
      {"success",
       answering({{"@type", "craftGiftResultSuccess"},
                  {"gift", gj::upgradedGift({.name = "Comet-7", .title = "Comet", .number = 7})},
                  {"received_gift_id", "g9"}}),
       true, true, GiftsWindow::t(u"gift_crafted", {{"gift", "Comet #7"}})},
      {"fail", answering({{"@type", "craftGiftResultFail"}}), true, false, GiftsWindow::t(u"gift_craft_failed")},
      {"invalid gift", answering({{"@type", "craftGiftResultInvalidGift"}}), true, false,
       GiftsWindow::t(u"gift_craft_failed")},
      {"too early", answering({{"@type", "craftGiftResultTooEarly"}, {"retry_after", 3600}}), true, false,
       GiftsWindow::t(u"gift_craft_failed")},
      {"refused", [](si::TdStandIn& s) { s.on("craftGift").fail(400, "GIFT_CRAFT_UNAVAILABLE"); }, true, false,
       tdError("GIFT_CRAFT_UNAVAILABLE")},
      {"declined", answering({{"@type", "craftGiftResultFail"}}), false, false, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CraftWindow w([&](si::TdStandIn& s) {
      offers(s);
      c.answer(s);
    });
    ASSERT_NE(w.page, nullptr);
    w.tick({"g1", "g3", "g2", "g1", "g1"});
    const std::vector<std::string> ticked{"g3", "g2", "g1"};
    w.page->craftButton()->click();
    w.settle();
    EXPECT_TRUE(w.dialogText().contains(GiftsWindow::t(u"gift_craft_hint", {{"n", "3"}})));
    w.answerDialog(c.yes);
    ASSERT_EQ(w.sent("craftGift"), c.yes ? 1u : 0u);
    if (c.yes) {
      EXPECT_EQ(w.last("craftGift")["received_gift_ids"], Json(ticked));
    }
    EXPECT_EQ(w.toast(), c.toast);
    EXPECT_EQ(isStillShown(w.page), !c.crafted);
    if (c.crafted) continue;
    EXPECT_EQ(w.page->selection(), ticked);
    EXPECT_TRUE(w.buttonShown());
    EXPECT_TRUE(w.page->craftButton()->isEnabled());
  }
}

// While a craft runs the button takes no tap, and no second craft is asked about or sent.
TEST(GiftCraft, CraftsOnceAtATime) {
  CraftWindow w([](si::TdStandIn& s) {
    offers(s);
    s.on("craftGift").hold();
  });
  ASSERT_NE(w.page, nullptr);
  w.tick({"g1", "g2"});
  w.page->craftButton()->click();
  w.settle();
  w.answerDialog(true);
  ASSERT_EQ(w.sent("craftGift"), 1u);
  EXPECT_FALSE(w.page->craftButton()->isEnabled());
  w.run(w.page->craft());
  EXPECT_EQ(w.topModal(), nullptr);
  auto held = w.standIn().requests(0, "craftGift");
  ASSERT_EQ(held.size(), 1u);
  w.standIn().reply(held[0], {{"@type", "craftGiftResultFail"}});
  w.settle();
  EXPECT_TRUE(w.page->craftButton()->isEnabled());
  EXPECT_EQ(w.toast(), GiftsWindow::t(u"gift_craft_failed"));
}

// A regular gift with craft variants offers "craft" among its further actions, which opens the
// crafting list of that regular gift.
TEST(GiftCraft, OpensFromTheFurtherActionsOfAGift) {
  GiftsWindow w({}, [](si::TdStandIn& s) {
    offers(s);
    s.on("getReceivedGifts")
        .answer(gj::receivedGifts(
            {gj::receivedGift({.id = "g7", .gift = gj::sentRegular(gj::regularGift({.id = 8, .variants = 12}))})}));
  });
  auto* mine = w.push(new MyGiftsScreen(*w.container, w.navigator));
  ASSERT_EQ(mine->gifts().size(), 1u);
  w.run(giftMoreActions(mine, w.account, mine->gifts().at(0)));
  w.choose(QStringLiteral("craft:8"));
  auto* page = dynamic_cast<GiftCraftScreen*>(w.navigator->top());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(w.last("getGiftsForCrafting")["regular_gift_id"], "8");
  EXPECT_EQ(page->rows().size(), 3u);
}

}  // namespace
}  // namespace norvel::testing::gift_craft_test
