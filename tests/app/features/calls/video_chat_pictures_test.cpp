// Pictures of the video chat screens, written to $NORVEL_PNG_DIR (or png/) to be looked at: the
// screen with no one else, three and two hundred participants, raise-hand mode, the participant
// sheets, the volume dialog, the leave and start choices, the date and time pickers, the
// scheduled sheet with and without its start row, the stream keys with a long address and the
// chat's bar in both states; in every language, both themes, narrow and wide.

#include "video_chat_window.h"

#include "app/features/calls/video_chat_participant_model.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>

namespace norvel::testing {
namespace {

using stand_in::Json;
using test::ParticipantFields;

constexpr QSize kNarrow{380, 520};
constexpr QSize kWide{1200, 800};

std::vector<PictureCase> cases() { return pictureCases(kNarrow, kWide); }

void shoot(VideoChatWindow& w, const PictureCase& item, const char* what) {
  const QImage shot = w->window->grab().toImage();
  renderPng(w->window.get(), item.size, pictureName("video_chat", what, item.language, item.dark, item.size));
  EXPECT_FALSE(shot.isNull()) << what;
}

// The screen stays dark in both themes: its corners are the page's dark colour.
void expectDark(VideoChatWindow& w, const char* what) {
  const QImage shot = w->window->grab().toImage();
  const QColor corner = shot.pixelColor(shot.width() - 4, shot.height() / 2);
  EXPECT_LT(corner.lightnessF(), 0.25) << what;
}

TEST(VideoChatPictures, TheScreenItsSheetsAndDialogs) {
  for (const PictureCase& item : cases()) {
    SCOPED_TRACE(std::string(item.language) + (item.dark ? " dark " : " light ") + std::to_string(item.size.width()));
    VideoChatWindow w({.language = item.language, .dark = item.dark, .size = item.size,
                       .call = {.id = 7, .canBeManaged = true, .participantCount = 1}});
    VideoChatScreen* screen = w.join();
    ASSERT_NE(screen, nullptr);
    ParticipantFields me = w.me();
    me.order = "1";
    w.participant(me);
    shoot(w, item, "alone");
    expectDark(w, "alone");

    w.callUpdate({.canBeManaged = true, .participantCount = 3, .recordDuration = 12});
    w.participant({.userId = VideoChatWindow::kAnn, .audioSourceId = 2001, .isSpeaking = true,
                   .canBeMutedForAllUsers = true, .order = "9"});
    w.participant({.userId = VideoChatWindow::kBob, .audioSourceId = 2002, .isHandRaised = true,
                   .canBeUnmutedForAllUsers = true, .isMutedForAllUsers = true, .order = "8"});
    shoot(w, item, "three");
    w.openSheet(QStringLiteral("u%1").arg(VideoChatWindow::kAnn));
    shoot(w, item, "sheet_speaker");
    w.pickRow(QStringLiteral("volume"));
    shoot(w, item, "volume");
    w->answerDialog(false);
    w.openSheet(QStringLiteral("u%1").arg(VideoChatWindow::kBob));
    shoot(w, item, "sheet_hand");
    w->dismiss();
    w.openSheet(QStringLiteral("u%1").arg(VideoChatWindow::kMe));
    shoot(w, item, "sheet_own");
    w->dismiss();
    screen->leaveButton()->click();
    w->settle();
    shoot(w, item, "leave_choice");
    w->dismiss();

    me.isMutedForAllUsers = true;
    me.canUnmuteSelf = false;
    w.participant(me);
    shoot(w, item, "raise_hand");
    w.callUpdate({.canBeManaged = true, .participantCount = 203});
    for (int i = 0; i < 200; ++i) {
      test::StandInAccounts::apply(*w->account, stand_in::updateUser(stand_in::user(
                                                    {.id = 1000 + i, .firstName = "Listener number " + std::to_string(i)})));
      test::StandInAccounts::apply(*w->account,
                                   test::updateParticipant(7, {.userId = 1000 + i, .audioSourceId = 3000 + i,
                                                               .isSpeaking = i % 9 == 0, .isHandRaised = i % 13 == 0,
                                                               .isMutedForAllUsers = i % 4 == 1,
                                                               .order = std::to_string(500 - i)}));
    }
    w->settle();
    EXPECT_EQ(screen->participants().rowCount(), 203);
    shoot(w, item, "two_hundred");
    for (QWidget* button : {static_cast<QWidget*>(screen->speakerButton()), static_cast<QWidget*>(screen->micButton()),
                            static_cast<QWidget*>(screen->leaveButton())}) {
      EXPECT_TRUE(screen->rect().contains(button->geometry())) << "the controls fit";
      EXPECT_GE(button->width(), 60);
    }
    // A long title is cut at the edge.
    w.callUpdate({.title = "The weekly reading club of the neighbourhood library, chapter twelve and thirteen",
                  .canBeManaged = true, .participantCount = 203});
    shoot(w, item, "long_title");
    w.service->detach();
  }
}

TEST(VideoChatPictures, TheStartTheSchedulingAndTheStreamKeys) {
  for (const PictureCase& item : cases()) {
    SCOPED_TRACE(std::string(item.language) + (item.dark ? " dark " : " light ") + std::to_string(item.size.width()));
    VideoChatWindow w({.language = item.language, .dark = item.dark, .size = item.size,
                       .script = [](stand_in::TdStandIn& standIn) {
                         standIn.on("createVideoChat").answer({{"@type", "groupCallId"}, {"id", 7}});
                         standIn.on("getVideoChatRtmpUrl")
                             .answer({{"@type", "rtmpUrl"},
                                      {"url", "rtmps://dc4-1.rtmp.t.me/s/live-stream-ingest-point/region-central-asia-4/"},
                                      {"stream_key", "1234567890:AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-live"}});
                       }});
    w->run(startVideoChat(w.page, w->account, w.group()));
    shoot(w, item, "start_choice");
    w.pickOption(1);
    shoot(w, item, "date_picker");
    w->answerDialog(true);
    shoot(w, item, "time_picker");
    w->answerDialog(false);
    w->run(showRtmpSheet(w.page, w->account, VideoChatWindow::kGroup));
    shoot(w, item, "stream_keys");
    w->dismiss();
    for (bool manager : {true, false}) {
      VideoChatWindow::setCall({.id = 9, .scheduledStartDate = w->td.clock.wallMs() / 1000 + 26 * 3600,
                                .canBeManaged = manager});
      w->run(openVideoChat(w.page, w->account, VideoChatWindow::kGroup, 9));
      shoot(w, item, manager ? "scheduled_manager" : "scheduled_member");
      w->dismiss();
    }
    // The chat's bar, out of and in the call.
    auto* bar = new VideoChatBar(*w->container, VideoChatWindow::kGroup, w.page);
    test::StandInAccounts::apply(*w->account, {{"@type", "updateChatVideoChat"}, {"chat_id", VideoChatWindow::kGroup},
                                               {"video_chat", {{"@type", "videoChat"}, {"group_call_id", 7},
                                                               {"has_participants", true},
                                                               {"default_participant_id", nullptr}}}});
    bar->setGeometry(0, 0, item.size.width(), bar->sizeHint().height());
    bar->show();
    w->settle();
    shoot(w, item, "bar_join");
    ASSERT_NE(w.join(), nullptr);
    EXPECT_TRUE(Navigator::close(w.screen()));
    w->settle();
    EXPECT_TRUE(bar->inCall());
    shoot(w, item, "bar_return");
    w.service->detach();
  }
}

}  // namespace
}  // namespace norvel::testing
