#pragma once

// A window as the root view builds one, on a signed-in premium account whose business tools the
// stand-in keeps (fixtures::BusinessFixture), for the business pages' tests and pictures.

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/business_tools/business_hours_screen.h"
#include "app/l10n/strings.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_fixture.h"
#include "fixtures/business_fixture.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace norvel::testing {

namespace si = stand_in;
using test::StandInAccounts;

inline constexpr std::int64_t kMe = 1;
inline constexpr std::int64_t kBot = 50;
inline constexpr std::int64_t kCustomer = 7;
inline constexpr std::int64_t kManagedChat = 7;

struct BusinessWindowOptions {
  const char* language = "en";
  bool dark = false;
  bool withBusiness = true;
  bool withBot = true;
  bool premium = true;
  DeviceZone zone{"Asia/Tashkent", 18000};
  QSize size{420, 760};
};

inline QCoro::Task<void> pushedPage(Navigator* navigator, QWidget* page) {
  auto pushing = navigator->push<bool>(page);
  co_await pushing;
}

struct BusinessWindow {
  StandInAccounts td;
  std::unique_ptr<fixtures::BusinessFixture> business;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  DeviceZone zone;

  explicit BusinessWindow(BusinessWindowOptions options = {}) : zone(options.zone) {
    business = std::make_unique<fixtures::BusinessFixture>(fixtures::BusinessFixtureOptions{
        .me = kMe, .bot = options.withBot ? kBot : 0, .managedChat = kManagedChat,
        .withBusiness = options.withBusiness});
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe, .firstName = "Nodira", .lastName = "Karimova", .online = true,
                         .isPremium = options.premium});
    // The bot's user is known to the account whether or not it is connected.
    script.users = {si::user({.id = kBot, .firstName = "Shop Helper", .username = "shop_helper_bot", .isBot = true}),
                    si::user({.id = kCustomer, .firstName = "Dilshod", .lastName = "Rahimov", .username = "dilshod"}),
                    si::user({.id = 8, .firstName = "Aziza", .username = "aziza_shop"})};
    script.chats = {business->managedChat(kCustomer),
                    si::chat({.id = kBot, .type = si::chatTypePrivate(kBot), .title = "Shop Helper"}),
                    si::chat({.id = 8, .type = si::chatTypePrivate(8), .title = "Aziza"})};
    account = td.startSignedIn(script);
    business->install(StandInAccounts::standIn());
    // Later rules win: the names the network knows after the one for every other name.
    StandInAccounts::standIn().on("searchPublicChat").fail(400, "USERNAME_NOT_OCCUPIED");
    StandInAccounts::standIn().on("searchPublicChat").where({{"username", "shop_helper_bot"}}).answer(script.chats[1]);
    StandInAccounts::standIn().on("searchPublicChat").where({{"username", "aziza_shop"}}).answer(script.chats[2]);
    // The chats as the account has them after the chat list loaded.
    for (const si::Json& chat : script.chats) StandInAccounts::apply(*account, si::updateNewChat(chat));
    const DeviceZone fixed = zone;
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account),
        deviceZoneProvider.overrideWithValue(std::function<DeviceZone()>([fixed] { return fixed; }))});
    scope = new AppScope(window.get(), *container, td.clock);
    const Theme theme = buildTheme(options.dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {},
                                   false);
    applyTheme(theme, window.get());
    scope->setTheme(theme);
    scope->setStrings(Strings(QString::fromLatin1(options.language)));
    navigator = new Navigator;
    navigator->setHome(new QWidget);
    scope->setRootNavigator(navigator);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    window->resize(options.size);
    window->show();
    settle();
  }
  ~BusinessWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  // Pushes `page` (made for this window's navigator) and lets it load.
  template <typename Page>
  Page* open(Page* page) {
    spawn(pushedPage(navigator, page), "open the page");
    settle();
    return page;
  }
  // The shortcuts of the account's cache, as the business home's first request fills it.
  void loadShortcuts() {
    auto loading = [](std::shared_ptr<TelegramAccount> a) -> QCoro::Task<void> {
      auto sending = a->send(td_api::LoadQuickReplyShortcuts());
      co_await sending;
    };
    spawn(loading(account), "load shortcuts");
    settle();
  }

  void settle() {
    for (int i = 0; i < 3; ++i) {
      StandInAccounts::settle();
      spinEvents();
    }
  }
  // The newest shown dialog card of the window's routes, or null.
  DialogCard* dialog() const {
    DialogCard* found = nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      if (auto* card = dynamic_cast<DialogCard*>(widget); card && isStillShown(card) && card->isVisible()) found = card;
    }
    return found;
  }
  // The visible widget of type T named `name`, or null. dynamic_cast: the sheets' rows carry no
  // meta-object of their own.
  template <typename T = QWidget>
  T* shown(const QString& name) const {
    for (QWidget* widget : window->findChildren<QWidget*>(name)) {
      T* typed = dynamic_cast<T*>(widget);
      if (typed != nullptr && widget->isVisible() && isStillShown(widget)) return typed;
    }
    return nullptr;
  }
  // Types into the open prompt and presses "ok".
  void answerPrompt(const QString& text) {
    DialogCard* card = dialog();
    ASSERT_NE(card, nullptr) << "no prompt open";
    if (auto* line = card->findChild<QLineEdit*>(QStringLiteral("field"))) line->setText(text);
    if (auto* lines = card->findChild<QPlainTextEdit*>(QStringLiteral("field"))) lines->setPlainText(text);
    pressButton(card, t(u"ok"));
  }
  QString promptText() const {
    DialogCard* card = dialog();
    if (card == nullptr) return {};
    if (auto* line = card->findChild<QLineEdit*>(QStringLiteral("field"))) return line->text();
    if (auto* lines = card->findChild<QPlainTextEdit*>(QStringLiteral("field"))) return lines->toPlainText();
    return {};
  }
  void pressButton(QWidget* in, const QString& text) {
    for (QPushButton* button : in->findChildren<QPushButton*>()) {
      if (button->text() == text) {
        button->click();
        settle();
        return;
      }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  void confirmDialog() {
    DialogCard* card = dialog();
    ASSERT_NE(card, nullptr) << "no confirmation open";
    card->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    settle();
  }
  void cancelDialog() {
    DialogCard* card = dialog();
    ASSERT_NE(card, nullptr) << "no dialog open";
    pressButton(card, t(u"cancel"));
  }
  // Chooses the row of value `value` in the open bottom sheet.
  void choose(const QString& value) {
    ASSERT_TRUE(navigator->topIsModal()) << "no sheet open";
    auto* row = shown<QAbstractButton>(value);
    ASSERT_NE(row, nullptr) << "no sheet row " << value.toStdString();
    row->click();
    settle();
  }
  void dismiss() {
    navigator->maybePop();
    settle();
  }
  std::vector<si::RecordedRequest> sent(const std::string& type) const {
    return StandInAccounts::standIn().requests(0, type);
  }
  si::Json lastSent(const std::string& type) const {
    const auto all = sent(type);
    return all.empty() ? si::Json() : all.back().request;
  }
  QString t(QStringView key, const Strings::Params& params = {}) const {
    return stringsOf(navigator).t(key, params);
  }
  QString toast() const { return snacks->currentText(); }
  // Lets the shown toast and any waiting behind it run out, so the next one shows at once.
  void clearToasts() {
    for (int i = 0; i < 10 && !snacks->currentText().isEmpty(); ++i) {
      td.clock.advance(std::chrono::seconds(10));
      settle();
    }
  }
  QImage picture(const QString& name) {
    settle();
    return renderPng(window.get(), window->size(), name);
  }
};

}  // namespace norvel::testing
