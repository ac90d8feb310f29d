#pragma once

#include "app/core/secure_store.h"
#include "app/features/home/home_destinations.h"
#include "app/features/settings/privacy_destinations.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/contacts.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/providers.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/settings_row.h"
#include "support/screen_window.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A window as the root view builds one, on a signed-in stand-in account, with the program's
// settings and privacy destinations, each wrapped so that a test sees what a tap opened; a
// destination can be replaced by a test (a picker that answers at once, say).
namespace norvel::testing {

namespace si = stand_in;
using test::StandInAccounts;

struct PrivacyWindowOptions {
  const char* language = "en";
  bool dark = false;
  bool premium = false;
  QSize size = QSize(420, 860);
  std::vector<si::Json> users;
  std::vector<si::Json> chats;
};

struct PrivacyWindow : ScreenWindow {
  // What the pickers give when a test opens them; none: they are left.
  std::function<std::optional<std::vector<std::int64_t>>()> pickMany;
  std::function<std::optional<std::shared_ptr<const td_api::User>>()> pickOne;

  // `script` is called with the stand-in before the account starts, to answer its requests.
  explicit PrivacyWindow(PrivacyWindowOptions options = {}, std::function<void(si::TdStandIn&)> script = {})
      : ScreenWindow(screenOptions(*this, std::move(options), std::move(script))) {}

  // Opens `route` as a tap would and returns the page on top.
  template <RouteType Route>
  QWidget* open(Route route) {
    return ScreenWindow::open(std::move(route));
  }
  static int sent(const std::string& type) { return static_cast<int>(standIn().requests(0, type).size()); }
  void tap(QWidget* widget) { ScreenWindow::tap(widget); }
  // The button of the dialog or sheet on top whose text is `text`.
  QAbstractButton* dialogButton(const QString& text) const {
    if (!navigator->topIsModal()) return nullptr;
    for (auto* b : navigator->top()->findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  void dismissDialog() { dismiss(); }

 private:
  static ScreenWindowOptions screenOptions(PrivacyWindow& self, PrivacyWindowOptions options,
                                           std::function<void(si::TdStandIn&)> script) {
    ScreenWindowOptions out;
    out.language = options.language;
    out.dark = options.dark;
    out.size = options.size;
    out.settleRounds = 1;
    out.account.me =
        si::user({.id = kMe, .firstName = "Anvar", .phoneNumber = "998901234567", .isPremium = options.premium});
    out.account.users = std::move(options.users);
    out.account.chats = std::move(options.chats);
    out.beforeStart = std::move(script);
    out.destinations = [&self](DestinationTable& table) {
      addHomeDestinations(table);
      addSettingsDestinations(table);
      addPrivacyDestinations(table);
      // Pickers a test answers without a page.
      table.add<routes::contacts::PickMany>(
          [&self](RouteRequest<routes::contacts::PickMany> request)
              -> QCoro::Task<std::optional<std::vector<std::int64_t>>> {
            self.opened.note(request.route);
            if (!self.pickMany) co_return std::nullopt;
            co_return self.pickMany();
          });
      table.add<routes::contacts::PickOne>(
          [&self](RouteRequest<routes::contacts::PickOne> request)
              -> QCoro::Task<std::optional<std::shared_ptr<const td_api::User>>> {
            self.opened.note(request.route);
            if (!self.pickOne) co_return std::nullopt;
            co_return self.pickOne();
          });
    };
    out.provide = [](ScreenWindow&, std::vector<Override>& overrides) {
      overrides.push_back(
          secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(std::make_shared<MemorySecureStore>())));
    };
    return out;
  }
};

// Answers every request of `types` with ok.
inline void answerOk(si::TdStandIn& standIn, std::initializer_list<const char*> types) {
  for (const char* type : types) standIn.on(type).answer(si::ok());
}

}  // namespace norvel::testing
