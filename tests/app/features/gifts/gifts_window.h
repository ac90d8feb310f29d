#pragma once

// The gift screens on a signed-in stand-in account (the user 1 "Anvar", the contacts Ann (10) and
// Bobur (11), the channel "News" (-100500)), in a window as the root view builds one: the home's
// and the gift destinations registered, the contact picker answered by the test, link opening
// recorded instead of handed to the desktop.

#include "app/core/async/task_helpers.h"
#include "app/features/gifts/gift_destinations.h"
#include "app/features/home/home_destinations.h"
#include "app/features/stickers/sheet_option_row.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/widget_fixture.h"
#include "fixtures/gift_fixture.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace norvel::testing {

namespace si = stand_in;
namespace gj = fixtures::gift_json;
using si::Json;

// The catalogue's entry of `gift` and the catalogue of such entries.
inline Json availableGift(Json gift) {
  return {{"@type", "availableGift"}, {"gift", std::move(gift)}, {"resale_count", 0}, {"min_resale_star_count", 0},
          {"title", ""}};
}
inline Json catalogue(std::vector<Json> gifts) {
  Json list = Json::array();
  for (Json& gift : gifts) list.push_back(availableGift(std::move(gift)));
  return {{"@type", "availableGifts"}, {"gifts", list}};
}

struct GiftsWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 860};
};

struct GiftsWindow {
  static constexpr std::int64_t kMe = 1;
  static constexpr std::int64_t kAnn = 10;
  static constexpr std::int64_t kBobur = 11;
  static constexpr std::int64_t kChannel = -100500;

  test::StandInAccounts td;
  QTemporaryDir prefs;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  // The user the contact picker answers with; nothing: the picker is closed without a choice.
  std::shared_ptr<const td_api::User> picked;
  int pickerOpened = 0;
  std::vector<QUrl> launched;

  // `script` answers the account's requests; it runs before the account starts.
  explicit GiftsWindow(GiftsWindowOptions options = {}, const std::function<void(si::TdStandIn&)>& script = {}) {
    si::ScriptedAccount scripted;
    scripted.me = si::user({.id = kMe, .firstName = "Anvar", .online = true});
    scripted.users = {si::user({.id = kAnn, .firstName = "Ann", .isContact = true}),
                      si::user({.id = kBobur, .firstName = "Bobur", .lastName = "Karimov", .isContact = true})};
    scripted.chats = {si::chat({.id = kChannel, .type = si::chatTypeSupergroup(500, true), .title = "News", .order = 5})};
    account = td.startSignedIn(scripted);
    for (const Json& chat : scripted.chats) test::StandInAccounts::apply(*account, si::updateNewChat(chat));
    if (script) script(standIn());
    auto table = std::make_shared<DestinationTable>();
    addHomeDestinations(*table);
    addGiftDestinations(*table);
    Destination pick;
    pick.run = [this](DestinationRequest) -> QCoro::Task<std::optional<std::any>> {
      ++pickerOpened;
      if (!picked) co_return std::nullopt;
      co_return std::any(picked);
    };
    table->add(QStringLiteral("contacts.pick_one"), pick);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account),
        sharedPreferencesProvider.overrideWithValue(Preferences::open(prefs.filePath("prefs.json"))),
        clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
    const DressedWindow dressed =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = dressed.scope;
    navigator = dressed.navigator;
    snacks = dressed.snacks;
    scope->services().handoff.launch = [this](const QUrl& url) {
      launched.push_back(url);
      return true;
    };
    settle();
  }
  ~GiftsWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  void settle() {
    for (int i = 0; i < 6; ++i) {
      test::StandInAccounts::settle();
      spinEvents();
    }
  }
  template <typename Page>
  Page* push(Page* page) {
    spawn([](Navigator* n, QWidget* p) -> QCoro::Task<void> {
      auto pushing = n->push<bool>(p);
      co_await pushing;
    }(navigator, page), "open the page");
    settle();
    return page;
  }
  QWidget* openNamed(const QString& name) {
    spawn([](QWidget* from, QString n) -> QCoro::Task<void> {
      auto opening = openDestination(from, n);
      co_await opening;
    }(navigator, name), "open a destination");
    settle();
    return navigator->top();
  }
  // Starts a flow of the screen and lets it run up to its first dialog.
  void run(QCoro::Task<void>&& task) {
    spawn(std::move(task), "a test flow");
    settle();
  }
  QWidget* topModal() const { return navigator->topIsModal() ? navigator->top() : nullptr; }
  // The keys the sheet on top offers, in order.
  std::vector<QString> sheetKeys() const {
    std::vector<QString> keys;
    if (QWidget* top = topModal()) {
      for (auto* row : top->findChildren<SheetOptionRow*>()) keys.push_back(row->objectName());
    }
    return keys;
  }
  void choose(const QString& key) {
    QWidget* top = topModal();
    ASSERT_NE(top, nullptr);
    auto* row = top->findChild<SheetOptionRow*>(key);
    ASSERT_NE(row, nullptr) << key.toStdString();
    row->click();
    settle();
  }
  // The confirm or cancel button of the dialog on top.
  void answerDialog(bool yes) {
    QWidget* dialog = topModal();
    ASSERT_NE(dialog, nullptr);
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    (yes ? buttons.last() : buttons.first())->click();
    settle();
  }
  // The message of the dialog on top: its labels' texts joined.
  QString dialogText() const {
    QString text;
    if (QWidget* dialog = topModal()) {
      for (auto* label : dialog->findChildren<QLabel*>()) text += label->text() + QLatin1Char('\n');
    }
    return text;
  }
  // Types `text` into the prompt on top and presses "ok".
  void answerPrompt(const QString& text) {
    QWidget* dialog = topModal();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    field->setText(text);
    answerDialog(true);
  }
  void dismiss() {
    ASSERT_TRUE(navigator->topIsModal());
    navigator->removeRoute(navigator->top());
    settle();
  }
  QString toast() {
    td.clock.advance(std::chrono::milliseconds(400));
    settle();
    return snacks->currentText();
  }
  static QString t(QStringView key, const Strings::Params& params = {}) { return Strings(QStringLiteral("en")).t(key, params); }
  static si::TdStandIn& standIn() { return test::StandInAccounts::standIn(); }
  std::size_t sent(const std::string& type) const { return standIn().requests(0, type).size(); }
  Json last(const std::string& type) const {
    const auto request = standIn().lastRequest(type);
    return request ? request->request : Json();
  }
};

}  // namespace norvel::testing
