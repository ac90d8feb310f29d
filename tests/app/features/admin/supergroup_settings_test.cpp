#include "admin_window.h"
#include "app/features/admin/admin_rows.h"
#include "app/features/admin/community_screen.h"
#include "app/features/admin/supergroup_settings_screen.h"
#include "app/features/chat/location_picker.h"
#include "app/routes/admin.h"
#include "app/routes/chat.h"
#include "app/widgets/settings_row.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// The supergroup of the group chat (or the channel) with `change` made to it, as TDLib sends it.
void setSupergroup(AdminWindow& w, bool channel, Json status, std::function<void(Json&)> change = {}) {
  Json supergroup = supergroupJson(channel ? kChannel : kSupergroup, channel, std::move(status), channel ? "news" : "");
  // The fields a test may change start out false, so `change` names only what differs. Each call
  // builds the object anew: a second call puts back to false whatever its own `change` does not
  // set.
  for (const char* key : {"has_direct_messages_group", "join_to_send_messages", "join_by_request", "is_broadcast_group",
                          "has_automatic_translation", "show_message_sender", "has_location"}) {
    supergroup[key] = false;
  }
  supergroup["paid_message_star_count"] = 0;
  // Runs after the defaults so that its values win. An empty function is skipped, since calling
  // one throws std::bad_function_call.
  if (change) change(supergroup);
  test::StandInAccounts::apply(*w.account, Json{{"@type", "updateSupergroup"}, {"supergroup", supergroup}});
  w.settle();
}

// The reply to getSupergroupFullInfo for a group that offers nothing special: the can_ fields are
// false except the one for sponsored messages, and there is no community, sticker set or location.
// `change` edits it last, as in setSupergroup.
Json fullInfo(std::function<void(Json&)> change = {}) {
  Json full = {{"@type", "supergroupFullInfo"},
               {"description", ""},
               {"member_count", 3},
               {"community_id", 0},
               {"can_hide_members", false},
               {"has_hidden_members", false},
               {"can_set_sticker_set", false},
               {"can_set_location", false},
               {"can_toggle_aggressive_anti_spam", false},
               {"is_all_history_available", true},
               {"can_have_sponsored_messages", true},
               {"can_enable_paid_messages", false},
               {"unrestrict_boost_count", 0},
               {"sticker_set_id", "0"},
               {"custom_emoji_sticker_set_id", "0"},
               {"location", nullptr},
               {"main_profile_tab", nullptr}};
  if (change) change(full);
  return full;
}

// Takes the chat's id (kSupergroupChat, kChannelChat), while setSupergroup writes under the
// supergroup's own id (kSupergroup, kChannel). Both must speak of the same group, or the page
// shows a state the test did not set.
SupergroupSettingsScreen* open(AdminWindow& w, std::int64_t chatId) {
  return w.push(new SupergroupSettingsScreen(*w.container, w.navigator, chatId));
}

// Compares the whole list of rows, so a row that is missing, extra or out of order fails the case.
TEST(SupergroupSettings, ShowsTheRowsTheAccountsStandingAllows) {
  struct Case {
    const char* what;
    bool channel;
    Json status;
    std::function<void(Json&)> supergroup;
    std::function<void(Json&)> full;
    QStringList rows;
  };
  const Json creator = memberStatus("chatMemberStatusCreator");
  // Neighbouring cases differ in little, to show what a row depends on. For a creator, a linked
  // channel brings join_send and join_request and takes forum away; a channel admin with
  // can_change_info alone loses ads and community against the creator.
  const Case cases[] = {
      {"group admin without info or restrict rights",
       false,
       adminStatus(rightsWith({"can_invite_users"})),
       {},
       [](Json& f) {
         // Four fields are set but three rows are expected: for this admin can_set_location brings
         // no location row. The location test below gets one for a creator, with has_location set
         // as well.
         f["can_hide_members"] = true;
         f["community_id"] = 70;
         f["can_set_location"] = true;
         f["can_enable_paid_messages"] = true;
       },
       {"hidden", "community", "message_price"}},
      {"public group, may restrict",
       false,
       adminStatus(rightsWith({"can_restrict_members"})),
       [](Json& s) {
         // An active username makes the group public, and that brings the join_request row. The
         // next case has the same right but no username and no linked chat, and expects no rows at
         // all.
         s["usernames"] = {{"@type", "usernames"},
                           {"active_usernames", {"club"}},
                           {"disabled_usernames", Json::array()},
                           {"editable_username", "club"},
                           {"collectible_usernames", Json::array()}};
       },
       {},
       {"join_request"}},
      {"private group without a linked chat, may restrict",
       false,
       adminStatus(rightsWith({"can_restrict_members"})),
       {},
       {},
       {}},
      {"creator of a group with a linked channel",
       false,
       creator,
       [](Json& s) { s["has_linked_chat"] = true; },
       {},
       {"history", "join_send", "join_request", "community", "broadcast"}},
      {"creator of a plain group", false, creator, {}, {}, {"history", "forum", "community", "broadcast"}},
      {"channel creator", true, creator, {}, {}, {"sign", "direct", "translate", "ads", "main_tab", "community"}},
      {"channel admin who changes info",
       true,
       adminStatus(rightsWith({"can_change_info"})),
       {},
       {},
       {"sign", "direct", "translate", "main_tab"}},
  };
  // Stands in for the message price page and finishes at once. The cases only list the row and
  // never click it.
  const auto price = [](RouteRequest<routes::admin::MessagePrice>) -> QCoro::Task<void> { co_return; };
  for (const Case& c : cases) {
    AdminWindow w({.overrides = {overrideRoute<routes::admin::MessagePrice>(price)}});
    test::StandInAccounts::standIn().on("getSupergroupFullInfo").answer(fullInfo(c.full));
    setSupergroup(w, c.channel, c.status, c.supergroup);
    auto* page = open(w, c.channel ? kChannelChat : kSupergroupChat);
    EXPECT_EQ(page->shownRows(), c.rows) << c.what << ": " << page->shownRows().join(",").toStdString();
  }
}

TEST(SupergroupSettings, SignaturesCarryTheAuthorsProfileSwitch) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getSupergroupFullInfo").answer(fullInfo());
  standIn.on("toggleSupergroupSignMessages").answer(si::ok());
  // Both switches start on, so the first click on "sign" turns signatures off and the second turns
  // them on again.
  setSupergroup(w, true, memberStatus("chatMemberStatusCreator"), [](Json& s) {
    s["sign_messages"] = true;
    s["show_message_sender"] = true;
  });
  auto* page = open(w, kChannelChat);
  ASSERT_TRUE(page->shownRows().contains("profile"));
  // No updateSupergroup is applied between the two clicks, so the second request depends on what
  // the page itself remembers of the first.
  page->row("sign")->click();
  w.settle();
  page->row("sign")->click();
  w.settle();
  const auto sent = standIn.requests(0, "toggleSupergroupSignMessages");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].request["sign_messages"], false);
  EXPECT_EQ(sent[0].request["show_message_sender"], false);
  EXPECT_EQ(sent[1].request["sign_messages"], true);
  EXPECT_EQ(sent[1].request["show_message_sender"], true) << "the profile switch's value, not the false sent before";
}

// The channel starts without direct messages, so the first click turns them on and the second off.
// Switching off must send a star count of 0 along with is_enabled false.
TEST(SupergroupSettings, DirectMessagesShowTheirPriceAndGoOffWithoutOne) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getSupergroupFullInfo").answer(fullInfo());
  standIn.on("setChatDirectMessagesGroup").answer(si::ok());
  setSupergroup(w, true, memberStatus("chatMemberStatusCreator"));
  auto* page = open(w, kChannelChat);
  EXPECT_FALSE(page->shownRows().contains("direct_price"));
  page->row("direct")->click();
  w.settle();
  EXPECT_TRUE(page->shownRows().contains("direct_price")) << "as soon as the request succeeded";
  page->row("direct")->click();
  w.settle();
  const auto sent = standIn.requests(0, "setChatDirectMessagesGroup");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].request["is_enabled"], false);
  EXPECT_EQ(sent[1].request["paid_message_star_count"], 0);
}

// After a click the page shows the new value before any update has come. That local value must
// give way once the network's arrives.
TEST(SupergroupSettings, ASwitchFollowsTheNetworksValueAfterALocalToggle) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getSupergroupFullInfo").answer(fullInfo());
  standIn.on("toggleSupergroupHasAutomaticTranslation").answer(si::ok());
  setSupergroup(w, true, memberStatus("chatMemberStatusCreator"));
  auto* page = open(w, kChannelChat);
  page->row("translate")->click();
  w.settle();
  EXPECT_TRUE(page->row("translate")->isOn());
  // TDLib tells the new value, then it is turned off again on another device.
  setSupergroup(w, true, memberStatus("chatMemberStatusCreator"),
                [](Json& s) { s["has_automatic_translation"] = true; });
  EXPECT_TRUE(page->row("translate")->isOn());
  // This false equals the value from before the click. A page that still held on to its local true
  // would stay on here.
  setSupergroup(w, true, memberStatus("chatMemberStatusCreator"),
                [](Json& s) { s["has_automatic_translation"] = false; });
  EXPECT_FALSE(page->row("translate")->isOn());
}

TEST(SupergroupSettings, AFailedLoadSaysWhyAndAsksAgain) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // once() limits the failure to the first load, so the retry gets the reply registered further
  // down.
  standIn.on("getSupergroupFullInfo").fail(500, "INTERNAL").once();
  setSupergroup(w, false, memberStatus("chatMemberStatusCreator"));
  auto* page = open(w, kSupergroupChat);
  EXPECT_FALSE(page->loadError()->isHidden());
  EXPECT_FALSE(page->shownRows().contains("loading")) << "no spinner forever";
  // Registered before the click, because the retry sends its request while the window settles.
  standIn.on("getSupergroupFullInfo").answer(fullInfo());
  page->loadError()->findChild<QPushButton*>("retry")->click();
  w.settle();
  EXPECT_TRUE(page->loadError()->isHidden());
  EXPECT_TRUE(page->shownRows().contains("history"));
}

// Answers the open price prompt with `text`.
void answerPrompt(AdminWindow& w, const QString& text) {
  // The prompt must already be open, so callers settle the window after the click that opens it. A
  // failed ASSERT leaves only this helper; the calling test goes on.
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QLineEdit*>("field")->setText(text);
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    // The button is found by its translated text, the field by its object name.
    if (button->text() == w.t(u"ok")) button->click();
  }
  w.settle();
}

TEST(SupergroupSettings, ADirectMessagePriceOutOfRangeIsSaidAndNotSent) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getSupergroupFullInfo").answer(fullInfo());
  standIn.on("setChatDirectMessagesGroup").answer(si::ok());
  // The upper limit comes from this TDLib option, and the refusal names it: 10000 takes the place
  // of {max} in the text.
  test::StandInAccounts::apply(*w.account,
                               si::updateOption("paid_message_star_count_max", si::optionValueInteger(10000)));
  setSupergroup(w, true, memberStatus("chatMemberStatusCreator"),
                [](Json& s) { s["has_direct_messages_group"] = true; });
  auto* page = open(w, kChannelChat);
  page->row("direct_price")->click();
  w.settle();
  // One price below zero, one in exponent form and one just past the limit of 10000. The row is
  // clicked only once, so a refused price must leave a prompt open for the next answer, up to the
  // 25 that is sent.
  for (const char* price : {"-3", "1e9", "10001"}) {
    answerPrompt(w, price);
    EXPECT_EQ(w.snacks->currentText(), w.t(u"number_out_of_range").replace("{max}", "10000")) << price;
  }
  EXPECT_TRUE(standIn.requests(0, "setChatDirectMessagesGroup").empty());
  answerPrompt(w, "25");
  ASSERT_EQ(standIn.requests(0, "setChatDirectMessagesGroup").size(), 1u);
  EXPECT_EQ(standIn.requests(0, "setChatDirectMessagesGroup")[0].request["paid_message_star_count"], 25);
}

TEST(SupergroupSettings, ALocationWithABlankAddressSendsNothing) {
  // Replaces the map picker with one that returns a bare point at once, so the test goes straight
  // on to the address prompt.
  const auto picker = [](RouteRequest<routes::chat::LocationPicker>) -> QCoro::Task<std::optional<LocationChoice>> {
    co_return LocationChoice(PointChoice{41.3, 69.2});
  };
  AdminWindow w({.overrides = {overrideRoute<routes::chat::LocationPicker>(picker)}});
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getSupergroupFullInfo").answer(fullInfo([](Json& f) { f["can_set_location"] = true; }));
  standIn.on("setChatLocation").answer(si::ok());
  // The location row needs has_location here as well as can_set_location in the full info.
  setSupergroup(w, false, memberStatus("chatMemberStatusCreator"), [](Json& s) { s["has_location"] = true; });
  auto* page = open(w, kSupergroupChat);
  ASSERT_TRUE(page->shownRows().contains("location"));
  page->row("location")->click();
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_EQ(w.topDialog()->findChild<QLineEdit*>("field")->text(), "") << "a point has no address";
  answerPrompt(w, "   ");
  EXPECT_TRUE(standIn.requests(0, "setChatLocation").empty());
  // The blank answer ended the first attempt, so the row is clicked again for a new prompt.
  page->row("location")->click();
  w.settle();
  answerPrompt(w, " Amir Temur 1 ");
  const auto sent = standIn.requests(0, "setChatLocation");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["location"]["address"], "Amir Temur 1");
  // The point is nested inside the chat's location, next to the address, and must come through the
  // prompt unchanged.
  EXPECT_DOUBLE_EQ(sent[0].request["location"]["location"]["latitude"].get<double>(), 41.3);
}

// `status` is the TDLib type name of the account's standing in the community, which decides
// whether the management rows show.
Json community(std::int64_t id, const char* status, const char* name = "Readers") {
  return {{"@type", "community"},
          {"id", id},
          {"have_access", true},
          {"name", name},
          {"photo", nullptr},
          {"date", 0},
          {"status", {{"@type", status}}},
          {"permissions", {{"@type", "communityPermissions"}, {"can_edit_chat_list", false}}}};
}

// Runs the same community twice, as member and as creator, so only the standing can explain a
// difference in the rows.
TEST(CommunityScreen, AMemberSeesTheHeaderAndTheChatsOnly) {
  for (const auto& [status, creator] : std::vector<std::pair<const char*, bool>>{
           {"communityMemberStatusMember", false}, {"communityMemberStatusCreator", true}}) {
    AdminWindow w;
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    // The name in the header comes from this update; the full info below carries none.
    test::StandInAccounts::apply(*w.account, Json{{"@type", "updateCommunity"}, {"community", community(70, status)}});
    standIn.on("getCommunityFullInfo")
        .answer(
            {{"@type", "communityFullInfo"},
             {"photo", nullptr},
             {"administrator_count", 1},
             {"banned_count", 0},
             {"add_chat_request_count", 0},
             {"chats",
              {{{"@type", "communityChat"},
                {"chat_id", kSupergroupChat},
                {"can_view_history", true},
                {"is_hidden", false}},
               {{"@type", "communityChat"}, {"chat_id", kGroupChat}, {"can_view_history", false}, {"is_hidden", true}},
               {{"@type", "communityChat"}, {"chat_id", 999}, {"can_view_history", true}, {"is_hidden", false}}}}});
    auto* page = w.push(new CommunityScreen(*w.container, w.navigator, 70));
    EXPECT_EQ(page->nameLabel()->text(), "Readers");
    // The reply lists three chats, but the account does not know chat 999: the count says 3 and
    // the list holds 2.
    EXPECT_EQ(page->countLabel()->text(), w.t(u"chats_many").replace("{n}", "3")) << "uncached chats are counted too";
    ASSERT_EQ(page->chats()->rows()->count(), 2) << "but not listed";
    // Row 1 is kGroupChat, which is both hidden and without readable history: the first gives the
    // subtitle, the second the id 0.
    EXPECT_EQ(page->chats()->rows()->at(1).subtitle, w.t(u"community_hidden_chat"));
    EXPECT_EQ(page->chats()->rows()->at(1).id, 0) << "a chat whose history cannot be read does not open";
    EXPECT_EQ(page->manageGroup()->isHidden(), !creator) << status;
    // isVisibleTo also takes a hidden parent into account, while isHidden looks only at the
    // widget's own state.
    EXPECT_EQ(page->row("community_delete")->isVisibleTo(page), creator) << status;
    EXPECT_TRUE(page->row("delete_photo")->isHidden()) << "no photo to delete";
  }
}

TEST(CommunityScreen, ARequestThisLibraryDoesNotKnowIsSaidAsSuch) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // TDLib answers a request type it does not know with this parse error. The page must turn it
  // into its own "unsupported" text and not show the raw message.
  standIn.on("getCommunityFullInfo")
      .fail(400, "Failed to parse JSON object as TDLib request: Unknown class \"getCommunityFullInfo\"");
  auto* page = w.push(new CommunityScreen(*w.container, w.navigator, 70));
  ASSERT_FALSE(page->loadError()->isHidden()) << "the reason in place of a spinner";
  bool said = false;
  for (QLabel* label : page->loadError()->findChildren<QLabel*>())
    said = said || label->text() == w.t(u"community_unsupported");
  EXPECT_TRUE(said);
  EXPECT_NE(page->loadError()->findChild<QPushButton*>("retry"), nullptr);
  EXPECT_EQ(page->windowTitle(), "");
  // Exactly one request: the page offers a retry button but does not ask again by itself.
  EXPECT_EQ(standIn.requests(0, "getCommunityFullInfo").size(), 1u);
}

TEST(CreateCommunity, ABlankNameCreatesNothingAndANameIsSentTrimmed) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("createCommunity").answer({{"@type", "communityId"}, {"id", 70}});
  // The new community's screen asks for this as it opens. A failure is enough, since the test only
  // checks which screen is on top.
  standIn.on("getCommunityFullInfo").fail(400, "COMMUNITY_INVALID");
  auto* view = w.push(new QWidget);
  // Starts the flow without waiting for it, as it stays suspended until the prompt is answered.
  // Settling the window lets the prompt appear.
  spawn(createCommunityFor(view, w.account, kSupergroupChat, "Club"), "create a community");
  w.settle();
  EXPECT_EQ(w.topDialog()->findChild<QLineEdit*>("field")->text(), "Club");
  answerPrompt(w, "   ");
  EXPECT_TRUE(standIn.requests(0, "createCommunity").empty());
  // A blank name ends the flow, so a second one is started for the name that is to be sent.
  spawn(createCommunityFor(view, w.account, kSupergroupChat, "Club"), "create a community");
  w.settle();
  answerPrompt(w, "  Readers  ");
  ASSERT_EQ(standIn.requests(0, "createCommunity").size(), 1u);
  EXPECT_EQ(standIn.requests(0, "createCommunity")[0].request["name"], "Readers");
  EXPECT_EQ(standIn.requests(0, "createCommunity")[0].request["chat_id"], kSupergroupChat);
  EXPECT_EQ(w.navigator->top()->objectName(), "community") << "the new community opens";
}

}  // namespace
}  // namespace norvel::testing
