#include "app/features/admin/manage_chat_screen.h"
#include "app/features/admin/members_screen.h"
#include "app/features/admin/rights_editors.h"
#include "app/widgets/settings_row.h"
#include "admin_window.h"
#include "support/render_png.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QScrollArea>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

std::vector<Override> everyToolRegistered() {
  std::vector<Override> all;
  for (const QString& name : {admin_destination::welcomeMessages, admin_destination::inviteLinks,
                              admin_destination::joinRequests, admin_destination::reactions,
                              admin_destination::discussionGroup, admin_destination::statistics,
                              admin_destination::revenue, admin_destination::giftNotifications,
                              admin_destination::affiliatePrograms, admin_destination::boosts,
                              admin_destination::eventLog, admin_destination::groupSettings}) {
    Destination page;
    page.build = [](const DestinationRequest&) -> QWidget* { return new QWidget; };
    all.push_back(destinationProvider(name).overrideWithValue(std::optional<Destination>(page)));
  }
  return all;
}

// The pages as a person sees them: every row and label inside the page, in every language and
// theme, narrow and wide.
TEST(AdminPictures, TheHubTheMembersAndTheEditorsFitTheirPages) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(420, 900), QSize(1280, 900)}) {
        SCOPED_TRACE(std::string(language) + (dark ? " dark " : " light ") + std::to_string(size.width()));
        AdminWindow w({.language = language, .dark = dark, .size = size, .annFirstName = "Annabella Konstantinovna Vasilyeva-Petrova",
                       .overrides = everyToolRegistered()});
        w.setMyStatus(kChannelChat, memberStatus("chatMemberStatusCreator"));
        test::StandInAccounts::apply(*w.account, Json{{"@type", "updateChatPendingJoinRequests"}, {"chat_id", kChannelChat},
                                                      {"pending_join_requests", {{"@type", "chatJoinRequestsInfo"},
                                                                                 {"total_count", 12}, {"user_ids", Json::array()}}}});
        auto* hub = w.push(new ManageChatScreen(*w.container, w.navigator, kChannelChat));
        renderPng(w.window.get(), size, pictureName("admin", "hub", language, dark, size));
        for (const QString& key : hub->shownRows()) {
          SettingsRow* row = hub->row(key);
          EXPECT_LE(row->mapTo(hub, QPoint(row->width(), 0)).x(), hub->width()) << key.toStdString();
          EXPECT_FALSE(row->title().isEmpty()) << key.toStdString();
        }

        w.setMyStatus(kSupergroupChat, memberStatus("chatMemberStatusCreator"));
        const Json restricted = {{"@type", "chatMemberStatusRestricted"}, {"is_member", true},
                                 {"restricted_until_date", 0}, {"permissions", td_api::ChatPermissions().toJson()}};
        test::StandInAccounts::standIn().on("getSupergroupMembers").answer(chatMembers(
            {chatMember(kMe, memberStatus("chatMemberStatusCreator")),
             chatMember(kAnn, adminStatus(rightsWith({"can_invite_users"})), "moderator of the evening threads"),
             chatMember(kBot, restricted)}));
        auto* members = w.push(new MembersScreen(*w.container, w.navigator, kSupergroupChat, "recent"));
        renderPng(w.window.get(), size, pictureName("admin", "members", language, dark, size));
        EXPECT_EQ(members->model()->count(), 3);
        EXPECT_TRUE(members->list()->isVisible());

        auto* editor = w.push(makeRightsEditor(w.navigator, "Annabella Konstantinovna Vasilyeva-Petrova", false, nullptr,
                                               [](QWidget*, td_api::TdObjectPtr) -> QCoro::Task<bool> { co_return false; }));
        renderPng(w.window.get(), size, pictureName("admin", "rights", language, dark, size));
        for (const QString& key : editor->switchKeys()) {
          SettingsRow* row = editor->switchRow(key.toStdString());
          EXPECT_LE(row->mapTo(editor, QPoint(row->width(), 0)).x(), editor->width()) << key.toStdString();
        }

        test::StandInAccounts::standIn().on("getSupergroupFullInfo").answer(
            {{"@type", "supergroupFullInfo"}, {"description", ""}, {"slow_mode_delay", 300}, {"member_count", 3}});
        auto* permissions = w.push(new PermissionsScreen(*w.container, w.navigator, kSupergroupChat));
        permissions->scrollArea()->ensureWidgetVisible(permissions->slowModeRow());
        renderPng(w.window.get(), size, pictureName("admin", "permissions", language, dark, size));
        EXPECT_EQ(permissions->slowModeRow()->subtitle(), "5m");
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
