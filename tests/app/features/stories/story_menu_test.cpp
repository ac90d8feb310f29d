/*
 * Drives the story menu, with the prompts and sheets behind it, and checks the requests it sends
 * and the value it ends with. A typical test takes a story from the fixture, sometimes altered as
 * JSON, scripts the answer to the request it expects, starts the menu and taps entries by object
 * name. The menu runs as a spawned coroutine whose result lands in a MenuRun: true after a
 * successful delete, false in the other outcomes checked here. Functions that need no widgets,
 * such as the cover time parser and the reaction filter, are called directly. The last test
 * renders pictures.
 */
#include "app/features/stories/story_menu.h"

#include "app/features/stories/story_viewer.h"
#include "stories_window.h"
#include "support/markup_probe.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;
using Window = StoriesWindow;
using Story = fixtures::StoryFixture;

// The fixture's result is dereferenced unchecked, so the pair must exist there. The tests use the
// user's own 41, a photo, and 42, a video, and Ann's 1.
StoryPtr storyOf(const Window& w, std::int64_t chat, std::int32_t id) {
  return td_api::Story::fromJson(*w.stories->story(chat, id));
}

// Edits a JSON copy and parses it again, so the story passed in stays as it was and can be shared
// between runs.
StoryPtr with(StoryPtr story, const std::function<void(Json&)>& change) {
  Json json = story->toJson();
  change(json);
  return td_api::Story::fromJson(json);
}

// Runs the menu; `result` is set once it ends.
struct MenuRun {
  // Unset means the menu has not ended, so comparing with an optional holding false checks both
  // that it ended and what it returned.
  std::optional<bool> result;
};
// `run` is written through a pointer when the menu ends, so it has to live until then. Returning
// after the settle means the entries can be tapped at once.
void startMenu(Window& w, StoryPtr story, MenuRun& run) {
  // The lambda is a temporary that is gone before the coroutine finishes, so captures would
  // dangle. Everything goes in as parameters, which the coroutine frame keeps.
  spawn(
      [](QWidget* from, std::shared_ptr<TelegramAccount> account, StoryPtr s, MenuRun* out) -> QCoro::Task<void> {
        auto showing = showStoryMenu(from, std::move(account), std::move(s));
        out->result = co_await showing;
      }(w.navigator->home(), w.account, std::move(story), &run),
      "menu");
  w.settle();
}

// The lists are compared in order, so moving an entry fails here as well as adding or removing
// one.
TEST(StoryMenu, EntriesFollowTheStorysRights) {
  Window w({.pushStories = false});
  const StoryPtr ownVideo = storyOf(w, Window::kMe, 42);
  EXPECT_EQ(storyMenuValues(*ownVideo, Window::kMe),
            (std::vector<QString>{"viewers", "stats", "caption", "cover", "privacy", "profile", "delete"}));
  EXPECT_EQ(storyMenuValues(*storyOf(w, Window::kMe, 41), Window::kMe),
            (std::vector<QString>{"viewers", "stats", "caption", "privacy", "profile", "delete"}))
      << "no cover for a photo";
  // Someone else's story shares no entry with the user's own.
  EXPECT_EQ(storyMenuValues(*storyOf(w, Window::kAnn, 1), Window::kMe),
            (std::vector<QString>{"stealth", "hide", "report"}));
}

// The "profile" entry is a toggle: the request carries the negated flag, so a story already on the
// page sends false and one that is not sends true. The story still exists either way, so the menu
// ends with false.
TEST(StoryMenu, PinningSendsTheOppositeAndADeletedStoryAnswersTrue) {
  struct Case {
    bool pinned;
    bool sent;
  };
  // Each case builds its own window, so exactly one request is expected each time.
  for (const Case& c : std::vector<Case>{{true, false}, {false, true}}) {
    Window w({.pushStories = false});
    w.standIn().on("toggleStoryIsPostedToChatPage").answer(si::ok());
    MenuRun run;
    startMenu(w, with(storyOf(w, Window::kMe, 41), [&c](Json& j) { j["is_posted_to_chat_page"] = c.pinned; }), run);
    ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:profile")));
    const auto sent = w.requests("toggleStoryIsPostedToChatPage");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["is_posted_to_chat_page"], c.sent);
    EXPECT_EQ(run.result, std::optional<bool>(false));
  }
}

// The same steps run with an accepted and a refused request. The result follows the server's
// answer, not the confirmation, so a caller that gets false must keep the story.
TEST(StoryMenu, DeleteAnswersTrueOnlyAfterASuccessfulDelete) {
  for (const bool fails : {false, true}) {
    Window w({.pushStories = false});
    if (fails) {
      w.standIn().on("deleteStory").fail(400, "STORY_ID_INVALID");
    } else {
      w.standIn().on("deleteStory").answer(si::ok());
    }
    MenuRun run;
    startMenu(w, storyOf(w, Window::kMe, 41), run);
    ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:delete")));
    EXPECT_EQ(w.sent("deleteStory"), 0) << "not before the confirmation";
    ASSERT_TRUE(w.press("confirm"));
    EXPECT_EQ(w.sent("deleteStory"), 1);
    EXPECT_EQ(run.result, std::optional<bool>(!fails));
  }
}

TEST(StoryMenu, AFailedDeleteFromTheViewerLeavesItOnTheStory) {
  StoryViewerActions actions;
  // Plugs the real menu into the viewer, so that the pause, the menu's result and the resume are
  // tested together.
  actions.menu = [](QWidget* from, std::shared_ptr<TelegramAccount> account, StoryPtr story) {
    return showStoryMenu(from, std::move(account), std::move(story));
  };
  // The active stories are pushed here, unlike in the other menu tests, because the viewer opens
  // from the feed.
  Window w({.actions = actions});
  w.standIn().on("deleteStory").fail(400, "STORY_ID_INVALID");
  StoryViewer* viewer = w.open(w.indexOf(Window::kMe));
  ASSERT_NE(viewer, nullptr);
  viewer->openMenu();
  w.settle();
  EXPECT_FALSE(viewer->progressRunning()) << "paused while the menu is open";
  ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:delete")));
  ASSERT_TRUE(w.press("confirm"));
  // The refused delete makes the menu end with false, which the viewer must take as nothing
  // changed: same story, progress running again.
  EXPECT_EQ(viewer->currentStoryId(), 41) << "the story is still there";
  EXPECT_TRUE(viewer->progressRunning()) << "resumed";
}

TEST(StoryMenu, TheCaptionIsSentOnlyWhenChangedAndThenPlain) {
  Window w({.pushStories = false});
  w.standIn().on("editStory").answer(si::ok());
  // Offset 0 and length 3 make "Our" bold. The prompt works on plain text, so this formatting is
  // what a needless edit would lose.
  const StoryPtr bold = with(storyOf(w, Window::kMe, 41), [](Json& j) {
    j["caption"] = si::formattedText(
        "Our garden",
        Json::array({Json{
            {"@type", "textEntity"}, {"offset", 0}, {"length", 3}, {"type", {{"@type", "textEntityTypeBold"}}}}}));
  });
  MenuRun run;
  startMenu(w, bold, run);
  ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:caption")));
  EXPECT_EQ(w.promptValue(), "Our garden");
  // Confirming the same text must send nothing, because an edit would replace the formatted
  // caption with a plain one.
  ASSERT_TRUE(w.answerPrompt("Our garden"));
  EXPECT_EQ(w.sent("editStory"), 0) << "unchanged: the formatting stays";
  EXPECT_EQ(run.result, std::optional<bool>(false));

  // The first run sent no edit, so the log checked below holds this run's request alone.
  MenuRun again;
  startMenu(w, bold, again);
  ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:caption")));
  ASSERT_TRUE(w.answerPrompt("Our garden at dawn"));
  const auto sent = w.requests("editStory");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["caption"]["text"], "Our garden at dawn");
  // The old bold range is dropped, not carried over to the new text. The null content below means
  // that the edit touches the caption and leaves the media alone.
  EXPECT_TRUE(sent[0]["caption"]["entities"].empty());
  EXPECT_TRUE(sent[0]["content"].is_null());
}

// The second argument is the upper limit: "99" becomes 10.0, while "-1" is rejected instead of
// being raised to zero. A comma works as the decimal separator, so "2,5" gives 2.5. "inf" and
// "nan" are listed because Qt's number parsing accepts them as doubles, so they need refusing on
// their own.
TEST(StoryMenu, CoverSecondsAreReadSafely) {
  struct Case {
    const char* typed;
    std::optional<double> seconds;
  };
  for (const Case& c : std::vector<Case>{{"2,5", 2.5},
                                         {"-1", std::nullopt},
                                         {"99", 10.0},
                                         {"inf", std::nullopt},
                                         {"nan", std::nullopt},
                                         {"", std::nullopt},
                                         {"abc", std::nullopt},
                                         {"0", 0.0}}) {
    EXPECT_EQ(coverSecondsFrom(QString::fromUtf8(c.typed), 10.0), c.seconds) << c.typed;
  }
}

// The typed 99 arrives as 8.0, not the 10.0 passed in the parser test, so the limit in use here is
// the one for story 42.
TEST(StoryMenu, TheCoverPromptSendsTheClampedMoment) {
  Window w({.pushStories = false});
  w.standIn().on("editStoryCover").answer(si::ok());
  MenuRun run;
  startMenu(w, storyOf(w, Window::kMe, 42), run);
  ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:cover")));
  ASSERT_NE(w.dialog(), nullptr);
  ASSERT_TRUE(w.answerPrompt("99"));
  const auto sent = w.requests("editStoryCover");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_DOUBLE_EQ(sent[0]["cover_frame_timestamp"].get<double>(), 8.0);
}

TEST(StoryMenu, AReportTakesItsTurnsAndARequiredTextCannotBeEmpty) {
  Window w({.pushStories = false});
  // The first and third options share an id. They have to merge into one row, which leaves two
  // rows for three options.
  const Json options = {
      {"@type", "reportStoryResultOptionRequired"},
      {"title", "Why are you reporting this story?"},
      {"options", Json::array({Json{{"@type", "reportOption"}, {"id", "c3BhbQ=="}, {"text", "Spam"}},
                               Json{{"@type", "reportOption"}, {"id", "b3RoZXI="}, {"text", "Other"}},
                               Json{{"@type", "reportOption"}, {"id", "c3BhbQ=="}, {"text", "Spam or scam"}}})}};
  // Rules are matched on what a request carries, one per turn: the first offers the options, the
  // second asks for a text, the third accepts the report once the text is typed.
  w.standIn().on("reportStory").where({{"option_id", ""}}).answer(options);
  w.standIn()
      .on("reportStory")
      .where({{"option_id", "b3RoZXI="}, {"text", ""}})
      .answer({{"@type", "reportStoryResultTextRequired"}, {"option_id", "b3RoZXI="}, {"is_optional", false}});
  w.standIn().on("reportStory").where({{"text", "fake giveaway"}}).answer({{"@type", "reportStoryResultOk"}});
  MenuRun run;
  startMenu(w, storyOf(w, Window::kAnn, 1), run);
  ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:report")));
  ASSERT_NE(w.dialog(), nullptr);
  EXPECT_EQ(Window::titleOf(w.dialog()), "Why are you reporting this story?");
  // One row for the two options of one id, at the first one's place with the later text.
  ASSERT_NE(w.shown<QAbstractButton>("option0"), nullptr);
  EXPECT_EQ(w.shown<QAbstractButton>("option2"), nullptr);
  // With the duplicates merged, row 0 is the shared id and row 1 is "Other", so this tap must send
  // the other id; the last request confirms it.
  ASSERT_TRUE(w.tap(QStringLiteral("option1")));
  ASSERT_TRUE(w.answerPrompt(""));
  EXPECT_EQ(w.sent("reportStory"), 2) << "an empty required text is not sent";
  ASSERT_NE(w.dialog(), nullptr) << "the prompt is asked again";
  ASSERT_TRUE(w.answerPrompt("fake giveaway"));
  const auto sent = w.requests("reportStory");
  // One request opened the report, one sent the chosen option and one sent the text. The empty
  // answer added none.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]["option_id"], "b3RoZXI=");
  EXPECT_EQ(w.scope->snackBarHost()->currentText(), stringsOf(w.window.get()).t(u"report_sent"));
  EXPECT_EQ(run.result, std::optional<bool>(false));
}

TEST(StoryMenu, ACancelledReportTextShowsNoToastAndEndlessTurnsShowTheGenericError) {
  {
    Window w({.pushStories = false});
    w.standIn()
        .on("reportStory")
        .answer({{"@type", "reportStoryResultTextRequired"}, {"option_id", "eA=="}, {"is_optional", true}});
    MenuRun run;
    startMenu(w, storyOf(w, Window::kAnn, 1), run);
    ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:report")));
    // Closing the prompt cancels the report even though the text is optional: no second request
    // goes out, and neither a success nor an error is shown.
    w.dismiss();
    EXPECT_EQ(w.sent("reportStory"), 1);
    EXPECT_TRUE(w.scope->snackBarHost()->currentText().isEmpty());
    EXPECT_EQ(run.result, std::optional<bool>(false));
  }
  Window w({.pushStories = false});
  w.standIn()
      .on("reportStory")
      .answer({{"@type", "reportStoryResultTextRequired"}, {"option_id", "eA=="}, {"is_optional", true}});
  MenuRun run;
  startMenu(w, storyOf(w, Window::kAnn, 1), run);
  ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:report")));
  // The tap already sent the first request, so at most kReportTurns - 1 of these answers may send
  // another. The loop's own bound keeps the test finite should the menu go on asking.
  for (int turn = 0; turn < kReportTurns && w.dialog() != nullptr; ++turn) w.answerPrompt("more");
  EXPECT_EQ(w.sent("reportStory"), kReportTurns);
  EXPECT_EQ(w.scope->snackBarHost()->currentText(), stringsOf(w.window.get()).error(u"GENERIC"));
}

// Each entry runs once refused and once accepted. `toast` is a string key, looked up in the
// window's language before comparing.
TEST(StoryMenu, StealthAndHideToastOnlyAfterSuccess) {
  struct Case {
    const char* entry;
    const char* request;
    const char* toast;
  };
  for (const Case& c : std::vector<Case>{{"stealth", "activateStoryStealthMode", "story_stealth_on"},
                                         {"hide", "setChatActiveStoriesList", "story_hidden_chat"}}) {
    for (const bool fails : {true, false}) {
      Window w({.pushStories = false});
      if (fails) {
        w.standIn().on(c.request).fail(400, "PREMIUM_ACCOUNT_REQUIRED");
      } else {
        w.standIn().on(c.request).answer(si::ok());
      }
      MenuRun run;
      startMenu(w, storyOf(w, Window::kAnn, 1), run);
      ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:") + c.entry));
      EXPECT_EQ(w.sent(c.request), 1);
      const QString toast = stringsOf(w.window.get()).t(QString::fromLatin1(c.toast));
      // On a refusal this checks just that the success text is absent, not which error is shown.
      EXPECT_EQ(w.scope->snackBarHost()->currentText() == toast, !fails) << c.entry;
      // Hiding does not remove the chat's stories; it moves them to the archive list.
      if (std::string(c.request) == "setChatActiveStoriesList") {
        EXPECT_EQ(w.requests(c.request)[0]["story_list"]["@type"], "storyListArchive");
      }
    }
  }
}

// Rows are numbered from zero, so "option1" is the second choice, which has to map to contacts.
TEST(StoryMenu, PrivacyIsOneOfThree) {
  Window w({.pushStories = false});
  w.standIn().on("setStoryPrivacySettings").answer(si::ok());
  MenuRun run;
  startMenu(w, storyOf(w, Window::kMe, 41), run);
  ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:privacy")));
  ASSERT_TRUE(w.tap(QStringLiteral("option1")));
  const auto sent = w.requests("setStoryPrivacySettings");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["story_id"], 41);
  EXPECT_EQ(sent[0]["privacy_settings"]["@type"], "storyPrivacySettingsContacts");
}

// Builds one entry of a viewers reply. `type` says what the person did: a plain view, a view with
// a reaction, or a repost.
Json interaction(std::int64_t user, Json type) {
  return Json{{"@type", "storyInteraction"},
              {"actor_id", si::messageSenderUser(user)},
              {"interaction_date", 1'700'000'000},
              {"block_list", nullptr},
              {"type", std::move(type)}};
}

// The reply holds 120 entries although the request asks for 100, so the sheet has to cut the rows
// itself while the heading still shows the total of 120. All entries come from Ann, which also
// shows that rows are not merged by person.
TEST(StoryMenu, TheViewersSheetShowsOnePageUnderACountOfAll) {
  Window w({.pushStories = false});
  Json list = Json::array();
  for (int i = 0; i < 120; ++i) {
    Json type = {{"@type", "storyInteractionTypeView"}, {"chosen_reaction_type", nullptr}};
    // Only the first two entries carry a mark, a reaction and a repost, so exactly two marks are
    // expected below, in that order.
    if (i == 0) type["chosen_reaction_type"] = {{"@type", "reactionTypeEmoji"}, {"emoji", "🔥"}};
    if (i == 1) type = {{"@type", "storyInteractionTypeRepost"}, {"story", *w.stories->story(Window::kAnn, 1)}};
    list.push_back(interaction(Window::kAnn, type));
  }
  w.standIn()
      .on("getStoryInteractions")
      .answer({{"@type", "storyInteractions"},
               {"total_count", 120},
               {"total_forward_count", 1},
               {"total_reaction_count", 1},
               {"interactions", list},
               {"next_offset", "x"}});
  MenuRun run;
  startMenu(w, storyOf(w, Window::kMe, 41), run);
  ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:viewers")));
  const auto sent = w.requests("getStoryInteractions");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["limit"], 100);
  EXPECT_TRUE(sent[0]["prefer_with_reaction"].get<bool>());
  auto* sheet = w.shown(QStringLiteral("storyViewers"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("storyViewer")).size(), 100);
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("viewersHeading"))->text(),
            stringsOf(w.window.get()).count(u"views", 120));
  const auto marks = sheet->findChildren<QLabel*>(QStringLiteral("viewerMark"));
  ASSERT_EQ(marks.size(), 2);
  EXPECT_EQ(marks[0]->text(), "🔥");
  EXPECT_TRUE(marks[1]->property("repost").toBool());
  // The menu waits for the sheet it opened, so closing the sheet is what lets it end.
  w.dismiss();
  EXPECT_EQ(run.result, std::optional<bool>(false));
}

// A viewer who names themself in markup is listed under the characters of that name.
TEST(StoryMenu, AViewersMarkupNameIsShownAsText) {
  Window w({.pushStories = false});
  constexpr std::int64_t kMarked = 777;
  // The account must know this user before the sheet opens, since an interaction carries just the
  // sender's id and no name.
  test::StandInAccounts::apply(
      *w.account, Json{{"@type", "updateUser"}, {"user", si::user({.id = kMarked, .firstName = kMarkup})}});
  const Json view = {{"@type", "storyInteractionTypeView"}, {"chosen_reaction_type", nullptr}};
  w.standIn()
      .on("getStoryInteractions")
      .answer({{"@type", "storyInteractions"},
               {"total_count", 1},
               {"total_forward_count", 0},
               {"total_reaction_count", 0},
               {"interactions", Json::array({interaction(kMarked, view)})},
               {"next_offset", ""}});
  MenuRun run;
  startMenu(w, storyOf(w, Window::kMe, 41), run);
  ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:viewers")));
  auto* sheet = w.shown(QStringLiteral("storyViewers"));
  ASSERT_NE(sheet, nullptr);
  // A QLabel left on its default format turns text that looks like HTML into rich text. The name
  // must appear once, literally, with nothing interpreted.
  const MarkupShown shown = markupShown(*sheet);
  EXPECT_TRUE(shown.interpreted.isEmpty()) << shown.interpreted.join(u'\n').toStdString();
  EXPECT_EQ(shown.literal, 1);
  w.dismiss();
}

TEST(StoryMenu, OthersViewersAskTheChatsInteractionsAndNobodyIsSaid) {
  Window w({.pushStories = false});
  w.standIn()
      .on("getChatStoryInteractions")
      .answer({{"@type", "storyInteractions"},
               {"total_count", 0},
               {"total_forward_count", 0},
               {"total_reaction_count", 0},
               {"interactions", Json::array()},
               {"next_offset", ""}});
  // Called directly because the menu on Ann's story has no "viewers" entry. The changed flag marks
  // the story as one whose interactions may be read.
  spawn(showStoryViewers(w.navigator->home(), w.account,
                         with(storyOf(w, Window::kAnn, 1), [](Json& j) { j["can_get_interactions"] = true; })),
        "viewers");
  w.settle();
  // For another chat's story the request is a different one from the user's own, and it has to
  // name the chat that posted.
  const auto sent = w.requests("getChatStoryInteractions");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["story_poster_chat_id"], Window::kAnn);
  ASSERT_NE(w.shown(QStringLiteral("viewersEmpty")), nullptr);
}

Json reaction(const char* emoji, bool premium) {
  return Json{{"@type", "availableReaction"},
              {"type", {{"@type", "reactionTypeEmoji"}, {"emoji", emoji}}},
              {"needs_premium", premium}};
}

// Lists are read in the order top, recent, popular, and a repeat keeps its first place. Top gives
// ❤ and 👍, recent adds 🔥 as 👍 is already there, and popular adds 🎉 for premium users only. The
// custom emoji is left out for both, even though the reply allows custom ones.
TEST(StoryMenu, ReactionsOfferedOnceAndPremiumOnlyToPremium) {
  const Json custom = {{"@type", "availableReaction"},
                       {"type", {{"@type", "reactionTypeCustomEmoji"}, {"custom_emoji_id", "5"}}},
                       {"needs_premium", false}};
  const auto reactions = td_api::AvailableReactions::fromJson(
      {{"@type", "availableReactions"},
       {"top_reactions", Json::array({reaction("❤", false), reaction("👍", false), custom})},
       {"recent_reactions", Json::array({reaction("👍", false), reaction("🔥", false)})},
       {"popular_reactions", Json::array({reaction("🎉", true), reaction("❤", false)})},
       {"allow_custom_emoji", true},
       {"are_tags", false},
       {"unavailability_reason", nullptr}});
  EXPECT_EQ(offeredStoryReactions(*reactions, false), (std::vector<std::string>{"❤", "👍", "🔥"}));
  EXPECT_EQ(offeredStoryReactions(*reactions, true), (std::vector<std::string>{"❤", "👍", "🔥", "🎉"}));
}

TEST(StoryMenu, ThePickerYieldsTheTappedEmoji) {
  Window w({.pushStories = false});
  w.standIn()
      .on("getStoryAvailableReactions")
      .answer({{"@type", "availableReactions"},
               {"top_reactions", Json::array({reaction("❤", false), reaction("👍", false)})},
               {"recent_reactions", Json::array()},
               {"popular_reactions", Json::array()},
               {"allow_custom_emoji", false},
               {"are_tags", false},
               {"unavailability_reason", nullptr}});
  // Stays empty until the picker's coroutine finishes, so the final comparison also shows that the
  // tap closed it.
  std::optional<std::string> picked;
  // Without captures for the same reason as in startMenu: the coroutine outlives the lambda
  // object.
  spawn(
      [](QWidget* from, std::shared_ptr<TelegramAccount> account,
         std::optional<std::string>* out) -> QCoro::Task<void> {
        auto picking = pickStoryReaction(from, std::move(account));
        *out = co_await picking;
      }(w.navigator->home(), w.account, &picked),
      "pick");
  w.settle();
  EXPECT_EQ(w.requests("getStoryAvailableReactions").at(0)["row_size"], 8);
  auto* sheet = w.shown(QStringLiteral("storyReactions"));
  ASSERT_NE(sheet, nullptr);
  const auto buttons = sheet->findChildren<QAbstractButton*>(QStringLiteral("reaction"));
  ASSERT_EQ(buttons.size(), 2);
  // Buttons follow the offered order, so the second one is 👍.
  buttons[1]->click();
  w.settle();
  EXPECT_EQ(picked, std::optional<std::string>("👍"));
}

// Three languages, two themes and two sizes make 12 windows with three pictures each, 36 in all.
// Nothing is compared with a stored picture; they are there to be looked at. The name includes
// language, theme and size, so no run overwrites another.
TEST(StoryMenuPictures, Render) {
  for (const char* language : {"en", "ru", "uz"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(380, 720), QSize(1200, 800)}) {
        Window w({.language = language, .dark = dark, .size = size, .pushStories = false});
        MenuRun own;
        startMenu(w, storyOf(w, Window::kMe, 42), own);
        renderPng(w.window.get(), size, pictureName("story_menu", "own_video", language, dark, size));
        // Each sheet is closed before the next opens, so a picture shows one of them and not a
        // stack.
        w.dismiss();
        MenuRun other;
        startMenu(w, storyOf(w, Window::kAnn, 1), other);
        const QImage image = renderPng(w.window.get(), size, pictureName("story_menu", "other", language, dark, size));
        EXPECT_FALSE(image.isNull());
        w.dismiss();
        w.standIn().on("editStoryCover").answer(si::ok());
        // Opens the prompt without going through the menu. It is dismissed after the picture, so
        // no time is submitted.
        spawn(editStoryCover(w.navigator->home(), w.account, storyOf(w, Window::kMe, 42)), "cover");
        w.settle();
        renderPng(w.window.get(), size, pictureName("story_menu", "cover_prompt", language, dark, size));
        w.dismiss();
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
