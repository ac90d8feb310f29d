#pragma once

// A window as the root view builds one, on a signed-in premium account whose business tools the
// stand-in keeps (fixtures::BusinessFixture), for the business pages' tests and pictures.

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/business_tools/business_hours_screen.h"
#include "app/l10n/strings.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/widget_fixture.h"
#include "fixtures/business_fixture.h"
#include "support/screen_window.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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

// The business pages on a signed-in premium account (Nodira), with a connected bot, a customer's
// managed chat and a shop account the network knows by username, in a screen window whose device
// zone is fixed.
// The business tools the stand-in keeps; made before the window, whose account starts with them.
struct BusinessToolsHeld {
  explicit BusinessToolsHeld(const BusinessWindowOptions& options)
      : business(std::make_unique<fixtures::BusinessFixture>(
            fixtures::BusinessFixtureOptions{.me = kMe,
                                             .bot = options.withBot ? kBot : 0,
                                             .managedChat = kManagedChat,
                                             .withBusiness = options.withBusiness})) {}
  std::unique_ptr<fixtures::BusinessFixture> business;
};

struct BusinessWindow : BusinessToolsHeld, ScreenWindow {
  DeviceZone zone;

  explicit BusinessWindow(BusinessWindowOptions options = {})
      : BusinessToolsHeld(options), ScreenWindow(screenOptions(options, *business)), zone(options.zone) {}

  // Pushes `page` (made for this window's navigator) and lets it load.
  template <typename Page>
  Page* open(Page* page) {
    return push(page);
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
  // The requests of `type` the account sent, oldest first, and the newest of them.
  std::vector<si::RecordedRequest> sent(const std::string& type) const {
    return StandInAccounts::standIn().requests(0, type);
  }
  si::Json lastSent(const std::string& type) const {
    const auto all = sent(type);
    return all.empty() ? si::Json() : all.back().request;
  }
  // The texts in the window's own language.
  QString t(QStringView key, const Strings::Params& params = {}) const { return stringsOf(navigator).t(key, params); }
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

 private:
  static ScreenWindowOptions screenOptions(const BusinessWindowOptions& options, fixtures::BusinessFixture& fixture) {
    ScreenWindowOptions out;
    out.language = options.language;
    out.dark = options.dark;
    out.size = options.size;
    out.settleRounds = 3;
    out.account.me = si::user(
        {.id = kMe, .firstName = "Nodira", .lastName = "Karimova", .online = true, .isPremium = options.premium});
    // The bot's user is known to the account whether or not it is connected.
    out.account.users = {
        si::user({.id = kBot, .firstName = "Shop Helper", .username = "shop_helper_bot", .isBot = true}),
        si::user({.id = kCustomer, .firstName = "Dilshod", .lastName = "Rahimov", .username = "dilshod"}),
        si::user({.id = 8, .firstName = "Aziza", .username = "aziza_shop"})};
    out.account.chats = {fixture.managedChat(kCustomer),
                         si::chat({.id = kBot, .type = si::chatTypePrivate(kBot), .title = "Shop Helper"}),
                         si::chat({.id = 8, .type = si::chatTypePrivate(8), .title = "Aziza"})};
    fixtures::BusinessFixture* installed = &fixture;
    const si::Json bot = out.account.chats[1];
    const si::Json shop = out.account.chats[2];
    out.script = [installed, bot, shop](si::TdStandIn& standIn) {
      installed->install(standIn);
      // Later rules win: the names the network knows after the one for every other name.
      standIn.on("searchPublicChat").fail(400, "USERNAME_NOT_OCCUPIED");
      standIn.on("searchPublicChat").where({{"username", "shop_helper_bot"}}).answer(bot);
      standIn.on("searchPublicChat").where({{"username", "aziza_shop"}}).answer(shop);
    };
    const DeviceZone fixed = options.zone;
    out.provide = [fixed](ScreenWindow&, std::vector<Override>& overrides) {
      overrides.push_back(deviceZoneProvider.overrideWithValue(std::function<DeviceZone()>([fixed] { return fixed; })));
    };
    return out;
  }
};

}  // namespace norvel::testing
