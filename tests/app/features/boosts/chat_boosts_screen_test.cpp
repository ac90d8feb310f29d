/*
 * Drives a chat's boosts page with scripted TDLib answers and checks the rows it shows and the
 * requests it sends. The builders at the top make the JSON objects, answerAll() scripts a plain
 * answer for each request of a load, and a test then scripts again the one it is about.
 * BoostsPageWindow opens the page while it is being built, so the answers for the first load must
 * be in the script passed to it; later ones are set through standIn() and take effect at the next
 * request. Clicks that send requests are followed by settle() or answerDialog() before the results
 * are read.
 */
#include "app/features/boosts/chat_boosts_screen.h"

#include "app/features/boosts/boost_list.h"
#include "app/routes/admin.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/widget_search.h"
#include "boosts_window.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace norvel::testing::chat_boosts_screen_test {
namespace {

// The number means stars for a star prize and months of Premium for the other kind.
Json prize(bool stars, std::int64_t n) {
  return stars ? Json{{"@type", "giveawayPrizeStars"}, {"star_count", n}}
               : Json{{"@type", "giveawayPrizePremium"}, {"month_count", n}};
}

// The id and the winner count matter most here: the launch test expects both to come back in the
// request, and the count also appears in the row's title and in the question.
Json prepaid(std::int64_t id, std::int64_t winners, Json prize) {
  return {{"@type", "prepaidGiveaway"}, {"id", id},         {"winner_count", winners},
          {"prize", std::move(prize)},  {"boost_count", 0}, {"payment_date", 0}};
}

// A chat at level 2 with 12 boosts, between the 10 of its level and the 20 of the next. Only the
// prepaid giveaways vary, and with none the field is still an array, not null.
Json status(std::vector<Json> prepaid = {}) {
  return {{"@type", "chatBoostStatus"},
          {"boost_url", ""},
          {"applied_slot_ids", Json::array()},
          {"level", 2},
          {"gift_code_boost_count", 0},
          {"boost_count", 12},
          {"current_level_boost_count", 10},
          {"next_level_boost_count", 20},
          {"premium_member_count", 0},
          {"premium_member_percentage", 0.0},
          {"prepaid_giveaways", prepaid.empty() ? Json::array() : Json(prepaid)}};
}

// Every boost made here has the same id and dates, so the tests tell rows apart by title, user and
// count. A count above 1 is what gives a row its "×n".
Json boost(Json source, std::int64_t count = 1) {
  return {{"@type", "chatBoost"},        {"id", "b"},       {"count", count},
          {"source", std::move(source)}, {"start_date", 0}, {"expiration_date", 1'800'000'000}};
}

// The total is passed apart from the list, so a test can claim more boosts than it returns and see
// which number the header uses.
Json boosts(std::int64_t total, std::vector<Json> list) {
  return {{"@type", "foundChatBoosts"},
          {"total_count", total},
          {"boosts", list.empty() ? Json::array() : Json(list)},
          {"next_offset", ""}};
}

// Derives the features from the level, so that levels can be told apart. Level 2 gives 2 stories,
// 4 reactions and the emoji status but no automatic translation; level 3 gives 3 stories, 6
// reactions and both. Speech recognition is off at any level, which the level sheet test relies
// on.
Json features(std::vector<std::int64_t> levels) {
  Json list = Json::array();
  for (const std::int64_t level : levels) {
    list.push_back({{"@type", "chatBoostLevelFeatures"},
                    {"level", level},
                    {"story_per_day_count", level},
                    {"custom_emoji_reaction_count", level * 2},
                    {"title_color_count", 0},
                    {"profile_accent_color_count", 1},
                    {"can_set_profile_background_custom_emoji", false},
                    {"accent_color_count", 3},
                    {"can_set_background_custom_emoji", false},
                    {"can_set_emoji_status", level >= 2},
                    {"chat_theme_background_count", 0},
                    {"can_set_custom_background", false},
                    {"can_set_custom_emoji_sticker_set", false},
                    {"can_enable_automatic_translation", level >= 3},
                    {"can_recognize_speech", false},
                    {"can_disable_sponsored_messages", false}});
  }
  return {{"@type", "chatBoostFeatures"}, {"features", list}};
}

Json premiumSource(std::int64_t user) { return {{"@type", "chatBoostSourcePremium"}, {"user_id", user}}; }

// The plain case: no boosts, levels 1 and 2, no prepaid giveaways and no prices. Call it first in
// a script, because a test's own answer for the same request has to come after it to take its
// place.
void answerAll(si::TdStandIn& s) {
  s.on("getChatBoosts").answer(boosts(0, {}));
  s.on("getChatBoostFeatures").answer(features({1, 2}));
  s.on("getChatBoostStatus").answer(status());
  s.on("getPremiumGiveawayPaymentOptions")
      .answer({{"@type", "premiumGiveawayPaymentOptions"}, {"options", Json::array()}});
}

// Opens the channel's page in the constructor's body, once the base has set up the account and the
// destinations. A test that goes on to use the page relies on it being non-null.
struct BoostsPageWindow : BoostsWindow {
  ChatBoostsScreen* page = nullptr;
  explicit BoostsPageWindow(std::function<void(si::TdStandIn&)> script, BoostsWindowOptions options = {})
      : BoostsWindow(std::move(script), options) {
    page = open<ChatBoostsScreen>(routes::admin::Boosts{.chat = ChatId(kChannel)});
  }
  // Reads the titles from the list's model, so rows that are scrolled out of view are included.
  std::vector<QString> boostTitles() const {
    std::vector<QString> titles;
    for (const BoostRow& row : page->boostList()->rows()->rows()) titles.push_back(row.title);
    return titles;
  }
};

// Each source's own title and leading picture, "×n" only on a boost counted more than once, the
// header with the total count and one row per level; the three loads asked for the channel.
TEST(ChatBoostsScreen, ListsTheBoostsAndLevels) {
  BoostsPageWindow w([](si::TdStandIn& s) {
    answerAll(s);
    // Takes the place of the empty list from answerAll(). The total is 7 while four boosts are
    // returned, and the giveaway appears both unclaimed, with user 0, and won by Ann.
    s.on("getChatBoosts")
        .answer(boosts(
            7, {boost(premiumSource(BoostsWindow::kAnn), 2),
                boost({{"@type", "chatBoostSourceGiftCode"}, {"user_id", BoostsWindow::kBobur}, {"gift_code", "x"}}),
                boost({{"@type", "chatBoostSourceGiveaway"},
                       {"user_id", 0},
                       {"gift_code", ""},
                       {"star_count", 0},
                       {"giveaway_message_id", 5},
                       {"is_unclaimed", true}}),
                boost({{"@type", "chatBoostSourceGiveaway"},
                       {"user_id", BoostsWindow::kAnn},
                       {"gift_code", ""},
                       {"star_count", 0},
                       {"giveaway_message_id", 5},
                       {"is_unclaimed", false}})}));
  });
  ASSERT_NE(w.page, nullptr);
  EXPECT_FALSE(w.page->spinner()->isVisibleTo(w.page));
  EXPECT_EQ(w.last("getChatBoosts")["chat_id"], BoostsWindow::kChannel);
  EXPECT_EQ(w.last("getChatBoosts")["limit"], 100);
  EXPECT_EQ(w.last("getChatBoosts")["only_gift_codes"], false);
  EXPECT_EQ(w.last("getChatBoostFeatures")["is_channel"], true);
  // A premium boost is titled with the name alone, a gift code or a won giveaway adds its kind
  // after a middle dot, and an unclaimed giveaway has no name to show.
  EXPECT_EQ(w.boostTitles(), (std::vector<QString>{"Ann", "Bobur Karimov \u00B7 " + BoostsWindow::t(u"gift_code"),
                                                   BoostsWindow::t(u"giveaway_unclaimed"),
                                                   "Ann \u00B7 " + BoostsWindow::t(u"giveaway")}));
  const auto& rows = w.page->boostList()->rows()->rows();
  EXPECT_EQ(rows[0].trailing, "\u00D72");
  EXPECT_EQ(rows[1].trailing, "");
  // A person's avatar for a premium boost and a gift code, the round gift for a giveaway's.
  EXPECT_EQ(rows[0].userId, BoostsWindow::kAnn);
  EXPECT_EQ(rows[1].userId, BoostsWindow::kBobur);
  EXPECT_EQ(rows[2].userId, 0);
  // Ann won this one and is named in its title, yet the row carries user 0, because a giveaway
  // leads with the gift and not with an avatar.
  EXPECT_EQ(rows[3].userId, 0);
  EXPECT_FALSE(rows[0].subtitle.isEmpty());
  // The header shows the total of 7 from the answer, not the four rows listed.
  EXPECT_EQ(w.page->boostsHeader()->findChild<QLabel*>()->text(), BoostsWindow::t(u"boosts") + " \u00B7 7");
  // features({1, 2}) gives two rows, so index 1 below is level 2.
  ASSERT_EQ(w.page->levelRows().size(), 2u);
  EXPECT_EQ(w.page->levelRows()[1]->title(), BoostsWindow::t(u"boost_level", {{"n", "2"}}));
}

// The boosts are painted rows of one list as tall as all of them: the page scrolls them, the
// list never scrolls on its own, and the gift of a giveaway is painted in the accent colour
// where a person's avatar would be. A later load gives the same list its rows; a load with no
// boosts hides the list's card.
TEST(ChatBoostsScreen, TheListIsAsTallAsItsRows) {
  // Enough rows to overflow the window: 30 rows of at least 52 pixels take 1560 or more, against a
  // window height of 860.
  constexpr int kMany = 30;
  BoostsPageWindow w([](si::TdStandIn& s) {
    answerAll(s);
    std::vector<Json> list;
    for (int i = 0; i < kMany; ++i) {
      // The first boost is the unclaimed giveaway whose gift is looked for in the picture below;
      // the rest alternate between Bobur at odd places and Ann at even ones, so row 1 has a
      // person's avatar.
      list.push_back(i == 0 ? boost({{"@type", "chatBoostSourceGiveaway"},
                                     {"user_id", 0},
                                     {"gift_code", ""},
                                     {"star_count", 0},
                                     {"giveaway_message_id", 5},
                                     {"is_unclaimed", true}})
                            : boost(premiumSource(i % 2 == 0 ? BoostsWindow::kAnn : BoostsWindow::kBobur)));
    }
    s.on("getChatBoosts").answer(boosts(kMany, list));
  });
  w.settle();
  BoostList* list = w.page->boostList();
  ASSERT_EQ(list->rows()->rowCount(), kMany);
  const int row = list->sizeHintForRow(0);
  ASSERT_GE(row, 52);
  // Holds only if all rows are equally tall, as the height of the first is multiplied by their
  // number.
  EXPECT_EQ(list->height(), kMany * row);
  EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << "the list does not scroll on its own";
  QScrollBar* page = w.page->scrollArea()->verticalScrollBar();
  // The last row can only be expected in view once the page itself is scrolled to its end.
  page->setValue(page->maximum());
  w.settle();
  const QRect last = list->visualRect(list->rows()->index(kMany - 1));
  // QRect::bottom() is the last pixel inside the rectangle, so one is added to get the edge: a row
  // at 1508 that is 52 tall has its bottom at 1559 and ends at 1560.
  EXPECT_EQ(last.bottom() + 1, list->height());
  const QWidget* viewport = w.page->scrollArea()->viewport();
  // The row's rectangle is moved into the coordinates of the page's viewport, since in the list's
  // own coordinates it would lie inside whatever the page's scroll position.
  EXPECT_TRUE(QRect(list->viewport()->mapTo(viewport, last.topLeft()), last.size()).intersects(viewport->rect()))
      << "the page scrolls down to the last boost";

  // Grabs the list's whole viewport, so row 0 is in the picture although the page is scrolled to
  // its end.
  const QImage picture = list->viewport()->grab().toImage();
  const QRect gift = list->visualRect(list->rows()->index(0));
  const QColor accent = themeOf(list).accent;
  // Inside the round gift, clear of its glyph; the same place of a person's row is their avatar.
  const QPoint inside(BoostRowDelegate::kAvatar / 2 + 2, gift.center().y());
  // The image is in device pixels, so the point is scaled by the picture's ratio: at a ratio of 2,
  // a point at x 20 is read at x 40.
  EXPECT_EQ(picture.pixelColor(inside * picture.devicePixelRatio()).rgb(), accent.rgb());
  // One row height further down is the same spot in row 1, where Bobur's avatar is.
  EXPECT_NE(picture.pixelColor((inside + QPoint(0, row)) * picture.devicePixelRatio()).rgb(), accent.rgb());

  // The new answer changes nothing by itself; the click on the switch below starts the load that
  // gets it.
  w.standIn().on("getChatBoosts").answer(boosts(0, {}));
  w.page->giftCodesSwitch()->click();
  w.settle();
  // The same widget must still be there after a second load: its rows are replaced, not the list,
  // so a pointer kept from before stays valid.
  EXPECT_EQ(w.page->boostList(), list);
  EXPECT_EQ(list->rows()->rowCount(), 0);
  EXPECT_FALSE(list->isVisibleTo(w.page));
  EXPECT_EQ(w.page->boostsHeader()->findChild<QLabel*>()->text(), BoostsWindow::t(u"boosts") + " \u00B7 0");
}

// A group that is not a channel asks for the group's features.
TEST(ChatBoostsScreen, AGroupAsksForGroupFeatures) {
  // Only the request is checked here, so the page is opened without being kept.
  BoostsWindow w(answerAll);
  w.open<ChatBoostsScreen>(routes::admin::Boosts{.chat = ChatId(BoostsWindow::kGroup)});
  EXPECT_EQ(w.last("getChatBoostFeatures")["is_channel"], false);
}

// The switch asks again with gift codes only; when the first load's answers come after the
// second's, the second's stay on the page.
TEST(ChatBoostsScreen, AnOlderLoadAnsweringLastChangesNothing) {
  BoostsPageWindow w([](si::TdStandIn& s) {
    answerAll(s);
    s.on("getChatBoosts").answer(boosts(1, {boost(premiumSource(BoostsWindow::kAnn))}));
  });
  ASSERT_EQ(w.boostTitles(), std::vector<QString>{"Ann"});
  // From here on requests for boosts wait for an explicit reply(), which lets the test choose the
  // order of the answers. The load made on opening has already been answered.
  w.standIn().on("getChatBoosts").hold();
  w.page->giftCodesSwitch()->click();  // off again below: two loads in flight
  w.settle();
  w.page->giftCodesSwitch()->click();
  w.settle();
  const auto held = w.standIn().requests(0, "getChatBoosts");
  // The requests are counted from the start: 0 is the load on opening, 1 the switch turned on, 2
  // the switch turned off again.
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[1].request["only_gift_codes"], true);
  EXPECT_EQ(held[2].request["only_gift_codes"], false);
  EXPECT_EQ(w.boostTitles(), std::vector<QString>{"Ann"}) << "the old list stays while loading";
  // The newest request is answered first, with Bobur, and the older one after it, with Ann. Were
  // answers applied simply as they arrive, the list would end up showing Ann.
  w.standIn().reply(held[2], boosts(1, {boost(premiumSource(BoostsWindow::kBobur))}));
  w.settle();
  w.standIn().reply(held[1], boosts(1, {boost(premiumSource(BoostsWindow::kAnn))}));
  w.settle();
  EXPECT_EQ(w.boostTitles(), std::vector<QString>{"Bobur Karimov"});
  // Two clicks leave the switch off, which agrees with the list shown, as that came from the
  // request with only_gift_codes false.
  EXPECT_FALSE(w.page->giftCodesSwitch()->isOn());
}

// A failed load shows its error and keeps what was shown.
TEST(ChatBoostsScreen, AFailedLoadKeepsTheList) {
  BoostsPageWindow w([](si::TdStandIn& s) {
    answerAll(s);
    s.on("getChatBoosts").answer(boosts(1, {boost(premiumSource(BoostsWindow::kAnn))}));
  });
  // Only the status fails, while the boosts and the features still have good answers: one failed
  // request is enough for the load to report an error.
  w.standIn().on("getChatBoostStatus").fail(500, "INTERNAL");
  w.page->giftCodesSwitch()->click();
  w.settle();
  EXPECT_EQ(w.toast(), tdError("INTERNAL"));
  EXPECT_EQ(w.boostTitles(), std::vector<QString>{"Ann"});
}

// A star prize launches with its stars, a premium prize with none; winners are drawn a day after
// the launch, and the page loads again. A declined question sends nothing. The row and its
// button both ask.
TEST(ChatBoostsScreen, LaunchesAPrepaidGiveaway) {
  // The star count expected in the launch request. The premium prize of 3 months must send 0 and
  // not its months.
  struct Case {
    bool stars;
    std::int64_t starCount;
  };
  for (const Case& c : {Case{true, 5000}, Case{false, 0}}) {
    SCOPED_TRACE(c.stars);
    BoostsPageWindow w([&](si::TdStandIn& s) {
      answerAll(s);
      // One prepaid giveaway with id 77 and 10 winners, whose numbers are looked for again in the
      // title, the question and the request.
      s.on("getChatBoostStatus").answer(status({prepaid(77, 10, prize(c.stars, c.stars ? 5000 : 3))}));
      s.on("launchPrepaidGiveaway").answer(si::ok());
    });
    ASSERT_EQ(w.page->prepaidRows().size(), 1u);
    EXPECT_EQ(w.page->prepaidRows()[0]->title(), BoostsWindow::t(u"giveaway_prepaid", {{"n", "10"}}));
    w.page->prepaidRows()[0]->click();
    w.settle();
    EXPECT_TRUE(w.dialogText().contains(BoostsWindow::t(u"giveaway_launch_hint", {{"n", "10"}})));
    w.answerDialog(false);
    EXPECT_EQ(w.sent("launchPrepaidGiveaway"), 0u);
    // Counted after the declined question and before the launch, so that the check at the end sees
    // only the load that follows the launch.
    const std::size_t loads = w.sent("getChatBoosts");
    // The filled button at the row's end launches it too.
    auto* launch = w.page->findChild<QPushButton*>(QStringLiteral("giveaway_launch"));
    ASSERT_NE(launch, nullptr);
    EXPECT_TRUE(launch->isVisibleTo(w.page));
    EXPECT_EQ(launch->text(), BoostsWindow::t(u"giveaway_launch"));
    launch->click();
    w.settle();
    w.answerDialog(true);
    ASSERT_EQ(w.sent("launchPrepaidGiveaway"), 1u);
    const Json sent = w.last("launchPrepaidGiveaway");
    // The id was given as the number 77 but is sent as a string, the form TDLib's JSON uses for
    // 64-bit integers, as a JSON number may lose precision in some readers.
    EXPECT_EQ(sent["giveaway_id"], "77");
    EXPECT_EQ(sent["winner_count"], 10);
    EXPECT_EQ(sent["star_count"], c.starCount);
    EXPECT_EQ(sent["parameters"]["boosted_chat_id"], BoostsWindow::kChannel);
    EXPECT_EQ(sent["parameters"]["winners_selection_date"], w.now() + 86'400);
    EXPECT_EQ(sent["parameters"]["has_public_winners"], true);
    EXPECT_EQ(sent["parameters"]["only_new_members"], false);
    EXPECT_EQ(w.sent("getChatBoosts"), loads + 1) << "loaded again";
  }
}

// A failed launch still loads the page again.
TEST(ChatBoostsScreen, AFailedLaunchReloads) {
  BoostsPageWindow w([](si::TdStandIn& s) {
    answerAll(s);
    s.on("getChatBoostStatus").answer(status({prepaid(1, 3, prize(false, 6))}));
    s.on("launchPrepaidGiveaway").fail(400, "GIVEAWAY_INVALID");
  });
  // Taken after the page has opened, so that one more request means exactly one reload after the
  // failure.
  const std::size_t loads = w.sent("getChatBoosts");
  w.page->prepaidRows()[0]->click();
  w.settle();
  w.answerDialog(true);
  EXPECT_EQ(w.toast(), tdError("GIVEAWAY_INVALID"));
  EXPECT_EQ(w.sent("getChatBoosts"), loads + 1);
}

// Prices are written in the currency's own digits and the language's separators, not divided by 100.
TEST(ChatBoostsScreen, GiveawayPricesInTheirCurrency) {
  for (const char* language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    BoostsPageWindow w(
        [](si::TdStandIn& s) {
          answerAll(s);
          // Amounts are in the currency's smallest unit. USD has two decimals, so 129900 is
          // 1,299.00; JPY has none, so 1299 is 1,299. Dividing both by 100 would turn the yen
          // price into 12.99.
          const auto option = [](const char* currency, std::int64_t amount) {
            return Json{{"@type", "premiumGiveawayPaymentOption"},
                        {"currency", currency},
                        {"amount", amount},
                        {"winner_count", 5},
                        {"month_count", 3},
                        {"store_product_id", ""},
                        {"store_product_quantity", 0}};
          };
          s.on("getPremiumGiveawayPaymentOptions")
              .answer({{"@type", "premiumGiveawayPaymentOptions"},
                       {"options", {option("USD", 129900), option("JPY", 1299)}}});
        },
        {.language = language});
    ASSERT_NE(w.page->pricesRow(), nullptr);
    // The rows exist from the start and are merely hidden, so they can be counted before the
    // prices are opened.
    ASSERT_EQ(w.page->priceRows().size(), 2u);
    EXPECT_FALSE(w.page->priceRows()[0]->isVisibleTo(w.page)) << "collapsed";
    w.page->pricesRow()->click();
    EXPECT_TRUE(w.page->priceRows()[0]->isVisibleTo(w.page));
    const bool ru = QLatin1String(language) == QLatin1String("ru");
    const QString usd = w.page->priceRows()[0]->trailingText();
    const QString jpy = w.page->priceRows()[1]->trailingText();
    if (ru) {
      // The group separator is the language's own space.
      EXPECT_TRUE(usd.endsWith(",00 USD")) << usd.toStdString();
      // Keeps the digits alone, so the check does not depend on which space character separates
      // the groups: "1 299,00 USD" becomes "129900".
      EXPECT_EQ(QString(usd).remove(QRegularExpression("[^0-9]")), "129900");
      EXPECT_EQ(QString(jpy).remove(QRegularExpression("[^0-9]")), "1299");
    } else {
      EXPECT_EQ(usd, "1,299.00 USD");
      EXPECT_EQ(jpy, "1,299 JPY");
    }
    // The expected title is built in the language of the case, as the page's own texts are; the 5
    // after the sign is the option's winner count.
    const Strings strings{QString::fromLatin1(language)};
    EXPECT_EQ(w.page->priceRows()[0]->title(),
              strings.t(u"premium_months", {{"n", "3"}}) + QStringLiteral(" \u00D7 5"));
  }
}

// A level's sheet lists its counts and only the features it has.
TEST(ChatBoostsScreen, TheLevelSheet) {
  BoostsPageWindow w([](si::TdStandIn& s) {
    answerAll(s);
    // Answers with level 3 although the row clicked below is level 2. The two differ on purpose in
    // this test: the heading shows which level was asked for, and the rows show what the answer
    // contained.
    s.on("getChatBoostLevelFeatures").answer(features({3})["features"][0]);
  });
  w.page->levelRows()[1]->click();
  w.settle();
  EXPECT_EQ(w.last("getChatBoostLevelFeatures")["level"], 2);
  EXPECT_EQ(w.last("getChatBoostLevelFeatures")["is_channel"], true);
  QWidget* sheet = w.topModal();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("heading"))->text(),
            BoostsWindow::t(u"boost_level", {{"n", "2"}}));
  auto* stories = widgetOfType<SettingsRow>(sheet, QStringLiteral("boost_f_stories"));
  ASSERT_NE(stories, nullptr);
  // Three stories come from the answer; level 2 would have given 2.
  EXPECT_EQ(stories->trailingText(), "3");
  // Automatic translation starts at level 3 in features(), so this row too can only come from the
  // answer.
  EXPECT_NE(widgetOfType<SettingsRow>(sheet, QStringLiteral("auto_translation")), nullptr);
  EXPECT_NE(widgetOfType<SettingsRow>(sheet, QStringLiteral("boost_f_emoji_status")), nullptr);
  // A feature that is false in the answer gets no row at all, so the search finds nothing.
  EXPECT_EQ(widgetOfType<SettingsRow>(sheet, QStringLiteral("boost_f_speech")), nullptr);
}

}  // namespace
}  // namespace norvel::testing::chat_boosts_screen_test
