/*
 * Covers the business settings home, which lists each tool with its present state, and the
 * introduction page that leads to it. The home reads the user's full information when opened, and
 * reads it again after an edit or when a page it pushed is closed, so the subtitles come from the
 * account's answers. The location and the introduction are edited through prompts, where an empty
 * answer removes a value but a cancelled one sends nothing. Other tests cover overlapping reads,
 * failed reads and what the introduction's button does with and without premium.
 */
#include "app/features/business_tools/business_settings_screen.h"

#include "app/features/business_tools/business_info_screen.h"
#include "app/features/business_tools/business_tools_destinations.h"
#include "app/features/home/home_destinations.h"
#include "app/features/premium/service_page_views.h"
#include "app/routes/business.h"
#include "app/routes/business_tools.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_row.h"
#include "business_window.h"

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Ties a row's position on the page to its expected subtitle; the index is the row's place in the
// page's list, not in the array of cases.
struct HomeRow {
  int index;
  const char* subtitle;
};

TEST(BusinessSettingsScreen, EachRowShowsWhatTheNetworkHolds) {
  BusinessWindow w;
  auto* page = w.open(new BusinessSettingsScreen(*w.container, w.navigator));
  ASSERT_TRUE(page->isLoaded());
  // The stored hours are open from Monday to Friday and on Sunday night, which makes six days,
  // while the times shown are those of the first range.
  const HomeRow rows[] = {
      {0, "Amir Temur ko'chasi 15, Toshkent"}, {1, "6 days · 09:00–18:00"}, {3, "On"}, {4, "On"}, {7, "Kitob do'koni"}};
  for (const HomeRow& row : rows) {
    EXPECT_EQ(page->rows()[static_cast<std::size_t>(row.index)]->subtitle(), QString::fromUtf8(row.subtitle))
        << row.index;
  }
  EXPECT_EQ(page->rows()[1]->title(), w.t(u"biz_hours"));
  EXPECT_EQ(page->rows()[6]->title(), w.t(u"biz_chatbots"));
  EXPECT_FALSE(w.sent("loadQuickReplyShortcuts").empty()) << "the shortcuts are asked for once";
  EXPECT_EQ(w.account->quickReplyShortcuts.size(), 5u);
  // Every feature once; the emoji status and the stories both read as the business itself.
  const QStringList features{w.t(u"biz_location"), w.t(u"biz_hours"),    w.t(u"biz_quick_replies"),
                             w.t(u"biz_greeting"), w.t(u"biz_away"),     w.t(u"biz_links"),
                             w.t(u"biz_intro"),    w.t(u"biz_chatbots"), w.t(u"telegram_business"),
                             w.t(u"folder_tags")};
  EXPECT_EQ(page->featuresHint(), w.t(u"biz_features") + QStringLiteral(": ") + features.join(QStringLiteral(", ")));
}

TEST(BusinessSettingsScreen, AUserWithoutBusinessSeesEveryToolOff) {
  BusinessWindow w({.withBusiness = false});
  auto* page = w.open(new BusinessSettingsScreen(*w.container, w.navigator));
  // Only the rows whose subtitle is an on/off state or a stored value are checked; the others are
  // left out.
  for (int index : {0, 1, 3, 4, 7}) {
    EXPECT_EQ(page->rows()[static_cast<std::size_t>(index)]->subtitle(), w.t(u"off")) << index;
  }
}

TEST(BusinessSettingsScreen, AFailedReadStillLeavesTheSpinnerWithEveryRowOff) {
  BusinessWindow w;
  // The handler replaces the answer before the page opens, so its very first read fails. The page
  // must still count as loaded, or it would go on waiting for good.
  StandInAccounts::standIn().handle(
      "getUserFullInfo", [](int, const si::Json&) -> std::optional<si::Json> { return si::error(500, "INTERNAL"); });
  auto* page = w.open(new BusinessSettingsScreen(*w.container, w.navigator));
  EXPECT_TRUE(page->isLoaded());
  EXPECT_EQ(page->rows()[0]->subtitle(), w.t(u"off"));
  EXPECT_FALSE(w.toast().isEmpty()) << "the failure is shown";
}

TEST(BusinessSettingsScreen, ANewAddressKeepsTheMapPointAndAnEmptyOneRemovesTheLocation) {
  BusinessWindow w;
  auto* page = w.open(new BusinessSettingsScreen(*w.container, w.navigator));
  // Taken after the opening read, so that the later check sees exactly one more read caused by the
  // edit.
  const std::size_t reads = w.sent("getUserFullInfo").size();
  page->rows()[0]->click();
  w.settle();
  // The prompt starts with the stored address, so the user edits it instead of typing it again.
  EXPECT_EQ(w.promptText(), QStringLiteral("Amir Temur ko'chasi 15, Toshkent"));
  w.answerPrompt(QStringLiteral("  Navoiy ko'chasi 7  "));
  const si::Json sent = w.lastSent("setBusinessLocation")["location"];
  EXPECT_EQ(sent["address"], "Navoiy ko'chasi 7");
  // The map point is not edited here, so it stays with the new address.
  EXPECT_EQ(sent["location"]["latitude"], 41.3111);
  EXPECT_EQ(sent["location"]["longitude"], 69.2797);
  // Checks the stored state as well as the request, so the coordinates are known to have survived
  // in the account.
  EXPECT_EQ(w.business->businessInfo()["location"]["location"]["latitude"], 41.3111);
  EXPECT_EQ(w.sent("getUserFullInfo").size(), reads + 1);
  EXPECT_EQ(page->rows()[0]->subtitle(), QStringLiteral("Navoiy ko'chasi 7"));

  page->rows()[0]->click();
  w.settle();
  // Spaces alone are trimmed to nothing, and an empty address sends a null location that removes
  // the map point too, instead of keeping a point with no address.
  w.answerPrompt(QStringLiteral("   "));
  EXPECT_TRUE(w.lastSent("setBusinessLocation")["location"].is_null());
  EXPECT_EQ(page->rows()[0]->subtitle(), w.t(u"off"));
}

TEST(BusinessSettingsScreen, TheIntroductionTakesTwoPromptsAndCancellingEitherSendsNothing) {
  BusinessWindow w;
  auto* page = w.open(new BusinessSettingsScreen(*w.container, w.navigator));
  page->rows()[7]->click();
  w.settle();
  // The title is asked for first and the message second. Answering the first alone must not save a
  // half-finished introduction.
  w.answerPrompt(QStringLiteral("New title"));
  w.cancelDialog();
  EXPECT_TRUE(w.sent("setBusinessStartPage").empty());

  page->rows()[7]->click();
  w.settle();
  // An empty title is an answer and not a cancel, so the message prompt follows, filled with the
  // stored message.
  w.answerPrompt(QString());
  EXPECT_EQ(w.promptText(), QStringLiteral("Yangi kitoblar har hafta. Buyurtma bering!"));
  w.answerPrompt(QString());
  // One request in total shows that the cancelled attempt above sent nothing even later on.
  ASSERT_EQ(w.sent("setBusinessStartPage").size(), 1u);
  EXPECT_TRUE(w.lastSent("setBusinessStartPage")["start_page"].is_null()) << "both empty remove the page";
  EXPECT_EQ(page->rows()[7]->subtitle(), w.t(u"off"));

  page->rows()[7]->click();
  w.settle();
  w.answerPrompt(QString());
  w.answerPrompt(QStringLiteral("Only a message"));
  // One filled field is enough to keep the page, so an object is sent with an empty title instead
  // of null. The row shows the title alone, which is why it still reads as off.
  const si::Json startPage = w.lastSent("setBusinessStartPage")["start_page"];
  EXPECT_EQ(startPage["title"], "");
  EXPECT_EQ(startPage["message"], "Only a message");
  EXPECT_EQ(page->rows()[7]->subtitle(), w.t(u"off")) << "a page without a title reads as off";
}

// The prompts edit the texts only: the greeting sticker of the introduction goes with the new
// texts, and an introduction without one sends none.
TEST(BusinessSettingsScreen, EditingTheIntroductionKeepsItsSticker) {
  BusinessWindow w;
  auto* page = w.open(new BusinessSettingsScreen(*w.container, w.navigator));
  // The stored introduction has to hold a sticker at the start; otherwise the checks below would
  // prove nothing about keeping it.
  ASSERT_TRUE(w.business->businessInfo()["start_page"]["sticker"].is_object());
  page->rows()[7]->click();
  w.settle();
  w.answerPrompt(QStringLiteral("Kitoblar"));
  w.answerPrompt(QStringLiteral("Har hafta yangi kitoblar"));
  const si::Json sent = w.lastSent("setBusinessStartPage")["start_page"];
  EXPECT_EQ(sent["title"], "Kitoblar");
  ASSERT_TRUE(sent["sticker"].is_object()) << sent.dump();
  // The stored sticker is sent back as a reference to its file id and not as the whole sticker
  // object, since the request takes an input file.
  EXPECT_EQ(sent["sticker"]["@type"], "inputFileId");
  EXPECT_EQ(sent["sticker"]["id"], 7301);
  EXPECT_TRUE(w.business->businessInfo()["start_page"]["sticker"].is_object()) << "the network kept it";
  EXPECT_EQ(page->rows()[7]->subtitle(), QStringLiteral("Kitoblar"));

  // Removed and written anew: there is no sticker to keep.
  page->rows()[7]->click();
  w.settle();
  // Two empty answers remove the introduction together with its sticker, so the one written next
  // starts without any.
  w.answerPrompt(QString());
  w.answerPrompt(QString());
  page->rows()[7]->click();
  w.settle();
  w.answerPrompt(QStringLiteral("Yangi"));
  w.answerPrompt(QString());
  // Null here shows that the page did not hold on to the sticker from before the removal.
  EXPECT_TRUE(w.lastSent("setBusinessStartPage")["start_page"]["sticker"].is_null());
}

TEST(BusinessSettingsScreen, OnlyTheNewestOfOverlappingReadsIsShown) {
  BusinessWindow w;
  auto* page = w.open(new BusinessSettingsScreen(*w.container, w.navigator));
  // From here on reads stay unanswered until the test replies, which lets two of them wait at
  // once. The read made on opening is already done.
  StandInAccounts::standIn().on("getUserFullInfo").hold();
  page->rows()[0]->click();
  w.settle();
  w.answerPrompt(QStringLiteral("First street"));
  page->rows()[0]->click();
  w.settle();
  w.answerPrompt(QStringLiteral("Second street"));
  const auto held = w.sent("getUserFullInfo");
  // One read came from opening and one from each of the two edits. The assertion also protects the
  // indexes from the end used below.
  ASSERT_GE(held.size(), 3u);
  // Builds a complete answer from the account's present data in which only the address differs
  // between the two replies, so the row's subtitle tells which one was used.
  const auto answer = [&](const char* address) {
    si::Json info = w.business->businessInfo();
    info["location"]["address"] = address;
    return si::Json{{"@type", "userFullInfo"},
                    {"bio", si::formattedText("")},
                    {"gift_settings",
                     {{"@type", "giftSettings"},
                      {"show_gift_button", false},
                      {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}},
                    {"business_info", info}};
  };
  // The newer read answers first; the older one's late answer must not replace it.
  StandInAccounts::standIn().reply(held[held.size() - 1], answer("Second street"));
  w.settle();
  // This reply belongs to the first edit's read, which is older than the one already answered. If
  // the page took answers in order of arrival, the row would go back to "First street".
  StandInAccounts::standIn().reply(held[held.size() - 2], answer("First street"));
  w.settle();
  EXPECT_EQ(page->rows()[0]->subtitle(), QStringLiteral("Second street"));
}

TEST(BusinessSettingsScreen, AClosedPageItPushedReadsTheInformationAgain) {
  BusinessWindow w;
  auto* page = w.open(new BusinessSettingsScreen(*w.container, w.navigator));
  const std::size_t reads = w.sent("getUserFullInfo").size();
  page->rows()[5]->click();
  w.settle();
  // Makes sure the click really pushed a page; otherwise the close below would hit the settings
  // page itself.
  ASSERT_NE(w.navigator->top(), page);
  Navigator::close(w.navigator->top());
  w.settle();
  EXPECT_EQ(w.sent("getUserFullInfo").size(), reads + 1);
}

TEST(BusinessInfoDestination, TheSettingsHomesRowOpensTheIntroductionAndItsHomeTheTools) {
  BusinessWindow w;
  DestinationTable table;
  addHomeDestinations(table);
  addBusinessToolsDestinations(table);
  // makePage returns a widget that is never handed to the navigator here, so the unique_ptr owns
  // it and deletes it.
  std::unique_ptr<QWidget> built(table.makePage(*w.container, w.navigator, routes::business_tools::Settings{}));
  EXPECT_NE(dynamic_cast<BusinessSettingsScreen*>(built.get()), nullptr);
  std::unique_ptr<QWidget> intro(table.makePage(*w.container, w.navigator, routes::business::Info{}));
  EXPECT_NE(dynamic_cast<BusinessInfoScreen*>(intro.get()), nullptr);
}

TEST(BusinessInfoScreen, APremiumUserGoesOnToTheTools) {
  BusinessWindow w;
  auto* page = w.open(new BusinessInfoScreen(*w.container, w.navigator));
  EXPECT_EQ(page->buyButton()->text(), w.t(u"biz_setup"));
  QStringList keys;
  // dynamic_cast: the feature rows carry no meta-object of their own.
  for (QWidget* row : page->findChildren<QWidget*>()) {
    // The keys are gathered in the order findChildren returns the rows, and the comparison below
    // also fixes that order.
    if (auto* feature = dynamic_cast<Feature*>(row)) keys << feature->key();
  }
  EXPECT_EQ(keys, (QStringList{"biz_location", "biz_hours", "biz_quick_replies", "biz_greeting", "biz_away",
                               "biz_links", "biz_intro", "biz_bots"}));
  page->buyButton()->click();
  w.settle();
  EXPECT_NE(dynamic_cast<BusinessSettingsScreen*>(w.navigator->top()), nullptr);
  // A premium user must not be sent to the bot, so no search for it may happen on the way to the
  // tools.
  EXPECT_TRUE(w.sent("searchPublicChat").empty());
}

TEST(BusinessInfoScreen, AnyoneElseIsSentToThePremiumBotAndTheButtonFollowsThePremium) {
  BusinessWindow w({.premium = false});
  // Only the search for this username fails, which isolates the case where the bot cannot be
  // found; other requests are answered as usual.
  StandInAccounts::standIn().on("searchPublicChat").where({{"username", "PremiumBot"}}).fail(400, "USERNAME_INVALID");
  auto* page = w.open(new BusinessInfoScreen(*w.container, w.navigator));
  EXPECT_EQ(page->buyButton()->text(), w.t(u"premium_subscribe"));
  page->buyButton()->click();
  w.settle();
  EXPECT_EQ(w.lastSent("searchPublicChat")["username"], "PremiumBot");
  EXPECT_EQ(w.navigator->top(), page) << "a bot that cannot be found leaves the page as it was";
  EXPECT_FALSE(w.toast().isEmpty()) << "the failure is shown";

  // The account learns of the premium through an update while the page is open, so the button has
  // to change its text without the page being opened again.
  StandInAccounts::apply(*w.account, si::updateUser(si::user({.id = kMe, .firstName = "Nodira", .isPremium = true})));
  w.settle();
  EXPECT_EQ(page->buyButton()->text(), w.t(u"biz_setup"));
}

}  // namespace
}  // namespace norvel::testing
