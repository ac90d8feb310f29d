/*
 * Checks the editor that reads an ordered list of TDLib privacy rules as a level plus exceptions,
 * and writes it back as rules. ServerRules plays the network: a set replaces the stored list and
 * the next get returns it, so what the page shows after a tap can be checked against a full round
 * trip. A test fills the rules, builds a RulesWindow over them and then opens a page with edit().
 * The handlers point into the ServerRules object, so it must be declared before the window and
 * outlive it.
 */
#include "app/features/settings/privacy_rules_screen.h"

#include "app/routes/contacts.h"
#include "app/routes/settings.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/widget_search.h"
#include "privacy_window.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <map>

namespace norvel::testing {
namespace {

// The short name is joined to the common prefix: rule("AllowAll") gives
// userPrivacySettingRuleAllowAll. sentKinds() cuts the same prefix off again.
si::Json rule(const char* type) { return {{"@type", std::string("userPrivacySettingRule") + type}}; }
si::Json users(const char* type, std::vector<std::int64_t> ids) {
  return {{"@type", std::string("userPrivacySettingRule") + type}, {"user_ids", ids}};
}
si::Json chats(const char* type, std::vector<std::int64_t> ids) {
  return {{"@type", std::string("userPrivacySettingRule") + type}, {"chat_ids", ids}};
}

// The rules the network keeps per setting: read by get, replaced by set unless refused.
struct ServerRules {
  // Keyed by the setting's "@type". A setting the test didn't fill reads as an empty rule list,
  // since operator[] creates it.
  std::map<std::string, std::vector<si::Json>> rules;
  bool refuseSet = false;
  bool showReadDate = true;

  void install(si::TdStandIn& standIn) {
    standIn.handle("getUserPrivacySettingRules", [this](int, const si::Json& request) -> std::optional<si::Json> {
      return si::Json{{"@type", "userPrivacySettingRules"},
                      {"rules", rules[request["setting"]["@type"].get<std::string>()]}};
    });
    standIn.handle("setUserPrivacySettingRules", [this](int, const si::Json& request) -> std::optional<si::Json> {
      // Returns before anything is stored, so a read after a refused set gives the old rules.
      if (refuseSet) return si::error(400, "PRIVACY_TOO_LONG");
      // The new list replaces the old one as a whole: a rule the page leaves out of its request is
      // lost.
      std::vector<si::Json> list;
      for (const auto& r : request["rules"]["rules"]) list.push_back(r);
      rules[request["setting"]["@type"].get<std::string>()] = list;
      return si::ok();
    });
    // The read date is a flag of its own, kept apart from the rule lists and not affected by
    // refuseSet.
    standIn.handle("getReadDatePrivacySettings", [this](int, const si::Json&) -> std::optional<si::Json> {
      return si::Json{{"@type", "readDatePrivacySettings"}, {"show_read_date", showReadDate}};
    });
    standIn.handle("setReadDatePrivacySettings", [this](int, const si::Json& request) -> std::optional<si::Json> {
      showReadDate = request["settings"]["show_read_date"].get<bool>();
      return si::ok();
    });
  }
};

const std::string kPhone = "userPrivacySettingShowPhoneNumber";
const std::string kFindPhone = "userPrivacySettingAllowFindingByPhoneNumber";
const std::string kStatus = "userPrivacySettingShowStatus";

struct RulesWindow : PrivacyWindow {
  ServerRules* server;
  // withPeople() runs while the base's arguments are being built, so it has to be static. It
  // replaces users and chats but leaves other options, such as premium or language, as the test
  // gave them.
  explicit RulesWindow(ServerRules& rules, PrivacyWindowOptions options = {})
      : PrivacyWindow(withPeople(std::move(options)), [&rules](si::TdStandIn& s) { rules.install(s); }),
        server(&rules) {}

  static PrivacyWindowOptions withPeople(PrivacyWindowOptions options) {
    options.users = {
        si::user({.id = 5, .firstName = "Dilnoza", .lastName = "Rahimova"}),
        si::user({.id = 6, .firstName = "Aleksandr Konstantinovich", .lastName = "Voskresenskiy-Prokofyev"})};
    // Only chat -100 is known to the window; any other chat id in a rule has no title to show.
    options.chats = {si::chat({.id = -100, .type = si::chatTypeBasicGroup(3), .title = "Oila", .order = 5})};
    return options;
  }
  PrivacyRulesScreen* edit(const char* key) {
    return dynamic_cast<PrivacyRulesScreen*>(
        open(routes::settings::PrivacyRules{.key = QString::fromLatin1(key)}));
  }
  // One flag per level row, from top to bottom. On the phone page the rows are everybody, contacts
  // and nobody, so false, true, false means contacts.
  std::vector<bool> marks(PrivacyRulesScreen* page) const {
    std::vector<bool> out;
    for (SettingsRow* row : page->levelRows()) out.push_back(row->isOn());
    return out;
  }
  std::vector<std::string> sentKinds() const {
    std::vector<std::string> out;
    // Kept in a local so that the loop walks an object that lives until it ends, however last()
    // returns it.
    const si::Json request = last("setUserPrivacySettingRules");
    for (const auto& r : request["rules"]["rules"]) {
      out.push_back(r["@type"].get<std::string>().substr(std::string("userPrivacySettingRule").size()));
    }
    return out;
  }
  // Rows are named "exception:" plus the id, negative for chats. Null means the exception isn't
  // shown.
  SettingsRow* exceptionRow(PrivacyRulesScreen* page, const QString& name) const {
    return widgetOfType<SettingsRow>(page, name);
  }
};

using Kinds = std::vector<std::string>;

TEST(PrivacyRulesScreen, ShowsTheLevelTheExceptionsAndTheNestedSettingAndSavesALevel) {
  ServerRules server;
  // One allowed user, two restricted chats and the contacts level: each part of the page gets
  // something to show, and -777 is deliberately a chat the window doesn't know.
  server.rules[kPhone] = {users("AllowUsers", {5}), chats("RestrictChatMembers", {-100, -777}), rule("AllowContacts")};
  server.rules[kFindPhone] = {rule("AllowContacts")};
  RulesWindow w(server);
  PrivacyRulesScreen* page = w.edit("phone");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->appBar()->title(), w.t(u"privacy_phone"));
  EXPECT_EQ(w.marks(page), (std::vector<bool>{false, true, false}));
  ASSERT_NE(page->nestedRow(), nullptr);
  EXPECT_TRUE(page->nestedRow()->isVisibleTo(page));
  EXPECT_EQ(page->nestedRow()->trailingText(), w.t(u"privacy_level_contacts"));
  EXPECT_EQ(w.exceptionRow(page, QStringLiteral("exception:5"))->title(), QStringLiteral("Dilnoza Rahimova"));
  EXPECT_EQ(w.exceptionRow(page, QStringLiteral("exception:-100"))->title(), QStringLiteral("Oila"));
  EXPECT_EQ(w.exceptionRow(page, QStringLiteral("exception:-777"))->title(), QStringLiteral("-777"))
      << "a chat not cached shows its id";
  EXPECT_NE(widgetOfType<SettingsRow>(page, QStringLiteral("allowHeader")), nullptr);
  EXPECT_NE(widgetOfType<SettingsRow>(page, QStringLiteral("restrictHeader")), nullptr);

  // The current level sends nothing; everybody is sent, read back, and hides the nested row.
  w.tap(page->levelRows()[1]);
  // Contacts is already the level, so choosing it again must not cost a request.
  EXPECT_EQ(w.sent("setUserPrivacySettingRules"), 0);
  w.tap(page->levelRows()[0]);
  EXPECT_EQ(w.last("setUserPrivacySettingRules")["setting"]["@type"], kPhone);
  // The allowed user is dropped because everybody now includes them. The restricted chats stay and
  // come before AllowAll: the first matching rule decides, so behind it they would have no effect.
  EXPECT_EQ(w.sentKinds(), (Kinds{"RestrictChatMembers", "AllowAll"}));
  EXPECT_EQ(w.marks(page), (std::vector<bool>{true, false, false}));
  EXPECT_FALSE(page->nestedRow()->isVisibleTo(page));
  EXPECT_EQ(widgetOfType<SettingsRow>(page, QStringLiteral("allowHeader")), nullptr) << "no allow list under everybody";
}

TEST(PrivacyRulesScreen, RemovingAnExceptionKeepsRulesThePageDoesNotShow) {
  ServerRules server;
  // RestrictContacts is a rule the page has no row for, so it has to be carried through a save
  // unseen.
  server.rules[kPhone] = {rule("RestrictContacts"), rule("AllowAll"), users("RestrictUsers", {6})};
  RulesWindow w(server);
  PrivacyRulesScreen* page = w.edit("phone");
  ASSERT_NE(page, nullptr);
  SettingsRow* row = w.exceptionRow(page, QStringLiteral("exception:6"));
  ASSERT_NE(row, nullptr);
  QAbstractButton* remove = nullptr;
  // Keeps the last button found in the row; the tooltip check below confirms that it is the one
  // that deletes.
  for (auto* b : row->findChildren<QAbstractButton*>()) remove = b;
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->toolTip(), w.t(u"delete"));
  w.tap(remove);
  // User 6 was the only id in its rule, so the whole rule goes instead of being sent with an empty
  // list.
  EXPECT_EQ(w.sentKinds(), (Kinds{"RestrictContacts", "AllowAll"}));
  EXPECT_EQ(w.exceptionRow(page, QStringLiteral("exception:6")), nullptr) << "read back without the user";
}

TEST(PrivacyRulesScreen, APremiumOnlyLevelWithoutPremiumIsRefusedOnTheSpot) {
  ServerRules server;
  server.rules["userPrivacySettingAllowPrivateVoiceAndVideoNoteMessages"] = {rule("AllowAll")};
  {
    // The inner scope closes this window before the second one opens on the same rules, which are
    // unchanged because nothing was sent.
    RulesWindow w(server);
    PrivacyRulesScreen* page = w.edit("voice");
    ASSERT_NE(page, nullptr);
    w.tap(page->levelRows()[1]);
    EXPECT_EQ(w.sent("setUserPrivacySettingRules"), 0);
    EXPECT_EQ(w.snacks->currentText(), w.t(u"premium_required"));
    EXPECT_EQ(w.marks(page), (std::vector<bool>{true, false, false}));
  }
  // The same tap with premium goes through, so the refusal above hangs on premium alone.
  RulesWindow w(server, {.premium = true});
  PrivacyRulesScreen* page = w.edit("voice");
  w.tap(page->levelRows()[1]);
  EXPECT_EQ(w.sentKinds(), (Kinds{"AllowContacts"}));
}

TEST(PrivacyRulesScreen, AddingAllowedUsersMovesThemOutOfTheRestrictListOnce) {
  ServerRules server;
  server.rules[kPhone] = {users("AllowUsers", {6}), users("RestrictUsers", {5, 9}), rule("AllowContacts")};
  RulesWindow w(server);
  // The pick mixes each case: 5 is restricted and comes twice, 6 is allowed already and 8 is new.
  w.pickMany = [] { return std::optional<std::vector<std::int64_t>>(std::vector<std::int64_t>{5, 6, 5, 8}); };
  PrivacyRulesScreen* page = w.edit("phone");
  ASSERT_NE(page, nullptr);
  w.tap(widgetOfType<SettingsRow>(page, QStringLiteral("allowHeader")));
  const si::Json sent = w.last("setUserPrivacySettingRules")["rules"]["rules"];
  ASSERT_EQ(sent.size(), 3u);
  // 6 keeps its place, 5 is added once and 8 follows. 5 also leaves the restrict list, so only 9
  // remains there; a user must not stand in both.
  EXPECT_EQ(sent[0]["user_ids"], (si::Json{6, 5, 8}));
  EXPECT_EQ(sent[1]["user_ids"], (si::Json{9}));
  // An empty pick sends nothing.
  w.pickMany = [] { return std::optional<std::vector<std::int64_t>>(std::vector<std::int64_t>{}); };
  w.tap(widgetOfType<SettingsRow>(page, QStringLiteral("restrictHeader")));
  // Still the one request from the first pick.
  EXPECT_EQ(w.sent("setUserPrivacySettingRules"), 1);
}

TEST(PrivacyRulesScreen, AnInvitesLevelTheEditorDoesNotOfferMarksNoRow) {
  ServerRules server;
  server.rules["userPrivacySettingAllowChatInvites"] = {rule("RestrictAll")};
  RulesWindow w(server);
  PrivacyRulesScreen* page = w.edit("invites");
  ASSERT_NE(page, nullptr);
  // Invites offers only two levels, and the stored RestrictAll is neither. Marking the nearest row
  // would show a level the network doesn't hold.
  EXPECT_EQ(w.marks(page), (std::vector<bool>{false, false}));
}

TEST(PrivacyRulesScreen, AFailedSaveShowsTheNetworksStateAgain) {
  ServerRules server;
  server.rules[kPhone] = {rule("AllowContacts")};
  server.refuseSet = true;
  RulesWindow w(server);
  PrivacyRulesScreen* page = w.edit("phone");
  ASSERT_NE(page, nullptr);
  // Taken as a baseline because opening this page also reads the nested setting, so the number of
  // reads isn't simply one.
  const int reads = w.sent("getUserPrivacySettingRules");
  w.tap(page->levelRows()[2]);
  EXPECT_EQ(w.sent("setUserPrivacySettingRules"), 1);
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
  EXPECT_GT(w.sent("getUserPrivacySettingRules"), reads) << "read back after the failure";
  // Nobody was tapped, but the refused set left the contacts rule in place, and the radio must
  // follow that.
  EXPECT_EQ(w.marks(page), (std::vector<bool>{false, true, false}));
}

TEST(PrivacyRulesScreen, TheStatusEditorHidesTheReadTimeOnlyBelowEverybody) {
  ServerRules server;
  server.rules[kStatus] = {rule("AllowContacts")};
  RulesWindow w(server);
  PrivacyRulesScreen* page = w.edit("status");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->readDateRow(), nullptr);
  EXPECT_TRUE(page->readDateRow()->isVisibleTo(page));
  // The row is the reverse of the flag: it is on when read times are hidden, so show_read_date
  // true leaves it off and switching it on sends false.
  EXPECT_FALSE(page->readDateRow()->isOn()) << "read times are shown";
  w.tap(page->readDateRow());
  EXPECT_EQ(w.last("setReadDatePrivacySettings")["settings"]["show_read_date"], false);
  EXPECT_TRUE(page->readDateRow()->isOn());
  // Choosing everybody takes the row away.
  w.tap(page->levelRows()[0]);
  EXPECT_FALSE(page->readDateRow()->isVisibleTo(page));
  EXPECT_EQ(page->nestedRow(), nullptr);
}

TEST(PrivacyRulesScreen, TheCallsEditorAlwaysLeadsToPeerToPeer) {
  ServerRules server;
  server.rules["userPrivacySettingAllowCalls"] = {rule("AllowAll")};
  // The nested row sums up these rules: RestrictAll gives the level nobody and the one allowed
  // user gives "(+1)".
  server.rules["userPrivacySettingAllowPeerToPeerCalls"] = {rule("RestrictAll"), users("AllowUsers", {5})};
  RulesWindow w(server);
  PrivacyRulesScreen* page = w.edit("calls");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->nestedRow(), nullptr);
  // The calls level is everybody here, which hides the nested row on the phone page but not on
  // this one.
  EXPECT_TRUE(page->nestedRow()->isVisibleTo(page));
  EXPECT_EQ(page->nestedRow()->trailingText(), w.t(u"privacy_level_nobody") + QStringLiteral(" (+1)"));
  // Emptied first so that the count below covers only what the tap opened.
  w.opened.clear();
  w.tap(page->nestedRow());
  ASSERT_EQ(w.opened.size(), 1u);
  ASSERT_NE(w.opened.last<routes::settings::PrivacyRules>(), nullptr);
  EXPECT_EQ(w.opened.last<routes::settings::PrivacyRules>()->key, QStringLiteral("p2p"));
}

TEST(PrivacyRulesScreen, Pictures) {
  // Three languages, two themes, two pages and two widths make 24 pictures, checked only for
  // having been rendered.
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      ServerRules server;
      server.rules[kPhone] = {users("AllowUsers", {5, 6}), chats("RestrictChatMembers", {-100}), rule("AllowContacts")};
      server.rules[kFindPhone] = {rule("AllowAll")};
      server.rules[kStatus] = {users("RestrictUsers", {6}), rule("AllowContacts")};
      RulesWindow w(server, {.language = language, .dark = dark});
      for (const char* key : {"phone", "status"}) {
        w.edit(key);
        for (QSize size : {QSize(380, 900), QSize(1100, 900)}) {
          // The window is resized and settled before rendering, so the layout fits the new width
          // when the picture is taken.
          w.window->resize(size);
          w.settle();
          const QImage picture =
              renderPng(w.window.get(), size, pictureName("privacy_rules", key, language, dark, size));
          EXPECT_FALSE(picture.isNull());
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
