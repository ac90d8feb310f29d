#include "app/core/upower_battery.h"
#include "app/features/settings/power_saving_screen.h"
#include "app/routes/settings.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/settings_row.h"
#include "settings/appearance_window.h"
#include "support/private_bus.h"
#include "support/upower_double.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using test::UPowerDouble;

// The power saving page over UPower on a private bus, as the program reads the battery: a
// percentage level turns power saving on when the laptop's charge falls to it, off again when
// the charger is plugged in, and a machine without a battery says so under the slider.
struct BatteryPage {
  test::PrivateBus bus;
  std::unique_ptr<UPowerDouble> upower;
  std::unique_ptr<AppearanceWindow> w;
  PowerSavingScreen* page = nullptr;

  explicit BatteryPage(std::function<void(UPowerDouble&)> before) {
    if (bus.address().isEmpty()) return;
    upower = std::make_unique<UPowerDouble>(bus.connect(QStringLiteral("upower")));
    before(*upower);
    AppearanceWindowOptions options;
    options.overrides.push_back(
        batterySourceProvider.overrideWithValue(upowerBatterySource(bus.connect(QStringLiteral("client")))));
    w = std::make_unique<AppearanceWindow>(options);
    w->notifier().setPowerSaveLevel(15);
    page = w->open<PowerSavingScreen>(routes::settings::PowerSaving{});
  }
  QString badge() const { return page->badge()->text(); }
  bool saving() const { return badge() == Strings(QStringLiteral("en")).t(u"power_badge_on").toUpper(); }
  bool switchesEnabled() const { return page->row(QStringLiteral("power_videos"))->isEnabled(); }
};

TEST(PowerSavingBattery, ALaptopSavesPowerWhenItsBatteryFallsToTheLevel) {
  BatteryPage p([](UPowerDouble& upower) { upower.setBattery(40, UPowerDouble::kDischarging, false); });
  ASSERT_TRUE(p.upower && p.upower->registered());
  ASSERT_NE(p.page, nullptr);
  const Strings en(QStringLiteral("en"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.w->container->read(batteryProvider).hasValue() &&
                                          p.w->container->read(batteryProvider).value().has_value(); },
                              5000));
  EXPECT_FALSE(p.saving());
  EXPECT_TRUE(p.switchesEnabled());
  EXPECT_EQ(p.page->hintText(), en.t(u"power_hint_level", {{QStringLiteral("n"), QStringLiteral("15")}}));

  // UPower announces the fall; the page follows without waiting for the next minute.
  p.upower->setBattery(14, UPowerDouble::kDischarging);
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.saving(); }, 5000));
  EXPECT_FALSE(p.switchesEnabled());
  EXPECT_FALSE(p.w->container->read(motionProvider).videos);

  // The charger goes in: the same charge saves nothing any more.
  p.upower->setBattery(14, UPowerDouble::kCharging);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p.saving(); }, 5000));
  EXPECT_TRUE(p.switchesEnabled());
  EXPECT_TRUE(p.w->container->read(motionProvider).videos);
}

TEST(PowerSavingBattery, WithoutABatteryTheHintSaysSo) {
  BatteryPage p([](UPowerDouble& upower) { upower.setNoBattery(); });
  ASSERT_TRUE(p.upower && p.upower->registered());
  ASSERT_NE(p.page, nullptr);
  const Strings en(QStringLiteral("en"));
  const QString expected = en.t(u"power_hint_level", {{QStringLiteral("n"), QStringLiteral("15")}}) +
                           QLatin1Char(' ') + en.t(u"power_hint_no_battery");
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.page->hintText() == expected; }, 5000)) << p.page->hintText().toStdString();
  EXPECT_FALSE(p.saving());
  // "Always" still saves, and its hint needs no battery.
  p.page->slider()->setValue(6);
  p.w->settle();
  EXPECT_TRUE(p.saving());
  EXPECT_EQ(p.page->hintText(), en.t(u"power_hint_on"));
}

}  // namespace
}  // namespace norvel::testing
