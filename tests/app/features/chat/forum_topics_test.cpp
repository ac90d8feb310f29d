#include "fixtures/forum_topics.h"

#include "app/features/chat/chat_bar.h"
#include "app/features/chat/chat_menu_window.h"
#include "app/features/chat/forum_topic_list.h"
#include "app/features/chat/forum_topics_screen.h"
#include "app/features/chat/pull_to_refresh.h"
#include "app/features/chat/topic_menu.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/sheet_row.h"
#include "support/account_cache_access.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <set>

namespace norvel::testing {
namespace {

using fixtures::ForumTopics;
using fixtures::TopicSpec;

// A page of TDLib's shape over the topics `ids` of a forum.
ForumTopicList::PagePtr pageOf(const std::vector<std::int64_t>& ids, std::int64_t total,
                               const std::string& prefix = "t") {
  // The offset of the next page is the id of the last topic given, so ids 1 to 50 yield an offset
  // of 50, and an empty page yields 0. The prefix goes into the names, which lets a test tell a
  // fresh copy of a topic from an older one with the same id.
  ForumTopics forum(-100);
  Json list = Json::array();
  for (const std::int64_t id : ids) list.push_back(forum.topic({.id = id, .name = prefix + std::to_string(id)}));
  const std::int64_t last = ids.empty() ? 0 : ids.back();
  return decodeAs<td_api::ForumTopics>(Json{{"@type", "forumTopics"},
                                            {"total_count", total},
                                            {"topics", list},
                                            {"next_offset_date", 0},
                                            {"next_offset_message_id", 0},
                                            {"next_offset_forum_topic_id", last}});
}

// Both ends are included: range(1, 3) is 1, 2, 3. With from above to the result is empty.
std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> out;
  for (std::int64_t id = from; id <= to; ++id) out.push_back(id);
  return out;
}

// Keeps the order of the list, so comparing the result checks order as well as content.
std::vector<std::int64_t> idsOf(const ForumTopicList& list) {
  std::vector<std::int64_t> out;
  for (const auto& topic : list.topics()) out.push_back(topic->info->forumTopicId);
  return out;
}

// Two things end paging: reaching the total, or getting an empty page. Three topics of 3 need no
// more, three of 9 do, and an empty page with a total of 9 stops although the count is not
// reached. Without the second rule a total that is too high would make the list ask forever.
TEST(ForumTopicList, MoreIsAskedOnlyWhileTheCountIsNotReachedAndPagesAreNotEmpty) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> first;
    std::int64_t total;
    bool more;
  };
  for (const Case& c : {Case{"filling the count", range(1, 3), 3, false},
                        Case{"short of the count", range(1, 3), 9, true}, Case{"empty", {}, 9, false}}) {
    ForumTopicList list;
    list.reset(pageOf(c.first, c.total));
    EXPECT_EQ(list.hasMore(), c.more) << c.name;
  }
  ForumTopicList list;
  list.reset(pageOf(range(1, 3), 9));
  // The version passed is the current one, so the append is accepted. The empty page adds nothing
  // but still turns hasMore() off at 3 of 9.
  ASSERT_TRUE(list.append(pageOf({}, 9), list.version()));
  EXPECT_FALSE(list.hasMore());
  EXPECT_EQ(idsOf(list), range(1, 3));
}

// Topic 3 ends the first page and starts the second, as can happen when topics move between two
// requests. The repeated id is skipped and the result is 1 to 5.
TEST(ForumTopicList, ATopicRepeatedOnTheNextPageIsListedOnce) {
  ForumTopicList list;
  list.reset(pageOf(range(1, 3), 9));
  ASSERT_TRUE(list.append(pageOf({3, 4, 5}, 9), list.version()));
  EXPECT_EQ(idsOf(list), range(1, 5));
}

// A refresh brings only a new first page, while 120 topics are already loaded. The merged list has
// to hold the new 50 in their new order, then the older topics that are not among them: topic 50,
// then 51 to 120 without 77, which is 50 + 1 + 69 = 120.
TEST(ForumTopicList, ARefreshReplacesTheFirstPageAndKeepsTheLaterOnes) {
  ForumTopicList list;
  list.reset(pageOf(range(1, 50), 200));
  ASSERT_TRUE(list.append(pageOf(range(51, 100), 200), list.version()));
  ASSERT_TRUE(list.append(pageOf(range(101, 120), 200), list.version()));
  // Topic 77 got a message and rose to the top; topic 50 fell below the first page.
  std::vector<std::int64_t> first = {77};
  // With 77 in front, the ids 1 to 49 fill the page up to 50 topics, which pushes topic 50 out of
  // it.
  for (std::int64_t id = 1; id <= 49; ++id) first.push_back(id);
  list.refresh(pageOf(first, 200, "new"));
  const std::vector<std::int64_t> ids = idsOf(list);
  ASSERT_EQ(ids.size(), 120u);
  // The set drops duplicates, so a size of 120 proves that 77 is not also left at its old place.
  EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 120u);
  EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.begin() + 50), first);
  // Index 0 is topic 77, so index 1 is topic 1. The "new" prefix shows that its data comes from
  // the refresh and not from the page loaded first.
  EXPECT_EQ(list.topics()[1]->info->name, "new1");
  // Topic 50 is missing from the new page but is kept, as the first topic after it.
  EXPECT_EQ(ids[50], 50);
  // Paging goes on after the last page loaded.
  EXPECT_EQ(list.page()->nextOffsetForumTopicId, 120);
  // The total is still 200 and 120 topics are loaded. Had the offset gone back to that of the
  // refreshed page, the next request would fetch topics already in the list.
  EXPECT_TRUE(list.hasMore());
}

// Each append names the version of the list it was asked for. A refresh changes the version even
// when it brings the same 50 topics, so a page asked for earlier no longer fits.
TEST(ForumTopicList, APageAskedForBeforeAReloadIsDropped) {
  ForumTopicList list;
  list.reset(pageOf(range(1, 50), 200));
  const std::uint64_t asked = list.version();
  list.refresh(pageOf(range(1, 50), 200));
  // A refused append returns false and leaves the list at 50 topics. The same page passed with the
  // current version is accepted on the next try.
  EXPECT_FALSE(list.append(pageOf(range(51, 100), 200), asked));
  EXPECT_EQ(list.topics().size(), 50u);
  EXPECT_TRUE(list.append(pageOf(range(51, 100), 200), list.version()));
  EXPECT_EQ(list.topics().size(), 100u);
}

// visible() drops a hidden topic unless it is the General one. Of the ids 1, 4 and 7, topic 4
// alone is left out.
TEST(ForumTopicList, HiddenTopicsAreLeftOutButAHiddenGeneralOne) {
  ForumTopics forum(-100);
  Json list =
      Json::array({forum.topic({.id = 1, .name = "General", .general = true, .hidden = true}),
                   forum.topic({.id = 4, .name = "Hidden", .hidden = true}), forum.topic({.id = 7, .name = "Shown"})});
  ForumTopicList topics;
  topics.reset(decodeAs<td_api::ForumTopics>(Json{{"@type", "forumTopics"},
                                                  {"total_count", 3},
                                                  {"topics", list},
                                                  {"next_offset_date", 0},
                                                  {"next_offset_message_id", 0},
                                                  {"next_offset_forum_topic_id", 7}}));
  std::vector<std::int64_t> shown;
  for (const auto& topic : topics.visible()) shown.push_back(topic->info->forumTopicId);
  EXPECT_EQ(shown, (std::vector<std::int64_t>{1, 7}));
}

// Joins action and label into one string, such as "pin/unpin", so that one list comparison covers
// the rows, their order and their wording. The action stays the same when the label changes with
// the state.
QStringList actionsOf(const std::vector<TopicMenuEntry>& entries) {
  QStringList out;
  for (const TopicMenuEntry& entry : entries) out.append(entry.action + QLatin1Char('/') + entry.label);
  return out;
}

// Pin, mute, close and hide keep their action and swap the label. Rows for reading appear first,
// and only when something is unread: two reactions give the "read" row even with no mentions, and
// one poll vote gives "poll_votes". The General topic has no rename, close or delete row and gets
// a hide row instead.
TEST(TopicMenuEntries, RowsFollowTheTopicsState) {
  ForumTopics forum(-100);
  const auto entries = [&](const TopicSpec& shape) {
    return actionsOf(topicMenuEntries(*decodeAs<td_api::ForumTopic>(forum.topic(shape))));
  };
  struct Case {
    const char* name;
    TopicSpec shape;
    QStringList rows;
  };
  const Case cases[] = {
      {"plain",
       {.id = 4},
       {"pin/pin", "mute/mute", "link/copy_link", "rename/topic_rename", "close/topic_close", "unpin_all/unpin_all",
        "delete/topic_delete"}},
      {"reactions only, muted, pinned, closed",
       {.id = 4, .closed = true, .pinned = true, .reactions = 2, .muteFor = 60},
       {"read/topic_read_mentions", "pin/unpin", "mute/unmute", "link/copy_link", "rename/topic_rename",
        "close/topic_reopen", "unpin_all/unpin_all", "delete/topic_delete"}},
      {"poll votes",
       {.id = 4, .pollVotes = 1},
       {"poll_votes/topic_read_poll_votes", "pin/pin", "mute/mute", "link/copy_link", "rename/topic_rename",
        "close/topic_close", "unpin_all/unpin_all", "delete/topic_delete"}},
      {"General",
       {.id = 1, .general = true},
       {"pin/pin", "mute/mute", "link/copy_link", "hide/topic_hide_general", "unpin_all/unpin_all"}},
      {"hidden General",
       {.id = 1, .general = true, .hidden = true},
       {"pin/pin", "mute/mute", "link/copy_link", "hide/topic_show_general", "unpin_all/unpin_all"}},
  };
  for (const Case& c : cases) EXPECT_EQ(entries(c.shape), c.rows) << c.name;
  const auto plain = topicMenuEntries(*decodeAs<td_api::ForumTopic>(forum.topic({.id = 4})));
  // The last row is the delete one, as the "plain" case shows.
  EXPECT_TRUE(plain.back().destructive);
}

// The topics screen of the home fixture's forum, whose topics the test scripts.
struct TopicsWindow : MenuWindow {
  std::int64_t chatId = home.forumChatId();
  // Built from chatId, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  ForumTopics forum{chatId};

  // Scripts the requests that change something, so that an action under test gets a reply and can
  // go on to its reload. Page requests are not covered here; they get their answers when the forum
  // is installed.
  TopicsWindow() {
    td.standIn()
        .on("createForumTopic")
        .answer({{"@type", "forumTopicInfo"},
                 {"chat_id", chatId},
                 {"forum_topic_id", 901},
                 {"name", "New"},
                 {"icon", {{"@type", "forumTopicIcon"}, {"color", 0}, {"custom_emoji_id", "0"}}},
                 {"creation_date", 0},
                 {"creator_id", si::messageSenderUser(home.myId())},
                 {"is_general", false},
                 {"is_outgoing", true},
                 {"is_closed", false},
                 {"is_hidden", false},
                 {"is_name_implicit", false}});
    for (const char* type :
         {"setPinnedForumTopics", "toggleChatViewAsTopics", "readAllForumTopicMentions", "readAllForumTopicReactions",
          "setForumTopicNotificationSettings", "editForumTopic", "deleteForumTopic", "toggleForumTopicIsPinned"}) {
      td.standIn().on(type).answer(si::ok());
    }
  }
  // Replaces the scripted topics with ids 1 to count. The change callback runs after the defaults
  // are set and before the topic is added, so it may override any field of the shape.
  void topics(int count, const std::function<void(TopicSpec&)>& change = {}) {
    forum.topics().clear();
    for (int i = 1; i <= count; ++i) {
      // A higher id gets an older date, one minute per step: topic 1 has 1'764'999'940 and topic 2
      // has 1'764'999'880. The order by id is therefore also newest first.
      TopicSpec shape{.id = i,
                      .name = "Topic " + std::to_string(i),
                      .lastText = "hello",
                      .lastSenderUserId = person(0),
                      .lastDate = 1'765'000'000 - i * 60};
      if (change) change(shape);
      forum.add(shape);
    }
  }
  // The answers are installed before the screen is made, because the screen asks for its first
  // page while it is being shown and settled.
  TopicsScreen* open(QSize size = {480, 800}) {
    forum.install(td.standIn());
    auto* screen = show(new TopicsScreen(*container, chatId), size);
    settle();
    return screen;
  }
  int pageRequests(bool first) const {
    int n = 0;
    // A request for the first page has a topic offset of 0, one for a later page has a nonzero
    // offset. Comparing that test with `first` counts one kind or the other; a reload shows up as
    // one more first page.
    for (const auto& r : sent("getForumTopics")) n += (int64Of(r.request["offset_forum_topic_id"]) == 0) == first;
    return n;
  }
  SheetRow* menuRow(const QString& action) const { return shown<SheetRow>(action); }
};

TEST(TopicsScreen, PagesToTheEndAndShowsEveryTopicOnce) {
  TopicsWindow w;
  w.topics(130);
  TopicsScreen* screen = w.open();
  // 130 topics in pages of 50 need two scrolls to the bottom after the first page. The limit of
  // five rounds makes a list that never ends fail the checks below instead of hanging.
  for (int i = 0; i < 5 && screen->topics().hasMore(); ++i) {
    screen->list()->verticalScrollBar()->setValue(screen->list()->verticalScrollBar()->maximum());
    w.settle();
  }
  const std::vector<std::int64_t> shown = screen->shownTopics();
  EXPECT_EQ(shown.size(), 130u);
  EXPECT_EQ(std::set<std::int64_t>(shown.begin(), shown.end()).size(), 130u);
  EXPECT_FALSE(screen->topics().hasMore());
  EXPECT_EQ(w.sent("getForumTopics").front().request.value("limit", 0), TopicsScreen::kPageSize);
  EXPECT_EQ(screen->titleView()->subtitle(), w.scope->strings().count(u"topics", 130));
}

// The delay restarts on each change. Ten changes 70 ms apart span 630 ms, so a timer that ran from
// the first one would fire at 800 ms, well before the 1429 ms reached by the first check.
TEST(TopicsScreen, ABurstOfChatChangesReloadsOnce800msAfterTheLast) {
  TopicsWindow w;
  w.topics(5);
  TopicsScreen* screen = w.open();
  const int before = w.pageRequests(true);
  for (int i = 0; i < 10; ++i) {
    if (i > 0) w.td.clock.advance(std::chrono::milliseconds(70));
    AccountCacheAccess::chatRevision(*w.account, ChatId(w.chatId)).bump();
  }
  w.td.clock.advance(std::chrono::milliseconds(799));
  spinEvents(3);
  EXPECT_EQ(w.pageRequests(true), before);
  w.td.clock.advance(std::chrono::milliseconds(1));
  w.settle(2);
  EXPECT_EQ(w.pageRequests(true), before + 1);

  // Closed before the timer fires: nothing more is asked.
  AccountCacheAccess::chatRevision(*w.account, ChatId(w.chatId)).bump();
  // Makes sure a reload is really waiting before the screen is taken away; otherwise the unchanged
  // count below would prove nothing.
  EXPECT_TRUE(screen->refreshPending());
  // Replaces the screen. From here on the test looks at the recorded requests and no longer at
  // `screen`.
  w.navigator->setHome(new QWidget);
  w.td.clock.advance(std::chrono::seconds(2));
  w.settle(2);
  EXPECT_EQ(w.pageRequests(true), before + 1);
}

TEST(TopicsScreen, AChatChangeKeepsEveryPagedTopicAndTheScroll) {
  TopicsWindow w;
  w.topics(200);
  TopicsScreen* screen = w.open();
  // Each scroll to the bottom adds a page of 50, so the loop passes 50 and 100 and stops at 150,
  // short of the 200 topics.
  while (screen->topics().topics().size() < 120) {
    screen->list()->verticalScrollBar()->setValue(screen->list()->verticalScrollBar()->maximum());
    w.settle();
  }
  ASSERT_EQ(screen->shownTopics().size(), 150u);
  screen->list()->verticalScrollBar()->setValue(100 * TopicsScreen::kRowHeight);
  // Read back instead of reusing the value set, as a scroll bar limits what it is given to its
  // range.
  const int scroll = screen->list()->verticalScrollBar()->value();
  // Changed in the fixture after the pages were loaded, so the new name can reach the screen only
  // through the reload.
  w.forum.topics()[0]["info"]["name"] = "Renamed";
  AccountCacheAccess::chatRevision(*w.account, ChatId(w.chatId)).bump();
  w.td.clock.advance(TopicsScreen::kRefreshDelay);
  w.settle();
  EXPECT_EQ(screen->shownTopics().size(), 150u);
  EXPECT_EQ(screen->topics().topics()[0]->info->name, "Renamed");
  EXPECT_EQ(screen->list()->verticalScrollBar()->value(), scroll);
}

// The screen's side of the version rule: a late second page must neither be added to the reloaded
// list nor leave the screen stuck in its loading state.
TEST(TopicsScreen, APageInFlightDuringAReloadIsDropped) {
  TopicsWindow w;
  w.topics(120);
  TopicsScreen* screen = w.open();
  ASSERT_EQ(screen->topics().topics().size(), 50u);
  // The second page is held; a reload starts and ends meanwhile.
  bool hold = true;
  const ForumTopics forum = w.forum;
  // While `hold` is true, a request for a later page gets no answer from this handler, but a first
  // page does, so the reload can finish. `hold` is captured by reference to let the test switch it
  // off later; the forum is a copy of its own.
  w.td.standIn().handle("getForumTopics", [&hold, forum](int, const Json& request) -> std::optional<Json> {
    if (hold && int64Of(request["offset_forum_topic_id"]) != 0) return std::nullopt;
    return forum.page(request);
  });
  w.td.standIn().on("getForumTopics").hold();
  spawn(screen->loadMore(), "more");
  w.settle(2);
  ASSERT_TRUE(screen->loadingMore());
  spawn(screen->reload(), "reload");
  w.settle(2);
  // Keeps a copy of the request for the later page, so it can be answered by hand once the reload
  // is over.
  std::optional<si::RecordedRequest> held;
  for (const auto& r : w.sent("getForumTopics")) {
    if (int64Of(r.request["offset_forum_topic_id"]) != 0) held = r;
  }
  ASSERT_TRUE(held);
  w.td.standIn().reply(*held, w.forum.page(held->request));
  w.settle();
  // The late reply ends the loading state although its topics are thrown away. Without that, the
  // next loadMore() could not be told from one still running.
  EXPECT_FALSE(screen->loadingMore());
  EXPECT_EQ(screen->topics().topics().size(), 50u);
  // The next scroll asks again and gets it.
  hold = false;
  spawn(screen->loadMore(), "more");
  w.settle();
  EXPECT_EQ(screen->topics().topics().size(), 100u);
}

TEST(TopicsScreen, AFailedFirstPageShowsItsErrorAndAPullRetries) {
  TopicsWindow w;
  // Set before the screen exists, so that its very first request fails. The screen is shown
  // directly because open() would install the forum's answers.
  w.td.standIn().on("getForumTopics").fail(500, "INTERNAL_SERVER_ERROR").once();
  w.topics(3);
  auto* screen = w.show(new TopicsScreen(*w.container, w.chatId));
  w.settle();
  ASSERT_TRUE(screen->error());
  EXPECT_TRUE(screen->errorBody()->isVisible());
  EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("INTERNAL_SERVER_ERROR"));
  // Installed only now, so the retry finds the three topics.
  w.forum.install(w.td.standIn());
  // Pulled down: the body's own pull runs the reload.
  screen->errorPull()->trigger();
  w.settle();
  EXPECT_FALSE(screen->error());
  EXPECT_TRUE(screen->list()->isVisible());
  EXPECT_EQ(screen->shownTopics().size(), 3u);
}

// The colour follows from the number of topics already loaded: with 1 loaded the new one is the
// second, with 2 the third. With 6 loaded it is the seventh of six colours and starts over at the
// first.
TEST(TopicsScreen, NewTopicsTakeTheColourOfTheirPlaceAndTheIconPicked) {
  struct Case {
    const char* name;
    int loaded;
    std::function<void(TopicsWindow&)> icons;
    std::function<void(TopicsWindow&)> pick;
    // Zero and nothing differ: 0 means the topic is created without a custom emoji, nothing means
    // that dismissing the icon sheet cancels the creation.
    std::optional<std::int64_t> emoji;  // nothing: no topic created
    std::int64_t color;
  };
  const auto noSheet = [](TopicsWindow&) {};
  // One default icon: a custom emoji sticker.
  const auto oneIcon = [](TopicsWindow& w) {
    w.forum.setIcons(
        {{"@type", "stickers"},
         {"stickers",
          Json::array(
              {{{"@type", "sticker"},
                {"id", "1"},
                {"set_id", "0"},
                {"width", 100},
                {"height", 100},
                {"emoji", "🔥"},
                {"format", {{"@type", "stickerFormatWebp"}}},
                {"full_type",
                 {{"@type", "stickerFullTypeCustomEmoji"}, {"custom_emoji_id", "5551"}, {"needs_repainting", false}}},
                {"thumbnail", nullptr},
                {"sticker", si::file({.id = 77, .size = 100})}}})}});
  };
  const Case cases[] = {
      {"seventh of six, no icons", 6, noSheet, noSheet, 0, 0x6FB9F0},
      {"second, icons fail", 1,
       [](TopicsWindow& w) {
         // A failed icon request does not stop the creation: no sheet has to be answered, and the
         // topic goes out with its colour and an emoji id of 0.
         w.td.standIn().handle("getForumTopicDefaultIcons",
                               [](int, const Json&) -> std::optional<Json> { return tdError(500, "ICONS_FAILED"); });
       },
       noSheet, 0, 0xFFD67E},
      {"icon chosen", 2, oneIcon, [](TopicsWindow& w) { w.tap(QStringLiteral("icon_5551")); }, 5551, 0xCB86DB},
      {"icon sheet dismissed", 2, oneIcon,
       [](TopicsWindow& w) {
         // A failing ASSERT inside a lambda leaves only the lambda, so the test itself would go on
         // to the checks below.
         ASSERT_NE(w.shown(QStringLiteral("icon_none")), nullptr);
         w.dismiss();
       },
       std::nullopt, 0},
  };
  for (const Case& c : cases) {
    TopicsWindow w;
    w.topics(c.loaded);
    TopicsScreen* screen = w.open();
    c.icons(w);
    spawn(screen->create(), "create");
    w.settle(3);
    // The blanks around the name are trimmed; the request is expected to carry "Trips".
    w.answerPrompt(QStringLiteral("  Trips  "));
    c.pick(w);
    w.settle();
    const auto created = w.sent("createForumTopic");
    if (!c.emoji) {
      EXPECT_TRUE(created.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(created.size(), 1u) << c.name;
    EXPECT_EQ(created[0].request.value("name", ""), "Trips") << c.name;
    EXPECT_EQ(int64Of(created[0].request["icon"]["color"]), c.color) << c.name;
    EXPECT_EQ(int64Of(created[0].request["icon"]["custom_emoji_id"]), *c.emoji) << c.name;
    // Then the new topic opens in the chat screen.
    auto* chat = w.route<ChatScreen>();
    ASSERT_NE(chat, nullptr) << c.name;
    EXPECT_EQ(chat->chatId(), ChatId(w.chatId));
  }
}

// Topic 2 has unread reactions and is muted, so its menu offers "read" and an unmuting "mute" row.
// The helper opens the menu anew for each action, as a tap uses it up.
TEST(TopicsScreen, MenuActionsSendWhatTheTopicNeedsAndReload) {
  TopicsWindow w;
  w.topics(3, [](TopicSpec& s) {
    if (s.id == 2) {
      s.reactions = 4;
      s.muteFor = 3600;
    }
  });
  TopicsScreen* screen = w.open();
  const auto run = [&](const QString& action) {
    spawn(screen->showMenu(2), "menu");
    w.settle(3);
    w.tap(action);
    w.settle();
  };

  int reloads = w.pageRequests(true);
  run(QStringLiteral("read"));
  EXPECT_EQ(w.sent("readAllForumTopicMentions").size(), 1u);
  // Both kinds are marked as read, though this topic has unread reactions only.
  EXPECT_EQ(w.sent("readAllForumTopicReactions").size(), 1u);
  // Raises the expected count by one before comparing: the action causes exactly one reload.
  EXPECT_EQ(w.pageRequests(true), ++reloads);

  run(QStringLiteral("mute"));
  const auto muted = w.sent("setForumTopicNotificationSettings");
  ASSERT_EQ(muted.size(), 1u);
  // Unmuting sends a time of 0 and turns the default off. The fallbacks of -1 and true are the
  // wrong values on purpose, so a field missing from the request fails the test.
  EXPECT_EQ(muted[0].request["notification_settings"].value("mute_for", -1), 0);
  EXPECT_FALSE(muted[0].request["notification_settings"].value("use_default_mute_for", true));

  // A rename to blanks sends nothing but the list is reloaded.
  reloads = w.pageRequests(true);
  run(QStringLiteral("rename"));
  EXPECT_EQ(w.promptText(), QStringLiteral("Topic 2"));
  w.answerPrompt(QStringLiteral("   "));
  EXPECT_TRUE(w.sent("editForumTopic").empty());
  EXPECT_EQ(w.pageRequests(true), reloads + 1);

  // Deleting asks first.
  run(QStringLiteral("delete"));
  EXPECT_TRUE(w.sent("deleteForumTopic").empty());
  w.confirmDialog();
  ASSERT_EQ(w.sent("deleteForumTopic").size(), 1u);
  EXPECT_EQ(int64Of(w.sent("deleteForumTopic")[0].request["forum_topic_id"]), 2);
}

// The menu asks for the topic anew, and when that fails it falls back to the copy held by the
// list. Topic 1 is pinned there, so the row reads "unpin" and tapping it sends is_pinned as false.
TEST(TopicsScreen, AFailedTopicFetchOpensTheMenuOfTheTilesCopy) {
  TopicsWindow w;
  w.topics(2, [](TopicSpec& s) { s.pinned = s.id == 1; });
  TopicsScreen* screen = w.open();
  w.td.standIn().handle("getForumTopic",
                        [](int, const Json&) -> std::optional<Json> { return tdError(400, "TOPIC_FAILED"); });
  spawn(screen->showMenu(1), "menu");
  w.settle(3);
  SheetRow* pin = w.menuRow(QStringLiteral("pin"));
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->text(), w.scope->strings().t(u"unpin"));
  w.tap(QStringLiteral("pin"));
  const auto sent = w.sent("toggleForumTopicIsPinned");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].request.value("is_pinned", true));
}

// With a single pinned topic there is nothing to order: a message appears and no sheet opens. With
// three, a drop sends all pinned ids at once.
TEST(TopicsScreen, PinnedOrderNeedsTwoAndSendsTheWholeOrderOnEachDrop) {
  {
    // The inner scope destroys this window before the second one is built.
    TopicsWindow w;
    w.topics(3, [](TopicSpec& s) { s.pinned = s.id == 1; });
    TopicsScreen* screen = w.open();
    spawn(screen->reorderPinned(), "pinned");
    w.settle();
    EXPECT_EQ(w.snacks->currentText(), w.scope->strings().t(u"pinned_topics_min"));
    EXPECT_EQ(w.shown(QStringLiteral("pinned_order")), nullptr);
  }
  TopicsWindow w;
  w.topics(5, [](TopicSpec& s) { s.pinned = s.id <= 3; });
  TopicsScreen* screen = w.open();
  spawn(screen->reorderPinned(), "pinned");
  w.settle(3);
  auto* rows = w.shown<QListView>(QStringLiteral("pinned_rows"));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->dragDropMode(), QAbstractItemView::InternalMove);
  // What the list view does on the drop of its first row below its last.
  ASSERT_TRUE(rows->model()->moveRows({}, 0, 1, {}, 3));
  w.settle(2);
  const auto sent = w.sent("setPinnedForumTopics");
  ASSERT_EQ(sent.size(), 1u);
  std::vector<std::int64_t> ids;
  for (const Json& id : sent[0].request["forum_topic_ids"]) ids.push_back(int64Of(id));
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3, 1}));
  const int reloads = w.pageRequests(true);
  w.dismiss();
  w.settle();
  // The topics are reloaded once, when the sheet is closed.
  EXPECT_EQ(w.pageRequests(true), reloads + 1);
}

TEST(TopicsScreen, TopicsOpenInTheChatScreenAndAsMessagesByDefaultReplacesTheRoute) {
  TopicsWindow w;
  w.topics(3);
  // A plain widget serves as the home, and the topics screen is pushed above it, so that the later
  // checks can tell a replaced route from an added one.
  auto* home = new QWidget;
  w.show(home);
  w.forum.install(w.td.standIn());
  auto* screen = new TopicsScreen(*w.container, w.chatId);
  spawn(w.navigator->push(screen), "topics");
  w.settle();
  screen->open(2);
  w.settle();
  auto* topic = w.route<ChatScreen>();
  ASSERT_NE(topic, nullptr);
  // The cast gives null for any other kind of message topic, so it also checks that the chat sends
  // into a forum topic and not to the chat as a whole.
  const auto* sendsTo = dynamic_cast<const td_api::MessageTopicForum*>(topic->session().topic().get());
  ASSERT_NE(sendsTo, nullptr);
  EXPECT_EQ(sendsTo->forumTopicId, 2);
  // Goes back from the topic's chat to the topics screen, which the next step acts on.
  w.navigator->maybePop();
  w.settle();

  spawn(screen->viewAsMessagesByDefault(), "as messages");
  w.settle();
  const auto toggled = w.sent("toggleChatViewAsTopics");
  ASSERT_EQ(toggled.size(), 1u);
  EXPECT_FALSE(toggled[0].request.value("view_as_topics", true));
  // No topics screen is left among the routes and the depth is 1: the chat took its place instead
  // of being put on top.
  EXPECT_EQ(w.route<TopicsScreen>(), nullptr);
  ASSERT_NE(w.route<ChatScreen>(), nullptr);
  EXPECT_EQ(w.navigator->depth(), 1);
}

}  // namespace
}  // namespace norvel::testing
