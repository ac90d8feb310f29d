// Group calls through the call service: one account on the stand-in, the fake media server
// answering its joins with a second media engine, the audio over 127.0.0.1.

#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/calls/group_call_rig.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace norvel::calls {
namespace {

using test::FakeMediaServer;
using test::GroupCallFields;
using test::GroupCallRig;
using test::Json;
using test::kCall;
using test::kChat;
using test::kGroupCallTimeoutMs;
using test::kMe;
using test::ParticipantFields;
using test::updateGroupCall;
using test::updateParticipant;

// The fake server measures what really arrives, so the mute state is checked three ways: in the
// session, in the request sent to TDLib and in the received audio level. The join starts muted,
// the first toggle opens the microphone and the second closes it again.
TEST(GroupCallSession, AVideoChatJoinsTheServerWhichHearsTheMicrophoneOnlyWhileUnmuted) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->joined());
  EXPECT_TRUE(session->muted());
  EXPECT_EQ(rig.service->currentGroupCall().value(), session);
  ASSERT_EQ(rig.requests("joinVideoChat").size(), 1u);
  const Json parameters = rig.requests("joinVideoChat").front().value("join_parameters", Json::object());
  // The fallback values are the opposite of what is expected here and in the mute checks below, so
  // a request that lacks the field fails instead of passing by default.
  EXPECT_TRUE(parameters.value("is_muted", false));
  // The two fallbacks differ, 0 against 1, so a source missing on both sides cannot compare as
  // equal.
  EXPECT_EQ(parameters.value("audio_source_id", std::int64_t{0}),
            rig.server.lastPayload().value("ssrc", std::int64_t{1}));
  ASSERT_EQ(rig.requests("loadGroupCallParticipants").size(), 1u);
  EXPECT_EQ(rig.requests("loadGroupCallParticipants").front().value("limit", 0), 100);
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.connected(); }));

  // The join alone does not give the session its own participant; this update does, and me() is
  // set from here on.
  rig.apply(updateParticipant(kCall, rig.me()));
  ASSERT_TRUE(session->me());
  test::awaitTask(session->toggleMute());
  EXPECT_FALSE(session->muted());
  EXPECT_TRUE(rig.waitFor([&] { return rig.server.inboundLevel() > 0.05; })) << rig.server.inboundLevel();
  test::awaitTask(session->toggleMute());
  // The lower bound matters: a negative reading is not accepted as silence, so the test waits for
  // a measured level that is close to zero.
  EXPECT_TRUE(rig.waitFor([&] { return rig.server.inboundLevel() >= 0 && rig.server.inboundLevel() < 0.01; }))
      << rig.server.inboundLevel();
  const auto mutes = rig.requests("toggleGroupCallParticipantIsMuted");
  ASSERT_EQ(mutes.size(), 2u);
  EXPECT_FALSE(mutes[0].value("is_muted", true));
  EXPECT_TRUE(mutes[1].value("is_muted", false));
}

// The server counts the user in once the join is answered: a participant list that fails to
// load leaves the join standing (nothing left behind in a call the program dropped), and the
// list is asked for again a little later.
TEST(GroupCallSession, AFailedParticipantLoadLeavesTheJoinStandingAndIsAskedAgain) {
  GroupCallRig rig;
  // Scripted before the join, because the load is requested as part of it. Only the first load
  // fails; the next one falls back to the rig's normal answer.
  GroupCallRig::standIn().on("loadGroupCallParticipants").fail(500, "Internal Server Error").once();
  const auto session = rig.join();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->joined());
  EXPECT_EQ(rig.service->currentGroupCall().value(), session);
  ASSERT_TRUE(rig.waitFor([&] { return rig.requests("loadGroupCallParticipants").size() == 1; }));
  (void)rig.waitFor([] { return false; }, 50);
  // The idle 50 ms before this give a wrongly started leave time to show up in the recorded
  // requests.
  EXPECT_TRUE(rig.requests("leaveGroupCall").empty());
  // The retry hangs on the rig's clock, which moves only when advanced, so the second request
  // comes from this step and not from real time passing.
  rig.accounts.clock.advance(GroupCallSession::kParticipantLoadRetry);
  ASSERT_TRUE(rig.waitFor([&] { return rig.requests("loadGroupCallParticipants").size() == 2; }));
  // Answered this time: no more tries.
  rig.accounts.clock.advance(GroupCallSession::kParticipantLoadRetry * 4);
  (void)rig.waitFor([] { return false; }, 50);
  // Four more retry intervals have passed on the clock, so a retry still armed after the
  // successful load would have made this count 3 or more.
  EXPECT_EQ(rig.requests("loadGroupCallParticipants").size(), 2u);
  EXPECT_TRUE(session->joined());
}

TEST(GroupCallSession, TheServersSpeakerGetsAReceiveOnlySectionAndIsHeard) {
  GroupCallRig rig;
  // The server's speaker is listed while the join waits for its answer, as TDLib may report
  // participants early: the section is mapped before the server's first packet arrives.
  rig.server.holdAnswers();
  std::shared_ptr<GroupCallSession> session;
  // Named: a coroutine lambda's captures live in the lambda, which must outlive the task.
  const auto join = [&]() -> QCoro::Task<void> { session = co_await rig.service->joinVideoChat(kChat, kCall); };
  // The task runs until the server holds its answer. It is kept in a local while the test goes on,
  // and `session` stays null until the whole join has finished.
  auto joining = join();
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.heldAnswers() == 1; }));
  // Source 0 marks a participant who sends nothing, as the listener case further down shows, so
  // the speaker needs a real source before it is listed.
  ASSERT_NE(rig.server.sendingSsrc(), 0);
  rig.apply(updateParticipant(kCall, {.userId = 300, .audioSourceId = rig.server.sendingSsrc()}));
  rig.server.releaseAnswers();
  ASSERT_TRUE(rig.waitFor([&] { return session != nullptr; }));
  // The join returning is not enough: adding a section for the speaker takes another negotiation,
  // and settled() waits for that to end.
  test::awaitTask(session->settled(), kGroupCallTimeoutMs);
  // One transceiver carries the user's own audio, the other receives the speaker.
  EXPECT_EQ(rig.transceivers(*session), 2u);
  // The comparison is with the full list of values, so it also shows that the user's own source is
  // not mapped to a section.
  EXPECT_EQ(session->ssrcByMid().values(), QList<std::int64_t>{rig.server.sendingSsrc()});
  // SDP writes sources as unsigned 32-bit numbers while TDLib's are signed, hence the cast below:
  // -1294967296 would appear in the SDP as 3000000000.
  const QString answer = session->peer()->remoteDescription()->sdp;
  EXPECT_TRUE(
      answer.contains(QStringLiteral("a=ssrc:%1 cname:").arg(static_cast<std::uint32_t>(rig.server.sendingSsrc()))));
  EXPECT_TRUE(rig.waitFor([&] { return FakeMediaServer::levelOf(session->peer(), rig.server.sendingSsrc()) > 0.05; }))
      << FakeMediaServer::levelOf(session->peer(), rig.server.sendingSsrc());
}

// What the remote-audio sections become after participant updates.
struct SectionCase {
  // Also becomes the test's name once everything but letters and digits is dropped, so two names
  // must still differ after that.
  const char* name;
  // Applied and settled before the baseline counts are taken, so the sections these speakers need
  // are not counted in newTransceivers.
  std::vector<ParticipantFields> first;
  std::vector<ParticipantFields> then;
  int newTransceivers;  // by the updates of `then`
  bool renegotiates;    // `then` brought a new answer
  // The sources mapped at the end, after both rounds of updates, in TDLib's signed form.
  std::set<std::int64_t> mapped;
  // The source of `then` that takes the section the first speaker had.
  std::int64_t takesFirstSection = 0;
};

const ParticipantFields kSpeaker1{.userId = 301, .audioSourceId = 1001};
// An empty order is how an update says that the participant has left the list.
const ParticipantFields kLeaver1{.userId = 301, .audioSourceId = 1001, .order = ""};
const ParticipantFields kSpeaker2{.userId = 302, .audioSourceId = 1002};
const ParticipantFields kSpeaker3{.userId = 303, .audioSourceId = 1003};
// The same user and source as kSpeaker1 with only the flag changed, so the update must not touch
// the sections.
const ParticipantFields kHand1{.userId = 301, .audioSourceId = 1001, .isHandRaised = true};
const ParticipantFields kListener{.userId = 304, .audioSourceId = 0};
const ParticipantFields kSelfSource{.userId = kMe, .audioSourceId = 5555, .isCurrentUser = true};
// A source of 3,000,000,000 as TDLib writes it: signed.
const ParticipantFields kHighSource{.userId = 305, .audioSourceId = -1294967296};

// Entries are positional, in the order of the struct's members. In the fourth case speaker 1
// leaves, speaker 3 takes the freed section, and speaker 1, coming back, finds none free: one new
// transceiver, three mapped sources. In the third case nobody claims the section in between, so
// speaker 1 gets it back without a new answer.
const SectionCase kSectionCases[] = {
    {"leaver then new speaker", {kSpeaker1}, {kLeaver1, kSpeaker2}, 0, true, {1002}, 1002},
    {"a speaker leaves", {kSpeaker1, kSpeaker2}, {kLeaver1}, 0, false, {1002}, 0},
    {"a speaker leaves and comes back", {kSpeaker1, kSpeaker2}, {kLeaver1, kSpeaker1}, 0, false, {1001, 1002}, 1001},
    {"a leaver's section goes to a new speaker first",
     {kSpeaker1, kSpeaker2},
     {kLeaver1, kSpeaker3, kSpeaker1},
     1,
     true,
     {1001, 1002, 1003},
     1003},
    {"two new speakers, one free section", {kSpeaker1}, {kLeaver1, kSpeaker2, kSpeaker3}, 1, true, {1002, 1003}, 1002},
    {"only a hand flag changes", {kSpeaker1}, {kHand1}, 0, false, {1001}, 1001},
    {"own participant and source 0", {}, {kSelfSource, kListener}, 0, false, {}, 0},
    {"an unsigned source above 2^31", {}, {kHighSource}, 1, true, {-1294967296}, 0},
};

class SectionTest : public testing::TestWithParam<SectionCase> {};

// Runs each case in two rounds: `first` sets up the sections, then the transceiver count and
// answer version are recorded, and `then` is judged by how far it moves them.
TEST_P(SectionTest, RemoteAudioSections) {
  const SectionCase& c = GetParam();
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  for (const auto& participant : c.first) rig.apply(updateParticipant(kCall, participant));
  test::awaitTask(session->settled(), kGroupCallTimeoutMs);
  // Gives an empty mid when 1001 is not mapped, as in the cases with no first speakers. Those
  // cases leave takesFirstSection at 0, so the empty mid is not looked up later.
  const QString firstSection = session->ssrcByMid().key(1001);
  const std::size_t transceivers = rig.transceivers(*session);
  const std::int64_t version = session->answerVersion();

  // All in one turn, as a burst from TDLib comes.
  for (const auto& participant : c.then) rig.apply(updateParticipant(kCall, participant));
  test::awaitTask(session->settled(), kGroupCallTimeoutMs);

  // The subtraction is done in an unsigned type; the cast turns a drop in the count into a
  // negative number, which reads better in a failure than a huge one.
  EXPECT_EQ(static_cast<int>(rig.transceivers(*session) - transceivers), c.newTransceivers);
  // Only whether a new answer came is checked, not how many, since a round may take more than one.
  EXPECT_EQ(session->answerVersion() > version, c.renegotiates);
  const QList<std::int64_t> values = session->ssrcByMid().values();
  // The values come in the order of the map's keys, which says nothing about the sources, so both
  // sides are compared as sets.
  EXPECT_EQ(std::set<std::int64_t>(values.begin(), values.end()), c.mapped);
  if (c.takesFirstSection != 0) {
    EXPECT_EQ(session->ssrcByMid().value(firstSection), c.takesFirstSection);
  }
  // Every mapped section is one the connection has.
  for (const QString& mid : session->ssrcByMid().keys()) {
    // Held in a local so that begin() and end() below belong to the same container.
    const auto all = session->peer()->transceivers();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const auto& t) { return t->mid() == mid; }))
        << mid.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(GroupCallSession, SectionTest, testing::ValuesIn(kSectionCases),
                         [](const testing::TestParamInfo<SectionCase>& info) {
                           // GoogleTest does not accept spaces or punctuation in parameter names.
                           // \"an unsigned source above 2^31\" becomes
                           // \"anunsignedsourceabove231\".
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             // The cast is needed because std::isalnum is undefined for negative
                             // char values.
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST(GroupCallSession, ABurstOfSpeakersIsMappedWithTwoOffersAtMost) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  const std::int64_t version = session->answerVersion();
  std::set<std::int64_t> sources;
  for (int i = 0; i < 40; ++i) {
    // Nothing is awaited inside the loop, so all 40 speakers, sources 20000 to 20039, are reported
    // before the session gets to settle.
    rig.apply(updateParticipant(kCall, {.userId = 1000 + i, .audioSourceId = 20000 + i}));
    sources.insert(20000 + i);
  }
  test::awaitTask(session->settled(), kGroupCallTimeoutMs);
  // An offer for each speaker would raise the version by 40; the bound shows that the speakers are
  // gathered into shared offers.
  EXPECT_LE(session->answerVersion() - version, 2);
  const QList<std::int64_t> values = session->ssrcByMid().values();
  EXPECT_EQ(std::set<std::int64_t>(values.begin(), values.end()), sources);
}

TEST(GroupCallSession, MutedByAnAdministratorTheMicrophoneClosesWithoutARequestAndTheButtonRaisesTheHand) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  rig.apply(updateParticipant(kCall, rig.me()));
  test::awaitTask(session->toggleMute());
  ASSERT_FALSE(session->muted());
  ASSERT_EQ(rig.requests("toggleGroupCallParticipantIsMuted").size(), 1u);

  // Copied from the user's own entry so that the update differs from the last one only in the two
  // fields set here.
  ParticipantFields silenced = rig.me();
  silenced.isMutedForAllUsers = true;
  silenced.canUnmuteSelf = false;
  rig.apply(updateParticipant(kCall, silenced));
  // Checked with no wait in between: the session mutes while the update is being applied.
  EXPECT_TRUE(session->muted());
  // Still the one request from the user's own unmute. The administrator's mute is already known to
  // the server, so the session sends none back.
  EXPECT_EQ(rig.requests("toggleGroupCallParticipantIsMuted").size(), 1u);
  EXPECT_TRUE(rig.waitFor([&] { return rig.server.inboundLevel() >= 0 && rig.server.inboundLevel() < 0.01; }));

  // With canUnmuteSelf false the same toggle takes another path: it asks to raise the hand, sends
  // no unmute request and leaves the session muted.
  test::awaitTask(session->toggleMute());
  EXPECT_TRUE(session->muted());
  EXPECT_EQ(rig.requests("toggleGroupCallParticipantIsMuted").size(), 1u);
  ASSERT_EQ(rig.requests("toggleGroupCallParticipantIsHandRaised").size(), 1u);
  EXPECT_TRUE(rig.requests("toggleGroupCallParticipantIsHandRaised").front().value("is_hand_raised", false));
}

TEST(GroupCallSession, ARefusedUnmuteClosesTheMicrophoneAgainAndARefusedMuteLeavesItClosed) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  rig.apply(updateParticipant(kCall, rig.me()));
  // Reads the enabled flag of the first sending track on the connection, and false when there is
  // none. The peer is fetched on each call, so the result reflects the state at that moment.
  const auto microphoneOn = [&] {
    for (const auto& transceiver : session->peer()->transceivers()) {
      if (auto sender = transceiver->sender(); sender && sender->track()) return sender->track()->enabled();
    }
    return false;
  };

  rig.standIn().on("toggleGroupCallParticipantIsMuted").fail(403, "GROUPCALL_FORBIDDEN").once();
  // The failure has to reach the caller as an exception and also undo the local change; either one
  // alone would leave the button and the microphone disagreeing.
  EXPECT_THROW(test::awaitTask(session->toggleMute()), TdException);
  EXPECT_TRUE(session->muted());
  EXPECT_FALSE(microphoneOn());

  test::awaitTask(session->toggleMute());
  ASSERT_FALSE(session->muted());
  EXPECT_TRUE(microphoneOn());
  // A refused mute is not rolled back the way a refused unmute is: both failures end with the
  // microphone closed, so a server error cannot leave the user heard after asking to be muted.
  rig.standIn().on("toggleGroupCallParticipantIsMuted").fail(500, "INTERNAL").once();
  EXPECT_THROW(test::awaitTask(session->toggleMute()), TdException);
  EXPECT_TRUE(session->muted());
  EXPECT_FALSE(microphoneOn());
}

TEST(GroupCallSession, AnInactiveCallEndsTheSessionEvenWhenItAlsoAsksForARejoin) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  // Both flags point to different reactions, and the inactive call must win. The checks that
  // follow run without a wait, so the session is torn down within the update itself.
  rig.apply(updateGroupCall({.id = kCall, .isActive = false, .needRejoin = true}));
  EXPECT_TRUE(session->ended());
  EXPECT_TRUE(session->disposed());
  EXPECT_EQ(session->peer(), nullptr);
  EXPECT_EQ(rig.service->currentGroupCall().value(), nullptr);
  test::StandInAccounts::settle();
  // Pending tasks have run by now, so a rejoin started by mistake would show as a second request.
  EXPECT_EQ(rig.requests("joinVideoChat").size(), 1u);
}

TEST(GroupCallSession, ARejoinConnectsAgainAndAFailedOneShowsTheCallNotJoined) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  int changes = 0;
  const Subscription listening = session->listen(nullptr, [&] { ++changes; });
  rig.apply(updateGroupCall({.id = kCall, .needRejoin = true}));
  // The session stops counting as joined as soon as the update is applied, before the new join has
  // an answer.
  EXPECT_FALSE(session->joined());
  ASSERT_TRUE(rig.waitFor([&] { return session->joined(); }));
  EXPECT_EQ(rig.requests("joinVideoChat").size(), 2u);
  EXPECT_NE(session->peer(), nullptr);

  test::LogCapture log;
  rig.standIn().on("joinVideoChat").fail(400, "GROUPCALL_JOIN_MISSING").once();
  // Reset so that the count below covers the second rejoin only.
  changes = 0;
  rig.apply(updateGroupCall({.id = kCall, .needRejoin = true}));
  ASSERT_TRUE(rig.waitFor([&] { return log.contains("group call rejoin failed: "); }));
  EXPECT_FALSE(session->joined());
  // A failed rejoin leaves the session published but without a connection. It is not ended, so it
  // still takes an explicit leave, as below, to dispose of it.
  EXPECT_FALSE(session->ended());
  EXPECT_EQ(session->peer(), nullptr);
  EXPECT_GE(changes, 2);  // the rejoin's start and its failure
  test::awaitTask(rig.service->leaveVideoChat());
  EXPECT_TRUE(session->disposed());
}

TEST(GroupCallSession, LeavingWhileTheJoinWaitsForItsAnswerLeavesTheServerOnceTheAnswerComes) {
  GroupCallRig rig;
  test::LogCapture log;
  rig.server.holdAnswers();
  std::exception_ptr failure;
  bool done = false;
  std::shared_ptr<GroupCallSession> joined;
  // ContextGone is let through silently as an accepted way for an abandoned join to end; anything
  // else is kept in `failure`. `done` is set on both paths, so the wait below ends either way.
  const auto join = [&]() -> QCoro::Task<void> {
    try {
      joined = co_await rig.service->joinVideoChat(kChat, kCall);
    } catch (const ContextGone&) {
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  };
  auto joining = join();
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.heldAnswers() == 1; }));
  // The session is published before the join is answered, which is what makes leaving at this
  // point possible.
  const auto session = rig.service->currentGroupCall().value();
  ASSERT_TRUE(session);
  test::awaitTask(rig.service->leaveVideoChat());
  EXPECT_TRUE(session->ended());
  EXPECT_EQ(session->peer(), nullptr);
  EXPECT_TRUE(rig.requests("leaveGroupCall").empty());  // not in the call yet

  rig.server.releaseAnswers();
  ASSERT_TRUE(rig.waitFor([&] { return done; }));
  test::StandInAccounts::settle();
  EXPECT_FALSE(failure);
  EXPECT_EQ(joined, nullptr);
  // The answer makes the server count the user in although the session is already gone, so the
  // leave has to be sent now, exactly once.
  EXPECT_EQ(rig.requests("leaveGroupCall").size(), 1u);
  EXPECT_TRUE(rig.requests("loadGroupCallParticipants").empty());
  EXPECT_FALSE(session->joined());
  EXPECT_EQ(session->peer(), nullptr);
  EXPECT_EQ(rig.service->currentGroupCall().value(), nullptr);
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("group call"), std::string::npos) << line;
}

TEST(GroupCallSession, AJoinThatEndsAfterANewerOneWasPublishedLeavesTheNewerOnePublished) {
  GroupCallRig rig;
  // Makes a second call with id 8 known, so that the second join has something to fetch.
  rig.setCall({.id = 8});
  rig.server.holdAnswers();
  bool firstDone = false;
  // The outcome of the replaced join is not judged here, so its exception is dropped; only the
  // moment it ends matters.
  const auto joinFirst = [&]() -> QCoro::Task<void> {
    try {
      co_await rig.service->joinVideoChat(kChat, kCall);
    } catch (...) {
    }
    firstDone = true;
  };
  auto first = joinFirst();
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.heldAnswers() == 1; }));
  const auto older = rig.service->currentGroupCall().value();
  bool secondDone = false;
  std::shared_ptr<GroupCallSession> newer;
  // No catch here: if this join failed, secondDone would stay false and the wait below would time
  // out.
  const auto joinSecond = [&]() -> QCoro::Task<void> {
    newer = co_await rig.service->joinVideoChat(kChat, 8);
    secondDone = true;
  };
  auto second = joinSecond();
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.heldAnswers() == 2; }));
  EXPECT_TRUE(older->ended());
  // Both held answers go out together, so the older join finishes after the newer session was
  // published. Its cleanup must not clear a session that is not its own.
  rig.server.releaseAnswers();
  ASSERT_TRUE(rig.waitFor([&] { return firstDone && secondDone; }));
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->id(), 8);
  EXPECT_TRUE(newer->joined());
  EXPECT_EQ(rig.service->currentGroupCall().value(), newer);
}

TEST(GroupCallSession, AFailedEndForAllStillDisposesTheSessionAndReachesTheCaller) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  // Ending the call for everyone reports its failure to the caller, unlike the plain leave in the
  // next test, but the session is cleaned up in both.
  rig.standIn().on("endGroupCall").fail(403, "GROUPCALL_ADMIN_REQUIRED");
  EXPECT_THROW(test::awaitTask(rig.service->leaveVideoChat(/*endForAll=*/true)), TdException);
  EXPECT_TRUE(session->ended());
  EXPECT_TRUE(session->disposed());
  EXPECT_EQ(session->peer(), nullptr);
  EXPECT_EQ(rig.service->currentGroupCall().value(), nullptr);
}

TEST(GroupCallSession, AFailedLeaveIsLoggedAndTheSessionStillGoes) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  test::LogCapture log;
  rig.standIn().on("leaveGroupCall").fail(400, "GROUPCALL_NOT_JOINED");
  // awaitTask would pass an exception on, so merely getting past this line shows that the failed
  // leave was swallowed; the log is the only trace of it.
  test::awaitTask(rig.service->leaveVideoChat());
  EXPECT_TRUE(log.contains("leave group call: GROUPCALL_NOT_JOINED"));
  EXPECT_TRUE(session->disposed());
  EXPECT_EQ(rig.service->currentGroupCall().value(), nullptr);
}

// A join answer whose values would inject SDP lines fails the join with a failure of its own
// name, which the screens show as a text; the server is left, nothing stays published and the
// log names the field, not the value.
TEST(GroupCallSession, AJoinAnswerWithALineBreakInItsValuesFailsTheJoinAndLeavesTheServer) {
  GroupCallRig rig;
  test::LogCapture log;
  const std::string injected = "ab\r\na=ice-lite\r\ncd";
  // Only ufrag is bad, so the refusal can be tied to that field.
  const Json transport{{"ufrag", injected},
                       {"pwd", "0123456789abcdefABCDEF"},
                       {"fingerprints", Json::array()},
                       {"candidates", Json::array()}};
  // Replaces the media server's answer to the join. The payload is JSON text inside a text object;
  // dump() escapes the line breaks, and they become real ones again only when the session parses
  // it.
  rig.standIn().handle("joinVideoChat", [&](int, const Json&) -> std::optional<Json> {
    return Json{{"@type", "text"}, {"text", Json{{"transport", transport}}.dump()}};
  });
  try {
    rig.join();
    ADD_FAILURE() << "the join went on";
  } catch (const TdException& error) {
    EXPECT_EQ(error.message(), "GROUP_CALL_JOIN_ANSWER_INVALID");
  }
  EXPECT_EQ(rig.service->currentGroupCall().value(), nullptr);
  EXPECT_TRUE(rig.waitFor([&] { return rig.requests("leaveGroupCall").size() == 1; }));
  EXPECT_TRUE(log.contains("group call join answer refused: transport \"ufrag\""));
  EXPECT_FALSE(log.contains("ice-lite"));
}

TEST(GroupCallSession, LevelPollsDoNotOverlapSoTheUserIsReportedSpeakingOnce) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  rig.apply(updateParticipant(kCall, rig.me()));
  test::awaitTask(session->toggleMute());
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.inboundLevel() > 0.05; }));
  // Ticks in one turn: each poll waits for the engine's statistics, so later ticks find it running.
  for (int tick = 0; tick < 6; ++tick) rig.accounts.clock.advance(GroupCallSession::kLevelPollInterval);
  // Counts the reports about the user's own voice, which carry source 0. The fallback of -1 keeps
  // a report without a source from counting, and reports that speaking stopped are left out.
  const auto selfReports = [&] {
    int count = 0;
    for (const Json& report : rig.requests("setGroupCallParticipantIsSpeaking")) {
      if (report.value("audio_source", -1) == 0 && report.value("is_speaking", false)) ++count;
    }
    return count;
  };
  ASSERT_TRUE(rig.waitFor([&] { return selfReports() > 0; }));
  // Lets polls that might still be running finish, so a second report would be counted below.
  test::StandInAccounts::settle();
  EXPECT_EQ(selfReports(), 1);
}

struct LevelCase {
  const char* name;
  std::vector<webrtc::StatsReport> reports;
  bool muted;
  std::set<std::int64_t> sources;
  bool self;
};

// Takes the source unsigned, as WebRTC statistics give it; a case can therefore pass 3000000000
// and expect the signed form back.
webrtc::StatsReport inbound(double level, qlonglong ssrc) {
  return {QStringLiteral("in-%1").arg(ssrc), QStringLiteral("inbound-rtp"),
          QVariantMap{{QStringLiteral("audioLevel"), level}, {QStringLiteral("ssrc"), ssrc}}};
}
// The user's own captured audio: it has a level but no source number, so it can only affect
// `self`.
webrtc::StatsReport source(double level) {
  return {QStringLiteral("media-source-1"), QStringLiteral("media-source"),
          QVariantMap{{QStringLiteral("audioLevel"), level}}};
}

TEST(GroupCallSession, SpeakingLevels) {
  // The threshold is exclusive: 0.03 is silence and 0.0301 is speech, for others and for the user
  // alike. Muting drops the user's own level whatever its height, and a report without a level or
  // of another type adds nobody.
  const LevelCase cases[] = {
      {"level exactly 0.03", {inbound(0.03, 11), source(0.03)}, false, {}, false},
      {"just above", {inbound(0.0301, 11), source(0.0301)}, false, {11}, true},
      {"muted user", {source(0.5)}, true, {}, false},
      {"no level",
       {{QStringLiteral("in"), QStringLiteral("inbound-rtp"), QVariantMap{{QStringLiteral("ssrc"), 12}}}},
       false,
       {},
       false},
      {"unsigned source", {inbound(0.4, 3000000000LL)}, false, {-1294967296}, false},
      {"other reports",
       {{QStringLiteral("t"), QStringLiteral("transport"), QVariantMap{{QStringLiteral("audioLevel"), 1.0}}}},
       false,
       {},
       false},
  };
  for (const LevelCase& c : cases) {
    const SpeakingLevels heard = speakingLevels(c.reports, c.muted);
    EXPECT_EQ(heard.sources, c.sources) << c.name;
    EXPECT_EQ(heard.self, c.self) << c.name;
  }
}

TEST(GroupCallSession, MessagesAreFreeOnlyInTheUsersOwnLiveStory) {
  struct Case {
    const char* name;
    bool liveStory;
    std::int64_t chatId;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"own live story", true, kMe, 0},
      {"someone else's live story", true, kChat, 25},
      {"video chat", false, kChat, 25},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so the request counts below start from zero. The call asks 25 stars
    // a message, and only the story in the user's own chat brings that to 0.
    GroupCallRig rig({.id = kCall, .paidMessageStarCount = 25});
    const auto session = c.liveStory
                             ? test::awaitTask(rig.service->joinLiveStory(c.chatId, kCall), kGroupCallTimeoutMs)
                             : test::awaitTask(rig.service->joinVideoChat(c.chatId, kCall), kGroupCallTimeoutMs);
    ASSERT_TRUE(session) << c.name;
    EXPECT_EQ(session->isLiveStory(), c.liveStory) << c.name;
    EXPECT_EQ(rig.requests(c.liveStory ? "joinLiveStory" : "joinVideoChat").size(), 1u) << c.name;
    test::awaitTask(session->sendMessage(QStringLiteral("hello")));
    const auto sent = rig.requests("sendGroupCallMessage");
    ASSERT_EQ(sent.size(), 1u) << c.name;
    // The fallback of -1 tells a missing price from a price of 0, which is a valid expectation
    // here.
    EXPECT_EQ(sent.front().value("paid_message_star_count", std::int64_t{-1}), c.expected) << c.name;
    EXPECT_EQ(sent.front()["text"].value("text", ""), "hello") << c.name;
  }
}

TEST(GroupCallSession, ParticipantsAndMessagesFollowTheUpdatesOfTheCurrentCallOnly) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  rig.apply(updateParticipant(kCall, {.userId = 301, .order = "5"}));
  rig.apply(updateParticipant(kCall, {.chatId = -1009, .order = "9"}));
  rig.apply(updateParticipant(kCall, rig.me()));
  rig.apply(updateParticipant(99, {.userId = 999, .order = "7"}));  // another call
  ASSERT_EQ(session->participants().size(), 3u);
  EXPECT_TRUE(session->participant(QStringLiteral("u301")));
  EXPECT_TRUE(session->participant(QStringLiteral("c-1009")));
  EXPECT_FALSE(session->participant(QStringLiteral("u999")));
  std::vector<std::string> order;
  for (const auto& p : session->sortedParticipants()) order.push_back(p->order);
  // Sorted from the highest order down; \"1\" is the user's own entry. The participant of call 99
  // would have come between \"9\" and \"5\" had it been let in.
  EXPECT_EQ(order, (std::vector<std::string>{"9", "5", "1"}));
  EXPECT_EQ(session->me(), session->participant(QStringLiteral("u100")));
  rig.apply(updateParticipant(kCall, {.userId = 301, .order = ""}));
  EXPECT_FALSE(session->participant(QStringLiteral("u301")));
  EXPECT_EQ(session->participants().size(), 2u);

  // Builds a message in which only the id varies, so the checks below can tell messages apart by
  // id alone.
  const auto message = [](std::int64_t id) {
    return Json{{"@type", "groupCallMessage"},
                {"message_id", id},
                {"sender_id", stand_in::messageSenderUser(301)},
                {"date", 1},
                {"text", stand_in::formattedText("hi")},
                {"paid_message_star_count", 0},
                {"is_from_owner", false},
                {"can_be_deleted", true}};
  };
  for (int id = 1; id <= 3; ++id) {
    rig.apply(Json{{"@type", "updateNewGroupCallMessage"}, {"group_call_id", kCall}, {"message", message(id)}});
  }
  rig.apply(Json{{"@type", "updateNewGroupCallMessage"}, {"group_call_id", 99}, {"message", message(9)}});
  // Messages 1, 2 and 3 were added and 9 went to another call, so removing 1 and 3 leaves just
  // message 2.
  rig.apply(Json{{"@type", "updateGroupCallMessagesDeleted"}, {"group_call_id", kCall}, {"message_ids", {1, 3}}});
  ASSERT_EQ(session->messages().size(), 1u);
  EXPECT_EQ(session->messages().front()->messageId, 2);
}

TEST(GroupCallSession, JoiningTheCurrentVideoChatAgainAsksNothing) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  // Joining may fetch the call any number of times; what matters is that the second join adds
  // nothing to this count.
  const std::size_t fetched = rig.requests("getGroupCall").size();
  EXPECT_EQ(rig.join(), session);
  EXPECT_EQ(rig.requests("getGroupCall").size(), fetched);
  EXPECT_EQ(rig.requests("joinVideoChat").size(), 1u);
}

TEST(GroupCallSession, AConferenceJoinsThroughItsLinkAndKeepsTheCallsLink) {
  GroupCallRig rig;
  rig.setCall({.id = kCall, .inviteLink = "https://t.me/call/abc", .isVideoChat = false});
  auto input = std::make_shared<td_api::InputGroupCallLink>("https://t.me/call/abc");
  const auto session = test::awaitTask(rig.service->joinConference(input), kGroupCallTimeoutMs);
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->joined());
  EXPECT_EQ(session->chatId(), 0);
  // The caller passed only a link, so the id was learned while joining.
  EXPECT_EQ(session->id(), kCall);
  EXPECT_EQ(rig.service->currentGroupCall().value(), session);
  ASSERT_EQ(rig.requests("joinGroupCall").size(), 1u);
  // The session holds the link as a general input type; the cast gives null, and the assertion
  // fails, if it is of another kind.
  const auto* link = dynamic_cast<const td_api::InputGroupCallLink*>(session->conferenceLink().get());
  ASSERT_TRUE(link);
  EXPECT_EQ(link->link, "https://t.me/call/abc");
  EXPECT_TRUE(rig.waitFor([&] { return rig.server.connected(); }));
}

}  // namespace
}  // namespace norvel::calls
