#pragma once

// The boost, revenue and affiliate screens on a signed-in stand-in account (the user 1 "Anvar",
// Ann (10), Bobur (11), the bot "ShopBot" (20), the channel "News" (-100500, supergroup 500) and
// the group "Club" (-100600, supergroup 600), both owned by the account), with the boost
// destinations registered and shares recorded instead of offered to the desktop.

#include "app/core/tdlib/td_client.h"
#include "app/features/boosts/boost_destinations.h"
#include "app/features/home/home_destinations.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/system_handoff.h"
#include "support/screen_window.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <functional>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;

struct RecordingShare final : ShareService {
  std::vector<QString> texts;
  void shareText(QWidget*, const QString& text) override { texts.push_back(text); }
  void shareFile(QWidget*, const QString&) override {}
};

struct BoostsWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 860};
};

struct BoostsWindow : ScreenWindow {
  static constexpr std::int64_t kAnn = 10;
  static constexpr std::int64_t kBobur = 11;
  static constexpr std::int64_t kBot = 20;
  static constexpr std::int64_t kChannel = -100500;
  static constexpr std::int64_t kChannelSupergroup = 500;
  static constexpr std::int64_t kGroup = -100600;
  static constexpr std::int64_t kGroupSupergroup = 600;

  RecordingShare share;

  explicit BoostsWindow(std::function<void(si::TdStandIn&)> script = {}, BoostsWindowOptions options = {})
      : ScreenWindow(screenOptions(options, std::move(script))) {
    for (const auto& [id, channel] : {std::pair{kChannelSupergroup, true}, std::pair{kGroupSupergroup, false}}) {
      test::StandInAccounts::apply(*account,
                                   Json{{"@type", "updateSupergroup"},
                                        {"supergroup",
                                         {{"@type", "supergroup"},
                                          {"id", id},
                                          {"status", {{"@type", "chatMemberStatusCreator"}, {"is_member", true}}},
                                          {"member_count", 10},
                                          {"is_channel", channel}}}});
    }
    scope->services().handoff.share = &share;
    settle();
  }

  // The text field of the prompt on top; null when none is open.
  QLineEdit* promptField() const {
    QWidget* top = topModal();
    return top != nullptr ? top->findChild<QLineEdit*>(QStringLiteral("field")) : nullptr;
  }
  // The view named `name` on top: the sheet or dialog itself, or one inside it.
  QWidget* onTop(const QString& name) const {
    QWidget* top = topModal();
    if (top == nullptr) return nullptr;
    if (top->objectName() == name) return top;
    return top->findChild<QWidget*>(name);
  }
  std::int64_t now() const { return td.clock.wallMs() / 1000; }
  // Clicks the button or row named `name` in the dialog or sheet on top.
  void click(const QString& name) {
    QWidget* top = topModal();
    ASSERT_NE(top, nullptr) << name.toStdString();
    auto* button = top->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
    settle();
  }

 private:
  static ScreenWindowOptions screenOptions(const BoostsWindowOptions& options,
                                           std::function<void(si::TdStandIn&)> script) {
    ScreenWindowOptions screen;
    screen.language = options.language;
    screen.dark = options.dark;
    screen.size = options.size;
    screen.account.users = {si::user({.id = kAnn, .firstName = "Ann", .isContact = true}),
                            si::user({.id = kBobur, .firstName = "Bobur", .lastName = "Karimov", .isContact = true}),
                            si::user({.id = kBot, .firstName = "ShopBot"})};
    screen.account.chats = {
        si::chat(
            {.id = kChannel, .type = si::chatTypeSupergroup(kChannelSupergroup, true), .title = "News", .order = 5}),
        si::chat({.id = kGroup, .type = si::chatTypeSupergroup(kGroupSupergroup, false), .title = "Club", .order = 4})};
    screen.destinations = [](DestinationTable& table) {
      addHomeDestinations(table);
      addBoostDestinations(table);
    };
    screen.script = std::move(script);
    return screen;
  }
};

// TDLib's error as the notices show it.
inline QString tdError(const char* message) {
  return errorText(Strings(QStringLiteral("en")), std::make_exception_ptr(TdException(400, message, "request")));
}

}  // namespace norvel::testing
