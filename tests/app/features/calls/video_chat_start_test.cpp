// Starting, scheduling and opening a chat's video chat, its stream keys, the volume dialog and
// the chat's video chat bar while the user is not in the call, and joining a conference by its
// link, on a stand-in account.

#include "app/features/calls/conference_calls.h"
#include "app/features/chat/call_options.h"
#include "app/widgets/settings_row.h"
#include "support/log_capture.h"
#include "video_chat_window.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace std::chrono_literals;
using stand_in::Json;

// Builds a complete TDLib groupCall for a video chat that is active but not joined and has no
// title. A scheduledStart of 0 means the call is not waiting for a start time. The id has to equal
// the one the test passes to openVideoChat.
Json groupCall(std::int64_t id, std::int64_t scheduledStart = 0, bool canBeManaged = false, bool notify = false) {
  return Json{{"@type", "groupCall"},
              {"id", id},
              {"unique_id", "1"},
              {"title", ""},
              {"invite_link", ""},
              {"paid_message_star_count", 0},
              {"scheduled_start_date", scheduledStart},
              {"enabled_start_notification", notify},
              {"is_active", true},
              {"is_video_chat", true},
              {"is_live_story", false},
              {"is_rtmp_stream", false},
              {"is_joined", false},
              {"need_rejoin", false},
              {"is_owned", false},
              {"can_be_managed", canBeManaged},
              {"participant_count", 0},
              {"has_hidden_listeners", false},
              {"loaded_all_participants", false},
              {"recent_speakers", Json::array()},
              {"is_my_video_enabled", false},
              {"is_my_video_paused", false},
              {"can_enable_video", false},
              {"mute_new_participants", false},
              {"can_toggle_mute_new_participants", false},
              {"can_send_messages", true},
              {"are_messages_allowed", true},
              {"can_toggle_are_messages_allowed", false},
              {"can_delete_messages", false},
              {"record_duration", 0},
              {"is_video_recorded", false},
              {"duration", 0}};
}

// The pair that both getVideoChatRtmpUrl and replaceVideoChatRtmpUrl are answered with in these
// tests.
Json rtmpUrl(const std::string& url, const std::string& key) {
  return Json{{"@type", "rtmpUrl"}, {"url", url}, {"stream_key", key}};
}

// Answers with id 7, the default call id of VideoChatWindow, so a follow-up request for the
// created call meets the getGroupCall answer that the window installs.
void answerCreate(stand_in::TdStandIn& standIn) {
  standIn.on("createVideoChat").answer({{"@type", "groupCallId"}, {"id", 7}});
}

TEST(VideoChatStart, AStreamIsCreatedWithoutAStartAndShowsItsKeys) {
  VideoChatWindow w({.script = [](stand_in::TdStandIn& standIn) {
    answerCreate(standIn);
    standIn.on("getVideoChatRtmpUrl").answer(rtmpUrl("rtmps://dc4-1.rtmp.example/s/", "1234:abcd"));
  }});
  // The flow suspends while its dialog is open and run returns to the test, which then plays the
  // user. The same pattern holds for the other flows here.
  w->run(startVideoChat(w.page, w->account, w.group()));
  // The first line of the dialog's text is its title.
  EXPECT_EQ(w->dialogText().section(u'\n', 0, 0), ScreenWindow::t(u"video_chat_start"));
  // Option 2 is the stream; option 1, used by the scheduling test below, is a scheduled start.
  w.pickOption(2);
  const Json create = w->last("createVideoChat");
  EXPECT_EQ(create["chat_id"], VideoChatWindow::kGroup);
  EXPECT_EQ(create["start_date"], 0);
  EXPECT_EQ(create["is_rtmp_stream"], true);
  EXPECT_EQ(create["title"], "");
  // The keys are requested by chat, not by the call id 7 that createVideoChat returned.
  EXPECT_EQ(w->last("getVideoChatRtmpUrl")["chat_id"], VideoChatWindow::kGroup);
  auto* key = ScreenWindow::childOf<CopyValueRow>(w->topModal(), QStringLiteral("rtmp_key"));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->value(), "1234:abcd");
  EXPECT_EQ(w->sent("joinVideoChat"), 0u) << "a stream is fed by the broadcasting software";
}

// Both starts run in one window and the request counts add up across them. The zero after the
// dismissal is therefore what ties the single createVideoChat further down to the second start.
TEST(VideoChatStart, ADismissedChoiceOrAFailedCreationEndsTheStart) {
  VideoChatWindow w(
      {.script = [](stand_in::TdStandIn& standIn) { standIn.on("createVideoChat").fail(400, "CHAT_ADMIN_REQUIRED"); }});
  w->run(startVideoChat(w.page, w->account, w.group()));
  w->dismiss();
  EXPECT_EQ(w->sent("createVideoChat"), 0u);
  w->run(startVideoChat(w.page, w->account, w.group()));
  w.pickOption(2);
  EXPECT_EQ(w->sent("createVideoChat"), 1u);
  // A failed creation must end the flow before the key sheet, as there is no stream to show keys
  // for.
  EXPECT_EQ(w->sent("getVideoChatRtmpUrl"), 0u);
  EXPECT_FALSE(w->toast().isEmpty()) << "the failure is shown";
}

// The start of a scheduled chat is picked in whole minutes; one not more than 15 s after the
// pickers opened becomes a minute after that.
TEST(VideoChatStart, AStartTooSoonOrPastBecomesAMinuteAfterThePickersOpened) {
  // One time to pick, as an offset from the opening of the pickers, and whether it survives as the
  // start date.
  struct Case {
    const char* what;
    std::int64_t pickedAfterSeconds;  // from the opening, before the cut to minutes
    // True when start_date must be the picked minute itself, false when it must be the opening
    // time plus 60 s.
    bool sameAsPicked;
  };
  // With the opening at second 50, ten seconds ahead is exactly the next whole minute, 10 s away
  // and so too soon. Two minutes past is cut to 170 s before the opening. Three hours ahead loses
  // its 50 s and stays 10750 s away, so it is kept, as is six days.
  const std::vector<Case> cases{
      {"ten seconds ahead", 10, false},
      {"two minutes past", -120, false},
      {"three hours ahead", 3 * 3600, true},
      {"six days ahead", 6 * 24 * 3600, true},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    VideoChatWindow w({.script = answerCreate});
    // 50 s into a minute, so the next whole minute is 10 s ahead.
    w->advance(30s);
    const std::int64_t openedMs = w->td.clock.wallMs();
    ASSERT_EQ(openedMs / 1000 % 60, 50);
    w->run(startVideoChat(w.page, w->account, w.group()));
    w.pickOption(1);
    auto* calendar = w->topModal()->findChild<QCalendarWidget*>(QStringLiteral("date_calendar"));
    ASSERT_NE(calendar, nullptr);
    // Converted to local time, as are the other dates here, because the calendar and the time
    // field work with local dates and times.
    const QDateTime opened = QDateTime::fromMSecsSinceEpoch(openedMs);
    EXPECT_EQ(calendar->minimumDate(), opened.date());
    // Seven days is the furthest date offered, so the six day case stays selectable.
    EXPECT_EQ(calendar->maximumDate(), opened.addDays(7).date());
    const QDateTime wanted = QDateTime::fromMSecsSinceEpoch(openedMs + item.pickedAfterSeconds * 1000);
    // The date is taken from the wanted moment and not from the opening, since an offset of hours
    // may cross midnight.
    calendar->setSelectedDate(wanted.date());
    // Accepting the date brings up a second dialog for the time, so topModal has to be asked
    // again; the calendar pointer belongs to the first dialog.
    w->answerDialog(true);
    auto* time = w->topModal()->findChild<QTimeEdit*>(QStringLiteral("start_time"));
    ASSERT_NE(time, nullptr);
    // The time field is prefilled with one hour after the opening, cut to the minute, whatever the
    // case goes on to pick.
    const QTime inAnHour = opened.addSecs(3600).time();
    EXPECT_EQ(time->time(), QTime(inAnHour.hour(), inAnHour.minute()));
    time->setTime(QTime(wanted.time().hour(), wanted.time().minute()));
    w->answerDialog(true);
    // Rebuilt from the date and the whole minute, which is what the two pickers hold, so its
    // seconds are 0 and it can be compared with start_date exactly.
    const QDateTime picked(wanted.date(), QTime(wanted.time().hour(), wanted.time().minute()));
    const std::int64_t expected = item.sameAsPicked ? picked.toSecsSinceEpoch() : openedMs / 1000 + 60;
    EXPECT_EQ(w->last("createVideoChat")["start_date"], expected);
    EXPECT_EQ(w->last("createVideoChat")["is_rtmp_stream"], false);
    EXPECT_EQ(w->sent("getGroupCall"), 0u) << "a scheduled chat is only opened later";
  }
}

TEST(VideoChatStart, OnlyTheCreatorAndAdministratorsWithTheRightMayManage) {
  // The two administrators differ in can_manage_video_chats alone, so a different answer for them
  // can come from nothing else.
  const Json rights = {{"@type", "chatAdministratorRights"}, {"can_manage_video_chats", false}};
  Json withRight = rights;
  withRight["can_manage_video_chats"] = true;
  struct Case {
    const char* what;
    Json status;
    bool may;
  };
  const std::vector<Case> cases{
      {"administrator without the right",
       {{"@type", "chatMemberStatusAdministrator"}, {"custom_title", ""}, {"can_be_edited", false}, {"rights", rights}},
       false},
      {"administrator with the right",
       {{"@type", "chatMemberStatusAdministrator"},
        {"custom_title", ""},
        {"can_be_edited", false},
        {"rights", withRight}},
       true},
      {"member", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}, false},
      {"creator",
       {{"@type", "chatMemberStatusCreator"}, {"custom_title", ""}, {"is_anonymous", false}, {"is_member", true}},
       true},
  };
  for (const Case& item : cases) {
    // The status reaches the account through the updateBasicGroup applied in the window's
    // constructor, hence a new window for each case.
    VideoChatWindow w({.status = item.status});
    EXPECT_EQ(canManageVideoChats(*w->account, *w.group()), item.may) << item.what;
  }
}

TEST(VideoChatStart, TheScheduledSheetStartsOrSwitchesTheNotificationButNeverJoins) {
  // One viewer of the scheduled sheet, the row they tap and the request that must follow.
  struct Case {
    const char* what;
    bool manager;
    bool notify;
    const char* pick;  // nothing: dismissed
    // The one request expected, sent exactly once; null when neither may be sent.
    const char* request;
  };
  const std::vector<Case> cases{
      {"a manager starts it", true, false, "start", "startScheduledVideoChat"},
      {"a member asks to be told", false, false, "notify", "toggleVideoChatEnabledStartNotification"},
      {"a member stops being told", false, true, "notify", "toggleVideoChatEnabledStartNotification"},
      {"dismissed", true, false, nullptr, nullptr},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    const std::int64_t start = 1'700'000'000 + 2 * 3600;
    // Captures item and start by reference. Both are declared before the window and so outlive it
    // and the script it holds.
    VideoChatWindow w({.script = [&](stand_in::TdStandIn& standIn) {
      standIn.on("getGroupCall").answer(groupCall(7, start, item.manager, item.notify));
      standIn.on("startScheduledVideoChat").answer({{"@type", "ok"}});
      standIn.on("toggleVideoChatEnabledStartNotification").answer({{"@type", "ok"}});
    }});
    // Call id 7 matches the id in the scripted groupCall, whose later start date makes this open
    // the sheet instead of joining.
    w->run(openVideoChat(w.page, w->account, VideoChatWindow::kGroup, 7));
    QWidget* sheet = w->topModal();
    ASSERT_NE(sheet, nullptr);
    // The start button depends on can_be_managed, while the notify row checked below is there for
    // managers and members alike.
    EXPECT_EQ(ScreenWindow::childOf<QAbstractButton>(sheet, QStringLiteral("start")) != nullptr, item.manager);
    auto* info = ScreenWindow::childOf<SettingsRow>(sheet, QStringLiteral("scheduled_info"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->title(), ScreenWindow::t(u"video_chat")) << "a call without a title";
    EXPECT_TRUE(info->subtitle().startsWith(QStringLiteral("Starts "))) << info->subtitle().toStdString();
    auto* notify = ScreenWindow::childOf<SettingsRow>(sheet, QStringLiteral("notify"));
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->isOn(), item.notify);
    if (item.pick) {
      w.pickRow(QString::fromLatin1(item.pick));
    } else {
      w->dismiss();
    }
    // Both requests are counted in each case, so a tap that sent the other request as well, or a
    // dismissal that sent either, would fail.
    for (const char* request : {"startScheduledVideoChat", "toggleVideoChatEnabledStartNotification"}) {
      const bool wanted = item.request && std::string(item.request) == request;
      EXPECT_EQ(w->sent(request), wanted ? 1u : 0u) << request;
    }
    if (item.request && std::string(item.request) == "toggleVideoChatEnabledStartNotification") {
      // The request carries the new state, the opposite of the one shown: a row that is off sends
      // true, one that is on sends false.
      EXPECT_EQ(w->last(item.request)["enabled_start_notification"], !item.notify);
    }
    EXPECT_EQ(w->sent("joinVideoChat"), 0u);
    EXPECT_EQ(w->topModal(), nullptr);
  }
}

// The stream key is a secret: shown in the sheet, on the clipboard only after a tap, never in
// the log; each revoke shows the newest pair, a failed one keeps the last.
TEST(VideoChatStart, RevokingTwiceShowsAndCopiesTheNewestKey) {
  // Capturing starts before the window exists, so whatever is logged while it is set up and the
  // keys are loaded is searched too.
  test::LogCapture log;
  VideoChatWindow w({.script = [](stand_in::TdStandIn& standIn) {
    // The first pair comes from the get request. The two replacement pairs are handed out in
    // order, and once() keeps the last from being repeated, which leaves the third revoke without
    // an answer.
    standIn.on("getVideoChatRtmpUrl").answer(rtmpUrl("rtmps://one.example/s/", "key-one"));
    standIn.on("replaceVideoChatRtmpUrl")
        .answer(rtmpUrl("rtmps://two.example/s/", "key-two"))
        .answer(rtmpUrl("rtmps://three.example/s/", "key-three"))
        .once();
  }});
  // A known text makes a copy on opening visible, whatever the clipboard held before.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  w->run(showRtmpSheet(w.page, w->account, VideoChatWindow::kGroup));
  QWidget* sheet = w->topModal();
  ASSERT_NE(sheet, nullptr);
  // The row pointers are kept across the revokes, so the sheet has to update its rows in place.
  // Rebuilding them would leave these pointers dangling.
  auto* address = ScreenWindow::childOf<CopyValueRow>(sheet, QStringLiteral("rtmp_url"));
  auto* key = ScreenWindow::childOf<CopyValueRow>(sheet, QStringLiteral("rtmp_key"));
  ASSERT_TRUE(address && key);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "nothing copied before a tap";
  w.pickRow(QStringLiteral("rtmp_revoke"));
  w.pickRow(QStringLiteral("rtmp_revoke"));
  EXPECT_EQ(address->value(), "rtmps://three.example/s/");
  EXPECT_EQ(key->value(), "key-three");
  w->tap(key);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "key-three");
  EXPECT_EQ(w->toast(), ScreenWindow::t(u"copied"));
  w->tap(address);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "rtmps://three.example/s/");
  // The third revoke fails: the sheet keeps the last pair.
  w.pickRow(QStringLiteral("rtmp_revoke"));
  // Shows that the third request really went out, so the unchanged key below is the result of a
  // failure and not of a tap that did nothing.
  EXPECT_EQ(w->sent("replaceVideoChatRtmpUrl"), 3u);
  EXPECT_EQ(key->value(), "key-three");
  // Hosts are searched for besides the keys, so the address must stay out of the log as well.
  for (const char* secret : {"key-one", "key-two", "key-three", "one.example", "three.example"}) {
    EXPECT_FALSE(log.contains(secret)) << secret;
  }
}

TEST(VideoChatStart, ALongAddressShowsOnTwoLinesCutWithAnEllipsis) {
  // 337 characters in all, far more than two lines hold at the window's default width of 380.
  const std::string address = "rtmps://dc4-1.rtmp.example.org:443/s/" + std::string(300, 'x');
  VideoChatWindow w({.script = [&](stand_in::TdStandIn& standIn) {
    standIn.on("getVideoChatRtmpUrl").answer(rtmpUrl(address, "k"));
  }});
  w->run(showRtmpSheet(w.page, w->account, VideoChatWindow::kGroup));
  auto* row = ScreenWindow::childOf<CopyValueRow>(w->topModal(), QStringLiteral("rtmp_url"));
  ASSERT_NE(row, nullptr);
  // shownLines gives the text as drawn, while value keeps the full string. The first line must be
  // an unaltered beginning of the address, with the ellipsis at the end of the second.
  const QStringList lines = row->shownLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(address.starts_with(lines[0].toStdString()));
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
  EXPECT_EQ(row->value().toStdString(), address) << "the copy takes the whole address";
}

// A pasted link TDLib refuses: the refusal is shown, the call service publishes no call and no
// page opens; the same link accepted publishes the joined session.
TEST(ConferenceJoin, ALinkTdlibRefusesShowsTheErrorAndOpensNothing) {
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "accepted");
    VideoChatWindow w({.script = [refused](stand_in::TdStandIn& standIn) {
      // The accepted case keeps the media server's own joinGroupCall handler, installed before
      // this script runs, so the join goes through.
      if (!refused) return;
      // Taken from the media server, which would answer the join itself.
      standIn.handle("joinGroupCall", [](int, const Json&) -> std::optional<Json> { return std::nullopt; });
      standIn.on("joinGroupCall").fail(400, "INVITE_HASH_EXPIRED");
    }});
    // Taken after the window has pushed its own page, so any page the join opens would raise it.
    const int depth = w->navigator->depth();
    w->run(joinConferenceByLink(w.page));
    w->answerPrompt(QStringLiteral("https://t.me/call/AbCdEf"));
    // The two outcomes need different signals: a refusal publishes nothing, so the request itself
    // is awaited, while an accepted join is awaited until its session is published.
    ASSERT_TRUE(w.waitFor(
        [&] { return refused ? w->sent("joinGroupCall") == 1 : w.service->currentGroupCall().value() != nullptr; }));
    // Gives the refusal time to show its toast, and a page or request that should not come time to
    // appear, before the checks below.
    w->settle();
    const Json sent = w->last("joinGroupCall");
    EXPECT_EQ(sent["input_group_call"]["@type"], "inputGroupCallLink");
    EXPECT_EQ(sent["input_group_call"]["link"], "https://t.me/call/AbCdEf");
    if (refused) {
      EXPECT_FALSE(w->toast().isEmpty()) << "the refusal is shown";
      EXPECT_EQ(w.service->currentGroupCall().value(), nullptr);
      EXPECT_EQ(w->navigator->depth(), depth);
      EXPECT_EQ(w->sent("getGroupCall"), 0u);
    } else {
      // A conference belongs to no chat, so its session has chat id 0, unlike the group's video
      // chat.
      EXPECT_EQ(w.service->currentGroupCall().value()->chatId(), 0) << "a conference";
    }
  }
}

TEST(VideoChatVolume, TheDialogOpensAtTheLevelWithinItsRangeAndSavesTheSlider) {
  // A level as passed to pickVolume, the slider position it must open at and the percentage shown
  // there.
  struct Case {
    std::int64_t level;
    int opensAt;
    const char* label;
  };
  // 10000 is 100%, so the label is the level divided by 100. Level 0 opens at the normal 10000,
  // 25000 is held to the maximum of 20000, 7300 is kept, and 1, the minimum, shows as 0%.
  const std::vector<Case> cases{{0, 10000, "100%"}, {25000, 20000, "200%"}, {7300, 7300, "73%"}, {1, 1, "0%"}};
  for (const Case& item : cases) {
    SCOPED_TRACE(item.level);
    VideoChatWindow w;
    // Shared with the coroutine, which writes the result after run has returned.
    auto chosen = std::make_shared<std::optional<int>>();
    // The lambda takes parameters instead of captures because its closure is gone once this
    // statement ends, while the coroutine is still suspended on the dialog. Parameters are copied
    // into the coroutine's own frame and stay valid.
    w->run([](QWidget* page, std::int64_t level, std::shared_ptr<std::optional<int>> out) -> QCoro::Task<void> {
      auto picking = pickVolume(page, level);
      *out = co_await picking;
    }(w.page, item.level, chosen));
    QWidget* dialog = w->topModal();
    ASSERT_NE(dialog, nullptr);
    auto* slider = dialog->findChild<QSlider*>(QStringLiteral("volume_slider"));
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("volume_label"));
    ASSERT_TRUE(slider && label);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 20000);
    EXPECT_EQ(slider->value(), item.opensAt);
    EXPECT_EQ(label->text(), item.label);
    w->answerDialog(true);
    // Accepting without a move returns the slider's position, not the level passed in, so level 0
    // comes back as 10000.
    EXPECT_EQ(*chosen, item.opensAt);
  }
  // A move lands on a step of the forty, and cancelling gives nothing.
  VideoChatWindow w;
  // Starts at 5 so that the empty result after cancelling must have been written by the flow.
  auto chosen = std::make_shared<std::optional<int>>(5);
  w->run([](QWidget* page, std::shared_ptr<std::optional<int>> out) -> QCoro::Task<void> {
    auto picking = pickVolume(page, 10000);
    *out = co_await picking;
  }(w.page, chosen));
  auto* slider = w->topModal()->findChild<QSlider*>(QStringLiteral("volume_slider"));
  ASSERT_NE(slider, nullptr);
  // Moves the slider as an arrow key would. One step is 20000 / 40 = 500, which takes 10000 to
  // 10500 and the label to 105%.
  slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(slider->value(), 10500);
  EXPECT_EQ(w->topModal()->findChild<QLabel*>(QStringLiteral("volume_label"))->text(), "105%");
  w->answerDialog(false);
  // The slider had already moved to 10500, and cancelling must discard that too.
  EXPECT_EQ(*chosen, std::nullopt);
}

}  // namespace
}  // namespace norvel::testing
