#include "app/features/stories/story_posting.h"

#include "app/features/stories/live_story.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/system_handoff.h"
#include "stories_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;
using Window = StoriesWindow;

// The account does not know this chat until a test applies an updateNewChat for it. The sheet test
// relies on it being unknown, while the picture test adds it under a long title.
constexpr std::int64_t kChannel = -100'777;

// Becomes true after postStoryFlow has returned, so false means the flow still waits on a sheet, a
// dialog or a request. The coroutine writes through a pointer, so a Flow has to stay alive until
// its flow ends.
struct Flow {
  bool done = false;
};

// Starts the flow and settles, so that callers can tap the first sheet at once. The lambda takes
// its values as parameters instead of capturing them: a coroutine copies its parameters into its
// frame, while captures would be gone with the temporary closure at the first suspension.
void startFlow(Window& w, Flow& flow) {
  spawn(
      [](QWidget* from, Flow* out) -> QCoro::Task<void> {
        // The task sits in a local, so it lives in this coroutine's frame for the whole wait.
        auto running = postStoryFlow(from);
        co_await running;
        out->done = true;
      }(w.navigator->home(), &flow),
      "posting");
  w.settle();
}

// A picture the program reads, under `name` in `dir`.
QString picture(const QTemporaryDir& dir, const QString& name, QSize size = {540, 960}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 160));
  const QString path = dir.filePath(name);
  // The format is given outright, so the content is PNG whatever the name ends in. The cases "e"
  // and "f.jpg" depend on that.
  image.save(path, "PNG");
  return path;
}

// The 4096 equal bytes decode as no picture, so a file made here can be accepted for its ending
// alone.
QString junk(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(4096, 'x'));
  return path;
}

// A window ready for a plain post: no chats to post as, posting allowed, and postStory answered
// with a story. Tests change `picked` or add rules on top before they start the flow.
struct Posting {
  Window w;
  QTemporaryDir files;
  QString picked;
  int picks = 0;

  explicit Posting(StoriesWindowOptions options = {.pushStories = false}) : w(options) {
    picked = picture(files, QStringLiteral("sea.png"));
    // Reads `picked` at the moment the flow asks for a file, so a test may change it after
    // construction. An empty path answers as if nothing had been chosen. The closure holds `this`,
    // so a Posting must stay at the address it was built at.
    w.scope->services().handoff.pickMedia = [this]() -> QCoro::Task<std::optional<PickedMedia>> {
      ++picks;
      if (picked.isEmpty()) co_return std::nullopt;
      co_return PickedMedia{picked, {}};
    };
    // With an empty list the flow skips the poster sheet and goes on as the user. Tests that need
    // the sheet answer this request again with at least one chat id.
    w.standIn()
        .on("getChatsToPostStories")
        .answer(Json{{"@type", "chats"}, {"total_count", 0}, {"chat_ids", Json::array()}});
    w.standIn().on("canPostStory").answer(Json{{"@type", "canPostStoryResultOk"}, {"story_count", 3}});
    // The fixture must hold the user's story 41, since the pointer is dereferenced here.
    w.standIn().on("postStory").answer(*w.stories->story(Window::kMe, 41));
  }
  QString toast() const { return w.scope->snackBarHost()->currentText(); }
  // Looks the field up anew on each call, because a failed post brings the options up again and an
  // old pointer could be stale. Gives null while no dialog is open.
  QPlainTextEdit* caption() const {
    DialogCard* card = w.dialog();
    return card ? card->findChild<QPlainTextEdit*>(QStringLiteral("caption")) : nullptr;
  }
};

// Videos are told by their ending in either case and their content is not looked at: the same junk
// bytes may go as A.MOV but not as c.avi. Other files are judged by content, so a PNG without an
// ending may go and junk without one may not.
TEST(StoryPosting, VideoByItsEndingAndOnlyReadablePicturesOtherwise) {
  QTemporaryDir dir;
  struct Case {
    QString path;
    bool video;
    bool postable;
  };
  // huge.png is as readable as "e" and differs in its size of 9000 by 1200, which is what gets it
  // refused. missing.png is a path at which no file was written.
  const std::vector<Case> cases = {
      {junk(dir, QStringLiteral("A.MOV")), true, true},
      {junk(dir, QStringLiteral("b.Mp4")), true, true},
      {junk(dir, QStringLiteral("clip.webm")), true, true},
      {junk(dir, QStringLiteral("clip.mkv")), true, true},
      {junk(dir, QStringLiteral("c.avi")), false, false},
      {junk(dir, QStringLiteral("d")), false, false},
      {picture(dir, QStringLiteral("e")), false, true},
      {picture(dir, QStringLiteral("f.jpg")), false, true},
      {picture(dir, QStringLiteral("huge.png"), {9000, 1200}), false, false},
      {dir.filePath(QStringLiteral("missing.png")), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isStoryVideo(c.path), c.video) << c.path.toStdString();
    EXPECT_EQ(isPostableStoryFile(c.path), c.postable) << c.path.toStdString();
  }
}

// Leaves the flow at its first or second sheet. With no permission request and no pick counted,
// the order is fixed: both come after the poster is settled.
TEST(StoryPosting, DismissingTheChoiceOrThePosterSendsNothing) {
  for (const bool atPoster : {false, true}) {
    Posting p;
    if (atPoster) {
      // One chat to post as is enough to make the poster sheet appear after the choice.
      p.w.standIn()
          .on("getChatsToPostStories")
          .answer(Json{{"@type", "chats"}, {"total_count", 1}, {"chat_ids", Json::array({Window::kAnn})}});
    }
    Flow flow;
    startFlow(p.w, flow);
    if (atPoster) {
      ASSERT_TRUE(p.w.tap(QStringLiteral("storyChoice:story")));
      ASSERT_NE(p.w.shown(QStringLiteral("storyPoster")), nullptr);
    }
    // Closes whichever sheet is on top: the choice in the first round, the poster in the second.
    p.w.dismiss();
    EXPECT_TRUE(flow.done);
    EXPECT_EQ(p.w.sent("canPostStory"), 0);
    EXPECT_EQ(p.w.sent("postStory"), 0);
    EXPECT_EQ(p.picks, 0);
  }
}

// Permission is asked before the file picker opens, so a refusal ends the flow with no picks.
// Premium has a toast of its own; the other three refusals share one.
TEST(StoryPosting, RefusalsShowTheirToasts) {
  struct Case {
    const char* answer;
    const char16_t* toast;
  };
  for (const Case& c : std::vector<Case>{{"canPostStoryResultPremiumNeeded", u"story_premium_needed"},
                                         {"canPostStoryResultWeeklyLimitExceeded", u"story_limit"},
                                         {"canPostStoryResultBoostNeeded", u"story_limit"},
                                         {"canPostStoryResultLiveStoryIsActive", u"story_limit"}}) {
    Posting p;
    Json answer{{"@type", c.answer}};
    // These two results carry a field of their own in TDLib's schema, so the answer has to include
    // it to be a complete object.
    if (std::string(c.answer) == "canPostStoryResultWeeklyLimitExceeded") answer["retry_after"] = 3600;
    if (std::string(c.answer) == "canPostStoryResultLiveStoryIsActive") answer["story_id"] = 4;
    p.w.standIn().on("canPostStory").answer(answer);
    Flow flow;
    startFlow(p.w, flow);
    ASSERT_TRUE(p.w.tap(QStringLiteral("storyChoice:story")));
    EXPECT_TRUE(flow.done) << c.answer;
    EXPECT_EQ(p.toast(), stringsOf(p.w.window.get()).t(c.toast)) << c.answer;
    EXPECT_EQ(p.picks, 0) << c.answer;
  }
}

// Pins down the defaults: what goes out when the user presses publish without touching an option.
TEST(StoryPosting, AnUntouchedDialogPostsToEveryoneForADay) {
  Posting p;
  Flow flow;
  startFlow(p.w, flow);
  ASSERT_TRUE(p.w.tap(QStringLiteral("storyChoice:story")));
  const auto canPost = p.w.requests("canPostStory");
  ASSERT_EQ(canPost.size(), 1u);
  EXPECT_EQ(canPost[0]["chat_id"], Window::kMe) << "no chats allowed: as the user, without a sheet";
  ASSERT_NE(p.caption(), nullptr);
  // A caption of blanks is trimmed to nothing and goes out as an empty text.
  p.caption()->setPlainText(QStringLiteral("   "));
  ASSERT_TRUE(p.w.press("publish"));
  const auto sent = p.w.requests("postStory");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["privacy_settings"]["@type"], "storyPrivacySettingsEveryone");
  // The period is in seconds: 24 hours times 3600 is 86400.
  EXPECT_EQ(sent[0]["active_period"], 86400);
  EXPECT_EQ(sent[0]["caption"]["text"], "");
  EXPECT_EQ(sent[0]["content"]["@type"], "inputStoryContentPhoto");
  EXPECT_EQ(sent[0]["content"]["photo"]["path"], p.picked.toStdString());
  EXPECT_EQ(sent[0]["is_posted_to_chat_page"], true);
  EXPECT_EQ(p.toast(), stringsOf(p.w.window.get()).t(u"story_posting"));
  EXPECT_TRUE(flow.done);
}

TEST(StoryPosting, TheChosenOptionsAndAVideoGoAsChosen) {
  Posting p;
  // Junk bytes with an upper-case video ending. The post must still carry video content, since the
  // ending decides.
  p.picked = junk(p.files, QStringLiteral("Trip.MOV"));
  Flow flow;
  startFlow(p.w, flow);
  ASSERT_TRUE(p.w.tap(QStringLiteral("storyChoice:story")));
  ASSERT_NE(p.caption(), nullptr);
  // The blanks at both ends are dropped and those between the words stay.
  p.caption()->setPlainText(QStringLiteral("  Chorvoq at noon "));
  p.w.dialog()->findChild<QAbstractButton*>(QStringLiteral("story_contacts"))->click();
  auto* duration = p.w.dialog()->findChild<QComboBox*>(QStringLiteral("story_duration"));
  ASSERT_EQ(duration->count(), 4);
  EXPECT_EQ(duration->currentText(), "24 h");
  // The first entry is the shortest of those checked here: 6 hours times 3600 is the 21600 seconds
  // expected below, against 86400 for the preselected "24 h".
  duration->setCurrentIndex(0);
  ASSERT_TRUE(p.w.press("publish"));
  const auto sent = p.w.requests("postStory");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["privacy_settings"]["@type"], "storyPrivacySettingsContacts");
  EXPECT_EQ(sent[0]["active_period"], 21600);
  EXPECT_EQ(sent[0]["caption"]["text"], "Chorvoq at noon");
  EXPECT_EQ(sent[0]["content"]["@type"], "inputStoryContentVideo");
}

// The file is checked right after it is picked. An .avi is not taken as a video and its bytes are
// no picture, so the flow ends with a toast before the options dialog opens.
TEST(StoryPosting, AFileThatIsNoPictureIsRefusedBeforeAnyUpload) {
  Posting p;
  p.picked = junk(p.files, QStringLiteral("notes.avi"));
  Flow flow;
  startFlow(p.w, flow);
  ASSERT_TRUE(p.w.tap(QStringLiteral("storyChoice:story")));
  EXPECT_TRUE(flow.done);
  EXPECT_EQ(p.w.dialog(), nullptr) << "no options for a file that cannot go";
  EXPECT_EQ(p.w.sent("postStory"), 0);
  EXPECT_EQ(p.toast(), stringsOf(p.w.window.get()).t(u"story_unsupported"));
}

TEST(StoryPosting, AFailedPostAsksAgainWithTheCaption) {
  Posting p;
  // once() uses the failure up on the first post. The second publish then meets the success answer
  // set by Posting, which is why this flow can finish.
  p.w.standIn().on("postStory").fail(400, "STORY_MEDIA_INVALID").once();
  Flow flow;
  startFlow(p.w, flow);
  ASSERT_TRUE(p.w.tap(QStringLiteral("storyChoice:story")));
  p.caption()->setPlainText(QStringLiteral("Our garden"));
  p.w.dialog()->findChild<QAbstractButton*>(QStringLiteral("story_contacts"))->click();
  ASSERT_TRUE(p.w.press("publish"));
  EXPECT_EQ(p.w.sent("postStory"), 1);
  // A failed post does not end the flow. It returns to the options with the caption and the
  // privacy choice kept, so that the user can publish again without retyping.
  EXPECT_FALSE(flow.done);
  ASSERT_NE(p.caption(), nullptr) << "the options again";
  EXPECT_EQ(p.caption()->toPlainText(), "Our garden");
  EXPECT_TRUE(p.w.dialog()->findChild<QAbstractButton*>(QStringLiteral("story_contacts"))->isChecked());
  ASSERT_TRUE(p.w.press("publish"));
  EXPECT_EQ(p.w.sent("postStory"), 2);
  EXPECT_EQ(p.w.requests("postStory")[1]["caption"]["text"], "Our garden");
  EXPECT_TRUE(flow.done);

  Posting again;
  // Without once() the failure stays in force. Cancelling the options that come back must end the
  // flow, with the one failed request and no further attempt.
  again.w.standIn().on("postStory").fail(400, "STORY_MEDIA_INVALID");
  Flow cancelled;
  startFlow(again.w, cancelled);
  ASSERT_TRUE(again.w.tap(QStringLiteral("storyChoice:story")));
  ASSERT_TRUE(again.w.press("publish"));
  ASSERT_TRUE(again.w.press("cancel"));
  EXPECT_TRUE(cancelled.done);
  EXPECT_EQ(again.w.sent("postStory"), 1);
}

// Checks which rows the sheet offers and when it is skipped. A failed request for the chats counts
// like an empty list: the user is chosen at once.
TEST(StoryPoster, TheSheetOffersTheUserAndTheCachedChats) {
  struct Case {
    const char* name;
    std::optional<Json> chats;  // none: the request fails
    std::vector<QString> rows;
  };
  const std::vector<Case> cases = {
      {"empty", Json::array(), {}},
      {"failing", std::nullopt, {}},
      {"one cached, one not", Json::array({Window::kAnn, kChannel}), {"me", QString::number(Window::kAnn)}}};
  for (const Case& c : cases) {
    Posting p;
    if (c.chats) {
      // total_count stays at 2 even when the list is empty, so the picker has to go by chat_ids.
      p.w.standIn()
          .on("getChatsToPostStories")
          .answer(Json{{"@type", "chats"}, {"total_count", 2}, {"chat_ids", *c.chats}});
    } else {
      p.w.standIn().on("getChatsToPostStories").fail(500, "INTERNAL");
    }
    // The outer optional is empty until the picker has returned; the inner one is the picker's own
    // result. One level could not tell "still open" from "returned without a chat".
    std::optional<std::optional<std::int64_t>> chosen;
    spawn(
        [](QWidget* from, std::shared_ptr<TelegramAccount> account,
           std::optional<std::optional<std::int64_t>>* out) -> QCoro::Task<void> {
          auto picking = pickStoryPoster(from, std::move(account));
          *out = co_await picking;
        }(p.w.navigator->home(), p.w.account, &chosen),
        "poster");
    p.w.settle();
    if (c.rows.empty()) {
      ASSERT_TRUE(chosen.has_value()) << c.name << ": at once";
      EXPECT_EQ(*chosen, std::optional<std::int64_t>(Window::kMe)) << c.name;
      EXPECT_EQ(p.w.shown(QStringLiteral("storyPoster")), nullptr) << c.name;
      continue;
    }
    std::vector<QString> rows;
    // The prefix "storyPoster:" is 12 characters long, so mid(12) leaves "me" or the chat id. The
    // plain name "storyPoster" lacks the colon and does not match. The rows are compared in order,
    // with the user first.
    for (QWidget* widget : p.w.window->findChildren<QWidget*>()) {
      if (widget->objectName().startsWith(QStringLiteral("storyPoster:"))) rows.push_back(widget->objectName().mid(12));
    }
    EXPECT_EQ(rows, c.rows) << c.name;
    ASSERT_TRUE(p.w.tap(QStringLiteral("storyPoster:%1").arg(Window::kAnn)));
    EXPECT_EQ(*chosen, std::optional<std::int64_t>(Window::kAnn));
  }
}

// The live branch sends startLiveStory without canPostStory before it, so a refusal arrives inside
// the startLiveStory answer, as an error_type, and shows as the live_start_failed toast.
TEST(LiveStart, TheLiveBranchNeverAsksWhetherAStoryMayBePosted) {
  struct Case {
    const char* kind;
    Json answer;
    bool toast;
  };
  const Json live = fixtures::StoryFixture::story(Window::kMe, 60, 0, fixtures::StoryFixture::liveContent(5), true);
  for (const Case& c : std::vector<Case>{
           {"phone", Json{{"@type", "startLiveStoryResultOk"}, {"story", live}}, false},
           {"phone",
            Json{{"@type", "startLiveStoryResultFail"}, {"error_type", {{"@type", "canPostStoryResultBoostNeeded"}}}},
            true}}) {
    Posting p;
    p.w.standIn().on("startLiveStory").answer(c.answer);
    Flow flow;
    startFlow(p.w, flow);
    ASSERT_TRUE(p.w.tap(QStringLiteral("storyChoice:live")));
    ASSERT_TRUE(p.w.tap(QStringLiteral("liveKind:%1").arg(QString::fromLatin1(c.kind))));
    EXPECT_EQ(p.w.sent("canPostStory"), 0);
    const auto sent = p.w.requests("startLiveStory");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["is_rtmp_stream"], false);
    EXPECT_EQ(sent[0]["enable_messages"], true);
    EXPECT_EQ(sent[0]["paid_message_star_count"], 0);
    EXPECT_EQ(sent[0]["privacy_settings"]["@type"], "storyPrivacySettingsEveryone");
    // Comparing the two truth values covers both cases in one line: the toast must be there after
    // the failure and must not be there after the success.
    EXPECT_EQ(p.toast() == stringsOf(p.w.window.get()).t(u"live_start_failed"), c.toast);
  }
}

// Follows the RTMP dialog through copying and replacing. The first pair comes from
// getLiveStoryRtmpUrl, the second from replaceLiveStoryRtmpUrl, and their texts differ so that a
// stale field would show.
TEST(LiveStart, TheRtmpDialogCopiesTheKeyAloneAndShowsANewPair) {
  Posting p;
  p.w.standIn()
      .on("startLiveStory")
      .answer(Json{
          {"@type", "startLiveStoryResultOk"},
          {"story", fixtures::StoryFixture::story(Window::kMe, 60, 0, fixtures::StoryFixture::liveContent(5), true)}});
  p.w.standIn()
      .on("getLiveStoryRtmpUrl")
      .answer(Json{{"@type", "rtmpUrl"}, {"url", "rtmps://dc4-1.rtmp.example.org/s/"}, {"stream_key", "1:abc"}});
  p.w.standIn()
      .on("replaceLiveStoryRtmpUrl")
      .answer(Json{{"@type", "rtmpUrl"}, {"url", "rtmps://dc4-2.rtmp.example.org/s/"}, {"stream_key", "2:def"}});
  Flow flow;
  startFlow(p.w, flow);
  ASSERT_TRUE(p.w.tap(QStringLiteral("storyChoice:live")));
  ASSERT_TRUE(p.w.tap(QStringLiteral("liveKind:rtmp")));
  EXPECT_EQ(p.w.requests("startLiveStory")[0]["is_rtmp_stream"], true);
  DialogCard* card = p.w.dialog();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->findChild<QPlainTextEdit*>(QStringLiteral("rtmpKey"))->toPlainText(), "1:abc");
  ASSERT_TRUE(p.w.press("copy"));
  // The clipboard must hold the key without the address, as the two belong in separate fields of a
  // streaming program.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "1:abc");
  ASSERT_TRUE(p.w.press("live_rtmp_replace"));
  // Replacing fills the open dialog's fields in place, so `card` is still valid for the checks
  // below.
  EXPECT_EQ(p.w.dialog(), card) << "the same dialog";
  EXPECT_EQ(card->findChild<QPlainTextEdit*>(QStringLiteral("rtmpUrl"))->toPlainText(),
            "rtmps://dc4-2.rtmp.example.org/s/");
  EXPECT_EQ(card->findChild<QPlainTextEdit*>(QStringLiteral("rtmpKey"))->toPlainText(), "2:def");
  ASSERT_TRUE(p.w.press("ok"));
  EXPECT_TRUE(flow.done);
}

// The posting sheets and dialogs as a person sees them: a channel with a long title to post as,
// a caption of three lines, an RTMP address longer than the dialog.
TEST(StoryPostingPictures, Render) {
  const std::string longTitle = "Samarqand viloyati yoshlar ijodiy markazi: yangiliklar va e'lonlar";
  for (const char* language : {"en", "ru", "uz"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(380, 720), QSize(1200, 800)}) {
        // Takes in the language, the brightness and the size, because the 3 x 2 x 2 = 12 rounds
        // render the same stages.
        const auto name = [&](const char* what) { return pictureName("story_posting", what, language, dark, size); };
        Posting p({.language = language, .dark = dark, .size = size, .pushStories = false});
        // The sheet lists chats the account knows, so the channel has to be added before the flow
        // starts or its row would be missing from the picture.
        test::StandInAccounts::apply(
            *p.w.account,
            si::updateNewChat(
                si::chat({.id = kChannel, .type = si::chatTypeSupergroup(777, true), .title = longTitle, .order = 5})));
        // With chats to post as, the sheet comes up in both flows below, and each has to tap
        // "storyPoster:me" to get past it.
        p.w.standIn()
            .on("getChatsToPostStories")
            .answer(Json{{"@type", "chats"}, {"total_count", 2}, {"chat_ids", Json::array({kChannel, Window::kAnn})}});
        p.w.standIn()
            .on("startLiveStory")
            .answer(Json{{"@type", "startLiveStoryResultOk"},
                         {"story", fixtures::StoryFixture::story(Window::kMe, 60, 0,
                                                                 fixtures::StoryFixture::liveContent(5), true)}});
        p.w.standIn()
            .on("getLiveStoryRtmpUrl")
            .answer(Json{{"@type", "rtmpUrl"},
                         {"url", "rtmps://dc4-1.rtmp.t.me/s/live-stories/broadcast-ingest-region-central-asia/"},
                         {"stream_key", "1980031467:2Xk9fTqLmW2vRb7PzYc4N"}});
        p.w.settle();

        Flow flow;
        startFlow(p.w, flow);
        ASSERT_NE(p.w.shown(QStringLiteral("storyChoice:story")), nullptr);
        EXPECT_FALSE(renderPng(p.w.window.get(), size, name("choice")).isNull());
        ASSERT_TRUE(p.w.tap(QStringLiteral("storyChoice:story")));
        ASSERT_NE(p.w.shown(QStringLiteral("storyPoster")), nullptr);
        renderPng(p.w.window.get(), size, name("poster"));
        ASSERT_TRUE(p.w.tap(QStringLiteral("storyPoster:me")));
        ASSERT_NE(p.caption(), nullptr);
        renderPng(p.w.window.get(), size, name("options_empty"));
        p.caption()->setPlainText(
            QStringLiteral("Registon at dawn: the three madrasahs catch the first light while the "
                           "square is still empty. Worth every minute of the cold morning"));
        p.w.dialog()->findChild<QAbstractButton*>(QStringLiteral("story_contacts"))->click();
        renderPng(p.w.window.get(), size, name("options"));
        // Cancelling ends the first flow, which leaves the window free for the live one.
        ASSERT_TRUE(p.w.press("cancel"));
        EXPECT_TRUE(flow.done);

        // A Flow of its own, since the first one's `done` is already true.
        Flow live;
        startFlow(p.w, live);
        ASSERT_TRUE(p.w.tap(QStringLiteral("storyChoice:live")));
        ASSERT_TRUE(p.w.tap(QStringLiteral("storyPoster:me")));
        ASSERT_NE(p.w.shown(QStringLiteral("liveKind:rtmp")), nullptr);
        renderPng(p.w.window.get(), size, name("live_kind"));
        ASSERT_TRUE(p.w.tap(QStringLiteral("liveKind:rtmp")));
        DialogCard* card = p.w.dialog();
        ASSERT_NE(card, nullptr);
        EXPECT_FALSE(renderPng(p.w.window.get(), size, name("rtmp")).isNull());
        // The address wraps inside the dialog instead of widening it past the window.
        EXPECT_LE(card->width(), size.width()) << language;
        // Neither the address nor the key runs out of the dialog; each shows whole, on lines of
        // its own, and the buttons stay inside too.
        for (const char* name : {"rtmpUrl", "rtmpKey"}) {
          auto* text = card->findChild<QPlainTextEdit*>(QString::fromLatin1(name));
          ASSERT_NE(text, nullptr) << name;
          // Maps the field's right edge into the card's coordinates, so a field that starts inside
          // but runs out on the right is caught.
          EXPECT_LE(text->mapTo(card, QPoint(text->width(), 0)).x(), card->width()) << name << " " << language;
          // The document of a QPlainTextEdit gives its height in lines, not pixels, wrapped lines
          // included. Times the line spacing it becomes pixels: three lines at 20 need a field at
          // least 60 high.
          EXPECT_GE(text->height(),
                    static_cast<int>(text->document()->size().height()) * text->fontMetrics().lineSpacing())
              << name << " " << language << ": every line shown";
        }
        for (const char* name : {"live_rtmp_replace", "copy", "ok"}) {
          auto* button = card->findChild<QPushButton*>(QString::fromLatin1(name));
          ASSERT_NE(button, nullptr) << name;
          // A push button narrower than its size hint has no room for its whole label, which the
          // longer translations would show first.
          EXPECT_GE(button->width(), button->sizeHint().width()) << name << " " << language << ": cut";
          EXPECT_LE(button->mapTo(card, QPoint(button->width(), 0)).x(), card->width()) << name << " " << language;
        }
        ASSERT_TRUE(p.w.press("ok"));
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
