#include "app/features/home/home_destinations.h"
#include "app/features/search/search_row_delegate.h"
#include "app/features/search/search_strips.h"
#include "app/routes/home.h"
#include "app/widgets/theme_style.h"
#include "fixtures/search_script.h"
#include "search_window.h"
#include "support/log_capture.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace norvel::testing {
namespace {

using Kind = SearchRow::Kind;

const std::set<std::string> kSearchRequests = {"searchChats",
                                               "searchChatsOnServer",
                                               "searchPublicChats",
                                               "searchUserByPhoneNumber",
                                               "getSearchSponsoredChats",
                                               "searchHashtags",
                                               "getPublicPostSearchLimits",
                                               "searchMessages",
                                               "searchSecretMessages",
                                               "searchPublicMessagesByTag"};

std::set<std::string> typesOf(const std::vector<Json>& requests) {
  std::set<std::string> types;
  for (const Json& r : requests) types.insert(r.value("@type", ""));
  return types;
}

Json text(std::int64_t chatId, std::int64_t id, const char* body, std::int32_t date = 1'700'000'000) {
  return si::message({.id = id, .chatId = chatId, .senderUserId = chatId > 0 ? chatId : 0, .date = date, .text = body});
}

// What one search asks for, by query: public chats from 4 characters, the phone lookup for 7
// to 15 digits, messages and post limits from 2, suggestions for "#" and word characters, the
// tag search for "#" or "$" and at least one word character.
TEST(SearchScreen, EachQueryAsksForItsParts) {
  const std::set<std::string> always = {"searchChats", "searchChatsOnServer", "getSearchSponsoredChats"};
  const std::set<std::string> messages = {"searchMessages", "searchSecretMessages", "getPublicPostSearchLimits"};
  const auto with = [&](std::set<std::string> more) {
    more.insert(always.begin(), always.end());
    return more;
  };
  auto tagged = with({"searchHashtags", "searchPublicMessagesByTag", "searchPublicChats"});
  tagged.insert(messages.begin(), messages.end());
  auto cashtag = with({"searchPublicMessagesByTag", "searchPublicChats"});
  cashtag.insert(messages.begin(), messages.end());
  auto word = with({"searchPublicChats"});
  word.insert(messages.begin(), messages.end());
  auto phone = with({"searchPublicChats", "searchUserByPhoneNumber"});
  phone.insert(messages.begin(), messages.end());
  auto two = with({});
  two.insert(messages.begin(), messages.end());
  const struct {
    const char* query;
    std::set<std::string> types;
  } cases[] = {
      {"ab", two},
      {"a", always},
      {"abcd", word},
      {"#", with({"searchHashtags"})},
      {"#abc", tagged},
      {"$ABC", cashtag},
      {"#привет", word},  // 7 units: public chats yes, no tag parts
      {"+998 (90) 123-45-67", phone},
      {"123456", word},
      {"1234567890123456", word},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    SearchWindow f;
    // The secret chats and the tag follow a message search that answered.
    f.w.td.standIn().on("searchMessages").answer(found({}));
    f.w.td.standIn().on("searchSecretMessages").answer(found({}));
    f.open();
    f.search(QString::fromUtf8(c.query));
    EXPECT_EQ(typesOf(f.sent(kSearchRequests)), c.types);
    EXPECT_EQ(f.count("searchChats"), 1u);
  }
}

TEST(SearchScreen, RequestsCarryTheirParameters) {
  SearchWindow f;
  f.w.td.standIn().on("searchMessages").answer(found({}));
  f.open();
  f.search(QStringLiteral("  +998 (90) 123-45-67 "));
  const auto phone = f.sent({"searchUserByPhoneNumber"});
  ASSERT_EQ(phone.size(), 1u);
  EXPECT_EQ(phone[0].value("phone_number", ""), "998901234567");
  EXPECT_FALSE(phone[0].value("only_local", true));
  const auto chats = f.sent({"searchChats"});
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].value("query", ""), "+998 (90) 123-45-67");  // trimmed
  EXPECT_EQ(chats[0].value("limit", 0), 30);

  f.forget();
  f.search(QStringLiteral("#ab"));
  const auto hashtags = f.sent({"searchHashtags"});
  ASSERT_EQ(hashtags.size(), 1u);
  EXPECT_EQ(hashtags[0].value("prefix", "?"), "ab");
  EXPECT_EQ(hashtags[0].value("limit", 0), 10);
  const auto tag = f.sent({"searchPublicMessagesByTag"});
  ASSERT_EQ(tag.size(), 1u);
  EXPECT_EQ(tag[0].value("tag", ""), "#ab");
  EXPECT_EQ(tag[0].value("limit", 0), 50);
  const auto main = f.sent({"searchMessages"});
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0]["chat_list"].value("@type", ""), "chatListMain");
  EXPECT_EQ(main[0].value("limit", 0), 50);
  EXPECT_EQ(f.sent({"searchSecretMessages"}).at(0).value("limit", 0), 30);
}

// Typing a ten-letter word a letter every 100 ms sends nothing; 300 ms after the last letter,
// one search for the whole word.
TEST(SearchScreen, TypingSearchesOnceWhenTheTextIsStill) {
  SearchWindow f;
  f.open();
  const QString word = QStringLiteral("samarkands");
  for (int i = 1; i <= word.size(); ++i) {
    f.screen->field()->setText(word.left(i));
    f.advance(100);
  }
  EXPECT_EQ(f.count("searchChats"), 0u);
  f.advance(199);
  EXPECT_EQ(f.count("searchChats"), 0u);
  f.advance(1);
  const auto sent = f.sent({"searchChats"});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("query", ""), "samarkands");
  f.advance(1000);
  EXPECT_EQ(f.count("searchChats"), 1u);
}

// A non-empty initial query (a tapped hashtag) searches after the first frame, untrimmed and
// without the debounce; the field is not focused then.
TEST(SearchScreen, AnInitialQuerySearchesAtOnce) {
  SearchWindow f;
  f.open(QStringLiteral("#plov "));
  const auto sent = f.sent({"searchChats"});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("query", ""), "#plov ");
  EXPECT_EQ(f.screen->field()->text(), QStringLiteral("#plov "));
  EXPECT_FALSE(f.screen->field()->hasFocus());
  EXPECT_EQ(f.screen->panel(), nullptr);
}

TEST(SearchScreen, OneLetterFindingNothingSaysSo) {
  SearchWindow f([] {
    si::TdStandIn::instance().on("searchChats").answer(chatsOf({}));
    si::TdStandIn::instance().on("searchChatsOnServer").answer(chatsOf({}));
  });
  f.open();
  f.search(QStringLiteral("q"));
  EXPECT_FALSE(f.screen->busy());
  EXPECT_EQ(f.kinds(f.screen->list()), std::vector<Kind>{Kind::NothingFound});
  EXPECT_FALSE(f.screen->results().postLimits);
}

// The phone's chat is the first public chat; a public chat also found locally is listed once,
// among the account's chats; local then server ids, each once.
TEST(SearchScreen, ChatSectionsMergeWithoutRepeats) {
  SearchWindow f;
  const std::vector<std::int64_t> people = f.mainChats("chatTypePrivate");
  ASSERT_GE(people.size(), 5u);
  const std::int64_t byPhone = people[4];
  const Json* phoneChat = f.home().chat(byPhone);
  auto& standIn = f.w.td.standIn();
  standIn.on("searchChats").answer(chatsOf({people[0], people[1]}));
  standIn.on("searchChatsOnServer").answer(chatsOf({people[1], people[2]}));
  standIn.on("searchPublicChats").answer(chatsOf({people[2], people[3]}));
  standIn.on("searchUserByPhoneNumber").answer(si::user({.id = byPhone, .firstName = "Phone"}));
  standIn.on("createPrivateChat").answer(*phoneChat);
  f.open();
  f.search(QStringLiteral("+998 (90) 123-45-67"));
  EXPECT_EQ(f.screen->results().knownChats, (Ids{people[0], people[1], people[2]}));
  EXPECT_EQ(f.screen->results().publicChats, (Ids{byPhone, people[3]}));
  const auto& rows = f.screen->list()->rows()->rows();
  std::vector<std::pair<Kind, std::int64_t>> shown;
  for (const SearchRow& row : rows) shown.emplace_back(row.kind, row.kind == Kind::Chat ? row.chatId : 0);
  const std::vector<std::pair<Kind, std::int64_t>> expected = {
      {Kind::Header, 0}, {Kind::Chat, people[0]}, {Kind::Chat, people[1]}, {Kind::Chat, people[2]},
      {Kind::Header, 0}, {Kind::Chat, byPhone},   {Kind::Chat, people[3]}};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(rows[0].text, f.text("chats_and_contacts"));
  EXPECT_EQ(rows[4].text, f.text("global_search"));
  EXPECT_TRUE(rows[5].showUsername);
  EXPECT_FALSE(rows[1].showUsername);
}

// Ids of chats the account has not cached give no row; with nothing else found, the section
// has its header only and "nothing found" does not show.
TEST(SearchScreen, UncachedChatsGiveNoRow) {
  SearchWindow f;
  const std::int64_t person = f.mainChats("chatTypePrivate").at(0);
  f.w.td.standIn().on("searchChats").answer(chatsOf({424242, person}));
  f.open();
  f.search(QStringLiteral("zz"));
  const auto& rows = f.screen->list()->rows()->rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].chatId, person);
}

TEST(SearchScreen, HashtagSuggestionsLeaveOutTheQuery) {
  SearchWindow f;
  f.w.td.standIn().on("searchHashtags").answer({{"@type", "hashtags"}, {"hashtags", {"abc", "abcd"}}});
  f.open();
  f.search(QStringLiteral("#abc"));
  EXPECT_EQ(f.screen->results().hashtags, QStringList{QStringLiteral("abcd")});
  const auto kinds = f.kinds(f.screen->list());
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[0], Kind::Widget);
  EXPECT_EQ(kinds[1], Kind::Stories);
  EXPECT_EQ(f.screen->list()->rows()->rowAt(1).text,
            stringsOf(f.screen).t(u"stories_with_tag", {{QStringLiteral("tag"), QStringLiteral("#abc")}}));
  // A chip searches for its tag.
  auto* chips = dynamic_cast<ChipFlow*>(f.screen->list()->rowWidget(1));
  ASSERT_NE(chips, nullptr);
  ASSERT_EQ(chips->chips().size(), 1u);
  EXPECT_EQ(chips->chips()[0].label, QStringLiteral("#abcd"));
  f.forget();
  QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(0).center().toPoint());
  EXPECT_EQ(f.screen->field()->text(), QStringLiteral("#abcd"));
  f.advance(SearchScreen::kDebounceMs);
  EXPECT_EQ(f.sent({"searchChats"}).at(0).value("query", ""), "#abcd");
}

// The secret chats' failure leaves the other messages (with a debug line); the tag search's
// failure empties the section; a message found by both searches shows once, at its first
// place.
TEST(SearchScreen, MessageSearchFailuresAndRepeats) {
  const std::int64_t chat = 100'000'001;  // saved messages: always cached
  const Json a = text(chat, 1 << 20, "#tea at five");
  const Json b = text(chat, 2 << 20, "#tea time");
  const Json secret = text(chat, 3 << 20, "#tea secretly");
  {
    SearchWindow f;
    auto& standIn = f.w.td.standIn();
    standIn.on("searchMessages").answer(found({a, b}));
    standIn.on("searchSecretMessages").fail(500, "secret chats are down");
    standIn.on("searchPublicMessagesByTag").answer(found({b, text(chat, 4 << 20, "#tea elsewhere")}));
    test::LogCapture log;
    f.open();
    f.search(QStringLiteral("#tea"));
    std::vector<std::int64_t> ids;
    for (const auto& m : f.screen->results().foundMessages) ids.push_back(m->id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1 << 20, 2 << 20, 4 << 20}));
    EXPECT_TRUE(log.contains("secret chat search failed: "));
  }
  {
    SearchWindow f;
    auto& standIn = f.w.td.standIn();
    standIn.on("searchMessages").answer(found({a}));
    standIn.on("searchSecretMessages").answer(found({secret}));
    standIn.on("searchPublicMessagesByTag").fail(400, "TAG_INVALID");
    f.open();
    f.search(QStringLiteral("#tea"));
    EXPECT_TRUE(f.screen->results().foundMessages.empty());
  }
  {
    SearchWindow f;
    auto& standIn = f.w.td.standIn();
    standIn.on("searchMessages").answer(found({a}));
    standIn.on("searchSecretMessages").answer(found({secret}));
    f.open();
    f.search(QStringLiteral("tea"));
    std::vector<std::int64_t> ids;
    for (const auto& m : f.screen->results().foundMessages) ids.push_back(m->id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3 << 20, 1 << 20}));  // the secret chats' first
    EXPECT_EQ(f.screen->list()->rows()->rowAt(0).text, f.text("messages"));
  }
}

// Two searches answered in reverse order: the later one's results stay, and the strip runs
// until the later one ends, whatever the earlier does.
TEST(SearchScreen, TheLaterSearchWinsWhateverTheOrder) {
  for (const bool laterFirst : {true, false}) {
    SCOPED_TRACE(laterFirst ? "later answered first" : "earlier answered first");
    SearchWindow f;
    const auto people = f.mainChats("chatTypePrivate");
    auto& standIn = f.w.td.standIn();
    standIn.on("searchChats").where({{"query", "first"}}).hold();
    standIn.on("searchChats").where({{"query", "second"}}).hold();
    f.open();
    f.search(QStringLiteral("first"));
    f.search(QStringLiteral("second"));
    ASSERT_EQ(f.count("searchChats"), 2u);
    EXPECT_TRUE(f.screen->busy());
    const auto held = standIn.requests(0, "searchChats");
    const auto& first = held[held.size() - 2];
    const auto& second = held[held.size() - 1];
    if (laterFirst) {
      standIn.reply(second, chatsOf({people[1]}));
      f.pump();
      EXPECT_FALSE(f.screen->busy());
      standIn.reply(first, chatsOf({people[0]}));
      f.pump();
    } else {
      standIn.reply(first, chatsOf({people[0]}));
      f.pump();
      EXPECT_TRUE(f.screen->busy());
      standIn.reply(second, chatsOf({people[1]}));
      f.pump();
    }
    EXPECT_FALSE(f.screen->busy());
    EXPECT_EQ(f.screen->results().knownChats, Ids{people[1]});
    EXPECT_EQ(f.screen->query(), QStringLiteral("second"));
  }
}

// Sponsored chats: reported as viewed once per page however often they show; the row's tap
// opens the chat through OpenSponsoredChat.
TEST(SearchScreen, SponsoredChatsAreViewedOncePerPage) {
  SearchWindow f;
  const std::int64_t channel = f.mainChats("chatTypeSupergroup", true).at(0);
  f.w.td.standIn()
      .on("getSearchSponsoredChats")
      .answer({{"@type", "sponsoredChats"},
               {"chats",
                {{{"@type", "sponsoredChat"},
                  {"unique_id", 77},
                  {"chat_id", channel},
                  {"sponsor_info", "Acme"},
                  {"additional_info", ""}},
                 {{"@type", "sponsoredChat"},
                  {"unique_id", 78},
                  {"chat_id", 424242},
                  {"sponsor_info", nullptr},
                  {"additional_info", ""}}}}});
  f.w.td.standIn().on("viewSponsoredChat").answer(si::ok());
  f.w.td.standIn().on("openSponsoredChat").fail(400, "SPONSORED_GONE");
  f.open();
  f.search(QStringLiteral("ab"));
  f.search(QStringLiteral("abc"));
  f.screen->rebuild();
  const auto viewed = f.sent({"viewSponsoredChat"});
  ASSERT_EQ(viewed.size(), 1u);  // the uncached one gets neither a row nor a report
  EXPECT_EQ(viewed[0].value("sponsored_chat_unique_id", 0), 77);
  const int row = f.screen->list()->rows()->rowOfChat(Kind::Sponsored, channel);
  ASSERT_GE(row, 1);
  EXPECT_EQ(f.screen->list()->rows()->rowAt(row - 1).text, f.text("sponsored"));
  f.screen->list()->clickRow(row, {20, 20});
  f.pump();
  EXPECT_EQ(f.count("openSponsoredChat"), 1u);
  // The failure is shown, and the chat opens all the same.
  EXPECT_FALSE(f.snacks->currentText().isEmpty());
  EXPECT_EQ(f.topName(), QStringLiteral("chat_%1_null").arg(channel));
}

// The sponsored row's menu has one entry, the report, which starts the report flow with the
// sponsored chat's own request.
TEST(SearchScreen, TheSponsoredMenuReports) {
  SearchWindow f;
  const std::int64_t channel = f.mainChats("chatTypeSupergroup", true).at(0);
  auto& standIn = f.w.td.standIn();
  standIn.on("getSearchSponsoredChats")
      .answer({{"@type", "sponsoredChats"},
               {"chats",
                {{{"@type", "sponsoredChat"},
                  {"unique_id", 77},
                  {"chat_id", channel},
                  {"sponsor_info", ""},
                  {"additional_info", ""}}}}});
  standIn.on("viewSponsoredChat").answer(si::ok());
  standIn.on("reportSponsoredChat").answer({{"@type", "reportSponsoredResultOk"}});
  f.open();
  f.search(QStringLiteral("ab"));
  const int row = f.screen->list()->rows()->rowOfChat(Kind::Sponsored, channel);
  ASSERT_GE(row, 0);
  const QRect box(0, 0, f.screen->list()->viewport()->width(), SearchRowDelegate::kChatRowHeight);
  f.screen->list()->clickRow(row, SearchRowDelegate::trailingButtonRect(box).center());
  f.pump();
  auto* menu = f.screen->findChild<QMenu*>(QStringLiteral("sponsored_menu"));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), f.text("ad_report"));
  EXPECT_EQ(f.count("openSponsoredChat"), 0u);
  renderPng(menu, menu->sizeHint(), QStringLiteral("search_sponsored_menu"));
  menu->actions()[0]->trigger();
  f.pump();
  const auto sent = f.sent({"reportSponsoredChat"});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("sponsored_chat_unique_id", 0), 77);
  EXPECT_EQ(sent[0].value("option_id", "?"), "");
  EXPECT_EQ(f.snacks->currentText(), f.text("ad_reported"));
}

// A chat row's tap records the chat as found and opens it; a message row opens its chat at the
// message.
TEST(SearchScreen, RowsOpenWhatTheyShow) {
  SearchWindow f;
  const std::int64_t person = f.mainChats("chatTypePrivate").at(0);
  auto& standIn = f.w.td.standIn();
  standIn.on("searchChats").answer(chatsOf({person}));
  standIn.on("searchMessages").answer(found({text(person, 9 << 20, "see you at the bazaar")}));
  standIn.on("addRecentlyFoundChat").answer(si::ok());
  f.open();
  f.search(QStringLiteral("bazaar"));
  const int chatRow = f.screen->list()->rows()->rowOfChat(Kind::Chat, person);
  ASSERT_GE(chatRow, 0);
  f.screen->list()->clickRow(chatRow);
  f.pump();
  ASSERT_EQ(f.count("addRecentlyFoundChat"), 1u);
  EXPECT_EQ(f.sent({"addRecentlyFoundChat"})[0].value("chat_id", std::int64_t{0}), person);
  EXPECT_EQ(f.topName(), QStringLiteral("chat_%1_null").arg(person));
  Navigator::close(f.w.navigator->top());
  f.pump();
  int messageRow = -1;
  for (int i = 0; i < f.screen->list()->rows()->rowCount(); ++i) {
    if (f.screen->list()->rows()->rowAt(i).kind == Kind::Message) messageRow = i;
  }
  ASSERT_GE(messageRow, 0);
  f.screen->list()->clickRow(messageRow);
  f.pump();
  EXPECT_EQ(f.topName(), QStringLiteral("chat_%1_%2").arg(person).arg(9 << 20));
}

// The public post search: free while free queries remain; else the star price is confirmed
// first, declining sends nothing, accepting sends that price.
TEST(SearchScreen, PaidPostSearchAsksFirst) {
  const struct {
    int remaining;
    bool currentFree;
    bool confirmIt;
    std::int64_t stars;  // -1: nothing sent
  } cases[] = {
      {2, false, false, 0},
      {0, true, false, 0},
      {0, false, false, -1},
      {0, false, true, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.remaining) + (c.currentFree ? " current free" : "") + (c.confirmIt ? " yes" : " no"));
    SearchWindow f;
    auto& standIn = f.w.td.standIn();
    standIn.on("getPublicPostSearchLimits").answer(limits(c.remaining, 25, c.currentFree));
    standIn.on("searchPublicPosts")
        .answer({{"@type", "foundPublicPosts"},
                 {"messages", Json::array()},
                 {"next_offset", ""},
                 {"search_limits", nullptr},
                 {"are_limits_exceeded", false}});
    f.open();
    f.search(QStringLiteral("plov"));
    const int action = SearchWindow::rowOfKind(f.screen->list(), Kind::PostAction);
    ASSERT_GE(action, 0);
    EXPECT_EQ(f.screen->list()->rows()->rowAt(action).text, f.text("public_posts_search"));
    f.tapPostAction();
    const bool free = c.remaining > 0 || c.currentFree;
    if (!free) {
      QWidget* card = f.dialog();
      ASSERT_NE(card, nullptr);
      bool price = false;
      for (QLabel* label : card->findChildren<QLabel*>()) price = price || label->text().contains(u"25");
      EXPECT_TRUE(price);
      EXPECT_EQ(f.count("searchPublicPosts"), 0u);
      f.answerDialog(c.confirmIt);
    }
    f.pump();
    const auto sent = f.sent({"searchPublicPosts"});
    if (c.stars < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("star_count", std::int64_t{-1}), c.stars);
    EXPECT_EQ(sent[0].value("query", ""), "plov");
    EXPECT_EQ(sent[0].value("offset", "?"), "");
    EXPECT_EQ(sent[0].value("limit", 0), 30);
  }
}

// A paid page that arrives after the query changed is kept under its query; when the field
// returns to it, the page shows again with no new request and no new charge. A free page that
// arrives late is dropped.
TEST(SearchScreen, PaidPostPagesAreNeverThrownAway) {
  SearchWindow f;
  const std::int64_t channel = f.mainChats("chatTypeSupergroup", true).at(0);
  auto& standIn = f.w.td.standIn();
  standIn.on("getPublicPostSearchLimits").answer(limits(0));
  standIn.on("searchPublicPosts").hold();
  f.open();
  f.search(QStringLiteral("plov"));
  f.tapPostAction();
  f.answerDialog(true);
  ASSERT_EQ(f.count("searchPublicPosts"), 1u);
  // A second tap while the page is on its way pays nothing more.
  f.tapPostAction();
  f.answerDialog(true);
  EXPECT_EQ(f.count("searchPublicPosts"), 1u);

  f.search(QStringLiteral("plov centre"));
  const Json post = si::message({.id = 5 << 20,
                                 .chatId = channel,
                                 .senderChatId = channel,
                                 .isChannelPost = true,
                                 .text = "The best plov in town"});
  f.reply("searchPublicPosts", {{"@type", "foundPublicPosts"},
                                {"messages", {post}},
                                {"next_offset", "more"},
                                {"search_limits", limits(0, 30)},
                                {"are_limits_exceeded", false}});
  EXPECT_FALSE(f.screen->posts().has_value());
  ASSERT_TRUE(f.screen->results().postLimits);
  EXPECT_EQ(f.screen->results().postLimits->starCount, 25);  // the other query's limits stay

  const std::size_t before = f.count("searchPublicPosts");
  f.search(QStringLiteral("plov"));
  EXPECT_EQ(f.count("searchPublicPosts"), before);
  ASSERT_TRUE(f.screen->posts().has_value());
  ASSERT_EQ(f.screen->posts()->size(), 1u);
  EXPECT_EQ(f.screen->postsOffset(), QStringLiteral("more"));
  const int action = SearchWindow::rowOfKind(f.screen->list(), Kind::PostAction);
  ASSERT_GE(action, 1);
  EXPECT_EQ(f.screen->list()->rows()->rowAt(action - 1).kind, Kind::Post);
  EXPECT_EQ(f.screen->list()->rows()->rowAt(action).text, f.text("load_more"));
}

TEST(SearchScreen, ALateFreePageIsDropped) {
  SearchWindow f;
  const std::int64_t channel = f.mainChats("chatTypeSupergroup", true).at(0);
  auto& standIn = f.w.td.standIn();
  standIn.on("getPublicPostSearchLimits").answer(limits(2));
  standIn.on("searchPublicPosts").hold();
  f.open();
  f.search(QStringLiteral("plov"));
  f.tapPostAction();
  f.search(QStringLiteral("plov centre"));
  const Json post =
      si::message({.id = 5 << 20, .chatId = channel, .senderChatId = channel, .isChannelPost = true, .text = "Plov"});
  f.reply("searchPublicPosts", {{"@type", "foundPublicPosts"},
                                {"messages", {post}},
                                {"next_offset", ""},
                                {"search_limits", nullptr},
                                {"are_limits_exceeded", false}});
  EXPECT_FALSE(f.screen->posts().has_value());
  f.search(QStringLiteral("plov"));
  EXPECT_FALSE(f.screen->posts().has_value());
}

// Clearing the field shows a new recent chats panel at once and forgets results and posts.
TEST(SearchScreen, ClearingTheFieldShowsTheRecentChats) {
  SearchWindow f;
  const std::int64_t person = f.mainChats("chatTypePrivate").at(0);
  auto& standIn = f.w.td.standIn();
  standIn.on("searchChats").answer(chatsOf({person}));
  standIn.on("getPublicPostSearchLimits").answer(limits(2));
  standIn.on("searchPublicPosts")
      .answer({{"@type", "foundPublicPosts"},
               {"messages", Json::array()},
               {"next_offset", "x"},
               {"search_limits", nullptr},
               {"are_limits_exceeded", false}});
  f.open();
  QPointer<RecentChatsPanel> first = f.screen->panel();
  ASSERT_NE(first, nullptr);
  f.search(QStringLiteral("tea"));
  f.tapPostAction();
  ASSERT_TRUE(f.screen->posts().has_value());
  EXPECT_EQ(f.screen->panel(), nullptr);
  f.screen->field()->setText(QString());
  ASSERT_NE(f.screen->panel(), nullptr);
  EXPECT_NE(f.screen->panel(), first.data());
  EXPECT_TRUE(f.screen->results().knownChats.empty());
  EXPECT_TRUE(f.screen->results().nothingFound());
  EXPECT_FALSE(f.screen->results().postLimits);
  EXPECT_FALSE(f.screen->posts().has_value());
  EXPECT_TRUE(f.screen->postsOffset().isEmpty());
  EXPECT_FALSE(f.screen->searchPending());
}

// Leaving the page with its requests held cancels the timer; the answers that come later touch
// nothing (no crash, no report of a sponsored chat).
TEST(SearchScreen, APageClosedWithRequestsHeldIsLeftAlone) {
  SearchWindow f;
  auto& standIn = f.w.td.standIn();
  const std::int64_t channel = f.mainChats("chatTypeSupergroup", true).at(0);
  standIn.on("searchChats").hold();
  standIn.on("getSearchSponsoredChats").hold();
  f.open();
  f.search(QStringLiteral("tea"));
  f.screen->field()->setText(QStringLiteral("tea time"));  // a search pending on the timer
  Navigator::close(f.screen);
  f.pump();
  f.reply("searchChats", chatsOf({channel}));
  f.reply("getSearchSponsoredChats", {{"@type", "sponsoredChats"},
                                      {"chats",
                                       {{{"@type", "sponsoredChat"},
                                         {"unique_id", 5},
                                         {"chat_id", channel},
                                         {"sponsor_info", "x"},
                                         {"additional_info", ""}}}}});
  f.advance(1000);
  EXPECT_EQ(f.count("searchChats"), 1u);
  EXPECT_EQ(f.count("viewSponsoredChat"), 0u);
}

// Both home headers open the page through the home's search route, with the empty query.
TEST(SearchScreen, TheHomeSearchDestinationOpensThePage) {
  SearchWindow f;
  DestinationTable table;
  addHomeDestinations(table);
  addSearchDestinations(table);
  QWidget* page = table.makePage(*f.w.container, f.w.navigator->home(), routes::home::Search{});
  auto* screen = dynamic_cast<SearchScreen*>(page);
  ASSERT_NE(screen, nullptr);
  spawn(f.w.navigator->push(screen), "search page");
  f.pump();
  EXPECT_EQ(f.topName(), QStringLiteral("search_screen"));
  EXPECT_TRUE(screen->field()->text().isEmpty());
  EXPECT_NE(screen->panel(), nullptr);
}

// The page as a person sees it, in each language, both themes, narrow and wide: the recent
// chats, a search under way, results with every section, "nothing found", the public post row
// and its paid confirmation.
TEST(SearchScreenPictures, EveryStateInEveryLook) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
        SearchWindow f({}, size);
        const Theme theme =
            buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
        f.w.scope->setTheme(theme);
        applyTheme(theme, f.w.window.get());
        f.w.scope->setStrings(Strings(QString::fromLatin1(language)));
        const QString tag =
            QStringLiteral("%1_%2_%3").arg(QLatin1String(language), dark ? "dark" : "light").arg(size.width());
        // An account with no history first: the "recent" strip of the main list only.
        f.open();
        ASSERT_NE(f.screen->panel(), nullptr);
        renderPng(f.w.window.get(), size, QStringLiteral("search_panel_new_account_") + tag);
        Navigator::close(f.screen);
        f.pump();
        const fixtures::SearchScript script(f.home(), {.freeQueries = 0});
        script.install(f.w.td.standIn());
        f.open();
        f.pump();
        ASSERT_NE(f.screen->panel(), nullptr);
        renderPng(f.w.window.get(), size, QStringLiteral("search_panel_") + tag);
        // The server search held, by a handler that hands it to a rule that holds it.
        f.w.td.standIn().handle("searchChatsOnServer", [](int, const Json&) { return std::optional<Json>(); });
        f.w.td.standIn().on("searchChatsOnServer").hold();
        f.search(QStringLiteral("#ta"));
        EXPECT_TRUE(f.screen->busy());
        renderPng(f.w.window.get(), size, QStringLiteral("search_busy_") + tag);
        f.reply("searchChatsOnServer", chatsOf({}));
        script.install(f.w.td.standIn());
        f.search(QStringLiteral("yo"));
        renderPng(f.w.window.get(), size, QStringLiteral("search_results_") + tag);
        f.screen->list()->scrollToBottom();
        f.pump();
        renderPng(f.w.window.get(), size, QStringLiteral("search_results_end_") + tag);
        f.tapPostAction();
        renderPng(f.w.window.get(), size, QStringLiteral("search_paid_confirm_") + tag);
        f.answerDialog(false);
        // A person found by the phone number, under the global search.
        QString phone;
        for (const Json& user : f.home().script().users) {
          const std::string number = user.value("phone_number", "");
          if (number.size() == 12 && f.home().chat(user.value("id", std::int64_t{0})) != nullptr) {
            phone =
                QString::fromStdString("+" + number.substr(0, 3) + " " + number.substr(3, 2) + " " + number.substr(5));
            break;
          }
        }
        f.search(phone);
        EXPECT_FALSE(f.screen->results().publicChats.empty());
        renderPng(f.w.window.get(), size, QStringLiteral("search_phone_") + tag);
        f.search(QStringLiteral("zzqx"));
        renderPng(f.w.window.get(), size, QStringLiteral("search_nothing_found_") + tag);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
