#include "app/features/admin/admin_destinations.h"
#include "app/features/boosts/affiliate_programs_screen.h"
#include "app/features/boosts/boost_sheet.h"
#include "app/features/boosts/chat_boosts_screen.h"
#include "app/features/boosts/revenue_screen.h"
#include "app/features/admin/stat_graph_card.h"
#include "app/widgets/settings_row.h"
#include "boosts_window.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace norvel::testing {
namespace {

constexpr std::int64_t kDay = 86'400'000;

Json lineGraph() {
  Json x = Json::array({"x"});
  Json y0 = Json::array({"y0"});
  Json y1 = Json::array({"y1"});
  for (int i = 0; i < 30; ++i) {
    x.push_back(1'700'000'000'000LL + i * kDay);
    y0.push_back(100 + (i * 37) % 80);
    y1.push_back(40 + (i * 53) % 60);
  }
  const Json data = {{"columns", {x, y0, y1}},
                     {"types", {{"x", "x"}, {"y0", "line"}, {"y1", "line"}}},
                     {"names", {{"y0", "Proceeds"}, {"y1", "Rewards"}}},
                     {"colors", {{"y0", "#3D8BFF"}, {"y1", "#13B88A"}}}};
  return {{"@type", "statisticalGraphData"}, {"json_data", data.dump()}, {"zoom_token", ""}};
}

Json starAmount(std::int64_t stars, std::int64_t nanos = 0) {
  return {{"@type", "starAmount"}, {"star_count", stars}, {"nanostar_count", nanos}};
}

void script(si::TdStandIn& s) {
  s.on("getChatBoostStatus")
      .answer({{"@type", "chatBoostStatus"}, {"boost_url", ""}, {"applied_slot_ids", Json::array()}, {"level", 3},
               {"gift_code_boost_count", 0}, {"boost_count", 27}, {"current_level_boost_count", 20},
               {"next_level_boost_count", 35}, {"premium_member_count", 0}, {"premium_member_percentage", 0.0},
               {"prepaid_giveaways",
                {{{"@type", "prepaidGiveaway"}, {"id", 1}, {"winner_count", 10},
                  {"prize", {{"@type", "giveawayPrizePremium"}, {"month_count", 3}}}, {"boost_count", 0}, {"payment_date", 0}}}}});
  Json boosts = Json::array();
  for (int i = 0; i < 6; ++i) {
    const Json source = i == 2 ? Json{{"@type", "chatBoostSourceGiveaway"}, {"user_id", 0}, {"gift_code", ""}, {"star_count", 0},
                                      {"giveaway_message_id", 1}, {"is_unclaimed", true}}
                               : Json{{"@type", "chatBoostSourcePremium"}, {"user_id", i % 2 == 0 ? BoostsWindow::kBot : BoostsWindow::kBobur}};
    boosts.push_back({{"@type", "chatBoost"}, {"id", std::to_string(i)}, {"count", i == 0 ? 3 : 1}, {"source", source},
                      {"start_date", 0}, {"expiration_date", 1'800'000'000}});
  }
  s.on("getChatBoosts").answer({{"@type", "foundChatBoosts"}, {"total_count", 6}, {"boosts", boosts}, {"next_offset", ""}});
  Json levels = Json::array();
  for (int level = 1; level <= 4; ++level) {
    levels.push_back({{"@type", "chatBoostLevelFeatures"}, {"level", level}, {"story_per_day_count", level},
                      {"custom_emoji_reaction_count", level}, {"title_color_count", 0}, {"profile_accent_color_count", 0},
                      {"can_set_profile_background_custom_emoji", false}, {"accent_color_count", 0},
                      {"can_set_background_custom_emoji", false}, {"can_set_emoji_status", false},
                      {"chat_theme_background_count", 0}, {"can_set_custom_background", false},
                      {"can_set_custom_emoji_sticker_set", false}, {"can_enable_automatic_translation", false},
                      {"can_recognize_speech", false}, {"can_disable_sponsored_messages", false}});
  }
  s.on("getChatBoostFeatures").answer({{"@type", "chatBoostFeatures"}, {"features", levels}});
  s.on("getPremiumGiveawayPaymentOptions")
      .answer({{"@type", "premiumGiveawayPaymentOptions"},
               {"options", {{{"@type", "premiumGiveawayPaymentOption"}, {"currency", "USD"}, {"amount", 129900},
                             {"winner_count", 10}, {"month_count", 3}, {"store_product_id", ""}, {"store_product_quantity", 0}}}}});
  s.on("getChatRevenueStatistics")
      .answer({{"@type", "chatRevenueStatistics"}, {"revenue_by_hour_graph", lineGraph()}, {"revenue_graph", lineGraph()},
               {"revenue_amount", {{"@type", "chatRevenueAmount"}, {"cryptocurrency", "TON"}, {"total_amount", 25'500'000'000},
                                   {"balance_amount", 0}, {"available_amount", 1'234'567'890}, {"withdrawal_enabled", true}}},
               {"usd_rate", 0.0}});
  s.on("getChatRevenueTransactions")
      .answer({{"@type", "chatRevenueTransactions"}, {"gram_amount", 0}, {"next_offset", ""},
               {"transactions", {{{"@type", "chatRevenueTransaction"}, {"cryptocurrency", "TON"}, {"cryptocurrency_amount", 3'000'000'000},
                                  {"type", {{"@type", "chatRevenueTransactionTypeFragmentWithdrawal"}, {"withdrawal_date", 0},
                                            {"state", {{"@type", "revenueWithdrawalStatePending"}}}}}}}}});
  s.on("getStarRevenueStatistics")
      .answer({{"@type", "starRevenueStatistics"}, {"revenue_by_day_graph", lineGraph()},
               {"status", {{"@type", "starRevenueStatus"}, {"total_amount", starAmount(1200, 995'000'000)},
                           {"current_amount", starAmount(0)}, {"available_amount", starAmount(800, 70'000'000)},
                           {"withdrawal_enabled", true}, {"next_withdrawal_in", 0}}},
               {"usd_rate", 0.0}});
  const Json parameters = {{"@type", "affiliateProgramParameters"}, {"commission_per_mille", 150}, {"month_count", 6}};
  const Json joinedProgram = {{"@type", "connectedAffiliateProgram"}, {"url", "https://t.me/shopbot?start=_tgr_abcdef"},
                              {"bot_user_id", BoostsWindow::kBot}, {"parameters", parameters}, {"connection_date", 0},
                              {"is_disconnected", false}, {"user_count", 42}, {"revenue_star_count", 900}};
  s.on("getConnectedAffiliatePrograms")
      .answer({{"@type", "connectedAffiliatePrograms"}, {"total_count", 1}, {"programs", {joinedProgram}}, {"next_offset", ""}});
  s.on("getConnectedAffiliateProgram").answer(joinedProgram);
  Json found = Json::array();
  for (const std::int64_t bot : {BoostsWindow::kBobur, BoostsWindow::kAnn}) {
    found.push_back({{"@type", "foundAffiliateProgram"}, {"bot_user_id", bot},
                     {"info", {{"@type", "affiliateProgramInfo"},
                               {"parameters", {{"@type", "affiliateProgramParameters"}, {"commission_per_mille", 5}, {"month_count", 0}}},
                               {"end_date", 0}, {"daily_revenue_per_user_amount", starAmount(0)}}}});
  }
  s.on("searchAffiliatePrograms").answer({{"@type", "foundAffiliatePrograms"}, {"total_count", 2}, {"programs", found}, {"next_offset", ""}});
}

void quiet(BoostsWindow& w) {
  for (int i = 0; i < 4; ++i) w.advance(std::chrono::milliseconds(100));
}

// Nothing of a page spills past the window's width.
void fitsTheWindow(const QWidget* page, QSize size) {
  for (const auto* row : page->findChildren<SettingsRow*>()) {
    if (row->isVisibleTo(page)) EXPECT_LE(row->mapTo(page, QPoint(row->width(), 0)).x(), size.width()) << row->title().toStdString();
  }
}

TEST(BoostsPictures, EveryScreenInEveryLanguageBrightnessAndWidth) {
  for (const PictureCase& c : pictureCases()) {
    SCOPED_TRACE(std::string(c.language) + (c.dark ? " dark " : " light ") + std::to_string(c.size.width()));
    const BoostsWindowOptions options{.language = c.language, .dark = c.dark, .size = c.size};
    const QVariantMap channel{{QStringLiteral("owner_chat_id"), QVariant::fromValue<qint64>(BoostsWindow::kChannel)},
                              {QStringLiteral("chat_id"), QVariant::fromValue<qint64>(BoostsWindow::kChannel)}};
    {
      BoostsWindow w(script, options);
      auto* page = w.open<ChatBoostsScreen>(admin_destination::boosts, {{QStringLiteral("chat_id"), QVariant::fromValue<qint64>(BoostsWindow::kChannel)}});
      ASSERT_NE(page, nullptr);
      page->pricesRow()->click();
      quiet(w);
      EXPECT_FALSE(renderPng(w.window.get(), c.size, pictureName("boosts", "page", c.language, c.dark, c.size)).isNull());
      fitsTheWindow(page, c.size);
      w.run(showBoostSheet(w.navigator, w.account, BoostsWindow::kChannel));
      quiet(w);
      ASSERT_NE(w.topModal(), nullptr);
      auto* boost = w.topModal()->findChild<QPushButton*>(QStringLiteral("boost_do"));
      ASSERT_NE(boost, nullptr);
      EXPECT_GE(boost->width(), boost->fontMetrics().horizontalAdvance(boost->text())) << "the label is not clipped";
      EXPECT_FALSE(renderPng(w.window.get(), c.size, pictureName("boosts", "sheet", c.language, c.dark, c.size)).isNull());
    }
    for (const bool own : {false, true}) {
      BoostsWindow w(script, options);
      auto* page = w.open<RevenueScreen>(admin_destination::revenue, own ? QVariantMap{} : channel);
      ASSERT_NE(page, nullptr);
      quiet(w);
      for (StatGraphCard* graph : page->graphs()) EXPECT_NE(graph->state(), StatGraphCard::State::Failed);
      EXPECT_FALSE(renderPng(w.window.get(), c.size,
                             pictureName("boosts", own ? "revenue_own" : "revenue_channel", c.language, c.dark, c.size))
                       .isNull());
      fitsTheWindow(page, c.size);
    }
    {
      BoostsWindow w([](si::TdStandIn& s) { s.on("getStarRevenueStatistics").fail(400, "NONE"); }, options);
      auto* page = w.open<RevenueScreen>(admin_destination::revenue);
      quiet(w);
      EXPECT_TRUE(page->emptyText()->isVisibleTo(page));
      EXPECT_FALSE(renderPng(w.window.get(), c.size, pictureName("boosts", "revenue_none", c.language, c.dark, c.size)).isNull());
    }
    {
      BoostsWindow w(script, options);
      auto* page = w.open<AffiliateProgramsScreen>(admin_destination::affiliatePrograms);
      ASSERT_NE(page, nullptr);
      quiet(w);
      EXPECT_FALSE(renderPng(w.window.get(), c.size, pictureName("boosts", "affiliate", c.language, c.dark, c.size)).isNull());
      fitsTheWindow(page, c.size);
      page->joinedRows()[0]->click();
      quiet(w);
      ASSERT_NE(w.topModal(), nullptr);
      EXPECT_FALSE(renderPng(w.window.get(), c.size, pictureName("boosts", "affiliate_link", c.language, c.dark, c.size)).isNull());
    }
  }
}

}  // namespace
}  // namespace norvel::testing
