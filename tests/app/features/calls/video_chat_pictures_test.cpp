// Pictures of the video chat screens, written to $NORVEL_PNG_DIR (or png/) to be looked at: the
// screen with no one else, three and two hundred participants, raise-hand mode, the participant
// sheets, the volume dialog, the leave and start choices, the date and time pickers, the
// scheduled sheet with and without its start row, the stream keys with a long address, the
// chat's bar in both states, the call's menu (manager, member, conference) and its messages
// panel (empty, thirty messages, the price hint, messages off, the message sheet); in every
// language, both themes, narrow and wide.

#include "app/features/calls/video_chat_menu.h"
#include "app/features/calls/video_chat_messages.h"
#include "app/features/calls/video_chat_participant_model.h"
#include "group_call_fixture.h"
#include "video_chat_window.h"

#include <QCalendarWidget>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using stand_in::Json;
using test::ParticipantFields;

// The sizes decide more than the look: the menu and control checks below are made against these
// widths and heights, so a smaller kNarrow makes them stricter.
constexpr QSize kNarrow{380, 520};
constexpr QSize kWide{1200, 800};

std::vector<PictureCase> cases() { return pictureCases(kNarrow, kWide); }

// The file name is made of `what`, the language, the theme and the size, so `what` has to differ
// between the shots of one case, or two pictures share a name.
void shoot(VideoChatWindow& w, const PictureCase& item, const char* what) {
  const QImage shot =
      renderPng(w->window.get(), item.size, pictureName("video_chat", what, item.language, item.dark, item.size));
  // A picture that could not be made is reported without ending the test, so the remaining steps
  // still run.
  EXPECT_FALSE(shot.isNull()) << what;
}

// The window with the call's menu, a window of its own, drawn where it opened.
void shootMenu(VideoChatWindow& w, const PictureCase& item, const char* what, QMenu* menu) {
  // Grabbing the window leaves out the menu, which is a separate top-level window, so the two are
  // grabbed apart and joined here.
  QImage shot = w->window->grab().toImage();
  {
    // Where it opens: under the menu button, right edges aligned (the offscreen screen is narrower
    // than a wide window, and keeps popups inside itself).
    const QWidget* button = menu->parentWidget();
    // The button's bottom right corner in window coordinates. The menu's left edge is this x less
    // the menu's width, but not below 0: a corner at 360 with a menu 300 wide gives 60, with one
    // 400 wide it gives 0 instead of -40.
    const QPoint corner = button->mapTo(w->window.get(), QPoint(button->width(), button->height()));
    // The painter lives in its own block so that it has finished with the image before the image
    // is saved.
    QPainter p(&shot);
    p.drawPixmap(QPoint(std::max(0, corner.x() - menu->width()), corner.y()), menu->grab());
  }
  // An unset and an empty variable are treated alike: the pictures then go to png/ under the
  // current directory.
  QString dir = qEnvironmentVariable("NORVEL_PNG_DIR");
  if (dir.isEmpty()) dir = QDir::current().filePath(QStringLiteral("png"));
  QDir().mkpath(dir);
  shot.save(QDir(dir).filePath(pictureName("video_chat", what, item.language, item.dark, item.size) +
                               QStringLiteral(".png")));
}

// The call as TDLib describes it with the rights `rights`.
Json callWith(const test::GroupCallFields& fields, const calls_fixture::Rights& rights) {
  // The rights are written over whatever groupCallJson() put under these keys, so rights given in
  // `fields` do not count. All keys are written, also for rights left at their default, so an
  // update replaces the whole set and nothing carries over from the one before.
  Json call = test::groupCallJson(fields);
  call["is_owned"] = rights.owned;
  call["can_be_managed"] = rights.manage;
  call["can_toggle_are_messages_allowed"] = rights.toggleMessages;
  call["are_messages_allowed"] = rights.messagesAllowed;
  call["can_toggle_mute_new_participants"] = rights.toggleMute;
  call["mute_new_participants"] = rights.muteNew;
  call["can_send_messages"] = rights.send;
  call["can_delete_messages"] = rights.deleteAll;
  call["record_duration"] = rights.recording;
  call["paid_message_star_count"] = rights.price;
  return call;
}

// Opens the menu from its button; every entry's text fits its width.
QMenu* openMenu(VideoChatWindow& w, VideoChatScreen* screen) {
  // The entries can only be measured once the menu is laid out, hence the settle between the click
  // and the reading.
  screen->menu()->menuButton()->click();
  w->settle();
  QMenu* menu = screen->menu()->openMenu();
  EXPECT_NE(menu, nullptr);
  // A function that returns a value cannot use ASSERT_NE, so the failure is recorded above and
  // null goes back to the caller, who skips the menu's steps.
  if (menu == nullptr) return nullptr;
  for (QAction* action : menu->actions()) {
    const int text = menu->fontMetrics().horizontalAdvance(action->text());
    // Each entry must be at least 24 pixels wider than its text: a text of 200 pixels needs an
    // entry of 224. Translations differ in length, so this is checked in every case.
    EXPECT_LE(text + 24, menu->actionGeometry(action).width()) << action->text().toStdString();
  }
  EXPECT_LE(menu->width(), w->window->width()) << "the menu fits the window";
  return menu;
}

// The screen stays dark in both themes: its corners are the page's dark colour.
void expectDark(VideoChatWindow& w, const char* what) {
  // Looks at a single pixel, 4 from the right edge at half height. Lightness runs from 0 to 1, so
  // a light page would be well above the limit.
  const QImage shot = w->window->grab().toImage();
  const QColor corner = shot.pixelColor(shot.width() - 4, shot.height() / 2);
  EXPECT_LT(corner.lightnessF(), 0.25) << what;
}

// One window goes through all the states of a case, and each picture shows what the steps before
// it built up. A sheet or dialog has to be closed before the next one is opened, or it would be in
// the next picture too.
TEST(VideoChatPictures, TheScreenItsSheetsAndDialogs) {
  for (const PictureCase& item : cases()) {
    SCOPED_TRACE(std::string(item.language) + (item.dark ? " dark " : " light ") + std::to_string(item.size.width()));
    VideoChatWindow w({.language = item.language,
                       .dark = item.dark,
                       .size = item.size,
                       .call = {.id = 7, .canBeManaged = true, .participantCount = 1}});
    VideoChatScreen* screen = w.join();
    ASSERT_NE(screen, nullptr);
    // This copy is changed and sent again later on, so the values set here, such as the order,
    // also hold for the raise-hand pictures.
    ParticipantFields me = w.me();
    me.order = "1";
    w.participant(me);
    shoot(w, item, "alone");
    expectDark(w, "alone");

    // Fields left out of the braces fall back to their defaults, so canBeManaged is repeated in
    // each update; without it the user would stop being a manager halfway through the pictures.
    w.callUpdate({.canBeManaged = true, .participantCount = 3, .recordDuration = 12});
    w.participant({.userId = VideoChatWindow::kAnn,
                   .audioSourceId = 2001,
                   .isSpeaking = true,
                   .canBeMutedForAllUsers = true,
                   .order = "9"});
    w.participant({.userId = VideoChatWindow::kBob,
                   .audioSourceId = 2002,
                   .isHandRaised = true,
                   .canBeUnmutedForAllUsers = true,
                   .isMutedForAllUsers = true,
                   .order = "8"});
    shoot(w, item, "three");
    // The sheet is opened by the row's key in the participant model, "u" and the user id.
    w.openSheet(QStringLiteral("u%1").arg(VideoChatWindow::kAnn));
    shoot(w, item, "sheet_speaker");
    w.pickRow(QStringLiteral("volume"));
    shoot(w, item, "volume");
    // Cancelled, so the volume stays as it is and Bob's sheet can be opened next.
    w->answerDialog(false);
    w.openSheet(QStringLiteral("u%1").arg(VideoChatWindow::kBob));
    shoot(w, item, "sheet_hand");
    w->dismiss();
    w.openSheet(QStringLiteral("u%1").arg(VideoChatWindow::kMe));
    shoot(w, item, "sheet_own");
    w->dismiss();
    // The user manages this call, so the button asks first. The question is dismissed and not
    // answered, which keeps the call alive for the pictures that follow.
    screen->leaveButton()->click();
    w->settle();
    shoot(w, item, "leave_choice");
    w->dismiss();

    // Both flags together bring the raise-hand mode: muted by others and not allowed to unmute. It
    // stays on for the rest of the case.
    me.isMutedForAllUsers = true;
    me.canUnmuteSelf = false;
    w.participant(me);
    shoot(w, item, "raise_hand");
    w.callUpdate({.canBeManaged = true, .participantCount = 203});
    // The orders run from "500" down to "301". As text they lie between Bob's "8" and the user's
    // own "1", so Ann and Bob stay on top and the own row stays last. The remainders mix the
    // states: listener 0 speaks with a raised hand, listener 9 speaks while muted, listener 13 is
    // muted with a raised hand.
    for (int i = 0; i < 200; ++i) {
      // The user comes before the participant, so the name is already known when the row appears.
      test::StandInAccounts::apply(
          *w->account,
          stand_in::updateUser(stand_in::user({.id = 1000 + i, .firstName = "Listener number " + std::to_string(i)})));
      test::StandInAccounts::apply(*w->account, test::updateParticipant(7, {.userId = 1000 + i,
                                                                            .audioSourceId = 3000 + i,
                                                                            .isSpeaking = i % 9 == 0,
                                                                            .isHandRaised = i % 13 == 0,
                                                                            .isMutedForAllUsers = i % 4 == 1,
                                                                            .order = std::to_string(500 - i)}));
    }
    // One settle for all two hundred listeners, after the last update.
    w->settle();
    // The user, Ann, Bob and the 200 listeners.
    EXPECT_EQ(screen->participants().rowCount(), 203);
    shoot(w, item, "two_hundred");
    // The casts give the braced list one element type. The controls are measured here, in the
    // fullest state of the screen, in both sizes and all languages.
    for (QWidget* button : {static_cast<QWidget*>(screen->speakerButton()), static_cast<QWidget*>(screen->micButton()),
                            static_cast<QWidget*>(screen->leaveButton())}) {
      EXPECT_TRUE(screen->rect().contains(button->geometry())) << "the controls fit";
      EXPECT_GE(button->width(), 60);
    }
    // A long title is cut at the edge.
    w.callUpdate({.title = "The weekly reading club of the neighbourhood library, chapter twelve and thirteen",
                  .canBeManaged = true,
                  .participantCount = 203});
    shoot(w, item, "long_title");
    w.service->detach();
  }
}

// Goes through the start flow, the stream keys, two scheduled calls and the chat's bar in one
// window. Nothing is joined until the bar's second picture, so the bar can first be drawn as an
// invitation.
TEST(VideoChatPictures, TheStartTheSchedulingAndTheStreamKeys) {
  for (const PictureCase& item : cases()) {
    SCOPED_TRACE(std::string(item.language) + (item.dark ? " dark " : " light ") + std::to_string(item.size.width()));
    VideoChatWindow w(
        {.language = item.language, .dark = item.dark, .size = item.size, .script = [](stand_in::TdStandIn& standIn) {
           // The answers are set before the window is used, because the flows below wait for them.
           standIn.on("createVideoChat").answer({{"@type", "groupCallId"}, {"id", 7}});
           standIn.on("getVideoChatRtmpUrl")
               .answer({{"@type", "rtmpUrl"},
                        {"url", "rtmps://dc4-1.rtmp.t.me/s/live-stream-ingest-point/region-central-asia-4/"},
                        {"stream_key", "1234567890:AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-live"}});
         }});
    // The run comes back while the choice is still open, which is what allows it to be drawn.
    // Option 1 leads to the date picker, accepting that leads to the time picker, and cancelling
    // there ends the flow before the next sheet opens.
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
      // 26 hours after the test's clock, in seconds: 26 * 3600 = 93600. That is more than a day,
      // so the start always falls on a later date than the current one. The call has the id 9,
      // apart from call 7 that the bar is about.
      VideoChatWindow::setCall(
          {.id = 9, .scheduledStartDate = w->td.clock.wallMs() / 1000 + 26 * 3600, .canBeManaged = manager});
      w->run(openVideoChat(w.page, w->account, VideoChatWindow::kGroup, 9));
      shoot(w, item, manager ? "scheduled_manager" : "scheduled_member");
      w->dismiss();
    }
    // The chat's bar, out of and in the call.
    auto* bar = new VideoChatBar(*w->container, VideoChatWindow::kGroup, w.page);
    // Sent after the bar was made, so the bar has to pick up the chat's call from an update and
    // not only when it is built.
    test::StandInAccounts::apply(*w->account, {{"@type", "updateChatVideoChat"},
                                               {"chat_id", VideoChatWindow::kGroup},
                                               {"video_chat",
                                                {{"@type", "videoChat"},
                                                 {"group_call_id", 7},
                                                 {"has_participants", true},
                                                 {"default_participant_id", nullptr}}}});
    // The bar is placed by hand: the full width of the window at the height it asks for itself.
    bar->setGeometry(0, 0, item.size.width(), bar->sizeHint().height());
    bar->show();
    w->settle();
    shoot(w, item, "bar_join");
    ASSERT_NE(w.join(), nullptr);
    // Closes only the screen. The call goes on, and this is why the bar must then read as being in
    // the call.
    EXPECT_TRUE(Navigator::close(w.screen()));
    w->settle();
    EXPECT_TRUE(bar->inCall());
    shoot(w, item, "bar_return");
    w.service->detach();
  }
}

// Drives one joined call through several sets of rights and draws the menu and the messages panel
// under each, then joins a conference for the third kind of menu. Each menu is closed before the
// rights change, since openMenu() clicks the button again.
TEST(VideoChatPictures, TheMenuAndTheMessagesPanel) {
  using calls_fixture::Rights;
  using calls_fixture::textMessage;
  for (const PictureCase& item : cases()) {
    SCOPED_TRACE(std::string(item.language) + (item.dark ? " dark " : " light ") + std::to_string(item.size.width()));
    VideoChatWindow w(
        {.language = item.language, .dark = item.dark, .size = item.size, .call = {.id = 7, .participantCount = 3}});
    VideoChatScreen* screen = w.join();
    ASSERT_NE(screen, nullptr);
    w.participant({.userId = VideoChatWindow::kAnn, .audioSourceId = 2001, .isSpeaking = true, .order = "9"});
    w.participant({.userId = VideoChatWindow::kBob, .audioSourceId = 2002, .order = "8"});
    // Sends the call again with exactly the rights in `r`; what is not named there is at its
    // default.
    const auto rights = [&](const Rights& r) {
      test::StandInAccounts::apply(
          *w->account, {{"@type", "updateGroupCall"}, {"group_call", callWith({.id = 7, .participantCount = 3}, r)}});
      w->settle();
    };
    rights({.manage = true,
            .toggleMessages = true,
            .messagesAllowed = true,
            .toggleMute = true,
            .send = true,
            .deleteAll = true,
            .recording = 40});
    if (QMenu* menu = openMenu(w, screen)) {
      // The full set of entries for a manager with these rights. QMenu::actions() counts
      // separators as well, so adding one changes this number.
      EXPECT_EQ(menu->actions().size(), 9);
      shootMenu(w, item, "menu_manager", menu);
      menu->close();
      w->settle();
    }
    // Only sending is left, so this is the menu of a plain member.
    rights({.send = true});
    if (QMenu* menu = openMenu(w, screen)) {
      shootMenu(w, item, "menu_member", menu);
      menu->close();
      w->settle();
    }

    // The panel: empty, then thirty messages of long names, paid ones and a very long word.
    rights({.messagesAllowed = true, .send = true, .deleteAll = true});
    screen->menu()->messagesButton()->click();
    w->settle();
    ASSERT_NE(w->topModal(), nullptr);
    // The top modal may be the panel itself or a frame around it, so the cast is tried first and
    // the search among its children second.
    auto* panel = dynamic_cast<VideoChatMessagesPanel*>(w->topModal());
    if (panel == nullptr) panel = ScreenWindow::childOf<VideoChatMessagesPanel>(w->topModal());
    ASSERT_NE(panel, nullptr);
    shoot(w, item, "messages_empty");
    // A share of the navigator's height with 24 pixels to spare either way: at a height of 520 the
    // aim is 312 and 288 to 336 passes.
    EXPECT_NEAR(panel->height(), w->navigator->height() * 0.6, 24) << "60 % of the window, even empty";
    for (int i = 0; i < 6; ++i) {
      // Long first and last names, to see how the sender's line copes with them in the narrow
      // window.
      test::StandInAccounts::apply(
          *w->account,
          stand_in::updateUser(stand_in::user(
              {.id = 1000 + i,
               .firstName = i % 2 == 0 ? "Muhammadali" : "Aleksandra",
               .lastName = i % 2 == 0 ? "Abdurakhmonov-Toshkentlik" : "Konstantinovna-Rozhdestvenskaya"})));
    }
    const char* texts[] = {"Salom hammaga!",
                           "Привет, слышно хорошо?",
                           "Yes, loud and clear.",
                           "Keyingi bobni qachon o'qiymiz? Men hali boshlamadim, lekin bugun kechqurun boshlayman.",
                           "Pneumonoultramicroscopicsilicovolcanoconiosisandsupercalifragilisticexpialidocious",
                           "+1"};
    auto session = screen->session();
    // Every third message comes from a long-named user; i % 6 is then 0 or 3, so only users 1000
    // and 1003 write. The others come from Ann for even i and Bob for odd. Each fifth message is
    // paid: message i = 5 is Bob's "+1" with 25, and i = 10 is Ann's very long word with 2500.
    for (int i = 0; i < 30; ++i) {
      session->onMessage(
          textMessage(i + 1, i % 3 == 0 ? 1000 + i % 6 : (i % 2 == 0 ? VideoChatWindow::kAnn : VideoChatWindow::kBob),
                      texts[i % 6], i % 5 == 0 ? (i % 10 == 0 ? 2500 : 25) : 0));
    }
    w->settle();
    EXPECT_EQ(panel->model()->rowCount(), 30);
    shoot(w, item, "messages");
    // The field's rectangle is mapped to window coordinates, because its own position is relative
    // to its parent.
    const QRect field(panel->field()->mapTo(w->window.get(), QPoint()), panel->field()->size());
    EXPECT_TRUE(panel->field()->isVisible());
    EXPECT_LE(field.bottom(), w->window->height() - 4) << "the field sits above the bottom edge";
    // Only the price is new, and the open panel must take it over without being opened again.
    rights({.messagesAllowed = true, .send = true, .deleteAll = true, .price = 25});
    // The expected text is built in the language of the case with 25 put in for "n", so a missing
    // translation or a lost number shows up in that language.
    EXPECT_EQ(panel->field()->placeholderText(),
              Strings(QString::fromLatin1(item.language))
                  .t(u"paid_messages_cost", {{QStringLiteral("n"), QStringLiteral("25")}}));
    shoot(w, item, "messages_paid_hint");
    // Without any right, messagesAllowed is off as well, and the panel shows its line about that.
    rights({});
    // isHidden() asks for the line's own state, whatever the visibility of the widgets around it.
    EXPECT_FALSE(panel->offLine()->isHidden());
    shoot(w, item, "messages_off");
    rights({.deleteAll = true});
    // front() needs a message to be there, so this relies on the thirty messages staying in the
    // session while messages are off.
    w->run(panel->messageMenu(session->messages().front()));
    shoot(w, item, "message_sheet");
    // Two layers are open: the first dismiss takes the message's sheet, the second the messages
    // panel under it.
    w->dismiss();
    w->dismiss();

    // A conference of the user's own.
    std::shared_ptr<calls::GroupCallSession> conference;
    // The lambda captures nothing and gets all it needs as arguments. It is a coroutine, and
    // captures would live in the temporary lambda, which is gone after this statement, while
    // arguments are kept in the coroutine's own frame. `conference` is declared outside, so the
    // pointer to it stays valid.
    w->run([](calls::CallService* service, std::shared_ptr<calls::GroupCallSession>* out) -> QCoro::Task<void> {
      auto joining = service->joinConference(nullptr);
      *out = co_await joining;
    }(w.service.get(), &conference));
    // The pointer is tested first, as it is null until the coroutine has delivered the session;
    // joined() may turn true later still.
    ASSERT_TRUE(w.waitFor([&] { return conference && conference->joined(); }));
    test::StandInAccounts::apply(*w->account,
                                 {{"@type", "updateGroupCall"},
                                  {"group_call", callWith({.id = 7, .participantCount = 2},
                                                          {.owned = true, .manage = true, .toggleMute = true})}});
    auto* conferenceScreen = w->push(new VideoChatScreen(*w->container, conference));
    if (QMenu* menu = openMenu(w, conferenceScreen)) {
      // Compares the entry's data and not its text, which differs by language.
      EXPECT_EQ(menu->actions().first()->data().toString(), QStringLiteral("conference_link"));
      shootMenu(w, item, "menu_conference", menu);
      menu->close();
      w->settle();
    }
    w.service->detach();
  }
}

}  // namespace
}  // namespace norvel::testing
