#include "admin_window.h"
#include "support/route_log.h"
#include "app/features/admin/admin_rows.h"
#include "app/features/admin/chat_admin_extras.h"
#include "app/features/admin/community_screen.h"
#include "app/features/admin/invite_links_screen.h"
#include "app/features/admin/join_requests_screen.h"
#include "app/features/admin/manage_chat_screen.h"
#include "app/features/admin/members_screen.h"
#include "app/features/admin/rights_editors.h"
#include "app/features/admin/supergroup_settings_screen.h"
#include "app/routes/admin.h"
#include "app/widgets/settings_row.h"
#include "support/render_png.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// Builds the route overrides for the twelve pages named in the template list, so the first test's
// window has a destination for each of those tools.
std::vector<Override> everyToolRegistered() {
  using namespace routes::admin;
  // Static, so one log serves every call and outlives the windows built with its overrides; a
  // plain local would be gone before the window that receives them is even constructed.
  static test::RouteLog unread;
  return unread.emptyPages<WelcomeMessages, InviteLinks, JoinRequests, Reactions, DiscussionGroup, Statistics, Revenue,
                           GiftNotifications, AffiliatePrograms, Boosts, EventLog, GroupSettings>();
}

// The pages as a person sees them: every row and label inside the page, in every language and
// theme, narrow and wide.
TEST(AdminPictures, TheHubTheMembersAndTheEditorsFitTheirPages) {
  // Three languages, two themes and two sizes make 12 passes, and with four pictures in each this
  // test renders 48. The language, theme and size all go into the picture name, so the passes
  // don't share a name.
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(420, 900), QSize(1280, 900)}) {
        // Puts the combination into every failure message of the pass, for example "uz dark 420".
        // Without it a failed width check would give the row key but not the language, theme or
        // width in which it broke.
        SCOPED_TRACE(std::string(language) + (dark ? " dark " : " light ") + std::to_string(size.width()));
        // The long first name stresses the layout at 420 pixels, where a short one would fit
        // without wrapping or eliding. This is the only test here that passes overrides.
        AdminWindow w({.language = language,
                       .dark = dark,
                       .size = size,
                       .annFirstName = "Annabella Konstantinovna Vasilyeva-Petrova",
                       .overrides = everyToolRegistered()});
        w.setMyStatus(kChannelChat, memberStatus("chatMemberStatusCreator"));
        // A pending count of 12 with no user ids gives the hub a number to work with while naming
        // nobody. It is applied before the hub is pushed, so the first layout can already include
        // it.
        test::StandInAccounts::apply(
            *w.account, Json{{"@type", "updateChatPendingJoinRequests"},
                             {"chat_id", kChannelChat},
                             {"pending_join_requests",
                              {{"@type", "chatJoinRequestsInfo"}, {"total_count", 12}, {"user_ids", Json::array()}}}});
        auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kChannelChat));
        renderPng(w.window.get(), size, pictureName("admin", "hub", language, dark, size));
        // mapTo turns the row's right edge into the hub's coordinates, so the check holds however
        // deeply the row is nested. In a hub 420 wide, a row starting at 16 and 388 wide ends at
        // 404 and passes; one 410 wide ends at 426 and fails. A row must also have a title, which
        // catches a missing text in one of the languages.
        for (const QString& key : hub->shownRows()) {
          SettingsRow* row = hub->row(key);
          EXPECT_LE(row->mapTo(hub, QPoint(row->width(), 0)).x(), hub->width()) << key.toStdString();
          EXPECT_FALSE(row->title().isEmpty()) << key.toStdString();
        }

        w.setMyStatus(kSupergroupChat, memberStatus("chatMemberStatusCreator"));
        // A restricted user who is still a member, with an until date of 0, which in TDLib means
        // the restriction has no end.
        const Json restricted = {{"@type", "chatMemberStatusRestricted"},
                                 {"is_member", true},
                                 {"restricted_until_date", 0},
                                 {"permissions", td_api::ChatPermissions().toJson()}};
        // One member of each kind: the creator, an administrator with a custom title, and a
        // restricted member. The three entries are what the count of 3 below relies on.
        test::StandInAccounts::standIn()
            .on("getSupergroupMembers")
            .answer(chatMembers(
                {chatMember(kMe, memberStatus("chatMemberStatusCreator")),
                 chatMember(kAnn, adminStatus(rightsWith({"can_invite_users"})), "moderator of the evening threads"),
                 chatMember(kBot, restricted)}));
        auto* members = w.push(new MembersScreen(*w.container, w.navigator, kSupergroupChat, "recent"));
        renderPng(w.window.get(), size, pictureName("admin", "members", language, dark, size));
        EXPECT_EQ(members->model()->count(), 3);
        EXPECT_TRUE(members->list()->isVisible());

        // Only the layout of the editor is tested, so the callback is a stub coroutine that
        // finishes at once with false. The long name is used again to strain the width.
        auto* editor =
            w.push(makeRightsEditor(w.navigator, "Annabella Konstantinovna Vasilyeva-Petrova", false, nullptr,
                                    [](QWidget*, td_api::TdObjectPtr) -> QCoro::Task<bool> { co_return false; }));
        renderPng(w.window.get(), size, pictureName("admin", "rights", language, dark, size));
        for (const QString& key : editor->switchKeys()) {
          SettingsRow* row = editor->switchRow(key.toStdString());
          EXPECT_LE(row->mapTo(editor, QPoint(row->width(), 0)).x(), editor->width()) << key.toStdString();
        }

        // The delay is in seconds: 300 / 60 = 5, which is why the slow mode row is expected to
        // read "5m" below. Changing one of the two values means changing the other.
        test::StandInAccounts::standIn()
            .on("getSupergroupFullInfo")
            .answer(
                {{"@type", "supergroupFullInfo"}, {"description", ""}, {"slow_mode_delay", 300}, {"member_count", 3}});
        auto* permissions = w.push(new PermissionsScreen(*w.container, w.navigator, kSupergroupChat));
        // Scrolls before rendering, since the slow mode row may lie below the visible part of a
        // 900 pixel high window and would then be missing from the picture.
        permissions->scrollArea()->ensureWidgetVisible(permissions->slowModeRow());
        renderPng(w.window.get(), size, pictureName("admin", "permissions", language, dark, size));
        EXPECT_EQ(permissions->slowModeRow()->subtitle(), "5m");
      }
    }
  }
}

// Builds one invite link as TDLib JSON. The revoked flag drives three fields together: an active
// link gets a member limit of 50 and 2 pending requests, a revoked one gets 0 for both and
// is_revoked set. An expires value of 0 stands for a link that does not expire.
Json link(std::string text, std::string name, bool revoked, std::int64_t members, std::int64_t expires) {
  return {{"@type", "chatInviteLink"},
          {"invite_link", std::move(text)},
          {"name", std::move(name)},
          {"creator_user_id", kMe},
          {"date", 1'700'000'000},
          {"edit_date", 0},
          {"expiration_date", expires},
          {"subscription_pricing", nullptr},
          {"member_limit", revoked ? 0 : 50},
          {"member_count", members},
          {"expired_member_count", 0},
          {"pending_join_request_count", revoked ? 0 : 2},
          {"creates_join_request", false},
          {"is_primary", false},
          {"is_revoked", revoked}};
}

// The links page with revoked links, the link dialog, the join requests, the reactions and the
// welcome messages: every row inside its page in every language, theme and width.
TEST(AdminPictures, TheLinksRequestsReactionsAndWelcomePagesFitTheirPages) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(420, 900), QSize(1280, 900)}) {
        SCOPED_TRACE(std::string(language) + (dark ? " dark " : " light ") + std::to_string(size.width()));
        AdminWindow w({.language = language, .dark = dark, .size = size});
        si::TdStandIn& standIn = test::StandInAccounts::standIn();
        // Answers the request for links in general; the next registration narrows the same method
        // to requests with is_revoked true. The list needs both: 2 active links + 1 header + 1
        // revoked link = the 4 rows expected below.
        standIn.on("getChatInviteLinks")
            .answer({{"@type", "chatInviteLinks"},
                     {"total_count", 2},
                     {"invite_links",
                      {link("https://t.me/+primaryLinkOfTheClub", "", false, 12, 0),
                       link("https://t.me/+a", "Autumn reading circle, evening group, second term", false, 3,
                            1'900'000'000)}}});
        standIn.on("getChatInviteLinks")
            .where({{"is_revoked", true}})
            .answer({{"@type", "chatInviteLinks"},
                     {"total_count", 1},
                     {"invite_links", {link("https://t.me/+old", "Old", true, 4, 0)}}});
        auto* links = w.push(new InviteLinksScreen(*w.container, w.navigator, kSupergroupChat));
        renderPng(w.window.get(), size, pictureName("admin", "links", language, dark, size));
        EXPECT_EQ(links->list()->rows()->count(), 4) << "two links, the revoked header and one revoked link";
        // QRect::right() is the last column inside the rectangle, left + width - 1, so a button at
        // 400 with width 20 gives 419.
        EXPECT_LE(links->createButton()->geometry().right(), links->width());

        // spawn starts the dialog's coroutine without waiting for its answer, because the test has
        // to go on working with the dialog while it is open. settle then lets it appear before its
        // fields are touched.
        auto* dialog = new NewLinkDialog(w.navigator, nullptr, w.td.clock);
        spawn(showDialog<NewLinkAnswer>(w.navigator, dialog), "link dialog");
        w.settle();
        // "abc" is not a number, so the limit field must show its error, and the picture captures
        // the dialog in that state.
        dialog->limitField()->setText("abc");
        renderPng(w.window.get(), size, pictureName("admin", "link_dialog", language, dark, size));
        EXPECT_FALSE(dialog->limitError()->isHidden());
        // A second picture shows the dialog after the requests row has been switched.
        dialog->requestsRow()->click();
        renderPng(w.window.get(), size, pictureName("admin", "link_dialog_requests", language, dark, size));
        // Closes the dialog and lets that finish before the next page is pushed. The dialog
        // pointer is not used after this point.
        w.navigator->maybePop();
        w.settle();

        // One request carries a bio and the other an empty one, so the picture covers both forms
        // of the row.
        standIn.on("getChatJoinRequests")
            .answer({{"@type", "chatJoinRequests"},
                     {"total_count", 2},
                     {"requests",
                      {{{"@type", "chatJoinRequest"},
                        {"user_id", kAnn},
                        {"date", 1'700'000'000},
                        {"bio", "Reader of long books and longer threads, here for the autumn circle"}},
                       {{"@type", "chatJoinRequest"}, {"user_id", kBot}, {"date", 1'700'000'000}, {"bio", ""}}}}});
        auto* requests = w.push(new JoinRequestsScreen(*w.container, w.navigator, kSupergroupChat));
        renderPng(w.window.get(), size, pictureName("admin", "join_requests", language, dark, size));
        EXPECT_FALSE(requests->menuButton()->isHidden());
        // Registered only after the first picture is taken, so that picture still shows two
        // requests. A new screen is then pushed to be drawn with the empty list.
        standIn.on("getChatJoinRequests")
            .answer({{"@type", "chatJoinRequests"}, {"total_count", 0}, {"requests", Json::array()}});
        w.push(new JoinRequestsScreen(*w.container, w.navigator, kSupergroupChat));
        renderPng(w.window.get(), size, pictureName("admin", "join_requests_empty", language, dark, size));

        Json emojis = Json::array();
        for (const char* e :
             {"👍", "👎", "❤", "🔥", "🥰", "👏", "😁", "🤔", "🤯", "😱", "🤬", "😢", "🎉", "🤩", "🤮", "💩"}) {
          emojis.push_back(e);
        }
        // The set of active reactions must be known before the reactions screen is built, since
        // the chips checked below come from these sixteen emojis.
        test::StandInAccounts::apply(*w.account, Json{{"@type", "updateActiveEmojiReactions"}, {"emojis", emojis}});
        auto* reactions = w.push(new ChatReactionsScreen(*w.container, w.navigator, kSupergroupChat));
        reactions->setMode("some");
        reactions->toggle("🔥");
        renderPng(w.window.get(), size, pictureName("admin", "reactions", language, dark, size));
        // ASSERT rather than EXPECT, because the next statement dereferences the chip. On failure
        // it leaves the whole test, so the remaining combinations are not run either.
        ASSERT_NE(reactions->chip("💩"), nullptr);
        EXPECT_LE(reactions->chip("💩")->mapTo(reactions, QPoint(reactions->chip("💩")->width(), 0)).x(),
                  reactions->width())
            << "the chips wrap inside the page";

        // The load request is answered with a bare ok; the messages themselves arrive through the
        // update that follows. One is a single word and the other long enough to wrap, and
        // together they make the 2 rows expected below.
        standIn.on("loadChatWelcomeMessages").answer(si::ok());
        test::StandInAccounts::apply(
            *w.account, Json{{"@type", "updateChatWelcomeMessages"},
                             {"chat_id", kSupergroupChat},
                             {"messages",
                              {{{"@type", "welcomeMessage"}, {"id", 1}, {"content", si::messageText("Welcome!")}},
                               {{"@type", "welcomeMessage"},
                                {"id", 2},
                                {"content", si::messageText("Read the rules pinned above before you write, "
                                                            "introduce yourself in one line and say which "
                                                            "book you are reading this month.")}}}}});
        auto* welcome = w.push(new WelcomeMessagesScreen(*w.container, w.navigator, kSupergroupChat));
        renderPng(w.window.get(), size, pictureName("admin", "welcome", language, dark, size));
        EXPECT_EQ(welcome->list()->rows()->count(), 2);
      }
    }
  }
}

// The settings of a channel its creator sees, of a group an administrator sees, and a community
// for its creator: the hints under the switches wrap inside the page.
TEST(AdminPictures, TheSupergroupSettingsAndTheCommunityFitTheirPages) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(420, 900), QSize(1280, 900)}) {
        SCOPED_TRACE(std::string(language) + (dark ? " dark " : " light ") + std::to_string(size.width()));
        AdminWindow w({.language = language, .dark = dark, .size = size});
        si::TdStandIn& standIn = test::StandInAccounts::standIn();
        // There is no filter on this answer, so it serves the channel and the group alike. The
        // community_id of 70 has to match the id in the update below and the one given to
        // CommunityScreen.
        standIn.on("getSupergroupFullInfo")
            .answer({{"@type", "supergroupFullInfo"},
                     {"description", ""},
                     {"member_count", 3},
                     {"community_id", 70},
                     {"can_hide_members", true},
                     {"has_hidden_members", false},
                     {"can_set_sticker_set", true},
                     {"can_set_location", false},
                     {"can_toggle_aggressive_anti_spam", true},
                     {"is_all_history_available", true},
                     {"can_have_sponsored_messages", true},
                     {"sticker_set_id", "5"},
                     {"custom_emoji_sticker_set_id", "0"},
                     {"unrestrict_boost_count", 0}});
        // Held back on purpose: while the request for the set's name stays unanswered, the sticker
        // row has to show the "…" that is checked further down.
        standIn.on("getStickerSetName").hold();
        test::StandInAccounts::apply(
            *w.account, Json{{"@type", "updateCommunity"},
                             {"community",
                              {{"@type", "community"},
                               {"id", 70},
                               {"have_access", true},
                               {"name", "Readers of the long autumn evenings"},
                               {"photo", nullptr},
                               {"date", 0},
                               {"status", {{"@type", "communityMemberStatusCreator"}}},
                               {"permissions", {{"@type", "communityPermissions"}, {"can_edit_chat_list", true}}}}}});
        w.setMyStatus(kChannelChat, memberStatus("chatMemberStatusCreator"));
        auto* channel = w.push(new SupergroupSettingsScreen(*w.container, w.navigator, kChannelChat));
        renderPng(w.window.get(), size, pictureName("admin", "channel_settings", language, dark, size));
        for (const QString& key : channel->shownRows()) {
          if (key == u"loading") continue;
          SettingsRow* row = channel->row(key);
          EXPECT_LE(row->mapTo(channel, QPoint(row->width(), 0)).x(), channel->width()) << key.toStdString();
          // heightForWidth gives the height the row needs once its hint is wrapped to the actual
          // width. A row that needs 64 but was given 48 fails, even though its width is fine. A
          // widget with no such dependency returns -1 and passes.
          EXPECT_GE(row->height(), row->heightForWidth(row->width())) << key.toStdString() << ": the hint is not cut";
        }
        // The group is seen with two administrator rights instead of the creator status, so its
        // page is built for a more limited viewer than the channel's.
        w.setMyStatus(kSupergroupChat, adminStatus(rightsWith({"can_change_info", "can_restrict_members"})));
        auto* group = w.push(new SupergroupSettingsScreen(*w.container, w.navigator, kSupergroupChat));
        renderPng(w.window.get(), size, pictureName("admin", "group_settings", language, dark, size));
        EXPECT_EQ(group->row("sticker_set")->subtitle(), QStringLiteral("…")) << "the name still loading";

        // Lists one visible and one hidden chat, so the page is drawn with both kinds.
        standIn.on("getCommunityFullInfo")
            .answer({{"@type", "communityFullInfo"},
                     {"photo", nullptr},
                     {"administrator_count", 1},
                     {"banned_count", 0},
                     {"add_chat_request_count", 0},
                     {"chats",
                      {{{"@type", "communityChat"},
                        {"chat_id", kSupergroupChat},
                        {"can_view_history", true},
                        {"is_hidden", false}},
                       {{"@type", "communityChat"},
                        {"chat_id", kChannelChat},
                        {"can_view_history", true},
                        {"is_hidden", true}}}}});
        auto* community = w.push(new CommunityScreen(*w.container, w.navigator, 70));
        renderPng(w.window.get(), size, pictureName("admin", "community", language, dark, size));
        // The community update above gave this account the creator status, and with it the
        // management group has to be shown.
        EXPECT_FALSE(community->manageGroup()->isHidden());
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
