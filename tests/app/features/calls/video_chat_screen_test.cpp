// The video chat screen over a session joined to a media server on 127.0.0.1: its header, the
// participant rows and their sheet, the microphone's raise-hand mode, leaving, the close when
// the session ends, and the chat's video chat bar in and out of the call.

#include "app/features/calls/video_chat_participant_delegate.h"
#include "app/l10n/strings.h"
#include "app/features/calls/video_chat_participant_model.h"
#include "video_chat_window.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using stand_in::Json;
using test::GroupCallFields;
using test::ParticipantFields;

constexpr std::int64_t kMe = VideoChatWindow::kMe;
constexpr std::int64_t kAnn = VideoChatWindow::kAnn;
constexpr std::int64_t kBob = VideoChatWindow::kBob;

// Spells a user's row key the way the participant model does, to find rows and open their sheets.
QString key(std::int64_t userId) { return QStringLiteral("u%1").arg(userId); }

// Covers the fallbacks of the title: the call's own title first, then the chat's name, and for a
// conference, which has no chat, a general text. The subtitle changes between singular and plural
// and gains the recording note when a record duration is set.
TEST(VideoChatScreen, TheHeaderNamesTheCallItsSizeAndRecording) {
  struct Case {
    const char* what;
    GroupCallFields call;
    const char* title;
    QString subtitle;
  };
  const std::vector<Case> cases{
      {"a video chat without a title",
       {.id = 7, .participantCount = 3},
       "Reading club",
       QStringLiteral("3 participants")},
      {"a titled one being recorded",
       {.id = 7, .title = "Chapter 4", .participantCount = 1, .recordDuration = 30},
       "Chapter 4",
       QStringLiteral("1 participant \u00b7 ") + ScreenWindow::t(u"video_chat_recording")},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    // Each case needs its own window, since the call is given when the window is made.
    VideoChatWindow w({.call = item.call});
    VideoChatScreen* screen = w.join();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->titleText(), QString::fromUtf8(item.title));
    EXPECT_EQ(screen->subtitleText(), item.subtitle);
  }
  // A conference without a title.
  VideoChatWindow w;
  std::shared_ptr<calls::GroupCallSession> conference;
  w->run([](calls::CallService* service, std::shared_ptr<calls::GroupCallSession>* out) -> QCoro::Task<void> {
    auto joining = service->joinConference(nullptr);
    *out = co_await joining;
  }(w.service.get(), &conference));
  ASSERT_TRUE(w.waitFor([&] { return conference && conference->joined(); }));
  // The screen is pushed by hand over the service's session, because w.join() leads into the
  // chat's video chat.
  auto* screen = w->push(new VideoChatScreen(*w->container, conference));
  EXPECT_EQ(screen->titleText(), ScreenWindow::t(u"conference_call"));
}

TEST(VideoChatScreen, RowsFollowTheOrderAndShowWhoSpeaksRaisesAHandOrIsMuted) {
  VideoChatWindow w;
  VideoChatScreen* screen = w.join();
  ASSERT_NE(screen, nullptr);
  ParticipantFields me = w.me();
  // The own row is sent first but has the smallest of "9", "7" and "5", so the expected places
  // come from the order and not from the arrival.
  me.order = "5";
  w.participant(me);
  w.participant({.userId = kAnn, .audioSourceId = 2001, .isSpeaking = true, .order = "9"});
  w.participant(
      {.userId = kBob, .audioSourceId = 2002, .isHandRaised = true, .isMutedForAllUsers = true, .order = "7"});
  const VideoChatParticipantModel& rows = screen->participants();
  ASSERT_EQ(rows.rowCount(), 3);
  EXPECT_EQ(rows.keyAt(0), key(kAnn));
  EXPECT_EQ(rows.keyAt(1), key(kBob));
  EXPECT_EQ(rows.keyAt(2), key(kMe));
  const Strings strings(QStringLiteral("en"));
  struct Case {
    int row;
    const char* status;
  };
  for (const Case& item :
       std::vector<Case>{{0, "video_chat_speaking"}, {1, "video_chat_hand_raised"}, {2, "video_chat_listening"}}) {
    // Bob is muted and has his hand up, and the raised hand is what his row must say. The own row
    // has no special state and reads as listening.
    EXPECT_EQ(participantStatus(*rows.at(item.row), strings), strings.t(QString::fromLatin1(item.status)));
  }
  auto* delegate = dynamic_cast<VideoChatParticipantDelegate*>(screen->list()->itemDelegate());
  // The list only knows its delegate by the base class; a delegate of another type ends the test
  // here instead of failing on a null pointer.
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(delegate->nameOf(*rows.at(2), strings), "Anvar (you)");
  EXPECT_EQ(delegate->nameOf(*rows.at(0), strings), "Ann");
  // Ann falls silent and drops behind Bob; Bob leaves.
  w.participant({.userId = kAnn, .audioSourceId = 2001, .order = "6"});
  // Ann's "6" is now below Bob's "7" but still above the own "5".
  EXPECT_EQ(rows.keyAt(0), key(kBob));
  // An empty order takes a participant out of the list, so two rows are left.
  w.participant({.userId = kBob, .audioSourceId = 2002, .order = ""});
  ASSERT_EQ(rows.rowCount(), 2);
  EXPECT_EQ(rows.keyAt(0), key(kAnn));
}

// Pins down which choice depends on what. Muting and unmuting follow the participant's own flags,
// lowering a hand needs the right to manage the call, and banning needs a conference that the user
// owns and a person, not a chat, in the row.
TEST(VideoChatScreen, TheSheetOffersWhatTdlibAllowsForEachRow) {
  struct Case {
    const char* what;
    GroupCallFields call;
    bool conference;
    ParticipantFields participant;
    QStringList rows;
  };
  // Both mute flags are set here, so the cases that share this participant differ only through the
  // call or the raised hand.
  const ParticipantFields other{.userId = kAnn,
                                .audioSourceId = 2001,
                                .canBeMutedForAllUsers = true,
                                .canBeUnmutedForAllUsers = true,
                                .order = "3"};
  ParticipantFields handUp = other;
  handUp.isHandRaised = true;
  ParticipantFields chatRow{.chatId = VideoChatWindow::kGroup, .audioSourceId = 2003, .order = "2"};
  const std::vector<Case> cases{
      {"another person, no right to manage", {.id = 7}, false, other, {"mute_all", "unmute_all", "volume"}},
      {"a raised hand a manager may lower",
       {.id = 7, .canBeManaged = true},
       false,
       handUp,
       {"mute_all", "unmute_all", "lower_hand", "volume"}},
      {"a raised hand without the right", {.id = 7}, false, handUp, {"mute_all", "unmute_all", "volume"}},
      {"a person in a conference the user owns",
       {.id = 7, .isVideoChat = false, .isOwned = true},
       true,
       other,
       {"mute_all", "unmute_all", "volume", "ban"}},
      {"a chat in a conference the user owns",
       {.id = 7, .isVideoChat = false, .isOwned = true},
       true,
       chatRow,
       {"volume"}},
      {"a person in a conference of someone else",
       {.id = 7, .isVideoChat = false},
       true,
       other,
       {"mute_all", "unmute_all", "volume"}},
      {"a person in an owned video chat",
       {.id = 7, .isOwned = true},
       false,
       other,
       {"mute_all", "unmute_all", "volume"}},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    VideoChatWindow w({.call = item.call});
    VideoChatScreen* screen = nullptr;
    if (item.conference) {
      std::shared_ptr<calls::GroupCallSession> conference;
      // A conference has to be joined through the service and shown by hand; w.join() serves the
      // other cases.
      w->run([](calls::CallService* service, std::shared_ptr<calls::GroupCallSession>* out) -> QCoro::Task<void> {
        auto joining = service->joinConference(nullptr);
        *out = co_await joining;
      }(w.service.get(), &conference));
      ASSERT_TRUE(w.waitFor([&] { return conference && conference->joined(); }));
      screen = w->push(new VideoChatScreen(*w->container, conference));
    } else {
      screen = w.join();
    }
    ASSERT_NE(screen, nullptr);
    w.participant(item.participant);
    // A user id of 0 means that the row stands for a chat, whose key starts with "c".
    const QString rowKey = item.participant.userId != 0 ? key(item.participant.userId)
                                                        : QStringLiteral("c%1").arg(item.participant.chatId);
    w.openSheet(rowKey);
    EXPECT_EQ(w.sheetRows(), item.rows);
    w->dismiss();
  }
}

TEST(VideoChatScreen, TheOwnRowNeverOffersSpeakingOrVolumeButLowersItsOwnHand) {
  VideoChatWindow w;
  VideoChatScreen* screen = w.join();
  ASSERT_NE(screen, nullptr);
  ParticipantFields me = w.me();
  // Both flags are set on purpose: the own row must leave out "unmute_all" and the volume even
  // when the participant data would allow unmuting.
  me.canBeMutedForAllUsers = true;
  me.canBeUnmutedForAllUsers = true;
  w.participant(me);
  w.openSheet(key(kMe));
  EXPECT_EQ(w.sheetRows(), QStringList{"mute_all"});
  w->dismiss();
  me.isHandRaised = true;
  w.participant(me);
  w.openSheet(key(kMe));
  // The parentheses around the list are needed: the preprocessor would otherwise split the braces
  // at the comma into two macro arguments.
  EXPECT_EQ(w.sheetRows(), (QStringList{"mute_all", "lower_hand"}));
  w.pickRow(QStringLiteral("lower_hand"));
  const Json lowered = w->last("toggleGroupCallParticipantIsHandRaised");
  EXPECT_EQ(lowered["group_call_id"], 7);
  // The request must name the user's own participant, as the same sheet serves all the rows.
  EXPECT_EQ(lowered["participant_id"]["user_id"], kMe);
  EXPECT_EQ(lowered["is_hand_raised"], false);
}

// Each choice is followed to the request it sends. The volume dialog is accepted unchanged, so
// what goes out is the level it opened with: 0 becomes 10000, and 25000 is cut to 20000.
TEST(VideoChatScreen, EachSheetChoiceSendsItsRequestAndTheVolumeTheDialogsLevel) {
  struct Case {
    const char* row;
    std::int64_t volume;
    const char* request;
    const char* field;
    Json value;
  };
  const std::vector<Case> cases{
      {"mute_all", 10000, "toggleGroupCallParticipantIsMuted", "is_muted", true},
      {"unmute_all", 10000, "toggleGroupCallParticipantIsMuted", "is_muted", false},
      {"volume", 0, "setGroupCallParticipantVolumeLevel", "volume_level", 10000},
      {"volume", 25000, "setGroupCallParticipantVolumeLevel", "volume_level", 20000},
  };
  VideoChatWindow w;
  ASSERT_NE(w.join(), nullptr);
  for (const Case& item : cases) {
    SCOPED_TRACE(std::string(item.row) + " " + std::to_string(item.volume));
    w.participant({.userId = kAnn,
                   .audioSourceId = 2001,
                   .canBeMutedForAllUsers = true,
                   .canBeUnmutedForAllUsers = true,
                   .volumeLevel = item.volume,
                   .order = "3"});
    // Counted before each choice, because the window is shared by the cases and muting and
    // unmuting send the same request with a different value.
    const std::size_t before = w->sent(item.request);
    w.openSheet(key(kAnn));
    w.pickRow(QString::fromLatin1(item.row));
    // Picking the volume row only opens the dialog; the request follows when that is accepted. The
    // mute rows send theirs at once.
    if (std::string(item.row) == "volume") w->answerDialog(true);
    ASSERT_EQ(w->sent(item.request), before + 1);
    const Json sent = w->last(item.request);
    EXPECT_EQ(sent["group_call_id"], 7);
    EXPECT_EQ(sent["participant_id"]["user_id"], kAnn);
    EXPECT_EQ(sent[item.field], item.value);
  }
}

// A choice made after the screen has gone sends nothing.
TEST(VideoChatScreen, AChoiceAfterTheScreenClosedSendsNothing) {
  VideoChatWindow w;
  VideoChatScreen* screen = w.join();
  ASSERT_NE(screen, nullptr);
  w.participant({.userId = kAnn, .audioSourceId = 2001, .canBeMutedForAllUsers = true, .order = "3"});
  w.openSheet(key(kAnn));
  // The sheet is remembered before its screen goes, since the click has to land in this one.
  QWidget* sheet = w->topModal();
  // Takes the screen out from under the sheet, which stays open above it.
  EXPECT_TRUE(w->navigator->removeRoute(screen));
  w->settle();
  auto* row = ScreenWindow::childOf<QAbstractButton>(sheet, QStringLiteral("mute_all"));
  ASSERT_NE(row, nullptr);
  // The row can still be pressed, so the choice itself has to notice that its screen has gone.
  row->click();
  w->settle();
  EXPECT_EQ(w->sent("toggleGroupCallParticipantIsMuted"), 0u);
  EXPECT_NE(w.service->currentGroupCall().value(), nullptr) << "closing the screen leaves the call on";
}

// In this mode the microphone button must never unmute. Each tap sends the opposite of the hand's
// state, and the session stays muted throughout.
TEST(VideoChatScreen, MutedWithoutTheRightToUnmuteTheMicrophoneRaisesAndLowersTheHand) {
  VideoChatWindow w;
  VideoChatScreen* screen = w.join();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->raiseHandMode());
  EXPECT_EQ(screen->micButton()->label(), ScreenWindow::t(u"video_chat_unmute"));
  ParticipantFields me = w.me();
  // Muted by others and without the right to unmute: the mode is expected once both hold, while
  // the check above shows it off at the start.
  me.isMutedForAllUsers = true;
  me.canUnmuteSelf = false;
  w.participant(me);
  ASSERT_TRUE(screen->raiseHandMode());
  EXPECT_EQ(screen->micButton()->label(), ScreenWindow::t(u"video_chat_raise_hand"));
  EXPECT_EQ(screen->micButton()->glyph(), CallGlyph::RaisedHand);
  EXPECT_EQ(screen->micButton()->fill(), RoundButton::Fill::HandRaised);
  // The tap lands in the middle of the width and half the circle's size from the top, so it hits
  // the circle and not whatever is below it.
  w->tap(screen->micButton(), QPoint(screen->micButton()->width() / 2, RoundButton::circleOf(88).circle / 2));
  ASSERT_EQ(w->sent("toggleGroupCallParticipantIsHandRaised"), 1u);
  EXPECT_EQ(w->last("toggleGroupCallParticipantIsHandRaised")["is_hand_raised"], true);
  // Plays the server's answer to the first tap. The row now says that the hand is up, and the
  // second tap is expected to lower it.
  me.isHandRaised = true;
  w.participant(me);
  w->tap(screen->micButton(), QPoint(screen->micButton()->width() / 2, RoundButton::circleOf(88).circle / 2));
  ASSERT_EQ(w->sent("toggleGroupCallParticipantIsHandRaised"), 2u);
  EXPECT_EQ(w->last("toggleGroupCallParticipantIsHandRaised")["is_hand_raised"], false);
  EXPECT_EQ(w->sent("toggleGroupCallParticipantIsMuted"), 0u);
  EXPECT_TRUE(screen->session()->muted());
}

// The session starts muted with the speaker on, so one click on each button must turn both around,
// in the session as well as on the button.
TEST(VideoChatScreen, TheMicrophoneAndSpeakerButtonsToggleTheSession) {
  VideoChatWindow w;
  VideoChatScreen* screen = w.join();
  ASSERT_NE(screen, nullptr);
  w.participant(w.me());
  screen->micButton()->click();
  w->settle();
  EXPECT_FALSE(screen->session()->muted());
  // Unmuting has to reach the server too, not only the local session.
  EXPECT_EQ(w->last("toggleGroupCallParticipantIsMuted")["is_muted"], false);
  EXPECT_EQ(screen->micButton()->label(), ScreenWindow::t(u"video_chat_mute"));
  EXPECT_EQ(screen->micButton()->fill(), RoundButton::Fill::Accept);
  ASSERT_TRUE(screen->session()->speakerOn());
  screen->speakerButton()->click();
  w->settle();
  EXPECT_FALSE(screen->session()->speakerOn());
  EXPECT_EQ(screen->speakerButton()->glyph(), CallGlyph::Handset);
}

// The end of the session closes the screen's own route once, whatever lies above it: here the
// volume dialog, whose later choice then sends nothing; the page under the screen stays.
TEST(VideoChatScreen, AnEndWithTheVolumeDialogOpenClosesOnlyTheScreen) {
  VideoChatWindow w;
  VideoChatScreen* screen = w.join();
  ASSERT_NE(screen, nullptr);
  // Becomes null when the screen is deleted, so the check after the end never touches a dangling
  // pointer.
  const QPointer<VideoChatScreen> watched(screen);
  w.participant({.userId = kAnn, .audioSourceId = 2001, .order = "3"});
  w.openSheet(key(kAnn));
  w.pickRow(QStringLiteral("volume"));
  QWidget* dialog = w->topModal();
  ASSERT_NE(dialog, nullptr);
  // Taken while the dialog is open, so one less afterwards means that a single route went and
  // nothing else was closed along with it.
  const int depth = w->navigator->depth();
  w.callUpdate({.isActive = false});
  EXPECT_FALSE(isStillShown(watched.data()));
  EXPECT_TRUE(isStillShown(w.page)) << "the page under the screen stays";
  EXPECT_EQ(w->navigator->depth(), depth - 1);
  // More updates of the ended call close nothing more.
  w.callUpdate({.isActive = false});
  w.participant({.userId = kBob, .audioSourceId = 2002, .order = "2"});
  EXPECT_TRUE(isStillShown(w.page));
  // The old pointer is only compared, not used. If the dialog is still on top its choice is made,
  // and the count below must be zero either way.
  if (w->topModal() == dialog) w->answerDialog(true);
  EXPECT_EQ(w->sent("setGroupCallParticipantVolumeLevel"), 0u);
  EXPECT_TRUE(isStillShown(w.page));
}

TEST(VideoChatScreen, LeavingAsksManagersWhetherToEndTheCallForEverybody) {
  struct Case {
    const char* what;
    bool manager;
    // Option 0 only leaves, option 1 ends the call; a member gets no question, so nothing is
    // picked for -1.
    int choice;  // -1: none asked
    const char* request;
  };
  const std::vector<Case> cases{
      {"a member leaves at once", false, -1, "leaveGroupCall"},
      {"a manager leaves", true, 0, "leaveGroupCall"},
      {"a manager ends it for everybody", true, 1, "endGroupCall"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    VideoChatWindow w({.call = {.id = 7, .canBeManaged = item.manager}});
    VideoChatScreen* screen = w.join();
    ASSERT_NE(screen, nullptr);
    const QPointer<VideoChatScreen> watched(screen);
    const int depth = w->navigator->depth();
    screen->leaveButton()->click();
    w->settle();
    if (item.choice >= 0) {
      // The first line of the dialog's text is its title.
      EXPECT_EQ(w->dialogText().section(u'\n', 0, 0), ScreenWindow::t(u"video_chat_leave"));
      w.pickOption(item.choice);
    }
    // Leaving takes a request and its answer, so the screen is not expected to be gone right after
    // the click.
    ASSERT_TRUE(w.waitFor([&] { return !isStillShown(watched.data()); }));
    EXPECT_EQ(w->sent(item.request), 1u);
    // The other of the two requests must not go out. One side is a std::string so that the texts
    // are compared and not the addresses of two literals.
    EXPECT_EQ(w->sent(item.request == std::string("endGroupCall") ? "leaveGroupCall" : "endGroupCall"), 0u);
    EXPECT_EQ(w.service->currentGroupCall().value(), nullptr);
    EXPECT_EQ(w->navigator->depth(), depth - 1);
    EXPECT_TRUE(isStillShown(w.page));
  }
}

// A call whose session is no longer joined (a rejoin on its way) says so under the title
// instead of showing a list that looks live; leaving stays possible.
TEST(VideoChatScreen, ASessionThatIsNotJoinedShowsConnectingAndMayStillBeLeft) {
  VideoChatWindow w;
  VideoChatScreen* screen = w.join();
  ASSERT_NE(screen, nullptr);
  w.participant({.userId = kAnn, .audioSourceId = 2001, .order = "3"});
  EXPECT_TRUE(screen->list()->isVisible());
  // Holding the answers back keeps the rejoin unfinished. Without this it could complete before
  // the checks below, and the connecting state would not be seen.
  w.server.holdAnswers();
  w.callUpdate({.needRejoin = true});
  ASSERT_FALSE(screen->session()->joined());
  EXPECT_EQ(screen->subtitleText(), ScreenWindow::t(u"call_connecting"));
  EXPECT_FALSE(screen->list()->isVisible());
  // Of the two controls checked, only leaving works while the session is not joined.
  EXPECT_TRUE(screen->leaveButton()->isEnabled());
  EXPECT_FALSE(screen->micButton()->isEnabled());
  // Lets the rejoin finish; the same screen must then come back to its list by itself.
  w.server.releaseAnswers();
  ASSERT_TRUE(w.waitFor([&] { return screen->session()->joined(); }));
  w->settle();
  EXPECT_EQ(screen->subtitleText(), "3 participants");
  EXPECT_TRUE(screen->list()->isVisible());
}

// "Now" creates the chat and opens its screen joined; the bar then leads back without a
// request, and after leaving it joins again.
TEST(VideoChatScreen, StartedNowTheChatOpensJoinedAndTheBarLeadsBack) {
  VideoChatWindow w({.script = [](stand_in::TdStandIn& standIn) {
    standIn.on("createVideoChat").answer({{"@type", "groupCallId"}, {"id", 7}});
  }});
  // The scripted answer gives the new call the id 7, which the update further down names as the
  // chat's call.
  w->run(startVideoChat(w.page, w->account, w.group()));
  // Option 0 starts at once, which goes out as a start date of 0 and no stream.
  w.pickOption(0);
  EXPECT_EQ(w->last("createVideoChat")["is_rtmp_stream"], false);
  EXPECT_EQ(w->last("createVideoChat")["start_date"], 0);
  // The screen is opened at some later point of the flow, so it is tested for null before its
  // session is asked.
  ASSERT_TRUE(w.waitFor([&] { return w.screen() != nullptr && w.screen()->session()->joined(); }));
  w->settle();
  test::StandInAccounts::apply(*w->account, {{"@type", "updateChatVideoChat"},
                                             {"chat_id", VideoChatWindow::kGroup},
                                             {"video_chat",
                                              {{"@type", "videoChat"},
                                               {"group_call_id", 7},
                                               {"has_participants", true},
                                               {"default_participant_id", nullptr}}}});
  // Back to the chat: the call goes on, and the chat's bar says so.
  EXPECT_TRUE(Navigator::close(w.screen()));
  w->settle();
  ASSERT_NE(w.service->currentGroupCall().value(), nullptr);
  auto* bar = new VideoChatBar(*w->container, VideoChatWindow::kGroup, w.page);
  bar->setGeometry(0, 0, 380, 44);
  bar->show();
  w->settle();
  EXPECT_TRUE(bar->inCall());
  EXPECT_EQ(bar->actionText(), ScreenWindow::t(u"video_chat_return"));
  // The number of fetches so far is the mark for both taps: the first must not raise it, the
  // second must.
  const std::size_t fetched = w->sent("getGroupCall");
  w->tap(bar);
  ASSERT_NE(w.screen(), nullptr);
  // The very same session object, so the screen is back in the running call and has not joined a
  // second time.
  EXPECT_EQ(w.screen()->session(), w.service->currentGroupCall().value());
  EXPECT_EQ(w->sent("getGroupCall"), fetched) << "back into the call without a request";
  EXPECT_EQ(w->sent("joinVideoChat"), 1u);

  w.screen()->leaveButton()->click();
  // Leaving is over only when the service has no current call; until then the bar would still lead
  // back.
  ASSERT_TRUE(w.waitFor([&] { return w.service->currentGroupCall().value() == nullptr; }));
  w->settle();
  EXPECT_FALSE(bar->inCall());
  EXPECT_EQ(bar->actionText(), ScreenWindow::t(u"video_chat_join"));
  w->tap(bar);
  ASSERT_TRUE(w.waitFor([&] { return w.screen() != nullptr && w.screen()->session()->joined(); }));
  // The old session is gone, so the call is fetched and joined afresh, which makes two joins in
  // all.
  EXPECT_GT(w->sent("getGroupCall"), fetched);
  EXPECT_EQ(w->sent("joinVideoChat"), 2u);
}

// While there is no ready account (it starts again after its client closed) the bar is made,
// shown and tapped without a failure, and reads "join".
TEST(VideoChatBar, WithoutAReadyAccountReadsJoinAndTakesATap) {
  // The provider is overridden with a null account, so whatever the bar asks of it has to cope
  // with null.
  ProviderContainer container({telegramProvider.overrideWithValue(std::shared_ptr<TelegramAccount>{})});
  // Declared after the container and therefore destroyed before it. The bar is a child of the page
  // and is deleted with it, while the container still exists.
  QWidget page;
  VideoChatBar* bar = nullptr;
  ASSERT_NO_THROW(bar = new VideoChatBar(container, VideoChatWindow::kGroup, &page));
  bar->setGeometry(0, 0, 380, 44);
  // The bar was added before the page was shown, so this shows both; a failure in the bar's first
  // display would appear here.
  ASSERT_NO_THROW(page.show());
  EXPECT_FALSE(bar->inCall());
  EXPECT_EQ(bar->actionText(), stringsOf(bar).t(u"video_chat_join"));
  // Tapping without an account has to pass without an exception, even though there is no call to
  // open.
  EXPECT_NO_THROW(QTest::mouseClick(bar, Qt::LeftButton));
}

}  // namespace
}  // namespace norvel::testing
