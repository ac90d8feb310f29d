/*
 * Renders the boosts page, the boost sheet, the revenue pages and the affiliate programs page to
 * pictures for each case of pictureCases(), and checks that rows and button labels fit. Each block
 * builds a window of its own, so nothing opened in one shows up in the next picture. Within a
 * block the order counts: the page is rendered and measured first, and only then is a sheet or
 * dialog put on top of it. quiet() runs before each picture, so that loading and motion can
 * finish.
 */
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/features/boosts/affiliate_programs_screen.h"
#include "app/features/boosts/boost_sheet.h"
#include "app/features/boosts/chat_boosts_screen.h"
#include "app/features/boosts/revenue_screen.h"
#include "app/routes/admin.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "boosts_window.h"
#include "fixtures/boosts_fixture.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The ids are the ones BoostsWindow gives its own users, so the fixture's answers refer to people
// and a bot the account knows.
void script(si::TdStandIn& s) {
  fixtures::BoostsFixture({.bot = BoostsWindow::kBot,
                           .person = BoostsWindow::kBobur,
                           .offering = {BoostsWindow::kBobur, BoostsWindow::kAnn}})
      .install(s);
}

// Moves the window on by 400 ms in four steps of 100 ms.
void quiet(BoostsWindow& w) {
  for (int i = 0; i < 4; ++i) w.advance(std::chrono::milliseconds(100));
}

// Nothing of a page spills past the window's width; the page shows rows to measure.
void fitsTheWindow(const QWidget* page, QSize size) {
  // Without this flag a page showing no rows would pass, since the loop would check nothing.
  bool measured = false;
  for (const auto* row : widgetsOfType<SettingsRow>(page)) {
    // Layouts do not place hidden rows, so their geometry would say nothing about the page.
    if (row->isVisibleTo(page)) {
      measured = true;
      // The row's right edge in the page's coordinates: a row at x 16 that is 388 wide ends at
      // 404, which fits a width of 420.
      EXPECT_LE(row->mapTo(page, QPoint(row->width(), 0)).x(), size.width()) << row->title().toStdString();
    }
  }
  EXPECT_TRUE(measured) << "no row shown on " << page->objectName().toStdString();
}

TEST(BoostsPictures, EveryScreenInEveryLanguageBrightnessAndWidth) {
  for (const PictureCase& c : pictureCases()) {
    SCOPED_TRACE(std::string(c.language) + (c.dark ? " dark " : " light ") + std::to_string(c.size.width()));
    const BoostsWindowOptions options{.language = c.language, .dark = c.dark, .size = c.size};
    const routes::admin::Revenue channel{.owner = ChatId(BoostsWindow::kChannel), .chat = ChatId(BoostsWindow::kChannel)};
    {
      BoostsWindow w(script, options);
      auto* page = w.open<ChatBoostsScreen>(
          routes::admin::Boosts{.chat = ChatId(BoostsWindow::kChannel)});
      ASSERT_NE(page, nullptr);
      // Opens the price rows, which start collapsed, so that they are in the picture and are
      // measured too.
      page->pricesRow()->click();
      quiet(w);
      EXPECT_FALSE(
          renderPng(w.window.get(), c.size, pictureName("boosts", "page", c.language, c.dark, c.size)).isNull());
      fitsTheWindow(page, c.size);
      auto* launch = page->findChild<QPushButton*>(QStringLiteral("giveaway_launch"));
      ASSERT_NE(launch, nullptr);
      // fitsTheWindow() looks at settings rows only, so the button's edge is measured here.
      EXPECT_LE(launch->mapTo(page, QPoint(launch->width(), 0)).x(), c.size.width());
      EXPECT_GE(launch->width(), launch->fontMetrics().horizontalAdvance(launch->text())) << "the label is not clipped";
      w.run(showBoostSheet(w.navigator, w.account, BoostsWindow::kChannel));
      quiet(w);
      ASSERT_NE(w.topModal(), nullptr);
      auto* boost = w.topModal()->findChild<QPushButton*>(QStringLiteral("boost_do"));
      ASSERT_NE(boost, nullptr);
      EXPECT_GE(boost->width(), boost->fontMetrics().horizontalAdvance(boost->text())) << "the label is not clipped";
      EXPECT_FALSE(
          renderPng(w.window.get(), c.size, pictureName("boosts", "sheet", c.language, c.dark, c.size)).isNull());
    }
    for (const bool own : {false, true}) {
      BoostsWindow w(script, options);
      auto* page = w.open<RevenueScreen>(own ? routes::admin::Revenue{} : channel);
      ASSERT_NE(page, nullptr);
      quiet(w);
      // A failed graph would still render to a valid picture, so the state is checked separately.
      for (StatGraphCard* graph : page->graphs()) EXPECT_NE(graph->state(), StatGraphCard::State::Failed);
      EXPECT_FALSE(renderPng(w.window.get(), c.size,
                             pictureName("boosts", own ? "revenue_own" : "revenue_channel", c.language, c.dark, c.size))
                       .isNull());
      fitsTheWindow(page, c.size);
    }
    {
      // Replaces the shared script: the statistics request fails, and the page must show its empty
      // text.
      BoostsWindow w([](si::TdStandIn& s) { s.on("getStarRevenueStatistics").fail(400, "NONE"); }, options);
      auto* page = w.open<RevenueScreen>(routes::admin::Revenue{});
      quiet(w);
      EXPECT_TRUE(page->emptyText()->isVisibleTo(page));
      EXPECT_FALSE(renderPng(w.window.get(), c.size, pictureName("boosts", "revenue_none", c.language, c.dark, c.size))
                       .isNull());
    }
    {
      BoostsWindow w(script, options);
      auto* page = w.open<AffiliateProgramsScreen>(routes::admin::AffiliatePrograms{});
      ASSERT_NE(page, nullptr);
      quiet(w);
      EXPECT_FALSE(
          renderPng(w.window.get(), c.size, pictureName("boosts", "affiliate", c.language, c.dark, c.size)).isNull());
      fitsTheWindow(page, c.size);
      page->joinedRows()[0]->click();
      quiet(w);
      ASSERT_NE(w.topModal(), nullptr);
      EXPECT_FALSE(
          renderPng(w.window.get(), c.size, pictureName("boosts", "affiliate_link", c.language, c.dark, c.size))
              .isNull());
    }
  }
}

}  // namespace
}  // namespace norvel::testing
