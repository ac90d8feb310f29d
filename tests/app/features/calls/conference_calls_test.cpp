#include "app/features/calls/conference_calls.h"

#include "app/features/calls/group_call_message_view.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/messages/media_host.h"
#include "app/routes/contacts.h"
#include "app/widgets/platform_services.h"
#include "calls_fixture.h"
#include "tdlib_ex/td_api.h"

#include <QImage>
#include <QPainter>

namespace norvel::testing::conference_calls_test {
namespace {

using namespace calls_fixture;

constexpr std::int64_t kCallId = 77;

// The kind is the end of the type name: "Success" gives "inviteGroupCallParticipantResultSuccess".
Json inviteResult(const std::string& kind) { return {{"@type", "inviteGroupCallParticipantResult" + kind}}; }

// A window whose contacts picker gives `pick` back.
struct ConferenceWindow : ScreenWindow {
  // No value stands for a cancelled picker, an empty list for a picker closed with nobody chosen.
  // Tests that pass {} get no value.
  explicit ConferenceWindow(std::optional<std::vector<std::int64_t>> pick = std::nullopt,
                            std::function<void(si::TdStandIn&)> script = {})
      : ScreenWindow(
            {.account = calls_fixture::account(),
             .destinations =
                 [pick](DestinationTable& table) {
                   // The pick is captured by value because the route handler runs long after the
                   // constructor's argument is gone.
                   table.add<routes::contacts::PickMany>([pick](RouteRequest<routes::contacts::PickMany>) { return picked(pick); });
                 },
             .script = std::move(script)}) {
    // The actions need a widget inside the window to work from; an empty page keeps every other
    // screen's requests out of the counts.
    page = push(new QWidget);
  }
  QWidget* page = nullptr;
};

TEST(InviteToConference, OneLinePerUserNotInvitedInPickOrder) {
  // The first person is invited and so gets no line in the toast; the other two are refused for
  // different reasons and appear in the order they were picked.
  ConferenceWindow w(std::vector<std::int64_t>{kDilnoza, kSergey, kAziz}, [](si::TdStandIn& standIn) {
    standIn.on("inviteGroupCallParticipant").where({{"user_id", kDilnoza}}).answer(inviteResult("Success"));
    standIn.on("inviteGroupCallParticipant")
        .where({{"user_id", kSergey}})
        .answer(inviteResult("UserPrivacyRestricted"));
    standIn.on("inviteGroupCallParticipant").where({{"user_id", kAziz}}).answer(inviteResult("UserAlreadyParticipant"));
  });
  w.run(inviteToConference(w.page, w.account, kCallId));
  const auto sent = ScreenWindow::standIn().requests(0, "inviteGroupCallParticipant");
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& request : sent) {
    // Every request has to name the same call, and the invitation does not ask for video.
    EXPECT_EQ(request.request["group_call_id"], kCallId);
    EXPECT_EQ(request.request["is_video"], false);
  }
  EXPECT_EQ(w.toast(), QStringLiteral("Sergey: ") + ScreenWindow::t(u"conference_invite_privacy") +
                           QStringLiteral("\nAziz: ") + ScreenWindow::t(u"conference_invite_already"));
}

TEST(InviteToConference, AFailureNamesTheUserWithTDLibsWordsAndTheOthersGoOn) {
  // The failing person is picked first, so the second request shows that an error does not end the
  // round. The error text of TDLib is put behind the name as it came.
  ConferenceWindow w(std::vector<std::int64_t>{kAziz, kDilnoza}, [](si::TdStandIn& standIn) {
    standIn.on("inviteGroupCallParticipant").where({{"user_id", kAziz}}).fail(400, "USER_ID_INVALID");
    standIn.on("inviteGroupCallParticipant").where({{"user_id", kDilnoza}}).answer(inviteResult("UserWasBanned"));
  });
  w.run(inviteToConference(w.page, w.account, kCallId));
  EXPECT_EQ(w.sent("inviteGroupCallParticipant"), 2u);
  EXPECT_EQ(w.toast(),
            QStringLiteral("Aziz: USER_ID_INVALID\nDilnoza Karimova: ") + ScreenWindow::t(u"conference_invite_banned"));
}

TEST(InviteToConference, EveryoneInvitedSaysSo) {
  ConferenceWindow w(std::vector<std::int64_t>{kSergey}, [](si::TdStandIn& standIn) {
    standIn.on("inviteGroupCallParticipant").answer(inviteResult("Success"));
  });
  w.run(inviteToConference(w.page, w.account, kCallId));
  // With no refusal to list, one general sentence takes the place of the lines with names.
  EXPECT_EQ(w.toast(), ScreenWindow::t(u"conference_invited"));
}

TEST(InviteToConference, ACancelledOrEmptyPickSendsNothing) {
  // Both ways of choosing nobody must end the same: no request and no toast, not even the one that
  // says everyone was invited.
  for (const auto& pick : {std::optional<std::vector<std::int64_t>>(), std::optional(std::vector<std::int64_t>{})}) {
    ConferenceWindow w(pick);
    w.run(inviteToConference(w.page, w.account, kCallId));
    EXPECT_EQ(w.sent("inviteGroupCallParticipant"), 0u);
    EXPECT_TRUE(w.toast().isEmpty());
  }
}

TEST(BanFromConference, AsksWithTheNameAndBansOnlyWhenConfirmed) {
  for (const bool confirmed : {true, false}) {
    ConferenceWindow w({}, [](si::TdStandIn& standIn) { standIn.on("banGroupCallParticipants").answer(si::ok()); });
    // The action stops at its dialog, so the text must be read here, before answerDialog closes
    // it.
    w.run(banFromConference(w.page, w.account, kCallId, kDilnoza));
    EXPECT_TRUE(w.dialogText().contains(QStringLiteral("Dilnoza Karimova")));
    w.answerDialog(confirmed);
    if (!confirmed) {
      EXPECT_EQ(w.sent("banGroupCallParticipants"), 0u);
      // The checks below read the last ban request, and there is none when the dialog was
      // declined.
      continue;
    }
    const Json sent = w.last("banGroupCallParticipants");
    EXPECT_EQ(sent["group_call_id"], kCallId);
    // TDLib takes 64-bit ids as decimal texts.
    EXPECT_EQ(sent["user_ids"], Json::array({std::to_string(kDilnoza)}));
  }
}

TEST(RevokeConferenceLink, TheToastFollowsOnlyARevokedLink) {
  // `sent` is the number of revoke requests expected, and `revokedToast` tells whether the toast
  // must be the one for success.
  struct Case {
    const char* name;
    bool confirmed;
    bool fails;
    std::size_t sent;
    bool revokedToast;
  };
  // The refused case sends its request like the confirmed one, but must not report success. The
  // dismissed case sends nothing.
  for (const Case& c : {Case{"confirmed", true, false, 1, true}, Case{"dismissed", false, false, 0, false},
                        Case{"refused", true, true, 1, false}}) {
    ConferenceWindow w({}, [&](si::TdStandIn& standIn) {
      if (c.fails) {
        standIn.on("revokeGroupCallInviteLink").fail(400, "GROUPCALL_FORBIDDEN");
      } else {
        standIn.on("revokeGroupCallInviteLink").answer(si::ok());
      }
    });
    w.run(revokeConferenceLink(w.page, w.account, kCallId));
    w.answerDialog(c.confirmed);
    EXPECT_EQ(w.sent("revokeGroupCallInviteLink"), c.sent) << c.name;
    const QString toast = w.toast();
    EXPECT_EQ(toast == ScreenWindow::t(u"link_revoked"), c.revokedToast) << c.name;
    // A refusal still has to be told to the user, only in other words than those for success.
    if (c.fails) {
      EXPECT_FALSE(toast.isEmpty()) << c.name;
    }
  }
}

TEST(ShareConferenceLink, OnlyACallWithALinkIsShared) {
  ConferenceWindow w;
  RecordingShare share;
  // The service is given by address, so `share` must stay alive for as long as links are shared
  // here.
  w.scope->services().handoff.share = &share;
  auto call = std::make_shared<td_api::GroupCall>();
  // A new call has no link yet. Both this and a null pointer have to pass without anything
  // reaching the share service.
  shareConferenceLink(w.page, call.get());
  shareConferenceLink(w.page, nullptr);
  EXPECT_TRUE(share.texts.empty());
  call->inviteLink = "https://t.me/call/abc";
  shareConferenceLink(w.page, call.get());
  EXPECT_EQ(share.texts, (std::vector<QString>{QStringLiteral("https://t.me/call/abc")}));
}

TEST(JoinConferenceByLink, ACancelledOrEmptyPromptJoinsNothing) {
  ConferenceWindow w;
  w.run(joinConferenceByLink(w.page));
  ASSERT_NE(w.topModal(), nullptr);
  EXPECT_TRUE(w.dialogText().contains(ScreenWindow::t(u"conference_join")));
  // Spaces alone count as no link, so the prompt is confirmed and still nothing is joined.
  w.answerPrompt(QStringLiteral("   "));
  // The second prompt is closed instead of confirmed, and the counts below cover both ways out.
  w.run(joinConferenceByLink(w.page));
  w.dismiss();
  EXPECT_EQ(w.sent("joinGroupCall"), 0u);
  EXPECT_EQ(w.sent("createGroupCall"), 0u);
}

// ---- the card of a conference-call message -------------------------------------------------------

struct CardWindow : ConferenceWindow {
  explicit CardWindow(std::function<void(si::TdStandIn&)> script = {})
      : ConferenceWindow(std::nullopt, std::move(script)) {
    // The host is built on the window's container, which exists only once the base constructor has
    // run.
    host = std::make_unique<MediaHost>(*container);
  }
  // Drops the host while the window and the container it was built on are still there.
  ~CardWindow() { host.reset(); }
  std::unique_ptr<MediaHost> host;

  MediaContext context() const {
    return {.strings = Strings(QStringLiteral("en")), .fileGuard = {}, .myId = kMe, .host = host.get()};
  }
  // Builds a new view on each call. A view keeps the size and the lines it was built with, so
  // loaded data shows only on a card made afterwards.
  GroupCallMessageView card(const Json& message) const {
    return GroupCallMessageView(decoded(message), 400, context(), themeOf(page));
  }
  // Paints the card as a list would, which starts what it watches.
  void paint(const GroupCallMessageView& view) {
    // An image without width or height cannot be painted on, hence the lower bound of one pixel
    // each way.
    QImage image(view.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    view.paint(p, QRectF(QPointF(0, 0), view.size()), host.get(), themeOf(page));
    p.end();
    // Lets the request started by painting be answered before the test goes on; the painter has to
    // be closed by then.
    settle();
  }
};

TEST(GroupCallMessageView, TitleAndButtonsFollowTheCall) {
  CardWindow w([](si::TdStandIn& standIn) {
    standIn.on("getGroupCallParticipants")
        .answer({{"@type", "groupCallParticipants"}, {"total_count", 3}, {"participant_ids", Json::array()}});
  });
  struct Case {
    const char* name;
    Conference call;
    const char16_t* title;
    bool join;
    bool decline;
  };
  // Joining is offered while the call is active, declining only when it is also incoming. A missed
  // call that still runs offers both, and one that is over keeps the title for missed instead of
  // the one for ended.
  const Case cases[] = {
      {"incoming active", {.id = 50}, u"conference_active", true, true},
      {"own active", {.id = 51, .outgoing = true}, u"conference_active", true, false},
      {"missed active", {.id = 52, .missed = true}, u"conference_missed", true, true},
      {"missed over", {.id = 53, .active = false, .missed = true}, u"conference_missed", false, false},
      {"ended", {.id = 54, .active = false}, u"conference_ended", false, false},
  };
  for (const Case& c : cases) {
    const GroupCallMessageView view = w.card(conferenceMessage(c.call));
    EXPECT_EQ(view.title(), ScreenWindow::t(c.title)) << c.name;
    EXPECT_EQ(view.offersJoin(), c.join) << c.name;
    EXPECT_EQ(view.offersDecline(), c.decline) << c.name;
    EXPECT_EQ(view.size().width(), GroupCallMessageView::kWidth) << c.name;
    const QRectF box(QPointF(0, 0), view.size());
    // A button that is not offered has an empty rectangle, so no tap can land on it.
    EXPECT_EQ(view.joinRect(box).isEmpty(), !c.join) << c.name;
    EXPECT_EQ(view.declineRect(box).isEmpty(), !c.decline) << c.name;
    if (c.join) {
      EXPECT_TRUE(box.contains(view.joinRect(box))) << c.name;
    }
    if (c.decline) {
      EXPECT_TRUE(box.contains(view.declineRect(box))) << c.name;
    }
  }
}

TEST(GroupCallMessageView, TheCountShowsOnceLoadedAndNeverForAnEndedCall) {
  CardWindow w([](si::TdStandIn& standIn) {
    // The number comes from total_count: the list of ids is empty and the card still has to say 3.
    standIn.on("getGroupCallParticipants")
        .answer({{"@type", "groupCallParticipants"}, {"total_count", 3}, {"participant_ids", Json::array()}});
  });
  std::vector<std::int64_t> resized;
  QObject::connect(w.host.get(), &MediaHost::sizeChanged, w.host.get(),
                   [&](std::int64_t id) { resized.push_back(id); });
  const Json active = conferenceMessage({.id = 60});
  const GroupCallMessageView first = w.card(active);
  // Building a card asks for nothing by itself; the request starts with the painting on the next
  // line.
  EXPECT_TRUE(first.countLine().isEmpty());
  w.paint(first);
  ASSERT_EQ(w.sent("getGroupCallParticipants"), 1u);
  const Json asked = w.last("getGroupCallParticipants");
  EXPECT_EQ(asked["input_group_call"]["@type"], "inputGroupCallMessage");
  EXPECT_EQ(asked["input_group_call"]["chat_id"], kDilnoza);
  EXPECT_EQ(asked["input_group_call"]["message_id"], 60);
  EXPECT_EQ(asked["limit"], 100);
  // The signal carries the id of the message whose card has grown, so that a list can lay out that
  // row again.
  EXPECT_EQ(resized, (std::vector<std::int64_t>{60}));
  const GroupCallMessageView loaded = w.card(active);
  EXPECT_EQ(loaded.countLine(), Strings(QStringLiteral("en")).count(u"video_chat_participants", 3));
  // The line with the count adds height, which is why the change of size has to be reported at
  // all.
  EXPECT_GT(loaded.size().height(), first.size().height());

  const GroupCallMessageView ended = w.card(conferenceMessage({.id = 61, .active = false}));
  w.paint(ended);
  EXPECT_TRUE(w.card(conferenceMessage({.id = 61, .active = false})).countLine().isEmpty());
  // The one request is still that of message 60. Painting the ended card sent none.
  EXPECT_EQ(w.sent("getGroupCallParticipants"), 1u);
}

TEST(GroupCallMessageView, ARefusedCountShowsNoLine) {
  // A refused count stays quiet: the card goes without the line and no toast appears, since the
  // user asked for nothing.
  CardWindow w([](si::TdStandIn& standIn) { standIn.on("getGroupCallParticipants").fail(400, "GROUPCALL_INVALID"); });
  const Json active = conferenceMessage({.id = 62});
  w.paint(w.card(active));
  EXPECT_EQ(w.sent("getGroupCallParticipants"), 1u);
  EXPECT_TRUE(w.card(active).countLine().isEmpty());
  EXPECT_TRUE(w.toast().isEmpty());
}

TEST(GroupCallMessageView, ADeclineTappedTwiceWhileItRunsIsSentOnce) {
  CardWindow w([](si::TdStandIn& standIn) {
    // The count is refused here because the test is about the decline request alone.
    standIn.on("getGroupCallParticipants").fail(400, "GROUPCALL_INVALID");
    standIn.on("declineGroupCallInvitation").hold();
  });
  const GroupCallMessageView view = w.card(conferenceMessage({.id = 63}));
  // The button's place is worked out from the box, so declineRect and tap must be given the same
  // one.
  const QRectF box(QPointF(0, 0), view.size());
  const QPointF decline = view.declineRect(box).center();
  EXPECT_TRUE(view.tap(decline, box, *w.host, w.page));
  w.settle();
  // The second tap is still taken as a tap on the button, although it sends nothing while the
  // first request is open.
  EXPECT_TRUE(view.tap(decline, box, *w.host, w.page));
  w.settle();
  const auto sent = ScreenWindow::standIn().requests(0, "declineGroupCallInvitation");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["chat_id"], kDilnoza);
  EXPECT_EQ(sent[0].request["message_id"], 63);
  // Once answered, the card takes a tap again.
  ScreenWindow::standIn().reply(sent[0], si::ok());
  w.settle();
  EXPECT_TRUE(view.tap(decline, box, *w.host, w.page));
  w.settle();
  EXPECT_EQ(w.sent("declineGroupCallInvitation"), 2u);
  // A tap beside the buttons is the bubble's.
  EXPECT_FALSE(view.tap(QPointF(box.right() - 1, box.top() + 1), box, *w.host, w.page));
}

}  // namespace
}  // namespace norvel::testing::conference_calls_test
