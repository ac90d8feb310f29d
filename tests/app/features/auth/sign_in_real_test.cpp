#include "app/core/async/clock.h"
#include "app/core/secure_store.h"
#include "app/features/auth/auth_screens.h"
#include "app/features/auth/phone_number_formatter.h"
#include "app/l10n/strings.h"
#include "app/shell/velq_app.h"
#include "app/state/network_credentials.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "support/await_task.h"
#include "support/placeholder_screens.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// The real TDLib, offline in a network namespace of its own: its synchronous phone number
// information, and the first screens up to its request for a phone number.
namespace norvel {
namespace {

using testing::spinEvents;

TEST(PhoneInfoRealTdlib, KnownPrefixesGiveTheirCountryAndOthersNothing) {
  struct Case {
    const char* prefix;
    const char* country;  // empty: no country
    const char* callingCode;
  };
  const Case cases[] = {
      {"998", "UZ", "998"}, {"99890", "UZ", "998"}, {"7916", "RU", "7"}, {"44", "GB", "44"},
      {"999", "", ""},      {"0", "", ""},          {"99966", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const auto info = phoneInfo(QString::fromLatin1(c.prefix));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->country ? info->country->countryCode : std::string(), c.country);
    EXPECT_EQ(info->countryCallingCode, c.callingCode);
  }
  EXPECT_FALSE(phoneInfo(QString()));
}

TEST(PhoneNumberFormatterRealTdlib, GroupsCompleteNationalDigitsAndLeavesTheRestPlain) {
  const PhoneNumberFormatter formatter;
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"", "+"},
      {"+", "+"},
      {"abc", "+"},
      {"+998", "+998"},
      {"+99890", "+998 90"},
      {"+9989012", "+998 90 12"},
      {"+998901234567", "+998 90 123 45 67"},
      {"998 90 123 45 67", "+998 90 123 45 67"},
      {"+7 (916) 123-45-67", "+7 916 123 4567"},
      {"+999123", "+999123"},          // a prefix TDLib does not know
      {"+9996621234", "+9996621234"},  // the test servers' numbers have no country
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const QString typed = QString::fromUtf8(c.typed);
    const auto result = formatter.format({}, {typed, 0});
    EXPECT_EQ(result.text, QString::fromUtf8(c.shown));
    EXPECT_EQ(result.cursor, result.text.size());
  }
}

// A number as TDLib gives a user's (digits alone), or as written with a "+" and blanks, is
// shown grouped as TDLib groups its country's numbers; one of no known country as it is.
TEST(PhoneNumberTextRealTdlib, AWholeNumberIsGroupedAndAnyOtherShownAsItIs) {
  struct Case {
    const char* number;
    const char* shown;
  };
  const Case cases[] = {
      {"998901234567", "+998 90 123 45 67"},
      {"79161234567", "+7 916 123 4567"},
      {"+44 20 7946 0000", "+44 2079 460000"},
      {"9996621234", "+9996621234"},  // the test servers' numbers have no country
      {"", ""},
      {"+", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(phoneNumberText(QString::fromUtf8(c.number)), QString::fromUtf8(c.shown));
  }
}

TEST(SignInRealTdlib, CredentialsLeadToThePhoneScreenWhenTdlibAsksForANumber) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto secure = std::make_shared<MemorySecureStore>();
  ManualClock clock;
  AccountEnvironment environment;
  environment.secureStore = secure.get();
  environment.clock = &clock;
  environment.supportDirectory = folder.path();
  ShellSettings settings;
  settings.localeCode = QStringLiteral("en");
  VelqApp::Options options = test::placeholderOptions();
  options.overrides = {
      credentialsStoreProvider.overrideWithValue(AppConfig::credentialsStore(secure)),
      accountStarterProvider.overrideWithValue(accountStarter(environment)),
      shellSettingsProvider.overrideWithValue(settings),
  };
  std::unique_ptr<VelqApp> app;
  options.screens = signInScreens();
  app = std::make_unique<VelqApp>(std::move(options), clock);
  app->resize(480, 900);
  app->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<CredentialsScreen*>(app->authGate()->screen()); }, 10000));
  auto* credentials = dynamic_cast<CredentialsScreen*>(app->authGate()->screen());
  credentials->idField()->edit()->setText(QStringLiteral("12345"));
  credentials->hashField()->edit()->setText(QStringLiteral("0123456789abcdef0123456789abcdef"));
  credentials->primaryButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<PhoneScreen*>(app->authGate()->screen()); }, 20000));
  auto* phone = dynamic_cast<PhoneScreen*>(app->authGate()->screen());
  EXPECT_EQ(app->authGate()->choice().state->getConstructor(), "authorizationStateWaitPhoneNumber");
  // The preset calling code gives its country at once, from TDLib's own tables.
  EXPECT_EQ(phone->shownCountry(), QStringLiteral("UZ"));
  EXPECT_EQ(phone->countryName()->text(), QStringLiteral("Uzbekistan"));
  QTest::keyClicks(phone->phoneField()->edit(), QStringLiteral("901234567"));
  EXPECT_EQ(phone->phoneField()->edit()->text(), QStringLiteral("+998 90 123 45 67"));
  QTest::keyClick(phone->phoneField()->edit(), Qt::Key_A);
  EXPECT_EQ(phone->phoneField()->edit()->text(), QStringLiteral("+998 90 123 45 67"));
  phone->phoneField()->edit()->selectAll();
  QTest::keyClick(phone->phoneField()->edit(), Qt::Key_Backspace);
  EXPECT_EQ(phone->phoneField()->edit()->text(), QStringLiteral("+"));
  EXPECT_EQ(phone->phoneField()->edit()->cursorPosition(), 1);
  EXPECT_EQ(phone->shownCountry(), QString());
  EXPECT_EQ(phone->countryName()->text(), Strings(QStringLiteral("en")).t(u"country_unknown"));
  EXPECT_EQ(phone->countryFlag()->text(), QStringLiteral("\U0001F310"));
  // The root view closes the account as it goes; TDLib closes its databases before the
  // folder goes.
  const auto telegram = app->container().read(accountProvider);
  ASSERT_TRUE(telegram);
  app.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return telegram->client().isClosed(); }, 30000));
  spinEvents();
}

}  // namespace
}  // namespace norvel
