#pragma once

// The gift screens on a signed-in stand-in account (the user 1 "Anvar", the contacts Ann (10) and
// Bobur (11), the channel "News" (-100500)), in a window as the root view builds one: the home's
// and the gift destinations registered, the contact picker answered by the test, link opening
// recorded instead of handed to the desktop.

#include "app/features/gifts/gift_destinations.h"
#include "app/features/home/home_destinations.h"
#include "app/routes/contacts.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/widget_search.h"
#include "fixtures/gift_fixture.h"
#include "support/screen_window.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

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
  return {{"@type", "availableGift"},
          {"gift", std::move(gift)},
          {"resale_count", 0},
          {"min_resale_star_count", 0},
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

struct GiftsWindow : ScreenWindow {
  static constexpr std::int64_t kAnn = 10;
  static constexpr std::int64_t kBobur = 11;
  static constexpr std::int64_t kChannel = -100500;

  // The user the contact picker answers with; nothing: the picker is closed without a choice.
  std::shared_ptr<const td_api::User> picked;
  int pickerOpened = 0;

  // `script` answers the account's requests; it runs before the window is made.
  explicit GiftsWindow(GiftsWindowOptions options = {}, std::function<void(si::TdStandIn&)> script = {})
      : ScreenWindow(screenOptions(*this, options, std::move(script))) {}

  // The keys the sheet on top offers, in order.
  std::vector<QString> sheetKeys() const {
    std::vector<QString> keys;
    if (QWidget* top = topModal()) {
      for (auto* row : widgetsOfType<SheetOptionRow>(top)) keys.push_back(row->objectName());
    }
    return keys;
  }
  void choose(const QString& key) {
    QWidget* top = topModal();
    ASSERT_NE(top, nullptr);
    auto* row = widgetOfType<SheetOptionRow>(top, key);
    ASSERT_NE(row, nullptr) << key.toStdString();
    row->click();
    settle();
  }
  template <RouteType Route>
  QWidget* openNamed(Route route) {
    return open(std::move(route));
  }

 private:
  // The picker's answer is read when it opens, long after the window is made.
  static ScreenWindowOptions screenOptions(GiftsWindow& self, const GiftsWindowOptions& options,
                                           std::function<void(si::TdStandIn&)> script) {
    ScreenWindowOptions out;
    out.language = options.language;
    out.dark = options.dark;
    out.size = options.size;
    out.settleRounds = 6;
    out.account.me = si::user({.id = kMe, .firstName = "Anvar", .online = true});
    out.account.users = {si::user({.id = kAnn, .firstName = "Ann", .isContact = true}),
                         si::user({.id = kBobur, .firstName = "Bobur", .lastName = "Karimov", .isContact = true})};
    out.account.chats = {
        si::chat({.id = kChannel, .type = si::chatTypeSupergroup(500, true), .title = "News", .order = 5})};
    out.script = std::move(script);
    out.destinations = [&self](DestinationTable& table) {
      addHomeDestinations(table);
      addGiftDestinations(table);
      table.add<routes::contacts::PickOne>(
          [&self](RouteRequest<routes::contacts::PickOne>) -> QCoro::Task<std::optional<TelegramAccount::UserPtr>> {
            ++self.pickerOpened;
            if (!self.picked) co_return std::nullopt;
            // A copy: QCoro moves from what a coroutine returns when its type differs.
            TelegramAccount::UserPtr picked = self.picked;
            co_return picked;
          });
    };
    return out;
  }
};

}  // namespace norvel::testing
