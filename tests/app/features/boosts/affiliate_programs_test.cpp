/*
 * Opens the affiliate programs page in a test window against scripted TDLib answers, and checks
 * both the requests it sends and the rows, sheets and toasts it shows. The Json builders make the
 * answers, and AffiliateWindow hands the script to its base before it opens the page, so the first
 * lists load during construction. Tests about the order of answers hold a request and reply to it
 * later. After a row click or such a late reply the window has to settle before the result is
 * read.
 */
#include "app/features/boosts/affiliate_programs_screen.h"
#include "app/routes/admin.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "boosts_window.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The rate is in thousandths: 150 is shown as 15.0% and 5 as 0.5%. Zero months is a term without
// end, shown as affiliate_forever.
Json parameters(std::int64_t perMille, std::int64_t months) {
  return {{"@type", "affiliateProgramParameters"}, {"commission_per_mille", perMille}, {"month_count", months}};
}

// The 42 users, the 900 stars and the url are read back by the tests from rows, requests and the
// clipboard, so a change here has to be made there too. `disconnected` sets the flag alone; the
// rest of the program stays the same.
Json joinedProgram(std::int64_t bot, bool disconnected = false) {
  return {{"@type", "connectedAffiliateProgram"},
          {"url", "https://t.me/shopbot?start=_tgr_abc"},
          {"bot_user_id", bot},
          {"parameters", parameters(150, 6)},
          {"connection_date", 0},
          {"is_disconnected", disconnected},
          {"user_count", 42},
          {"revenue_star_count", 900}};
}

// The count is taken from the list itself, so the two agree whatever a test passes, and `programs`
// is an array even for an empty list.
Json joined(std::vector<Json> list) {
  return {{"@type", "connectedAffiliatePrograms"},
          {"total_count", list.size()},
          {"programs", list.empty() ? Json::array() : Json(list)},
          {"next_offset", ""}};
}

// The rate and term sit one level deeper than in a joined program, under `info`. With the defaults
// a row reads 0.5% and affiliate_forever.
Json foundProgram(std::int64_t bot, std::int64_t perMille = 5, std::int64_t months = 0) {
  return {{"@type", "foundAffiliateProgram"},
          {"bot_user_id", bot},
          {"info",
           {{"@type", "affiliateProgramInfo"},
            {"parameters", parameters(perMille, months)},
            {"end_date", 0},
            {"daily_revenue_per_user_amount", {{"@type", "starAmount"}, {"star_count", 0}, {"nanostar_count", 0}}}}}};
}

Json found(std::vector<Json> list) {
  return {{"@type", "foundAffiliatePrograms"},
          {"total_count", list.size()},
          {"programs", list.empty() ? Json::array() : Json(list)},
          {"next_offset", ""}};
}

// A default route opens the page for the account itself, one with a chat id for that channel.
// `page` is not deleted here, and a test that closes or deletes the page must not use the pointer
// afterwards.
struct AffiliateWindow : BoostsWindow {
  AffiliateProgramsScreen* page = nullptr;
  explicit AffiliateWindow(std::function<void(si::TdStandIn&)> script, routes::admin::AffiliatePrograms route = {})
      : BoostsWindow(std::move(script)) {
    page = open<AffiliateProgramsScreen>(route);
  }
  // Reads the rows anew on each call, so the same check can be made before and after a reply.
  std::vector<QString> availableTitles() const {
    std::vector<QString> titles;
    for (SettingsRow* row : page->availableRows()) titles.push_back(row->title());
    return titles;
  }
};

// Without joined programs there is no "affiliate_my" header; the available ones carry their rate
// and term. The stars page's opening is for the account itself, the hub's for the channel.
TEST(AffiliatePrograms, ListsWhatCanBeJoined) {
  {
    // The inner block ends this window before the next one is opened with another route.
    AffiliateWindow w([](si::TdStandIn& s) {
      s.on("getConnectedAffiliatePrograms").answer(joined({}));
      s.on("searchAffiliatePrograms").answer(found({foundProgram(BoostsWindow::kBot)}));
    });
    ASSERT_NE(w.page, nullptr);
    // isVisibleTo leaves out whether the page itself is on screen, so only the spinner's own state
    // within the page counts.
    EXPECT_FALSE(w.page->spinner()->isVisibleTo(w.page));
    EXPECT_EQ(w.last("getConnectedAffiliatePrograms")["affiliate"]["@type"], "affiliateTypeCurrentUser");
    EXPECT_EQ(w.last("searchAffiliatePrograms")["sort_order"]["@type"], "affiliateProgramSortOrderProfitability");
    EXPECT_EQ(w.page->joinedHeader(), nullptr);
    EXPECT_NE(widgetOfType<SectionHeader>(w.page, QStringLiteral("affiliate_available")), nullptr);
    ASSERT_EQ(w.page->availableRows().size(), 1u);
    EXPECT_EQ(w.page->availableRows()[0]->title(), "ShopBot");
    EXPECT_EQ(w.page->availableRows()[0]->subtitle(), "0.5% \u00B7 " + BoostsWindow::t(u"affiliate_forever"));
  }
  // The lists are the other way round from the first window: one program joined and none
  // available, which lets the header of the empty list be checked too.
  AffiliateWindow w(
      [](si::TdStandIn& s) {
        s.on("getConnectedAffiliatePrograms").answer(joined({joinedProgram(BoostsWindow::kBot)}));
        s.on("searchAffiliatePrograms").answer(found({}));
      },
      routes::admin::AffiliatePrograms{ChatId(BoostsWindow::kChannel)});
  EXPECT_EQ(w.last("getConnectedAffiliatePrograms")["affiliate"]["@type"], "affiliateTypeChannel");
  EXPECT_EQ(w.last("getConnectedAffiliatePrograms")["affiliate"]["chat_id"], BoostsWindow::kChannel);
  ASSERT_NE(w.page->joinedHeader(), nullptr);
  ASSERT_EQ(w.page->joinedRows().size(), 1u);
  // A joined row adds its earnings to the rate and term: 150 per mille is 15.0%, then 6 months,
  // then the 900 stars of revenue_star_count.
  EXPECT_EQ(w.page->joinedRows()[0]->subtitle(),
            "15.0% \u00B7 " + BoostsWindow::t(u"premium_months", {{"n", "6"}}) + " \u00B7 900 \u2B50");
  EXPECT_NE(widgetOfType<SectionHeader>(w.page, QStringLiteral("affiliate_available")), nullptr) << "even when empty";
}

// A sort change asks again in that order; the old lists stay until the answers are in, and the
// answers of an earlier order that come last change nothing.
TEST(AffiliatePrograms, TheNewestSortWins) {
  AffiliateWindow w([](si::TdStandIn& s) {
    s.on("getConnectedAffiliatePrograms").answer(joined({}));
    s.on("searchAffiliatePrograms").answer(found({foundProgram(BoostsWindow::kBot)}));
  });
  ASSERT_EQ(w.availableTitles(), std::vector<QString>{"ShopBot"});
  // Set only after the opening search was answered, so there is a list on screen while the next
  // two searches wait.
  w.standIn().on("searchAffiliatePrograms").hold();
  QList<QAction*> entries = w.page->sortMenu()->actions();
  ASSERT_EQ(entries.size(), 3);
  entries[1]->trigger();  // by revenue
  w.settle();
  entries[2]->trigger();  // newest
  w.settle();
  const auto held = w.standIn().requests(0, "searchAffiliatePrograms");
  // The log includes the opening search, already answered, at index 0. The two waiting ones are
  // therefore at 1 and 2, in the order the entries were triggered.
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[1].request["sort_order"]["@type"], "affiliateProgramSortOrderRevenue");
  EXPECT_EQ(held[2].request["sort_order"]["@type"], "affiliateProgramSortOrderCreationDate");
  EXPECT_EQ(w.availableTitles(), std::vector<QString>{"ShopBot"}) << "kept while loading";
  // The newer request is answered first and the older one after it. If the late answer were
  // applied, the titles would fall back to ShopBot.
  w.standIn().reply(held[2], found({foundProgram(BoostsWindow::kAnn), foundProgram(BoostsWindow::kBobur)}));
  w.settle();
  w.standIn().reply(held[1], found({foundProgram(BoostsWindow::kBot)}));
  w.settle();
  EXPECT_EQ(w.availableTitles(), (std::vector<QString>{"Ann", "Bobur Karimov"}));
}

// A page that goes while its first list is on its way asks for nothing more once the list
// comes: closed by the user, or deleted with its window at the program's end (the page's own
// fields are gone then, and the second request read them).
TEST(AffiliatePrograms, APageThatWentAsksForNothingMore) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "closed");
    AffiliateWindow w([](si::TdStandIn& s) {
      // The search for available programs follows the joined list, so holding this one request
      // stops the page between the two.
      s.on("getConnectedAffiliatePrograms").hold();
      s.on("searchAffiliatePrograms").answer(found({foundProgram(BoostsWindow::kBot)}));
    });
    ASSERT_NE(w.page, nullptr);
    const auto held = w.standIn().requests(0, "getConnectedAffiliatePrograms");
    ASSERT_EQ(held.size(), 1u);
    if (deleted) {
      delete w.page;
    } else {
      Navigator::close(w.page);
    }
    // The answer is a good one with a program in it, so an error cannot be what keeps the second
    // request from being sent.
    w.standIn().reply(held[0], joined({joinedProgram(BoostsWindow::kBot)}));
    w.settle();
    EXPECT_TRUE(w.standIn().requests(0, "searchAffiliatePrograms").empty());
  }
}

// Joining asks first (a dismissal sends nothing), then loads again and shows the new link.
TEST(AffiliatePrograms, Joining) {
  AffiliateWindow w([](si::TdStandIn& s) {
    s.on("getConnectedAffiliatePrograms").answer(joined({}));
    // 150 per mille for 6 months gives the "15.0%" and the month count that the question has to
    // name.
    s.on("searchAffiliatePrograms").answer(found({foundProgram(BoostsWindow::kBot, 150, 6)}));
    s.on("connectAffiliateProgram").answer(joinedProgram(BoostsWindow::kBot));
    s.on("getConnectedAffiliateProgram").answer(joinedProgram(BoostsWindow::kBot));
  });
  w.page->availableRows()[0]->click();
  w.settle();
  EXPECT_TRUE(w.dialogText().contains(BoostsWindow::t(
      u"affiliate_join_hint", {{"rate", "15.0% \u00B7 " + BoostsWindow::t(u"premium_months", {{"n", "6"}})}})));
  w.answerDialog(false);
  EXPECT_EQ(w.sent("connectAffiliateProgram"), 0u);
  // Counted after the dismissal and right before the accepted join, so that `loads + 1` stands for
  // exactly one reload.
  const std::size_t loads = w.sent("getConnectedAffiliatePrograms");
  w.page->availableRows()[0]->click();
  w.settle();
  w.answerDialog(true);
  ASSERT_EQ(w.sent("connectAffiliateProgram"), 1u);
  EXPECT_EQ(w.last("connectAffiliateProgram")["bot_user_id"], BoostsWindow::kBot);
  EXPECT_EQ(w.sent("getConnectedAffiliatePrograms"), loads + 1);
  ASSERT_NE(w.topModal(), nullptr);
  EXPECT_NE(w.onTop(QStringLiteral("affiliate_link_sheet")), nullptr);
}

// The link sheet copies the link; disconnecting is asked first, and only a yes disconnects and
// loads again. A program already disconnected offers no disconnect.
TEST(AffiliatePrograms, TheLinkSheet) {
  AffiliateWindow w([](si::TdStandIn& s) {
    s.on("getConnectedAffiliatePrograms").answer(joined({joinedProgram(BoostsWindow::kBot)}));
    s.on("searchAffiliatePrograms").answer(found({}));
    s.on("getConnectedAffiliateProgram").answer(joinedProgram(BoostsWindow::kBot));
    s.on("disconnectAffiliateProgram").answer(joinedProgram(BoostsWindow::kBot, true));
  });
  // Takes the row from the page each time instead of keeping a pointer, since a reload may have
  // replaced the rows. It returns nothing because ASSERT_NE needs a void function.
  const auto openSheet = [&] {
    w.page->joinedRows()[0]->click();
    w.settle();
    ASSERT_NE(w.topModal(), nullptr);
  };
  openSheet();
  auto* users = widgetOfType<SettingsRow>(w.topModal(), QStringLiteral("affiliate_users"));
  ASSERT_NE(users, nullptr);
  EXPECT_EQ(users->trailingText(), "42");
  EXPECT_EQ(widgetOfType<SettingsRow>(w.topModal(), QStringLiteral("affiliate_earned"))->trailingText(), "900 \u2B50");
  w.click(QStringLiteral("affiliate_copy"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://t.me/shopbot?start=_tgr_abc");
  EXPECT_EQ(w.toast(), BoostsWindow::t(u"link_copied"));

  openSheet();
  w.click(QStringLiteral("affiliate_disconnect"));
  ASSERT_NE(w.topModal(), nullptr) << "asked first";
  w.answerDialog(false);
  EXPECT_EQ(w.sent("disconnectAffiliateProgram"), 0u);

  // Taken between the refused and the accepted question, so only the reload after the yes is
  // counted.
  const std::size_t loads = w.sent("getConnectedAffiliatePrograms");
  openSheet();
  w.click(QStringLiteral("affiliate_disconnect"));
  w.answerDialog(true);
  ASSERT_EQ(w.sent("disconnectAffiliateProgram"), 1u);
  // The program to leave is named by its link, unlike joining, which names the bot.
  EXPECT_EQ(w.last("disconnectAffiliateProgram")["url"], "https://t.me/shopbot?start=_tgr_abc");
  EXPECT_EQ(w.sent("getConnectedAffiliatePrograms"), loads + 1);

  // Only the answer for the single program changes; the list still says it is connected. The
  // missing row thus shows that the sheet goes by the program it asks for, not by the list behind
  // the clicked row.
  w.standIn().on("getConnectedAffiliateProgram").answer(joinedProgram(BoostsWindow::kBot, true));
  openSheet();
  EXPECT_EQ(widgetOfType<SettingsRow>(w.topModal(), QStringLiteral("affiliate_disconnect")), nullptr);
}

// An affiliate link opens the program's chat; a failure shows its error.
TEST(AffiliatePrograms, AffiliateLinks) {
  // A plain BoostsWindow is enough, since the link is opened through the navigator and account
  // without the affiliate page.
  BoostsWindow w([](si::TdStandIn& s) { s.on("searchChatAffiliateProgram").fail(400, "USERNAME_NOT_OCCUPIED"); });
  w.run(openAffiliateLink(w.navigator, w.account, QStringLiteral("shopbot"), QStringLiteral("ref1")));
  // The name and the referrer go out as separate fields, each unchanged.
  EXPECT_EQ(w.last("searchChatAffiliateProgram")["username"], "shopbot");
  EXPECT_EQ(w.last("searchChatAffiliateProgram")["referrer"], "ref1");
  EXPECT_EQ(w.toast(), tdError("USERNAME_NOT_OCCUPIED"));
}

}  // namespace
}  // namespace norvel::testing
