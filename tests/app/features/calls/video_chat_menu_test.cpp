// The video chat menu: its entries by the call's rights and kind, each entry's request, the
// star price rule, the display-as choice, and the messages button in the screen's title bar.

#include "app/features/calls/video_chat_menu.h"

#include "app/features/calls/video_chat_messages.h"
#include "app/features/calls/video_chat_screen.h"
#include "app/features/calls/video_chat_start.h"
#include "app/widgets/platform_services.h"
#include "group_call_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <map>

namespace norvel::testing {
namespace {

using namespace calls_fixture;

// The session's page with the menu's two buttons in slots of their own.
struct MenuWindow : SessionWindow {
  // Builds on the page that `SessionWindow` has already pushed, so `screen` and `session` are set
  // by the time the menu takes them.
  explicit MenuWindow(SessionWindowOptions options) : SessionWindow(std::move(options)) {
    messagesSlot = new QWidget(screen);
    menuSlot = new QWidget(screen);
    menu = new VideoChatMenu(screen, session, messagesSlot, menuSlot);
    // Qt does not show a child added to a parent that is already visible, so both slots are shown
    // by hand.
    messagesSlot->show();
    menuSlot->show();
    settle();
  }
  explicit MenuWindow(Rights rights, std::int64_t chatId = kGroup, std::function<void(si::TdStandIn&)> script = {})
      : MenuWindow(SessionWindowOptions{.rights = rights, .chatId = chatId, .script = std::move(script)}) {}
  // Builds a fresh menu from the session's present state, without opening it, and deletes it on
  // return. The strings are the entries' data, the same keys that `onMenu()` takes.
  QStringList values() {
    QStringList out;
    std::unique_ptr<QMenu> built(menu->buildMenu(screen));
    for (QAction* action : built->actions()) out.append(action->data().toString());
    return out;
  }
  QWidget* messagesSlot = nullptr;
  QWidget* menuSlot = nullptr;
  VideoChatMenu* menu = nullptr;
};

// The rows of the option dialog on top, in order.
QStringList optionTexts(ScreenWindow& w) {
  // Walks the buttons named option0, option1 and so on, and stops at the first number that is not
  // there. With no dialog on top the list is empty.
  QStringList out;
  if (QWidget* dialog = w.topModal()) {
    for (int i = 0;; ++i) {
      auto* row = dialog->findChild<QAbstractButton*>(QStringLiteral("option%1").arg(i));
      if (row == nullptr) break;
      out.append(row->text());
    }
  }
  return out;
}

// Asks for the entries with no window or session. The kind of call is an argument of its own, as
// `groupCall()` puts nothing about it in the call.
QStringList entryValues(const Rights& rights, bool conference) {
  QStringList out;
  for (const auto& entry : videoChatMenuEntries(*groupCall(rights), conference)) out.append(entry.value);
  return out;
}

// Comparing whole lists checks the order of the entries as well as which ones are there.
TEST(VideoChatMenu, EntriesFollowTheRightsAndTheKindOfCall) {
  struct Case {
    const char* what;
    Rights rights;
    bool conference;
    QStringList expected;
  };
  // `owned` stays false here, so in the conference case "conference_revoke" has to come from
  // `manage` alone, while the owner's case gets it from `owned` alone.
  const Rights all{.manage = true, .toggleMessages = true, .toggleMute = true};
  // The case with only the switches, set beside the manager's, shows that "paid_messages",
  // "title", "record" and "rtmp" hang on `manage`: the two toggle rights bring just their own
  // entries.
  const std::vector<Case> cases{
      {"conference, owner", {.owned = true}, true, {"conference_link", "conference_invite", "conference_revoke"}},
      {"conference, guest", {}, true, {"conference_link", "conference_invite"}},
      {"conference, manager with every right",
       all,
       true,
       {"conference_link", "conference_invite", "conference_revoke", "messages_allowed", "paid_messages", "title",
        "mute_new", "record"}},
      {"video chat, no rights", {}, false, {"link", "invite", "display_as"}},
      {"video chat, only the switches",
       {.toggleMessages = true, .toggleMute = true},
       false,
       {"messages_allowed", "mute_new", "link", "invite", "display_as"}},
      {"video chat, manager",
       all,
       false,
       {"messages_allowed", "paid_messages", "title", "mute_new", "record", "link", "invite", "display_as", "rtmp"}},
  };
  for (const Case& c : cases) EXPECT_EQ(entryValues(c.rights, c.conference), c.expected) << c.what;
}

// The two switches are given opposite states in both passes, so an entry that read the other one's
// field would fail. With `on` true, messages are allowed, newcomers are not muted and the
// recording stands at 12, which calls for the stop label.
TEST(VideoChatMenu, TheSwitchesShowTheirStateAndRecordingItsWay) {
  for (const bool on : {false, true}) {
    // Keyed by value because only the state of each entry matters here; the order has its own
    // test.
    std::map<QString, VideoChatMenuEntry> byValue;
    for (const auto& entry : videoChatMenuEntries(*groupCall({.manage = true,
                             .toggleMessages = true,
                             .messagesAllowed = on,
                             .toggleMute = true,
                             .muteNew = !on,
                             .recording = on ? 12 : 0}),
                                                  false)) {
      byValue[entry.value] = entry;
    }
    EXPECT_TRUE(byValue["messages_allowed"].checkable);
    EXPECT_EQ(byValue["messages_allowed"].checked, on);
    EXPECT_TRUE(byValue["mute_new"].checkable);
    EXPECT_EQ(byValue["mute_new"].checked, !on);
    EXPECT_EQ(byValue["record"].key,
              on ? QStringLiteral("video_chat_record_stop") : QStringLiteral("video_chat_record_start"));
    EXPECT_FALSE(byValue["record"].checkable);
    EXPECT_FALSE(byValue["link"].checkable);
  }
}

// The menu opened from its button: the session's entries, in the window's language, 48 px high,
// the switches checked as the call stands; a later change of the rights shows at the next opening.
TEST(VideoChatMenu, TheButtonOpensTheEntriesOfTheCallAsItStandsNow) {
  MenuWindow w({.toggleMessages = true, .messagesAllowed = true}, kGroup);
  ASSERT_TRUE(w.menu->menuButton()->isVisibleTo(w.screen));
  w.tap(w.menu->menuButton());
  QMenu* open = w.menu->openMenu();
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isVisible());
  const QList<QAction*> actions = open->actions();
  // Four entries: "messages_allowed" from the one right given, then "link", "invite" and
  // "display_as", which a video chat has without any rights. That puts "display_as" at index 3,
  // and the assertion guards the indexing below.
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), ScreenWindow::t(u"video_chat_messages_allowed"));
  EXPECT_TRUE(actions[0]->isCheckable() && actions[0]->isChecked());
  EXPECT_EQ(actions[3]->text(), ScreenWindow::t(u"video_chat_display_as"));
  for (QAction* action : actions) {
    EXPECT_EQ(open->actionGeometry(action).height(), VideoChatMenu::kEntryHeight) << action->text().toStdString();
  }
  // The whole menu lies in the window.
  const QRect window(w.window->mapToGlobal(QPoint()), w.window->size());
  // The menu is a popup with its geometry in global coordinates, so the window's corner had to be
  // mapped to them before the two could be compared.
  EXPECT_TRUE(window.contains(open->geometry())) << "menu at " << open->geometry().x() << "," << open->geometry().y();
  open->close();
  w.settle();
  // The new call replaces the old one whole: `toggleMessages` is off again, so "messages_allowed"
  // goes. Being the owner adds nothing, as the extra entry for owners is a conference's.
  w.session->onGroupCall(groupCall({.owned = true}));
  w.settle();
  EXPECT_EQ(w.values(), (QStringList{"link", "invite", "display_as"}));
}

TEST(VideoChatMenu, TheMenuOfAConferenceIsBuiltForItsSession) {
  // A chat id of 0 makes the session a conference. Here the menu must work that out from the
  // session, whereas `entryValues()` is told.
  MenuWindow w({.owned = true}, 0);
  EXPECT_EQ(w.values(), (QStringList{"conference_link", "conference_invite", "conference_revoke"}));
}

TEST(VideoChatMenu, RecordingStartsWithTheTitleAndStopsWhileRecording) {
  // A duration of 0 must start a recording and 30 must end it; the `sent()` counts show that the
  // other request stayed away.
  for (const std::int64_t recording : {std::int64_t{0}, std::int64_t{30}}) {
    MenuWindow w({.manage = true, .recording = recording}, kGroup, [](si::TdStandIn& standIn) {
      standIn.on("startGroupCallRecording").answer(si::ok());
      standIn.on("endGroupCallRecording").answer(si::ok());
    });
    // The title is taken from the call without a prompt, so the request has gone out by the time
    // `run()` returns.
    w.run(w.menu->onMenu(QStringLiteral("record")));
    if (recording == 0) {
      const Json sent = w.last("startGroupCallRecording");
      EXPECT_EQ(sent["group_call_id"], kCallId);
      EXPECT_EQ(sent["title"], "Oila suhbati");
      EXPECT_EQ(sent["record_video"], false);
      EXPECT_EQ(sent["use_portrait_orientation"], false);
      EXPECT_EQ(w.sent("endGroupCallRecording"), 0u);
    } else {
      EXPECT_EQ(w.last("endGroupCallRecording")["group_call_id"], kCallId);
      EXPECT_EQ(w.sent("startGroupCallRecording"), 0u);
    }
  }
}

TEST(VideoChatMenu, TheSwitchesSendTheOppositeOfTheirState) {
  for (const bool on : {false, true}) {
    // Both switches start in the same state, and each request must carry its opposite: with `on`
    // false both values sent are true. The new value is worked out from the session's call, as
    // `onMenu()` is given only the entry's key.
    MenuWindow w({.toggleMessages = true, .messagesAllowed = on, .toggleMute = true, .muteNew = on}, kGroup,
                 [](si::TdStandIn& standIn) {
                   standIn.on("toggleGroupCallAreMessagesAllowed").answer(si::ok());
                   standIn.on("toggleVideoChatMuteNewParticipants").answer(si::ok());
                 });
    w.run(w.menu->onMenu(QStringLiteral("messages_allowed")));
    w.run(w.menu->onMenu(QStringLiteral("mute_new")));
    EXPECT_EQ(w.last("toggleGroupCallAreMessagesAllowed")["group_call_id"], kCallId);
    EXPECT_EQ(w.last("toggleGroupCallAreMessagesAllowed")["are_messages_allowed"], !on);
    EXPECT_EQ(w.last("toggleVideoChatMuteNewParticipants")["mute_new_participants"], !on);
  }
}

// The title prompt opens on the call's title; the trimmed answer is sent, the empty one too.
TEST(VideoChatMenu, TheTitleIsSetToTheTrimmedAnswerEvenWhenEmpty) {
  // The null pair stands for leaving the prompt, which sends nothing. That sets it apart from
  // three spaces, which trim to an empty title and are still sent.
  const std::pair<const char*, const char*> cases[] = {
      {"  Kitob kechasi ", "Kitob kechasi"}, {"   ", ""}, {nullptr, nullptr}};
  for (const auto& [typed, expected] : cases) {
    // A new window for each case, so the `sent()` counts start again from zero.
    MenuWindow w({.manage = true}, kGroup,
                 [](si::TdStandIn& standIn) { standIn.on("setVideoChatTitle").answer(si::ok()); });
    w.run(w.menu->onMenu(QStringLiteral("title")));
    ASSERT_NE(w.topModal(), nullptr);
    EXPECT_TRUE(w.dialogText().contains(ScreenWindow::t(u"video_chat_title_edit")));
    const auto* field = w.topModal()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Oila suhbati"));
    if (typed == nullptr) {
      w.dismiss();
      EXPECT_EQ(w.sent("setVideoChatTitle"), 0u);
      continue;
    }
    w.answerPrompt(QString::fromUtf8(typed));
    ASSERT_EQ(w.sent("setVideoChatTitle"), 1u) << typed;
    EXPECT_EQ(w.last("setVideoChatTitle")["title"], expected);
  }
}

// Decimal and hexadecimal are both read, with the prefix and the digits in either case: "0XfF" is
// 255. A sign may lead, but the result must not be below zero, so "-0" passes as 0 and "-5" gives
// nothing. The text is not trimmed, which is why " 5" fails, "0x" has no digits, and the row of
// twenty nines is more than 64 bits can hold.
TEST(StarPrice, AnIntegerOfNoLessThanZero) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {{"25", 25},
                                                                       {"0x10", 16},
                                                                       {"0XfF", 255},
                                                                       {"+7", 7},
                                                                       {"0", 0},
                                                                       {"-0", 0},
                                                                       {"-5", std::nullopt},
                                                                       {"-0x10", std::nullopt},
                                                                       {"abc", std::nullopt},
                                                                       {"", std::nullopt},
                                                                       {"1.5", std::nullopt},
                                                                       {"0x", std::nullopt},
                                                                       {" 5", std::nullopt},
                                                                       {"5 ⭐", std::nullopt},
                                                                       {"99999999999999999999", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseStarPrice(QString::fromUtf8(text)), expected) << text;
}

// What `parseStarPrice()` refuses must not reach TDLib: "0x10" goes out as 16, while "-5" and
// "abc" send nothing, just as leaving the prompt does.
TEST(VideoChatMenu, ThePriceIsSentOnlyForAPriceTyped) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"25", 25}, {"0x10", 16}, {"-5", std::nullopt}, {"abc", std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& [typed, expected] : cases) {
    // The dismissed case has no typed text, so it gets a name for the failure messages.
    const char* name = typed != nullptr ? typed : "dismissed";
    MenuWindow w({.manage = true, .price = 3}, kGroup,
                 [](si::TdStandIn& standIn) { standIn.on("setGroupCallPaidMessageStarCount").answer(si::ok()); });
    w.run(w.menu->onMenu(QStringLiteral("paid_messages")));
    ASSERT_NE(w.topModal(), nullptr) << name;
    EXPECT_TRUE(w.dialogText().contains(ScreenWindow::t(u"video_chat_paid_messages")));
    const auto* field = w.topModal()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // The prompt opens on the price the call has now, the 3 given in the rights above.
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    if (typed != nullptr) {
      w.answerPrompt(QString::fromUtf8(typed));
    } else {
      w.dismiss();
    }
    // An empty `expected` covers both a refused text and a dismissed prompt; the value is only
    // read where there is one.
    if (expected) {
      ASSERT_EQ(w.sent("setGroupCallPaidMessageStarCount"), 1u) << name;
      EXPECT_EQ(w.last("setGroupCallPaidMessageStarCount")["group_call_id"], kCallId);
      EXPECT_EQ(w.last("setGroupCallPaidMessageStarCount")["paid_message_star_count"], *expected) << name;
    } else {
      EXPECT_EQ(w.sent("setGroupCallPaidMessageStarCount"), 0u) << name;
    }
    // Holds for every case, so a refused price is dropped without a word to the user.
    EXPECT_TRUE(w.toast().isEmpty()) << name;
  }
}

// Without the right to manage, a listener's link is shared at once; a manager chooses, and
// leaving the choice asks for no link.
TEST(VideoChatMenu, TheInviteLinkIsAListenersOneUnlessAManagerChoosesASpeakersOne) {
  struct Case {
    const char* what;
    bool manage;
    int choice;  // the option picked; -1 none asked, -2 dismissed
    bool speaker;
  };
  for (const Case& c : {Case{"no right", false, -1, false}, Case{"manager, listener", true, 0, false},
                        Case{"manager, speaker", true, 1, true}, Case{"manager, dismissed", true, -2, false}}) {
    MenuWindow w({.manage = c.manage}, kGroup, [](si::TdStandIn& standIn) {
      // Both kinds of link get the same reply, so the text shared cannot tell them apart; only
      // `can_self_unmute` in the request does.
      standIn.on("getVideoChatInviteLink").answer({{"@type", "httpUrl"}, {"url", "https://t.me/oila?voicechat=abc"}});
    });
    RecordingShare share;
    // Takes the place of the share service before the menu runs, so that a shared text lands in
    // `share.texts` for the checks below.
    w.scope->services().handoff.share = &share;
    w.run(w.menu->onMenu(QStringLiteral("link")));
    // Without the right to manage there is no question, and the checks after this block expect the
    // listener's link to have been asked for and shared already.
    if (c.choice == -1) {
      EXPECT_EQ(w.topModal(), nullptr) << c.what;
    } else {
      ASSERT_NE(w.topModal(), nullptr) << c.what;
      EXPECT_EQ(optionTexts(w), (QStringList{ScreenWindow::t(u"video_chat_invite_listener_link"),
                                             ScreenWindow::t(u"video_chat_invite_speaker_link")}))
          << c.what;
      if (c.choice == -2) {
        w.dismiss();
      } else {
        // `choice` is also the number in the button's name: 1 taps option1, the speaker's row, and
        // the request must then have `can_self_unmute` true.
        w.tap(w.topModal()->findChild<QAbstractButton*>(QStringLiteral("option%1").arg(c.choice)));
      }
    }
    // Leaving the choice ends the case here, with neither a request nor a share, so the checks for
    // a link are skipped.
    if (c.choice == -2) {
      EXPECT_EQ(w.sent("getVideoChatInviteLink"), 0u);
      EXPECT_TRUE(share.texts.empty());
      continue;
    }
    ASSERT_EQ(w.sent("getVideoChatInviteLink"), 1u) << c.what;
    EXPECT_EQ(w.last("getVideoChatInviteLink")["group_call_id"], kCallId);
    EXPECT_EQ(w.last("getVideoChatInviteLink")["can_self_unmute"], c.speaker) << c.what;
    EXPECT_EQ(share.texts, (std::vector<QString>{QStringLiteral("https://t.me/oila?voicechat=abc")})) << c.what;
  }
}

TEST(VideoChatMenu, InvitingSendsThePickedContactsAtOnceAndNothingForNone) {
  // Three ways back from the picker: two contacts, a finished pick of nobody, and a picker that
  // was left. The last two are different values, yet both must send nothing.
  const std::optional<std::vector<std::int64_t>> picks[] = {std::vector<std::int64_t>{kSergey, kDilnoza},
                                                            std::vector<std::int64_t>{}, std::nullopt};
  for (const auto& pick : picks) {
    // The picker's answer can only be given through the options, so this test uses them; the chat
    // id keeps its default, which makes this a video chat.
    MenuWindow w({.rights = {},
                  .script = [](si::TdStandIn& standIn) { standIn.on("inviteVideoChatParticipants").answer(si::ok()); },
                  .pick = pick});
    w.run(w.menu->onMenu(QStringLiteral("invite")));
    if (pick && !pick->empty()) {
      ASSERT_EQ(w.sent("inviteVideoChatParticipants"), 1u);
      EXPECT_EQ(w.last("inviteVideoChatParticipants")["group_call_id"], kCallId);
      // The ids are compared as an array, so they must go out in the order in which they were
      // picked.
      EXPECT_EQ(w.last("inviteVideoChatParticipants")["user_ids"], Json::array({kSergey, kDilnoza}));
    } else {
      EXPECT_EQ(w.sent("inviteVideoChatParticipants"), 0u);
    }
  }
}

// Runs the same choice twice, once with TDLib taking it and once with an error, since the request
// looks the same both times and only the toast differs.
TEST(VideoChatMenu, TheDisplayAsToastFollowsOnlyAChoiceTdlibTook) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "refused" : "taken");
    MenuWindow w({}, kGroup, [fails](si::TdStandIn& standIn) {
      // The user's own account comes first and the chat second, and the dialog must keep that
      // order: option1, tapped below, is therefore the chat.
      standIn.on("getVideoChatAvailableParticipants")
          .answer(
              {{"@type", "messageSenders"},
               {"total_count", 2},
               {"senders", Json::array({si::messageSenderUser(ScreenWindow::kMe), si::messageSenderChat(kGroup)})}});
      if (fails) {
        standIn.on("setVideoChatDefaultParticipant").fail(400, "JOIN_AS_PEER_INVALID");
      } else {
        standIn.on("setVideoChatDefaultParticipant").answer(si::ok());
      }
    });
    w.run(w.menu->onMenu(QStringLiteral("display_as")));
    ASSERT_NE(w.topModal(), nullptr);
    // Both requests of this entry go by the chat's id, not by the call's.
    EXPECT_EQ(w.last("getVideoChatAvailableParticipants")["chat_id"], kGroup);
    EXPECT_TRUE(w.dialogText().contains(ScreenWindow::t(u"video_chat_display_as")));
    EXPECT_EQ(optionTexts(w), (QStringList{QStringLiteral("Anvar"), QStringLiteral("Oila")}));
    w.tap(w.topModal()->findChild<QAbstractButton*>(QStringLiteral("option1")));
    ASSERT_EQ(w.sent("setVideoChatDefaultParticipant"), 1u);
    const Json sent = w.last("setVideoChatDefaultParticipant");
    EXPECT_EQ(sent["chat_id"], kGroup);
    EXPECT_EQ(sent["default_participant_id"]["@type"], "messageSenderChat");
    EXPECT_EQ(sent["default_participant_id"]["chat_id"], kGroup);
    const QString toast = w.toast();
    EXPECT_FALSE(toast.isEmpty());
    // Compares two truths: when the choice was taken the toast must be this text, and when it was
    // refused it must be another one. The line before makes sure that there is a toast in either
    // case.
    EXPECT_EQ(toast == ScreenWindow::t(u"video_chat_display_as_next"), !fails) << toast.toStdString();
  }
}

// The request goes by the chat's id, and the key from the reply must stand unchanged in the row
// named "rtmp_key".
TEST(VideoChatMenu, StreamKeysOpenTheSheetOfTheChat) {
  MenuWindow w({.manage = true}, kGroup, [](si::TdStandIn& standIn) {
    standIn.on("getVideoChatRtmpUrl")
        .answer({{"@type", "rtmpUrl"}, {"url", "rtmps://dc4.example/s/"}, {"stream_key", "12:ab"}});
  });
  w.run(w.menu->onMenu(QStringLiteral("rtmp")));
  EXPECT_EQ(w.last("getVideoChatRtmpUrl")["chat_id"], kGroup);
  ASSERT_NE(w.topModal(), nullptr);
  auto* key = ScreenWindow::childOf<CopyValueRow>(w.topModal(), QStringLiteral("rtmp_key"));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->value(), QStringLiteral("12:ab"));
}

TEST(VideoChatMenu, TheConferenceEntriesShareAndRevokeItsLink) {
  // A conference has no chat, hence the 0. The script answers only the revoking, as the link to
  // share is already in the call that `groupCall()` made.
  MenuWindow w({.owned = true}, 0,
               [](si::TdStandIn& standIn) { standIn.on("revokeGroupCallInviteLink").answer(si::ok()); });
  RecordingShare share;
  w.scope->services().handoff.share = &share;
  w.run(w.menu->onMenu(QStringLiteral("conference_link")));
  EXPECT_EQ(share.texts, (std::vector<QString>{QStringLiteral("https://t.me/call/abc")}));
  w.run(w.menu->onMenu(QStringLiteral("conference_revoke")));
  // Revoking asks first; the request and the toast are expected only once the dialog has been
  // accepted.
  ASSERT_NE(w.topModal(), nullptr);
  w.answerDialog(true);
  EXPECT_EQ(w.last("revokeGroupCallInviteLink")["group_call_id"], kCallId);
  EXPECT_EQ(w.toast(), ScreenWindow::t(u"link_revoked"));
}

// An answer given after the screen went sends nothing.
TEST(VideoChatMenu, APromptAnsweredAfterTheScreenClosedSendsNothing) {
  MenuWindow w({.manage = true}, kGroup,
               [](si::TdStandIn& standIn) { standIn.on("setVideoChatTitle").answer(si::ok()); });
  w.run(w.menu->onMenu(QStringLiteral("title")));
  QWidget* prompt = w.topModal();
  ASSERT_NE(prompt, nullptr);
  // Closes the page the menu was built on while its prompt is still waiting for an answer.
  Navigator::close(w.screen);
  w.settle();
  // The prompt may have gone with the screen, so the old pointer is only compared, never followed.
  // If the same prompt is still on top it is answered, and in both cases nothing may be sent.
  if (w.topModal() == prompt) w.answerPrompt(QStringLiteral("Yangi"));
  EXPECT_EQ(w.sent("setVideoChatTitle"), 0u);
}

// ---- the messages button -----------------------------------------------------------------------

TEST(VideoChatMenu, TheMessagesButtonShowsWhileMessagesMayBeSentOrReadOrOnceOneArrived) {
  struct Case {
    const char* what;
    Rights rights;
    bool shown;
  };
  // Each right is enough alone: the second case has only `send`, the third only `messagesAllowed`.
  for (const Case& c : {Case{"nothing allowed", {}, false}, Case{"may send", {.send = true}, true},
                        Case{"messages allowed", {.messagesAllowed = true}, true}}) {
    MenuWindow w(c.rights);
    // Asks whether the button would show if `screen` did, so the answer rests on the button and
    // its slot and not on the state of the window.
    EXPECT_EQ(w.menu->messagesButton()->isVisibleTo(w.screen), c.shown) << c.what;
    EXPECT_EQ(w.menu->messagesButton()->toolTip(), ScreenWindow::t(u"video_chat_messages")) << c.what;
  }
  // The third way to get the button: no rights at all, but a message has arrived. `Rights{}` is
  // spelled out because a bare `{}` would fit `SessionWindowOptions` just as well and make the
  // call ambiguous.
  MenuWindow w(Rights{});
  w.session->onMessage(textMessage(1, kSergey, "salom"));
  w.settle();
  EXPECT_TRUE(w.menu->messagesButton()->isVisibleTo(w.screen));
}

TEST(VideoChatMenu, TheMessagesButtonOpensThePanelOfTheSession) {
  MenuWindow w({.messagesAllowed = true, .send = true});
  w.session->onMessage(textMessage(1, kSergey, "salom"));
  w.session->onMessage(textMessage(2, kDilnoza, "qalaysiz", 5));
  w.settle();
  w.tap(w.menu->messagesButton());
  ASSERT_NE(w.topModal(), nullptr);
  // The modal on top may be the panel itself or a sheet that holds it, so both are tried.
  auto* panel = dynamic_cast<VideoChatMessagesPanel*>(w.topModal());
  if (panel == nullptr) panel = ScreenWindow::childOf<VideoChatMessagesPanel>(w.topModal());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->model()->rowCount(), 2);
  EXPECT_TRUE(panel->inputOffered());
  // The sheet takes 60 % of the window's height.
  EXPECT_NEAR(panel->height(), w.navigator->height() * 0.6, 24);
  // The panel is already open here, so the third row shows that it goes on following the session
  // and is not a copy made when it opened.
  w.session->onMessage(textMessage(3, kSergey, "yana"));
  w.settle();
  EXPECT_EQ(panel->model()->rowCount(), 3);
}

// The video chat screen carries both buttons in its title bar, messages first.
TEST(VideoChatMenu, TheScreenHoldsTheButtonsInItsTitleBar) {
  // A plain `SessionWindow`, because the screen under test makes its own menu. The right to send
  // is there so that the messages button shows.
  SessionWindow w({.send = true});
  auto* screen = w.push(new VideoChatScreen(*w.container, w.session));
  ASSERT_NE(screen->menu(), nullptr);
  EXPECT_EQ(screen->menu()->messagesButton()->parentWidget(), screen->messagesSlot());
  EXPECT_EQ(screen->menu()->menuButton()->parentWidget(), screen->menuSlot());
  EXPECT_TRUE(screen->menu()->messagesButton()->isVisible());
  EXPECT_TRUE(screen->menu()->menuButton()->isVisible());
  // The buttons sit in different slots, so their positions are mapped to the screen before they
  // are compared.
  const QPoint messages = screen->menu()->messagesButton()->mapTo(screen, QPoint());
  const QPoint menu = screen->menu()->menuButton()->mapTo(screen, QPoint());
  EXPECT_LT(messages.x(), menu.x());
  // The menu button's right edge must not pass the screen's, so the title bar has room for both.
  EXPECT_LE(menu.x() + screen->menu()->menuButton()->width(), screen->width());
}

}  // namespace
}  // namespace norvel::testing
