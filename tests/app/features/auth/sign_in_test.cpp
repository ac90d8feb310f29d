#include "app/core/async/clock.h"
#include "app/core/async/completion.h"
#include "app/core/async/task_helpers.h"
#include "app/core/secure_store.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/auth/auth_screens.h"
#include "app/features/auth/digits_validator.h"
#include "app/l10n/strings.h"
#include "app/shell/auth_gate.h"
#include "app/shell/clean_close.h"
#include "app/shell/velq_app.h"
#include "app/state/account_slots.h"
#include "app/state/network_credentials.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/slot_locks.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/stepped_animations.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "support/await_task.h"
#include "support/placeholder_screens.h"
#include "support/render_png.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace norvel {
namespace {

namespace si = stand_in;
using si::Json;
using testing::spinEvents;

// The hash has 32 hexadecimal digits, the length the credentials form accepts; the same hash one
// digit shorter or longer is refused in the first test. Both start methods store this pair, and
// several tests type it into the form instead.
const TelegramCredentials kCredentials{12345, "0123456789abcdef0123456789abcdef"};

// One instance serves the whole process, so SetUp resets it before each test, and tests that start
// the root several times reset it again between the runs.
si::TdStandIn& standIn() { return si::TdStandIn::instance(); }

// Wraps a bare authorization state into the update TDLib sends. `thenPush` rules and direct pushes
// need the wrapped form, while the fixture's `state()` wraps for itself and takes the bare one.
Json authUpdate(Json state) {
  return Json{{"@type", "updateAuthorizationState"}, {"authorization_state", std::move(state)}};
}

// Builds a code type with the extra field its kind carries: the prefix "+99871" for a missed call,
// a url for Fragment. `length` is what the code screen takes as the number of digits to expect.
Json codeType(const std::string& type, int length = 5) {
  Json t{{"@type", type}, {"length", length}};
  if (type == "authenticationCodeTypeMissedCall") t["phone_number_prefix"] = "+99871";
  if (type == "authenticationCodeTypeFragment") t["url"] = "https://fragment.example/code";
  // Replaces the whole object instead of adding to it, so a flash call carries a pattern and no
  // `length`. The length test relies on this: it expects the screen to fall back to 5 digits.
  if (type == "authenticationCodeTypeFlashCall") t = Json{{"@type", type}, {"pattern", "*"}};
  return t;
}

// A null `nextType` means there is no other way to send the code, and the screen then shows no
// resend row. `timeout` is the countdown in seconds: with 2 the screen shows 2, then 1, then the
// resend button. The default phone is the text the title is compared with.
Json codeState(Json type, Json nextType, int timeout, const std::string& phone = "+998 90 123 45 67") {
  return Json{{"@type", "authorizationStateWaitCode"},
              {"code_info",
               {{"@type", "authenticationCodeInfo"},
                {"phone_number", phone},
                {"type", std::move(type)},
                {"next_type", std::move(nextType)},
                {"timeout", timeout}}}};
}

// `recovery` sets the flag and the address pattern together, so the two cannot contradict each
// other. The flag is what brings up the button for a forgotten password; an empty `hint` leaves
// the field without a hint text.
Json passwordState(const std::string& hint, bool recovery) {
  return Json{{"@type", "authorizationStateWaitPassword"},
              {"password_hint", hint},
              {"has_recovery_email_address", recovery},
              {"has_passport_data", false},
              {"recovery_email_address_pattern", recovery ? "a***@example.com" : ""}};
}

// `popup` decides the path of the submit: true puts the terms dialog between the button and
// `registerUser`, false sends the request at once.
Json registrationState(bool popup) {
  return Json{{"@type", "authorizationStateWaitRegistration"},
              {"terms_of_service",
               {{"@type", "termsOfService"},
                {"text", si::formattedText("Be kind to each other.")},
                {"min_user_age", 0},
                {"show_popup", popup}}}};
}

// `reset` is either null, which hides the whole reset row, or one of the reset state objects,
// which shows a button or a remaining time. Six is the length of the mailed code.
Json emailCodeState(Json reset) {
  return Json{
      {"@type", "authorizationStateWaitEmailCode"},
      {"allow_apple_id", false},
      {"allow_google_id", false},
      {"code_info",
       {{"@type", "emailAddressAuthenticationCodeInfo"}, {"email_address_pattern", "m***@example.com"}, {"length", 6}}},
      {"email_address_reset_state", std::move(reset)}};
}

Json qrState(const std::string& link) {
  return Json{{"@type", "authorizationStateWaitOtherDeviceConfirmation"}, {"link", link}};
}

using CredentialsRead = std::function<QCoro::Task<std::optional<TelegramCredentials>>()>;

// Reads the credentials once `answered` has completed.
QCoro::Task<std::optional<TelegramCredentials>> readOnceAnswered(Future<void> answered, CredentialsRead read) {
  // The parameters are taken by value and so live in the coroutine's frame across this wait. With
  // references, the arguments built by the lambda in `start()` would be gone by the time the held
  // future completes, and `read` also has to outlive the task it returns.
  co_await answered;
  auto reading = read();
  co_return co_await reading;
}

// The root view over the stand-in: the real account, the sign-in screens, English texts, a
// secure store in memory and a data folder of its own.
class SignInTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without a folder for
  // its account data and preferences.
  void SetUp() override {
    standIn().reset();
    ASSERT_TRUE(folder.isValid());
  }
  // The root goes first because its accounts work with the fixture's clock and store through the
  // environment. In the tests that released the root, `app` is already null, the reset does
  // nothing, and the deferred delete below removes the widget instead.
  void TearDown() override {
    app.reset();
    // A root handed to closeAccountsThen goes by deleteLater, and its accounts then close on
    // this fixture's clock: it must go while the clock does not.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Lets the accounts finish closing while the clock, the store and the folder are still there;
    // the fixture's members are destroyed only after this method returns.
    settle();
  }

  // `size`: the window's size when it is first shown.
  void start(bool withCredentials = true, const QString& language = QStringLiteral("en"),
             ShellSettings::ThemeMode mode = ShellSettings::ThemeMode::Light, QSize size = QSize(480, 900)) {
    // A second call makes a fresh store, so nothing saved in an earlier run is found again. The
    // environment below holds just a raw pointer to it, while the fixture keeps an owner; tests
    // that start twice therefore give up `app` before calling this again.
    secure = std::make_shared<MemorySecureStore>();
    // Waits until the pair is written, so the root finds it at its first read and goes past the
    // credentials screen.
    if (withCredentials) test::awaitTask(AppConfig::saveCredentials(*secure, kCredentials));
    environment.secureStore = secure.get();
    environment.clock = &clock;
    environment.supportDirectory = folder.path();
    ShellSettings settings;
    settings.localeCode = language;
    settings.themeMode = mode;
    settings.transitions = false;
    // The link policy lives in the preference store.
    prefs = Preferences::open(folder.filePath(QStringLiteral("prefs.json")));
    VelqApp::Options options = test::placeholderOptions();
    auto credentials = AppConfig::credentialsStore(secure);
    // The capture copies the present `load` while the new closure is being built, before the
    // assignment replaces it. The wrapper thus calls the store's own read and not itself. With
    // `readHeld` set, the gate stays on the splash until the test completes the future.
    if (readHeld)
      credentials->load = [held = *readHeld, read = credentials->load] { return readOnceAnswered(held, read); };
    // The settings are given here as a fixed value, so a later change of the theme mode does not
    // come through this provider; `startWithStoredSettings` overrides it with a function for that
    // purpose.
    options.overrides = {
        credentialsStoreProvider.overrideWithValue(credentials),
        accountStarterProvider.overrideWithValue(accountStarter(environment)),
        sharedPreferencesProvider.overrideWithValue(prefs),
        shellSettingsProvider.overrideWithValue(settings),
    };
    options.screens = signInScreens();
    // The session page is replaced by a plain text naming its slot, so a test can tell that
    // sign-in was completed and for which account: slot 1 gives "home of 1".
    options.screens.session = [](ProviderContainer&, int slot) {
      return plainTextPage(QStringLiteral("home of %1").arg(slot));
    };
    app = std::make_unique<VelqApp>(std::move(options), clock);
    // The size is set before the window is shown, so the first layout already has it. A test of a
    // screen first shown in a short window depends on this order; resizing afterwards would check
    // a different path.
    app->resize(size);
    app->show();
    settle();
  }

  // As start(), with the settings read from a preference file as the program reads them, so
  // that a change of the theme mode reaches the running screens.
  void startWithStoredSettings(bool withCredentials, ThemeMode mode) {
    // Sets up the same store, environment and screens as `start()`; the difference lies in where
    // the settings come from. A change made here has in most cases to be made there as well.
    secure = std::make_shared<MemorySecureStore>();
    if (withCredentials) test::awaitTask(AppConfig::saveCredentials(*secure, kCredentials));
    environment.secureStore = secure.get();
    environment.clock = &clock;
    environment.supportDirectory = folder.path();
    prefs = Preferences::open(folder.filePath(QStringLiteral("prefs.json")));
    // Written before the root is built, so its first read of the settings finds English and no
    // transitions instead of the defaults.
    prefs->setString(settings_keys::locale, QStringLiteral("en"));
    prefs->setBool(settings_keys::smoothTransitions, false);
    VelqApp::Options options = test::placeholderOptions();
    // `shellSettingsProvider` gets a function and not a value: it is computed from the stored
    // settings, and a mode set through the notifier can therefore reach the widgets on screen.
    options.overrides = {
        credentialsStoreProvider.overrideWithValue(AppConfig::credentialsStore(secure)),
        accountStarterProvider.overrideWithValue(accountStarter(environment)),
        sharedPreferencesProvider.overrideWithValue(prefs),
        shellSettingsProvider.overrideWith(shellSettingsFrom),
    };
    options.screens = signInScreens();
    options.screens.session = [](ProviderContainer&, int slot) {
      return plainTextPage(QStringLiteral("home of %1").arg(slot));
    };
    app = std::make_unique<VelqApp>(std::move(options), clock);
    // The mode is set between building the root and showing it, so that the first frame is already
    // drawn in that mode and a picture of it can serve as the reference for a live switch.
    container().notifier(settingsProvider).setThemeMode(mode);
    app->resize(480, 900);
    app->show();
    settle();
  }

  // Until the stand-in's texts are handled and what they woke has run.
  static void settle() {
    // One pass is not enough, since handling a text can cause the next: a click sends a request,
    // its answer brings a new state, and the new screen may send requests of its own. Eight rounds
    // follow such a chain. A wait that runs into its five seconds does not fail here; the
    // expectations after it will show what did not arrive.
    for (int round = 0; round < 8; ++round) {
      (void)QTest::qWaitFor([] { return TdReceiver::instance().dispatchedTexts() >= standIn().stats().queued; }, 5000);
      spinEvents();
    }
  }

  // Goes through `app`, so it works only while the fixture still holds the root. Tests that
  // release the root read the slot locks and the client id beforehand.
  ProviderContainer& container() { return app->container(); }
  std::shared_ptr<TelegramAccount> telegram() { return container().read(accountProvider); }
  // Belongs to the account active at the moment of the call. After a log-out or a change of slot
  // it names another client, so a test that wants the former one's requests stores the id first.
  int client() { return telegram()->client().clientId(); }
  // The requests of one type from the active account's client, in the order they were sent: index
  // 0 is the first, and `back()` the latest. An account in another slot is not counted.
  std::vector<si::RecordedRequest> sent(const std::string& type) { return standIn().requests(client(), type); }
  template <typename T>
  T* shown() {
    // Null when the gate shows a screen of another type, so the callers can assert on the type and
    // get the typed pointer in one step. The pointer is good only until the gate replaces that
    // screen.
    return dynamic_cast<T*>(app->authGate()->screen());
  }
  // Pushes to the active account's client and settles, so the gate has already chosen its screen
  // when this returns.
  void state(Json s) {
    standIn().push(client(), authUpdate(std::move(s)));
    settle();
  }
  // Sends real key events, which go through the field's validator and emit `textEdited`.
  // `setText()` does not emit that signal, so tests of typing or of submitting on the last digit
  // use this method, and the others set the text directly.
  static void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
    settle();
  }
  // A paste as the user makes it: the text on the clipboard, then Ctrl+V in the field.
  static void paste(QLineEdit* edit, const QString& text) {
    // The clipboard belongs to the application and keeps its text after the call, so each paste
    // sets its own text first.
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    settle();
  }
  // A fatal assertion leaves only this function, and the test goes on after a button that was null
  // or hidden. Qt's `click()` does nothing on a disabled button, so the test sees that as a
  // request that was not sent. The settling may replace the screen, after which `button` can be
  // dangling.
  static void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisibleTo(button->window()));
    button->click();
    settle();
  }
  // The button of the open dialog with this text (the screen's own are not in a dialog).
  QPushButton* dialogButton(const QString& text) {
    // Buttons below the gate's screen are skipped because a form could carry the same text as a
    // dialog. Without a match the result is null, which tests use both to show that no dialog is
    // open and, through `click()`, to fail when one should be.
    QWidget* screen = app->authGate()->screen();
    for (auto* b : app->findChildren<QPushButton*>()) {
      if (b->text() == text && b->isVisibleTo(app.get()) && !screen->isAncestorOf(b)) return b;
    }
    return nullptr;
  }
  QLineEdit* recoveryField() {
    // The visibility check passes over the field of a dialog that was closed but is not deleted
    // yet; the recovery test opens the dialog three times on the same root.
    for (auto* f : app->findChildren<QLineEdit*>("recoveryCode")) {
      if (f->isVisibleTo(app.get())) return f;
    }
    return nullptr;
  }
  // Looks the text up in English, so it matches the screens only in tests that start in "en".
  // Comparing through the key keeps the tests independent of the wording.
  static QString t(QStringView key, const Strings::Params& p = {}) { return Strings(QStringLiteral("en")).t(key, p); }

  // Members are destroyed in reverse order. The folder is declared first and so outlives the
  // store, the clock, the environment and the root, which all come after it.
  QTemporaryDir folder;
  // When set, start() reads the credentials only once it completes.
  std::optional<Future<void>> readHeld;
  std::shared_ptr<MemorySecureStore> secure;
  std::shared_ptr<Preferences> prefs;
  // Time stands still until a test calls `advance()`, so limits of several seconds are checked
  // without waiting for them.
  ManualClock clock;
  AccountEnvironment environment;
  std::unique_ptr<VelqApp> app;
};

// ---- credentials ----------------------------------------------------------------------------

TEST_F(SignInTest, CredentialsAreCheckedThenSavedAndThePhoneScreenFollows) {
  // Nothing is stored, so the gate has to ask for the credentials. As this is the first thing to
  // do, there is neither a back arrow nor a cancel button.
  start(false);
  auto* screen = shown<CredentialsScreen>();
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->backButton());
  EXPECT_FALSE(screen->cancelButton()->isVisibleTo(screen));
  struct Case {
    const char* id;
    const char* hash;
  };
  // Each row has exactly one wrong part: an empty id, a zero id, a hash that is too short, one
  // that is too long, and one of the right length ending in "g", which is no hexadecimal digit.
  const Case invalid[] = {
      {"", "0123456789abcdef0123456789abcdef"},       {"0", "0123456789abcdef0123456789abcdef"},
      {"12345", "0123456789abcdef0123456789abcde"},    // 31 digits
      {"12345", "0123456789abcdef0123456789abcdef0"},  // 33 digits
      {"12345", "0123456789abcdef0123456789abcdeg"},
  };
  for (const Case& c : invalid) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.hash);
    screen->idField()->edit()->setText(QString::fromLatin1(c.id));
    screen->hashField()->edit()->setText(QString::fromLatin1(c.hash));
    click(screen->primaryButton());
    // The message stands under the hash field also when the id is the wrong part, as in the first
    // two rows. The button must be usable again, or the user could not correct the input.
    EXPECT_EQ(screen->hashField()->errorText(), t(u"api_keys_invalid"));
    EXPECT_TRUE(screen->primaryButton()->isEnabled());
    ASSERT_EQ(shown<CredentialsScreen>(), screen);
  }
  // The read gives an empty optional: none of the refused pairs may have reached the store, not
  // even their correct half.
  EXPECT_FALSE(test::awaitTask(secure->read(QStringLiteral("velq.tg.api_id"))));
  // Blanks around the id and a hash in capitals are accepted; Enter in the hash field saves.
  screen->idField()->edit()->setText(QStringLiteral("  12345 "));
  screen->hashField()->edit()->setText(QStringLiteral(" 0123456789ABCDEF0123456789ABCDEF "));
  QTest::keyClick(screen->hashField()->edit(), Qt::Key_Return);
  settle();
  // What is stored is the cleaned form: "  12345 " has lost its blanks, and the hash typed in
  // capitals is kept in lower case.
  EXPECT_EQ(test::awaitTask(secure->read(QStringLiteral("velq.tg.api_id"))), std::optional<QString>("12345"));
  EXPECT_EQ(test::awaitTask(secure->read(QStringLiteral("velq.tg.api_hash"))),
            std::optional<QString>("0123456789abcdef0123456789abcdef"));
  EXPECT_TRUE(shown<PhoneScreen>());
}

// The id as it is often copied, with blanks around it or between its groups: the digits stay.
TEST_F(SignInTest, APastedIdKeepsItsDigits) {
  start(false);
  auto* screen = shown<CredentialsScreen>();
  ASSERT_TRUE(screen);
  QLineEdit* id = screen->idField()->edit();
  // Blanks, the no-break space, the line end and the hyphen count as separators and disappear. A
  // letter or a plus sign refuses the whole paste, so "12a345" leaves the cleared field empty
  // instead of giving "12345".
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u" 12345 ", u"12345"}, {u"12 345", u"12345"}, {u"12\u00A0345\n", u"12345"},
      {u"12-345", u"12345"},  {u"12a345", u""},      {u"+12345", u""},
  };
  for (const auto& [pasted, kept] : cases) {
    SCOPED_TRACE(QString::fromUtf16(pasted).toStdString());
    id->clear();
    paste(id, QString::fromUtf16(pasted));
    EXPECT_EQ(id->text(), QString::fromUtf16(kept));
  }
  // Into the middle of what is there, the cursor after the pasted digits.
  id->setText(QStringLiteral("1256"));
  // The cursor stands between "12" and "56". Pasting " 3 4 " inserts "34" there, which gives
  // "123456", and the cursor moves from 2 by the two inserted digits to 4, not by the five
  // characters on the clipboard.
  id->setCursorPosition(2);
  paste(id, QStringLiteral(" 3 4 "));
  EXPECT_EQ(id->text(), QStringLiteral("123456"));
  EXPECT_EQ(id->cursorPosition(), 4);
  paste(id, QStringLiteral("x"));
  EXPECT_EQ(id->text(), QStringLiteral("123456")) << "a letter changes nothing";
}

TEST_F(SignInTest, TheDeveloperPageOpensInTheBrowser) {
  start(false);
  auto* screen = shown<CredentialsScreen>();
  ASSERT_TRUE(screen);
  QUrl opened;
  // Takes the place of the platform's launcher, so no browser opens; returning true reports
  // success. The address is kept for the checks below.
  app->scope()->services().handoff.launch = [&](const QUrl& url) {
    opened = url;
    return true;
  };
  // The button shows the address without its scheme, while the opened one has https. Comparing the
  // end of the opened address with the label makes sure the button leads where it says.
  EXPECT_FALSE(screen->pageButton()->text().contains(u"://"));
  click(screen->pageButton());
  EXPECT_EQ(opened.scheme(), QStringLiteral("https"));
  EXPECT_TRUE(opened.toString().endsWith(screen->pageButton()->text()));
}

// ---- phone ----------------------------------------------------------------------------------

TEST_F(SignInTest, ThePhoneNumberIsSentWithItsDigitsAndPlusOnly) {
  // The answer and the next state are separate, as with TDLib: the request is confirmed first, and
  // the pushed state is what makes the gate show the code screen.
  standIn()
      .on("setAuthenticationPhoneNumber")
      .answer(si::ok())
      .thenPush(authUpdate(codeState(codeType("authenticationCodeTypeSms"), nullptr, 60)));
  start();
  auto* screen = shown<PhoneScreen>();
  ASSERT_TRUE(screen);
  // "+998" is the preset of the country. `setText()` below replaces it, so the whole number is
  // given there; a test that types instead adds its digits after the preset.
  EXPECT_EQ(screen->phoneField()->edit()->text(), QStringLiteral("+998"));
  screen->phoneField()->edit()->setText(QStringLiteral("+998 (90) 123-45-67"));
  click(screen->primaryButton());
  const auto requests = sent("setAuthenticationPhoneNumber");
  ASSERT_EQ(requests.size(), 1u);
  // Brackets, blanks and hyphens are dropped, the leading plus stays: "+998 (90) 123-45-67" is
  // sent as "+998901234567".
  EXPECT_EQ(requests[0].request["phone_number"], "+998901234567");
  // A reference into `requests`, which is therefore kept in a local. Bound to the result of
  // `sent()` directly, it would point into a list that is already destroyed.
  const Json& settings = requests[0].request["settings"];
  EXPECT_EQ(settings["@type"], "phoneNumberAuthenticationSettings");
  for (const char* flag : {"allow_flash_call", "allow_missed_call", "is_current_phone_number",
                           "has_unknown_phone_number", "allow_sms_retriever_api"}) {
    EXPECT_EQ(settings[flag], false) << flag;
  }
  EXPECT_TRUE(settings["firebase_authentication_settings"].is_null());
  EXPECT_EQ(settings["authentication_tokens"], Json::array());
  EXPECT_TRUE(shown<CodeScreen>());
}

TEST_F(SignInTest, APhoneErrorShowsUnderTheFieldAndBusyDropsSecondSubmissions) {
  // The request stays unanswered until `reply()`, which gives the test time to look at the busy
  // screen and to try to submit again.
  standIn().on("setAuthenticationPhoneNumber").hold();
  start();
  auto* screen = shown<PhoneScreen>();
  ASSERT_TRUE(screen);
  screen->phoneField()->edit()->setText(QStringLiteral("+998901234567"));
  click(screen->primaryButton());
  EXPECT_TRUE(screen->submitting().busy());
  EXPECT_TRUE(screen->primaryButton()->isBusy());
  EXPECT_FALSE(screen->primaryButton()->isEnabled());
  EXPECT_FALSE(screen->qrButton()->isEnabled());
  // Enter and the QR button while the request runs send nothing.
  QTest::keyClick(screen->phoneField()->edit(), Qt::Key_Return);
  // The button is disabled while the request runs, so this click must have no effect. Together
  // with the Enter above it covers both ways to send something twice; the counts below must stay
  // at one and zero.
  screen->qrButton()->click();
  settle();
  ASSERT_EQ(sent("setAuthenticationPhoneNumber").size(), 1u);
  EXPECT_TRUE(sent("requestQrCodeAuthentication").empty());
  standIn().reply(sent("setAuthenticationPhoneNumber")[0], si::error(400, "PHONE_NUMBER_INVALID"));
  settle();
  EXPECT_FALSE(screen->submitting().busy());
  EXPECT_TRUE(screen->primaryButton()->isEnabled());
  EXPECT_FALSE(screen->phoneField()->errorText().isEmpty());
  // The expected text is made by `errorText()` from the same code and message, so the test checks
  // that the error arrives under the field without fixing its wording. The typed number must still
  // be there for another try.
  EXPECT_EQ(screen->phoneField()->errorText(),
            errorText(screen, std::make_exception_ptr(TdException(400, "PHONE_NUMBER_INVALID", ""))));
  EXPECT_EQ(screen->phoneField()->edit()->text(), QStringLiteral("+998901234567"));
}

TEST_F(SignInTest, TheQrButtonAsksForTheQrCodeAndTheQrScreenDrawsEachNewLink) {
  // The pushed state carries the first link; the second one is pushed by hand further down, as
  // TDLib does when a link is renewed.
  standIn().on("requestQrCodeAuthentication").answer(si::ok()).thenPush(authUpdate(qrState("tg://login?token=first")));
  start();
  auto* phone = shown<PhoneScreen>();
  ASSERT_TRUE(phone);
  click(phone->qrButton());
  const auto requests = sent("requestQrCodeAuthentication");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request["other_user_ids"], Json::array());
  auto* qr = shown<QrLoginScreen>();
  ASSERT_TRUE(qr);
  EXPECT_FALSE(qr->primaryButton());
  EXPECT_EQ(qr->link(), QStringLiteral("tg://login?token=first"));
  // `toImage()` gives a picture of its own, so it still shows the first link after the label has
  // got a new pixmap.
  const QImage first = qr->image()->pixmap().toImage();
  ASSERT_FALSE(first.isNull());
  state(qrState("tg://login?token=second"));
  ASSERT_EQ(shown<QrLoginScreen>(), qr);  // the same screen, a new picture
  EXPECT_EQ(qr->link(), QStringLiteral("tg://login?token=second"));
  const QImage second = qr->image()->pixmap().toImage();
  EXPECT_NE(first, second);
  // The expected code is drawn with one pixel for each module and enlarged without smoothing. If
  // the screen had blurred the modules, drawn them unevenly or encoded another link, the two
  // pictures would differ. Both are brought to one format so that only the pixels count.
  const QImage module = qrImage(QStringLiteral("tg://login?token=second"), 1);
  EXPECT_EQ(second.convertToFormat(QImage::Format_RGB32),
            module.scaled(second.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .convertToFormat(QImage::Format_RGB32));
  state(Json{{"@type", "authorizationStateReady"}});
  ASSERT_TRUE(app->authGate()->screen());
  EXPECT_EQ(app->authGate()->choice().screen, AuthChoice::Screen::Session);
}

// The white margin of a drawn QR code in modules: the distance from each edge to the first
// dark pixel, over the width of one module (a seventh of the finder pattern's dark run).
struct QuietZone {
  double left, top, right, bottom;
};
QuietZone quietZoneOf(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  // Needs a picture that holds a code with light surroundings. The first row with a dark pixel is
  // the top edge of the upper finder patterns, and the first dark pixel in it is the left edge of
  // the code; the other measurements start from these two.
  auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
  int top = 0;
  while (top < image.height() && [&] {
    for (int x = 0; x < image.width(); ++x) {
      if (dark(x, top)) return false;
    }
    return true;
  }()) {
    ++top;
  }
  int left = 0;
  while (left < image.width() && !dark(left, top)) ++left;
  // Counts the dark pixels from the left edge along that row, which is the outer side of the
  // finder pattern and seven modules long. With modules of 6 px the run is 42 px, so `module` is
  // 6.0 and a left margin of 24 px gives 4.0.
  int run = 0;
  while (left + run < image.width() && dark(left + run, top)) ++run;
  const double module = run / 7.0;
  // The right margin is measured in the same row, which ends with the upper right finder pattern,
  // and the bottom margin in the column `left`, which ends with the lower left one. Elsewhere the
  // last module could happen to be light and the margin would come out too wide.
  int right = image.width() - 1;
  while (right > 0 && !dark(right, top)) --right;
  int bottom = image.height() - 1;
  while (bottom > 0 && !dark(left, bottom)) --bottom;
  // The right and bottom margins count the light pixels after the last dark one: in a picture 100
  // px wide whose last dark pixel is at 91, that is 100 - 1 - 91 = 8 px, or 2.0 modules of 4 px.
  return {left / module, top / module, (image.width() - 1 - right) / module, (image.height() - 1 - bottom) / module};
}

TEST(QrImage, KeepsAQuietZoneOfFourModulesOnEverySide) {
  struct Case {
    const char* text;
    int module;
  };
  // Covers one pixel for each module, a larger scale, and a longer text that needs a larger
  // symbol. The margin must be four modules in each case, and the width a multiple of the module,
  // so no module is cut.
  for (const Case& c : {Case{"tg://login?token=AQID", 1}, Case{"tg://login?token=AQID", 6},
                        Case{"tg://login?token=QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3ODkwYWJjZGVm", 3}}) {
    SCOPED_TRACE(c.text);
    const QImage image = qrImage(QString::fromLatin1(c.text), c.module);
    ASSERT_FALSE(image.isNull());
    const QuietZone zone = quietZoneOf(image);
    EXPECT_DOUBLE_EQ(zone.left, 4.0);
    EXPECT_DOUBLE_EQ(zone.top, 4.0);
    EXPECT_DOUBLE_EQ(zone.right, 4.0);
    EXPECT_DOUBLE_EQ(zone.bottom, 4.0);
    EXPECT_EQ(image.width() % c.module, 0);
  }
}

TEST_F(SignInTest, TheQrTileLeavesTheCodeItsQuietZone) {
  standIn().on("requestQrCodeAuthentication").answer(si::ok()).thenPush(authUpdate(qrState("tg://login?token=AQID")));
  start();
  click(shown<PhoneScreen>()->qrButton());
  auto* qr = shown<QrLoginScreen>();
  ASSERT_TRUE(qr);
  // What the screen shows: the picture and the white tile around it.
  const QImage shownTile = qr->image()->parentWidget()->grab().toImage();
  // Cuts 20 px off the top and bottom of the tile, so the vertical margins of this piece say
  // nothing. Only left and right are checked on it; top and bottom are read from the picture
  // itself, without the tile.
  const QuietZone zone = quietZoneOf(shownTile.copy(shownTile.rect().adjusted(0, 20, 0, -20)));
  EXPECT_GE(zone.left, 4.0);
  EXPECT_GE(zone.right, 4.0);
  const QuietZone picture = quietZoneOf(qr->image()->pixmap().toImage());
  EXPECT_GE(picture.top, 4.0);
  EXPECT_GE(picture.bottom, 4.0);
}

TEST_F(SignInTest, TheDetectedCountryReplacesThePresetUnlessTheUserTypedFirst) {
  // Two entries share the country code, and the first has no calling code. The preset can become
  // "+7" only if that entry is passed over instead of ending the search.
  const Json countries{{"@type", "countries"},
                       {"countries",
                        {{{"@type", "countryInfo"},
                          {"country_code", "RU"},
                          {"name", "Russia"},
                          {"english_name", "Russia"},
                          {"flag_emoji", "🇷🇺"},
                          {"is_hidden", false},
                          {"calling_codes", Json::array()}},
                         {{"@type", "countryInfo"},
                          {"country_code", "RU"},
                          {"name", "Russia"},
                          {"english_name", "Russia"},
                          {"flag_emoji", "🇷🇺"},
                          {"is_hidden", false},
                          {"calling_codes", {"7"}}}}}};
  standIn().on("getCountryCode").answer(Json{{"@type", "text"}, {"text", "RU"}});
  standIn().on("getCountries").answer(countries);
  start();
  auto* screen = shown<PhoneScreen>();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->phoneField()->edit()->text(), QStringLiteral("+7"));  // the first entry with a calling code

  // Typed before the answer: the detection leaves the field alone.
  app.reset();
  settle();
  // The first root is gone and its texts are handled before the reset; in the other order its
  // closing requests could land among the records of the second run. The rules go with the reset,
  // so both are given again.
  standIn().reset();
  // Held so that the text is changed before the country is known, the case in which the answer
  // comes too late. The list of countries is answered at once.
  standIn().on("getCountryCode").hold();
  standIn().on("getCountries").answer(countries);
  start();
  screen = shown<PhoneScreen>();
  ASSERT_TRUE(screen);
  screen->phoneField()->edit()->setText(QStringLiteral("+9989"));
  standIn().reply(sent("getCountryCode")[0], Json{{"@type", "text"}, {"text", "RU"}});
  settle();
  EXPECT_EQ(screen->phoneField()->edit()->text(), QStringLiteral("+9989"));
}

TEST_F(SignInTest, ATestServerNumberStartsATestSlotUnlessTheAccountIsOnTheTestServers) {
  start();
  auto* screen = shown<PhoneScreen>();
  ASSERT_TRUE(screen);
  // Stored before the click, because afterwards `client()` answers for the new slot. The first
  // account must not have sent the number at all.
  const int firstClient = client();
  screen->phoneField()->edit()->setText(QStringLiteral("+99966 2 1234"));
  click(screen->primaryButton());
  EXPECT_TRUE(standIn().requests(firstClient, "setAuthenticationPhoneNumber").empty());
  const AccountSlots slots = container().read(accountSlotsProvider);
  // Slot 1 is given up and slot 2 takes its place as the active one. The list holds just the new
  // slot, so the unused account does not stay behind.
  EXPECT_EQ(slots.slots, std::vector<int>{2});
  EXPECT_EQ(slots.active, 2);

  // An account already on the test servers sends the number like any other.
  app.reset();
  settle();
  standIn().reset();
  // The folder also holds the preference file, so without a new folder the second run would start
  // from what the first one left. The path stays the same and is made again at once.
  folder.remove();
  ASSERT_TRUE(QDir().mkpath(folder.path()));
  const QString directory = TelegramAccount::directoryFor(1, folder.path());
  ASSERT_TRUE(QDir().mkpath(directory));
  // The marker in the account's directory is what makes the account use the test servers. It has
  // to be written before `start()`, since the assertion right after the start already expects the
  // account to be on them.
  QFile marker(TelegramAccount::testDcMarker(directory));
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.write("9996611111");
  marker.close();
  // A refusal keeps the phone screen up and the account in slot 1, so the request and the slots
  // can be examined without a further state.
  standIn().on("setAuthenticationPhoneNumber").fail(400, "PHONE_NUMBER_BANNED");
  start();
  ASSERT_TRUE(telegram()->useTestDc());
  screen = shown<PhoneScreen>();
  ASSERT_TRUE(screen);
  // The check below counts from here, so requests this account sent before the button was clicked
  // do not disturb it.
  const std::size_t before = sent("setAuthenticationPhoneNumber").size();
  screen->phoneField()->edit()->setText(QStringLiteral("+9996621234"));
  click(screen->primaryButton());
  const auto requests = sent("setAuthenticationPhoneNumber");
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back().request["phone_number"], "+9996621234");
  EXPECT_EQ(container().read(accountSlotsProvider).slots, std::vector<int>{1});
}

// ---- code -----------------------------------------------------------------------------------

TEST_F(SignInTest, TheCodeTypeGivesTheLengthAndSubtitle) {
  start();
  struct Case {
    Json type;
    int length;
    QString subtitle;
  };
  const QString phone = QStringLiteral("+998 90 123 45 67");
  const QString unbroken = QString(phone).replace(u' ', QChar(0x00A0));  // in the subtitles
  // The subtitle names the phone for SMS and calls, the prefix for a missed call, and neither for
  // Telegram messages and Fragment. The flash call has no length and no text of its own: the
  // screen is expected to take 5 digits and the SMS text.
  const Case cases[] = {
      {codeType("authenticationCodeTypeTelegramMessage", 5), 5, t(u"code_sent_telegram")},
      {codeType("authenticationCodeTypeSms", 6), 6, t(u"code_sent_sms", {{"phone", unbroken}})},
      {codeType("authenticationCodeTypeCall", 4), 4, t(u"code_sent_call", {{"phone", unbroken}})},
      {codeType("authenticationCodeTypeMissedCall", 4), 4, t(u"code_missed_call", {{"prefix", "+99871"}})},
      {codeType("authenticationCodeTypeFragment", 8), 8, t(u"code_sent_fragment")},
      {codeType("authenticationCodeTypeFlashCall"), 5, t(u"code_sent_sms", {{"phone", unbroken}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.dump());
    // Each row has another type than the one before, for which the gate makes a new code screen.
    // One start therefore serves the whole table, but the pointer has to be fetched again in each
    // round.
    state(codeState(c.type, nullptr, 0));
    auto* screen = shown<CodeScreen>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->expectedLength(), c.length);
    // The length limit sits in the field's validator, so it is checked there as well as on the
    // screen. The placeholder shows the same number: a length of 5 gives five bullets.
    const auto* digits = dynamic_cast<const DigitsValidator*>(screen->codeField()->edit()->validator());
    ASSERT_TRUE(digits);
    EXPECT_EQ(digits->maxDigits(), c.length);
    EXPECT_EQ(screen->codeField()->edit()->placeholderText(), QString(c.length, QChar(0x2022)));
    EXPECT_EQ(screen->titleLabel()->text(), phone);
    EXPECT_EQ(screen->subtitleLabel()->text(), c.subtitle);
    ASSERT_TRUE(screen->backButton());
    // Without a next type there is no resend row; only SMS codes may be reported missing.
    EXPECT_FALSE(screen->resendButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->resendCountdown()->isVisibleTo(screen));
    EXPECT_EQ(screen->missingButton()->isVisibleTo(screen), c.type["@type"] == "authenticationCodeTypeSms");
  }
}

TEST_F(SignInTest, TheLastDigitSubmitsTheCodeAndAWrongCodeStaysForAnotherTry) {
  // Later rules win: the first code is wrong, the second right.
  standIn().on("checkAuthenticationCode").answer(si::ok()).thenPush(authUpdate(passwordState("", false)));
  // Used up by the first check because of `once()`, after which the rule above applies again and
  // the second check succeeds.
  standIn().on("checkAuthenticationCode").fail(400, "PHONE_CODE_INVALID").once();
  start();
  state(codeState(codeType("authenticationCodeTypeTelegramMessage", 5), nullptr, 30));
  auto* screen = shown<CodeScreen>();
  ASSERT_TRUE(screen);
  type(screen->codeField()->edit(), QStringLiteral("1234"));
  // Four of five digits: nothing may be sent before the field is full.
  EXPECT_TRUE(sent("checkAuthenticationCode").empty());
  type(screen->codeField()->edit(), QStringLiteral("56"));  // the field takes no sixth digit
  ASSERT_EQ(sent("checkAuthenticationCode").size(), 1u);
  EXPECT_EQ(sent("checkAuthenticationCode")[0].request["code"], "12345");
  EXPECT_EQ(screen->codeField()->edit()->text(), QStringLiteral("12345"));
  EXPECT_FALSE(screen->codeField()->errorText().isEmpty());
  // Removing and typing the last digit again makes the field full a second time, which submits
  // once more. The user corrects a code without pressing any button.
  QTest::keyClick(screen->codeField()->edit(), Qt::Key_Backspace);
  type(screen->codeField()->edit(), QStringLiteral("5"));
  ASSERT_EQ(sent("checkAuthenticationCode").size(), 2u);
  EXPECT_TRUE(shown<PasswordScreen>());
}

// A code pasted with blanks or in groups is the code: it fills the field and is submitted; one
// with more digits than expected is not taken.
TEST_F(SignInTest, APastedCodeKeepsItsDigitsAndSubmits) {
  // Without an answer the code screen stays, so the field can still be read after the code was
  // submitted.
  standIn().on("checkAuthenticationCode").hold();
  start();
  state(codeState(codeType("authenticationCodeTypeTelegramMessage", 5), nullptr, 30));
  auto* screen = shown<CodeScreen>();
  ASSERT_TRUE(screen);
  QLineEdit* code = screen->codeField()->edit();
  // Six digits where five are expected: the paste is refused as a whole. Cutting it to "12345"
  // would submit a code the user never had.
  paste(code, QStringLiteral("123456"));
  EXPECT_EQ(code->text(), QString());
  paste(code, QStringLiteral("12 3"));
  EXPECT_EQ(code->text(), QStringLiteral("123"));
  EXPECT_TRUE(sent("checkAuthenticationCode").empty());
  // With "123" still in the field, the five pasted digits would make eight, and the paste would be
  // refused.
  code->clear();
  // The blanks are dropped, the five digits fill the field, and that alone submits the code, as
  // typing the last digit does.
  paste(code, QStringLiteral(" 12 345 "));
  EXPECT_EQ(code->text(), QStringLiteral("12345"));
  ASSERT_EQ(sent("checkAuthenticationCode").size(), 1u);
  EXPECT_EQ(sent("checkAuthenticationCode")[0].request["code"], "12345");
}

TEST_F(SignInTest, AnAnswerAfterTheGateReplacedTheScreenChangesNothing) {
  // The request must still be open when the gate goes on to the next screen; the test answers it
  // afterwards.
  standIn().on("checkAuthenticationCode").hold();
  start();
  state(codeState(codeType("authenticationCodeTypeSms", 5), nullptr, 0));
  auto* code = shown<CodeScreen>();
  ASSERT_TRUE(code);
  type(code->codeField()->edit(), QStringLiteral("12345"));
  ASSERT_EQ(sent("checkAuthenticationCode").size(), 1u);
  EXPECT_TRUE(code->submitting().busy());
  // TDLib moves on (the code was accepted on another device, say) before it answers.
  state(passwordState("", false));
  auto* password = shown<PasswordScreen>();
  ASSERT_TRUE(password);
  // The answer belongs to a request whose screen is no longer shown. The code that waited for it
  // must neither touch the old widgets nor carry its error over, so the new screen's field, its
  // busy state and the snack bar are all checked.
  standIn().reply(sent("checkAuthenticationCode")[0], si::error(400, "PHONE_CODE_EXPIRED"));
  settle();
  EXPECT_EQ(shown<PasswordScreen>(), password);
  EXPECT_TRUE(password->passwordField()->errorText().isEmpty());
  EXPECT_FALSE(password->submitting().busy());
  EXPECT_TRUE(app->scope()->snackBarHost()->currentText().isEmpty());
}

TEST_F(SignInTest, TheResendCountdownTurnsIntoTheButtonAndASameTypeInfoKeepsTheScreen) {
  // The resend is answered with the same type but another phone, length and timeout, so it can be
  // seen which parts of the screen follow the new info and which stay.
  standIn()
      .on("resendAuthenticationCode")
      .answer(si::ok())
      .thenPush(authUpdate(codeState(codeType("authenticationCodeTypeSms", 6), codeType("authenticationCodeTypeCall"),
                                     90, "+998 90 000 00 00")));
  start();
  // With a next type and a timeout of 2, the countdown starts at 2 and keeps both the resend
  // button and the report of a missing code hidden until it has run out.
  state(codeState(codeType("authenticationCodeTypeSms", 5), codeType("authenticationCodeTypeCall"), 2));
  auto* screen = shown<CodeScreen>();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->resendCountdown()->text(), t(u"resend_in", {{"n", "2"}}));
  EXPECT_TRUE(screen->resendCountdown()->isVisibleTo(screen));
  EXPECT_FALSE(screen->resendButton()->isVisibleTo(screen));
  EXPECT_FALSE(screen->missingButton()->isVisibleTo(screen));
  // Calls the screen's step directly instead of waiting a second: 2 becomes 1, then 0, at which
  // the countdown gives way to the two buttons.
  screen->tick();
  EXPECT_EQ(screen->resendCountdown()->text(), t(u"resend_in", {{"n", "1"}}));
  screen->tick();
  EXPECT_FALSE(screen->resendCountdown()->isVisibleTo(screen));
  EXPECT_TRUE(screen->resendButton()->isVisibleTo(screen));
  EXPECT_TRUE(screen->missingButton()->isVisibleTo(screen));
  // One step more than there are seconds: the count has to stay at 0 and not become negative.
  screen->tick();
  EXPECT_EQ(screen->secondsLeft(), 0);
  // Two digits are not enough to submit, but they show whether the screen survives the resend: a
  // new one would have an empty field.
  screen->codeField()->edit()->setText(QStringLiteral("12"));
  click(screen->resendButton());
  ASSERT_EQ(sent("resendAuthenticationCode").size(), 1u);
  // The same type: the screen, its typed code and its countdown stay; the rest follows the info.
  ASSERT_EQ(shown<CodeScreen>(), screen);
  EXPECT_EQ(screen->codeField()->edit()->text(), QStringLiteral("12"));
  // The new info has a timeout of 90, yet the count stays at 0: the countdown belongs to the
  // screen and starts again only with a new one, as the call below shows with 45.
  EXPECT_EQ(screen->secondsLeft(), 0);
  EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("+998 90 000 00 00"));
  EXPECT_EQ(screen->expectedLength(), 6);
  // Another type: a new screen with its own countdown.
  state(codeState(codeType("authenticationCodeTypeCall", 5), nullptr, 45));
  auto* call = shown<CodeScreen>();
  ASSERT_TRUE(call);
  EXPECT_NE(call, screen);
  EXPECT_EQ(call->secondsLeft(), 45);
  EXPECT_TRUE(call->codeField()->edit()->text().isEmpty());
}

TEST_F(SignInTest, AMissingCodeReportShowsAToastOnlyWhenItWorked) {
  // The later rule wins but holds for one request, so the first report succeeds and the second is
  // refused.
  standIn().on("reportAuthenticationCodeMissing").fail(400, "PHONE_CODE_EMPTY");
  standIn().on("reportAuthenticationCodeMissing").answer(si::ok()).once();
  start();
  state(codeState(codeType("authenticationCodeTypeSms"), nullptr, 0));
  auto* screen = shown<CodeScreen>();
  ASSERT_TRUE(screen);
  click(screen->missingButton());
  ASSERT_EQ(sent("reportAuthenticationCodeMissing").size(), 1u);
  EXPECT_EQ(sent("reportAuthenticationCodeMissing")[0].request["mobile_network_code"], "");
  EXPECT_EQ(app->scope()->snackBarHost()->currentText(), t(u"code_missing_reported"));
  app->scope()->snackBarHost()->hide();
  // Moves the hand-driven clock on after hiding the first toast, so that its own timing is over
  // too before the second report is made.
  clock.advance(std::chrono::seconds(10));
  settle();
  // Compared with the text after the failure, whatever it is now. A report that failed shows its
  // error under the code field and must not bring the toast up again.
  const QString before = app->scope()->snackBarHost()->currentText();
  click(screen->missingButton());
  EXPECT_FALSE(screen->codeField()->errorText().isEmpty());
  EXPECT_EQ(app->scope()->snackBarHost()->currentText(), before);
}

// ---- password -------------------------------------------------------------------------------

TEST_F(SignInTest, ThePasswordGoesAsTypedWithItsHintAndEye) {
  standIn()
      .on("checkAuthenticationPassword")
      .answer(si::ok())
      .thenPush(authUpdate(Json{{"@type", "authorizationStateReady"}}));
  start();
  state(passwordState("", false));
  auto* screen = shown<PasswordScreen>();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->passwordField()->hintText().isEmpty());
  EXPECT_FALSE(screen->forgotButton()->isVisibleTo(screen));
  // The same kind of state with a hint and recovery: the gate keeps the screen and updates it, so
  // a password already being typed would not be lost.
  state(passwordState("my cat", true));
  ASSERT_EQ(shown<PasswordScreen>(), screen);
  EXPECT_EQ(screen->passwordField()->hintText(), t(u"hint", {{"hint", "my cat"}}));
  EXPECT_TRUE(screen->forgotButton()->isVisibleTo(screen));
  EXPECT_EQ(screen->passwordField()->edit()->echoMode(), QLineEdit::Password);
  screen->toggleHidden();
  EXPECT_EQ(screen->passwordField()->edit()->echoMode(), QLineEdit::Normal);
  // Back to hidden, so the password is submitted from the state the field starts in.
  screen->toggleHidden();
  // The blanks are part of the password and must be sent as they are. Codes, names and addresses
  // are trimmed on the other screens, so the same treatment must not spread to this one.
  screen->passwordField()->edit()->setText(QStringLiteral("  secret  "));
  QTest::keyClick(screen->passwordField()->edit(), Qt::Key_Return);
  settle();
  ASSERT_EQ(sent("checkAuthenticationPassword").size(), 1u);
  EXPECT_EQ(sent("checkAuthenticationPassword")[0].request["password"], "  secret  ");
  EXPECT_EQ(app->authGate()->choice().screen, AuthChoice::Screen::Session);
}

TEST_F(SignInTest, RecoveryRunsItsThreeStepsAndStopsAtTheFirstFailure) {
  standIn().on("requestAuthenticationPasswordRecovery").answer(si::ok());
  standIn().on("checkAuthenticationPasswordRecoveryCode").answer(si::ok());
  // Used for the first code only. The second code is then accepted by the rule above, which lets
  // one test go through the failing and the whole chain.
  standIn().on("checkAuthenticationPasswordRecoveryCode").fail(400, "CODE_INVALID").once();
  standIn()
      .on("recoverAuthenticationPassword")
      .answer(si::ok())
      .thenPush(authUpdate(Json{{"@type", "authorizationStateReady"}}));
  start();
  state(passwordState("", true));
  auto* screen = shown<PasswordScreen>();
  ASSERT_TRUE(screen);
  // A rejected code ends the chain.
  click(screen->forgotButton());
  ASSERT_EQ(sent("requestAuthenticationPasswordRecovery").size(), 1u);
  QLineEdit* field = recoveryField();
  ASSERT_TRUE(field);
  field->setText(QStringLiteral(" 111 "));
  click(dialogButton(t(u"ok")));
  ASSERT_EQ(sent("checkAuthenticationPasswordRecoveryCode").size(), 1u);
  // The code is sent without its blanks. As it is refused, the third request must not follow, and
  // the reason stands under the password field.
  EXPECT_EQ(sent("checkAuthenticationPasswordRecoveryCode")[0].request["recovery_code"], "111");
  EXPECT_TRUE(sent("recoverAuthenticationPassword").empty());
  EXPECT_FALSE(screen->passwordField()->errorText().isEmpty());
  // Cancelled: nothing more is sent.
  click(screen->forgotButton());
  click(dialogButton(t(u"cancel")));
  // The count is still that of the first try: cancelling ends the chain after the request for the
  // mail, without an error.
  EXPECT_EQ(sent("checkAuthenticationPasswordRecoveryCode").size(), 1u);
  // The whole chain: the password is removed with an empty one and no hint.
  click(screen->forgotButton());
  ASSERT_TRUE(recoveryField());
  recoveryField()->setText(QStringLiteral("222"));
  click(dialogButton(t(u"ok")));
  ASSERT_EQ(sent("recoverAuthenticationPassword").size(), 1u);
  const Json recover = sent("recoverAuthenticationPassword")[0].request;
  EXPECT_EQ(recover["recovery_code"], "222");
  EXPECT_EQ(recover["new_password"], "");
  EXPECT_EQ(recover["new_hint"], "");
  EXPECT_EQ(app->authGate()->choice().screen, AuthChoice::Screen::Session);
}

TEST_F(SignInTest, AFailedRecoveryRequestOpensNoDialog) {
  standIn().on("requestAuthenticationPasswordRecovery").fail(400, "PASSWORD_RECOVERY_NA");
  start();
  state(passwordState("", true));
  auto* screen = shown<PasswordScreen>();
  ASSERT_TRUE(screen);
  click(screen->forgotButton());
  // A null result means that no visible OK button lies outside the screen, so no dialog asks for a
  // code when the request for one was refused.
  EXPECT_FALSE(dialogButton(t(u"ok")));
  EXPECT_FALSE(screen->passwordField()->errorText().isEmpty());
}

// ---- registration ---------------------------------------------------------------------------

TEST_F(SignInTest, RegistrationNeedsAFirstNameAndSendsBothNamesTrimmed) {
  standIn().on("registerUser").answer(si::ok()).thenPush(authUpdate(Json{{"@type", "authorizationStateReady"}}));
  start();
  state(registrationState(false));
  auto* screen = shown<RegistrationScreen>();
  ASSERT_TRUE(screen);
  // Three blanks are an empty name once trimmed. The check happens before anything is sent, and
  // the screen must not be left busy by it.
  screen->firstNameField()->edit()->setText(QStringLiteral("   "));
  click(screen->primaryButton());
  EXPECT_EQ(screen->firstNameField()->errorText(), t(u"first_name_required"));
  EXPECT_TRUE(sent("registerUser").empty());
  EXPECT_FALSE(screen->submitting().busy());
  screen->firstNameField()->edit()->setText(QStringLiteral("  Ann "));
  screen->lastNameField()->edit()->setText(QStringLiteral(" Lee  "));
  QTest::keyClick(screen->lastNameField()->edit(), Qt::Key_Return);
  settle();
  ASSERT_EQ(sent("registerUser").size(), 1u);  // no terms dialog: shown without asking
  const Json request = sent("registerUser")[0].request;
  // Both names lose their outer blanks: "  Ann " and " Lee  " are sent as "Ann" and "Lee".
  EXPECT_EQ(request["first_name"], "Ann");
  EXPECT_EQ(request["last_name"], "Lee");
  EXPECT_EQ(request["disable_notification"], false);
}

TEST_F(SignInTest, TermsThatMustBeShownAreAcceptedBeforeRegistering) {
  // Held so that the screen is still busy when the accepted registration is checked at the end.
  standIn().on("registerUser").hold();
  start();
  state(registrationState(true));
  auto* screen = shown<RegistrationScreen>();
  ASSERT_TRUE(screen);
  screen->firstNameField()->edit()->setText(QStringLiteral("Ann"));
  click(screen->primaryButton());
  ASSERT_TRUE(dialogButton(t(u"decline")));
  auto* terms = app->findChild<QScrollArea*>("terms");
  ASSERT_TRUE(terms);
  EXPECT_TRUE(terms->findChild<QLabel*>()->text().contains(u"Be kind"));
  click(dialogButton(t(u"decline")));
  // Declining is a choice and not an error: nothing is sent and no message appears. The button
  // works again afterwards and opens the dialog anew.
  EXPECT_TRUE(sent("registerUser").empty());
  EXPECT_TRUE(screen->firstNameField()->errorText().isEmpty());
  click(screen->primaryButton());
  click(dialogButton(t(u"accept")));
  EXPECT_EQ(sent("registerUser").size(), 1u);
  EXPECT_TRUE(screen->submitting().busy());
}

// ---- e-mail ---------------------------------------------------------------------------------

TEST_F(SignInTest, TheEmailCodeScreenShowsItsResetRowByState) {
  start();
  struct Case {
    Json reset;
    bool button;
    QString text;
  };
  // The button shows when a reset is available or its waiting time is 0; with time left, the text
  // takes its place. 90 s is written as 1:30, and 3725 s as 1:02:05 (3600 + 120 + 5), so hours
  // appear only when needed and the lower parts have two digits. Null shows neither.
  const Case cases[] = {
      {nullptr, false, {}},
      {Json{{"@type", "emailAddressResetStateAvailable"}, {"wait_period", 7}}, true, {}},
      {Json{{"@type", "emailAddressResetStatePending"}, {"reset_in", 0}}, true, {}},
      {Json{{"@type", "emailAddressResetStatePending"}, {"reset_in", 90}}, false,
       t(u"email_reset_in", {{"n", "1:30"}})},
      {Json{{"@type", "emailAddressResetStatePending"}, {"reset_in", 3725}}, false,
       t(u"email_reset_in", {{"n", "1:02:05"}})},
  };
  // Remembers the screen of the first row, with which the later ones are compared.
  EmailScreen* first = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reset.dump());
    state(emailCodeState(c.reset));
    auto* screen = shown<EmailScreen>();
    ASSERT_TRUE(screen);
    if (!first) first = screen;
    EXPECT_EQ(screen, first);  // a new reset state keeps the screen
    EXPECT_TRUE(screen->codeMode());
    EXPECT_EQ(screen->titleLabel()->text(), t(u"email_code"));
    EXPECT_EQ(screen->subtitleLabel()->text(), t(u"email_code_hint", {{"email", "m***@example.com"}}));
    EXPECT_EQ(screen->resetButton()->isVisibleTo(screen), c.button);
    EXPECT_EQ(screen->resetIn()->isVisibleTo(screen), !c.text.isEmpty());
    if (!c.text.isEmpty()) {
      EXPECT_EQ(screen->resetIn()->text(), c.text);
    }
  }
}

TEST_F(SignInTest, TheEmailScreenSendsTheCodeOrTheAddress) {
  // A right code leads to the state that asks for an address. Both states are shown by the same
  // screen class, so `codeMode()` and the texts have to tell them apart.
  standIn()
      .on("checkAuthenticationEmailCode")
      .answer(si::ok())
      .thenPush(authUpdate(Json{
          {"@type", "authorizationStateWaitEmailAddress"}, {"allow_apple_id", false}, {"allow_google_id", false}}));
  standIn().on("setAuthenticationEmailAddress").fail(400, "EMAIL_INVALID");
  standIn().on("resetAuthenticationEmailAddress").answer(si::ok());
  start();
  state(emailCodeState(Json{{"@type", "emailAddressResetStateAvailable"}, {"wait_period", 7}}));
  auto* code = shown<EmailScreen>();
  ASSERT_TRUE(code);
  // The reset is confirmed without a new state, so the code screen stays and the code can still be
  // entered afterwards.
  click(code->resetButton());
  EXPECT_EQ(sent("resetAuthenticationEmailAddress").size(), 1u);
  code->field()->edit()->setText(QStringLiteral(" 123456 "));
  click(code->primaryButton());
  ASSERT_EQ(sent("checkAuthenticationEmailCode").size(), 1u);
  EXPECT_EQ(sent("checkAuthenticationEmailCode")[0].request["code"]["@type"], "emailAddressAuthenticationCode");
  EXPECT_EQ(sent("checkAuthenticationEmailCode")[0].request["code"]["code"], "123456");
  // Fetched again, because the accepted code has changed the state. Whatever the gate did with the
  // old screen, the code typed there must not appear as an address.
  auto* address = shown<EmailScreen>();
  ASSERT_TRUE(address);
  EXPECT_FALSE(address->codeMode());
  EXPECT_EQ(address->titleLabel()->text(), t(u"email_address"));
  EXPECT_EQ(address->subtitleLabel()->text(), t(u"email_address_hint"));
  EXPECT_FALSE(address->resetButton()->isVisibleTo(address));
  EXPECT_TRUE(address->field()->edit()->text().isEmpty());
  address->field()->edit()->setText(QStringLiteral(" me@example.com "));
  QTest::keyClick(address->field()->edit(), Qt::Key_Return);
  settle();
  ASSERT_EQ(sent("setAuthenticationEmailAddress").size(), 1u);
  EXPECT_EQ(sent("setAuthenticationEmailAddress")[0].request["email_address"], "me@example.com");
  EXPECT_FALSE(address->field()->errorText().isEmpty());
}

// ---- the frame's ways out -------------------------------------------------------------------

TEST_F(SignInTest, TheBackArrowLogsOutAndCancelAppearsWithASecondSlot) {
  start();
  auto* phone = shown<PhoneScreen>();
  ASSERT_TRUE(phone);
  // With one slot and no sign-in begun there is nothing to go back to, so the app bar has no
  // content and takes no room.
  EXPECT_FALSE(phone->backButton());
  EXPECT_FALSE(phone->cancelButton()->isVisibleTo(phone));
  EXPECT_FALSE(phone->appBar()->isVisibleTo(phone)) << "an empty bar";
  // A state the program has no form for. The notice has no button to go on, so the back arrow is
  // the way out.
  state(Json{{"@type", "authorizationStateWaitPremiumPurchase"},
             {"store_product_id", "x"},
             {"support_email_address", ""},
             {"support_email_subject", ""}});
  auto* notice = shown<UnsupportedAuthScreen>();
  ASSERT_TRUE(notice);
  EXPECT_FALSE(notice->primaryButton());
  EXPECT_EQ(notice->titleLabel()->text(), t(u"login_unavailable"));
  const int firstClient = client();
  click(notice->backButton());
  // Asked with the stored id: by now the active account is the one in the new slot, whose client
  // has sent no log-out.
  EXPECT_EQ(standIn().requests(firstClient, "logOut").size(), 1u);
  // Closed: the slot is replaced by a fresh one that starts at the phone screen again.
  EXPECT_EQ(container().read(accountSlotsProvider).slots, std::vector<int>{2});
  ASSERT_TRUE(shown<PhoneScreen>());

  // With a second account there is another slot to return to, and that is what makes "cancel"
  // appear on the phone screen.
  ASSERT_TRUE(container().notifier(accountSlotsProvider).addAccount());
  settle();
  auto* second = shown<PhoneScreen>();
  ASSERT_TRUE(second);
  // The bar comes back to hold "cancel".
  EXPECT_TRUE(second->appBar()->isVisibleTo(second));
  EXPECT_TRUE(second->cancelButton()->isVisibleTo(second));
  const int secondClient = client();
  click(second->cancelButton());
  // Cancelling differs from the back arrow: the slot is dropped without logging out, as nobody
  // signed in there, and slot 2 becomes active again.
  EXPECT_TRUE(standIn().requests(secondClient, "logOut").empty());
  EXPECT_EQ(container().read(accountSlotsProvider).slots, std::vector<int>{2});
  EXPECT_EQ(container().read(accountSlotsProvider).active, 2);
}

TEST_F(SignInTest, AFailedLogOutKeepsTheScreenAndSaysWhy) {
  // The state does not change when the log-out fails, so the gate has no reason to replace the
  // screen. The message goes to the snack bar, as it belongs to no field.
  standIn().on("logOut").fail(500, "INTERNAL");
  start();
  state(passwordState("", false));
  auto* screen = shown<PasswordScreen>();
  ASSERT_TRUE(screen);
  click(screen->backButton());
  EXPECT_EQ(shown<PasswordScreen>(), screen);
  EXPECT_FALSE(app->scope()->snackBarHost()->currentText().isEmpty());
}

// ---- the whole way in -----------------------------------------------------------------------

TEST_F(SignInTest, FromThePhoneNumberThroughCodeRegistrationAndPasswordToTheHome) {
  // Each rule pushes the state that the next screen needs, so the test only operates the widgets
  // and no state is pushed by hand.
  standIn()
      .on("setAuthenticationPhoneNumber")
      .answer(si::ok())
      .thenPush(authUpdate(
          codeState(codeType("authenticationCodeTypeTelegramMessage", 5), codeType("authenticationCodeTypeSms"), 60)));
  standIn().on("checkAuthenticationCode").answer(si::ok()).thenPush(authUpdate(registrationState(false)));
  standIn().on("registerUser").answer(si::ok()).thenPush(authUpdate(passwordState("", false)));
  standIn()
      .on("checkAuthenticationPassword")
      .answer(si::ok())
      .thenPush(authUpdate(Json{{"@type", "authorizationStateReady"}}));
  start();
  auto* phone = shown<PhoneScreen>();
  ASSERT_TRUE(phone);
  // The digits are typed behind the preset "+998" and complete the number. The code further down
  // is submitted by its last digit, so that step has no click.
  type(phone->phoneField()->edit(), QStringLiteral("901234567"));
  click(phone->primaryButton());
  auto* code = shown<CodeScreen>();
  ASSERT_TRUE(code);
  type(code->codeField()->edit(), QStringLiteral("24680"));
  auto* registration = shown<RegistrationScreen>();
  ASSERT_TRUE(registration);
  type(registration->firstNameField()->edit(), QStringLiteral("Ann"));
  click(registration->primaryButton());
  auto* password = shown<PasswordScreen>();
  ASSERT_TRUE(password);
  type(password->passwordField()->edit(), QStringLiteral("pw"));
  click(password->primaryButton());
  EXPECT_EQ(app->authGate()->choice().screen, AuthChoice::Screen::Session);
  // Guards against a gate without a screen, so a failure is reported by the assertion instead of a
  // crash.
  auto* home = app->authGate()->screen() ? app->authGate()->screen()->findChild<QLabel*>("text") : nullptr;
  ASSERT_TRUE(home);
  EXPECT_EQ(home->text(), QStringLiteral("home of 1"));
}

// ---- every screen in every language and theme -------------------------------------------

// The brand's wave in the top right corner of a rendered sign-in screen: the corner differs
// from the page at the top left, which the wave's band leaves bare.
bool hasCornerWave(const QImage& picture) {
  // Compares one pixel near the top right corner with one below the top left. The differences of
  // the three channels are added and must be over 60: (250, 250, 250) against (220, 230, 240)
  // gives exactly 60 and does not count. The picture has to be more than 40 px high.
  const QColor corner = picture.pixelColor(picture.width() - 3, 3);
  const QColor page = picture.pixelColor(4, 40);
  return std::abs(corner.red() - page.red()) + std::abs(corner.green() - page.green()) +
             std::abs(corner.blue() - page.blue()) >
         60;
}

// The labels of `screen` whose one-line text does not fit their width.
QStringList clippedLabels(QWidget* screen) {
  QStringList clipped;
  for (auto* label : screen->findChildren<QLabel*>()) {
    // A label that wraps can use more lines, and one with a picture has no text to cut, so neither
    // can be judged by the width of one line.
    if (!label->isVisibleTo(screen) || label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
      continue;
    if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width()) clipped << label->text();
  }
  for (auto* button : screen->findChildren<QPushButton*>()) {
    if (!button->isVisibleTo(screen) || button->text().isEmpty()) continue;
    // Adds the icon's width also for a button without an icon, since `iconSize()` has a value
    // either way. The check is therefore a little stricter than the drawing needs.
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + button->iconSize().width();
    if (needed > button->width()) clipped << button->text();
  }
  return clipped;
}

TEST_F(SignInTest, EveryScreenFitsItsTextsInEveryLanguageAndTheme) {
  struct Step {
    const char* name;
    Json state;  // null: the screen the start gives
  };
  // The order matters only for the first step, which pushes no state and relies on the phone
  // screen that follows the credentials. The others can be reached from any screen, because the
  // gate follows the state.
  const Step steps[] = {
      {"phone", nullptr},
      {"code", codeState(codeType("authenticationCodeTypeSms", 5), codeType("authenticationCodeTypeCall"), 42)},
      {"password", passwordState("my cat", true)},
      {"registration", registrationState(true)},
      {"email-code", emailCodeState(Json{{"@type", "emailAddressResetStatePending"}, {"reset_in", 90}})},
      {"email-address",
       Json{{"@type", "authorizationStateWaitEmailAddress"}, {"allow_apple_id", false}, {"allow_google_id", false}}},
      {"qr", qrState("tg://login?token=AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA")},
      {"unsupported", Json{{"@type", "authorizationStateWaitPremiumPurchase"},
                           {"store_product_id", "x"},
                           {"support_email_address", ""},
                           {"support_email_subject", ""}}},
  };
  for (const char* language : {"uz", "ru", "en"}) {
    for (const auto mode : {ShellSettings::ThemeMode::Light, ShellSettings::ThemeMode::Dark}) {
      const QString suffix = QStringLiteral("%1-%2").arg(QLatin1String(language),
                                                         mode == ShellSettings::ThemeMode::Dark ? "dark" : "light");
      SCOPED_TRACE(suffix.toStdString());
      standIn().reset();
      // Starts without credentials so that their form is checked too; typing the pair then leads
      // to the account and to the steps. The whole round runs for each of the six pairs of
      // language and theme.
      start(false, QString::fromLatin1(language), mode);
      ASSERT_TRUE(shown<CredentialsScreen>());
      EXPECT_TRUE(hasCornerWave(testing::renderPng(app.get(), QSize(480, 900), "signin-credentials-" + suffix)))
          << "credentials";
      EXPECT_EQ(clippedLabels(app->authGate()->screen()), QStringList()) << "credentials";
      auto* credentials = shown<CredentialsScreen>();
      credentials->idField()->edit()->setText(QStringLiteral("12345"));
      credentials->hashField()->edit()->setText(QString::fromLatin1(kCredentials.apiHash.toLatin1()));
      click(credentials->primaryButton());
      for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A null state stands for what is already shown, so nothing is pushed.
        if (!step.state.is_null()) state(step.state);
        ASSERT_TRUE(dynamic_cast<AuthFrame*>(app->authGate()->screen()));
        EXPECT_TRUE(hasCornerWave(testing::renderPng(
            app.get(), QSize(480, 900), QStringLiteral("signin-%1-%2").arg(QLatin1String(step.name), suffix))))
            << step.name;
        EXPECT_EQ(clippedLabels(app->authGate()->screen()), QStringList()) << step.name;
      }
      // The root has to be gone before its folder is removed, since its account keeps its data
      // there. The next round then finds an empty folder under the same path.
      app.reset();
      settle();
      folder.remove();
      ASSERT_TRUE(QDir().mkpath(folder.path()));
    }
  }
}

// ---- a live theme switch -------------------------------------------------------------------

// The screen as it looks after a switch of the theme mode while it is shown is the screen
// built in that mode: not one pixel of the old theme is left.
TEST_F(SignInTest, ALiveThemeSwitchRepaintsTheSignInScreensWithNothingOfTheOldThemeLeft) {
  testing::SteppedAnimations animations;
  // A setting of the whole application, so the old value is kept and put back at the end of the
  // test.
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);  // the caret always drawn, as in every picture compared
  // The first entry is the mode the screen starts in, so it also covers a switch that changes
  // nothing. After it come light to dark, dark to the system's choice, and back to light.
  const ThemeMode modes[] = {ThemeMode::Light, ThemeMode::Dark, ThemeMode::System, ThemeMode::Light};
  auto modeName = [](ThemeMode m) {
    return m == ThemeMode::Dark    ? QStringLiteral("dark")
           : m == ThemeMode::Light ? QStringLiteral("light")
                                   : QStringLiteral("system");
  };
  auto restart = [this] {
    app.reset();
    settle();
    folder.remove();
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    standIn().reset();
  };
  // The colours glide for 200 ms: the picture once two in a row are the same.
  auto picture = [this](const QString& name) {
    // Starts with a null picture, so at least two are drawn. Waiting for `themeChanging()` to end
    // and then for two equal pictures makes sure that no frame from the middle of the glide is
    // compared. After 20 rounds the latest picture is returned as it is.
    QImage last;
    for (int round = 0; round < 20; ++round) {
      (void)QTest::qWaitFor([&] { return !app->themeChanging(); }, 5000);
      settle();
      QImage now = testing::renderPng(app.get(), QSize(480, 900), name);
      if (now == last) break;
      last = std::move(now);
    }
    return last;
  };
  // `phone` also says whether credentials are stored: with them the root comes up with the phone
  // screen, without them with the credentials.
  for (const bool phone : {false, true}) {
    const QString screen = phone ? QStringLiteral("phone") : QStringLiteral("credentials");
    SCOPED_TRACE(screen.toStdString());
    // Each reference picture comes from a root started in that mode, so no switch has ever touched
    // it.
    std::map<ThemeMode, QImage> built;
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark, ThemeMode::System}) {
      restart();
      startWithStoredSettings(phone, mode);
      ASSERT_TRUE(phone ? static_cast<bool>(shown<PhoneScreen>()) : static_cast<bool>(shown<CredentialsScreen>()));
      built[mode] = picture(QStringLiteral("theme-built-%1-%2").arg(screen, modeName(mode)));
    }
    // Without this, the comparison below would also succeed if both themes looked alike. 100,000
    // is a little under a quarter of the 432,000 pixels of a picture of 480 by 900.
    EXPECT_GT(testing::differingPixels(built[ThemeMode::Light], built[ThemeMode::Dark]), 100000) << "the themes differ";
    restart();
    startWithStoredSettings(phone, modes[0]);
    for (const ThemeMode mode : modes) {
      SCOPED_TRACE(modeName(mode).toStdString());
      // The same root goes through the modes one after another, so a colour left over from any
      // earlier step would show as a differing pixel.
      container().notifier(settingsProvider).setThemeMode(mode);
      const QImage switched = picture(QStringLiteral("theme-switched-%1-%2").arg(screen, modeName(mode)));
      EXPECT_EQ(testing::differingPixels(switched, built[mode]), 0);
    }
  }
  restart();
  QApplication::setCursorFlashTime(flashTime);
}

// ---- keyboard, waiting without a network, short windows ----------------------------------

// The widgets Tab visits from the focused one, in order, until it comes back or `limit` steps.
std::vector<QWidget*> tabCycle(QWidget* window, int limit = 12) {
  std::vector<QWidget*> visited;
  // The starting widget is not part of the result, and coming back to it ends the walk. If the
  // focus never returns, `limit` ends the loop and the list is longer than expected. The window
  // should be active, or there may be no focus to follow.
  QWidget* first = window->focusWidget();
  for (int i = 0; i < limit; ++i) {
    // Sends the key to the widget with the focus, as the window system does, and to the window
    // when none has it.
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Tab);
    QWidget* now = window->focusWidget();
    if (now == first) break;
    visited.push_back(now);
  }
  return visited;
}

// Connection updates go beside the authorization states: they change a line on the screen and not
// the screen, so they are pushed directly and not through `state()`.
Json connectionUpdate(const char* state) {
  return Json{{"@type", "updateConnectionState"}, {"state", {{"@type", state}}}};
}

TEST_F(SignInTest, TheCredentialsFormTakesTheKeyboardInReadingOrder) {
  start(false);
  auto* screen = shown<CredentialsScreen>();
  ASSERT_TRUE(screen);
  app->activateWindow();
  settle();
  // The first field has the focus as soon as the screen is there.
  EXPECT_EQ(app->focusWidget(), screen->idField()->edit());
  // Tab walks the form as it reads, then comes round again; it never rests on a container.
  const std::vector<QWidget*> expected{screen->hashField()->edit(), screen->primaryButton(), screen->pageButton()};
  // The list leaves out the id field where the walk begins; the check after it makes sure that the
  // walk ended there and was not stopped by the limit.
  EXPECT_EQ(tabCycle(app.get()), expected);
  EXPECT_EQ(app->focusWidget(), screen->idField()->edit());
  // Enter in the id field submits the form too.
  QTest::keyClick(screen->idField()->edit(), Qt::Key_Return);
  settle();
  // Both fields are empty, so the message can only come from a submit, which is how the Enter key
  // is noticed here.
  EXPECT_EQ(screen->hashField()->errorText(), t(u"api_keys_invalid"));
}

// Notes whether a widget or anything in it was painted.
class PaintWatch final : public QObject {
 public:
  explicit PaintWatch(QWidget* watched) {
    watched->installEventFilter(this);
    // Takes the children present at this moment, so the watch is set up after the screen is built.
    // Children added later are not noticed.
    for (QWidget* inside : watched->findChildren<QWidget*>()) inside->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    // Lets the event go on to its widget; returning true would swallow it and keep the watched
    // widgets from painting.
    return false;
  }
  bool painted = false;
};

// While the credentials are read the gate prepares their screen behind the splash: with none
// stored that very screen comes, the focus in its first field and Tab in reading order; with a
// pair stored it is dropped unseen and the account starts.
TEST_F(SignInTest, TheCredentialsScreenPreparedDuringTheReadShowsOnlyWhenNoneAreStored) {
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored" : "none stored");
    Completion<void> answer;
    // Set before the start, which wraps the credentials read with it. The read cannot finish until
    // `answer` is completed, so the gate stays in its first phase as long as the test needs.
    readHeld = answer.future();
    start(stored);
    ASSERT_EQ(app->authGate()->choice().rule, 1);
    // Called directly, so the test does not depend on when the gate would prepare the screen by
    // itself.
    app->authGate()->prepareCredentials();
    settle();
    // A `QPointer` turns null when the widget is deleted, which is how the branch with stored
    // credentials sees that the prepared screen is really gone.
    QPointer<QWidget> prepared = app->authGate()->preparedScreen();
    ASSERT_TRUE(dynamic_cast<CredentialsScreen*>(prepared.data()));
    EXPECT_TRUE(dynamic_cast<Splash*>(app->authGate()->screen()));
    EXPECT_FALSE(prepared->isVisible());
    PaintWatch paints(prepared);
    answer.complete();
    settle();
    // Objects given to `deleteLater()` are not certain to go while the loop is turned by hand, so
    // their deletion is asked for explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (stored) {
      EXPECT_FALSE(prepared) << "dropped";
      EXPECT_FALSE(paints.painted);
      EXPECT_TRUE(shown<PhoneScreen>());
    } else {
      auto* screen = shown<CredentialsScreen>();
      // It must be the very widget that was prepared; building another one at this point would
      // make the preparation useless. Its size has to be that of the gate, although it was laid
      // out while hidden.
      ASSERT_EQ(screen, prepared.data());
      EXPECT_TRUE(screen->isVisible());
      EXPECT_EQ(screen->geometry(), app->authGate()->rect());
      app->activateWindow();
      settle();
      EXPECT_EQ(app->focusWidget(), screen->idField()->edit());
      const std::vector<QWidget*> expected{screen->hashField()->edit(), screen->primaryButton(), screen->pageButton()};
      EXPECT_EQ(tabCycle(app.get()), expected);
      EXPECT_TRUE(paints.painted);
    }
    EXPECT_FALSE(app->authGate()->preparedScreen());
    // The next round needs a new root and a new held read, so this one is removed completely
    // first.
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
  }
}

TEST_F(SignInTest, TheFocusedPrimaryButtonShowsARing) {
  start(false);
  auto* screen = shown<CredentialsScreen>();
  ASSERT_TRUE(screen);
  PrimaryButton* next = screen->primaryButton();
  const auto picture = [next] {
    QImage image(next->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Draws only the button and its children onto a transparent picture, without the background of
    // the window, so a difference between two pictures comes from the button itself.
    next->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  app->activateWindow();
  screen->idField()->edit()->setFocus();
  settle();
  const QImage plain = picture();
  next->setFocus(Qt::TabFocusReason);
  settle();
  ASSERT_TRUE(next->hasFocus());
  const QImage focused = picture();
  // The ring runs 2 to 4 px inside the edge, on the left side away from the label.
  const int y = next->height() / 2;
  EXPECT_NE(plain.pixel(3, y), focused.pixel(3, y));
  // At 12 px from the edge the two pictures must agree, so the focus adds a ring and does not
  // recolour the whole button.
  EXPECT_EQ(plain.pixel(12, y), focused.pixel(12, y));
}

TEST_F(SignInTest, EnterSubmitsTheRegistrationFromTheFirstNameToo) {
  start();
  state(registrationState(false));
  auto* screen = shown<RegistrationScreen>();
  ASSERT_TRUE(screen);
  // Held so that no new state follows and the one request can be counted with the screen still in
  // place.
  standIn().on("registerUser").hold();
  screen->firstNameField()->edit()->setText(QStringLiteral("Ali"));
  QTest::keyClick(screen->firstNameField()->edit(), Qt::Key_Return);
  settle();
  EXPECT_EQ(sent("registerUser").size(), 1u);
}

TEST_F(SignInTest, WithoutANetworkTheWaitShowsTheConnectionAndEscapeEndsIt) {
  // Stays for both numbers in this test: the first request is answered long after it was given up,
  // the second never.
  standIn().on("setAuthenticationPhoneNumber").hold();
  start();
  auto* screen = shown<PhoneScreen>();
  ASSERT_TRUE(screen);
  QLineEdit* field = screen->phoneField()->edit();
  // TDLib's connection state is on the screen until it is ready.
  standIn().push(client(), connectionUpdate("connectionStateWaitingForNetwork"));
  settle();
  EXPECT_TRUE(screen->connectionLine()->isVisibleTo(screen));
  EXPECT_EQ(screen->connectionLine()->text(), t(u"waiting_network"));
  standIn().push(client(), connectionUpdate("connectionStateConnecting"));
  settle();
  EXPECT_EQ(screen->connectionLine()->text(), t(u"connecting"));

  field->setText(QStringLiteral("+998901234567"));
  app->activateWindow();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  ASSERT_TRUE(screen->submitting().busy());
  // The pending number stays as it was sent; the way out is shown.
  EXPECT_TRUE(field->isReadOnly());
  // The field is read-only during the wait, so these keys must not change it: what is on screen is
  // the number that was sent.
  QTest::keyClicks(field, "99");
  EXPECT_EQ(field->text(), QStringLiteral("+998901234567"));
  EXPECT_TRUE(screen->waitingHint()->isVisibleTo(screen));
  EXPECT_TRUE(screen->stopWaitingButton()->isVisibleTo(screen));

  // Escape ends the wait (and does not reach the window's own Escape).
  QTest::keyClick(app->focusWidget(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(screen->submitting().busy());
  EXPECT_FALSE(field->isReadOnly());
  // Ending the wait puts the focus back into the field, so the number can be corrected from the
  // keyboard at once.
  EXPECT_EQ(app->focusWidget(), field);
  EXPECT_TRUE(screen->primaryButton()->isEnabled());
  EXPECT_FALSE(screen->stopWaitingButton()->isVisibleTo(screen));
  // The abandoned request's late answer changes nothing.
  standIn().reply(sent("setAuthenticationPhoneNumber")[0], si::error(400, "PHONE_NUMBER_INVALID"));
  settle();
  EXPECT_TRUE(screen->phoneField()->errorText().isEmpty());

  // Another number can go now; the button stops that wait as well.
  field->setText(QStringLiteral("+998901112233"));
  click(screen->primaryButton());
  ASSERT_EQ(sent("setAuthenticationPhoneNumber").size(), 2u);
  // Index 1 is the second request. The first one stays in the records although its wait was given
  // up.
  EXPECT_EQ(sent("setAuthenticationPhoneNumber")[1].request["phone_number"], "+998901112233");
  click(screen->stopWaitingButton());
  EXPECT_FALSE(screen->submitting().busy());

  standIn().push(client(), connectionUpdate("connectionStateReady"));
  settle();
  EXPECT_FALSE(screen->connectionLine()->isVisibleTo(screen));
}

TEST_F(SignInTest, TheQrRequestWaitsTheSameWayAndEscapeWithoutAWaitIsTheWindows) {
  standIn().on("requestQrCodeAuthentication").hold();
  start();
  auto* screen = shown<PhoneScreen>();
  ASSERT_TRUE(screen);
  app->activateWindow();
  screen->phoneField()->edit()->setFocus();
  click(screen->qrButton());
  ASSERT_TRUE(screen->submitting().busy());
  // Sent to whatever has the focus after the click, since the QR button is disabled by then;
  // Escape has to work from there as well.
  QTest::keyClick(app->focusWidget(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(screen->submitting().busy());
  EXPECT_TRUE(screen->qrButton()->isEnabled());
  // Nothing pending: Escape changes nothing on the screen.
  QTest::keyClick(app->focusWidget(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(shown<PhoneScreen>(), screen);
}

TEST_F(SignInTest, ASecureStoreThatCannotBeWrittenIsToldUnderTheForm) {
  start(false);
  auto* screen = shown<CredentialsScreen>();
  ASSERT_TRUE(screen);
  // Set after the start, because the start reads from the store too and would use up the failure.
  // The next operation is then the one made by the button.
  secure->failNext(1);
  screen->idField()->edit()->setText(QStringLiteral("12345"));
  screen->hashField()->edit()->setText(QString::fromLatin1(kCredentials.apiHash.toLatin1()));
  click(screen->primaryButton());
  EXPECT_EQ(shown<CredentialsScreen>(), screen);
  EXPECT_EQ(screen->hashField()->errorText(), t(u"api_keys_store_failed"));
  // Once the store works again, Next goes on.
  click(screen->primaryButton());
  // The second click saves the same text: the failure has neither cleared the fields nor left the
  // form locked.
  EXPECT_TRUE(shown<PhoneScreen>());
}

TEST_F(SignInTest, ADatabaseTdlibCannotOpenShowsItsReasonOnTheStartPage) {
  // The failure comes while TDLib is being set up, before any sign-in state, so the gate shows its
  // page for a failed start instead of a form.
  standIn().on("setTdlibParameters").fail(400, "Can't lock file \"td.binlog\", because it is already in use");
  start();
  EXPECT_EQ(app->authGate()->choice().screen, AuthChoice::Screen::StartError);
  auto* text = app->authGate()->screen()->findChild<QLabel*>(QStringLiteral("text"));
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->text().contains(QStringLiteral("Can't lock file"))) << text->text().toStdString();
  // The page also names the data folder, written with the platform's own separators, so the user
  // can find the files in question.
  EXPECT_TRUE(text->text().contains(QDir::toNativeSeparators(folder.path()))) << text->text().toStdString();
}

// The scroll bar's handle as `image` (a picture of `window`) shows it: the colour in the middle of
// the longest run down the bar's middle column that stands out from the page behind the bar at
// all (above 1.5:1). Invalid when no run of 16 px does.
QColor thumbIn(const QImage& image, const QWidget* window, const QScrollBar* bar, const QColor& page) {
  // Maps the middle of the bar's top edge into the window, since the picture covers the whole
  // window. The picture must have one pixel for each unit of the window's size.
  const QPoint top = bar->mapTo(window, QPoint(bar->width() / 2, 0));
  int bestStart = 0;
  int bestLength = 0;
  // Runs one row past the end, so a run that reaches the bottom of the bar is closed as well. With
  // a handle in rows 20 to 59, the run is closed at row 60 with a length of 40, and the colour is
  // taken at row 40.
  for (int y = 0, start = 0; y <= bar->height(); ++y) {
    if (y < bar->height() && contrastRatio(image.pixelColor(top.x(), top.y() + y), page) > 1.5) continue;
    if (y - start > bestLength) {
      bestStart = start;
      bestLength = y - start;
    }
    start = y + 1;
  }
  // Shorter runs are not taken for a handle, and an invalid colour tells the caller that none was
  // found.
  if (bestLength < 16) return {};
  return image.pixelColor(top.x(), top.y() + bestStart + bestLength / 2);
}

// What a short window must show of the frame: the handle, where the form scrolls, reads against
// the card and the page, and the app bar takes room only while it holds the back arrow.
void expectShortFrameLooksRight(const QImage& image, QWidget* window, AuthFrame* frame, const char* name) {
  ASSERT_TRUE(frame) << name;
  const Theme& theme = themeOf(frame);
  QScrollBar* bar = frame->findChild<QScrollArea*>()->verticalScrollBar();
  // A form that fits the window has no visible bar and nothing to measure; the handle is then not
  // checked at all.
  if (bar->isVisible()) {
    const QColor thumb = thumbIn(image, window, bar, theme.page);
    ASSERT_TRUE(thumb.isValid()) << name << ": no handle drawn";
    // The handle must stand out from the raised card and from the page, each by 3:1. This is twice
    // the ratio that `thumbIn` needs to find it, so a faint handle is found and then reported with
    // its colour.
    EXPECT_GE(contrastRatio(thumb, theme.raised), 3.0)
        << name << ": handle " << thumb.name().toStdString() << " on the card " << theme.raised.name().toStdString();
    EXPECT_GE(contrastRatio(thumb, theme.page), 3.0)
        << name << ": handle " << thumb.name().toStdString() << " on the page " << theme.page.name().toStdString();
  }
  QWidget* header = frame->findChild<QWidget*>(QStringLiteral("compactHeader"));
  ASSERT_TRUE(header && header->isVisible()) << name;
  const int headerTop = header->mapTo(frame, QPoint()).y();
  if (frame->backButton()) {
    ASSERT_TRUE(frame->appBar()->isVisible()) << name;
    EXPECT_TRUE(frame->backButton()->isVisible()) << name;
    // The header must start at or below the lower edge of the bar, so the back arrow does not lie
    // over it.
    EXPECT_GE(headerTop, frame->appBar()->mapTo(frame, QPoint(0, frame->appBar()->height())).y()) << name;
  } else {
    EXPECT_FALSE(frame->appBar()->isVisible()) << name << ": an empty bar over the header";
    // The first thing shown is the connection line while TDLib is not ready, else the header.
    const QWidget* first = frame->connectionLine()->isVisible() ? frame->connectionLine() : header;
    const int firstTop = first->mapTo(frame, QPoint()).y();
    EXPECT_LE(firstTop, 16) << name << ": the column starts " << firstTop << " px down";
    // When the connection line comes first, the header may follow at most 8 px below it. When the
    // header itself is first, this holds by itself.
    EXPECT_LE(headerTop, firstTop + first->height() + 8) << name;
  }
}

// The credentials card's button is inside its scroll view's sight, without scrolling.
void expectButtonInSight(CredentialsScreen* credentials) {
  auto* scroll = credentials->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  QWidget* button = credentials->primaryButton();
  // The button's rectangle in the coordinates of the viewport, so the present scroll position
  // counts. A button that is cut by even one row is not contained and fails.
  const QRect box(button->mapTo(scroll->viewport(), QPoint()), button->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(box))
      << "button at " << box.y() << "-" << box.bottom() << ", view " << scroll->viewport()->height();
}

// A short window that has its size before the credentials screen is first shown (the screen
// is the window's first frame): the screen is compact from that frame on, its card in sight.
TEST_F(SignInTest, ACredentialsScreenFirstShownInAShortWindowIsCompact) {
  for (const char* language : {"uz", "ru", "en"}) {
    SCOPED_TRACE(language);
    standIn().reset();
    // The size goes in with the start, before the window is shown. The next test resizes a shown
    // window instead, which is the other way to get a short one.
    start(false, QString::fromLatin1(language), ShellSettings::ThemeMode::Light, QSize(1152, 690));
    auto* credentials = shown<CredentialsScreen>();
    ASSERT_TRUE(credentials);
    EXPECT_TRUE(credentials->compact());
    expectButtonInSight(credentials);
    app.reset();
    settle();
  }
}

// A laptop's short window (1152x720, less its title bar): the whole API keys card, its button
// included, is in sight without scrolling, the header compact to make room; a tall window
// keeps the full header.
TEST_F(SignInTest, OnAShortLaptopWindowTheWholeCredentialsCardIsInSight) {
  for (const char* language : {"uz", "ru", "en"}) {
    SCOPED_TRACE(language);
    standIn().reset();
    start(false, QString::fromLatin1(language));
    app->resize(1152, 690);
    settle();
    auto* credentials = shown<CredentialsScreen>();
    ASSERT_TRUE(credentials);
    expectButtonInSight(credentials);
    EXPECT_TRUE(credentials->compact());
    // The same screen has to give up its compact form when there is room again, so the choice
    // follows each resize and is not made once.
    app->resize(1152, 1000);
    settle();
    EXPECT_FALSE(credentials->compact());
    app.reset();
    settle();
    folder.remove();
    ASSERT_TRUE(QDir().mkpath(folder.path()));
  }
}

TEST_F(SignInTest, AtThreeHundredEightyByFiveHundredTwentyTheFirstFieldIsInSight) {
  struct Step {
    const char* name;
    Json state;
  };
  const Step steps[] = {
      {"phone", nullptr},
      {"code", codeState(codeType("authenticationCodeTypeSms", 5), nullptr, 42)},
      {"password", passwordState("", false)},
      {"registration", registrationState(false)},
  };
  // The assertions leave only this lambda, so the caller goes on with the next check and `name`
  // tells which screen failed.
  const auto firstFieldInSight = [this](const char* name) {
    auto* frame = dynamic_cast<AuthFrame*>(app->authGate()->screen());
    ASSERT_TRUE(frame) << name;
    auto* scroll = frame->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll) << name;
    AuthField* field = nullptr;
    // Stops at the first field found below the frame, which is taken for the form's first. The
    // assignment in the condition leaves `field` null when there is none.
    for (QWidget* w : frame->findChildren<QWidget*>()) {
      if ((field = dynamic_cast<AuthField*>(w))) break;
    }
    ASSERT_TRUE(field) << name;
    const QRect box(field->edit()->mapTo(scroll->viewport(), QPoint()), field->edit()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(box))
        << name << ": field at " << box.y() << "-" << box.bottom() << ", view " << scroll->viewport()->height();
    EXPECT_TRUE(frame->compact()) << name;
  };
  for (const char* language : {"uz", "ru", "en"}) {
    for (const auto mode : {ShellSettings::ThemeMode::Light, ShellSettings::ThemeMode::Dark}) {
      const QString suffix = QStringLiteral("%1-%2").arg(QLatin1String(language),
                                                         mode == ShellSettings::ThemeMode::Dark ? "dark" : "light");
      SCOPED_TRACE(suffix.toStdString());
      standIn().reset();
      start(false, QString::fromLatin1(language), mode);
      app->resize(380, 520);
      settle();
      firstFieldInSight("credentials");
      // Taller than the window in every language: the handle is drawn and checked here.
      EXPECT_TRUE(app->authGate()->screen()->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
      expectShortFrameLooksRight(testing::renderPng(app.get(), QSize(380, 520), "signin-small-credentials-" + suffix),
                                 app.get(), dynamic_cast<AuthFrame*>(app->authGate()->screen()), "credentials");
      auto* credentials = shown<CredentialsScreen>();
      credentials->idField()->edit()->setText(QStringLiteral("12345"));
      credentials->hashField()->edit()->setText(QString::fromLatin1(kCredentials.apiHash.toLatin1()));
      click(credentials->primaryButton());
      for (const Step& step : steps) {
        if (!step.state.is_null()) state(step.state);
        firstFieldInSight(step.name);
        expectShortFrameLooksRight(
            testing::renderPng(app.get(), QSize(380, 520),
                               QStringLiteral("signin-small-%1-%2").arg(QLatin1String(step.name), suffix)),
            app.get(), dynamic_cast<AuthFrame*>(app->authGate()->screen()), step.name);
      }
      // Back at a tall window the full header returns.
      app->resize(480, 900);
      settle();
      // Checked on the last step's screen, which has been compact until now.
      EXPECT_FALSE(dynamic_cast<AuthFrame*>(app->authGate()->screen())->compact());
      app.reset();
      settle();
      folder.remove();
      ASSERT_TRUE(QDir().mkpath(folder.path()));
    }
  }
}

// The frame's own scroll area keeps the application's rules for its bar: a theme switched while a
// short window shows a sign-in screen recolours the handle with the rest.
TEST_F(SignInTest, TheHandleOfAShortSignInScreenFollowsALiveThemeSwitch) {
  testing::SteppedAnimations animations;
  startWithStoredSettings(false, ThemeMode::Light);
  app->resize(380, 520);
  settle();
  auto* frame = dynamic_cast<AuthFrame*>(app->authGate()->screen());
  ASSERT_TRUE(frame);
  // Fetched once, as a theme switch keeps the screen and its scroll area; building a new screen
  // would leave this pointer dangling.
  QScrollBar* bar = frame->findChild<QScrollArea*>()->verticalScrollBar();
  // The root starts in light, so each of the three steps is a real change, and dark is reached
  // twice.
  for (const ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Dark}) {
    const bool dark = mode == ThemeMode::Dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    container().notifier(settingsProvider).setThemeMode(mode);
    // The colours glide for 200 ms: the picture once two in a row are the same.
    QImage image;
    for (int round = 0; round < 20; ++round) {
      (void)QTest::qWaitFor([&] { return !app->themeChanging(); }, 5000);
      settle();
      QImage now = testing::renderPng(app.get(), QSize(380, 520),
                                      QStringLiteral("signin-small-switched-%1").arg(dark ? "dark" : "light"));
      if (now == image) break;
      image = std::move(now);
    }
    // Read after the colours have come to rest, so that the expected values belong to the new
    // theme. The next line makes sure the frame has taken it on.
    const Theme& theme = themeOf(frame);
    ASSERT_EQ(theme.isDark(), dark);
    const QColor thumb = thumbIn(image, app.get(), bar, theme.page);
    ASSERT_TRUE(thumb.isValid());
    // Compares with the exact colour the theme gives for a handle that is not touched. The names
    // are compared because they print as readable colours when the check fails.
    EXPECT_EQ(thumb.name().toStdString(), scrollThumb(theme, false).name().toStdString());
    EXPECT_GE(contrastRatio(thumb, theme.raised), 3.0);
  }
}

// ---- closing the program --------------------------------------------------------------------

TEST_F(SignInTest, TheProgramEndsOnlyOnceTheAccountHasClosedItsDatabase) {
  start();
  ASSERT_TRUE(shown<PhoneScreen>());
  // Read before the root is released, together with the locks: both are reached through `app`,
  // which is null afterwards.
  const int id = client();
  standIn().on("close").hold();
  std::shared_ptr<SlotLocks> locks = container().read(slotLocksProvider);
  bool done = false;
  // From here `closeAccountsThen` is in charge of the root, and TearDown has nothing left to
  // delete. The `QPointer` shows when the widget is gone.
  QPointer<QWidget> root(app.release());
  spawn(closeAccountsThen(root, locks, nullptr, &clock, kAccountsCloseLimit, [&] { done = true; }), "test close");
  settle();
  // The views go in a later turn of the event loop, as deleteLater does in the program.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settle();
  EXPECT_TRUE(root.isNull()) << "the views stay while the accounts close";
  ASSERT_EQ(standIn().requests(id, "close").size(), 1u);
  EXPECT_FALSE(done);
  // TDLib answers `close` before it has closed its databases: that is not the end yet.
  standIn().reply(standIn().requests(id, "close")[0], si::ok());
  // Neither the answer to `close` nor the closing state may end the program; only the closed state
  // below does. Ending earlier could cut TDLib off while it still writes.
  standIn().push(id, authUpdate(Json{{"@type", "authorizationStateClosing"}}));
  settle();
  EXPECT_FALSE(done);
  standIn().push(id, authUpdate(Json{{"@type", "authorizationStateClosed"}}));
  settle();
  EXPECT_TRUE(done);
}

TEST_F(SignInTest, AnAccountThatNeverClosesHoldsTheProgramForFiveSecondsAtMost) {
  start();
  ASSERT_TRUE(shown<PhoneScreen>());
  standIn().on("close").hold();
  std::shared_ptr<SlotLocks> locks = container().read(slotLocksProvider);
  bool done = false;
  spawn(closeAccountsThen(QPointer<QWidget>(app.release()), locks, nullptr, &clock, kAccountsCloseLimit,
                          [&] { done = true; }),
        "test close");
  settle();
  // One millisecond before the limit the program must still wait, and at the limit it must end.
  // The account's `close` stays unanswered, so nothing but the clock can bring the end.
  clock.advance(kAccountsCloseLimit - std::chrono::milliseconds(1));
  settle();
  EXPECT_FALSE(done);
  clock.advance(std::chrono::milliseconds(1));
  settle();
  EXPECT_TRUE(done);
}

TEST_F(SignInTest, WithNoAccountRunningTheProgramEndsAtOnce) {
  start(false);
  ASSERT_TRUE(shown<CredentialsScreen>());
  std::shared_ptr<SlotLocks> locks = container().read(slotLocksProvider);
  bool done = false;
  spawn(closeAccountsThen(QPointer<QWidget>(app.release()), locks, nullptr, &clock, kAccountsCloseLimit,
                          [&] { done = true; }),
        "test close");
  settle();
  // The clock has not been moved, so the end does not come from the limit: without credentials no
  // account was started and there is nothing to wait for.
  EXPECT_TRUE(done);
}

// A store whose operations in flight end when the test says so.
class SettlingStore final : public SecureStore {
 public:
  // The store has no content and keeps nothing, as the closing code is expected to need only
  // `settled()`.
  QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
  QCoro::Task<void> write(QString, QString) override { co_return; }
  QCoro::Task<void> remove(QString) override { co_return; }
  QCoro::Task<void> settled() override {
    // The future is kept in a local for the length of the wait. It comes from `inFlight`, so the
    // test decides when the operation ends, or leaves it open.
    Future<void> ended = inFlight.future();
    co_await ended;
  }
  Completion<void> inFlight;
};

// A write still in flight when the window closes (the last database key, say) is not cut
// short: the program waits for it as for its accounts, and no longer than the same limit.
TEST_F(SignInTest, TheProgramEndsOnceItsSecureStoreHasSettledOrTheLimitPassed) {
  for (const bool settles : {true, false}) {
    SCOPED_TRACE(settles ? "the write ends" : "the write never ends");
    start(false);
    ASSERT_TRUE(shown<CredentialsScreen>());
    std::shared_ptr<SlotLocks> locks = container().read(slotLocksProvider);
    // On the stack and handed over as a plain pointer, so it has to live until the closing is
    // over. In both rounds `done` is checked before the store goes out of scope.
    SettlingStore store;
    bool done = false;
    spawn(closeAccountsThen(QPointer<QWidget>(app.release()), locks, &store, &clock, kAccountsCloseLimit,
                            [&] { done = true; }),
          "test close");
    settle();
    // No account runs here, so the store is the one thing the program is still waiting for.
    EXPECT_FALSE(done);
    if (settles) {
      store.inFlight.complete();
    } else {
      // The store never settles in this round, so the limit alone has to end the program, the same
      // limit as for the accounts.
      clock.advance(kAccountsCloseLimit);
    }
    settle();
    EXPECT_TRUE(done);
    // Removes the released root before the next round starts another one on the same clock and
    // folder.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
  }
}

}  // namespace
}  // namespace norvel
