#include "app/features/settings/settings_destinations.h"

#include "app/features/lock/lock_fixture.h"
#include "app/features/settings/file_guard_screen.h"
#include "app/features/settings/link_safety_screen.h"
#include "app/features/settings/passcode_settings_screen.h"
#include "app/routes/settings.h"
#include "app/widgets/destinations.h"

#include <gtest/gtest.h>

#include <functional>

namespace norvel::testing {
namespace {

TEST(SettingsDestinations, EachProtectionPageOpensByItsName) {
  struct Case {
    const char* name;
    std::function<bool(QWidget*)> isPage;
  };
  const Case cases[] = {
      {routes::settings::Passcode::kName, [](QWidget* w) { return dynamic_cast<PasscodeSettingsScreen*>(w) != nullptr; }},
      {routes::settings::FileGuard::kName, [](QWidget* w) { return dynamic_cast<FileGuardScreen*>(w) != nullptr; }},
      {routes::settings::LinkSafety::kName, [](QWidget* w) { return dynamic_cast<LinkSafetyScreen*>(w) != nullptr; }},
  };
  auto table = std::make_shared<DestinationTable>();
  addSettingsDestinations(*table);
  for (const Case& c : cases) {
    LockWindow w;
    const Destination* destination = table->find(QString::fromLatin1(c.name));
    ASSERT_NE(destination, nullptr) << c.name;
    EXPECT_FALSE(destination->modal) << c.name;
    std::unique_ptr<QWidget> page(destination->build(DestinationRequest{*w.container, w.home, {}}));
    ASSERT_NE(page, nullptr) << c.name;
    EXPECT_TRUE(c.isPage(page.get())) << c.name;
  }
}

}  // namespace
}  // namespace norvel::testing
