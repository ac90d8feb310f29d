#include "app/core/formatters/value_formatters.h"
#include "app/features/premium/emoji_status_picker.h"
#include "app/features/premium/premium_info_screen.h"
#include "app/features/premium/service_page_views.h"
#include "app/features/premium/stars_screen.h"
#include "app/routes/admin.h"
#include "app/routes/premium.h"
#include "app/routes/stars.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "premium_window.h"
#include "support/log_capture.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace norvel::testing {
namespace {

const QString kStar = QStringLiteral("\u2B50");

Json formatted(const std::string& text) {
  return {{"@type", "formattedText"}, {"text", text}, {"entities", Json::array()}};
}

// The kind is the TDLib type name of the limit, and it is what the page picks the row's title by;
// from and to become the two numbers around the arrow.
Json limit(const std::string& kind, int from, int to) {
  return {{"@type", "premiumLimit"}, {"type", {{"@type", kind}}}, {"default_value", from}, {"premium_value", to}};
}

// The amount is in the currency's smallest unit: 1299 reads as 12.99 USD but as 1,299 JPY, which
// has no decimals. A star count of 0 means the option has no price in stars, and the row then
// shows money alone.
Json giftOption(const std::string& currency, int amount, int stars, int months) {
  return {{"@type", "premiumGiftPaymentOption"},
          {"currency", currency},
          {"amount", amount},
          {"star_count", stars},
          {"discount_percentage", 0},
          {"month_count", months},
          {"store_product_id", ""},
          {"sticker", nullptr}};
}

// An option marked additional gets no row on the stars page, so a test that wants a row must pass
// false here.
Json starOption(const std::string& currency, int amount, int stars, bool additional) {
  return {{"@type", "starPaymentOption"}, {"currency", currency},   {"amount", amount},
          {"star_count", stars},          {"store_product_id", ""}, {"is_additional", additional}};
}

// Of the giveaway options the page shows those marked default, so isDefault decides whether this
// one becomes a row.
Json giveawayOption(const std::string& currency, int amount, int stars, bool isDefault) {
  return {{"@type", "starGiveawayPaymentOption"},
          {"currency", currency},
          {"amount", amount},
          {"star_count", stars},
          {"store_product_id", ""},
          {"yearly_boost_count", 0},
          {"winner_options", Json::array()},
          {"is_default", isDefault},
          {"is_additional", false}};
}

Json starAmount(int stars) { return {{"@type", "starAmount"}, {"star_count", stars}, {"nanostar_count", 0}}; }

// The sign of the star count carries the direction: negative for stars spent, positive for stars
// received. The type is the same for all rows, so differences between rows come from the amount
// and the date.
Json transaction(const std::string& id, int stars, std::int64_t date) {
  return {{"@type", "starTransaction"}, {"id", id},     {"star_amount", starAmount(stars)},
          {"is_refund", false},         {"date", date}, {"type", {{"@type", "starTransactionTypeFragmentDeposit"}}}};
}

Json transactions(int balance, std::vector<Json> rows = {}) {
  return {
      {"@type", "starTransactions"}, {"star_amount", starAmount(balance)}, {"transactions", rows}, {"next_offset", ""}};
}

// The canceled flag decides both the menu, with renew in place of cancel, and the wording around
// the date, which says that the subscription ends rather than renews. The chat id matters too: a
// chat the account doesn't know leaves the title blank.
Json subscription(const std::string& id, std::int64_t chatId, bool canceled, int stars = 250) {
  return {
      {"@type", "starSubscription"},
      {"id", id},
      {"chat_id", chatId},
      {"expiration_date", 1'765'000'000},
      {"is_canceled", canceled},
      {"is_expiring", false},
      {"pricing", {{"@type", "starSubscriptionPricing"}, {"period", 2'592'000}, {"star_count", stars}}},
      {"type", {{"@type", "starSubscriptionTypeChannel"}, {"can_reuse", true}, {"invite_link", "https://t.me/+x"}}}};
}

Json subscriptions(std::vector<Json> rows) {
  return {{"@type", "starSubscriptions"},
          {"star_amount", starAmount(0)},
          {"subscriptions", rows},
          {"required_star_count", 0},
          {"next_offset", ""}};
}

Json emojiIds(std::vector<std::int64_t> ids) {
  return {{"@type", "emojiStatusCustomEmojis"}, {"custom_emoji_ids", ids}};
}

Json customStatus(std::int64_t id) {
  return {{"@type", "emojiStatus"},
          {"type", {{"@type", "emojiStatusTypeCustomEmoji"}, {"custom_emoji_id", id}}},
          {"expiration_date", 0}};
}

// Two ids play different parts here: the grid shows the model's custom emoji id, while the gift's
// own id is what has to come back in the request when the status is chosen.
Json giftStatus(std::int64_t giftId, std::int64_t modelId) {
  return {{"@type", "emojiStatus"},
          {"type",
           {{"@type", "emojiStatusTypeUpgradedGift"},
            {"upgraded_gift_id", giftId},
            {"gift_title", "Cake"},
            {"gift_name", "Cake-1"},
            {"model_custom_emoji_id", modelId},
            {"symbol_custom_emoji_id", modelId + 1},
            {"backdrop_colors",
             {{"@type", "upgradedGiftBackdropColors"},
              {"center_color", 1},
              {"edge_color", 2},
              {"symbol_color", 3},
              {"text_color", 4}}}}},
          {"expiration_date", 0}};
}

Json statuses(std::vector<Json> rows) { return {{"@type", "emojiStatuses"}, {"emoji_statuses", rows}}; }

// The children of `in` of class T (named `name` when given), in creation order; by dynamic_cast,
// as these classes carry no meta-object of their own.
template <typename T>
std::vector<T*> found(const QWidget* in, const QString& name = {}) {
  std::vector<T*> out;
  if (in == nullptr) return out;
  // findChildren goes down through all levels, so a row deep inside a section is found as well as
  // a direct child.
  for (QWidget* child : in->findChildren<QWidget*>()) {
    if (!name.isEmpty() && child->objectName() != name) continue;
    if (auto* typed = dynamic_cast<T*>(child)) out.push_back(typed);
  }
  return out;
}
template <typename T>
T* first(const QWidget* in, const QString& name = {}) {
  // Gives null both for a missing parent and for no match, so a caller can pass a parent that may
  // be absent and assert on the result alone.
  const auto all = found<T>(in, name);
  return all.empty() ? nullptr : all.front();
}

QAction* actionOf(QMenu* menu, const char* name) {
  // A missing menu and a missing entry both come back as null, so one assertion on the result
  // covers the two.
  if (menu == nullptr) return nullptr;
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QLatin1String(name)) return action;
  }
  return nullptr;
}

std::vector<QString> rowTitles(const std::vector<SettingsRow*>& rows) {
  // Collecting the texts lets one comparison check the number of rows, their order and their
  // wording together.
  std::vector<QString> titles;
  for (const SettingsRow* row : rows) titles.push_back(row->title());
  return titles;
}

std::vector<QString> trailings(const std::vector<SettingsRow*>& rows) {
  std::vector<QString> texts;
  for (const SettingsRow* row : rows) texts.push_back(row->trailingText());
  return texts;
}

// What the premium page asks for, answered as a server would.
void premiumAnswers(si::TdStandIn& s) {
  s.on("getPremiumState")
      .answer({{"@type", "premiumState"},
               {"state", formatted("Your subscription renews on 1 May")},
               {"payment_options", Json::array()},
               {"animations", Json::array()},
               {"business_animations", Json::array()}});
  // Each limit kind gets its own pair of numbers, from 1 and 2 for the first to 8 and 16 for the
  // eighth, so a row that shows another kind's answer or stands in the wrong place is noticed.
  int value = 1;
  for (const char* kind :
       {"premiumLimitTypeChatFolderCount", "premiumLimitTypePinnedChatCount", "premiumLimitTypeCreatedPublicChatCount",
        "premiumLimitTypeSupergroupCount", "premiumLimitTypeFavoriteStickerCount",
        "premiumLimitTypeSavedAnimationCount", "premiumLimitTypeBioLength", "premiumLimitTypeCaptionLength"}) {
    // The where clause ties the answer to one limit type; the requests share a name and differ
    // only in this argument.
    s.on("getPremiumLimit").where({{"limit_type", {{"@type", kind}}}}).answer(limit(kind, value, value * 2));
    ++value;
  }
  // These limits feed the catalog section, apart from the eight asked one by one above. The second
  // has no translated title, which lets a test see the fallback to the bare type name.
  s.on("getPremiumFeatures")
      .answer({{"@type", "premiumFeatures"},
               {"features", Json::array()},
               {"limits",
                {limit("premiumLimitTypeSavedAnimationCount", 200, 400),
                 limit("premiumLimitTypeActiveStoryCount", 3, 100)}},
               {"payment_link", nullptr}});
  // The three options cover the price formats: money with stars, a currency without decimals, and
  // an amount below one whole unit, where 5 has to read 0.05.
  s.on("getPremiumGiftPaymentOptions")
      .answer(
          {{"@type", "premiumGiftPaymentOptions"},
           {"options", {giftOption("USD", 1299, 750, 3), giftOption("JPY", 1299, 0, 6), giftOption("USD", 5, 0, 12)}}});
  // The bot's name comes out of the application config, a JSON object whose members are listed as
  // key and value pairs. The lookup scripted below answers for this same name, so the two must be
  // changed together.
  s.on("getApplicationConfig")
      .answer({{"@type", "jsonValueObject"},
               {"members",
                {{{"@type", "jsonObjectMember"},
                  {"key", "premium_bot_username"},
                  {"value", {{"@type", "jsonValueString"}, {"value", "PremiumBot"}}}}}}});
  s.on("searchPublicChat")
      .where({{"username", "PremiumBot"}})
      .answer(si::chat({.id = 9, .type = si::chatTypePrivate(9), .title = "Premium Bot"}));
}

// ---- premium page ---------------------------------------------------------------------------

TEST(PremiumInfoScreen, ThePremiumStateDecidesTheSubtitleAndTheSubscribeBar) {
  // The subtitle holds a string key, not the text itself; it is translated when compared, so the
  // test does not depend on the wording.
  struct Case {
    const char* name;
    PremiumWindowOptions options;
    const char16_t* subtitle;
    bool bar;
  };
  // The last row sets premium but hides the own user: without that user the page can't tell and
  // must fall back to the offer, with the subscribe bar shown.
  const Case cases[] = {
      {"premium", {.premium = true}, u"premium_active", false},
      {"not premium", {.premium = false}, u"premium_intro", true},
      {"own user unknown", {.premium = true, .meUnknown = true}, u"premium_intro", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PremiumWindow w(c.options, premiumAnswers);
    auto* page = w.push(new PremiumInfoScreen(*w.container, w.home()));
    EXPECT_EQ(page->hero()->subtitle(), PremiumWindow::t(c.subtitle));
    // isVisibleTo asks whether the button would show if the page did, so the answer doesn't depend
    // on the window being on screen.
    EXPECT_EQ(page->buyButton()->isVisibleTo(page), c.bar);
  }
}

TEST(PremiumInfoScreen, ShowsTheNetworksLimitsPricesAndBot) {
  PremiumWindow w({}, premiumAnswers);
  auto* page = w.push(new PremiumInfoScreen(*w.container, w.home()));
  // One request for each of the eight kinds that premiumAnswers scripts; a kind added to the page
  // needs an answer there and a new count here.
  EXPECT_EQ(w.sent("getPremiumLimit"), 8u);
  // The scripted answer lists no features, so these fourteen rows come from the page itself.
  EXPECT_EQ(found<Feature>(page).size(), 14u);

  auto* server = first<PremiumServerSection>(page);
  ASSERT_NE(server, nullptr);
  ASSERT_NE(server->limits(), nullptr);
  std::vector<SettingsRow*> serverRows = found<SettingsRow>(server->limits(), QStringLiteral("server_limit"));
  ASSERT_EQ(serverRows.size(), 8u);
  EXPECT_EQ(serverRows[0]->title(), PremiumWindow::t(u"limit_folders"));
  // Rows keep the order of the requests: row 0 holds the first pair, 1 and 2, and row 7 the
  // eighth, 8 and 16. This section sets two spaces on either side of the arrow, while the catalog
  // below uses one.
  EXPECT_EQ(serverRows[0]->trailingText(), QStringLiteral("1  \u2192  2"));
  EXPECT_EQ(serverRows[5]->title(), PremiumWindow::t(u"limit_saved_gifs"));
  EXPECT_EQ(serverRows[7]->trailingText(), QStringLiteral("8  \u2192  16"));
  auto* state = server->findChild<QWidget*>(QStringLiteral("premium_state"));
  ASSERT_NE(state, nullptr);
  // Any limit row stands for the same feature, so the view reported to the network names increased
  // limits and not the limit that was clicked.
  serverRows[2]->click();
  w.settle();
  EXPECT_EQ(w.last("viewPremiumFeature")["feature"]["@type"], "premiumFeatureIncreasedLimits");

  auto* catalog = first<PremiumCatalogSection>(page);
  ASSERT_NE(catalog, nullptr);
  ASSERT_NE(catalog->limits(), nullptr);
  const auto catalogRows = found<SettingsRow>(catalog->limits(), QStringLiteral("catalog_limit"));
  ASSERT_EQ(catalogRows.size(), 2u);
  // The saved animations have a title of their own, while the story limit shows its type name with
  // the leading premiumLimitType taken off.
  EXPECT_EQ(rowTitles(catalogRows),
            (std::vector<QString>{PremiumWindow::t(u"limit_gifs"), QStringLiteral("ActiveStoryCount")}));
  EXPECT_EQ(catalogRows[0]->trailingText(), QStringLiteral("200 \u2192 400"));
  // The money in its currency's own decimals, the stars only when there are some.
  EXPECT_EQ(trailings(catalog->priceRows()),
            (std::vector<QString>{QStringLiteral("12.99 USD / 750 ") + kStar, QStringLiteral("1,299 JPY"),
                                  QStringLiteral("0.05 USD")}));
  EXPECT_EQ(catalog->priceRows()[1]->title(), PremiumWindow::t(u"premium_months", {{QStringLiteral("n"), "6"}}));
  // Three requests, as many as there are gift options; those carry a null sticker, so the pictures
  // have to be asked for separately.
  EXPECT_EQ(w.sent("getPremiumInfoSticker"), 3u);

  ASSERT_NE(page->botGroup(), nullptr);
  auto* bot = first<SettingsRow>(page->botGroup(), QStringLiteral("premium_bot"));
  ASSERT_NE(bot, nullptr);
  EXPECT_EQ(bot->title(), QStringLiteral("@PremiumBot"));

  // Buying does two things in turn: it reports the click to the network, then looks up the bot by
  // the configured name to open it.
  page->buyButton()->click();
  w.settle();
  EXPECT_EQ(w.sent("clickPremiumSubscriptionButton"), 1u);
  EXPECT_EQ(w.last("searchPublicChat")["username"], "PremiumBot");
}

TEST(PremiumInfoScreen, MissingDataLeavesItsBlocksOut) {
  // This script stands alone and is not added to premiumAnswers, so only the failures and empty
  // answers below are set by the test.
  PremiumWindow w({}, [](si::TdStandIn& s) {
    s.on("getPremiumState").fail(500, "INTERNAL");
    s.on("getPremiumGiftPaymentOptions").answer({{"@type", "premiumGiftPaymentOptions"}, {"options", Json::array()}});
    s.on("getApplicationConfig")
        .answer({{"@type", "jsonValueObject"},
                 {"members",
                  {{{"@type", "jsonObjectMember"},
                    {"key", "premium_bot_username"},
                    {"value", {{"@type", "jsonValueString"}, {"value", ""}}}}}}});
  });
  auto* page = w.push(new PremiumInfoScreen(*w.container, w.home()));
  // The section itself must still be there when its limits block is missing, because it also holds
  // the gift code row.
  auto* server = first<PremiumServerSection>(page);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->limits(), nullptr);
  EXPECT_NE(server->giftCodeRow(), nullptr) << "the gift code can still be applied";
  EXPECT_EQ(page->botGroup(), nullptr) << "an empty bot name shows no row";
  auto* catalog = first<PremiumCatalogSection>(page);
  EXPECT_TRUE(catalog->priceRows().empty());
  EXPECT_EQ(catalog->limits(), nullptr);
  // With no price rows there is nothing to put a sticker beside.
  EXPECT_EQ(catalog->stickerCount(), 0);
}

TEST(GiftCodes, AreLookedUpByTheirLastPieceAndAppliedOnlyOnceAccepted) {
  struct Case {
    const char* name;
    const char* entered;
    Json info;             // the check's answer; null: the check fails
    bool confirm = false;  // a confirmation is expected and accepted
    bool applyFails = false;
    const char* lookedUp = nullptr;  // the code checked; null: nothing is sent
    QString message;                 // in the confirmation
    QString toast;
  };
  // A use date other than 0 marks the code as already used; months and days are alternatives, and
  // the one that isn't 0 picks the wording of the confirmation.
  const auto info = [](int months, int days, std::int64_t used) {
    return Json{{"@type", "premiumGiftCodeInfo"},
                {"creator_id", nullptr},
                {"creation_date", 1},
                {"is_from_giveaway", false},
                {"giveaway_message_id", 0},
                {"month_count", months},
                {"day_count", days},
                {"user_id", 0},
                {"use_date", used}};
  };
  // Traced through the lookup: the first entry is trimmed and cut after its last slash, which
  // leaves ABC, while abc/ leaves an empty piece and so ends the flow before any request.
  const Case cases[] = {
      {"a whole link", " https://x/y/ABC ", info(3, 0, 0), true, false, "ABC",
       PremiumWindow::t(u"gift_code_months", {{"n", "3"}}), PremiumWindow::t(u"gift_code_applied")},
      {"ends in a slash", "abc/", nullptr, false, false, nullptr, {}, {}},
      {"used", "USED", info(3, 0, 1), false, false, "USED", {}, PremiumWindow::t(u"gift_code_used")},
      {"days only", "DAYS", info(0, 7, 0), true, false, "DAYS", PremiumWindow::t(u"gift_code_days", {{"n", "7"}}),
       PremiumWindow::t(u"gift_code_applied")},
      {"apply fails", "FAIL", info(1, 0, 0), true, true, "FAIL", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PremiumWindow w;
    auto& s = PremiumWindow::standIn();
    if (!c.info.is_null()) s.on("checkPremiumGiftCode").answer(c.info);
    if (c.applyFails) {
      s.on("applyPremiumGiftCode").fail(400, "PREMIUM_SUB_ACTIVE_UNTIL");
    } else {
      // Holding the request leaves it unanswered, which gives the test a moment between sending
      // and reply in which the success toast must not be there yet.
      s.on("applyPremiumGiftCode").hold();
    }
    auto flow = start(applyGiftCode(w.home(), w.account, QString::fromLatin1(c.entered)));
    w.settle();
    // Without a code to check the flow has to finish on its own, with neither a request nor a
    // dialog, so the remaining checks don't apply.
    if (c.lookedUp == nullptr) {
      EXPECT_TRUE(flow->done);
      EXPECT_EQ(w.sent("checkPremiumGiftCode"), 0u);
      EXPECT_EQ(w.topModal(), nullptr);
      continue;
    }
    EXPECT_EQ(w.last("checkPremiumGiftCode")["code"], c.lookedUp);
    if (c.confirm) {
      ASSERT_NE(w.topModal(), nullptr);
      // The row whose apply fails leaves the message empty, since only what follows the
      // confirmation matters there.
      if (!c.message.isEmpty()) {
        EXPECT_TRUE(w.dialogText().contains(c.message)) << w.dialogText().toStdString();
      }
      w.press("confirm");
      if (!c.applyFails) {
        EXPECT_NE(w.toast(), PremiumWindow::t(u"gift_code_applied")) << "no toast before the network answered";
        // Only now does the network accept the code; the toast checked at the end of the pass has
        // to come from this reply.
        s.reply(*s.lastRequest("applyPremiumGiftCode"), {{"@type", "ok"}});
        w.settle();
      }
    } else {
      EXPECT_EQ(w.topModal(), nullptr) << "a used code asks nothing";
    }
    EXPECT_TRUE(flow->done);
    // A confirmed code is sent once even when the network refuses it, so the count follows the
    // confirmation and not the success.
    EXPECT_EQ(w.sent("applyPremiumGiftCode"), c.confirm ? 1u : 0u);
    if (c.applyFails) {
      // The wording of the error is left open: some toast must appear, and it must not be the one
      // for success.
      EXPECT_FALSE(w.toast().isEmpty());
      EXPECT_NE(w.toast(), PremiumWindow::t(u"gift_code_applied"));
    } else {
      EXPECT_EQ(w.toast(), c.toast);
    }
  }
}

TEST(GiftCodes, ThePromptAsksForACodeAndCancellingSendsNothing) {
  PremiumWindow w;
  auto& s = PremiumWindow::standIn();
  s.on("checkPremiumGiftCode")
      .answer({{"@type", "premiumGiftCodeInfo"},
               {"creator_id", nullptr},
               {"creation_date", 1},
               {"is_from_giveaway", false},
               {"giveaway_message_id", 0},
               {"month_count", 1},
               {"day_count", 0},
               {"user_id", 0},
               {"use_date", 0}});
  // Called without a code, the flow has to ask for one first; with a code, as in the test above,
  // it goes straight to the check.
  auto cancelled = start(applyGiftCode(w.home(), w.account));
  w.settle();
  ASSERT_NE(w.inModal<QLineEdit>(QStringLiteral("field")), nullptr);
  w.dismiss();
  EXPECT_TRUE(cancelled->done);
  EXPECT_EQ(w.sent("checkPremiumGiftCode"), 0u);

  auto entered = start(applyGiftCode(w.home(), w.account));
  w.settle();
  w.inModal<QLineEdit>(QStringLiteral("field"))->setText(QStringLiteral("t.me/giftcode/XYZ"));
  const QList<QPushButton*> buttons = w.topModal()->findChildren<QPushButton*>();
  ASSERT_FALSE(buttons.isEmpty());
  // The accepting button is taken to be the last one in child order, so a button added after it in
  // the prompt would be pressed instead.
  buttons.last()->click();
  w.settle();
  EXPECT_EQ(w.last("checkPremiumGiftCode")["code"], "XYZ");
  // The dialog on top is now the confirmation of the code just checked. Dismissing it counts as a
  // refusal, so the flow ends without applying anything.
  w.dismiss();
  EXPECT_TRUE(entered->done);
  EXPECT_EQ(w.sent("applyPremiumGiftCode"), 0u) << "declined";
}

// ---- stars page -----------------------------------------------------------------------------

TEST(StarOptions, ShowEachPriceInItsOwnCurrency) {
  // Five options go in and three rows come out: the additional own option and the giveaway option
  // that isn't the default are dropped. Own prices come before giveaway prices.
  PremiumWindow w({}, [](si::TdStandIn& s) {
    s.on("getStarPaymentOptions")
        .answer({{"@type", "starPaymentOptions"},
                 {"options",
                  {starOption("USD", 5, 50, false), starOption("JPY", 1299, 1000, false),
                   starOption("USD", 9999, 10000, true)}}});
    s.on("getStarGiveawayPaymentOptions")
        .answer({{"@type", "starGiveawayPaymentOptions"},
                 {"options", {giveawayOption("EUR", 1999, 500, true), giveawayOption("EUR", 2999, 800, false)}}});
  });
  auto* page = w.push(new StarsScreen(*w.container, w.home()));
  const auto rows = page->options()->priceRows();
  // Star counts in titles are not grouped, so 1000 stays as it is, while the yen price beside it
  // does get its separator.
  EXPECT_EQ(rowTitles(rows), (std::vector<QString>{QStringLiteral("50 ") + kStar, QStringLiteral("1000 ") + kStar,
                                                   QStringLiteral("500 ") + kStar + QStringLiteral(" \u00B7 ") +
                                                       PremiumWindow::t(u"giveaway")}));
  EXPECT_EQ(trailings(rows),
            (std::vector<QString>{QStringLiteral("\u2248 0.05 USD"), QStringLiteral("\u2248 1,299 JPY"),
                                  QStringLiteral("\u2248 19.99 EUR")}));
  // The object name tells the two kinds of row apart, as a giveaway row otherwise differs only in
  // the end of its title.
  EXPECT_EQ(rows[0]->objectName(), "own_price");
  EXPECT_EQ(rows[2]->objectName(), "giveaway_price");
  ASSERT_NE(page->options()->marketplaceRow(), nullptr);
  page->options()->marketplaceRow()->click();
  w.settle();
  ASSERT_EQ(w.launched->size(), 1u);
  EXPECT_EQ(w.launched->front(), QUrl(QStringLiteral("https://fragment.com/stars/buy")));
}

TEST(StarOptions, AreAbsentWithoutARowOrAfterAFailure) {
  struct Case {
    const char* name;
    std::function<void(si::TdStandIn&)> script;
  };
  // Two ways to the same result. In the first both answers arrive but the filters leave no row; in
  // the second the own option would make a row, yet the failed giveaway request takes the whole
  // block away.
  const Case cases[] = {
      {"only additional options, no default giveaway",
       [](si::TdStandIn& s) {
         s.on("getStarPaymentOptions")
             .answer({{"@type", "starPaymentOptions"}, {"options", {starOption("USD", 100, 10, true)}}});
         s.on("getStarGiveawayPaymentOptions")
             .answer({{"@type", "starGiveawayPaymentOptions"}, {"options", {giveawayOption("USD", 100, 10, false)}}});
       }},
      {"the giveaway options fail",
       [](si::TdStandIn& s) {
         s.on("getStarPaymentOptions")
             .answer({{"@type", "starPaymentOptions"}, {"options", {starOption("USD", 100, 10, false)}}});
         s.on("getStarGiveawayPaymentOptions").fail(500, "INTERNAL");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PremiumWindow w({}, c.script);
    auto* page = w.push(new StarsScreen(*w.container, w.home()));
    // The second request must go out in both cases, which shows that the block is hidden by the
    // outcome and not by stopping early.
    EXPECT_EQ(w.sent("getStarGiveawayPaymentOptions"), 1u) << "asked after the own options";
    EXPECT_FALSE(page->options()->isVisibleTo(page));
    EXPECT_EQ(page->options()->marketplaceRow(), nullptr);
  }
}

TEST(StarsScreen, ShowsTheBalanceAndTheHistoryWithTheirSigns) {
  PremiumWindow w({}, [](si::TdStandIn& s) {
    // The three amounts cover the signs: spent, zero and received. Only a positive amount gets a
    // plus, so 0 is shown bare.
    s.on("getStarTransactions")
        .answer(transactions(1500, {transaction("a", -25, 1'765'800'000), transaction("b", 0, 1'765'700'000),
                                    transaction("c", 10, 1'765'600'000)}));
    s.on("searchPublicChat")
        .where({{"username", "PremiumBot"}})
        .answer(si::chat({.id = 9, .type = si::chatTypePrivate(9), .title = "Premium Bot"}));
  });
  auto* page = w.push(new StarsScreen(*w.container, w.home()));
  EXPECT_EQ(page->balance()->text(), QStringLiteral("1.5K"));
  const Json asked = w.last("getStarTransactions");
  EXPECT_EQ(asked["owner_id"]["user_id"], PremiumWindow::kMe);
  EXPECT_EQ(asked["limit"], 30);
  ASSERT_NE(page->history(), nullptr);
  const auto rows = found<SettingsRow>(page->history(), QStringLiteral("transaction"));
  EXPECT_EQ(trailings(rows), (std::vector<QString>{QStringLiteral("-25 ") + kStar, QStringLiteral("0 ") + kStar,
                                                   QStringLiteral("+10 ") + kStar}));

  page->findChild<QPushButton*>(QStringLiteral("stars_buy"))->click();
  w.settle();
  EXPECT_EQ(w.last("searchPublicChat")["username"], "PremiumBot");
}

TEST(StarsScreen, ABalanceThatCannotBeHadShowsADash) {
  struct Case {
    int balance;
    const char* shown;
  };
  // A balance of -1 is not an amount but this table's mark for a failed request. Neither case has
  // transactions, so the history must be missing in both, while only the failure shows the dash.
  for (const Case c : {Case{2'000'000, "2.0M"}, Case{-1, "\u2014"}}) {
    PremiumWindow w({}, [c](si::TdStandIn& s) {
      if (c.balance < 0) {
        s.on("getStarTransactions").fail(500, "INTERNAL");
      } else {
        s.on("getStarTransactions").answer(transactions(c.balance));
      }
    });
    auto* page = w.push(new StarsScreen(*w.container, w.home()));
    EXPECT_EQ(page->balance()->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(page->history(), nullptr);
  }
}

TEST(StarSubscriptions, OfferWhatFitsTheirStateAndNameUncachedChatsBlank) {
  PremiumWindow w({}, [](si::TdStandIn& s) {
    // The second chat id is one the account has never loaded, and its subscription is already
    // canceled, so the two rows differ in title, menu and date wording at once.
    s.on("getStarSubscriptions")
        .answer(subscriptions({subscription("s1", PremiumWindow::kClub, false), subscription("s2", -100999, true)}));
  });
  auto* page = w.push(new StarsScreen(*w.container, w.home()));
  ASSERT_NE(page->subscriptions()->group(), nullptr);
  // A missing menu gives an empty list, which fails the comparison below and doesn't crash the
  // test.
  const auto menuKeys = [&](const char* id) {
    std::vector<QString> keys;
    if (QMenu* menu = page->subscriptions()->menuOf(QString::fromLatin1(id))) {
      for (QAction* action : menu->actions()) keys.push_back(action->objectName());
    }
    return keys;
  };
  EXPECT_EQ(menuKeys("s1"), (std::vector<QString>{"cancel", "rejoin"}));
  EXPECT_EQ(menuKeys("s2"), (std::vector<QString>{"renew", "rejoin"}));
  auto* club = first<SettingsRow>(page->subscriptions(), QStringLiteral("subscription_s1"));
  auto* unknown = first<SettingsRow>(page->subscriptions(), QStringLiteral("subscription_s2"));
  ASSERT_NE(club, nullptr);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(club->title(), "Club");
  EXPECT_EQ(unknown->title(), QString());
  // The expected date goes through the same formatter with the window's own clock, so the check
  // doesn't hang on the local time zone or on the date format.
  const QString date = formatChatTime(1'765'000'000, QStringLiteral("en"), w.td.clock);
  EXPECT_EQ(club->subtitle(), QStringLiteral("250 ") + kStar + QStringLiteral(" \u00B7 ") +
                                  PremiumWindow::t(u"subscription_renews", {{QStringLiteral("date"), date}}));
  EXPECT_EQ(unknown->subtitle(), QStringLiteral("250 ") + kStar + QStringLiteral(" \u00B7 ") +
                                     PremiumWindow::t(u"subscription_ends", {{QStringLiteral("date"), date}}));
}

TEST(StarSubscriptions, AChangeIsSentOnceAndTheRowFollowsTheReloadedList) {
  PremiumWindow w({}, [](si::TdStandIn& s) {
    // The list starts with an active subscription and the change is held, so the page can be
    // watched while its request is under way. The canceled state is scripted only after the page
    // has loaded, and thus shows up only if the list is asked for again.
    s.on("getStarSubscriptions").answer(subscriptions({subscription("s1", PremiumWindow::kClub, false)}));
    s.on("editStarSubscription").hold();
  });
  auto& s = PremiumWindow::standIn();
  auto* page = w.push(new StarsScreen(*w.container, w.home()));
  // What the network answers once the change went through.
  s.on("getStarSubscriptions").answer(subscriptions({subscription("s1", PremiumWindow::kClub, true)}));
  QMenu* menu = page->subscriptions()->menuOf(QStringLiteral("s1"));
  ASSERT_NE(menu, nullptr);
  QAction* cancel = actionOf(menu, "cancel");
  ASSERT_NE(cancel, nullptr);
  cancel->trigger();
  w.settle();
  EXPECT_FALSE(cancel->isEnabled()) << "the entry waits for its request";
  // QAction ignores a trigger while it is disabled, so this second one must not send another
  // request.
  cancel->trigger();
  w.settle();
  ASSERT_EQ(w.sent("editStarSubscription"), 1u);
  EXPECT_EQ(w.last("editStarSubscription")["subscription_id"], "s1");
  EXPECT_EQ(w.last("editStarSubscription")["is_canceled"], true);
  // Comparing the menu pointers shows that the row has not been rebuilt: the new state is not
  // assumed before the network has agreed.
  EXPECT_EQ(page->subscriptions()->menuOf(QStringLiteral("s1")), menu) << "nothing changes before the answer";

  s.reply(*s.lastRequest("editStarSubscription"), {{"@type", "ok"}});
  w.settle();
  EXPECT_EQ(w.sent("getStarSubscriptions"), 2u) << "the list is asked again";
  std::vector<QString> keys;
  // The menu is looked up again because the reload may have replaced the row; the earlier menu and
  // action pointers are not to be used from here on.
  for (QAction* action : page->subscriptions()->menuOf(QStringLiteral("s1"))->actions())
    keys.push_back(action->objectName());
  EXPECT_EQ(keys, (std::vector<QString>{"renew", "rejoin"})) << "the new state comes from the reloaded answer";

  // A refused change is shown and the list is asked again all the same.
  s.on("reuseStarSubscription").fail(400, "SUBSCRIPTION_EXPIRED");
  QAction* rejoin = actionOf(page->subscriptions()->menuOf(QStringLiteral("s1")), "rejoin");
  ASSERT_NE(rejoin, nullptr);
  rejoin->trigger();
  w.settle();
  EXPECT_EQ(w.last("reuseStarSubscription")["subscription_id"], "s1");
  EXPECT_FALSE(w.toast().isEmpty());
  // The third request: one for the first load, one after the accepted change and one after the
  // refused one.
  EXPECT_EQ(w.sent("getStarSubscriptions"), 3u);
}

// ---- emoji status picker --------------------------------------------------------------------

std::vector<std::int64_t> idsOf(const CustomEmojiGrid* grid) {
  std::vector<std::int64_t> ids;
  // A missing grid reads as an empty list, so a comparison with expected ids fails cleanly.
  if (grid == nullptr) return ids;
  for (int i = 0; i < grid->cellCount(); ++i) ids.push_back(grid->cell(i).customEmojiId);
  return ids;
}

// The top modal may be the sheet itself or something that wraps it, so both are tried. Null means
// that no modal is up or that the one on top is another dialog, such as the choice of duration.
EmojiStatusSheet* sheetOf(const PremiumWindow& w) {
  QWidget* top = w.topModal();
  if (top == nullptr) return nullptr;
  if (auto* sheet = dynamic_cast<EmojiStatusSheet*>(top)) return sheet;
  return first<EmojiStatusSheet>(top);
}

void tapCell(CustomEmojiGrid* grid, int index) {
  // This ends only the helper when the grid is missing; the calling test goes on, and its later
  // assertions have to catch that no dialog followed.
  ASSERT_NE(grid, nullptr);
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(index).center());
}

void ownLists(si::TdStandIn& s) {
  // The lists overlap on purpose of the checks: 21 is both recent and themed, 12 both recent and
  // default, and a gift status sits among the recent ones. What is left is 20, 21, 11, 12 in the
  // first grid and 30, 31 in the second.
  s.on("getRecentEmojiStatuses")
      .answer(statuses({customStatus(11), customStatus(21), giftStatus(5, 99), customStatus(12)}));
  s.on("getDefaultEmojiStatuses").answer(emojiIds({12, 30, 31}));
  s.on("getThemedEmojiStatuses").answer(emojiIds({20, 21}));
}

TEST(EmojiStatusLists, KeepThemedFirstAndRepeatNothing) {
  // Goes through the TDLib converter so that the functions get real typed objects. The static
  // casts below don't check the type, so each must match the builder it reads from.
  const auto read = [](const Json& json) { return td_api::ConvertExtensions::toTdObject(json); };
  const auto themed = std::static_pointer_cast<const td_api::EmojiStatusCustomEmojis>(read(emojiIds({20, 21})));
  const auto defaults =
      std::static_pointer_cast<const td_api::EmojiStatusCustomEmojis>(read(emojiIds({12, 30, 20, 31})));
  const auto recent = std::static_pointer_cast<const td_api::EmojiStatuses>(
      read(statuses({customStatus(11), customStatus(21), giftStatus(5, 99), customStatus(12)})));
  // Themed 20 and 21 come first. Of the recent ones 11 and 12 are added, 21 is a repeat and the
  // gift is left out. From the defaults 12 and 20 are already present, which leaves 30 and 31 for
  // the second list.
  const EmojiStatusLists own = ownEmojiStatusLists(*themed, *recent, *defaults);
  EXPECT_EQ(own.first, (std::vector<std::int64_t>{20, 21, 11, 12}));
  EXPECT_EQ(own.second, (std::vector<std::int64_t>{30, 31}));

  const auto disallowed = std::static_pointer_cast<const td_api::EmojiStatusCustomEmojis>(read(emojiIds({21, 30})));
  // A chat has no recent list. Themed loses the disallowed 21 and keeps 20; the defaults lose the
  // disallowed 30 and the repeated 20 and keep 12 and 31.
  const EmojiStatusLists chat = chatEmojiStatusLists(*themed, *defaults, *disallowed);
  EXPECT_EQ(chat.first, (std::vector<std::int64_t>{20}));
  EXPECT_EQ(chat.second, (std::vector<std::int64_t>{12, 31}));

  // Zero hours stands for no end and stays 0, without the current time being added. Eight hours
  // are 8 * 3600 = 28,800 seconds on top of now.
  EXPECT_EQ(emojiStatusExpiration(1'000'000, 0), 0);
  EXPECT_EQ(emojiStatusExpiration(1'000'000, 8), 1'028'800);
}

TEST(EmojiStatusPicker, OwnStatusOffersTheListsAndSetsTheChosenDuration) {
  struct Case {
    const char* name;
    int hours;
    std::int64_t expiration;  // relative to now; 0: forever
  };
  for (const Case c : {Case{"eight hours", 8, 28'800}, Case{"forever", 0, 0}}) {
    SCOPED_TRACE(c.name);
    PremiumWindow w({}, [](si::TdStandIn& s) {
      ownLists(s);
      s.on("getUpgradedGiftEmojiStatuses").answer(statuses({}));
      s.on("setEmojiStatus").answer({{"@type", "ok"}});
    });
    auto flow = start(showEmojiStatusPicker(w.home(), *w.container));
    w.settle();
    EmojiStatusSheet* sheet = sheetOf(w);
    ASSERT_NE(sheet, nullptr);
    // The hint to subscribe shows that the default window's account is not premium; the sheet
    // opens with its lists all the same.
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("emoji_status_premium")), nullptr) << "not premium";
    EXPECT_NE(sheet->findChild<QPushButton*>(QStringLiteral("clear")), nullptr);
    EXPECT_EQ(idsOf(sheet->firstGrid()), (std::vector<std::int64_t>{20, 21, 11, 12}));
    EXPECT_EQ(idsOf(sheet->secondGrid()), (std::vector<std::int64_t>{30, 31}));
    EXPECT_EQ(sheet->giftGrid(), nullptr);
    // Cell 1 of the second grid holds 31, the id that has to turn up in the request. The tap
    // doesn't send it yet, but leads to the choice of duration.
    tapCell(sheet->secondGrid(), 1);
    w.settle();
    auto* row = w.inModal<SettingsRow>(QStringLiteral("hours_%1").arg(c.hours));
    ASSERT_NE(row, nullptr);
    // Read before the click and cut to whole seconds, the unit of expiration_date.
    const std::int64_t now = w.td.clock.wallMs() / 1000;
    row->click();
    w.settle();
    EXPECT_TRUE(flow->done);
    const Json status = w.last("setEmojiStatus")["emoji_status"];
    // The id is compared as text, since 64-bit numbers may travel as strings in TDLib's JSON.
    EXPECT_EQ(status["type"]["custom_emoji_id"], "31");
    EXPECT_EQ(status["expiration_date"], c.expiration == 0 ? 0 : now + c.expiration);
    EXPECT_EQ(w.toast(), PremiumWindow::t(u"done"));
  }
}

TEST(EmojiStatusPicker, RemovingAsksNoDurationAndDismissingSendsNothing) {
  PremiumWindow w({.premium = true}, [](si::TdStandIn& s) {
    ownLists(s);
    s.on("getUpgradedGiftEmojiStatuses").answer(statuses({}));
    s.on("setEmojiStatus").answer({{"@type", "ok"}});
  });
  auto removing = start(showEmojiStatusPicker(w.home(), *w.container));
  w.settle();
  ASSERT_NE(sheetOf(w), nullptr);
  EXPECT_EQ(sheetOf(w)->findChild<QWidget*>(QStringLiteral("emoji_status_premium")), nullptr) << "premium: no hint";
  w.inModal<SettingsRow>(QStringLiteral("emoji_status_remove"))->click();
  w.settle();
  EXPECT_TRUE(removing->done);
  ASSERT_EQ(w.sent("setEmojiStatus"), 1u);
  // Removing is sent as a null status and not as one with an empty id, and no duration is asked on
  // the way.
  EXPECT_TRUE(w.last("setEmojiStatus")["emoji_status"].is_null());

  // The flow can be left at two points, in the sheet and in the choice of duration after a cell
  // was tapped. Both must end it without a request, so the count stays at the 1 left by the
  // removal above.
  auto dismissed = start(showEmojiStatusPicker(w.home(), *w.container));
  w.settle();
  w.dismiss();
  EXPECT_TRUE(dismissed->done);
  auto durationDismissed = start(showEmojiStatusPicker(w.home(), *w.container));
  w.settle();
  tapCell(sheetOf(w)->firstGrid(), 0);
  w.settle();
  ASSERT_NE(w.inModal<SettingsRow>(QStringLiteral("hours_1")), nullptr);
  w.dismiss();
  EXPECT_TRUE(durationDismissed->done);
  EXPECT_EQ(w.sent("setEmojiStatus"), 1u);

  auto clearing = start(showEmojiStatusPicker(w.home(), *w.container));
  w.settle();
  // Clearing concerns the recent list only: the sheet closes and the status in use is not touched,
  // hence the unchanged count of setEmojiStatus.
  w.press("clear");
  EXPECT_TRUE(clearing->done);
  EXPECT_EQ(w.topModal(), nullptr);
  EXPECT_EQ(w.sent("clearRecentEmojiStatuses"), 1u);
  EXPECT_EQ(w.sent("setEmojiStatus"), 1u);
}

TEST(EmojiStatusPicker, GiftStatusesKeepTheirPlaceAndAreSentAsGiven) {
  PremiumWindow w({}, [](si::TdStandIn& s) {
    ownLists(s);
    // The plain custom status at the front must be skipped, which shifts the grid against the
    // answer: grid cells 0 and 1 are places 1 and 2 of the list.
    s.on("getUpgradedGiftEmojiStatuses").answer(statuses({customStatus(70), giftStatus(5, 99), giftStatus(6, 98)}));
    s.on("setEmojiStatus").answer({{"@type", "ok"}});
  });
  auto flow = start(showEmojiStatusPicker(w.home(), *w.container));
  w.settle();
  EmojiStatusSheet* sheet = sheetOf(w);
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(sheet->giftGrid(), nullptr);
  EXPECT_EQ(idsOf(sheet->giftGrid()), (std::vector<std::int64_t>{99, 98})) << "only upgraded gifts are offered";
  // The value has to refer to the place in the answer, not in the grid; otherwise the skipped
  // entry would make the flow send the neighbouring gift.
  EXPECT_EQ(sheet->giftGrid()->cell(1).value, -3) << "the status at place 2";
  tapCell(sheet->giftGrid(), 1);
  w.settle();
  w.inModal<SettingsRow>(QStringLiteral("hours_0"))->click();
  w.settle();
  EXPECT_TRUE(flow->done);
  const Json type = w.last("setEmojiStatus")["emoji_status"]["type"];
  EXPECT_EQ(type["@type"], "emojiStatusTypeUpgradedGift");
  // Gift 6 is the one shown as 98, so the request carries the gift's own id and not the emoji seen
  // in the cell.
  EXPECT_EQ(type["upgraded_gift_id"], "6");
}

TEST(EmojiStatusPicker, AChatLeavesOutDisallowedIdsAndTheOwnParts) {
  PremiumWindow w({}, [](si::TdStandIn& s) {
    // Themed 40, 41, 42 loses the disallowed 42. Of the defaults 41 is a repeat and 44 is
    // disallowed, so only 43 is left for the second grid.
    s.on("getThemedChatEmojiStatuses").answer(emojiIds({40, 41, 42}));
    s.on("getDefaultChatEmojiStatuses").answer(emojiIds({41, 43, 44}));
    s.on("getDisallowedChatEmojiStatuses").answer(emojiIds({42, 44}));
    s.on("setChatEmojiStatus").answer({{"@type", "ok"}});
  });
  // The chat id switches the picker to the chat's lists and to setChatEmojiStatus; the recent
  // list, the gifts, the clear button and the premium hint belong to the own status alone.
  auto flow = start(showEmojiStatusPicker(w.home(), *w.container, PremiumWindow::kClub));
  w.settle();
  EmojiStatusSheet* sheet = sheetOf(w);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(idsOf(sheet->firstGrid()), (std::vector<std::int64_t>{40, 41}));
  EXPECT_EQ(idsOf(sheet->secondGrid()), (std::vector<std::int64_t>{43}));
  EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("clear")), nullptr);
  EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("emoji_status_premium")), nullptr);
  EXPECT_EQ(sheet->giftGrid(), nullptr);
  EXPECT_EQ(w.sent("getUpgradedGiftEmojiStatuses"), 0u);
  EXPECT_EQ(w.sent("getRecentEmojiStatuses"), 0u);
  w.inModal<SettingsRow>(QStringLiteral("emoji_status_remove"))->click();
  w.settle();
  EXPECT_TRUE(flow->done);
  const Json sent = w.last("setChatEmojiStatus");
  EXPECT_EQ(sent["chat_id"], PremiumWindow::kClub);
  EXPECT_TRUE(sent["emoji_status"].is_null());
}

TEST(EmojiStatusPicker, AFailedListIsShownAndMissingGiftStatusesAreOnlyLogged) {
  {
    PremiumWindow w({}, [](si::TdStandIn& s) {
      ownLists(s);
      // Scripted after ownLists so that the failure takes the place of the answer given there.
      s.on("getDefaultEmojiStatuses").fail(500, "INTERNAL");
    });
    auto flow = start(showEmojiStatusPicker(w.home(), *w.container));
    w.settle();
    EXPECT_TRUE(flow->done);
    EXPECT_EQ(w.topModal(), nullptr);
    EXPECT_FALSE(w.toast().isEmpty());
    // Gift statuses are asked for only once the main lists are in, so a failure among those stops
    // the flow before this request.
    EXPECT_EQ(w.sent("getUpgradedGiftEmojiStatuses"), 0u);
  }
  PremiumWindow w({}, [](si::TdStandIn& s) {
    ownLists(s);
    s.on("getUpgradedGiftEmojiStatuses").fail(400, "METHOD_INVALID");
  });
  // Made after the window and before the flow, so it is the picker's own line that gets caught and
  // not one from the setup.
  test::LogCapture log;
  auto flow = start(showEmojiStatusPicker(w.home(), *w.container));
  w.settle();
  ASSERT_NE(sheetOf(w), nullptr);
  EXPECT_TRUE(log.contains("gift statuses unavailable: "));
  // Gifts are an extra: their failure goes to the log, while the sheet opens with the other lists
  // and the user sees no error.
  EXPECT_TRUE(w.toast().isEmpty());
  w.dismiss();
  EXPECT_TRUE(flow->done);
}

TEST(EmojiStatusPicker, AsksOnlyForTheEmojiInView) {
  std::vector<std::int64_t> many;
  // Ids run from 1000 to 1499, so cell 0 is 1000 and cell 499 is 1499. With the other lists empty
  // they all land in the second grid.
  for (int i = 0; i < 500; ++i) many.push_back(1000 + i);
  PremiumWindow w({.size = {420, 760}}, [&](si::TdStandIn& s) {
    s.on("getRecentEmojiStatuses").answer(statuses({}));
    s.on("getThemedEmojiStatuses").answer(emojiIds({}));
    s.on("getDefaultEmojiStatuses").answer(emojiIds(many));
    s.on("getUpgradedGiftEmojiStatuses").answer(statuses({}));
  });
  // Gathers the ids over all sticker requests so far; a set, because only whether an emoji was
  // asked for counts, not how often. Ids may arrive as text or as numbers, so both are read.
  const auto asked = [] {
    std::set<std::int64_t> ids;
    for (const auto& request : PremiumWindow::standIn().requests(0, "getCustomEmojiStickers")) {
      for (const auto& id : request.request["custom_emoji_ids"]) {
        ids.insert(id.is_string() ? std::stoll(id.get<std::string>()) : id.get<std::int64_t>());
      }
    }
    return ids;
  };
  auto flow = start(showEmojiStatusPicker(w.home(), *w.container));
  w.settle();
  EmojiStatusSheet* sheet = sheetOf(w);
  ASSERT_NE(sheet, nullptr);
  CustomEmojiGrid* grid = sheet->secondGrid();
  ASSERT_EQ(grid->cellCount(), 500);
  // At most seven tenths of the window: 760 * 7 / 10 = 532 pixels. The grid is thus far taller
  // than what can be seen, which the checks below rely on.
  EXPECT_LE(sheet->height(), 760 * 7 / 10);
  EXPECT_TRUE(grid->isMade(0));
  EXPECT_FALSE(grid->isMade(499));
  // The bound is loose, well above what fits in view and far below 500, so small changes of cell
  // size don't break it.
  EXPECT_LT(grid->madeCount(), 120);
  // A snapshot from before the scroll. Within this test the name hides the first() helper from
  // here on.
  std::set<std::int64_t> first = asked();
  EXPECT_TRUE(first.contains(1000));
  EXPECT_FALSE(first.contains(1499));
  EXPECT_LT(first.size(), 120u);

  // Jumps to the end in one step, so the cells between the two positions never come into view and
  // must stay unmade.
  sheet->verticalScrollBar()->setValue(sheet->verticalScrollBar()->maximum());
  w.settle();
  EXPECT_TRUE(grid->isMade(499));
  EXPECT_TRUE(asked().contains(1499));
  EXPECT_LT(grid->madeCount(), 500) << "the middle that was never seen is not made";
  w.dismiss();
  EXPECT_TRUE(flow->done);
}

// ---- reachability ---------------------------------------------------------------------------

TEST(PremiumDestinations, TheSettingsHomesNamesOpenThePagesAndThePicker) {
  PremiumWindow w({}, [](si::TdStandIn& s) {
    ownLists(s);
    s.on("getUpgradedGiftEmojiStatuses").answer(statuses({}));
    s.on("getThemedChatEmojiStatuses").answer(emojiIds({40}));
    s.on("getDefaultChatEmojiStatuses").answer(emojiIds({41}));
    s.on("getDisallowedChatEmojiStatuses").answer(emojiIds({}));
  });
  // Opens a route through the opener registered for its type, as the settings do, and gives back
  // whatever is on top once things have settled. For the pickers that is a modal, so those calls
  // ignore the result and use sheetOf.
  const auto open = [&](auto route) {
    spawn(openerOf(std::move(route)).open(w.home()), "open a destination");
    w.settle();
    return w.navigator()->top();
  };
  EXPECT_NE(dynamic_cast<PremiumInfoScreen*>(open(routes::premium::Info{})), nullptr);
  // Each page is left before the next one opens, so a cast can't succeed on a page that was there
  // earlier.
  w.navigator()->maybePop();
  w.settle();
  EXPECT_NE(dynamic_cast<StarsScreen*>(open(routes::stars::Main{})), nullptr);
  w.navigator()->maybePop();
  w.settle();
  open(routes::premium::EmojiStatus{});
  ASSERT_NE(sheetOf(w), nullptr);
  EXPECT_EQ(w.sent("getRecentEmojiStatuses"), 1u);
  w.dismiss();
  // This route carries a chat, so the grid must show the chat's 40 and not the own lists scripted
  // above.
  open(routes::admin::EmojiStatus{.chat = ChatId(PremiumWindow::kClub)});
  ASSERT_NE(sheetOf(w), nullptr);
  EXPECT_EQ(idsOf(sheetOf(w)->firstGrid()), (std::vector<std::int64_t>{40}));
  w.dismiss();
}

// ---- pictures -------------------------------------------------------------------------------

void pictureAnswers(si::TdStandIn& s) {
  // Starts from the premium page's answers and adds those of the stars page and the picker, so one
  // script serves all the pictures of a window.
  premiumAnswers(s);
  s.on("getStarTransactions")
      .answer(transactions(12'480, {transaction("a", -25, 1'765'800'000), transaction("b", 500, 1'765'700'000)}));
  s.on("getStarPaymentOptions")
      .answer({{"@type", "starPaymentOptions"},
               {"options", {starOption("USD", 199, 100, false), starOption("UZS", 2'500'000, 1000, false)}}});
  s.on("getStarGiveawayPaymentOptions")
      .answer({{"@type", "starGiveawayPaymentOptions"}, {"options", {giveawayOption("EUR", 1999, 500, true)}}});
  s.on("getStarSubscriptions")
      .answer(subscriptions({subscription("s1", PremiumWindow::kClub, false), subscription("s2", -100999, true)}));
  ownLists(s);
  s.on("getUpgradedGiftEmojiStatuses").answer(statuses({giftStatus(5, 99)}));
}

TEST(PremiumPictures, PremiumStarsAndThePickerInEveryLanguageThemeAndWidth) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(360, 800), QSize(1200, 800)}) {
        // A new window for each of the 3 * 2 * 2 = 12 combinations; language, brightness and size
        // are given at construction and so hold for all its pages.
        PremiumWindow w({.language = language, .dark = dark, .size = size}, pictureAnswers);
        auto* info = w.push(new PremiumInfoScreen(*w.container, w.home()));
        const QImage premium = renderPng(w.window.get(), size, pictureName("premium", "info", language, dark, size));
        EXPECT_FALSE(premium.isNull());
        // The end of the page is drawn only if there is a scroll area; without one the extra
        // picture is left out and the test doesn't fail.
        if (auto* scroll = info->findChild<QScrollArea*>()) {
          scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
          renderPng(w.window.get(), size, pictureName("premium", "info_end", language, dark, size));
        }
        // Going back before the next push keeps the home page beneath each screen, so the pages
        // don't pile up.
        w.navigator()->maybePop();
        w.settle();
        auto* stars = w.push(new StarsScreen(*w.container, w.home()));
        const QImage starsPicture =
            renderPng(w.window.get(), size, pictureName("premium", "stars", language, dark, size));
        EXPECT_FALSE(starsPicture.isNull());
        EXPECT_LE(stars->balance()->geometry().right(), size.width());
        if (auto* scroll = stars->findChild<QScrollArea*>()) {
          scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
          renderPng(w.window.get(), size, pictureName("premium", "stars_end", language, dark, size));
        }
        w.navigator()->maybePop();
        w.settle();
        auto flow = start(showEmojiStatusPicker(w.home(), *w.container));
        w.settle();
        ASSERT_NE(sheetOf(w), nullptr);
        const QImage picker =
            renderPng(w.window.get(), size, pictureName("premium", "status_picker", language, dark, size));
        EXPECT_FALSE(picker.isNull());
        // Ends the flow before the window goes out of scope, so no coroutine is left waiting on a
        // destroyed sheet.
        w.dismiss();
        EXPECT_TRUE(flow->done);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
