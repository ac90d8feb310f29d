#include "app/core/async/task_helpers.h"
#include "app/features/links/link_services.h"
#include "app/features/services/external_login_link.h"
#include "app/features/services/network_lookups.h"
#include "app/features/services/service_shortcuts.h"
#include "app/features/services/speech_rating.h"
#include "app/features/services/terms_of_service.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "app/widgets/widget_fixture.h"
#include "app/widgets/widget_search.h"
#include "support/chat_stand_in.h"
#include "support/log_capture.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;
using test::StandInAccounts;

// The login answers name the bot by this id, and the account script below knows it as Shop Bot,
// which is how the dialog comes by the name it shows.
constexpr std::int64_t kBotId = 77;

// Builds the update in TDLib's JSON form, so it can either be applied to an account or be
// converted to a typed object and handed to the dialog directly. mustAnswer travels as show_popup,
// and a minAge of 0 means that no age is shown.
Json termsUpdate(const std::string& id, int minAge, bool mustAnswer, const std::string& text = "Be kind.") {
  return {{"@type", "updateTermsOfService"},
          {"terms_of_service_id", id},
          {"terms_of_service",
           {{"@type", "termsOfService"},
            {"text", {{"@type", "formattedText"}, {"text", text}, {"entities", Json::array()}}},
            {"min_user_age", minAge},
            {"show_popup", mustAnswer}}}};
}

// A signed-in stand-in account in a window as the root view builds one, with a preference file
// of its own (the link policy lives there); addresses handed to the system are recorded, not
// opened.
struct ServiceWindow {
  // Declared first because the preference file below is opened inside it; members are destroyed in
  // reverse order, so the directory is removed after the preferences have gone.
  QTemporaryDir dir;
  std::shared_ptr<Preferences> prefs = Preferences::open(dir.filePath(QStringLiteral("prefs.json")));
  StandInAccounts td;
  std::shared_ptr<TelegramAccount> account;
  // Shared with the launch function that the container keeps, so the record does not depend on
  // which of the two goes first.
  std::shared_ptr<std::vector<QUrl>> launched = std::make_shared<std::vector<QUrl>>();
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  DressedWindow parts;
  QWidget* home = nullptr;

  explicit ServiceWindow(const char* language = "en", bool dark = false, QSize size = {420, 760}) {
    si::ScriptedAccount script;
    script.me = si::user({.id = 1, .firstName = "Me", .online = true});
    script.users.push_back(si::user({.id = kBotId, .firstName = "Shop Bot", .username = "shopbot", .isBot = true}));
    account = td.startSignedIn(script);
    // A local copy of the pointer lets the lambdas hold the record itself instead of this window.
    auto record = launched;
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account), sharedPreferencesProvider.overrideWithValue(prefs),
        destinationTableProvider.overrideWithValue(test::chatStandInTable()),
        linkServicesProvider.overrideWith([record](Ref&) {
          // Everything but launch stays as in the defaults, so the link policy under test is the
          // real one. Returning true tells the caller that the address was opened.
          LinkServices services = defaultLinkServices();
          services.launch = [record](QWidget*, const QUrl& address, LaunchMode) {
            record->push_back(address);
            return true;
          };
          return services;
        })});
    parts = dressWindow(window.get(), *container, td.clock, language, dark, size);
    // Taken before any dialog is open, when the top of the navigator is still the home screen. The
    // tests pass it as the widget from which a dialog is shown.
    home = parts.navigator->top();
    settle();
  }
  // The widgets read from the container and the container holds the account, so they are let go in
  // that order, while td, which started the account, still exists.
  ~ServiceWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  static si::TdStandIn& standIn() { return StandInAccounts::standIn(); }
  // The account's work comes first, since its results post the events that the second step then
  // delivers to the widgets.
  void settle() {
    StandInAccounts::settle();
    spinEvents();
  }
  // The content of the topmost dialog, or null when none is open.
  QWidget* dialog() const { return parts.navigator->topIsModal() ? parts.navigator->top() : nullptr; }
  // Searches the open dialog alone, so a widget of the same name on the home screen is not
  // mistaken for it. Null means either that no dialog is open or that it has no such widget, which
  // lets a test check for absence too.
  template <typename T = QPushButton>
  T* inDialog(const char* name) const {
    QWidget* top = dialog();
    return top != nullptr ? widgetOfType<T>(top, QString::fromLatin1(name)) : nullptr;
  }
  // A failed ASSERT leaves this helper but not the test that called it, so the checks after a
  // missing button still run; the name in the message tells which button it was.
  void press(const char* name) {
    auto* button = inDialog(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
    settle();
  }
  QString toast() const { return parts.snacks->currentText(); }
};

// ---- terms of service -----------------------------------------------------------------------

TEST(TermsOfService, MayBePutOffOnlyWhenNotRequiredAndShowTheAgeGiven) {
  struct Case {
    bool mustAnswer;
    int minAge;
  };
  // The four cases pair both settings, which shows that the later button depends on mustAnswer
  // alone and the age line on minAge alone. A fresh window for each keeps one case's dialog out of
  // the next.
  for (const Case c : {Case{true, 0}, Case{true, 18}, Case{false, 0}, Case{false, 18}}) {
    ServiceWindow w;
    const auto update = std::static_pointer_cast<const td_api::UpdateTermsOfService>(
        td_api::ConvertExtensions::toTdObject(termsUpdate("t1", c.minAge, c.mustAnswer)));
    // The task runs until its dialog waits for an answer, so shown->done can turn true only once
    // the dialog has been closed.
    auto shown = start(showTermsOfService(w.home, w.account, update));
    w.settle();
    ASSERT_NE(w.dialog(), nullptr);
    EXPECT_EQ(w.inDialog("later") != nullptr, !c.mustAnswer) << c.mustAnswer;
    ASSERT_NE(w.inDialog("accept"), nullptr);
    auto* age = w.inDialog<QLabel>("terms_min_age");
    EXPECT_EQ(age != nullptr, c.minAge > 0);
    if (age != nullptr) {
      EXPECT_EQ(age->text(), "You must be at least 18");
    }
    // Escape and a tap outside ask the same question of the dialog.
    w.parts.navigator->maybePop();
    w.settle();
    EXPECT_EQ(w.dialog() != nullptr, c.mustAnswer) << "put off: " << !c.mustAnswer;
    // Terms that must be answered are still open after the attempt to leave, and accepting ends
    // them; the others have been put off already. Either way the task has to finish.
    if (w.dialog() != nullptr) w.press("accept");
    w.settle();
    EXPECT_TRUE(shown->done);
  }
}

TEST(TermsOfService, OnlyAnAcceptedAnswerClearsThePendingTerms) {
  ServiceWindow w;
  auto& standIn = ServiceWindow::standIn();
  // once() uses the failure up on the first acceptance, so that the second attempt below can
  // succeed in the same window.
  standIn.on("acceptTermsOfService").fail(500, "INTERNAL").once();
  StandInAccounts::apply(*w.account, termsUpdate("t1", 0, true));
  const auto pending = w.account->termsOfService.value();
  ASSERT_NE(pending, nullptr);

  auto failing = start(showTermsOfService(w.home, w.account, pending));
  w.settle();
  w.press("accept");
  // The dialog's task ends even though the acceptance failed; the toast tells the user, and the
  // pending value is what allows the question to be put again.
  EXPECT_TRUE(failing->done);
  ASSERT_EQ(standIn.requests(0, "acceptTermsOfService").size(), 1u);
  EXPECT_EQ(standIn.requests(0, "acceptTermsOfService")[0].request["terms_of_service_id"], "t1");
  EXPECT_FALSE(w.toast().isEmpty());
  EXPECT_EQ(w.account->termsOfService.value(), pending) << "a failed acceptance keeps the terms pending";

  standIn.on("acceptTermsOfService").answer({{"@type", "ok"}});
  auto accepting = start(showTermsOfService(w.home, w.account, pending));
  w.settle();
  w.press("accept");
  EXPECT_TRUE(accepting->done);
  EXPECT_EQ(w.account->termsOfService.value(), nullptr);
}

TEST(TermsOfService, NewerTermsArrivingDuringTheAcceptanceStayPending) {
  ServiceWindow w;
  auto& standIn = ServiceWindow::standIn();
  // Keeps the request unanswered, so the second terms can arrive between the press and the reply.
  standIn.on("acceptTermsOfService").hold();
  StandInAccounts::apply(*w.account, termsUpdate("t1", 0, true));
  auto accepting = start(showTermsOfService(w.home, w.account, w.account->termsOfService.value()));
  w.settle();
  w.press("accept");
  StandInAccounts::apply(*w.account, termsUpdate("t2", 0, true));
  // The reply is for t1 while t2 is pending. Clearing the pending value without comparing it with
  // what was accepted would lose t2, and the user would not be asked about it.
  standIn.reply(*standIn.lastRequest("acceptTermsOfService"), {{"@type", "ok"}});
  w.settle();
  EXPECT_TRUE(accepting->done);
  ASSERT_NE(w.account->termsOfService.value(), nullptr);
  EXPECT_EQ(w.account->termsOfService.value()->termsOfServiceId, "t2");
}

TEST(TermsOfService, TheWatcherShowsOneDialogAndAsksAgainAfterPuttingOff) {
  ServiceWindow w;
  StandInAccounts::apply(*w.account, termsUpdate("t1", 0, false));
  auto* watcher = new TermsOfServiceWatcher(*w.container, w.home);
  watcher->show();
  w.settle();
  ASSERT_NE(w.dialog(), nullptr) << "pending terms show after the first frame";
  EXPECT_TRUE(watcher->isShowing());
  // The watcher is a widget only to live in the window, so it must take up no room in it.
  EXPECT_EQ(watcher->size(), QSize(0, 0));
  QWidget* first = w.dialog();
  // t2 replaces t1 as the pending terms while the dialog for t1 is open. The same widget must stay
  // on top, and a depth of 1 means one entry above the home screen.
  StandInAccounts::apply(*w.account, termsUpdate("t2", 0, false));
  w.settle();
  EXPECT_EQ(w.dialog(), first) << "no second dialog while one is open";
  EXPECT_EQ(w.parts.navigator->depth(), 1);

  w.press("later");
  EXPECT_EQ(w.dialog(), nullptr);
  EXPECT_FALSE(watcher->isShowing());
  EXPECT_NE(w.account->termsOfService.value(), nullptr) << "put off, still pending";
  // Putting off did not bring up a dialog for t2, although those terms are still pending. It takes
  // another update, here t3, for the watcher to ask again.
  StandInAccounts::apply(*w.account, termsUpdate("t3", 0, false));
  w.settle();
  EXPECT_NE(w.dialog(), nullptr) << "changed terms are asked again";
}

// ---- login links ----------------------------------------------------------------------------

struct LoginCase {
  const char* name;
  Json info;
  const char* press;  // the dialog button pressed; null: no dialog expected
  // The box starts unticked, so a case without this click sends false even when the bot asked for
  // write access.
  bool checkWriteAccess = false;
  // True means the link has been dealt with, which includes a declined or refused login; false
  // hands it back to the caller to open in its own way.
  bool result = true;
  std::vector<QString> opened;     // what reached the system
  std::optional<bool> allowWrite;  // getExternalLink's allow_write_access, when it was sent
  bool refusedNotice = false;
};

TEST(LoginLinks, OpenConfirmOrAskForTheLogin) {
  const QString link = QStringLiteral("https://shop.example/login");
  const Json open = {{"@type", "loginUrlInfoOpen"}, {"url", "https://shop.example/in"}, {"skip_confirmation", false}};
  Json skipped = open;
  skipped["skip_confirmation"] = true;
  Json same = open;
  same["url"] = link.toStdString();
  Json script = skipped;
  // Built on the variant that skips the confirmation, so no dialog stands between the answer and
  // the system: the address check alone has to stop it.
  script["url"] = "javascript:alert(1)";
  const Json ask = {{"@type", "loginUrlInfoRequestConfirmation"},
                    {"url", link.toStdString()},
                    {"domain", "shop.example"},
                    {"bot_user_id", kBotId},
                    {"request_write_access", true}};
  Json askPlain = ask;
  askPlain["request_write_access"] = false;
  // An answer with the same address gives nothing to log in to, so the link is handed back. A
  // different address is opened after a confirmation or straight away if that may be skipped. A
  // request for confirmation leads to getExternalLink, and then the address from its reply is
  // opened.
  const LoginCase cases[] = {
      {"same url", same, nullptr, false, false, {}, std::nullopt},
      {"other url, confirmed", open, "confirm", false, true, {"https://shop.example/in"}, std::nullopt},
      {"other url, declined", open, "cancel_any", false, true, {}, std::nullopt},
      {"skip confirmation", skipped, nullptr, false, true, {"https://shop.example/in"}, std::nullopt},
      {"code-running url", script, nullptr, false, true, {}, std::nullopt, true},
      {"write access asked and given", ask, "allow", true, true, {"https://shop.example/done"}, true},
      {"write access asked, not given", ask, "allow", false, true, {"https://shop.example/done"}, false},
      {"no write access asked", askPlain, "allow", false, true, {"https://shop.example/done"}, false},
      {"login declined", ask, "cancel", false, true, {}, std::nullopt},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceWindow w;
    auto& standIn = ServiceWindow::standIn();
    standIn.on("getExternalLinkInfo").answer(c.info);
    // Ends in done, unlike the link and the addresses above, so the record shows that what was
    // opened came from this reply and not from the link itself.
    standIn.on("getExternalLink").answer({{"@type", "httpUrl"}, {"url", "https://shop.example/done"}});
    auto checking = start(openExternalLoginLink(w.home, w.account, link));
    w.settle();
    if (c.press != nullptr) {
      ASSERT_NE(w.dialog(), nullptr);
      auto* box = w.inDialog<QCheckBox>("write_access");
      // An answer of the open kind has no request_write_access member; the default of false covers
      // it, so no box may appear there.
      EXPECT_EQ(box != nullptr, c.info.value("request_write_access", false));
      if (box != nullptr) {
        EXPECT_EQ(box->text(), "Allow Shop Bot to message me");
      }
      if (box != nullptr && c.checkWriteAccess) box->click();
      // Not a button name: it stands for leaving the dialog through the navigator, as Escape does,
      // which must count as declining.
      if (std::string(c.press) == "cancel_any") {
        w.parts.navigator->maybePop();
        w.settle();
      } else {
        w.press(c.press);
      }
    }
    // Also covers the cases without a press, in which no dialog may have appeared at all.
    EXPECT_EQ(w.dialog(), nullptr);
    ASSERT_TRUE(checking->done);
    EXPECT_EQ(*checking->value, c.result);
    std::vector<QString> opened;
    for (const QUrl& url : *w.launched) opened.push_back(url.toString());
    EXPECT_EQ(opened, c.opened);
    const auto sent = standIn.lastRequest("getExternalLink");
    // Compares presence both ways: the login must be requested after allow and must not be
    // requested when it was declined or not asked for.
    EXPECT_EQ(sent.has_value(), c.allowWrite.has_value());
    if (sent && c.allowWrite) {
      EXPECT_EQ(sent->request["allow_write_access"], *c.allowWrite);
      EXPECT_EQ(sent->request["link"], link.toStdString());
    }
    // The equality checks the notice in both directions, so a refusal shown for one of the
    // harmless cases fails as well.
    EXPECT_EQ(w.toast() == stringsOf(w.home).t(u"login_link_refused"), c.refusedNotice);
  }
}

TEST(LoginLinks, AFailedCheckHandsTheLinkBackAndAFailedLoginOpensNothing) {
  ServiceWindow w;
  auto& standIn = ServiceWindow::standIn();
  standIn.on("getExternalLinkInfo").fail(400, "URL_INVALID").once();
  auto checking = start(openExternalLoginLink(w.home, w.account, QStringLiteral("https://a.example/")));
  w.settle();
  ASSERT_TRUE(checking->done);
  // Nothing has been asked of the user yet, so the caller can still go on with the plain link, and
  // a toast would only disturb that.
  EXPECT_FALSE(*checking->value);
  EXPECT_TRUE(w.toast().isEmpty()) << "the check fails silently";

  standIn.on("getExternalLinkInfo")
      .answer({{"@type", "loginUrlInfoRequestConfirmation"},
               {"url", "https://a.example/"},
               {"domain", "a.example"},
               {"bot_user_id", kBotId},
               {"request_write_access", false}});
  standIn.on("getExternalLink").fail(400, "BOT_INVALID");
  auto login = start(openExternalLoginLink(w.home, w.account, QStringLiteral("https://a.example/")));
  w.settle();
  w.press("allow");
  ASSERT_TRUE(login->done);
  // Unlike a failed check, a failed login comes after the user's consent. The link counts as dealt
  // with and the error is shown, so the caller must not open it as well.
  EXPECT_TRUE(*login->value);
  EXPECT_TRUE(w.launched->empty());
  EXPECT_FALSE(w.toast().isEmpty()) << "the failed login is shown";
}

TEST(LoginLinks, OnlyWebAddressesWithAHostMayBeOpened) {
  struct Case {
    const char* url;
    bool openable;
  };
  for (const Case c :
       {Case{"https://a.example/x", true}, Case{"http://a.example", true}, Case{"HTTPS://A.EXAMPLE", true},
        Case{"javascript:alert(1)", false}, Case{"file:///etc/passwd", false}, Case{"tg://resolve?domain=x", false},
        Case{"https:///nohost", false}, Case{"data:text/html,hi", false}, Case{"ftp://a.example", false}}) {
    // Strict parsing takes the text as it is instead of repairing it. QUrl lowers the scheme,
    // which lets HTTPS pass in capitals, while an address with three slashes has the right scheme
    // but an empty host and is turned down.
    EXPECT_EQ(openableLoginAddress(QUrl(QString::fromLatin1(c.url), QUrl::StrictMode)), c.openable) << c.url;
  }
}

// ---- collectibles, configuration, rates -----------------------------------------------------

TEST(Collectibles, ThePriceUsesItsCurrencysDecimalsAndTheCryptoItsShortestForm) {
  // A fixed time in milliseconds, 100,000 seconds after the purchase date used below, which is in
  // seconds. The text therefore does not depend on the day the test runs.
  ManualClock clock(1'765'900'000'000);
  struct Case {
    std::int64_t amount;
    const char* currency;
    std::int64_t crypto;
    const char* language;
    const char* price;
    const char* cryptoText;
  };
  // Amounts are in the currency's smallest unit. 1299 has two decimals in USD and gives 12.99, and
  // none in JPY, where the comma groups thousands. KWD has three, so the same 1,299 there is 1.299
  // written with the Russian decimal comma. A TON is 1,000,000,000 units: 1,500,000,000 gives 1.5,
  // a whole number keeps one zero, and a single unit needs nine places.
  const Case cases[] = {
      {1299, "USD", 1'500'000'000, "en", "12.99 USD", "1.5 TON"},
      {1299, "JPY", 2'000'000'000, "en", "1,299 JPY", "2.0 TON"},
      {1299, "KWD", 1, "ru", "1,299 KWD", "0.000000001 TON"},
  };
  for (const Case& c : cases) {
    td_api::CollectibleItemInfo info(1'765'800'000, c.currency, c.amount, "TON", c.crypto, "https://m.example/u/x");
    const QString text = collectibleBoughtText(info, Strings(QString::fromLatin1(c.language)), clock);
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.price))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.cryptoText))) << text.toStdString();
  }
}

TEST(Collectibles, TheDialogOpensTheMarketplaceAndStays) {
  ServiceWindow w;
  auto& standIn = ServiceWindow::standIn();
  standIn.on("getCollectibleItemInfo")
      .answer({{"@type", "collectibleItemInfo"},
               {"purchase_date", 1'765'800'000},
               {"currency", "USD"},
               {"amount", 150000},
               {"cryptocurrency", "TON"},
               {"cryptocurrency_amount", 1'500'000'000},
               {"url", "https://m.example/username/club"}});
  auto shown = start(showCollectibleInfo(
      w.home, w.account, std::make_shared<const td_api::CollectibleItemTypeUsername>("club"), QStringLiteral("@club")));
  w.settle();
  ASSERT_NE(w.dialog(), nullptr);
  // The request carries the bare name; the form with the at sign is just the text given for
  // display.
  EXPECT_EQ(standIn.lastRequest("getCollectibleItemInfo")->request["type"]["username"], "club");
  w.press("marketplace");
  ASSERT_EQ(w.launched->size(), 1u);
  EXPECT_EQ(w.launched->front().toString(), "https://m.example/username/club");
  // Opening the marketplace leaves the dialog in place, so the task is still waiting until ok is
  // pressed.
  EXPECT_NE(w.dialog(), nullptr);
  w.press("ok");
  EXPECT_TRUE(shown->done);

  // From here on the request fails. The task must then end by itself with a toast, since there is
  // no dialog to close.
  standIn.on("getCollectibleItemInfo").fail(400, "USERNAME_NOT_OCCUPIED");
  auto failed = start(showCollectibleInfo(w.home, w.account,
                                          std::make_shared<const td_api::CollectibleItemTypeUsername>("nobody"),
                                          QStringLiteral("@nobody")));
  w.settle();
  EXPECT_TRUE(failed->done);
  EXPECT_EQ(w.dialog(), nullptr);
  EXPECT_FALSE(w.toast().isEmpty());
}

TEST(AppConfig, GivesThePremiumBotsNameOnlyWhenItIsAPlainValue) {
  // Puts another member in front of the wanted one, so a lookup that takes the first value instead
  // of matching the key would give x and fail.
  const auto member = [](Json value) {
    return Json{
        {"@type", "jsonValueObject"},
        {"members",
         {{{"@type", "jsonObjectMember"}, {"key", "other"}, {"value", {{"@type", "jsonValueString"}, {"value", "x"}}}},
          {{"@type", "jsonObjectMember"}, {"key", "premium_bot_username"}, {"value", value}}}}};
  };
  struct Case {
    const char* name;
    Json config;
    std::optional<ConfigValue> expected;
  };
  // Text, number and boolean come back in their own type; a null, a list or a configuration of
  // another shape gives nullopt. In the case that is not an object, the configuration is a text
  // equal to the key, which must not be taken for a match.
  const Case cases[] = {
      {"text", member({{"@type", "jsonValueString"}, {"value", "PremiumBot"}}),
       ConfigValue(QStringLiteral("PremiumBot"))},
      {"number", member({{"@type", "jsonValueNumber"}, {"value", 4.5}}), ConfigValue(4.5)},
      {"boolean", member({{"@type", "jsonValueBoolean"}, {"value", true}}), ConfigValue(true)},
      {"null", member({{"@type", "jsonValueNull"}}), std::nullopt},
      {"array", member({{"@type", "jsonValueArray"}, {"values", Json::array()}}), std::nullopt},
      {"not an object", {{"@type", "jsonValueString"}, {"value", "premium_bot_username"}}, std::nullopt},
      {"no member", {{"@type", "jsonValueObject"}, {"members", Json::array()}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceWindow w;
    ServiceWindow::standIn().on("getApplicationConfig").answer(c.config);
    auto reading = start(appConfigValue(w.account));
    w.settle();
    ASSERT_TRUE(reading->done);
    EXPECT_EQ(*reading->value, c.expected);
  }
  ServiceWindow w;
  // Has to exist before the request fails, or the line would not be caught. The caller gets just
  // nullopt, so the log is the one place where the reason appears.
  test::LogCapture log;
  ServiceWindow::standIn().on("getApplicationConfig").fail(500, "INTERNAL");
  auto failed = start(appConfigValue(w.account));
  w.settle();
  ASSERT_TRUE(failed->done);
  EXPECT_EQ(*failed->value, std::nullopt);
  EXPECT_TRUE(log.contains("app config unavailable: "));
}

TEST(ExchangeRates, AreMappedByCurrencyAndEmptyWhenTheNetworkHasNone) {
  ServiceWindow w;
  auto& standIn = ServiceWindow::standIn();
  standIn.on("getCurrencyExchangeRates")
      .answer({{"@type", "currencyExchangeRates"},
               {"rates",
                {{{"@type", "currencyExchangeRate"}, {"currency", "EUR"}, {"rate", 0.9}},
                 {{"@type", "currencyExchangeRate"}, {"currency", "UZS"}, {"rate", 12000.0}},
                 {{"@type", "currencyExchangeRate"}, {"currency", "EUR"}, {"rate", 0.95}}}}})
      .once();
  {
    // Listening keeps the provider in use for as long as this variable lives. The end of the block
    // drops the only watcher, and the settle after it lets the provider go, so the next block
    // starts a new request.
    auto watch = w.container->listen(exchangeRatesProvider, [](const auto&, const auto&) {});
    w.settle();
    const auto rates = w.container->read(exchangeRatesProvider);
    ASSERT_TRUE(rates.hasValue());
    EXPECT_EQ(rates.value(), (ExchangeRates{{"EUR", 0.95}, {"UZS", 12000.0}}))
        << "a later entry replaces an earlier one";
  }
  w.settle();
  // A passing failure: empty for now, asked again by the next watcher.
  standIn.on("getCurrencyExchangeRates").fail(500, "INTERNAL").once();
  {
    auto watch = w.container->listen(exchangeRatesProvider, [](const auto&, const auto&) {});
    w.settle();
    ASSERT_TRUE(w.container->read(exchangeRatesProvider).hasValue());
    // The failure arrives as a value holding an empty map and not as an error, so whoever reads
    // the rates needs no separate path for it.
    EXPECT_TRUE(w.container->read(exchangeRatesProvider).value().empty());
  }
  w.settle();
  // The request is unknown to the library: the map is empty, nothing is shown, one line says why,
  // and the library is not asked again while the program runs.
  standIn.on("getCurrencyExchangeRates")
      .fail(400, "Failed to parse JSON object as TDLib request: Unknown class \"getCurrencyExchangeRates\"");
  test::LogCapture log;
  for (int watcher = 0; watcher < 3; ++watcher) {
    SCOPED_TRACE(watcher);
    // Lets the provider of the previous round go before a new watcher comes; otherwise the three
    // rounds would share one provider and prove nothing about asking again.
    w.settle();
    auto watch = w.container->listen(exchangeRatesProvider, [](const auto&, const auto&) {});
    w.settle();
    const auto rates = w.container->read(exchangeRatesProvider);
    ASSERT_TRUE(rates.hasValue());
    EXPECT_TRUE(rates.value().empty());
    EXPECT_TRUE(w.toast().isEmpty());
  }
  w.settle();
  EXPECT_TRUE(log.contains("exchange rates unavailable: "));
  // Five watchers came one after another: one request for the answer, one for the passing failure
  // and one for the three that met the unknown request make 3.
  EXPECT_EQ(standIn.requests(0, "getCurrencyExchangeRates").size(), 3u)
      << "asked again after an answer and a passing failure, once when the library lacks the request";
}

// ---- speech rating, weather, shortcuts ------------------------------------------------------

TEST(SpeechRatings, StayOpenWhileSendingAndOpenAgainAfterAFailure) {
  ServiceWindow w;
  auto& standIn = ServiceWindow::standIn();
  standIn.on("rateSpeechRecognition").hold();
  SpeechRating rating;
  std::vector<SpeechRating::Phase> seen;
  const auto note = [&] { seen.push_back(rating.phase()); };
  auto rated = start(rating.rate(w.account, 5, 50, true, note));
  w.settle();
  EXPECT_EQ(rating.phase(), SpeechRating::Phase::Sending);
  // Sent with the opposite opinion while the first is still held. The request count stays at 1 and
  // is_good stays true, so the second call neither queues nor overwrites the first.
  auto twice = start(rating.rate(w.account, 5, 50, false, note));
  w.settle();
  EXPECT_EQ(standIn.requests(0, "rateSpeechRecognition").size(), 1u) << "no second rating while one is sent";
  const auto sent = standIn.lastRequest("rateSpeechRecognition");
  EXPECT_EQ(sent->request["chat_id"], 5);
  EXPECT_EQ(sent->request["message_id"], 50);
  EXPECT_EQ(sent->request["is_good"], true);
  standIn.reply(*sent, {{"@type", "ok"}});
  w.settle();
  EXPECT_EQ(rating.phase(), SpeechRating::Phase::Rated);
  // Two entries for two calls: the ignored rating must not report a phase either.
  EXPECT_EQ(seen, (std::vector{SpeechRating::Phase::Sending, SpeechRating::Phase::Rated}));

  standIn.on("rateSpeechRecognition").fail(400, "MESSAGE_ID_INVALID");
  SpeechRating failing;
  test::LogCapture log;
  // An empty callback is allowed; the phase is then read from the object itself.
  auto refused = start(failing.rate(w.account, 5, 51, false, {}));
  w.settle();
  EXPECT_TRUE(refused->done);
  EXPECT_EQ(failing.phase(), SpeechRating::Phase::Open) << "the buttons come back";
  EXPECT_TRUE(log.contains("speech rating not sent"));
  EXPECT_TRUE(w.toast().isEmpty());
}

TEST(SpeechRatings, TheRowTellsItsButtonsApart) {
  // Points and box share one coordinate system. The box starts at x 10, so 20 and 48 lie 10 and 38
  // pixels into the row, 150 is past both buttons, and y 90 is above the top edge at 100.
  const QRectF box(10, 100, 200, SpeechRatingRow::kHeight);
  EXPECT_EQ(SpeechRatingRow::hitAt({20, 110}, box), SpeechRatingRow::Hit::Good);
  EXPECT_EQ(SpeechRatingRow::hitAt({48, 110}, box), SpeechRatingRow::Hit::Bad);
  EXPECT_EQ(SpeechRatingRow::hitAt({150, 110}, box), SpeechRatingRow::Hit::None);
  EXPECT_EQ(SpeechRatingRow::hitAt({20, 90}, box), SpeechRatingRow::Hit::None);
}

TEST(Weather, WatchersOfOnePointShareOneRequest) {
  ServiceWindow w;
  auto& standIn = ServiceWindow::standIn();
  standIn.on("getCurrentWeather").answer({{"@type", "currentWeather"}, {"temperature", 21.5}, {"emoji", "☀"}});
  const auto& here = currentWeatherProvider(WeatherPoint{41.31, 69.28});
  auto first = w.container->listen(here, [](const auto&, const auto&) {});
  auto second = w.container->listen(here, [](const auto&, const auto&) {});
  auto elsewhere =
      w.container->listen(currentWeatherProvider(WeatherPoint{40.0, 70.0}), [](const auto&, const auto&) {});
  w.settle();
  const auto requests = standIn.requests(0, "getCurrentWeather");
  // Three watchers but two points: the two on the same coordinates are served by one request.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].request["location"]["latitude"], 41.31);
  EXPECT_EQ(requests[0].request["location"]["horizontal_accuracy"], 0.0);
  const auto value = w.container->read(here);
  ASSERT_TRUE(value.hasValue());
  ASSERT_NE(value.value(), nullptr);
  EXPECT_EQ(value.value()->temperature, 21.5);

  standIn.on("getCurrentWeather").fail(400, "LOCATION_INVALID");
  const auto& sea = currentWeatherProvider(WeatherPoint{0, 0});
  auto watching = w.container->listen(sea, [](const auto&, const auto&) {});
  w.settle();
  // A failure gives a value that holds null, not an error, so a reader has to check the pointer
  // before using it.
  ASSERT_TRUE(w.container->read(sea).hasValue());
  EXPECT_EQ(w.container->read(sea).value(), nullptr) << "missing after a failure";
}

TEST(Shortcuts, AskQuestionOpensTheSupportChatOnlyAfterConfirming) {
  ServiceWindow w;
  auto& standIn = ServiceWindow::standIn();
  standIn.on("getSupportUser").answer(si::user({.id = 42, .firstName = "Support"}));
  // A private chat has the same id as its user, so 42 stands for both here.
  standIn.on("createPrivateChat").answer(si::chat({.id = 42, .type = si::chatTypePrivate(42), .title = "Support"}));
  auto dismissed = start(askQuestion(w.home, *w.container));
  w.settle();
  ASSERT_NE(w.dialog(), nullptr);
  w.parts.navigator->maybePop();
  w.settle();
  EXPECT_TRUE(dismissed->done);
  // The support user is looked up after the confirmation, so leaving the dialog must cost no
  // request at all.
  EXPECT_TRUE(standIn.requests(0, "getSupportUser").empty());

  auto asked = start(askQuestion(w.home, *w.container));
  w.settle();
  w.press("confirm");
  EXPECT_TRUE(asked->done);
  EXPECT_EQ(standIn.requests(0, "getSupportUser").size(), 1u);
  EXPECT_EQ(standIn.lastRequest("createPrivateChat")->request["user_id"], 42);
  EXPECT_EQ(w.parts.navigator->depth(), 1);
  EXPECT_TRUE(w.parts.navigator->top()->objectName().startsWith("chat_42"))
      << w.parts.navigator->top()->objectName().toStdString();
}

TEST(Shortcuts, AnUnknownUsernameShowsTheErrorAndOpensNothing) {
  ServiceWindow w;
  auto& standIn = ServiceWindow::standIn();
  // Each rule is tied to one username, so both can be in place from the start without the failure
  // reaching the second call.
  standIn.on("searchPublicChat").where({{"username", "nobody"}}).fail(400, "USERNAME_NOT_OCCUPIED");
  standIn.on("searchPublicChat")
      .where({{"username", "PremiumBot"}})
      .answer(si::chat({.id = 9, .type = si::chatTypePrivate(9), .title = "Premium Bot"}));
  auto missing = start(openUsername(w.home, *w.container, QStringLiteral("nobody")));
  w.settle();
  EXPECT_TRUE(missing->done);
  // A depth of 0 means that nothing lies above the home screen.
  EXPECT_EQ(w.parts.navigator->depth(), 0);
  EXPECT_FALSE(w.toast().isEmpty());

  auto found = start(openUsername(w.home, *w.container, QStringLiteral("PremiumBot")));
  w.settle();
  EXPECT_TRUE(found->done);
  ASSERT_EQ(w.parts.navigator->depth(), 1);
  EXPECT_TRUE(w.parts.navigator->top()->objectName().startsWith("chat_9"));
}

// ---- pictures -------------------------------------------------------------------------------

TEST(ServicePictures, TermsLoginAndCollectibleDialogsInEveryLanguageThemeAndWidth) {
  // Forty numbered sentences, enough to overflow the dialog at both sizes below, so that the
  // scroll bar has somewhere to go.
  std::string longText;
  for (int i = 1; i <= 40; ++i)
    longText += std::to_string(i) + ". Be kind to other members and respect their privacy. ";
  // Three languages, two themes and two sizes make 12 windows, with three pictures from each. The
  // language, theme and size go into the picture's name, so no picture overwrites another.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(360, 760), QSize(1200, 800)}) {
        ServiceWindow w(language, dark, size);
        auto& standIn = ServiceWindow::standIn();
        const auto update = std::static_pointer_cast<const td_api::UpdateTermsOfService>(
            td_api::ConvertExtensions::toTdObject(termsUpdate("t1", 18, false, longText)));
        auto terms = start(showTermsOfService(w.home, w.account, update));
        w.settle();
        ASSERT_NE(w.dialog(), nullptr);
        auto* scroll = w.inDialog<QScrollArea>("terms_scroll");
        ASSERT_NE(scroll, nullptr);
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "long terms scroll";
        // The long text must wrap inside the dialog instead of pushing its right edge out of the
        // window; the narrow size is the harder one.
        EXPECT_LE(w.dialog()->geometry().right(), size.width());
        renderPng(w.window.get(), size, pictureName("services", "terms", language, dark, size));
        w.press("later");
        EXPECT_TRUE(terms->done);

        // The domain is long and has few places to break, which tries the login dialog's width in
        // the same way.
        standIn.on("getExternalLinkInfo")
            .answer({{"@type", "loginUrlInfoRequestConfirmation"},
                     {"url", "https://x.example/"},
                     {"domain", "accounts.very-long-subdomain-of-a-shop.example-marketplace.com"},
                     {"bot_user_id", kBotId},
                     {"request_write_access", true}});
        auto login = start(openExternalLoginLink(w.home, w.account, QStringLiteral("https://x.example/")));
        w.settle();
        ASSERT_NE(w.dialog(), nullptr);
        EXPECT_LE(w.dialog()->geometry().right(), size.width());
        renderPng(w.window.get(), size, pictureName("services", "login", language, dark, size));
        w.press("cancel");
        EXPECT_TRUE(login->done);

        auto info = std::make_shared<const td_api::CollectibleItemInfo>(1'765'800'000, "USD", 150000, "TON",
                                                                        1'500'000'000, "https://m.example/u/club");
        auto collectible = start(showCollectibleInfoDialog(w.home, info, QStringLiteral("@club")));
        w.settle();
        ASSERT_NE(w.dialog(), nullptr);
        renderPng(w.window.get(), size, pictureName("services", "collectible", language, dark, size));
        w.press("ok");
        EXPECT_TRUE(collectible->done);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
