#include "app/features/settings/edit_profile_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/profile/own_profile_destinations.h"
#include "app/features/profile/profile_tabs.h"
#include "app/features/settings/profile_photo.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/profile.h"
#include "app/routes/settings.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_fixture.h"
#include "app/widgets/widget_search.h"
#include "support/render_png.h"
#include "support/route_log.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QCalendarWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

namespace norvel::testing::edit_profile_screen_test {
namespace {

namespace si = stand_in;
using si::Json;
using test::StandInAccounts;

// Also the id of the private chat with oneself: TDLib gives a private chat the id of its user,
// which the username check relies on.
constexpr std::int64_t kMe = 1;
constexpr std::int64_t kChannelChat = -1001234;
// The manual clock's wall start, 14 November 2023.
const QDate kToday(2023, 11, 14);

// The first active name counts as the editable one; with no active name it is empty. The page's
// username field starts from this.
Json usernamesJson(std::vector<std::string> active, std::vector<std::string> disabled = {}) {
  const std::string editable = active.empty() ? std::string() : active.front();
  return {{"@type", "usernames"},
          {"active_usernames", active},
          {"disabled_usernames", disabled},
          {"editable_username", editable},
          {"collectible_usernames", Json::array()}};
}

// Equal as JSON values, whatever the order of their keys.
bool sameJson(const Json& a, const Json& b) {
  // nlohmann::json keeps the keys of an object sorted, so after the round trip through text two
  // objects with the same members in a different order compare equal.
  return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// A year of 0 stands for an unknown year, as in TDLib; the row then shows day and month alone.
Json birthdate(int day, int month, int year) {
  return {{"@type", "birthdate"}, {"day", day}, {"month", month}, {"year", year}};
}

// The defaults describe a profile with nothing but a bio: a null birthday, chat id 0 for no
// personal channel and a null tab for the automatic choice.
Json fullInfoJson(std::string bio, Json birthday = nullptr, std::int64_t personalChat = 0, Json mainTab = nullptr) {
  return {{"@type", "userFullInfo"},
          {"bio", si::formattedText(std::move(bio))},
          {"birthdate", birthday},
          {"personal_chat_id", personalChat},
          {"main_profile_tab", mainTab},
          {"gift_settings", {{"@type", "giftSettings"}, {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}}};
}

// Tests fill this with designated initializers, which must name the fields in the order declared
// here.
struct WindowOptions {
  const char* language = "en";
  bool dark = false;
  Json usernames = usernamesJson({"anvar"});
  // The answer to the first GetUserFullInfo; null: the request fails.
  Json fullInfo = fullInfoJson("Tea and mountains");
  // Takes precedence over fullInfo: the first request stays open until the test replies to it by
  // hand.
  bool holdFullInfo = false;
  QSize size = QSize(420, 1100);
};

// The profile editing page on a signed-in stand-in account, pushed on the window's root
// navigator over a home page. The destinations the page opens record their names.
struct EditWindow {
  StandInAccounts td;
  QTemporaryDir prefs;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  // Turns null by itself when the page is deleted, so shown() can be asked after a save has closed
  // it.
  QPointer<EditProfileScreen> page;
  // What the rows opened, with the routes.
  test::RouteLog opened;
  // A channel the account does not know at first.
  Json channel = si::chat({.id = kChannelChat, .type = si::chatTypeSupergroup(1234, true), .title = "Anvar's notes"});

  // The order matters: the answers are scripted before the account starts, and the full
  // information before the page is pushed, because the page asks for it on opening.
  explicit EditWindow(WindowOptions options = {}) {
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe, .firstName = "Anvar", .lastName = "Karimov", .phoneNumber = "998901234567"});
    script.me["usernames"] = options.usernames;
    script.install(StandInAccounts::standIn());
    if (options.holdFullInfo) {
      StandInAccounts::standIn().on("getUserFullInfo").hold();
    } else if (options.fullInfo.is_null()) {
      StandInAccounts::standIn().on("getUserFullInfo").fail(400, "USER_ID_INVALID");
    } else {
      StandInAccounts::standIn().on("getUserFullInfo").answer(options.fullInfo);
    }
    // These requests succeed unless a test says otherwise. sendPhoneNumberCode is not among them,
    // so each test that changes the phone number scripts it.
    for (const char* type :
         {"setName", "setUsername", "setBio", "setBirthdate", "setProfilePhoto", "checkPhoneNumberCode"}) {
      StandInAccounts::standIn().on(type).answer(si::ok());
    }
    StandInAccounts::standIn().on("checkChatUsername").answer({{"@type", "checkChatUsernameResultOk"}});
    account = td.start();
    auto table = std::make_shared<DestinationTable>();
    addSettingsDestinations(*table);
    addEditProfileDestinations(*table);
    // The profile's flows and pages, as flows that record how they were opened.
    const auto recorded = [&]<typename Route>(Route) {
      // Ends as soon as the route is noted, so to the page the flow has opened and closed again.
      // The picker rows read the full information once more at that point.
      table->add<Route>([this](RouteRequest<Route> request) -> QCoro::Task<void> {
        opened.note(request.route);
        co_return;
      });
    };
    recorded(routes::profile::ShareMyLink{});
    recorded(routes::profile::PickPersonalChannel{});
    recorded(routes::profile::PickMainTab{});
    recorded(routes::profile::Usernames{});
    recorded(routes::settings::ProfileColours{});
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account),
        sharedPreferencesProvider.overrideWithValue(Preferences::open(prefs.filePath("prefs.json"))),
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
    const DressedWindow parts =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = parts.scope;
    navigator = parts.navigator;
    snacks = parts.snacks;
    page = new EditProfileScreen(*container, navigator);
    // Started without waiting for it, as a constructor cannot be a coroutine; settle() then lets
    // the page appear and its first requests be answered.
    spawn(navigator->push(page), "open the profile editing");
    settle();
  }
  // Taken down from the top: the widgets go while the container they were built with still exists,
  // and the container goes before this window's hold on the account.
  ~EditWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  static si::TdStandIn& standIn() { return StandInAccounts::standIn(); }
  void settle() {
    StandInAccounts::settle();
    spinEvents();
  }
  std::vector<si::RecordedRequest> sent(const std::string& type) const { return standIn().requests(0, type); }
  // The types of the requests of a save, in the order sent.
  std::vector<std::string> saveRequests() const {
    // Requests outside the save, such as getUserFullInfo, are left out, so that a test can compare
    // the whole sequence of a save exactly.
    static const std::set<std::string> types = {"setName", "checkChatUsername", "setUsername", "setBio"};
    std::vector<std::string> out;
    for (const si::RecordedRequest& r : standIn().requests(0)) {
      const std::string type = r.request.value("@type", "");
      if (types.count(type) != 0) out.push_back(type);
    }
    return out;
  }
  bool shown() const { return page && isStillShown(page.data()); }
  // A null widget fails here but ends just this helper, not the calling test.
  void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  // Selecting everything first makes the typed keys replace the old text. keyClicks with an empty
  // text presses no key, so a Backspace deletes the selection instead. Real key presses are used
  // so that the field's length limit applies.
  void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClicks(field, text);
    if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
  }
  // click() does nothing on a disabled button, which the test of a second save during a running
  // one depends on.
  void save() {
    page->saveButton()->click();
    settle();
  }
  // Null when the top of the navigator is no modal, so tests also use it to check that a flow has
  // ended.
  QWidget* dialog() const { return navigator->topIsModal() ? navigator->top() : nullptr; }
  // Answers the prompt on top with `text` ("ok"), or dismisses it when `text` is nothing.
  void answerPrompt(const std::optional<QString>& text) {
    QWidget* top = dialog();
    ASSERT_NE(top, nullptr) << "a prompt is shown";
    auto* field = top->findChild<QLineEdit*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    if (!text) {
      // Taking the route away without an answer stands for the user dismissing the prompt.
      navigator->removeRoute(top);
      settle();
      return;
    }
    field->setText(*text);
    // The button is found by its English label, so the window must be in English, the default of
    // WindowOptions.
    for (auto* button : top->findChildren<QPushButton*>()) {
      if (button->text() == t(u"ok")) {
        button->click();
        settle();
        // Leaves at once: the click may close the prompt that owns the remaining buttons in the
        // list.
        return;
      }
    }
    FAIL() << "no ok button";
  }
  QString t(QStringView key) const { return Strings(QStringLiteral("en")).t(key); }
};

// ---- saving ----

struct SaveCase {
  const char* name;
  // Without a value the field is left untouched, while an empty string clears it. The case
  // "username cleared" needs that difference.
  std::optional<QString> first, username, bio;
  Json usernameCheck;  // the answer of checkChatUsername; null: not answered
  std::vector<std::string> requests;
  bool closes;
  const char16_t* toast;  // the key of the toast, or none
};

// The order is name, username check, username, bio. A bio goes out even when nothing changed. In
// the last case the new name has already been sent when the check finds the username taken, so
// neither setUsername nor setBio follows and the page stays open with its toast.
TEST(EditProfile, SaveSendsWhatChangedInOrderAndStopsAtAProblem) {
  const SaveCase cases[] = {
      {"blank first name", QStringLiteral("   "), std::nullopt, QStringLiteral("New bio"), nullptr, {}, false, nullptr},
      {"only the bio", std::nullopt, std::nullopt, QStringLiteral("  Books  "), nullptr, {"setBio"}, true, nullptr},
      {"nothing changed", std::nullopt, std::nullopt, std::nullopt, nullptr, {"setBio"}, true, nullptr},
      {"username cleared", std::nullopt, QString(), std::nullopt, nullptr, {"setUsername", "setBio"}, true, nullptr},
      {"new username",
       std::nullopt,
       QStringLiteral("anvar_k"),
       std::nullopt,
       {{"@type", "checkChatUsernameResultOk"}},
       {"checkChatUsername", "setUsername", "setBio"},
       true,
       nullptr},
      {"taken username with a new name",
       QStringLiteral(" Anvarbek "),
       QStringLiteral("durov"),
       QStringLiteral("Changed"),
       {{"@type", "checkChatUsernameResultUsernameOccupied"}},
       {"setName", "checkChatUsername"},
       false,
       u"username_taken"},
  };
  for (const SaveCase& c : cases) {
    // Each case has a window of its own, since the recorded requests are compared as a whole.
    EditWindow w;
    if (!c.usernameCheck.is_null()) w.standIn().on("checkChatUsername").answer(c.usernameCheck);
    if (c.first) w.type(w.page->firstNameField(), *c.first);
    if (c.username) w.type(w.page->usernameField(), *c.username);
    if (c.bio) w.type(w.page->bioField(), *c.bio);
    w.save();
    EXPECT_EQ(w.saveRequests(), c.requests) << c.name;
    EXPECT_EQ(w.shown(), !c.closes) << c.name;
    EXPECT_EQ(w.snacks->currentText(), c.toast ? w.t(c.toast) : QString()) << c.name;
    if (!c.closes) {
      // The text stays exactly as typed, spaces included: "   " is not trimmed in the field when
      // the save is turned down.
      EXPECT_EQ(w.page->firstNameField()->text(), c.first.value_or(QStringLiteral("Anvar"))) << c.name << ": kept";
      EXPECT_TRUE(w.page->saveButton()->isEnabled()) << c.name;
    }
  }
}

TEST(EditProfile, SaveSendsTrimmedValuesAndChecksTheUsernameForTheOwnChat) {
  EditWindow w;
  w.type(w.page->firstNameField(), QStringLiteral("  Anvarbek "));
  // A last name of one space is trimmed to nothing and sent as empty, which is allowed; a first
  // name of spaces stops the save, as the table above shows.
  w.type(w.page->lastNameField(), QStringLiteral(" "));
  w.type(w.page->usernameField(), QStringLiteral(" anvar_k "));
  w.type(w.page->bioField(), QStringLiteral("  Books  "));
  w.save();
  ASSERT_EQ(w.sent("setName").size(), 1u);
  EXPECT_EQ(w.sent("setName")[0].request["first_name"], "Anvarbek");
  EXPECT_EQ(w.sent("setName")[0].request["last_name"], "");
  ASSERT_EQ(w.sent("checkChatUsername").size(), 1u);
  EXPECT_EQ(w.sent("checkChatUsername")[0].request["chat_id"], kMe) << "the private chat with oneself";
  EXPECT_EQ(w.sent("setUsername")[0].request["username"], "anvar_k");
  EXPECT_EQ(w.sent("setBio")[0].request["bio"], "Books");
}

TEST(EditProfile, AFailedSaveKeepsTheFieldsAndARetrySendsOnlyWhatIsLeft) {
  EditWindow w;
  // The bio is the last step, so the username has already been accepted when the save fails.
  w.standIn().on("setBio").fail(400, "BIO_TOO_LONG");
  w.type(w.page->usernameField(), QStringLiteral("anvar_k"));
  w.type(w.page->bioField(), QStringLiteral("Books"));
  w.save();
  EXPECT_TRUE(w.shown());
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the failure is shown";
  EXPECT_EQ(w.page->usernameField()->text(), QStringLiteral("anvar_k"));
  EXPECT_EQ(w.page->bioField()->text(), QStringLiteral("Books"));
  EXPECT_TRUE(w.page->saveButton()->isEnabled());

  // The username is the network's now: sending it again would be refused as unchanged.
  w.standIn().on("setBio").answer(si::ok());
  w.save();
  // The first save sends the check, the username and the refused bio. The second sends the bio
  // alone, which makes four requests in all.
  EXPECT_EQ(w.saveRequests(), (std::vector<std::string>{"checkChatUsername", "setUsername", "setBio", "setBio"}));
  EXPECT_FALSE(w.shown());
}

TEST(EditProfile, TheSaveButtonIsOffWhileASaveRuns) {
  EditWindow w;
  // Holding the first request keeps the save in progress until the reply further down.
  w.standIn().on("setName").hold();
  w.type(w.page->firstNameField(), QStringLiteral("Anvarbek"));
  w.save();
  EXPECT_FALSE(w.page->saveButton()->isEnabled());
  w.save();
  EXPECT_EQ(w.sent("setName").size(), 1u) << "a second tap sends nothing";
  // Answers the held request by its record; the save then goes on to the bio and closes the page.
  w.standIn().reply(w.sent("setName")[0], si::ok());
  w.settle();
  EXPECT_EQ(w.sent("setBio").size(), 1u);
  EXPECT_FALSE(w.shown());
}

TEST(EditProfile, WithoutTheFullInformationTheBioIsNeitherShownNorWiped) {
  // A null answer makes the request fail, so the page does not know the bio it would be replacing.
  EditWindow w({.fullInfo = nullptr});
  EXPECT_TRUE(w.page->bioField()->text().isEmpty());
  EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "the failed start is not shown";
  EXPECT_EQ(w.page->row(QStringLiteral("personal_channel"))->subtitle(), w.t(u"none"));
  EXPECT_EQ(w.page->row(QStringLiteral("main_profile_tab"))->subtitle(), w.t(u"auto"));
  w.type(w.page->firstNameField(), QStringLiteral("Anvarbek"));
  w.save();
  // No setBio here, though a save normally sends one: the empty field means an unknown bio, and
  // sending it would delete the real one.
  EXPECT_EQ(w.saveRequests(), std::vector<std::string>{"setName"});
  EXPECT_FALSE(w.shown());
}

TEST(EditProfile, TypedTextOutlivesTheLateFullInformationAndUserUpdates) {
  EditWindow w({.holdFullInfo = true});
  ASSERT_EQ(w.sent("getUserFullInfo").size(), 1u);
  EXPECT_EQ(w.sent("getUserFullInfo")[0].request["user_id"], kMe);
  // Typed while the request is still open, so the late answer meets a field the user has already
  // changed.
  w.type(w.page->bioField(), QStringLiteral("Typed first"));
  w.type(w.page->firstNameField(), QStringLiteral("Anvarbek"));
  w.standIn().reply(w.sent("getUserFullInfo")[0], fullInfoJson("From the network", birthdate(5, 3, 0)));
  w.settle();
  EXPECT_EQ(w.page->bioField()->text(), QStringLiteral("Typed first"));
  EXPECT_EQ(w.page->row(QStringLiteral("birthday"))->subtitle(), QStringLiteral("05.03")) << "the rest is taken";

  Json renamed = si::user({.id = kMe, .firstName = "Someone", .lastName = "Else", .phoneNumber = "998907654321"});
  renamed["usernames"] = usernamesJson({"anvar", "anvar_work"});
  StandInAccounts::apply(*w.account, si::updateUser(renamed));
  w.settle();
  EXPECT_EQ(w.page->firstNameField()->text(), QStringLiteral("Anvarbek"));
  // This field was not typed in, yet it keeps its old value too: a user update does not refill the
  // name fields, while the rows below do follow it.
  EXPECT_EQ(w.page->lastNameField()->text(), QStringLiteral("Karimov"));
  EXPECT_EQ(w.page->row(QStringLiteral("phone"))->title(), QStringLiteral("+998 90 765 43 21")) << "the rows follow";
  // The update brings a second active username, and with it the row.
  EXPECT_TRUE(w.page->row(QStringLiteral("usernames"))->isVisibleTo(w.page));
}

TEST(EditProfile, TheBioCountsToItsLimit) {
  EditWindow w;
  EXPECT_EQ(w.page->bioField()->text(), QStringLiteral("Tea and mountains"));
  // "Tea and mountains" has 17 characters.
  EXPECT_EQ(w.page->bioCounter()->text(), QStringLiteral("17/70"));
  // 80 characters are typed and the last 10 are dropped by the field, so the counter stops at the
  // limit of 70.
  w.type(w.page->bioField(), QString(80, u'x'));
  EXPECT_EQ(w.page->bioField()->text().size(), EditProfileScreen::kBioLimit);
  EXPECT_EQ(w.page->bioCounter()->text(), QStringLiteral("70/70"));
}

// ---- rows ----

TEST(EditProfile, TheUsernamesRowNeedsMoreThanOneUsername) {
  struct Case {
    Json usernames;
    bool shown;
    QString count;
  };
  // Whether the row shows depends on active and disabled names together, but the number counts the
  // active ones. One active and one disabled name make two, so the row shows, with a count of 1.
  const Case cases[] = {
      {usernamesJson({"anvar"}), false, {}},
      {nullptr, false, {}},
      {usernamesJson({"anvar"}, {"old_anvar"}), true, QStringLiteral("1")},
      {usernamesJson({"anvar", "anvar_work"}, {"old_anvar"}), true, QStringLiteral("2")},
  };
  for (const Case& c : cases) {
    EditWindow w({.usernames = c.usernames});
    SettingsRow* row = w.page->row(QStringLiteral("usernames"));
    EXPECT_EQ(row->isVisibleTo(w.page), c.shown) << c.usernames.dump();
    EXPECT_EQ(row->trailingText(), c.count) << c.usernames.dump();
    // An account without any usernames object must leave the field empty.
    if (c.usernames.is_null()) {
      EXPECT_TRUE(w.page->usernameField()->text().isEmpty());
    }
  }
}

TEST(EditProfile, ThePersonalChannelAndMainTabRowsReadTheFullInformation) {
  struct Case {
    std::int64_t personalChat;
    Json tab;
    QString channel;
    const char16_t* tabKey;
  };
  // Three states of the channel row: no channel, a channel whose title becomes known, and the id
  // -100999, which the account never learns of, so the row keeps its placeholder.
  const Case cases[] = {
      {0, nullptr, QStringLiteral("None"), u"auto"},
      {kChannelChat, {{"@type", "profileTabGifts"}}, QStringLiteral("Anvar's notes"), u"profile_tab_gifts"},
      {-100999, {{"@type", "profileTabVoice"}}, QStringLiteral("…"), u"profile_tab_voice"},
  };
  for (const Case& c : cases) {
    EditWindow w({.fullInfo = fullInfoJson("", nullptr, c.personalChat, c.tab)});
    // The fixture's channel reaches the account's cache only now.
    StandInAccounts::apply(*w.account, si::updateNewChat(w.channel));
    // The page opened before the channel was known, so the title can appear only if the row
    // follows the account's chats.
    w.settle();
    EXPECT_EQ(w.page->row(QStringLiteral("personal_channel"))->subtitle(), c.channel) << c.personalChat;
    EXPECT_EQ(w.page->row(QStringLiteral("main_profile_tab"))->subtitle(), w.t(c.tabKey)) << c.personalChat;
  }
}

TEST(EditProfile, ThePickerRowsOpenTheirFlowsAndReadTheFullInformationAgain) {
  EditWindow w({.fullInfo = fullInfoJson("", nullptr, kChannelChat, {{"@type", "profileTabPosts"}})});
  ASSERT_EQ(w.sent("getUserFullInfo").size(), 1u);
  // From the second read on the answer differs from the first, so the rows show which read they
  // came from. The bio is changed as well, to prove that it is not taken.
  w.standIn().on("getUserFullInfo").answer(fullInfoJson("ignored", nullptr, 0, {{"@type", "profileTabMusic"}}));

  w.tap(w.page->row(QStringLiteral("main_profile_tab")));
  ASSERT_EQ(w.opened.names(), std::vector<QString>{routes::profile::PickMainTab::kName});
  ASSERT_NE(w.opened.at<routes::profile::PickMainTab>(0), nullptr);
  // The picker is given the tab from the first read, Posts; the new answer arrives after the flow
  // has ended.
  EXPECT_EQ(w.opened.at<routes::profile::PickMainTab>(0)->tab, td_api::ProfileTabPosts::ID);
  EXPECT_EQ(w.sent("getUserFullInfo").size(), 2u);
  EXPECT_EQ(w.page->row(QStringLiteral("main_profile_tab"))->subtitle(), w.t(u"profile_tab_music"));
  EXPECT_EQ(w.page->row(QStringLiteral("personal_channel"))->subtitle(), w.t(u"none"));
  EXPECT_EQ(w.page->bioField()->text(), QString()) << "the bio is read once, at start";

  w.tap(w.page->row(QStringLiteral("personal_channel")));
  ASSERT_NE(w.opened.last<routes::profile::PickPersonalChannel>(), nullptr);
  // The read after the tab picker already said that there is no channel, and this route is built
  // from that newer state.
  EXPECT_FALSE(w.opened.last<routes::profile::PickPersonalChannel>()->hasChannel);
  EXPECT_EQ(w.sent("getUserFullInfo").size(), 3u);

  const std::size_t reads = w.sent("getUserFullInfo").size();
  w.tap(w.page->row(QStringLiteral("profile_link")));
  w.tap(w.page->row(QStringLiteral("profile_colors")));
  EXPECT_EQ(w.opened.names(), (std::vector<QString>{routes::profile::PickMainTab::kName, routes::profile::PickPersonalChannel::kName,
                                            routes::profile::ShareMyLink::kName,
                                            QString::fromLatin1(routes::settings::ProfileColours::kName)}));
  EXPECT_EQ(w.sent("getUserFullInfo").size(), reads) << "only the pickers read again";
}

// ---- birthday ----

TEST(EditProfile, TheBirthdayPickerRangeAndFirstDay) {
  // Without a birthday the picker opens on 1 January twenty years back, 2023 - 20 = 2003. A
  // birthday without a year keeps its day and month in that year, and one with a year opens on its
  // own date.
  struct Case {
    std::optional<td_api::Birthdate> birthdate;
    QDate initial;
  };
  const Case cases[] = {
      {std::nullopt, QDate(2003, 1, 1)},
      {td_api::Birthdate(5, 3, 0), QDate(2003, 3, 5)},
      {td_api::Birthdate(5, 3, 1990), QDate(1990, 3, 5)},
      {td_api::Birthdate(29, 2, 0), QDate(2003, 2, 28)},  // 2003 has no 29 February
  };
  for (const Case& c : cases) {
    const DatePickOptions options = EditProfileScreen::birthdayPicker(c.birthdate ? &*c.birthdate : nullptr, kToday);
    // The range begins on 1 January 110 years before the current year: 2023 - 110 = 1913.
    EXPECT_EQ(options.first, QDate(1913, 1, 1));
    EXPECT_EQ(options.last, kToday);
    EXPECT_EQ(options.initial, c.initial) << c.initial.toString().toStdString();
  }
  // Day and month are padded to two digits, and a year of 0 is left out together with its dot.
  EXPECT_EQ(EditProfileScreen::birthdayDigits(td_api::Birthdate(5, 3, 0)), QStringLiteral("05.03"));
  EXPECT_EQ(EditProfileScreen::birthdayDigits(td_api::Birthdate(14, 11, 1994)), QStringLiteral("14.11.1994"));
}

TEST(EditProfile, ABirthdayIsPickedAndRemoved) {
  EditWindow w({.fullInfo = fullInfoJson("", birthdate(5, 3, 0))});
  SettingsRow* row = w.page->row(QStringLiteral("birthday"));
  EXPECT_EQ(row->subtitle(), QStringLiteral("05.03"));
  EXPECT_TRUE(w.page->birthdayRemove()->isVisibleTo(w.page));

  w.tap(row);
  QWidget* picker = w.dialog();
  ASSERT_NE(picker, nullptr);
  auto* calendar = picker->findChild<QCalendarWidget*>();
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->selectedDate(), QDate(2003, 3, 5)) << "an unknown year opens 20 years back";
  EXPECT_EQ(calendar->maximumDate(), kToday);
  calendar->setSelectedDate(QDate(1994, 3, 5));
  picker->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
  w.settle();
  ASSERT_EQ(w.sent("setBirthdate").size(), 1u);
  EXPECT_TRUE(sameJson(w.sent("setBirthdate")[0].request["birthdate"], birthdate(5, 3, 1994)));
  EXPECT_EQ(row->subtitle(), QStringLiteral("05.03.1994"));

  w.tap(w.page->birthdayRemove());
  ASSERT_EQ(w.sent("setBirthdate").size(), 2u);
  // A null birthdate is how the removal is sent; the row then goes back to its invitation and the
  // remove button hides.
  EXPECT_TRUE(w.sent("setBirthdate")[1].request["birthdate"].is_null());
  EXPECT_EQ(row->subtitle(), w.t(u"birthday_add"));
  EXPECT_FALSE(w.page->birthdayRemove()->isVisibleTo(w.page));

  // A refused change keeps what the row showed.
  w.standIn().on("setBirthdate").fail(400, "BIRTHDAY_INVALID");
  w.tap(row);
  // Confirms the date the picker opened with. The request is refused, so the row must not take
  // that date.
  w.dialog()->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
  w.settle();
  EXPECT_EQ(row->subtitle(), w.t(u"birthday_add"));
}

// ---- phone number ----

TEST(EditProfile, ThePhoneNumberIsSentWithItsDigitsAndPlusOnly) {
  // Everything but digits and the plus is stripped before the length is judged. "12-34-56" leaves
  // six digits and is not sent, while the seven of "1234567" are just enough.
  struct Case {
    QString typed;
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {QStringLiteral("+998 (90) 123-45-67"), "+998901234567"},
      {QStringLiteral("12-34-56"), std::nullopt},
      {QStringLiteral("1234567"), "1234567"},
      {QStringLiteral("phone"), std::nullopt},
  };
  for (const Case& c : cases) {
    EditWindow w;
    // Left unanswered, so the flow stops at this request and no code prompt follows.
    w.standIn().on("sendPhoneNumberCode").hold();
    w.tap(w.page->row(QStringLiteral("phone")));
    ASSERT_NE(w.dialog(), nullptr);
    EXPECT_EQ(w.dialog()->findChild<QLineEdit*>(QStringLiteral("field"))->inputMethodHints(),
              Qt::ImhDialableCharactersOnly);
    w.answerPrompt(c.typed);
    const auto sent = w.sent("sendPhoneNumberCode");
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.typed.toStdString();
    if (c.sent) {
      EXPECT_EQ(sent[0].request["phone_number"], *c.sent);
      EXPECT_TRUE(sameJson(sent[0].request["type"], {{"@type", "phoneNumberCodeTypeChange"}}));
      EXPECT_TRUE(sent[0].request["settings"].is_null());
    } else {
      EXPECT_EQ(w.dialog(), nullptr) << "ends with no message";
      EXPECT_TRUE(w.snacks->currentText().isEmpty());
    }
  }
}

// next_type is either a phone call or null; whether an empty code asks for another one turns on
// it.
Json codeInfo(bool otherWay) {
  Json next = nullptr;
  if (otherWay) next = {{"@type", "authenticationCodeTypeCall"}, {"length", 5}};
  return {{"@type", "authenticationCodeInfo"},
          {"phone_number", "+998901234567"},
          {"type", {{"@type", "authenticationCodeTypeSms"}, {"length", 5}}},
          {"next_type", next},
          {"timeout", 60}};
}

TEST(EditProfile, ThreeWrongCodesEndTheChangeQuietly) {
  EditWindow w;
  w.standIn().on("sendPhoneNumberCode").answer(codeInfo(false));
  w.standIn().on("checkPhoneNumberCode").fail(400, "PHONE_CODE_INVALID");
  w.tap(w.page->row(QStringLiteral("phone")));
  w.answerPrompt(QStringLiteral("+998901234567"));
  // Each refused code brings a new prompt with an empty field, up to three. The codes differ,
  // 11110, 11111 and 11112, so the third request can be told from a repeat of the first.
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(w.dialog(), nullptr) << "prompt " << i + 1;
    EXPECT_EQ(w.dialog()->findChild<QLineEdit*>(QStringLiteral("field"))->text(), QString()) << "a fresh field";
    w.answerPrompt(QStringLiteral("1111%1").arg(i));
  }
  EXPECT_EQ(w.sent("checkPhoneNumberCode").size(), 3u);
  EXPECT_EQ(w.sent("checkPhoneNumberCode")[2].request["code"], "11112");
  EXPECT_EQ(w.dialog(), nullptr) << "no fourth prompt";
  EXPECT_NE(w.snacks->currentText(), w.t(u"phone_changed"));
}

// An empty code is not checked. With another way announced it requests a new code; without one the
// prompt simply comes back. In both cases the code entered next completes the change.
TEST(EditProfile, AnEmptyCodeAsksForAnotherOnlyWhenAnotherWayWasAnnounced) {
  for (const bool otherWay : {true, false}) {
    EditWindow w;
    w.standIn().on("sendPhoneNumberCode").answer(codeInfo(otherWay));
    w.standIn().on("resendPhoneNumberCode").answer(codeInfo(false));
    w.tap(w.page->row(QStringLiteral("phone")));
    w.answerPrompt(QStringLiteral("+998901234567"));
    w.answerPrompt(QString());
    EXPECT_EQ(w.sent("resendPhoneNumberCode").size(), otherWay ? 1u : 0u);
    if (otherWay) {
      EXPECT_TRUE(w.sent("resendPhoneNumberCode")[0].request["reason"].is_null());
    }
    ASSERT_NE(w.dialog(), nullptr) << "the next prompt follows";
    // The default answer to checkPhoneNumberCode is ok, so this first real code is accepted.
    w.answerPrompt(QStringLiteral("12345"));
    ASSERT_EQ(w.sent("checkPhoneNumberCode").size(), 1u);
    EXPECT_EQ(w.snacks->currentText(), w.t(u"phone_changed"));
    EXPECT_EQ(w.dialog(), nullptr);
  }
}

TEST(EditProfile, ADismissedCodePromptEndsTheChange) {
  EditWindow w;
  // Another way is announced here, so a dismissal mistaken for an empty code would show up as a
  // resend.
  w.standIn().on("sendPhoneNumberCode").answer(codeInfo(true));
  w.tap(w.page->row(QStringLiteral("phone")));
  w.answerPrompt(QStringLiteral("+998901234567"));
  w.answerPrompt(std::nullopt);
  EXPECT_EQ(w.dialog(), nullptr);
  EXPECT_TRUE(w.sent("checkPhoneNumberCode").empty());
  EXPECT_TRUE(w.sent("resendPhoneNumberCode").empty());
}

// ---- photo ----

std::uint32_t crc32(const QByteArray& bytes) {
  // The CRC-32 that PNG stores after each chunk: it starts with all bits set and is inverted at
  // the end.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    // The cast comes first because char may be signed: a byte of 0x89 would otherwise widen with
    // its upper bits set and spoil the sum.
    crc ^= static_cast<std::uint8_t>(byte);
    // 0u - (crc & 1u) is all ones when the lowest bit is set and 0 otherwise, so the polynomial is
    // applied just for set bits, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG that claims `side` × `side` pixels in its header and holds none of them.
QByteArray pngHeader(std::uint32_t side) {
  const auto be32 = [](std::uint32_t value) -> QByteArray {
    QByteArray out(4, '\0');
    // Highest byte first, as PNG wants it: 20000 is 0x4E20 and becomes 00 00 4E 20.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    return out;
  };
  const auto chunk = [&](const QByteArray& type, const QByteArray& data) -> QByteArray {
    // The length counts the data alone, while the checksum covers the type and the data.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
  };
  // The explicit length of 5 is needed because the bytes contain zeros, at which a plain C string
  // would end. With the two sides of four bytes each this makes the 13 bytes of an IHDR.
  const QByteArray header = QByteArray(be32(side) + be32(side)) + QByteArray("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", {}) + chunk("IEND", {});
}

// The folder is deleted together with this object, so the paths it returns are good just as long
// as it lives.
struct PhotoFiles {
  QTemporaryDir folder;
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when the local QFile goes out of scope, before the caller can
    // use the path.
    file.write(bytes);
    return path;
  }
  // The format is passed explicitly, so the name plays no part in how the picture is written.
  QString picture(const QString& name, const char* format) {
    const QString path = folder.filePath(name);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, format));
    return path;
  }
};

TEST(ProfilePhoto, OnlyAReadablePictureOfAFewPixelsIsSent) {
  PhotoFiles files;
  QByteArray png;
  {
    QFile source(files.picture(QStringLiteral("p.png"), "PNG"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    png = source.readAll();
  }
  struct Case {
    const char* name;
    QString path;
    std::optional<QString> problem;
  };
  // The contents decide, not the suffix: PNG bytes named b.jpg pass, while text under the same
  // suffix does not. A PPM is refused although it is a whole picture. The last file claims 20000 ×
  // 20000 pixels, 1.6 GB at four bytes each, and must be turned down as too large from its header,
  // before the absence of pixels is noticed.
  const Case cases[] = {
      {"jpeg", files.picture(QStringLiteral("a.jpg"), "JPEG"), std::nullopt},
      {"png named as jpeg", files.write(QStringLiteral("b.jpg"), png), std::nullopt},
      {"text named as jpeg", files.write(QStringLiteral("c.jpg"), "not a picture at all"),
       QStringLiteral("profile_photo_unreadable")},
      {"cut short", files.write(QStringLiteral("d.png"), png.left(png.size() / 2)),
       QStringLiteral("profile_photo_unreadable")},
      {"another format", files.picture(QStringLiteral("e.ppm"), "PPM"), QStringLiteral("profile_photo_unreadable")},
      {"missing", files.folder.filePath(QStringLiteral("gone.jpg")), QStringLiteral("profile_photo_unreadable")},
      {"huge header", files.write(QStringLiteral("f.png"), pngHeader(20000)),
       QStringLiteral("profile_photo_too_large")},
  };
  for (const Case& c : cases) EXPECT_EQ(profilePhotoProblem(c.path), c.problem) << c.name;
}

TEST(ProfilePhoto, TheCameraSetsAPickedPictureAsAPrivateStaticPhoto) {
  PhotoFiles files;
  const QString good = files.picture(QStringLiteral("me.jpg"), "JPEG");
  const QString bad = files.write(QStringLiteral("me.png"), "<html>");
  for (const QString& path : {bad, good}) {
    EditWindow w;
    // Replaces the system's image picker with one that returns this path at once.
    w.scope->services().pickImage = [path](int, int) -> QCoro::Task<std::optional<QString>> { co_return path; };
    w.tap(w.page->avatar()->camera());
    ASSERT_NE(w.dialog(), nullptr) << "the photo source sheet";
    widgetOfType<SheetOptionRow>(w.dialog(), QStringLiteral("gallery"))->click();
    w.settle();
    const auto sent = w.sent("setProfilePhoto");
    // The unreadable file has to be caught on the client: nothing is sent, and the toast gives the
    // reason.
    if (path == bad) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(w.snacks->currentText(), w.t(u"profile_photo_unreadable"));
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sameJson(
        sent[0].request["photo"],
        {{"@type", "inputChatPhotoStatic"}, {"photo", {{"@type", "inputFileLocal"}, {"path", good.toStdString()}}}}))
        << sent[0].request["photo"].dump();
    EXPECT_EQ(sent[0].request["is_public"], false);
    EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "no toast: the photo comes with the user's update";
  }
}

TEST(ProfileTabs, TheLabelFollowsTheTabsKind) {
  // No tab gives no label at all; the page's row then shows the text for the automatic choice.
  EXPECT_EQ(profileTabLabel(nullptr), std::nullopt);
  const td_api::ProfileTabGifs gifs;
  EXPECT_EQ(profileTabLabel(&gifs), QStringLiteral("profile_tab_gifs"));
  const td_api::ProfileTabPosts posts;
  EXPECT_EQ(profileTabLabel(&posts), QStringLiteral("profile_tab_posts"));
  ASSERT_EQ(profileTabs().size(), 8u);
}

// ---- pictures ----

TEST(EditProfilePictures, RendersInEveryLanguageAndTheme) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(360, 1150), QSize(1280, 1150)}) {
        // Each window is built anew, because language, theme and size are fixed when it is
        // dressed.
        EditWindow w({.language = language,
                      .dark = dark,
                      .fullInfo = fullInfoJson("Choy, kitob va tog'lar", birthdate(5, 3, 0)),
                      .size = size});
        const QImage shot = renderPng(w.window.get(), size, pictureName("edit_profile", "page", language, dark, size));
        EXPECT_FALSE(shot.isNull());
        // Nothing of the form is cut: every hint fits the width it has.
        for (auto* label : w.page->findChildren<QLabel*>()) {
          // Hidden and empty labels have no text that could be cut.
          if (!label->isVisibleTo(w.page) || label->text().isEmpty()) continue;
          // heightForWidth is the height the wrapped text needs at the label's present width; one
          // pixel less is tolerated.
          EXPECT_GE(label->height(), label->heightForWidth(label->width()) - 1) << label->text().toStdString();
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::edit_profile_screen_test
