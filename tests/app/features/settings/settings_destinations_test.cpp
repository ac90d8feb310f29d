/*
 * Checks that the protection pages are reachable through the destination table.
 * addSettingsDestinations fills one table, and each case looks its route up by name, expects a
 * non-modal entry, builds the page from the typed route and tests the widget's class with a
 * dynamic_cast.
 */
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
  using Make = std::function<QWidget*(const DestinationTable&, ProviderContainer&, QWidget*)>;
  struct Case {
    const char* name;
    Make make;
    std::function<bool(QWidget*)> isPage;
  };
  // makePage is called with the concrete route type, so a generic lambda catches that type while
  // it is known and hides it behind the common Make signature. The route is captured by value
  // because the temporary passed in is gone before the call.
  const auto maker = []<typename Route>(Route route) -> Make {
    return [route](const DestinationTable& table, ProviderContainer& container, QWidget* from) {
      return table.makePage(container, from, route);
    };
  };
  const Case cases[] = {
      {routes::settings::Passcode::kName, maker(routes::settings::Passcode{}),
       [](QWidget* w) { return dynamic_cast<PasscodeSettingsScreen*>(w) != nullptr; }},
      {routes::settings::FileGuard::kName, maker(routes::settings::FileGuard{}),
       [](QWidget* w) { return dynamic_cast<FileGuardScreen*>(w) != nullptr; }},
      {routes::settings::LinkSafety::kName, maker(routes::settings::LinkSafety{}),
       [](QWidget* w) { return dynamic_cast<LinkSafetyScreen*>(w) != nullptr; }},
  };
  auto table = std::make_shared<DestinationTable>();
  addSettingsDestinations(*table);
  for (const Case& c : cases) {
    // Declared before `page`, so the page is destroyed before the window and container it was
    // built with.
    LockWindow w;
    const auto* entry = table->find(QString::fromLatin1(c.name));
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_FALSE(entry->modal) << c.name;
    std::unique_ptr<QWidget> page(c.make(*table, *w.container, w.home));
    ASSERT_NE(page, nullptr) << c.name;
    EXPECT_TRUE(c.isPage(page.get())) << c.name;
  }
}

}  // namespace
}  // namespace norvel::testing
