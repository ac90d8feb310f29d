/*
 * Checks the hub from which a chat is administered: which rows it shows for an account's rights,
 * what a tap on them sends or opens, and how it behaves while the account restarts. A test feeds
 * updates to the account, pushes the hub and reads its rows, then clicks one and looks at the
 * requests or the opened routes. Settings are expected to follow the updates that come back from
 * TDLib, not the tap itself. The restart tests take the account down and bring it back under an
 * open hub.
 */
#include "app/features/admin/manage_chat_screen.h"

#include "admin_window.h"
#include "app/routes/admin.h"
#include "app/routes/settings.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_row.h"
#include "support/log_capture.h"
#include "support/route_log.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// Every screen the hub opens, as an empty page that records what it was opened with.
struct RecordedScreens {
  // Shared because the pages made through the overrides write to this log while the test reads it.
  std::shared_ptr<test::RouteLog> opened = std::make_shared<test::RouteLog>();
  std::vector<Override> overrides() const {
    using namespace routes::admin;
    // Some hub rows depend on these pages being there: without them a channel owner sees no
    // revenue, profile_colors, gift_notifications, affiliate_programs or boosts row.
    return opened->emptyPages<Members, WelcomeMessages, InviteLinks, JoinRequests, Reactions, DiscussionGroup,
                              Statistics, Revenue, GiftNotifications, AffiliatePrograms, Boosts, EventLog, GroupSettings,
                              routes::settings::ProfileColours>();
  }
};

// Builds the update that announces a chat, with its type derived from the id. An id that is
// neither the basic group nor the channel becomes the supergroup.
Json withChat(std::int64_t chatId, std::function<void(Json&)> change) {
  Json chat =
      si::chat({.id = chatId,
                .type = chatId == kGroupChat ? si::chatTypeBasicGroup(kBasicGroup)
                                             : si::chatTypeSupergroup(chatId == kChannelChat ? kChannel : kSupergroup,
                                                                      chatId == kChannelChat),
                .title = "Chat"});
  // The change is made on the finished chat JSON before it is wrapped, so a caller can set or
  // override any field, or none with an empty function.
  change(chat);
  return si::updateNewChat(chat);
}

// Compares the whole row list, so both a row that is missing or extra and a row in the wrong place
// fail the case.
TEST(ManageChatScreen, ShowsTheToolsTheAccountMayUse) {
  struct Case {
    const char* what;
    std::int64_t chatId;
    Json status;
    bool deletable;
    QStringList rows;
  };
  const Json owner = memberStatus("chatMemberStatusCreator");
  // The cases come in near pairs that isolate one condition. The two basic group owners differ in
  // the deletable flag and so in the "delete" row. The two supergroup administrators differ in
  // can_delete_messages, which brings "auto_delete" and nothing else.
  const Case cases[] = {
      {"basic group owner",
       kGroupChat,
       owner,
       true,
       {"administrators", "members", "welcome_messages", "permissions", "invite_links", "join_requests", "reactions",
        "auto_delete", "protect_content", "upgrade_to_supergroup", "delete"}},
      {"basic group owner, not deletable",
       kGroupChat,
       owner,
       false,
       {"administrators", "members", "welcome_messages", "permissions", "invite_links", "join_requests", "reactions",
        "auto_delete", "protect_content", "upgrade_to_supergroup"}},
      {"channel owner",
       kChannelChat,
       owner,
       true,
       {"administrators",
        "members",
        "welcome_messages",
        "restricted_users",
        "banned_users",
        "invite_links",
        "join_requests",
        "reactions",
        "profile_colors",
        "discussion_group",
        "auto_delete",
        "statistics",
        "revenue",
        "gift_notifications",
        "affiliate_programs",
        "boosts",
        "recent_actions",
        "protect_content",
        "delete",
        "group_settings"}},
      {"supergroup admin without rights",
       kSupergroupChat,
       adminStatus(rightsWith({})),
       false,
       {"administrators", "members", "statistics", "boosts", "recent_actions", "group_settings"}},
      {"supergroup admin who deletes messages",
       kSupergroupChat,
       adminStatus(rightsWith({"can_delete_messages"})),
       false,
       {"administrators", "members", "auto_delete", "statistics", "boosts", "recent_actions", "group_settings"}},
  };
  for (const Case& c : cases) {
    RecordedScreens screens;
    AdminWindow w({.overrides = screens.overrides()});
    const bool deletable = c.deletable;
    // The chat and the status are both applied before the hub is pushed, so this covers the rows
    // it starts with and not later changes.
    test::StandInAccounts::apply(
        *w.account, withChat(c.chatId, [deletable](Json& chat) { chat["can_be_deleted_for_all_users"] = deletable; }));
    w.setMyStatus(c.chatId, c.status);
    auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, c.chatId));
    EXPECT_EQ(hub->shownRows(), c.rows) << c.what;
  }
}

TEST(ManageChatScreen, NamesTheMembersOfAChannelSubscribersAndPaintsDeleteInTheErrorColour) {
  RecordedScreens screens;
  AdminWindow w({.overrides = screens.overrides()});
  w.setMyStatus(kChannelChat, memberStatus("chatMemberStatusCreator"));
  auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kChannelChat));
  // The row keeps its key "members" in a channel; the title is what changes, so look rows up by
  // key.
  EXPECT_EQ(hub->row("members")->title(), w.t(u"subscribers_title"));
  EXPECT_EQ(hub->row("delete")->title(), w.t(u"delete_channel"));
  hub->row("members")->click();
  w.settle();
  ASSERT_EQ(screens.opened->size(), 1u);
  const auto* members = screens.opened->last<routes::admin::Members>();
  ASSERT_NE(members, nullptr);
  // The route carries the list to show as well as the chat; a tap on this row asks for the
  // "recent" one.
  EXPECT_EQ(members->filter, "recent");
  EXPECT_EQ(members->chat, ChatId(kChannelChat));
}

TEST(ManageChatScreen, WithOnlyTheAdministrationScreensShowsTheirRows) {
  AdminWindow w;
  // The deletable flag is set to false explicitly so that the absent "delete" row has a known
  // cause, separate from the pages that are not registered.
  test::StandInAccounts::apply(
      *w.account, withChat(kChannelChat, [](Json& chat) { chat["can_be_deleted_for_all_users"] = false; }));
  w.setMyStatus(kChannelChat, memberStatus("chatMemberStatusCreator"));
  auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kChannelChat));
  // The revenue and the other tools come with the screens that build them.
  EXPECT_EQ(hub->shownRows(),
            QStringList({"administrators", "members", "welcome_messages", "restricted_users", "banned_users",
                         "invite_links", "join_requests", "reactions", "discussion_group", "auto_delete", "statistics",
                         "recent_actions", "protect_content", "group_settings"}));
}

// Follows the badge through three states: no information yet, three requests, and a count of zero.
TEST(ManageChatScreen, BadgesJoinRequestsOnlyWhenThereAreSome) {
  RecordedScreens screens;
  AdminWindow w({.overrides = screens.overrides()});
  w.setMyStatus(kSupergroupChat, memberStatus("chatMemberStatusCreator"));
  auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kSupergroupChat));
  EXPECT_EQ(hub->row("join_requests")->trailingText(), "") << "no pending-requests object";
  // The count goes to 3 first and to 0 afterwards, so the second round also shows that an existing
  // badge is removed and not left at "3".
  for (const auto& [count, badge] : std::vector<std::pair<int, QString>>{{3, "3"}, {0, ""}}) {
    test::StandInAccounts::apply(
        *w.account, Json{{"@type", "updateChatPendingJoinRequests"},
                         {"chat_id", kSupergroupChat},
                         {"pending_join_requests",
                          {{"@type", "chatJoinRequestsInfo"}, {"total_count", count}, {"user_ids", Json::array()}}}});
    w.settle();
    EXPECT_EQ(hub->row("join_requests")->trailingText(), badge) << count;
  }
}

TEST(ManageChatScreen, SetsTheAutoDeleteTimeFromTheSheet) {
  AdminWindow w;
  w.setMyStatus(kSupergroupChat, memberStatus("chatMemberStatusCreator"));
  auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kSupergroupChat));
  EXPECT_EQ(hub->row("auto_delete")->subtitle(), w.t(u"off"));
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("setChatMessageAutoDeleteTime").answer(si::ok());
  hub->row("auto_delete")->click();
  w.settle();
  // Seven days are 7 × 86400 = 604800 seconds; the sheet's buttons carry the seconds in their
  // names.
  ASSERT_TRUE(w.choose("seconds_604800"));
  const auto sent = standIn.requests(0, "setChatMessageAutoDeleteTime");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["message_auto_delete_time"], 604800);
  // The update brings two days (172800 / 86400 = 2) and not the seven just picked, which shows
  // that the subtitle comes from the chat's state and not from the choice.
  test::StandInAccounts::apply(*w.account, Json{{"@type", "updateChatMessageAutoDeleteTime"},
                                                {"chat_id", kSupergroupChat},
                                                {"message_auto_delete_time", 172800}});
  w.settle();
  EXPECT_EQ(hub->row("auto_delete")->subtitle(), w.t(u"keep_days").replace("{n}", "2"));
}

TEST(ManageChatScreen, TheProtectedContentSwitchFollowsTheChat) {
  AdminWindow w;
  w.setMyStatus(kSupergroupChat, memberStatus("chatMemberStatusCreator"));
  auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kSupergroupChat));
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // The request is refused and no update follows, so a switch that turned itself on with the tap
  // would be caught below.
  standIn.on("toggleChatHasProtectedContent").fail(400, "CHAT_NOT_MODIFIED");
  hub->row("protect_content")->click();
  w.settle();
  ASSERT_EQ(standIn.requests(0, "toggleChatHasProtectedContent").size(), 1u);
  EXPECT_EQ(standIn.requests(0, "toggleChatHasProtectedContent")[0].request["has_protected_content"], true);
  EXPECT_FALSE(hub->row("protect_content")->isOn()) << "refused: the chat still says off";
  // The switch turns on with this update alone, without another tap.
  test::StandInAccounts::apply(
      *w.account,
      Json{{"@type", "updateChatHasProtectedContent"}, {"chat_id", kSupergroupChat}, {"has_protected_content", true}});
  w.settle();
  EXPECT_TRUE(hub->row("protect_content")->isOn());
}

TEST(ManageChatScreen, AnUpgradeClosesEveryPageAndOpensTheNewSupergroup) {
  AdminWindow w;
  w.setMyStatus(kGroupChat, memberStatus("chatMemberStatusCreator"));
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Refused first: the hub stays as it was.
  standIn.on("upgradeBasicGroupChatToSupergroupChat").fail(400, "CHAT_ADMIN_REQUIRED").once();
  auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kGroupChat));
  hub->row("upgrade_to_supergroup")->click();
  w.settle();
  ASSERT_TRUE(w.choose("confirm"));
  // The refused upgrade has closed its confirmation but left the hub on top, ready for the second
  // attempt.
  EXPECT_EQ(w.navigator->top(), hub);

  // The earlier failure was set for one request, so the second attempt gets this answer, which
  // holds the chat created by the upgrade.
  standIn.on("upgradeBasicGroupChatToSupergroupChat")
      .answer(si::chat({.id = kSupergroupChat, .type = si::chatTypeSupergroup(kSupergroup, false), .title = "Club"}));
  hub->row("upgrade_to_supergroup")->click();
  w.settle();
  ASSERT_TRUE(w.choose("confirm"));
  // The basic group no longer serves after an upgrade, so the hub and whatever lay under it must
  // go before the new chat's page is shown.
  EXPECT_EQ(w.navigator->depth(), 1) << "only the new chat's page is left";
  EXPECT_TRUE(w.navigator->top()->objectName().startsWith(QStringLiteral("chat_%1").arg(kSupergroupChat)))
      << w.navigator->top()->objectName().toStdString();
}

TEST(ManageChatScreen, DeletesTheGroupOnlyAfterADestructiveConfirmation) {
  AdminWindow w;
  test::StandInAccounts::apply(*w.account,
                               withChat(kGroupChat, [](Json& chat) { chat["can_be_deleted_for_all_users"] = true; }));
  w.setMyStatus(kGroupChat, memberStatus("chatMemberStatusCreator"));
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("deleteChat").answer(si::ok());
  auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kGroupChat));
  hub->row("delete")->click();
  w.settle();
  // Popping the navigator closes the dialog as a cancel would. No request may have been sent by
  // then, which the next check confirms.
  ASSERT_TRUE(w.navigator->maybePop()) << "the confirmation, cancelled";
  w.settle();
  EXPECT_TRUE(standIn.requests(0, "deleteChat").empty());
  hub->row("delete")->click();
  w.settle();
  ASSERT_TRUE(w.choose("confirm"));
  EXPECT_EQ(standIn.requests(0, "deleteChat").size(), 1u);
  // Nothing is left to show for a deleted group, so its pages are closed, the hub included.
  EXPECT_EQ(w.navigator->depth(), 0);
}

// While the account starts again (its client closed) the rows stay as they were, a tap that
// needs the account does nothing and a change of the group fails nothing; with the account
// back the same taps work.
TEST(ManageChatScreen, WhileTheAccountStartsAgainTheRowsStayAndTheirTapsDoNothing) {
  struct Case {
    std::int64_t chatId;
    std::vector<const char*> taps;  // the first opens a page once the account is back
  };
  // The taps cover rows that open a page, rows that open a sheet or dialog and a switch that sends
  // a request, each of which needs the account in a different way.
  const Case cases[] = {
      {kChannelChat, {"discussion_group", "revenue", "auto_delete", "protect_content", "delete"}},
      {kGroupChat, {"permissions", "auto_delete", "protect_content", "delete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chatId);
    RecordedScreens screens;
    AdminWindow w({.overrides = screens.overrides()});
    test::StandInAccounts::apply(
        *w.account, withChat(c.chatId, [](Json& chat) { chat["can_be_deleted_for_all_users"] = true; }));
    w.setMyStatus(c.chatId, memberStatus("chatMemberStatusCreator"));
    auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, c.chatId));
    const QStringList ownerRows = hub->shownRows();
    // Checked up front, since clicking a row that is not shown would make the rest of the case
    // meaningless.
    for (const char* key : c.taps) ASSERT_TRUE(ownerRows.contains(key)) << key;
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    // Opening the hub may have sent requests of its own; forgetting them means that any request
    // found later was caused by the taps.
    standIn.forgetRequests();
    test::LogCapture log;

    w.restart.takeDown(*w.container);
    for (const char* key : c.taps) {
      SCOPED_TRACE(key);
      ASSERT_NO_THROW(hub->row(QString::fromLatin1(key))->click());
      // A failure inside a task would surface only when the event loop runs, so each tap is
      // settled before its effects are checked.
      w.settle();
      EXPECT_EQ(screens.opened->size(), 0u);
      EXPECT_EQ(w.topDialog(), nullptr);
      EXPECT_EQ(w.navigator->top(), hub);
    }
    EXPECT_TRUE(standIn.requests().empty()) << standIn.requests().front().request.dump();
    // The group changes under the restart: its counter refreshes a screen with no account.
    w.setMyStatus(c.chatId, adminStatus(rightsWith({})));
    // The new status has no rights and would normally leave far fewer rows; with no account to
    // read it from, the hub keeps the owner's rows.
    EXPECT_EQ(hub->shownRows(), ownerRows);
    EXPECT_FALSE(log.contains("unhandled failure")) << log.lines.front();

    w.restart.bringBack(*w.container);
    // Ownership is restored because the status was lowered during the restart; without this the
    // rows would rightly differ from the owner's.
    w.setMyStatus(c.chatId, memberStatus("chatMemberStatusCreator"));
    EXPECT_EQ(hub->shownRows(), ownerRows);
    hub->row(QString::fromLatin1(c.taps.front()))->click();
    w.settle();
    // Either sign counts: "discussion_group" opens one of the recorded screens, while
    // "permissions" is not among them and shows as another page on top of the hub.
    EXPECT_TRUE(screens.opened->size() == 1u || w.navigator->top() != hub) << "the tap opens its page";
  }
}

// With the account back the discussion group and revenue rows open their tools for the channel.
TEST(ManageChatScreen, AfterTheAccountIsBackTheChannelsToolsOpenForIt) {
  RecordedScreens screens;
  AdminWindow w({.overrides = screens.overrides()});
  w.setMyStatus(kChannelChat, memberStatus("chatMemberStatusCreator"));
  auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kChannelChat));
  // The hub was built with the account as it was before, so its rows have to find the account
  // again when they are tapped.
  w.restart.takeDown(*w.container);
  w.restart.bringBack(*w.container);
  hub->row("discussion_group")->click();
  w.settle();
  ASSERT_NE(screens.opened->last<routes::admin::DiscussionGroup>(), nullptr);
  EXPECT_EQ(screens.opened->last<routes::admin::DiscussionGroup>()->chat, ChatId(kChannelChat));
  hub->row("revenue")->click();
  w.settle();
  ASSERT_NE(screens.opened->last<routes::admin::Revenue>(), nullptr);
  EXPECT_EQ(screens.opened->last<routes::admin::Revenue>()->chat, ChatId(kChannelChat));
}

// After a restart the screen follows the group's changes on the slot's next account, not on
// the one that closed.
TEST(ManageChatScreen, AfterARestartFollowsTheGroupOnTheNextAccount) {
  AdminWindow w;
  w.setMyStatus(kSupergroupChat, adminStatus(rightsWith({})));
  auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kSupergroupChat));
  EXPECT_FALSE(hub->shownRows().contains("permissions"));
  // Holds on to the old account, because w.account is about to point to the next one and the old
  // one still has to be disposed of.
  const std::shared_ptr<TelegramAccount> closed = w.account;
  w.restart.takeDown(*w.container);
  // The closing is awaited before the next account starts, so the two do not overlap.
  test::awaitTask(closed->dispose());
  w.account = w.td.start();
  // The next account has not heard of the chat yet, so it is announced again, unchanged, before
  // its status is set.
  test::StandInAccounts::apply(*w.account, withChat(kSupergroupChat, [](Json&) {}));
  w.setMyStatus(kSupergroupChat, adminStatus(rightsWith({})));
  w.restart.bringBack(*w.container, w.account);
  w.settle();
  // A baseline after the restart: the row is still missing, so its appearance below can come only
  // from the update that follows.
  EXPECT_FALSE(hub->shownRows().contains("permissions"));

  // This goes to the next account through w.account. A hub still listening to the closed one would
  // miss it and never show "permissions".
  w.setMyStatus(kSupergroupChat, adminStatus(rightsWith({"can_restrict_members"})));
  EXPECT_TRUE(hub->shownRows().contains("permissions")) << hub->shownRows().join(',').toStdString();
}

}  // namespace
}  // namespace norvel::testing
