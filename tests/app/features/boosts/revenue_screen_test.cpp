#include "app/features/boosts/revenue_screen.h"

#include "app/features/stat_charts/stat_graph_card.h"
#include "app/routes/admin.h"
#include "app/widgets/settings_row.h"
#include "boosts_window.h"
#include "support/log_capture.h"

#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <optional>

namespace norvel::testing {
namespace {

Json graph() { return {{"@type", "statisticalGraphError"}, {"error_message", "none"}}; }

Json lineGraph() {
  Json x = Json::array({"x"});
  Json y0 = Json::array({"y0"});
  for (int i = 0; i < 30; ++i) {
    x.push_back(1'700'000'000'000LL + i * 86'400'000LL);
    y0.push_back(100 + (i * 37) % 80);
  }
  const Json data = {{"columns", {x, y0}},
                     {"types", {{"x", "x"}, {"y0", "line"}}},
                     {"names", {{"y0", "Proceeds"}}},
                     {"colors", {{"y0", "#3D8BFF"}}}};
  return {{"@type", "statisticalGraphData"}, {"json_data", data.dump()}, {"zoom_token", ""}};
}

Json starAmount(std::int64_t stars, std::int64_t nanos = 0) {
  return {{"@type", "starAmount"}, {"star_count", stars}, {"nanostar_count", nanos}};
}

Json starRevenue(bool enabled, std::int64_t nextIn, Json available = starAmount(120, 500'000'000)) {
  return {{"@type", "starRevenueStatistics"},
          {"revenue_by_day_graph", graph()},
          {"status",
           {{"@type", "starRevenueStatus"},
            {"total_amount", starAmount(12, 995'000'000)},
            {"current_amount", starAmount(0)},
            {"available_amount", std::move(available)},
            {"withdrawal_enabled", enabled},
            {"next_withdrawal_in", nextIn}}},
          {"usd_rate", 0.0}};
}

Json chatRevenue(bool enabled) {
  return {{"@type", "chatRevenueStatistics"},
          {"revenue_by_hour_graph", graph()},
          {"revenue_graph", graph()},
          {"revenue_amount",
           {{"@type", "chatRevenueAmount"},
            {"cryptocurrency", "TON"},
            {"total_amount", 5'678'900'000},
            {"balance_amount", 0},
            {"available_amount", 1'234'567'890},
            {"withdrawal_enabled", enabled}}},
          {"usd_rate", 0.0}};
}

Json transaction(const char* type, std::int64_t amount) {
  Json kind = {{"@type", type}};
  if (QByteArray(type).endsWith("Withdrawal")) {
    kind["withdrawal_date"] = 0;
    kind["state"] = {{"@type", "revenueWithdrawalStatePending"}};
  } else {
    kind["start_date"] = 0;
    kind["end_date"] = 0;
  }
  return {{"@type", "chatRevenueTransaction"},
          {"cryptocurrency", "TON"},
          {"cryptocurrency_amount", amount},
          {"type", kind}};
}

Json url(const char* address) { return {{"@type", "httpUrl"}, {"url", address}}; }

struct RevenueWindow : BoostsWindow {
  RevenueScreen* page = nullptr;
  // The channel's revenue as the hub opens it, or the account's own as the stars page does.
  RevenueWindow(std::function<void(si::TdStandIn&)> script, bool channel, BoostsWindowOptions options = {})
      : BoostsWindow(std::move(script), options) {
    routes::admin::Revenue route;
    if (channel) route = {.owner = ChatId(kChannel), .chat = ChatId(kChannel)};
    page = open<RevenueScreen>(route);
  }
};

// A channel: the TON part with its amounts, graphs and transactions, then the star part, whose
// hundredths that round to a whole star read as that star; the ad account row for a chat.
TEST(RevenueScreen, AChannelShowsBothParts) {
  RevenueWindow w(
      [](si::TdStandIn& s) {
        s.on("getChatRevenueStatistics").answer(chatRevenue(true));
        s.on("getChatRevenueTransactions")
            .answer({{"@type", "chatRevenueTransactions"},
                     {"gram_amount", 0},
                     {"next_offset", ""},
                     {"transactions",
                      {transaction("chatRevenueTransactionTypeFragmentWithdrawal", -2'000'000'000),
                       transaction("chatRevenueTransactionTypeSponsoredMessageEarnings", 15'000'000)}}});
        s.on("getStarRevenueStatistics").answer(starRevenue(true, 0));
      },
      true);
  ASSERT_NE(w.page, nullptr);
  EXPECT_FALSE(w.page->emptyText()->isVisibleTo(w.page));
  EXPECT_EQ(w.last("getChatRevenueStatistics")["chat_id"], BoostsWindow::kChannel);
  EXPECT_EQ(w.last("getChatRevenueStatistics")["is_dark"], false);
  EXPECT_EQ(w.last("getChatRevenueTransactions")["limit"], 50);
  EXPECT_EQ(w.last("getStarRevenueStatistics")["owner_id"]["@type"], "messageSenderChat");
  ASSERT_NE(w.page->tonRow(), nullptr);
  EXPECT_EQ(w.page->tonRow()->title(), "1.23 TON");
  EXPECT_EQ(w.page->tonRow()->subtitle(), BoostsWindow::t(u"revenue_total", {{"n", "5.68 TON"}}));
  EXPECT_NE(w.page->tonWithdraw(), nullptr);
  ASSERT_EQ(w.page->transactionRows().size(), 2u);
  EXPECT_EQ(w.page->transactionRows()[0]->title(), "-2.00 TON");
  EXPECT_EQ(w.page->graphs().size(), 3u);
  EXPECT_EQ(w.page->graphChatId(), BoostsWindow::kChannel);
  ASSERT_NE(w.page->starRow(), nullptr);
  EXPECT_EQ(w.page->starRow()->title(), "120.50 \u2B50");
  EXPECT_EQ(w.page->starRow()->subtitle(), BoostsWindow::t(u"revenue_total", {{"n", "13 \u2B50"}}));
  EXPECT_NE(w.page->adAccountRow(), nullptr);
}

// The account's own revenue: only the star part, graphs for chat 0, no ad account row, and no
// withdrawal while the next one is still some time away.
TEST(RevenueScreen, TheOwnRevenue) {
  RevenueWindow w([](si::TdStandIn& s) { s.on("getStarRevenueStatistics").answer(starRevenue(true, 300)); }, false);
  EXPECT_EQ(w.sent("getChatRevenueStatistics"), 0u);
  EXPECT_EQ(w.last("getStarRevenueStatistics")["owner_id"]["@type"], "messageSenderUser");
  EXPECT_EQ(w.last("getStarRevenueStatistics")["owner_id"]["user_id"], BoostsWindow::kMe);
  EXPECT_EQ(w.page->tonRow(), nullptr);
  EXPECT_EQ(w.page->graphChatId(), 0);
  EXPECT_EQ(w.page->adAccountRow(), nullptr);
  EXPECT_EQ(w.page->starWithdraw(), nullptr);
}

// Nothing loaded: "revenue_none", and one debug line for each part that failed.
TEST(RevenueScreen, NothingLoaded) {
  test::LogCapture log;
  RevenueWindow w(
      [](si::TdStandIn& s) {
        s.on("getChatRevenueStatistics").fail(400, "CHAT_ADMIN_REQUIRED");
        s.on("getStarRevenueStatistics").fail(400, "BOT_INVALID");
      },
      true);
  EXPECT_TRUE(w.page->emptyText()->isVisibleTo(w.page));
  EXPECT_EQ(w.page->emptyText()->text(), BoostsWindow::t(u"revenue_none"));
  EXPECT_TRUE(log.contains("chat revenue unavailable: "));
  EXPECT_TRUE(log.contains("star revenue unavailable: "));
}

// The stand-in holding the answers to the page's three parts, to be given one by one.
void holdRevenueParts(si::TdStandIn& s) {
  for (const char* name : {"getChatRevenueStatistics", "getChatRevenueTransactions", "getStarRevenueStatistics"}) {
    s.on(name).hold();
  }
}

// The parts are asked for together and nothing is said while they load; a part that fails is
// left out alone (the transactions go with the TON part), whatever order the answers come in.
TEST(RevenueScreen, LoadsThePartsTogether) {
  struct Case {
    const char* name;
    bool chatFails;
    bool transactionsFail;
    bool starsFail;
    bool ton;
    std::size_t transactions;
    bool stars;
  };
  const Json error = {{"@type", "error"}, {"code", 400}, {"message", "CHAT_ADMIN_REQUIRED"}};
  const Json listed = {
      {"@type", "chatRevenueTransactions"},
      {"gram_amount", 0},
      {"next_offset", ""},
      {"transactions", {transaction("chatRevenueTransactionTypeSponsoredMessageEarnings", 15'000'000)}}};
  for (const Case& c :
       {Case{"every part", false, false, false, true, 1, true}, Case{"no TON part", true, false, false, false, 0, true},
        Case{"no transactions", false, true, false, true, 0, true},
        Case{"no star part", false, false, true, true, 1, false}}) {
    SCOPED_TRACE(c.name);
    RevenueWindow w(holdRevenueParts, true);
    const auto held = [&](const char* name) {
      const auto asked = w.standIn().requests(0, name);
      EXPECT_EQ(asked.size(), 1u) << name;
      return asked.at(0);
    };
    const auto chat = held("getChatRevenueStatistics");
    const auto transactions = held("getChatRevenueTransactions");
    const auto stars = held("getStarRevenueStatistics");
    EXPECT_FALSE(w.page->emptyText()->isVisibleTo(w.page)) << "nothing is said while loading";
    // The last asked answers first.
    w.standIn().reply(stars, c.starsFail ? error : starRevenue(true, 0));
    w.settle();
    w.standIn().reply(transactions, c.transactionsFail ? error : listed);
    w.settle();
    w.standIn().reply(chat, c.chatFails ? error : chatRevenue(true));
    w.settle();
    EXPECT_EQ(w.page->tonRow() != nullptr, c.ton);
    EXPECT_EQ(w.page->transactionRows().size(), c.transactions);
    EXPECT_EQ(w.page->starRow() != nullptr, c.stars);
    EXPECT_FALSE(w.page->emptyText()->isVisibleTo(w.page));
  }
}

// A page deleted with its window while its parts load keeps nothing of the answers that come
// after it went (it wrote them into itself before; the sanitizer build sees such a write), and
// none of them is reported as a failure.
TEST(RevenueScreen, APageDeletedWhileItLoadsTakesNoAnswer) {
  test::LogCapture log;
  RevenueWindow w(holdRevenueParts, true);
  ASSERT_NE(w.page, nullptr);
  const auto chat = w.standIn().requests(0, "getChatRevenueStatistics");
  const auto transactions = w.standIn().requests(0, "getChatRevenueTransactions");
  const auto stars = w.standIn().requests(0, "getStarRevenueStatistics");
  ASSERT_EQ(chat.size(), 1u);
  ASSERT_EQ(transactions.size(), 1u);
  ASSERT_EQ(stars.size(), 1u);
  delete w.page;
  w.standIn().reply(chat[0], chatRevenue(true));
  w.settle();
  w.standIn().reply(
      transactions[0],
      {{"@type", "chatRevenueTransactions"}, {"gram_amount", 0}, {"next_offset", ""}, {"transactions", Json::array()}});
  w.standIn().reply(stars[0], starRevenue(true, 0));
  w.settle();
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("unhandled"), std::string::npos) << line;
}

// Of the graphs on screen when the page opens, the topmost is drawn in the first frame that draws
// a graph and the next one follows it; the one below the screen is not built for that frame
// although the page, while laying itself out, briefly has it on screen.
TEST(RevenueScreen, DrawsTheTopGraphFirst) {
  RevenueWindow w(
      [](si::TdStandIn& s) {
        for (const char* name :
             {"getChatRevenueStatistics", "getChatRevenueTransactions", "getStarRevenueStatistics"}) {
          s.on(name).hold();
        }
      },
      true, {.size = {560, 720}});
  // Which graphs have their chart when the first chart paints.
  struct FirstChartPaint final : QObject {
    RevenueScreen* page = nullptr;
    std::optional<std::vector<bool>> built;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && !built && qobject_cast<QGraphicsView*>(watched->parent()) != nullptr) {
        built.emplace();
        for (StatGraphCard* card : page->graphs()) built->push_back(card->chartView() != nullptr);
      }
      return false;
    }
  } watch;
  watch.page = w.page;
  QCoreApplication::instance()->installEventFilter(&watch);
  Json chat = chatRevenue(true);
  chat["revenue_graph"] = lineGraph();
  chat["revenue_by_hour_graph"] = lineGraph();
  Json stars = starRevenue(true, 0);
  stars["revenue_by_day_graph"] = lineGraph();
  w.standIn().reply(w.standIn().requests(0, "getStarRevenueStatistics").at(0), stars);
  w.standIn().reply(
      w.standIn().requests(0, "getChatRevenueTransactions").at(0),
      {{"@type", "chatRevenueTransactions"}, {"gram_amount", 0}, {"next_offset", ""}, {"transactions", Json::array()}});
  w.standIn().reply(w.standIn().requests(0, "getChatRevenueStatistics").at(0), chat);
  w.settle();
  QCoreApplication::instance()->removeEventFilter(&watch);
  ASSERT_EQ(w.page->graphs().size(), 3u);
  const QWidget* view = w.page->scrollArea()->viewport();
  const auto onScreen = [&](const StatGraphCard* card) {
    const QWidget* plot = card->plotArea();
    return QRect(plot->mapTo(view, QPoint(0, 0)), plot->size()).intersects(view->rect());
  };
  ASSERT_TRUE(onScreen(w.page->graphs()[1]));
  ASSERT_FALSE(onScreen(w.page->graphs()[2]));
  ASSERT_TRUE(watch.built.has_value()) << "no chart painted";
  EXPECT_EQ(*watch.built, (std::vector<bool>{true, false, false}));
  ASSERT_NE(w.page->graphs()[1]->chartView(), nullptr) << "the second follows";
  const auto* chart = w.page->graphs()[1]->plotArea()->findChild<QGraphicsView*>();
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(chart->isVisible());
}

// A star withdrawal: amounts of 0 or less and a cancelled password send nothing; a wrong password
// shows TDLib's error and opens nothing; an https address is opened, anything else is not. The
// password is never written to the debug log.
TEST(RevenueScreen, WithdrawingStars) {
  struct Case {
    const char* name;
    const char* amount;
    std::optional<const char*> password;  // none: the prompt is cancelled
    std::optional<Json> answer;           // none: TDLib refuses with PASSWORD_HASH_INVALID
    bool sent;
    std::vector<QUrl> opened;
  };
  const std::vector<Case> cases{
      {"zero", "0", "secret", url("https://fragment.com/w"), false, {}},
      {"negative", "-5", "secret", url("https://fragment.com/w"), false, {}},
      {"not a number", "abc", "secret", url("https://fragment.com/w"), false, {}},
      {"cancelled password", "10", std::nullopt, url("https://fragment.com/w"), false, {}},
      {"empty password", "10", "", url("https://fragment.com/w"), false, {}},
      {"wrong password", "10", "wrong-secret", std::nullopt, true, {}},
      {"https", "10", "secret", url("https://fragment.com/w"), true, {QUrl("https://fragment.com/w")}},
      {"not https", "10", "secret", url("http://fragment.com/w"), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture log;
    RevenueWindow w(
        [&](si::TdStandIn& s) {
          s.on("getStarRevenueStatistics").answer(starRevenue(true, 0));
          if (c.answer) {
            s.on("getStarWithdrawalUrl").answer(*c.answer);
          } else {
            s.on("getStarWithdrawalUrl").fail(400, "PASSWORD_HASH_INVALID");
          }
        },
        true);
    ASSERT_NE(w.page->starWithdraw(), nullptr);
    w.page->starWithdraw()->click();
    w.settle();
    ASSERT_NE(w.promptField(), nullptr);
    w.answerPrompt(QString::fromLatin1(c.amount));
    if (QLineEdit* field = w.promptField()) {
      EXPECT_EQ(field->echoMode(), QLineEdit::Password) << "the password is not shown";
      if (c.password) {
        w.answerPrompt(QString::fromLatin1(*c.password));
      } else {
        w.answerDialog(false);
      }
    }
    EXPECT_EQ(w.sent("getStarWithdrawalUrl"), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(w.last("getStarWithdrawalUrl")["star_count"], 10);
      EXPECT_EQ(w.last("getStarWithdrawalUrl")["password"], *c.password);
    }
    if (!c.answer) {
      EXPECT_EQ(w.toast(), tdError("PASSWORD_HASH_INVALID"));
    }
    EXPECT_EQ(w.launched, c.opened);
    for (const std::string& line : log.lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

// The TON withdrawal asks only for the password and sends it for the channel.
TEST(RevenueScreen, WithdrawingTon) {
  RevenueWindow w(
      [](si::TdStandIn& s) {
        s.on("getChatRevenueStatistics").answer(chatRevenue(true));
        s.on("getChatRevenueWithdrawalUrl").answer(url("https://fragment.com/ton"));
      },
      true);
  ASSERT_NE(w.page->tonWithdraw(), nullptr);
  w.page->tonWithdraw()->click();
  w.settle();
  w.answerPrompt(QStringLiteral("pw"));
  ASSERT_EQ(w.sent("getChatRevenueWithdrawalUrl"), 1u);
  EXPECT_EQ(w.last("getChatRevenueWithdrawalUrl")["chat_id"], BoostsWindow::kChannel);
  EXPECT_EQ(w.launched, std::vector<QUrl>{QUrl("https://fragment.com/ton")});
}

// The group message price: 0 (free) is sent, the present price fills the field; a negative or
// non-numeric entry sends nothing and shows nothing.
TEST(RevenueScreen, GroupMessagePrice) {
  struct Case {
    const char* typed;
    std::optional<std::int64_t> sent;
  };
  for (const Case& c :
       std::vector<Case>{{"0", 0}, {"25", 25}, {"-3", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}}) {
    SCOPED_TRACE(c.typed);
    BoostsWindow w([](si::TdStandIn& s) { s.on("setChatPaidMessageStarCount").answer(si::ok()); });
    w.run(setGroupMessagePrice(w.navigator, w.account, BoostsWindow::kGroup, 7));
    ASSERT_NE(w.promptField(), nullptr);
    EXPECT_EQ(w.promptField()->text(), "7");
    w.answerPrompt(QString::fromLatin1(c.typed));
    ASSERT_EQ(w.sent("setChatPaidMessageStarCount"), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(w.last("setChatPaidMessageStarCount")["chat_id"], BoostsWindow::kGroup);
      EXPECT_EQ(w.last("setChatPaidMessageStarCount")["paid_message_star_count"], *c.sent);
    }
    EXPECT_EQ(w.topModal(), nullptr);
  }
}

}  // namespace
}  // namespace norvel::testing
