#include "app/features/search/search_row_delegate.h"
#include "app/features/search/search_strips.h"
#include "app/state/session/bot_holders.h"
#include "fixtures/search_script.h"
#include "search_window.h"
#include "support/log_capture.h"
#include "tdlib_ex/td_api.h"

#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace norvel::testing {
namespace {

using Kind = SearchRow::Kind;

const std::set<std::string> kLoads = {"getTopChats", "searchRecentlyFoundChats", "getRecommendedChats",
                                      "getRecentlyOpenedChats", "getSearchedForTags"};

Json tags(const std::vector<std::string>& list) { return Json{{"@type", "hashtags"}, {"hashtags", list}}; }

// The strip: the top chats, else the recently opened, else the first 20 of the main list; a
// long press works on top chats only. Ids whose chat is not cached give no item.
TEST(RecentChatsPanel, TheStripFallsBackInOrder) {
  const struct {
    bool top;
    bool opened;
    const char* what;
  } cases[] = {{false, false, "main"}, {false, true, "opened"}, {true, true, "top"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SearchWindow f;
    const auto people = f.mainChats("chatTypePrivate");
    auto& standIn = f.w.td.standIn();
    standIn.on("getTopChats").answer(chatsOf(c.top ? Ids{people[5], 424242, people[6]} : Ids{}));
    standIn.on("getRecentlyOpenedChats").answer(chatsOf(c.opened ? Ids{people[7], people[8]} : Ids{}));
    f.open();
    RecentChatsPanel* panel = f.screen->panel();
    ASSERT_NE(panel, nullptr);
    Ids expected;
    if (c.top) {
      expected = {people[5], people[6]};
    } else if (c.opened) {
      expected = {people[7], people[8]};
    } else {
      const auto& main = f.home().listOrder("main");
      expected.assign(main.begin(), main.begin() + 20);
    }
    EXPECT_EQ(panel->strip()->chats(), expected);
    // The "recent" header over the strip, always.
    const auto& rows = panel->list()->rows()->rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, f.text("recent"));
    EXPECT_EQ(rows[1].kind, Kind::Widget);
    spawn(panel->longPress(expected.front()), "long press");
    f.pump();
    EXPECT_EQ(f.dialog() != nullptr, c.top);
    if (f.dialog() != nullptr) f.answerDialog(false);
    EXPECT_EQ(f.count("removeTopChat"), 0u);
  }
}

// The strip scrolls sideways with a mouse wheel's turn and a touchpad's sideways swipe, and
// hands a turn it cannot use (at its start, say) on to the list.
TEST(RecentChatsPanel, TheStripScrollsSideways) {
  SearchWindow f;
  f.open();
  ChatStrip* strip = f.screen->panel()->strip();
  ASSERT_EQ(strip->chats().size(), 20u);  // 20 items of 76 px: wider than the window
  const QPointF at = strip->rect().center();
  const auto wheel = [&](QPoint pixels, QPoint angle) {
    QWheelEvent event(at, strip->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(strip, &event);
    return event.isAccepted();
  };
  EXPECT_FALSE(wheel({}, {0, 120}));  // up, at the start: the list's
  EXPECT_EQ(strip->offset(), 0.0);
  EXPECT_TRUE(wheel({}, {0, -120}));  // a wheel turn down moves it on
  EXPECT_GT(strip->offset(), 0.0);
  const double after = strip->offset();
  EXPECT_TRUE(wheel({-30, 0}, {-30, 0}));  // a touchpad's swipe
  EXPECT_EQ(strip->offset(), after + 30);
  for (int i = 0; i < 100; ++i) wheel({}, {0, -120});
  EXPECT_EQ(strip->offset(), 8.0 * 2 + 76.0 * 20 - strip->width());
  EXPECT_FALSE(wheel({}, {0, -120}));  // at its end
}

// Declining sends nothing and loads nothing; confirming removes the top chat and loads again.
TEST(RecentChatsPanel, RemovingATopChatIsConfirmed) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "confirmed" : "declined");
    SearchWindow f;
    const auto people = f.mainChats("chatTypePrivate");
    auto& standIn = f.w.td.standIn();
    standIn.on("getTopChats").answer(chatsOf({people[0], people[1]}));
    standIn.on("removeTopChat").answer(si::ok());
    f.open();
    RecentChatsPanel* panel = f.screen->panel();
    const int loads = panel->loadsStarted();
    const QPoint at = panel->strip()->itemRect(1).center().toPoint();
    QContextMenuEvent press(QContextMenuEvent::Mouse, at, panel->strip()->mapToGlobal(at));
    QCoreApplication::sendEvent(panel->strip(), &press);
    f.pump();
    ASSERT_NE(f.dialog(), nullptr);
    f.answerDialog(yes);
    const auto removed = f.sent({"removeTopChat"});
    if (!yes) {
      EXPECT_TRUE(removed.empty());
      EXPECT_EQ(panel->loadsStarted(), loads);
      continue;
    }
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].value("chat_id", std::int64_t{0}), people[1]);
    EXPECT_EQ(removed[0]["category"].value("@type", ""), "topChatCategoryUsers");
    EXPECT_EQ(panel->loadsStarted(), loads + 1);
  }
}

// The four lists are asked for at once; one failing leaves it empty and the rest shown, with no
// message; the searched tags failing gives no tags section and one debug line.
TEST(RecentChatsPanel, AFailedListIsJustEmpty) {
  SearchWindow f;
  const auto people = f.mainChats("chatTypePrivate");
  const auto channels = f.mainChats("chatTypeSupergroup", true);
  auto& standIn = f.w.td.standIn();
  standIn.on("getTopChats").fail(500, "Internal");
  standIn.on("searchRecentlyFoundChats").answer(chatsOf({people[0], 424242}));
  standIn.on("getRecommendedChats").answer(chatsOf({channels[0]}));
  standIn.on("getSearchedForTags").fail(400, "TAGS_FAILED");
  test::LogCapture log;
  f.open();
  RecentChatsPanel* panel = f.screen->panel();
  EXPECT_TRUE(panel->topChats().empty());
  EXPECT_EQ(panel->recentlyFound(), (Ids{people[0], 424242}));
  EXPECT_TRUE(panel->tags().isEmpty());
  int debugLines = 0;
  for (const std::string& line : log.lines) debugLines += line.find("searched tags failed: ") != std::string::npos;
  EXPECT_EQ(debugLines, 1);
  EXPECT_TRUE(f.snacks->currentText().isEmpty());
  std::vector<std::pair<Kind, QString>> shown;
  for (const SearchRow& row : panel->list()->rows()->rows()) shown.emplace_back(row.kind, row.text);
  const std::vector<std::pair<Kind, QString>> expected = {{Kind::Header, f.text("recent")},
                                                          {Kind::Widget, QString()},
                                                          {Kind::Header, f.text("recently_found")},
                                                          {Kind::Chat, QString()},  // the uncached id gives no row
                                                          {Kind::Header, f.text("recommended_channels")},
                                                          {Kind::Chat, QString()}};
  EXPECT_EQ(shown, expected);
  // Sent at once: all four before any answer was needed.
  EXPECT_EQ(f.count("getTopChats") + f.count("searchRecentlyFoundChats") + f.count("getRecommendedChats") +
                f.count("getRecentlyOpenedChats"),
            4u);
  const auto asked = f.sent({"getSearchedForTags"});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].value("tag_prefix", ""), "#");
  EXPECT_EQ(asked[0].value("limit", 0), 12);
}

// A failed removal shows its error and the panel loads again anyway.
TEST(RecentChatsPanel, AFailedRemovalStillReloads) {
  SearchWindow f;
  const auto people = f.mainChats("chatTypePrivate");
  auto& standIn = f.w.td.standIn();
  standIn.on("searchRecentlyFoundChats").answer(chatsOf({people[0]}));
  standIn.on("removeRecentlyFoundChat").fail(400, "CHAT_INVALID");
  f.open();
  RecentChatsPanel* panel = f.screen->panel();
  const int loads = panel->loadsStarted();
  const int row = panel->list()->rows()->rowOfChat(Kind::Chat, people[0]);
  ASSERT_GE(row, 0);
  const QRect box(0, 0, panel->list()->viewport()->width(), SearchRowDelegate::kChatRowHeight);
  panel->list()->clickRow(row, SearchRowDelegate::trailingButtonRect(box).center());
  f.pump();
  ASSERT_EQ(f.count("removeRecentlyFoundChat"), 1u);
  EXPECT_FALSE(f.snacks->currentText().isEmpty());
  EXPECT_EQ(panel->loadsStarted(), loads + 1);
}

// Two removals in quick succession: the first reload answered last does not bring back what
// the second removed.
TEST(RecentChatsPanel, OnlyTheLatestLoadStoresItsLists) {
  SearchWindow f;
  const auto people = f.mainChats("chatTypePrivate");
  auto& standIn = f.w.td.standIn();
  standIn.on("searchRecentlyFoundChats").hold();
  standIn.on("searchRecentlyFoundChats").answer(chatsOf({people[0], people[1], people[2]})).once();
  standIn.on("removeRecentlyFoundChat").answer(si::ok());
  f.open();
  RecentChatsPanel* panel = f.screen->panel();
  ASSERT_EQ(panel->recentlyFound().size(), 3u);
  spawn(panel->removeRecentlyFound(people[0]), "remove 1");
  f.pump();
  spawn(panel->removeRecentlyFound(people[1]), "remove 2");
  f.pump();
  const auto held = standIn.requests(0, "searchRecentlyFoundChats");
  ASSERT_GE(held.size(), 3u);
  standIn.reply(held[held.size() - 1], chatsOf({people[2]}));
  f.pump();
  standIn.reply(held[held.size() - 2], chatsOf({people[1], people[2]}));
  f.pump();
  EXPECT_EQ(panel->recentlyFound(), Ids{people[2]});
}

// A tapped chip puts "#tag" into the field and the page searches for it; the chip's delete
// glyph removes it and reloads; "clear" clears the tags without cashtags.
TEST(RecentChatsPanel, TagChipsSearchAndRemove) {
  SearchWindow f;
  auto& standIn = f.w.td.standIn();
  standIn.on("getSearchedForTags").answer(tags({"#plov", "#tashkent"}));
  standIn.on("removeSearchedForTag").answer(si::ok());
  standIn.on("clearSearchedForTags").answer(si::ok());
  f.open();
  RecentChatsPanel* panel = f.screen->panel();
  ChipFlow* chips = panel->tagChips();
  ASSERT_EQ(chips->chips().size(), 2u);
  EXPECT_EQ(panel->list()->rows()->rowAt(0).text, f.text("recent_hashtags"));
  EXPECT_EQ(panel->list()->rows()->rowAt(0).detail, f.text("clear"));
  QTest::mouseClick(chips, Qt::LeftButton, {}, chips->deleteRect(1).center().toPoint());
  f.pump();
  const auto removed = f.sent({"removeSearchedForTag"});
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].value("tag", ""), "#tashkent");
  const QRect box(0, 0, panel->list()->viewport()->width(), SearchRowDelegate::kHeaderHeight);
  panel->list()->clickRow(0, SearchRowDelegate::headerActionRect(box, f.text("clear"), themeOf(panel)).center());
  f.pump();
  const auto cleared = f.sent({"clearSearchedForTags"});
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_FALSE(cleared[0].value("clear_cashtags", true));

  QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(0).center().toPoint() - QPoint(10, 0));
  EXPECT_EQ(f.screen->field()->text(), QStringLiteral("#plov"));
  f.advance(SearchScreen::kDebounceMs);
  EXPECT_EQ(f.sent({"searchChats"}).at(0).value("query", ""), "#plov");
  EXPECT_EQ(f.screen->panel(), nullptr);
}

// Inline bots as chips ("@" and the first active username, else the name); mini-app bots as
// rows; a bot's tap opens its private chat.
TEST(RecentChatsPanel, BotsOpenTheirChats) {
  SearchWindow f;
  std::vector<std::int64_t> bots;
  for (const Json& user : f.home().script().users) {
    if (user["type"].value("@type", "") == "userTypeBot") bots.push_back(user.value("id", std::int64_t{0}));
  }
  ASSERT_GE(bots.size(), 2u);
  // The second bot loses its usernames.
  Json bare;
  for (const Json& user : f.home().script().users) {
    if (user.value("id", std::int64_t{0}) == bots[1]) bare = user;
  }
  bare["usernames"] = nullptr;
  test::StandInAccounts::apply(*f.w.account, si::updateUser(bare));
  auto& standIn = f.w.td.standIn();
  standIn.on("getRecentInlineBots").answer({{"@type", "users"}, {"total_count", 2}, {"user_ids", {bots[0], bots[1]}}});
  standIn.on("getGrossingWebAppBots").answer({{"@type", "foundUsers"}, {"user_ids", {bots[1]}}, {"next_offset", ""}});
  standIn.on("createPrivateChat").answer(*f.home().chat(bots[1]));
  f.open();
  f.pump();
  RecentChatsPanel* panel = f.screen->panel();
  ChipFlow* chips = panel->botChips();
  ASSERT_EQ(chips->chips().size(), 2u);
  const auto first = f.w.account->users.value(bots[0]);
  EXPECT_EQ(chips->chips()[0].label, u'@' + QString::fromStdString(first->usernames->activeUsernames.front()));
  EXPECT_EQ(chips->chips()[1].label, u'@' + QString::fromStdString(f.w.account->userName(UserId(bots[1]))));
  int appRow = -1;
  for (int i = 0; i < panel->list()->rows()->rowCount(); ++i) {
    if (panel->list()->rows()->rowAt(i).kind == Kind::MiniApp) appRow = i;
  }
  ASSERT_GE(appRow, 0);
  EXPECT_EQ(panel->list()->rows()->rowAt(appRow).detail, f.text("mini_app"));
  panel->list()->clickRow(appRow);
  f.pump();
  const auto created = f.sent({"createPrivateChat"});
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].value("user_id", std::int64_t{0}), bots[1]);
  EXPECT_EQ(f.topName(), QStringLiteral("chat_%1_null").arg(bots[1]));
}

// A removal still under way when the user typed (the panel replaced by results) neither
// reloads nor touches the old panel, and a confirmation answered after that does nothing.
TEST(RecentChatsPanel, AReplacedPanelIsLeftAlone) {
  SearchWindow f;
  const auto people = f.mainChats("chatTypePrivate");
  auto& standIn = f.w.td.standIn();
  standIn.on("getTopChats").answer(chatsOf({people[0]}));
  standIn.on("searchRecentlyFoundChats").answer(chatsOf({people[1]}));
  standIn.on("removeRecentlyFoundChat").hold();
  f.open();
  QPointer<RecentChatsPanel> panel = f.screen->panel();
  spawn(panel->removeRecentlyFound(people[1]), "remove");
  f.pump();
  ASSERT_EQ(f.count("removeRecentlyFoundChat"), 1u);
  const std::size_t loads = f.count("getTopChats");
  f.search(QStringLiteral("tea"));
  EXPECT_EQ(f.screen->panel(), nullptr);
  f.reply("removeRecentlyFoundChat", si::ok());
  f.pump();
  EXPECT_EQ(f.count("getTopChats"), loads);
  EXPECT_TRUE(panel.isNull() || panel->retired());
}

// The bot holders: the answers' ids, an empty list on a TDLib failure.
TEST(BotHolders, GiveIdsOrNothing) {
  for (const bool fails : {false, true}) {
    SearchWindow f;
    auto& standIn = f.w.td.standIn();
    if (fails) {
      standIn.on("getRecentInlineBots").fail(500, "x");
      standIn.on("getGrossingWebAppBots").fail(500, "x");
    } else {
      standIn.on("getRecentInlineBots").answer({{"@type", "users"}, {"total_count", 1}, {"user_ids", {7}}});
      standIn.on("getGrossingWebAppBots").answer({{"@type", "foundUsers"}, {"user_ids", {8, 9}}, {"next_offset", ""}});
    }
    // Watched while the test reads them: unwatched, they are let go at the end of a turn.
    auto keepInline = f.w.container->listen(recentInlineBotsProvider, [](const auto&, const auto&) {});
    auto keepApps = f.w.container->listen(popularWebAppBotsProvider, [](const auto&, const auto&) {});
    f.pump();
    const auto inlineBots = f.w.container->read(recentInlineBotsProvider);
    const auto apps = f.w.container->read(popularWebAppBotsProvider);
    ASSERT_TRUE(inlineBots.hasValue());
    ASSERT_TRUE(apps.hasValue());
    EXPECT_EQ(inlineBots.value(), fails ? Ids{} : Ids{7});
    EXPECT_EQ(apps.value(), fails ? Ids{} : (Ids{8, 9}));
    if (!fails) {
      const auto asked = f.w.td.standIn().lastRequest("getGrossingWebAppBots");
      ASSERT_TRUE(asked);
      EXPECT_EQ(asked->request.value("offset", "?"), "");
      EXPECT_EQ(asked->request.value("limit", 0), 12);
    }
  }
}

}  // namespace
}  // namespace norvel::testing
