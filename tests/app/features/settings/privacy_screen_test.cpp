#include "app/features/settings/privacy_screen.h"

#include "app/features/settings/link_safety_screen.h"
#include "app/features/settings/passcode_settings_screen.h"
#include "app/routes/settings.h"
#include "privacy_window.h"
#include "support/log_capture.h"
#include "tdlib_ex/td_api.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace norvel::testing::privacy_screen_test {
namespace {

// In seconds, the unit of the auto-delete time.
constexpr std::int64_t kDay = 86400;

// What the network answers the home's reads with.
struct Account {
  bool hasPassword = false;
  std::string loginEmail;
  // When false, the request is answered with an error, which the page has to read as "not
  // required" and not as a failure.
  bool loginEmailRequired = true;
  std::int64_t autoDelete = 0;
  // Deliberately not one of the periods the page offers: 180 days is shown as "6 months", but the
  // matching choice sends 183.
  int ttlDays = 180;
  // Sent as the total next to an empty list of senders, so a row that counted the list would show
  // 0.
  int blocked = 150;
  int sessions = 4;
  bool archiveUnknown = false;
  // Leaves the reads pending, so a test can look at the loading state and then reply to single
  // requests itself.
  bool holdReads = false;
};

// Kept apart from script() because a test that holds the reads sends this same answer later by
// hand. The password flag and the login address come from the account; the other fields are fixed.
si::Json passwordState(const Account& a) {
  return {{"@type", "passwordState"},   {"has_password", a.hasPassword},
          {"password_hint", ""},        {"has_recovery_email_address", false},
          {"has_passport_data", false}, {"login_email_address_pattern", a.loginEmail},
          {"pending_reset_date", 0}};
}

// Registers one answer per request type. The type alone selects the answer, so the privacy rows
// all receive the same rules whichever setting they ask for.
void script(si::TdStandIn& s, const Account& a) {
  // Funnels the answers through one switch, so holdReads affects them together. The answer is
  // built in either case and simply dropped when the read is held.
  const auto read = [&](const char* type, si::Json answer) {
    if (a.holdReads) {
      s.on(type).hold();
    } else {
      s.on(type).answer(std::move(answer));
    }
  };
  read("getPasswordState", passwordState(a));
  read("getDefaultMessageAutoDeleteTime", {{"@type", "messageAutoDeleteTime"}, {"time", a.autoDelete}});
  read("getAccountTtl", {{"@type", "accountTtl"}, {"days", a.ttlDays}});
  read("getArchiveChatListSettings", {{"@type", "archiveChatListSettings"},
                                      {"archive_and_mute_new_chats_from_unknown_users", a.archiveUnknown},
                                      {"keep_unmuted_chats_archived", true},
                                      {"keep_chats_from_folders_archived", false}});
  if (a.loginEmailRequired) {
    read("isLoginEmailAddressRequired", si::ok());
  } else {
    // Goes around read(), so this error arrives at once even when the other reads are held.
    s.on("isLoginEmailAddressRequired").fail(400, "EMAIL_NOT_REQUIRED");
  }
  read("getBlockedMessageSenders",
       {{"@type", "messageSenders"}, {"total_count", a.blocked}, {"senders", si::Json::array()}});
  si::Json list = si::Json::array();
  for (int i = 0; i < a.sessions; ++i) {
    // Ids run from 100 and are written as strings, the way TDLib puts 64-bit integers into JSON.
    // The first session is the current one.
    list.push_back({{"@type", "session"},
                    {"id", std::to_string(100 + i)},
                    {"is_current", i == 0},
                    {"is_password_pending", false},
                    {"is_unconfirmed", false},
                    {"can_accept_secret_chats", true},
                    {"can_accept_calls", true},
                    {"device_type", {{"@type", "sessionDeviceTypeUnknown"}}},
                    {"api_id", 1},
                    {"application_name", "NORVEL"},
                    {"application_version", "1"},
                    {"is_official_application", false},
                    {"device_model", "PC"},
                    {"platform", "Linux"},
                    {"system_version", "6"},
                    {"log_in_date", 1},
                    {"last_active_date", 2},
                    {"ip_address", "10.0.0.1"},
                    {"location", "Tashkent"}});
  }
  read("getActiveSessions", {{"@type", "sessions"}, {"sessions", list}, {"inactive_session_ttl_days", 183}});
  // Unknown users may write and no stars are charged, which the messages row shows as Everybody.
  read("getNewChatPrivacySettings", {{"@type", "newChatPrivacySettings"},
                                     {"allow_new_chats_from_unknown_users", true},
                                     {"incoming_paid_message_star_count", 0}});
  // Two restricted users in front of AllowContacts, which a row shows as the contacts level with "
  // (-2)".
  read("getUserPrivacySettingRules", {{"@type", "userPrivacySettingRules"},
                                      {"rules",
                                       {{{"@type", "userPrivacySettingRuleRestrictUsers"}, {"user_ids", {7, 8}}},
                                        {{"@type", "userPrivacySettingRuleAllowContacts"}}}}});
  read("getImportedContactCount", {{"@type", "count"}, {"count", 12}});
}

// The reads that must go out without waiting for one another. isLoginEmailAddressRequired is
// missing on purpose: it is asked only when no login address is set, so it has to wait for the
// password state.
const char* const kReads[] = {
    "getPasswordState",           "getDefaultMessageAutoDeleteTime", "getAccountTtl",
    "getArchiveChatListSettings", "getBlockedMessageSenders",        "getActiveSessions",
    "getNewChatPrivacySettings",  "getUserPrivacySettingRules",      "getImportedContactCount"};

// A window with the privacy home already open. A test can pass extra answers for the requests its
// own taps will cause; they are registered after the account's.
struct HomeWindow : PrivacyWindow {
  PrivacyScreen* page = nullptr;
  explicit HomeWindow(Account a = {}, PrivacyWindowOptions options = {},
                      const std::function<void(si::TdStandIn&)>& more = {})
      : PrivacyWindow(std::move(options), [a, more](si::TdStandIn& s) {
          script(s, a);
          if (more) more(s);
        }) {
    // The cast gives null if the route opens some other page, so the first tests assert on it
    // before they use a row.
    page = dynamic_cast<PrivacyScreen*>(open(routes::settings::Privacy{}));
  }
  SettingsRow* row(const char* key) const { return page->row(QString::fromLatin1(key)); }
  QString value(const char* key) const { return row(key)->trailingText(); }
  // Searches the top route only, so null means that no prompt with a text field is showing. Some
  // tests rely on that to prove a prompt was skipped.
  QLineEdit* field() const { return navigator->top()->findChild<QLineEdit*>(); }
  void type(const QString& text) {
    // A failed assertion leaves type() but not the test that called it, which runs on with the
    // failure recorded.
    ASSERT_NE(field(), nullptr);
    field()->setText(text);
  }
};

// Opens the page with the default account and compares the rows with it, so a changed default in
// Account has to be followed here.
TEST(PrivacyScreen, EveryRowShowsItsValue) {
  HomeWindow w;
  ASSERT_NE(w.page, nullptr);
  EXPECT_EQ(w.value("two_step"), w.t(u"state_off"));
  EXPECT_EQ(w.value("link_safety"), w.t(u"state_on"));
  EXPECT_EQ(w.value("passcode_lock"), w.t(u"state_off"));
  EXPECT_EQ(w.value("auto_delete_messages"), w.t(u"state_off"));
  EXPECT_EQ(w.value("login_email"), w.t(u"state_off"));
  EXPECT_EQ(w.row("login_email")->subtitle(), w.t(u"login_email_required"));
  EXPECT_EQ(w.value("blocked_users"), QStringLiteral("150")) << "the server's total";
  EXPECT_EQ(w.value("devices"), QStringLiteral("4"));
  EXPECT_EQ(w.value("account_ttl_if_away"), QStringLiteral("6 months"));
  EXPECT_EQ(w.value("privacy_phone"), w.t(u"privacy_level_contacts") + QStringLiteral(" (-2)"));
  EXPECT_EQ(w.value("privacy_messages"), w.t(u"privacy_level_everybody"));
  EXPECT_EQ(w.value("delete_synced_contacts"), QStringLiteral("12"));
  EXPECT_FALSE(w.row("archive_unknown")->isOn());
  // The row is the inverse of the option disable_top_chats, so it is on while top chats are not
  // disabled.
  EXPECT_TRUE(w.row("suggest_frequent")->isOn());
}

TEST(PrivacyScreen, TheTimerRowReadsItsPeriodAndTheEmailLineNeedsARequiredEmail) {
  // A period is named by the largest unit that fits: 14 days become "2 weeks", but 8 days are no
  // whole number of weeks and stay "8 days". Both 30 days (2592000) and 31 days (2678400) read as
  // "1 month".
  const std::pair<std::int64_t, const char*> timers[] = {
      {86400, "1 day"}, {14 * kDay, "2 weeks"}, {8 * kDay, "8 days"}, {2592000, "1 month"}, {2678400, "1 month"}};
  for (const auto& [seconds, text] : timers) {
    // Each period needs a new window, because the account is scripted before the page opens. The
    // initializers have to follow the order of the fields in Account.
    HomeWindow w({.loginEmailRequired = false, .autoDelete = seconds});
    EXPECT_EQ(w.value("auto_delete_messages"), QString::fromLatin1(text)) << seconds;
    EXPECT_TRUE(w.row("login_email")->subtitle().isEmpty()) << "a refusal means no e-mail is required";
  }
  HomeWindow w({.hasPassword = true, .loginEmail = "a***@example.com"});
  EXPECT_EQ(w.value("two_step"), w.t(u"state_on"));
  EXPECT_EQ(w.value("login_email"), QStringLiteral("a***@example.com"));
  EXPECT_TRUE(w.row("login_email")->subtitle().isEmpty());
  EXPECT_EQ(w.sent("isLoginEmailAddressRequired"), 0) << "asked only while no address is set";
}

TEST(PrivacyScreen, OpeningSendsEveryReadAtOnce) {
  // With nothing answered, a read that waited for another one's reply would not have been sent
  // yet, and its count would be 0.
  HomeWindow w({.holdReads = true});
  ASSERT_NE(w.page, nullptr);
  for (const char* type : kReads) EXPECT_GE(w.sent(type), 1) << type << " waits for no other answer";
  // The rules are asked for separately per setting, and these ten requests do not wait for each
  // other either.
  EXPECT_EQ(w.sent("getUserPrivacySettingRules"), 10);
  EXPECT_EQ(w.value("two_step"), QStringLiteral("…"));
  EXPECT_EQ(w.value("privacy_bio"), QStringLiteral("…"));
  EXPECT_FALSE(w.row("login_email")->isEnabled()) << "disabled until the password state is known";
  EXPECT_FALSE(w.row("archive_unknown")->isEnabled());
  // A default account, used only to build the reply: no password and no login address.
  const Account loaded;
  // Answers two of the held reads and leaves the rest pending, which shows that a row fills in by
  // itself instead of waiting for the whole page.
  w.standIn().reply(*w.standIn().lastRequest("getPasswordState"), passwordState(loaded));
  w.standIn().reply(*w.standIn().lastRequest("getBlockedMessageSenders"),
                    {{"@type", "messageSenders"}, {"total_count", 3}, {"senders", si::Json::array()}});
  w.settle();
  EXPECT_EQ(w.value("two_step"), w.t(u"state_off"));
  EXPECT_EQ(w.value("blocked_users"), QStringLiteral("3"));
  // The question whether an address is required is still held at this point, so the password state
  // alone enables the row.
  EXPECT_TRUE(w.row("login_email")->isEnabled());
}

// The server's 180 days match none of the offered day counts, so no option may be marked, not even
// "6 months", although the row shows that text.
TEST(PrivacyScreen, TheAccountPeriodMarksNoRowForAnotherClientsValueAndSends183ForSixMonths) {
  HomeWindow w({}, {}, [](si::TdStandIn& s) { s.on("setAccountTtl").answer(si::ok()); });
  w.tap(w.row("account_ttl_if_away"));
  for (const char* label : {"1 month", "3 months", "6 months", "12 months", "18 months", "24 months"}) {
    QAbstractButton* option = w.dialogButton(QString::fromLatin1(label));
    ASSERT_NE(option, nullptr) << label;
    EXPECT_FALSE(option->isChecked()) << label;
  }
  // Counted after the dialog is open, so the one extra read below must come from saving the
  // choice.
  const int reads = w.sent("getAccountTtl");
  w.tap(w.dialogButton(QStringLiteral("6 months")));
  EXPECT_EQ(w.last("setAccountTtl")["ttl"]["days"], 183);
  EXPECT_EQ(w.sent("getAccountTtl"), reads + 1);
  // The offered periods in days, in the order of the labels above: the third, 183, is the "6
  // months" sent before.
  EXPECT_EQ(accountTtlChoices(), (std::vector<int>{31, 92, 183, 366, 549, 732}));
}

// The path without a password goes from the first warning straight to the final question, with no
// text field between them.
TEST(PrivacyScreen, DeletingWithoutAPasswordAsksForNoneAndSendsTheEmptyOne) {
  HomeWindow w({}, {}, [](si::TdStandIn& s) { s.on("deleteAccount").answer(si::ok()); });
  w.tap(w.row("delete_account_now"));
  w.tap(w.dialogButton(w.t(u"continue")));
  EXPECT_EQ(w.field(), nullptr) << "no password prompt";
  ASSERT_NE(w.dialogButton(w.t(u"delete")), nullptr);
  w.tap(w.dialogButton(w.t(u"delete")));
  // Stops the test here if nothing was sent, since the lines below read the last request.
  ASSERT_EQ(w.sent("deleteAccount"), 1);
  EXPECT_EQ(w.last("deleteAccount")["password"], "");
  EXPECT_EQ(w.last("deleteAccount")["reason"], "Deleted from NORVEL");
}

// Runs the deletion twice in one window: first cancelled at the password prompt, then carried
// through. The second run also shows that a cancelled attempt leaves nothing behind that blocks a
// new one.
TEST(PrivacyScreen, DeletingWithAPasswordStopsWhenThePromptIsCancelled) {
  HomeWindow w({.hasPassword = true}, {}, [](si::TdStandIn& s) { s.on("deleteAccount").answer(si::ok()); });
  w.tap(w.row("delete_account_now"));
  w.tap(w.dialogButton(w.t(u"continue")));
  ASSERT_NE(w.field(), nullptr);
  EXPECT_EQ(w.field()->echoMode(), QLineEdit::Password);
  w.tap(w.dialogButton(w.t(u"cancel")));
  // Cancelling must end the whole flow. A dialog still open here would mean it had gone on to the
  // final question.
  EXPECT_FALSE(w.navigator->topIsModal());
  EXPECT_EQ(w.sent("deleteAccount"), 0);

  // Created before the password is typed, so that it covers both the prompt and the request that
  // carries the text.
  test::LogCapture log;
  w.tap(w.row("delete_account_now"));
  w.tap(w.dialogButton(w.t(u"continue")));
  w.type(QStringLiteral("secret words"));
  w.tap(w.dialogButton(w.t(u"ok")));
  w.tap(w.dialogButton(w.t(u"delete")));
  EXPECT_EQ(w.last("deleteAccount")["password"], "secret words");
  EXPECT_FALSE(log.contains("secret words")) << "the password never reaches the debug log";
}

// Follows the login e-mail through three attempts: a text that is no address, a code prompt
// cancelled with the resend declined, and the same with the resend accepted.
TEST(PrivacyScreen, ACancelledCodeOffersAResendAndDecliningChecksNothing) {
  HomeWindow w({}, {}, [](si::TdStandIn& s) {
    s.on("setLoginEmailAddress")
        .answer({{"@type", "emailAddressAuthenticationCodeInfo"},
                 {"email_address_pattern", "a***@example.com"},
                 {"length", 6}});
    s.on("resendLoginEmailAddressCode")
        .answer({{"@type", "emailAddressAuthenticationCodeInfo"},
                 {"email_address_pattern", "a***@example.com"},
                 {"length", 6}});
    s.on("checkLoginEmailAddressCode").answer(si::ok());
  });
  w.tap(w.row("login_email"));
  w.type(QStringLiteral("no-at-sign"));
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(w.sent("setLoginEmailAddress"), 0) << "a text without @ is ignored";

  w.tap(w.row("login_email"));
  // The spaces on both sides must be gone from the request checked below.
  w.type(QStringLiteral(" anvar@example.com "));
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(w.last("setLoginEmailAddress")["new_login_email_address"], "anvar@example.com");
  w.tap(w.dialogButton(w.t(u"cancel")));  // the code prompt
  ASSERT_NE(w.dialogButton(w.t(u"cancel")), nullptr) << "the resend question";
  // Taken after the address was sent but before the resend is declined, so the extra read is tied
  // to the end of the flow.
  const int reads = w.sent("getPasswordState");
  // This cancel answers the resend question; the one before it closed the code prompt.
  w.tap(w.dialogButton(w.t(u"cancel")));
  EXPECT_EQ(w.sent("resendLoginEmailAddressCode"), 0);
  EXPECT_EQ(w.sent("checkLoginEmailAddressCode"), 0);
  EXPECT_EQ(w.sent("getPasswordState"), reads + 1) << "the row reads the address again";

  // Accepting the resend asks once more and checks the code then.
  w.tap(w.row("login_email"));
  w.type(QStringLiteral("anvar@example.com"));
  w.tap(w.dialogButton(w.t(u"ok")));
  // Closes the first code prompt; the "ok" that follows accepts the resend and brings up a second
  // prompt, where the code is typed.
  w.tap(w.dialogButton(w.t(u"cancel")));
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(w.sent("resendLoginEmailAddressCode"), 1);
  w.type(QStringLiteral("123456"));
  w.tap(w.dialogButton(w.t(u"ok")));
  // The outer "code" is the authentication object and the inner one is the text the user typed.
  EXPECT_EQ(w.last("checkLoginEmailAddressCode")["code"]["code"], "123456");
  EXPECT_EQ(w.snacks->currentText(), w.t(u"done"));
}

// Leaves the home for one page after another and counts what is read on return. Pages that read
// the same data themselves add their own request, so the expected increase is two there and not
// one.
TEST(PrivacyScreen, ReturningFromAnEditorReadsAgainOnlyWhatItMayHaveChanged) {
  HomeWindow w;
  // Closes the top page and lets pending work finish, so that the reads caused by returning are
  // counted before the next check.
  const auto back = [&] {
    w.navigator->removeRoute(w.navigator->top());
    w.settle();
  };
  int passwords = w.sent("getPasswordState");
  w.tap(w.row("two_step"));
  back();
  EXPECT_EQ(w.sent("getPasswordState"), passwords + 2) << "the page's own read, then the home's";

  // A new baseline, since the visit above has raised the count. The passcode lock must leave both
  // this count and the timer's untouched.
  passwords = w.sent("getPasswordState");
  const int timers = w.sent("getDefaultMessageAutoDeleteTime");
  w.opened.clear();
  w.tap(w.row("passcode_lock"));
  EXPECT_NE(dynamic_cast<PasscodeSettingsScreen*>(w.navigator->top()), nullptr) << "the existing page";
  back();
  EXPECT_EQ(w.sent("getPasswordState"), passwords);
  EXPECT_EQ(w.sent("getDefaultMessageAutoDeleteTime"), timers);

  w.tap(w.row("link_safety"));
  EXPECT_NE(dynamic_cast<LinkSafetyScreen*>(w.navigator->top()), nullptr) << "the existing page";
  back();

  const int phone = w.sent("getUserPrivacySettingRules");
  w.tap(w.row("privacy_phone"));
  ASSERT_NE(w.opened.last<routes::settings::PrivacyRules>(), nullptr);
  EXPECT_EQ(w.opened.last<routes::settings::PrivacyRules>()->key, QStringLiteral("phone"));
  back();
  // Checks only for an increase, because the editor may read the rules as well and the exact
  // number is not the point here.
  EXPECT_GT(w.sent("getUserPrivacySettingRules"), phone);

  const int blocked = w.sent("getBlockedMessageSenders");
  w.tap(w.row("blocked_users"));
  EXPECT_EQ(w.opened.lastName(), QString::fromLatin1(routes::settings::BlockedUsers::kName));
  back();
  EXPECT_EQ(w.sent("getBlockedMessageSenders"), blocked + 2) << "the page's list, then the home's count";
  w.tap(w.row("devices"));
  EXPECT_EQ(w.opened.lastName(), QString::fromLatin1(routes::settings::Sessions::kName));
}

// Taps the switches and one confirmed action and looks at the requests they produce. setOption is
// made to fail, to show what a switch does when its change is refused.
TEST(PrivacyScreen, TheSwitchesAndActionsSendWhatTheyShould) {
  HomeWindow w({}, {}, [](si::TdStandIn& s) {
    answerOk(s,
             {"setArchiveChatListSettings", "deleteSavedOrderInfo", "deleteSavedCredentials", "clearImportedContacts"});
    s.on("setOption").fail(400, "OPTION_READ_ONLY");
  });
  w.tap(w.row("archive_unknown"));
  // The request replaces the whole settings object, so the two flags without a row must be sent
  // along as loaded. The script gives them different values, true and false, so mixing them up
  // would show.
  const si::Json archive = w.last("setArchiveChatListSettings")["settings"];
  EXPECT_EQ(archive["archive_and_mute_new_chats_from_unknown_users"], true);
  EXPECT_EQ(archive["keep_unmuted_chats_archived"], true) << "the loaded flags go back unchanged";
  EXPECT_EQ(archive["keep_chats_from_folders_archived"], false);

  w.tap(w.row("clear_payment_info"));
  // One confirmation covers both deletions, and "done" appears after both have succeeded.
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(w.sent("deleteSavedOrderInfo"), 1);
  EXPECT_EQ(w.sent("deleteSavedCredentials"), 1);
  EXPECT_EQ(w.snacks->currentText(), w.t(u"done"));

  w.tap(w.row("suggest_frequent"));
  EXPECT_EQ(w.last("setOption")["name"], "disable_top_chats");
  // Turning the row off sends true, because the option disables what the row enables.
  EXPECT_EQ(w.last("setOption")["value"]["value"], true);
  EXPECT_TRUE(w.row("suggest_frequent")->isOn()) << "refused: the switch keeps its state";
}

// The second deletion is scripted to succeed, so its count of 0 proves that it was not sent, not
// that it failed. The snack must not say "done" either, since nothing was cleared.
TEST(PrivacyScreen, PaymentInfoStopsAfterTheFirstFailure) {
  HomeWindow w({}, {}, [](si::TdStandIn& s) {
    s.on("deleteSavedOrderInfo").fail(400, "ORDER_INFO_INVALID");
    s.on("deleteSavedCredentials").answer(si::ok());
  });
  w.tap(w.row("clear_payment_info"));
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(w.sent("deleteSavedCredentials"), 0);
  EXPECT_NE(w.snacks->currentText(), w.t(u"done"));
}

TEST(PrivacyScreen, TheHomeAndTheRowsOfPagesStillToComeOpenByName) {
  HomeWindow w;
  EXPECT_NE(w.page, nullptr) << "the home replaces the default of its name";
  // Row keys with the route name each must open. A name is enough here, so the test does not
  // depend on what the opened page contains.
  const std::pair<const char*, const char*> rows[] = {
      {"blocked_users", routes::settings::BlockedUsers::kName},           {"close_friends", routes::settings::CloseFriends::kName},
      {"privacy_messages", routes::settings::NewChatPrivacy::kName},      {"privacy_gifts", routes::settings::GiftPrivacy::kName},
      {"connected_websites", routes::settings::ConnectedWebsites::kName}, {"two_step", routes::settings::TwoStep::kName},
      {"auto_delete_messages", routes::settings::AutoDelete::kName},
  };
  for (const auto& [key, destination] : rows) {
    // Taken again for each row, so the check asks for exactly one new page on top of the home,
    // which is closed before the next tap.
    const int depth = w.navigator->depth();
    w.tap(w.row(key));
    EXPECT_EQ(w.opened.lastName(), QString::fromLatin1(destination)) << key;
    EXPECT_EQ(w.navigator->depth(), depth + 1) << key << ": a page opens";
    w.navigator->removeRoute(w.navigator->top());
    w.settle();
  }
}

// Renders the page to picture files for three languages, two themes and two widths, twelve in all,
// plus one of the loading state. The test only requires that a picture is produced; it does not
// compare pixels.
TEST(PrivacyScreen, Pictures) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      HomeWindow w({.loginEmailRequired = true}, {.language = language, .dark = dark});
      for (QSize size : {QSize(380, 1900), QSize(1100, 1900)}) {
        // The resize has to settle before rendering, so that the picture shows the layout for the
        // new width.
        w.window->resize(size);
        w.settle();
        EXPECT_FALSE(
            renderPng(w.window.get(), size, pictureName("privacy_home", "loaded", language, dark, size)).isNull());
      }
    }
  }
  // Held reads keep the rows on their "…" placeholders, which is the state to be pictured.
  HomeWindow loading({.holdReads = true}, {.language = "ru"});
  const QSize size(380, 1000);
  EXPECT_FALSE(
      renderPng(loading.window.get(), size, pictureName("privacy_home", "loading", "ru", false, size)).isNull());
}

}  // namespace
}  // namespace norvel::testing::privacy_screen_test
