#include "admin_window.h"
#include "app/features/admin/admin_rows.h"
#include "app/features/admin/chat_admin_extras.h"
#include "app/features/admin/invite_links_screen.h"
#include "app/features/admin/join_requests_screen.h"
#include "app/features/admin/statistics_screen.h"
#include "app/widgets/avatar.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/widget_search.h"
#include "fixtures/statistics_fixture.h"
#include "support/log_capture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// A complete link in its plainest state: neither primary nor revoked, without members, limit or
// end. A test changes only the fields it is about, through `change`, which works on the finished
// object and may be left out.
Json inviteLink(std::string link, std::function<void(Json&)> change = {}) {
  Json json = {{"@type", "chatInviteLink"},
               {"invite_link", std::move(link)},
               {"name", ""},
               {"creator_user_id", kMe},
               {"date", 1'700'000'000},
               {"edit_date", 0},
               {"expiration_date", 0},
               {"subscription_pricing", nullptr},
               {"member_limit", 0},
               {"member_count", 0},
               {"expired_member_count", 0},
               {"pending_join_request_count", 0},
               {"creates_join_request", false},
               {"is_primary", false},
               {"is_revoked", false}};
  // Calling an empty std::function throws, so the default is tested for first.
  if (change) change(json);
  return json;
}

// The keys follow from the link and from whose page it is on, so no window is needed. In these
// cases a primary link can be replaced on one's own page but not edited or revoked, "members"
// needs a member count above zero, and "delete" comes only with a revoked link.
TEST(InviteLinkActions, OfferWhatEachKindOfLinkAllows) {
  struct Case {
    const char* what;
    Json link;
    bool ownPage;
    QStringList keys;
  };
  const Case cases[] = {
      {"primary, own page",
       inviteLink("p", [](Json& l) { l["is_primary"] = true; }),
       true,
       {"copy", "share", "replace"}},
      {"primary, another administrator's",
       inviteLink("p",
                  [](Json& l) {
                    // Two things differ from the case above: the page is another administrator's,
                    // which takes "replace" away, and the three members bring "members" in.
                    l["is_primary"] = true;
                    l["member_count"] = 3;
                  }),
       false,
       {"copy", "share", "members"}},
      {"revoked with members",
       inviteLink("r",
                  [](Json& l) {
                    l["is_revoked"] = true;
                    // One member is enough. The next case differs only in having none, and loses
                    // "members" alone.
                    l["member_count"] = 1;
                  }),
       true,
       {"copy", "share", "members", "delete"}},
      {"revoked without members",
       inviteLink("r", [](Json& l) { l["is_revoked"] = true; }),
       true,
       {"copy", "share", "delete"}},
      {"additional", inviteLink("a"), true, {"copy", "share", "edit", "revoke"}},
  };
  for (const Case& c : cases) {
    // Lists are compared in order, so this fixes the order of the menu as well as its entries.
    EXPECT_EQ(inviteLinkActionKeys(*td_api::ChatInviteLink::fromJson(c.link), c.ownPage), c.keys) << c.what;
  }
}

// The new-link dialog of an invite links page, with `limit` typed and join requests as given,
// confirmed; the request it sent.
std::optional<Json> createWith(const QString& limit, bool requests) {
  // Each call has a window of its own, so no limit or switch carries over from the call before. An
  // empty result means that the dialog did not open or that confirming it sent nothing.
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getChatInviteLinks")
      .answer({{"@type", "chatInviteLinks"}, {"total_count", 0}, {"invite_links", Json::array()}});
  standIn.on("createChatInviteLink").answer(inviteLink("new"));
  auto* page = w.push(new InviteLinksScreen(*w.container, w.navigator, kSupergroupChat));
  page->createButton()->click();
  w.settle();
  auto* dialog = dynamic_cast<NewLinkDialog*>(w.topDialog());
  // The ASSERT macros return without a value and cannot be used in a function that gives one, so
  // the failure is handed to the caller, whose own ASSERT names the typed text.
  if (dialog == nullptr) return std::nullopt;
  dialog->limitField()->setText(limit);
  if (requests) dialog->requestsRow()->click();
  dialog->confirmButton()->click();
  w.settle();
  // The first argument is the client that sent the requests, the second their type.
  const auto sent = standIn.requests(0, "createChatInviteLink");
  if (sent.empty()) return std::nullopt;
  return sent.back().request;
}

TEST(NewLinkDialog, HoldsTheMemberLimitWithinItsRange) {
  // What is typed and what is sent: 150000 is lowered to 99'999, -5 is raised to 0, 250 passes as
  // it is, and an empty field counts as 0, which for TDLib means no limit.
  const std::pair<QString, std::int64_t> cases[] = {{"150000", 99'999}, {"-5", 0}, {"250", 250}, {"", 0}};
  for (const auto& [typed, sent] : cases) {
    const auto request = createWith(typed, false);
    ASSERT_TRUE(request) << typed.toStdString();
    EXPECT_EQ((*request)["member_limit"], sent) << typed.toStdString();
    EXPECT_EQ((*request)["creates_join_request"], false);
  }
  // The 40 is typed before join requests are switched on, so the dialog has a valid limit in hand
  // and must still send 0.
  const auto requests = createWith("40", true);
  ASSERT_TRUE(requests);
  EXPECT_EQ((*requests)["member_limit"], 0) << "join requests carry no limit";
  EXPECT_EQ((*requests)["creates_join_request"], true);
}

TEST(NewLinkDialog, ALimitThatIsNoNumberIsSaidAndKeepsTheDialog) {
  AdminWindow w;
  // Built without being opened, which is why isHidden is asked below: it tells what the dialog
  // set, while isVisible is false for everything in a window not shown. The dialog is declared
  // after the window and so destroyed before its parent.
  const auto dialog = std::make_unique<NewLinkDialog>(w.navigator, nullptr, w.td.clock);
  dialog->limitField()->setText("ten");
  EXPECT_FALSE(dialog->limitError()->isHidden());
  // No answer is given while the text is not a number. Typing 10 afterwards clears the message at
  // once, with no button pressed.
  EXPECT_FALSE(dialog->answer().has_value());
  dialog->limitField()->setText("10");
  EXPECT_TRUE(dialog->limitError()->isHidden());
  ASSERT_TRUE(dialog->answer().has_value());
  EXPECT_EQ(dialog->answer()->memberLimit, 10);
}

TEST(InviteLinksScreen, EditingAnExpiringLinkKeepsItsEnd) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  const Json link = inviteLink("https://t.me/+x", [](Json& l) {
    l["expiration_date"] = 1'900'000'000;
    l["name"] = "Spring";
  });
  standIn.on("getChatInviteLinks").answer({{"@type", "chatInviteLinks"}, {"total_count", 1}, {"invite_links", {link}}});
  standIn.on("getChatInviteLink").answer(link);
  standIn.on("editChatInviteLink").answer(link);
  auto* page = w.push(new InviteLinksScreen(*w.container, w.navigator, kSupergroupChat));
  ASSERT_EQ(page->activeLinks().size(), 1u);
  // The action waits for the dialog's answer, so it is spawned and the test goes on to give that
  // answer itself.
  spawn(page->act(page->activeLinks()[0], "edit"), "edit");
  w.settle();
  auto* dialog = dynamic_cast<NewLinkDialog*>(w.topDialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameField()->text(), "Spring");
  // The -1 marks an entry of the list and is not a time. Confirming with it has to send
  // 1'900'000'000 as it was, not an end counted anew from the present.
  EXPECT_EQ(dialog->expiry()->currentData().toInt(), -1) << "the link's own end is chosen";
  dialog->confirmButton()->click();
  w.settle();
  const auto sent = standIn.requests(0, "editChatInviteLink");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["expiration_date"], 1'900'000'000);
  EXPECT_EQ(sent[0].request["name"], "Spring");
}

TEST(InviteLinksScreen, ASubscriptionPriceThatIsNoNumberIsSaidAndAskedAgain) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getChatInviteLinks")
      .answer({{"@type", "chatInviteLinks"}, {"total_count", 0}, {"invite_links", Json::array()}});
  standIn.on("createChatSubscriptionInviteLink").answer(inviteLink("paid"));
  auto* page = w.push(new InviteLinksScreen(*w.container, w.navigator, kChannelChat));
  spawn(page->createSubscriptionLink(), "subscription link");
  w.settle();
  // Answers whichever prompt is on top at the moment of the call, since the name and each try at
  // the price are asked one after another. A failed ASSERT in here leaves only the lambda.
  const auto answerPrompt = [&](const QString& text) {
    QWidget* dialog = w.topDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText(text);
    QPushButton* ok = nullptr;
    // The button is found by its translated text, so the search holds in whatever language the
    // window runs.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      if (button->text() == w.t(u"ok")) ok = button;
    }
    ASSERT_NE(ok, nullptr);
    ok->click();
    w.settle();
  };
  answerPrompt("VIP");
  // Each refusal has to leave a price prompt open, because the next turn of the loop types into
  // it. Were the name asked again after "abc", the "0" would be taken as the name and the notice
  // would not follow.
  for (const char* price : {"abc", "0", "-3"}) {
    answerPrompt(price);
    EXPECT_EQ(w.snacks->currentText(), w.t(u"subscription_price_invalid")) << price;
    EXPECT_TRUE(standIn.requests(0, "createChatSubscriptionInviteLink").empty()) << price;
  }
  answerPrompt("150");
  const auto sent = standIn.requests(0, "createChatSubscriptionInviteLink");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["name"], "VIP") << "the name given first is kept";
  EXPECT_EQ(sent[0].request["subscription_pricing"]["star_count"], 150);
  // The period is in seconds: 30 days of 86'400 make 2'592'000.
  EXPECT_EQ(sent[0].request["subscription_pricing"]["period"], 2'592'000);
}

Json joinRequests(std::vector<std::int64_t> users) {
  // Starting from an array makes an empty list of users go out as [] and not as null; the test
  // below uses that for the answer without requests.
  Json requests = Json::array();
  for (std::int64_t id : users)
    requests.push_back({{"@type", "chatJoinRequest"}, {"user_id", id}, {"date", 1'700'000'000}, {"bio", ""}});
  return {{"@type", "chatJoinRequests"}, {"total_count", users.size()}, {"requests", requests}};
}

TEST(JoinRequestsScreen, OffersTheMenuFromTwoRequestsAndReadsAgainAfterAnAnswer) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getChatJoinRequests").answer(joinRequests({kAnn}));
  standIn.on("processChatJoinRequest").answer(si::ok());
  auto* one = w.push(new JoinRequestsScreen(*w.container, w.navigator, kSupergroupChat));
  // A single request is answered on its own row; the menu, which answers all of them together,
  // appears from two on.
  EXPECT_TRUE(one->menuButton()->isHidden());
  EXPECT_EQ(one->list()->rows()->count(), 1);
  // Changed before the tap, so that the two readings differ. Had the page only removed the
  // answered row it would hold none; two rows show that it asked again.
  standIn.on("getChatJoinRequests").answer(joinRequests({kAnn, kBot}));
  one->list()->tap(0, 0);
  w.settle();
  const auto processed = standIn.requests(0, "processChatJoinRequest");
  ASSERT_EQ(processed.size(), 1u);
  EXPECT_EQ(processed[0].request["user_id"], kAnn);
  EXPECT_EQ(processed[0].request["approve"], true);
  EXPECT_EQ(one->list()->rows()->count(), 2) << "read again after the answer";
  EXPECT_FALSE(one->menuButton()->isHidden());

  // The next reading finds nobody waiting. Declining from the menu goes out as one request for the
  // whole chat, not as one for each user.
  standIn.on("getChatJoinRequests").answer(joinRequests({}));
  standIn.on("processChatJoinRequests").answer(si::ok());
  one->menuButton()->click();
  w.settle();
  ASSERT_TRUE(w.choose("decline_all"));
  ASSERT_EQ(standIn.requests(0, "processChatJoinRequests").size(), 1u);
  EXPECT_EQ(standIn.requests(0, "processChatJoinRequests")[0].request["approve"], false);
  EXPECT_TRUE(one->list()->isHidden()) << "no requests: the empty view";
}

TEST(ChatReactionsScreen, KeepsTheReactionsItCannotShowAndThoseNoLongerActive) {
  AdminWindow w;
  // Both updates are applied before the page is made, so it opens on them. The chat allows a
  // custom emoji and 🦄, and neither is among the active 👍 and ❤, so the page has to carry along
  // reactions that its user cannot see.
  test::StandInAccounts::apply(*w.account, Json{{"@type", "updateActiveEmojiReactions"}, {"emojis", {"👍", "❤"}}});
  test::StandInAccounts::apply(*w.account, Json{{"@type", "updateChatAvailableReactions"},
                                                {"chat_id", kSupergroupChat},
                                                {"available_reactions",
                                                 {{"@type", "chatAvailableReactionsSome"},
                                                  {"reactions",
                                                   {{{"@type", "reactionTypeCustomEmoji"}, {"custom_emoji_id", "77"}},
                                                    {{"@type", "reactionTypeEmoji"}, {"emoji", "🦄"}}}},
                                                  {"max_reaction_count", 3}}}});
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("setChatAvailableReactions").answer(si::ok());
  auto* page = w.push(new ChatReactionsScreen(*w.container, w.navigator, kSupergroupChat));
  EXPECT_EQ(page->mode(), "some");
  EXPECT_EQ(page->chip("🦄"), nullptr) << "no longer active: no chip";
  ASSERT_NE(page->chip("👍"), nullptr);
  // Adds one reaction to the two the chat already has, which makes the three expected in the
  // request.
  page->chip("👍")->click();
  page->saveButton()->click();
  w.settle();
  const auto sent = standIn.requests(0, "setChatAvailableReactions");
  ASSERT_EQ(sent.size(), 1u);
  const Json& reactions = sent[0].request["available_reactions"];
  EXPECT_EQ(reactions["@type"], "chatAvailableReactionsSome");
  // The chat's own count of 3 is not carried over; saving sends 11 here and for the other modes
  // tested below.
  EXPECT_EQ(reactions["max_reaction_count"], 11);
  ASSERT_EQ(reactions["reactions"].size(), 3u);
  // The order is fixed too: the emoji kept from before, then the one just chosen, then the custom
  // emoji.
  EXPECT_EQ(reactions["reactions"][0]["emoji"], "🦄");
  EXPECT_EQ(reactions["reactions"][1]["emoji"], "👍");
  EXPECT_EQ(reactions["reactions"][2]["custom_emoji_id"], "77");
  EXPECT_NE(w.navigator->top(), page) << "closed once saved";
}

TEST(ChatReactionsScreen, NoneSendsAnEmptyListAndAllTheLimitOfEleven) {
  // "none" has no type of its own: it goes out as a choice of some reactions with an empty list.
  // "all" has its own type and no list to count, so its 0 is not looked at.
  for (const auto& [mode, type, count] : std::vector<std::tuple<QString, const char*, std::size_t>>{
           {"none", "chatAvailableReactionsSome", 0}, {"all", "chatAvailableReactionsAll", 0}}) {
    // A new window for each mode; the check for exactly one request relies on nothing being left
    // from the mode before.
    AdminWindow w;
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    standIn.on("setChatAvailableReactions").answer(si::ok());
    auto* page = w.push(new ChatReactionsScreen(*w.container, w.navigator, kSupergroupChat));
    page->setMode(mode);
    page->saveButton()->click();
    w.settle();
    const auto sent = standIn.requests(0, "setChatAvailableReactions");
    ASSERT_EQ(sent.size(), 1u) << mode.toStdString();
    EXPECT_EQ(sent[0].request["available_reactions"]["@type"], type);
    EXPECT_EQ(sent[0].request["available_reactions"]["max_reaction_count"], 11);
    if (mode == u"none") {
      EXPECT_EQ(sent[0].request["available_reactions"]["reactions"].size(), count);
    }
  }
}

TEST(WelcomeMessagesScreen, AFailedLoadIsShownWithRetryAndTheListFollowsTheUpdates) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Fails one time only, so the page opens on its error and the retry below can get another
  // answer.
  standIn.on("loadChatWelcomeMessages").fail(400, "CHAT_ADMIN_REQUIRED").once();
  auto* page = w.push(new WelcomeMessagesScreen(*w.container, w.navigator, kSupergroupChat));
  ASSERT_FALSE(page->errorView()->isHidden());
  EXPECT_TRUE(page->findChild<QLabel*>()->text().size() > 0);
  standIn.on("loadChatWelcomeMessages").answer(si::ok());
  ASSERT_NE(page->findChild<QPushButton*>("retry"), nullptr);
  page->findChild<QPushButton*>("retry")->click();
  w.settle();
  // The failed load and the retry.
  EXPECT_EQ(standIn.requests(0, "loadChatWelcomeMessages").size(), 2u);
  EXPECT_TRUE(page->errorView()->isHidden()) << "asked again: waiting for the list";
  // The answer to the load is a bare ok; the messages arrive by this update. The list therefore
  // has to be filled from updates, and until one comes the page shows neither an error nor a row.
  test::StandInAccounts::apply(
      *w.account,
      Json{{"@type", "updateChatWelcomeMessages"},
           {"chat_id", kSupergroupChat},
           {"messages", {{{"@type", "welcomeMessage"}, {"id", 5}, {"content", si::messageText("Welcome aboard")}}}}});
  w.settle();
  ASSERT_EQ(page->list()->rows()->count(), 1);
  EXPECT_EQ(page->list()->rows()->at(0).title, "Welcome aboard");
  EXPECT_FALSE(page->deleteAllButton()->isHidden());
}

TEST(PickDiscussionGroup, UnlinkingSendsNoGroup) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // With no suitable group the sheet must still open, since it is also where the present group is
  // unlinked.
  standIn.on("getSuitableDiscussionChats")
      .answer({{"@type", "chats"}, {"total_count", 0}, {"chat_ids", Json::array()}});
  standIn.on("setChatDiscussionGroup").answer(si::ok());
  auto* view = w.push(new QWidget);
  spawn(pickDiscussionGroup(view, w.account, kChannelChat, true), "discussion group");
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_NE(w.topDialog()->findChild<QWidget*>("none"), nullptr) << "no suitable group is said";
  ASSERT_TRUE(w.choose("unlink"));
  const auto sent = standIn.requests(0, "setChatDiscussionGroup");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["chat_id"], kChannelChat);
  // Unlinking uses the same request as linking, with 0 in place of a group.
  EXPECT_EQ(sent[0].request["discussion_chat_id"], 0);
  EXPECT_EQ(w.snacks->currentText(), w.t(u"done"));
}

// Each suitable group shows its photo beside its title; a group the account does not know shows
// its id.
TEST(PickDiscussionGroup, EachGroupShowsItsPhotoAndTitle) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // An id that is not among the account's chats, so there is no title to show and the row falls
  // back to the number.
  const std::int64_t unknown = -1009999999999;
  standIn.on("getSuitableDiscussionChats")
      .answer({{"@type", "chats"}, {"total_count", 2}, {"chat_ids", {kSupergroupChat, unknown}}});
  auto* view = w.push(new QWidget);
  spawn(pickDiscussionGroup(view, w.account, kChannelChat, false), "discussion group");
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  // Rows are named "chat_" and the chat's id; the same name is used further down to choose the
  // group.
  auto* known = widgetOfType<SheetRow>(w.topDialog(), QStringLiteral("chat_%1").arg(kSupergroupChat));
  ASSERT_NE(known, nullptr);
  const auto chat = w.account->chats.value(kSupergroupChat);
  ASSERT_TRUE(chat);
  EXPECT_EQ(known->text(), QString::fromStdString(chat->title));
  auto* avatar = widgetOfType<ChatAvatar>(known);
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->avatar()->data().name, QString::fromStdString(chat->title));
  EXPECT_EQ(avatar->size(), QSize(40, 40));
  // Asked in relation to the row, so the answer does not depend on whether the window itself is on
  // screen.
  EXPECT_TRUE(avatar->isVisibleTo(known));
  auto* other = widgetOfType<SheetRow>(w.topDialog(), QStringLiteral("chat_%1").arg(unknown));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->text(), QString::number(unknown));
  // The group without a title has an avatar all the same.
  EXPECT_NE(widgetOfType<ChatAvatar>(other), nullptr);
  EXPECT_TRUE(w.choose(QStringLiteral("chat_%1").arg(kSupergroupChat)));
  const auto sent = standIn.requests(0, "setChatDiscussionGroup");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["discussion_chat_id"], kSupergroupChat);
}

// A tap that opens a page made with the account (a post's statistics, another administrator's
// links) does nothing while the account starts again after its client closed, and opens the
// page once the account is back.
TEST(AdminPages, ATapThatOpensAPageWithTheAccountWaitsForTheAccount) {
  struct Case {
    const char* what;
    // Opens the page the tap is made on and gives the tap.
    std::function<std::function<void()>(AdminWindow&)> open;
  };
  const Case cases[] = {
      {"a post of the channel's statistics",
       [](AdminWindow& w) -> std::function<void()> {
         // The statistics name one post, 30, and the page gives it the row "post_30" that is
         // looked up below.
         test::StandInAccounts::standIn().on("getChatStatistics").answer(
             fixtures::StatisticsFixture::channelStatistics(1'700'000'000, {30}, false, 10));
         auto* page = w.push(new ChatStatisticsScreen(*w.container, w.navigator, kChannelChat));
         auto* post = widgetOfType<SettingsRow>(page->content(), QStringLiteral("post_30"));
         // ASSERT cannot be used in a function that returns a value, so a missing row is noted
         // here and the tap tests the pointer again before using it.
         EXPECT_NE(post, nullptr);
         return [post] {
           if (post != nullptr) post->click();
         };
       }},
      {"an administrator's links",
       [](AdminWindow& w) -> std::function<void()> {
         si::TdStandIn& standIn = test::StandInAccounts::standIn();
         standIn.on("getChatInviteLinks")
             .answer({{"@type", "chatInviteLinks"}, {"total_count", 0}, {"invite_links", Json::array()}});
         standIn.on("getChatInviteLinkCounts")
             .answer({{"@type", "chatInviteLinkCounts"},
                      {"invite_link_counts",
                       {{{"@type", "chatInviteLinkCount"},
                         {"user_id", kAnn},
                         {"invite_link_count", 2},
                         {"revoked_invite_link_count", 0}}}}});
         auto* page = w.push(new InviteLinksScreen(*w.container, w.navigator, kSupergroupChat));
         EXPECT_EQ(page->list()->rows()->count(), 2) << "the heading and the administrator";
         // Row 0 is the heading, so the administrator is row 1.
         return [page] { page->list()->tap(1); };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminWindow w;
    // The rights are set before the page opens, for both chats, so that either case finds the user
    // as the creator.
    w.setMyStatus(kChannelChat, memberStatus("chatMemberStatusCreator"));
    w.setMyStatus(kSupergroupChat, memberStatus("chatMemberStatusCreator"));
    const std::function<void()> tap = c.open(w);
    // Remembered to tell whether a tap opened another page: the top stays the same while the
    // account is away and differs once it is back.
    QWidget* page = w.navigator->top();
    // Starts after the page has opened, so it holds only what the restart and the taps log.
    test::LogCapture log;
    // The restart is split in two, which holds the account away for as long as the first tap
    // needs.
    w.restart.takeDown(*w.container);
    ASSERT_NO_THROW(tap());
    w.settle();
    EXPECT_EQ(w.navigator->top(), page);
    // A failure inside a spawned task does not come out of tap() as an exception, so the log is
    // searched as well. The first line is read only when the check fails, and then there is at
    // least one.
    EXPECT_FALSE(log.contains("unhandled failure")) << log.lines.front();

    w.restart.bringBack(*w.container);
    // The same tap on the same widget: the page open before the restart has to work again without
    // being opened anew.
    tap();
    w.settle();
    EXPECT_NE(w.navigator->top(), page) << "the page opens with the account back";
  }
}

}  // namespace
}  // namespace norvel::testing
