// The media panel's GIFs tab against the stand-in: the saved GIFs, the debounced search
// through the GIF bot, late answers, removal, and how many cells play and fetch their files.
#include "app/features/composer/gif_tab.h"

#include "app/features/composer/media_panel.h"
#include "app/features/composer/panel_grid.h"
#include "app/features/messages/media_host.h"
#include "app/widgets/platform_services.h"
#include "composer_window.h"
#include "support/fake_video_player.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

constexpr std::int64_t kBot = 770'001;

// File ids tell a test what was asked for: GIF 2 has the animation file 10'002 and the thumbnail
// file 20'002. A non-empty localPath makes the animation complete, 5000 of 5000 bytes; an empty
// one leaves it at 0. Without a still thumbnail the animation is the only file a cell could fetch.
Json animationJson(std::int32_t id, bool stillThumbnail, const std::string& localPath = {}) {
  Json thumbnail = nullptr;
  if (stillThumbnail) {
    thumbnail = {{"@type", "thumbnail"},
                 {"format", {{"@type", "thumbnailFormatJpeg"}}},
                 {"width", 90},
                 {"height", 90},
                 {"file", si::file({.id = 20'000 + id, .size = 100, .remoteId = "t" + std::to_string(id)})}};
  }
  return {{"@type", "animation"},
          {"duration", 3},
          {"width", 320},
          {"height", 240},
          {"file_name", "a.mp4"},
          {"mime_type", "video/mp4"},
          {"has_stickers", false},
          {"minithumbnail", nullptr},
          {"thumbnail", thumbnail},
          {"animation", si::file({.id = 10'000 + id,
                                  .size = 5000,
                                  .localPath = localPath,
                                  .downloadedSize = localPath.empty() ? 0 : 5000,
                                  .downloadCompleted = !localPath.empty(),
                                  .remoteId = "g" + std::to_string(id)})}};
}

// Result i has the id "r" + i and the animation file 10'500 + i, clear of the saved GIFs' low ids.
// The query id is text because TDLib's JSON writes 64-bit integers as strings. A count of 0 gives
// a valid answer with an empty list.
Json results(std::int64_t queryId, int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) {
    list.push_back({{"@type", "inlineQueryResultAnimation"},
                    {"id", "r" + std::to_string(i)},
                    {"animation", animationJson(500 + i, true)},
                    {"title", ""}});
  }
  return {{"@type", "inlineQueryResults"},
          {"inline_query_id", std::to_string(queryId)},
          {"button", nullptr},
          {"results", list},
          {"next_offset", "next"}};
}

struct GifWindow : ComposerWindow {
  std::int64_t chat = 0;
  FakeVideoPlayers players;
  // The player factory, the saved list and the bot are set before open(), so whatever the window
  // asks while opening already has its answer. With bot = false there is no bot user and no lookup
  // handler, which leaves a test free to set its own.
  explicit GifWindow(std::vector<Json> saved = {animationJson(1, true), animationJson(2, true)}, bool bot = true) {
    chat = pickChat("chatTypeBasicGroup");
    scope->services().makeVideoPlayer = players.factory();
    td.standIn().on("getSavedAnimations").answer({{"@type", "animations"}, {"animations", saved}});
    if (bot) addBot("gif");
    acceptSends(chat);
    open(chat);
  }
  void addBot(const std::string& username) {
    Json user = si::user({.id = kBot, .firstName = "GIF", .username = username, .isBot = true});
    user["type"]["is_inline"] = true;
    test::StandInAccounts::apply(*account, si::updateUser(user));
    // Only the exact username finds the chat; another name gets the error TDLib gives for a free
    // one. A search that brings results therefore proves that the tab looked up the right name.
    // The lambda holds its own copy of the name because it runs after addBot() has returned.
    td.standIn().handle("searchPublicChat", [username](int, const Json& request) -> std::optional<Json> {
      if (request.value("username", "") != username)
        return Json{{"@type", "error"}, {"code", 400}, {"message", "USERNAME_NOT_OCCUPIED"}};
      return si::chat({.id = kBot, .type = si::chatTypePrivate(kBot), .title = "GIF"});
    });
  }
  // The panel has to be shown and settled before the tab is switched. The cast is unchecked and
  // relies on the Gifs view being a GifTab; callers still test the result for null.
  GifTab* openTab() {
    composer->setPanelShown(true);
    quiet();
    composer->mediaPanel()->setCurrent(MediaPanel::Tab::Gifs);
    quiet();
    return static_cast<GifTab*>(composer->mediaPanel()->view(MediaPanel::Tab::Gifs));
  }
  // Counts from the building of the window on, held and failed requests included, so later
  // expectations in a test are running totals.
  int count(const std::string& type) const { return int(td.standIn().requests(0, type).size()); }
  // Replaces the whole text in one go and does not wait out the search delay; the caller does that
  // with wait().
  void typeQuery(GifTab* tab, const QString& text) {
    tab->searchField()->setText(text);
    quiet(1);
  }
};

TEST(GifTab, ShowsTheSavedGifsAndANoticeOnlyWhenThereAreNone) {
  {
    // The block ends this window before the second one is built.
    GifWindow w;
    GifTab* tab = w.openTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->saved().size(), 2u);
    EXPECT_EQ(tab->grid()->count(), 2);
    EXPECT_FALSE(tab->nothingHere()->isVisibleTo(tab));
    EXPECT_LE(tab->grid()->cellSize(), 130);
  }
  GifWindow w(std::vector<Json>{});
  GifTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->nothingHere()->isVisibleTo(tab));
  EXPECT_EQ(tab->nothingHere()->text(), w.scope->strings().t(u"nothing_here"));
}

TEST(GifTab, TypingWithinTheDelaySearchesOnceForTheLongerTextWithTheGifBot) {
  GifWindow w;
  w.td.standIn().on("getInlineQueryResults").answer(results(42, 3));
  GifTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  w.typeQuery(tab, QStringLiteral("ca"));
  w.wait(300ms);
  w.typeQuery(tab, QStringLiteral("cat "));
  // The second text comes at 300 ms and restarts the delay: by 749 ms the first text's own 450 ms
  // are long over, yet nothing was asked. The request goes out at 750 ms, with the trailing blank
  // cut off.
  w.wait(449ms);
  EXPECT_EQ(w.count("getInlineQueryResults"), 0);
  w.wait(1ms);
  ASSERT_EQ(w.count("getInlineQueryResults"), 1);
  const Json request = w.td.standIn().lastRequest("getInlineQueryResults")->request;
  EXPECT_EQ(request["query"], "cat");
  EXPECT_EQ(request["offset"], "");
  EXPECT_EQ(int64Of(request["bot_user_id"]), kBot);
  EXPECT_EQ(int64Of(request["chat_id"]), w.chat);
  EXPECT_EQ(w.td.standIn().lastRequest("searchPublicChat")->request["username"], "gif");
  ASSERT_NE(tab->results(), nullptr);
  EXPECT_EQ(tab->grid()->count(), 3);

  // The bot is found once; a result tap sends it by its query and result ids.
  w.typeQuery(tab, QStringLiteral("dog"));
  w.wait(450ms);
  EXPECT_EQ(w.count("searchPublicChat"), 1);
  QTest::mouseClick(tab->grid()->viewport(), Qt::LeftButton, {}, tab->grid()->cellRect(2).center());
  w.quiet();
  const auto sent = w.td.standIn().requests(0, "sendInlineQueryResultMessage");
  ASSERT_EQ(sent.size(), 1u);
  // The same prepared answer served "dog" too, so the query id is again 42, and cell 2 is the
  // third result, "r2".
  EXPECT_EQ(int64Of(sent[0].request["query_id"]), 42);
  EXPECT_EQ(sent[0].request["result_id"], "r2");

  // An emptied field brings the saved GIFs back after the delay.
  w.typeQuery(tab, QString());
  w.wait(450ms);
  // A null results() means that no search is on, and the grid falls back to the two saved GIFs.
  EXPECT_EQ(tab->results(), nullptr);
  EXPECT_EQ(tab->grid()->count(), 2);
}

TEST(GifTab, AnAnswerForAnOlderTextIsDroppedAndAnEmptyAnswerIsAnEmptyGrid) {
  GifWindow w;
  w.td.standIn().on("getInlineQueryResults").hold();
  GifTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  w.typeQuery(tab, QStringLiteral("cat"));
  w.wait(450ms);
  ASSERT_EQ(w.count("getInlineQueryResults"), 1);
  w.typeQuery(tab, QStringLiteral("cats"));
  // The first request is answered while the field already says "cats" but the delay for that text
  // still runs. Had the answer been taken, the grid would show its four results.
  w.td.standIn().reply(w.td.standIn().requests(0, "getInlineQueryResults")[0], results(1, 4));
  w.quiet();
  EXPECT_EQ(tab->results(), nullptr) << "the field no longer holds the query";
  w.wait(450ms);
  ASSERT_EQ(w.count("getInlineQueryResults"), 2);
  w.td.standIn().reply(w.td.standIn().requests(0, "getInlineQueryResults")[1], results(2, 0));
  w.quiet();
  // A search that found nothing holds an empty result, not a null one, so the saved GIFs do not
  // come back.
  ASSERT_NE(tab->results(), nullptr);
  EXPECT_EQ(tab->grid()->count(), 0);
  EXPECT_FALSE(tab->nothingHere()->isVisibleTo(tab)) << "the notice is only for no saved GIFs";
}

TEST(GifTab, TheBotNameComesFromTheOptionWhenItIsANonEmptyText) {
  struct Case {
    const char* what;
    Json option;  // null: none
    const char* username;
  };
  const Case cases[] = {
      {"none", nullptr, "gif"},
      {"empty", {{"@type", "optionValueString"}, {"value", ""}}, "gif"},
      {"a number", {{"@type", "optionValueInteger"}, {"value", "5"}}, "gif"},
      {"a name", {{"@type", "optionValueString"}, {"value", "giphy"}}, "giphy"},
  };
  for (const Case& c : cases) {
    // No bot is added by the constructor, since each case needs one under its own name.
    GifWindow w(std::vector<Json>{}, false);
    w.addBot(c.username);
    w.td.standIn().on("getInlineQueryResults").answer(results(3, 1));
    if (!c.option.is_null())
      test::StandInAccounts::apply(*w.account, si::updateOption("animation_search_bot_username", c.option));
    GifTab* tab = w.openTab();
    ASSERT_NE(tab, nullptr);
    w.typeQuery(tab, QStringLiteral("hi"));
    w.wait(450ms);
    EXPECT_EQ(w.td.standIn().lastRequest("searchPublicChat")->request["username"], c.username) << c.what;
    EXPECT_NE(tab->results(), nullptr) << c.what;
  }
}

TEST(GifTab, WithoutABotTheResultsStayAndTheNextSearchLooksAgain) {
  GifWindow w({animationJson(1, true)}, false);
  w.td.standIn().on("searchPublicChat").fail(400, "USERNAME_NOT_OCCUPIED");
  GifTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  w.typeQuery(tab, QStringLiteral("cat"));
  w.wait(450ms);
  w.typeQuery(tab, QStringLiteral("dog"));
  w.wait(450ms);
  // A failed lookup is not remembered, unlike a found bot, which is looked up once for all later
  // searches.
  EXPECT_EQ(w.count("searchPublicChat"), 2);
  EXPECT_EQ(w.count("getInlineQueryResults"), 0);
  EXPECT_EQ(tab->results(), nullptr);
  EXPECT_EQ(tab->grid()->count(), 1);
}

TEST(GifTab, ALongPressConfirmsAndRemovesASavedGif) {
  GifWindow w;
  w.td.standIn().on("removeSavedAnimation").answer({{"@type", "ok"}});
  GifTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  QTest::mouseClick(tab->grid()->viewport(), Qt::RightButton, {}, tab->grid()->cellRect(1).center());
  w.quiet();
  ASSERT_TRUE(w.navigator->topIsModal());
  auto* ok = w.navigator->top()->findChild<QPushButton*>(QStringLiteral("confirm"));
  ASSERT_NE(ok, nullptr);
  // The shorter list is in place before the click, so a reload after the removal finds one GIF.
  w.td.standIn().on("getSavedAnimations").answer({{"@type", "animations"}, {"animations", {animationJson(1, true)}}});
  ok->click();
  w.quiet();
  ASSERT_EQ(w.count("removeSavedAnimation"), 1);
  // Cell 1 shows the GIF with id 2, whose animation file is 10'000 + 2.
  EXPECT_EQ(w.td.standIn().lastRequest("removeSavedAnimation")->request["animation"]["id"], 10'002);
  EXPECT_EQ(tab->saved().size(), 1u);
  // A tap sends the animation.
  QTest::mouseClick(tab->grid()->viewport(), Qt::LeftButton, {}, tab->grid()->cellRect(0).center());
  w.quiet();
  const auto sent = w.sent("sendMessage", w.chat);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["input_message_content"]["@type"], "inputMessageAnimation");
}

TEST(GifTab, OfTwoHundredPlayingGifsAtMostEightPlayAndOnlyCellsInViewFetch) {
  std::vector<Json> saved;
  // Even rows have their file on disk and can play; odd rows would have to download theirs. There
  // are no thumbnails, so the download ids below are all animation files.
  for (int i = 0; i < 200; ++i)
    saved.push_back(animationJson(i, false, i % 2 == 0 ? "/tmp/gif" + std::to_string(i) + ".mp4" : ""));
  GifWindow w(saved);
  GifTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  tab->grid()->viewport()->repaint();
  w.quiet();
  const auto visible = tab->grid()->visibleRows();
  ASSERT_FALSE(visible.empty());
  EXPECT_LT(visible.size(), 200u);
  EXPECT_GT(tab->players(), 0);
  EXPECT_LE(tab->players(), GifTab::kMaxPlayers);
  // Downloads are asked only for files of cells in view.
  const int lastVisible = visible.back();
  for (const auto& r : w.td.standIn().requests(0, "downloadFile")) {
    // File 10'000 + i belongs to row i, so the difference is the row, and it may not lie past the
    // last row in view.
    EXPECT_LT(int64Of(r.request["file_id"]) - 10'000, lastVisible + 1) << "a cell out of view fetched its file";
  }
  // Scrolling to the end and back never runs more than eight at once, and the players of
  // cells that left are gone.
  for (int step = 0; step < 40; ++step) {
    // Step 0 is the top and step 39 exactly the maximum.
    tab->grid()->verticalScrollBar()->setValue(tab->grid()->verticalScrollBar()->maximum() * step / 39);
    w.quiet(1);
  }
  EXPECT_LE(tab->mostPlayers(), GifTab::kMaxPlayers);
  int alive = 0;
  // Counting the fakes themselves shows that a player the tab dropped was also released, which the
  // tab's own number alone could not.
  for (const auto& p : w.players.made) alive += p && !p->isReleased();
  EXPECT_EQ(alive, tab->players());
  EXPECT_LE(alive, GifTab::kMaxPlayers);
}

// Saved GIFs whose still pictures are on disk: going to another tab and back any number of
// times asks TDLib for nothing. A picture TDLib later reports gone (the cache was cleaned) is
// fetched again once its cell shows it.
TEST(GifTab, ComingBackToTheTabAsksForNothingUntilAPictureIsGone) {
  // Only the thumbnail is complete; the animation file is not on disk. The zero downloads below
  // therefore also mean that a cell with a still picture does not fetch its video.
  const auto onDisk = [](std::int32_t id) {
    Json gif = animationJson(id, true);
    gif["thumbnail"]["file"] = si::file({.id = 20'000 + id,
                                         .size = 100,
                                         .localPath = "/tmp/thumb" + std::to_string(id) + ".jpg",
                                         .downloadedSize = 100,
                                         .downloadCompleted = true,
                                         .remoteId = "t" + std::to_string(id)});
    return gif;
  };
  GifWindow w(std::vector<Json>{onDisk(1), onDisk(2)});
  GifTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  tab->grid()->viewport()->repaint();
  w.quiet();
  EXPECT_EQ(w.count("downloadFile"), 0);
  MediaPanel* panel = w.composer->mediaPanel();
  for (int i = 0; i < 10; ++i) {
    panel->setCurrent(i % 2 == 0 ? MediaPanel::Tab::Stickers : MediaPanel::Tab::Emoji);
    w.quiet(1);
    panel->setCurrent(MediaPanel::Tab::Gifs);
    tab->grid()->viewport()->repaint();
    w.quiet(1);
  }
  EXPECT_EQ(w.count("downloadFile"), 0);

  // The same file id without a local path turns the first GIF's thumbnail back into one not
  // downloaded. The second stays on disk, hence exactly one request.
  Json gone = si::file({.id = 20'001, .size = 100, .remoteId = "t1"});
  test::StandInAccounts::apply(*w.account, si::updateFile(gone));
  w.quiet();
  tab->grid()->viewport()->repaint();
  w.quiet();
  const auto asked = w.td.standIn().requests(0, "downloadFile");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(int64Of(asked[0].request["file_id"]), 20'001);
}

}  // namespace
}  // namespace norvel::testing
