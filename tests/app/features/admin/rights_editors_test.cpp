#include "app/features/admin/rights_editors.h"

#include "admin_window.h"
#include "app/features/admin/members_screen.h"
#include "app/widgets/settings_row.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// The unit is the largest that fits once, and the remainder is dropped: 90 seconds is 1m, 3599 is
// 59m and not 60m, 86399 is 23h. From a day on the text comes from the translated strings, as
// 172800 / 86400 = 2 days; zero reads as the word for off.
TEST(DurationLabel, ReadsSecondsInTheirLargestWholeUnit) {
  const Strings strings(QStringLiteral("en"));
  const std::pair<std::int64_t, QString> cases[] = {
      {0, strings.t(u"off")},
      {10, "10s"},
      {59, "59s"},
      {60, "1m"},
      {90, "1m"},
      {3599, "59m"},
      {7200, "2h"},
      {86399, "23h"},
      {172800, strings.t(u"keep_days", {{"n", "2"}})},
  };
  for (const auto& [seconds, label] : cases) EXPECT_EQ(durationLabel(strings, seconds), label) << seconds;
}

// Promotes Ann, a plain member, with the editor's defaults and answers the request it sends.
Json promoteWithDefaults(std::int64_t chatId) {
  // Returns a null Json when the editor did not open or when the number of requests sent is not
  // exactly one, so callers assert is_object() before they index the result.
  AdminWindow w;
  w.setMyStatus(chatId, memberStatus("chatMemberStatusCreator"));
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Ann is the only member in the answer, which is why row 0 of the model below is hers.
  standIn.on("getSupergroupMembers").answer(chatMembers({chatMember(kAnn, memberStatus("chatMemberStatusMember"))}));
  standIn.on("setChatMemberStatus").answer(si::ok());
  auto* page = w.push(new MembersScreen(*w.container, w.navigator, chatId, "recent"));
  // The promotion is started without waiting for its end, because the editor it opens must still
  // be clicked; settling lets that editor reach the top of the navigator.
  spawn(page->act(page->model()->at(0), "promote"), "promote");
  w.settle();
  auto* editor = dynamic_cast<ToggleEditor*>(w.navigator->top());
  if (editor == nullptr) return nullptr;
  editor->saveButton()->click();
  w.settle();
  const auto sent = standIn.requests(0, "setChatMemberStatus");
  return sent.size() == 1 ? sent[0].request["status"] : Json();
}

// Skips entries that are not booleans, such as an "@type" string, as well as rights that are
// false. The result is a set, so the order of the keys does not matter.
std::set<std::string> trueKeys(const Json& rights) {
  std::set<std::string> keys;
  for (const auto& [key, value] : rights.items()) {
    if (value.is_boolean() && value.get<bool>()) keys.insert(key);
  }
  return keys;
}

// The sets are compared whole, so a right too many fails just like a missing one. Only the group
// gets restrict and pin, only the channel gets posting, editing and the three story rights, and
// neither default lets Ann promote others or act anonymously.
TEST(RightsEditor, PromotesWithTheDefaultsOfTheChatsKind) {
  const Json group = promoteWithDefaults(kSupergroupChat);
  ASSERT_TRUE(group.is_object());
  EXPECT_EQ(group["@type"], "chatMemberStatusAdministrator");
  EXPECT_EQ(group["can_be_edited"], true);
  EXPECT_EQ(trueKeys(group["rights"]),
            (std::set<std::string>{"can_manage_chat", "can_change_info", "can_delete_messages", "can_invite_users",
                                   "can_restrict_members", "can_pin_messages", "can_manage_video_chats"}));
  const Json channel = promoteWithDefaults(kChannelChat);
  ASSERT_TRUE(channel.is_object());
  EXPECT_EQ(trueKeys(channel["rights"]),
            (std::set<std::string>{"can_manage_chat", "can_change_info", "can_post_messages", "can_edit_messages",
                                   "can_delete_messages", "can_invite_users", "can_manage_video_chats",
                                   "can_post_stories", "can_edit_stories", "can_delete_stories"}));
}

TEST(RightsEditor, OffersTheSwitchesOfTheChatsKindAndStartsFromTheCurrentRights) {
  AdminWindow w;
  const auto rights = td_api::ChatAdministratorRights::fromJson(rightsWith({"can_manage_tags", "can_invite_users"}));
  // The third argument picks the kind of chat: false gives the group's switches, true the
  // channel's, as in the last check. The save callback only has to exist here, since nothing is
  // saved.
  auto* editor = makeRightsEditor(w.navigator, "Ann", false, rights,
                                  [](QWidget*, td_api::TdObjectPtr) -> QCoro::Task<bool> { co_return true; });
  w.push(editor);
  EXPECT_EQ(editor->switchKeys(),
            QStringList({"can_change_info", "can_delete_messages", "can_invite_users", "can_restrict_members",
                         "can_pin_messages", "can_manage_topics", "can_manage_video_chats", "can_post_stories",
                         "can_promote_members", "is_anonymous"}));
  EXPECT_TRUE(editor->switchRow("can_invite_users")->isOn());
  EXPECT_FALSE(editor->switchRow("can_change_info")->isOn());
  EXPECT_EQ(editor->values()["can_manage_tags"], true) << "kept though no switch shows it";
  // Only the keys are read, so this editor is never pushed and does without current rights and a
  // save callback.
  EXPECT_EQ(makeRightsEditor(w.navigator, "Ann", true, nullptr, {})->switchKeys(),
            QStringList({"can_change_info", "can_post_messages", "can_edit_messages", "can_delete_messages",
                         "can_invite_users", "can_manage_video_chats", "can_post_stories", "can_promote_members"}));
}

TEST(PermissionsScreen, ARefusedSaveKeepsThePageAndTheEdits) {
  AdminWindow w;
  w.setMyStatus(kSupergroupChat, memberStatus("chatMemberStatusCreator"));
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // The refusal holds for one request only; the second save gets the answer registered further
  // down.
  standIn.on("setChatPermissions").fail(400, "CHAT_NOT_MODIFIED").once();
  auto* page = w.push(new PermissionsScreen(*w.container, w.navigator, kSupergroupChat));
  SettingsRow* polls = page->switchRow("can_send_polls");
  ASSERT_NE(polls, nullptr);
  // The starting state is read and not assumed, so the later checks compare with its opposite
  // whatever the default permission is.
  const bool before = polls->isOn();
  polls->click();
  page->saveButton()->click();
  w.settle();
  ASSERT_EQ(standIn.requests(0, "setChatPermissions").size(), 1u);
  EXPECT_EQ(w.navigator->top(), page) << "still open after the refusal";
  EXPECT_EQ(polls->isOn(), !before);
  EXPECT_EQ(page->values()["can_send_polls"], !before);

  standIn.on("setChatPermissions").answer(si::ok());
  page->saveButton()->click();
  w.settle();
  // Requests add up over the test: index 0 is the refused save and index 1 the accepted one, which
  // must still carry the edit made before the refusal.
  ASSERT_EQ(standIn.requests(0, "setChatPermissions").size(), 2u);
  EXPECT_EQ(standIn.requests(0, "setChatPermissions")[1].request["permissions"]["can_send_polls"], !before);
  // The page may be gone by now, so its pointer is only compared and not followed.
  EXPECT_NE(w.navigator->top(), page) << "closed once the network took it";
}

TEST(PermissionsScreen, OffersSlowModeInASupergroupOnlyAndAppliesItAtOnce) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  auto* basic = w.push(new PermissionsScreen(*w.container, w.navigator, kGroupChat));
  EXPECT_TRUE(basic->slowModeRow()->isHidden());
  // This has to be checked before the supergroup's page opens, because that page does ask for the
  // full info and the record is shared.
  EXPECT_TRUE(standIn.requests(0, "getSupergroupFullInfo").empty());

  standIn.on("getSupergroupFullInfo")
      .answer({{"@type", "supergroupFullInfo"}, {"description", ""}, {"slow_mode_delay", 30}, {"member_count", 3}});
  standIn.on("setChatSlowModeDelay").answer(si::ok());
  auto* page = w.push(new PermissionsScreen(*w.container, w.navigator, kSupergroupChat));
  ASSERT_FALSE(page->slowModeRow()->isHidden());
  EXPECT_EQ(page->slowModeRow()->subtitle(), "30s");
  page->slowModeRow()->click();
  w.settle();
  // Picks the 3600 second entry of the chooser; the row then goes from "30s" to "1h" and one
  // request leaves without the save button being touched.
  ASSERT_TRUE(w.choose("seconds_3600"));
  ASSERT_EQ(standIn.requests(0, "setChatSlowModeDelay").size(), 1u);
  EXPECT_EQ(standIn.requests(0, "setChatSlowModeDelay")[0].request["slow_mode_delay"], 3600);
  EXPECT_EQ(page->slowModeRow()->subtitle(), "1h");
  EXPECT_EQ(w.navigator->top(), page) << "applied apart from save";
  EXPECT_TRUE(standIn.requests(0, "setChatPermissions").empty());
}

}  // namespace
}  // namespace norvel::testing
