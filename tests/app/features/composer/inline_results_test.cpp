// Inline bots in the composer against the stand-in: the lookup of "@bot query", the strip and
// the list of results, their texts and thumbnails, paging by next_offset and sending a result.
#include "app/features/composer/composer_panels.h"
#include "app/features/composer/inline_result_cell.h"
#include "app/features/messages/media_host.h"
#include "app/widgets/platform_services.h"
#include "composer_window.h"
#include "fixtures/bot_fixture.h"
#include "support/fake_video_player.h"

#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using fixtures::BotFixture;
using fixtures::InlineResultSpec;

// Puts "@bot query" texts into a composer and follows them from the delayed bot lookup through the
// paged requests to the panel that shows the results. The builders below make pages whose ids name
// their rows, InlineWindow sets up the bots and ask() carries a text past the delay, after which a
// test reads the recorded requests, the composer's results and the panel. The tests of texts and
// thumbnails need no window: they turn JSON into a typed result here, which is null when the JSON
// is some other type, so they check it first.
td_api::InlineQueryResult::Ptr resultOf(const Json& json) {
  return std::dynamic_pointer_cast<const td_api::InlineQueryResult>(td_api::ConvertExtensions::toTdObject(json));
}

// Rows are numbered from "from" on, so pages join without repeated ids: articles(50, 50, "") holds
// a50 to a99. The query id is 900 + from, here 950, which tells the pages apart. An empty next
// marks the last page.
Json articles(int from, int count, const std::string& next, bool thumbnail = false) {
  std::vector<Json> list;
  for (int i = from; i < from + count; ++i) {
    list.push_back(fixtures::inlineResult({.kind = "Article",
                                           .id = "a" + std::to_string(i),
                                           .title = "Article " + std::to_string(i),
                                           .subtitle = "About it",
                                           .thumbnail = thumbnail,
                                           .fileId = 40'000 + i}));
  }
  return fixtures::inlineResults(900 + from, std::move(list), next);
}

// The file of row i is 60'000 + i, so a download request names its row. With complete set, each
// file has a local path from the start; otherwise a cell has to fetch it first.
Json animations(int count, const std::string& next, bool complete = false) {
  std::vector<Json> list;
  for (int i = 0; i < count; ++i) {
    list.push_back(fixtures::inlineResult({.kind = "Animation",
                                           .id = "g" + std::to_string(i),
                                           .mpeg4 = true,
                                           .fileId = 60'000 + i,
                                           .localPath = complete ? "/tmp/inline" + std::to_string(i) + ".mp4" : ""}));
  }
  return fixtures::inlineResults(77, std::move(list), next);
}

struct InlineWindow : ComposerWindow {
  std::int64_t chat = 0;
  FakeVideoPlayers players;
  // The bot fixture gives two pages of five results. Bots, players and sends are all in place
  // before the chat opens.
  explicit InlineWindow(bool fixtureBots = true) {
    chat = pickChat("chatTypePrivate");
    scope->services().makeVideoPlayer = players.factory();
    BotFixture({.pages = 2, .pageSize = 5}).install(td.standIn());
    if (!fixtureBots) {
      // The pages come from the test's own rules.
      td.standIn().handle("getInlineQueryResults",
                          [](int, const Json&) -> std::optional<Json> { return std::nullopt; });
    }
    acceptSends(chat);
    open(chat, {480, 800});
  }
  InlineResultsPanel* panel() const { return composer->inlineList(); }
  // Each page is a request of its own, so one query can count more than once here; asked("")
  // counts queries.
  int count(const std::string& type) const { return int(td.standIn().requests(0, type).size()); }
  // An empty offset picks the first pages, any other the page that follows it. The requests come
  // in the order they were made.
  std::vector<Json> asked(const std::string& offset) const {
    std::vector<Json> out;
    for (const auto& r : td.standIn().requests(0, "getInlineQueryResults")) {
      if (r.request.value("offset", "") == offset) out.push_back(r.request);
    }
    return out;
  }
  // On return the delay has passed and the answers that were not held have arrived, so the results
  // can be read at once.
  void ask(const QString& text) {
    composer->setText(text);
    quiet();
    wait(Composer::kSuggestionDelay);
    quiet();
  }
};

TEST(InlineResults, OnlyAnInlineBotsNameFollowedByABlankAsksItAfterTheDelay) {
  struct Case {
    const char* text;
    const char* searched;  // the username looked up, "" for none
    const char* query;     // the inline query sent, nullptr for none
  };
  // The first three are not even looked up: a two-letter name, a name without a blank after it,
  // and a name that does not start the text. The blank alone is enough, as "@gif " asks with an
  // empty query, and a line break stays part of the query. The last two names are looked up, but
  // no query follows.
  const Case cases[] = {
      {"@gi cats", "", nullptr},
      {"@gif", "", nullptr},
      {" @gif cats", "", nullptr},
      {"@gif cats", "gif", "cats"},
      {"@gif cats\nand dogs", "gif", "cats\nand dogs"},
      {"@gif ", "gif", ""},
      {"@helper_bot hi", "helper_bot", nullptr},
      {"@nobody_here hi", "nobody_here", nullptr},
  };
  for (const Case& c : cases) {
    InlineWindow w;
    // Covers the names the fixture does not answer, such as "nobody_here".
    w.td.standIn().on("searchPublicChat").fail(400, "USERNAME_NOT_OCCUPIED");
    w.composer->setText(QString::fromUtf8(c.text));
    w.quiet();
    // Stops one millisecond short of the delay, so that the next millisecond alone sets off the
    // lookup.
    w.wait(Composer::kSuggestionDelay - 1ms);
    EXPECT_EQ(w.count("searchPublicChat"), 0) << c.text;
    w.wait(1ms);
    const auto searched = w.td.standIn().requests(0, "searchPublicChat");
    if (*c.searched == '\0') {
      EXPECT_TRUE(searched.empty()) << c.text;
    } else {
      ASSERT_EQ(searched.size(), 1u) << c.text;
      EXPECT_EQ(searched[0].request["username"], c.searched) << c.text;
    }
    // The fixture's first page fits the view, so the second one is asked for too.
    const auto asked = w.asked("");
    if (c.query == nullptr) {
      EXPECT_TRUE(asked.empty()) << c.text;
      EXPECT_EQ(w.composer->inlineResults(), nullptr) << c.text;
      EXPECT_FALSE(w.panel()->isVisibleTo(w.composer)) << c.text;
      continue;
    }
    // Only first pages are counted, which leaves out the second page the fixture is asked for.
    ASSERT_EQ(asked.size(), 1u) << c.text;
    EXPECT_EQ(asked[0]["query"], c.query) << c.text;
    EXPECT_EQ(int64Of(asked[0]["bot_user_id"]), BotFixture::gifBotId) << c.text;
    EXPECT_EQ(int64Of(asked[0]["chat_id"]), w.chat) << c.text;
    ASSERT_NE(w.composer->inlineResults(), nullptr) << c.text;
    EXPECT_TRUE(w.panel()->isVisibleTo(w.composer)) << c.text;
  }
}

TEST(InlineResults, TheHeldBotIsAskedAgainWithoutALookupAndAnotherNameLooksUpItsOwn) {
  InlineWindow w;
  w.ask(QStringLiteral("@gif cats"));
  w.ask(QStringLiteral("@gif dogs"));
  // Both queries went to the bot found for the first one; only the new name "wiki" adds a second
  // lookup.
  EXPECT_EQ(w.count("searchPublicChat"), 1);
  EXPECT_EQ(w.asked("").size(), 2u);
  w.ask(QStringLiteral("@wiki moon"));
  EXPECT_EQ(w.count("searchPublicChat"), 2);
  EXPECT_EQ(int64Of(w.td.standIn().lastRequest("getInlineQueryResults")->request["bot_user_id"]),
            BotFixture::wikiBotId);
  // A name that is no inline bot clears what the last one gave.
  w.ask(QStringLiteral("@helper_bot x"));
  EXPECT_EQ(w.composer->inlineResults(), nullptr);
  EXPECT_FALSE(w.composer->suggestionArea()->isVisibleTo(w.composer));
}

TEST(InlineResults, AnAnswerForATextThatChangedMeanwhileIsDropped) {
  // The input is emptied, given another query for the same bot, or turned into plain text. None of
  // the three may let the old answer in.
  for (const char* then : {"", "@gif dogs", "hello"}) {
    InlineWindow w(false);
    w.td.standIn().on("getInlineQueryResults").hold();
    w.ask(QStringLiteral("@gif cats"));
    ASSERT_EQ(w.count("getInlineQueryResults"), 1) << then;
    // The delay is not waited out here, so the held answer comes before any new request could
    // replace it.
    w.composer->setText(QString::fromUtf8(then));
    w.quiet();
    w.td.standIn().reply(w.td.standIn().requests(0, "getInlineQueryResults")[0], articles(0, 3, ""));
    w.quiet();
    EXPECT_EQ(w.composer->inlineResults(), nullptr) << then;
    EXPECT_FALSE(w.panel()->isVisibleTo(w.composer)) << then;
  }
}

TEST(InlineResults, MoreThanHalfMediaIsAStripElseAListAndNoResultsTakeNoRoom) {
  struct Case {
    int media;
    int total;
    InlineResultsPanel::Form form;
  };
  // The media results must be more than half, not just half: 3 of 5 and 2 of 3 give a strip, while
  // 2 of 4 and 1 of 2 stay a list. With no results at all there is neither.
  const Case cases[] = {{0, 0, InlineResultsPanel::Form::None},  {2, 4, InlineResultsPanel::Form::List},
                        {3, 5, InlineResultsPanel::Form::Strip}, {2, 3, InlineResultsPanel::Form::Strip},
                        {1, 2, InlineResultsPanel::Form::List},  {0, 3, InlineResultsPanel::Form::List}};
  const char* mediaKinds[] = {"Animation", "Photo", "Sticker", "Video"};
  const char* otherKinds[] = {"Article", "Audio", "Contact", "Document", "Game", "Location", "Venue", "VoiceNote"};
  for (const Case& c : cases) {
    InlineWindow w(false);
    std::vector<Json> list;
    for (int i = 0; i < c.total; ++i) {
      // The first c.media results are media and the rest are not. For 3 of 5 that makes Animation,
      // Photo and Sticker, then Document and Game, as the index runs on into the second table.
      const char* kind = i < c.media ? mediaKinds[i % 4] : otherKinds[i % 8];
      list.push_back(fixtures::inlineResult({.kind = kind, .id = std::to_string(i), .title = "t", .fileId = 100 + i}));
    }
    w.td.standIn().on("getInlineQueryResults").answer(fixtures::inlineResults(5, std::move(list), ""));
    w.ask(QStringLiteral("@wiki x"));
    const std::string what = std::to_string(c.media) + " of " + std::to_string(c.total);
    // Even 0 of 0 has a result object: the answer was taken, it only has nothing to show.
    ASSERT_NE(w.composer->inlineResults(), nullptr) << what;
    EXPECT_EQ(w.panel()->form(), c.form) << what;
    const int height = c.form == InlineResultsPanel::Form::Strip  ? InlineResultsPanel::kStripHeight
                       : c.form == InlineResultsPanel::Form::List ? InlineResultsPanel::kListHeight
                                                                  : 0;
    if (c.form == InlineResultsPanel::Form::None) {
      EXPECT_FALSE(w.panel()->isVisibleTo(w.composer)) << what;
      EXPECT_FALSE(w.composer->suggestionArea()->isVisibleTo(w.composer)) << what;
    } else {
      EXPECT_TRUE(w.panel()->isVisibleTo(w.composer)) << what;
      EXPECT_EQ(w.panel()->height(), height) << what;
      // Above the input, which keeps its place on screen.
      EXPECT_LE(w.panel()->mapTo(w.composer, QPoint(0, w.panel()->height())).y(),
                w.composer->input()->mapTo(w.composer, QPoint(0, 0)).y())
          << what;
    }
  }
}

TEST(InlineResults, TitlesAndSubtitlesFollowEachKind) {
  struct Case {
    InlineResultSpec shape;
    const char* title;
    const char* subtitle;
  };
  // A contact joins its two names into the title and shows the phone number below, and with an
  // empty second name no blank is left behind. Audio falls back to the file name when it has no
  // title. Locations and voice notes drop the subtitle, and a sticker has no text at all.
  const Case cases[] = {
      {{.kind = "Sticker", .id = "s"}, "", ""},
      {{.kind = "Contact", .id = "c", .title = "Ann", .subtitle = ""}, "Ann", "+998901234567"},
      {{.kind = "Contact", .id = "c", .title = "Ann", .subtitle = "Lee"}, "Ann Lee", "+998901234567"},
      {{.kind = "Audio", .id = "a", .title = "", .subtitle = "Band", .fileName = "song.mp3"}, "song.mp3", "Band"},
      {{.kind = "Audio", .id = "a", .title = "Song", .subtitle = "", .fileName = "song.mp3"}, "Song", ""},
      {{.kind = "Animation", .id = "g", .title = "Dance"}, "Dance", ""},
      {{.kind = "Article", .id = "r", .title = "Moon", .subtitle = "A satellite"}, "Moon", "A satellite"},
      {{.kind = "Document", .id = "d", .title = "Report", .subtitle = "Q1"}, "Report", "Q1"},
      {{.kind = "Game", .id = "m", .title = "Race", .subtitle = "Fast"}, "Race", "Fast"},
      {{.kind = "Location", .id = "l", .title = "Here", .subtitle = "ignored"}, "Here", ""},
      {{.kind = "Photo", .id = "p", .title = "Sky", .subtitle = "Blue"}, "Sky", "Blue"},
      {{.kind = "Venue", .id = "v", .title = "Cafe", .subtitle = "Main st. 1"}, "Cafe", "Main st. 1"},
      {{.kind = "Video", .id = "o", .title = "Clip", .subtitle = "Short"}, "Clip", "Short"},
      {{.kind = "VoiceNote", .id = "n", .title = "Hello", .subtitle = "ignored"}, "Hello", ""},
  };
  for (const Case& c : cases) {
    const auto result = resultOf(fixtures::inlineResult(c.shape));
    ASSERT_NE(result, nullptr) << c.shape.kind;
    const auto [title, subtitle] = InlineResultsPanel::texts(*result);
    EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.shape.kind;
    EXPECT_EQ(subtitle, QString::fromUtf8(c.subtitle)) << c.shape.kind;
    // Each kind is a TDLib type of its own, so the id is checked for all of them too.
    EXPECT_EQ(inlineResultId(result.get()), QString::fromStdString(c.shape.id)) << c.shape.kind;
  }
}

TEST(InlineResults, ThumbnailsByKind) {
  struct Case {
    InlineResultSpec shape;
    InlineThumb::Kind kind;
  };
  // An article or a venue without a thumbnail gets the Article form, and an article with one shows
  // it as a picture. Animations and videos with an MPEG-4 thumbnail play, while audio, games and
  // voice notes stay plain.
  const Case cases[] = {
      {{.kind = "Article", .thumbnail = false}, InlineThumb::Kind::Article},
      {{.kind = "Article", .fileId = 5}, InlineThumb::Kind::Picture},
      {{.kind = "Animation", .mpeg4 = true, .fileId = 5}, InlineThumb::Kind::Playing},
      {{.kind = "Video", .mpeg4 = true, .fileId = 5}, InlineThumb::Kind::Playing},
      {{.kind = "Audio"}, InlineThumb::Kind::Plain},
      {{.kind = "Game"}, InlineThumb::Kind::Plain},
      {{.kind = "VoiceNote"}, InlineThumb::Kind::Plain},
      {{.kind = "Photo", .fileId = 5}, InlineThumb::Kind::Picture},
      {{.kind = "Venue", .thumbnail = false}, InlineThumb::Kind::Article},
  };
  for (const Case& c : cases) {
    const auto result = resultOf(fixtures::inlineResult(c.shape));
    ASSERT_NE(result, nullptr) << c.shape.kind;
    EXPECT_EQ(inlineThumbOf(*result).kind, c.kind) << c.shape.kind << " thumbnail " << c.shape.thumbnail;
  }
}

TEST(InlineResults, AFlingPastTheEndAsksOncePerOffsetAndTheNextPageIsAppendedInPlace) {
  InlineWindow w(false);
  // The first page is answered at once and the second is held, so all the scrolling below happens
  // while that request is still open.
  w.td.standIn().on("getInlineQueryResults").where({{"offset", ""}}).answer(articles(0, 50, "50"));
  w.td.standIn().on("getInlineQueryResults").where({{"offset", "50"}}).hold();
  w.ask(QStringLiteral("@wiki moon"));
  InlineResultsPanel* panel = w.panel();
  ASSERT_EQ(panel->form(), InlineResultsPanel::Form::List);
  EXPECT_TRUE(w.asked("50").empty()) << "the first page does not fit: nothing is asked before a scroll";
  QScrollBar* bar = panel->verticalScrollBar();
  for (int step = 0; step < 30; ++step) {
    // The value moves between the maximum and two below it. Qt reports only a changed value, so
    // setting the maximum thirty times would count as a single scroll.
    bar->setValue(bar->maximum() - step % 3);
    w.quiet(1);
  }
  ASSERT_EQ(w.asked("50").size(), 1u);
  EXPECT_EQ(w.asked("50")[0]["query"], "moon");

  // The spies start after the first page, so they see only what the second one does to the model.
  // A reset would lose the scroll position; one insert of fifty rows keeps it.
  QSignalSpy resets(panel->resultsModel(), &QAbstractItemModel::modelReset);
  QSignalSpy inserts(panel->resultsModel(), &QAbstractItemModel::rowsInserted);
  const int before = bar->value();
  // The held request is the latest one recorded, hence back().
  w.td.standIn().reply(w.td.standIn().requests(0, "getInlineQueryResults").back(), articles(50, 50, ""));
  w.quiet();
  ASSERT_NE(w.composer->inlineResults(), nullptr);
  EXPECT_EQ(w.composer->inlineResults()->results.size(), 100u);
  // The second page's id, 900 + 50, has replaced the first page's 900.
  EXPECT_EQ(w.composer->inlineResults()->inlineQueryId, 950);
  EXPECT_EQ(panel->resultsModel()->rowCount(), 100);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(inserts.count(), 1);
  EXPECT_EQ(bar->value(), before) << "appending keeps the scroll position";
  // The last page never asks again, however far it scrolls.
  for (int step = 0; step < 10; ++step) {
    bar->setValue(bar->maximum());
    w.quiet(1);
  }
  EXPECT_EQ(w.count("getInlineQueryResults"), 2);
}

TEST(InlineResults, AFirstPageThatFitsAsksForTheNextUntilTheLastPage) {
  InlineWindow w(false);
  w.td.standIn().on("getInlineQueryResults").where({{"offset", ""}}).answer(articles(0, 2, "2"));
  w.td.standIn().on("getInlineQueryResults").where({{"offset", "2"}}).answer(articles(2, 1, "3"));
  w.td.standIn().on("getInlineQueryResults").where({{"offset", "3"}}).answer(articles(3, 1, ""));
  // Each answer leaves room in the list and so leads to the next request: two rows, then one for
  // "2", then one for "3", whose empty next offset ends the chain. That makes four results from
  // three requests.
  w.ask(QStringLiteral("@wiki moon"));
  w.quiet();
  EXPECT_EQ(w.asked("2").size(), 1u);
  EXPECT_EQ(w.asked("3").size(), 1u);
  EXPECT_EQ(w.count("getInlineQueryResults"), 3);
  ASSERT_NE(w.composer->inlineResults(), nullptr);
  EXPECT_EQ(w.composer->inlineResults()->results.size(), 4u);
  EXPECT_TRUE(w.composer->inlineResults()->nextOffset.empty());
}

TEST(InlineResults, AFailedPageIsNotAskedAgainForTheSameOffsetAndALateOneForAnOldQueryIsDropped) {
  InlineWindow w(false);
  w.td.standIn().on("getInlineQueryResults").where({{"offset", ""}, {"query", "moon"}}).answer(articles(0, 2, "2"));
  w.td.standIn().on("getInlineQueryResults").where({{"offset", "2"}, {"query", "moon"}}).fail(500, "INTERNAL");
  w.ask(QStringLiteral("@wiki moon"));
  w.quiet();
  for (int i = 0; i < 5; ++i) {
    // Each resize makes the panel lay itself out again with the short page still fitting, which
    // would be a reason to ask for more. The failed offset "2" must stay at one request all the
    // same.
    w.panel()->resize(w.panel()->width() - 1, w.panel()->height());
    w.quiet(1);
  }
  EXPECT_EQ(w.asked("2").size(), 1u);
  EXPECT_EQ(w.composer->inlineResults()->results.size(), 2u);

  // A page asked for "sun" arrives after "star" gave results with the same next offset.
  w.td.standIn().on("getInlineQueryResults").where({{"offset", ""}, {"query", "sun"}}).answer(articles(0, 2, "2"));
  w.td.standIn().on("getInlineQueryResults").where({{"offset", "2"}, {"query", "sun"}}).hold();
  w.td.standIn().on("getInlineQueryResults").where({{"offset", ""}, {"query", "star"}}).answer(articles(10, 2, "2"));
  w.td.standIn().on("getInlineQueryResults").where({{"offset", "2"}, {"query", "star"}}).hold();
  w.ask(QStringLiteral("@wiki sun"));
  w.quiet();
  w.ask(QStringLiteral("@wiki star"));
  w.quiet();
  const auto held = w.td.standIn().requests(0, "getInlineQueryResults");
  std::optional<si::RecordedRequest> sunMore;
  for (const auto& r : held) {
    // The page for "star" is held at offset "2" as well, so the offset alone would not tell the
    // two apart; the query has to match too.
    if (r.request.value("query", "") == "sun" && r.request.value("offset", "") == "2") sunMore = r;
  }
  ASSERT_TRUE(sunMore.has_value());
  // Were this page taken, its five rows would join the two of "star" and make seven.
  w.td.standIn().reply(*sunMore, articles(2, 5, ""));
  w.quiet();
  ASSERT_NE(w.composer->inlineResults(), nullptr);
  EXPECT_EQ(w.composer->inlineResults()->results.size(), 2u);
  // The results of "star" start at a10, those of "sun" at a0, so the first id shows whose they
  // are.
  EXPECT_EQ(inlineResultId(w.composer->inlineResults()->results[0].get()), QStringLiteral("a10"));
}

TEST(InlineResults, ATapSendsTheResultWithItsQueryIdAndClearsTheInput) {
  InlineWindow w(false);
  w.td.standIn().on("getInlineQueryResults").answer(articles(0, 3, ""));
  // The send is answered with a pending message, as for a message on its way. The ids are copied
  // into the lambda, which runs only later.
  w.td.standIn().handle("sendInlineQueryResultMessage", [chat = w.chat, me = w.home.myId()](int, const Json&) {
    return std::optional<Json>(ComposerWindow::pending(chat, me, 9));
  });
  w.ask(QStringLiteral("@wiki moon"));
  InlineResultsPanel* panel = w.panel();
  ASSERT_TRUE(panel->isVisible());
  // The row's rectangle is in viewport coordinates, so the click goes to the viewport. Index 1 is
  // the second article, a1, and the page's query id is 900 + 0.
  const QRect row = panel->visualRect(panel->resultsModel()->index(1));
  QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, row.center());
  w.quiet();
  const auto sent = w.td.standIn().requests(0, "sendInlineQueryResultMessage");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(int64Of(sent[0].request["query_id"]), 900);
  EXPECT_EQ(sent[0].request["result_id"], "a1");
  EXPECT_EQ(int64Of(sent[0].request["chat_id"]), w.chat);
  // Once the result is sent, the text, the results and the panel all go, so a second tap cannot
  // send it again.
  EXPECT_TRUE(w.composer->text().isEmpty());
  EXPECT_EQ(w.composer->inlineResults(), nullptr);
  EXPECT_FALSE(panel->isVisibleTo(w.composer));
}

TEST(InlineResults, AnMpeg4ThumbnailPlaysOnlyOnceItsFileIsCompleteAndOnlyCellsInViewFetch) {
  InlineWindow w(false);
  // No file is complete here, so every cell that wants to play has to fetch first.
  w.td.standIn().on("getInlineQueryResults").answer(animations(40, ""));
  w.ask(QStringLiteral("@gif cats"));
  InlineResultsPanel* panel = w.panel();
  ASSERT_EQ(panel->form(), InlineResultsPanel::Form::Strip);
  panel->viewport()->repaint();
  w.quiet();
  const std::vector<int> visible = panel->visibleRows();
  ASSERT_FALSE(visible.empty());
  // Some cells must lie outside the view, or the check of the downloads below would prove nothing.
  ASSERT_LT(visible.size(), 40u);
  EXPECT_EQ(panel->players(), 0) << "nothing plays before its file is there";
  const auto downloads = w.td.standIn().requests(0, "downloadFile");
  EXPECT_FALSE(downloads.empty());
  for (const auto& r : downloads) {
    // Taking 60'000 off the file id gives the row, which may not be past the last one in view.
    const std::int64_t row = int64Of(r.request["file_id"]) - 60'000;
    EXPECT_LE(row, visible.back()) << "a cell out of view fetched its file";
  }
  // The first cell's file completes: it plays, muted and looping.
  test::StandInAccounts::apply(*w.account, si::updateFile(si::file({.id = 60'000,
                                                                    .size = 4096,
                                                                    .localPath = "/tmp/i0.mp4",
                                                                    .downloadedSize = 4096,
                                                                    .downloadCompleted = true})));
  w.quiet();
  ASSERT_EQ(panel->players(), 1);
  ASSERT_EQ(w.players.made.size(), 1u);
  // The fake is opened by hand before its playing state is read.
  w.players.made[0]->open();
  w.quiet();
  EXPECT_EQ(w.players.made[0]->volume, 0.0);
  EXPECT_TRUE(w.players.made[0]->looping);
  EXPECT_TRUE(w.players.made[0]->state().playing);
}

TEST(InlineResults, OfFortyPlayingCellsAtMostSixPlayAndThoseThatLeaveTheViewAreReleased) {
  InlineWindow w(false);
  w.td.standIn().on("getInlineQueryResults").answer(animations(40, "", true));
  w.ask(QStringLiteral("@gif cats"));
  InlineResultsPanel* panel = w.panel();
  // The wider window brings more than six cells into view. Only then does the exact count below
  // show the limit at work and not a lack of cells.
  w.resize({1280, 800});
  w.quiet();
  ASSERT_GT(panel->visibleRows().size(), std::size_t(InlineResultsPanel::kMaxPlayers));
  EXPECT_EQ(panel->players(), InlineResultsPanel::kMaxPlayers);
  QScrollBar* bar = panel->horizontalScrollBar();
  // Runs from 0 to 20 inclusive, so the last step lands exactly on the maximum.
  for (int step = 0; step <= 20; ++step) {
    bar->setValue(bar->maximum() * step / 20);
    w.quiet(1);
  }
  // The highest number reached on the way counts too: a moment with seven players would fail here
  // even if the end state were right.
  EXPECT_LE(panel->mostPlayers(), InlineResultsPanel::kMaxPlayers);
  int alive = 0;
  // The made list keeps the fakes of cells that have left, so those not released must match the
  // panel's own count; a higher number would be a player left running.
  for (const auto& p : w.players.made) alive += p && !p->isReleased();
  EXPECT_EQ(alive, panel->players());
  const std::vector<int> visible = panel->visibleRows();
  ASSERT_FALSE(visible.empty());
  // Of rows 0 to 39 the first one in view is now in the second half, which proves that the strip
  // really moved and its early cells had to give up their players.
  EXPECT_GE(visible.front(), 20) << "the strip scrolled to its end";
}

}  // namespace
}  // namespace norvel::testing
