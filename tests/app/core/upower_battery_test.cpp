/*
 * Checks how battery readings are turned into a presence, a percentage and a charging flag, and
 * how changes reach followers. A UPower double and the client sit on separate connections to a
 * private bus, so readings and change signals really travel over D-Bus and need the event loop to
 * run. The last test skips the bus and feeds property maps straight to the conversion.
 */
#include "app/core/upower_battery.h"

#include "support/await_task.h"
#include "support/private_bus.h"
#include "support/upower_double.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace norvel {
namespace {

using test::UPowerDouble;

// UPower on a private bus and a client connection to it.
struct UPowerBus {
  // Declared first so that it is destroyed last, after the double and the client connection that
  // use it.
  test::PrivateBus bus;
  // Held by pointer so that a test can drop it and take UPower off a bus that keeps running.
  std::unique_ptr<UPowerDouble> upower;
  QDBusConnection client{QString()};

  UPowerBus() {
    // Without a bus the double is never made and ready() stays false, which is why the tests
    // assert ready() before touching upower.
    if (bus.address().isEmpty()) return;
    upower = std::make_unique<UPowerDouble>(bus.connect(QStringLiteral("upower")));
    client = bus.connect(QStringLiteral("client"));
  }
  bool ready() const { return upower && upower->registered() && client.isConnected(); }
};

BatteryStatus battery(int percent, bool charging) { return BatteryStatus{true, percent, charging}; }

TEST(UPowerBattery, ReadsTheDisplayDeviceAndFollowsItsChanges) {
  UPowerBus b;
  ASSERT_TRUE(b.ready());
  b.upower->setBattery(42.6, UPowerDouble::kDischarging, false);
  UPowerBattery watch(b.client);
  // 42.6 rounds to the nearest whole percent, 43.
  EXPECT_EQ(test::awaitTask(watch.read()), battery(43, false));

  std::vector<BatteryStatus> first;
  std::vector<BatteryStatus> second;
  auto firstHandle = watch.follow([&](const BatteryStatus& s) { first.push_back(s); });
  auto secondHandle = watch.follow([&](const BatteryStatus& s) { second.push_back(s); });
  // Reported as announced, without asking again.
  b.upower->setBattery(12, UPowerDouble::kDischarging);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !first.empty(); }, 5000));
  EXPECT_EQ(first.back(), battery(12, false));
  // Plugged in: charging, then full.
  b.upower->setBattery(12, UPowerDouble::kCharging);
  // The percentage stays at 12, so a change of state alone must be reported, and the exact count
  // means once per change.
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.size() == 2u; }, 5000));
  EXPECT_EQ(first.back(), battery(12, true));
  // Named without values: the device is read again.
  b.upower->setBattery(100, UPowerDouble::kFullyCharged, false);
  b.upower->invalidateAll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.size() == 3u; }, 5000));
  EXPECT_EQ(first.back(), battery(100, true));
  EXPECT_EQ(second, first);

  // A dropped handle hears nothing more; the other still does.
  firstHandle.reset();
  b.upower->setBattery(64, UPowerDouble::kDischarging);
  // Four is the three earlier reports plus this one. Waiting for the follower that remains shows
  // the change has arrived, so the unchanged count of the other is not just an early look.
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.size() == 4u; }, 5000));
  EXPECT_EQ(second.back(), battery(64, false));
  EXPECT_EQ(first.size(), 3u);
}

TEST(UPowerBattery, WithoutABatteryOrWithoutUPowerThereIsNone) {
  UPowerBus b;
  ASSERT_TRUE(b.ready());
  // A desktop: UPower's display device is there and says no battery.
  b.upower->setNoBattery();
  EXPECT_EQ(test::awaitTask(UPowerBattery(b.client).read()), BatteryStatus{});
  // No UPower on the bus, and no bus at all.
  b.upower.reset();
  EXPECT_EQ(test::awaitTask(UPowerBattery(b.client).read()), BatteryStatus{});
  EXPECT_EQ(test::awaitTask(UPowerBattery(QDBusConnection(QStringLiteral("no such bus"))).read()), BatteryStatus{});
}

// Types 2 and 3 count as a battery, and states 1, 4 and 5 as charging, so a full battery or one
// waiting to charge does too. The percentage is held to 0 to 100: 101.4 gives 100, and NaN gives
// 0.
TEST(UPowerBattery, TheStatusThePropertiesDescribe) {
  struct Case {
    const char* what;
    bool present;
    uint type;
    double percentage;
    uint state;
    BatteryStatus status;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"discharging", true, 2, 30, 2, battery(30, false)},
      {"charging", true, 2, 30, 1, battery(30, true)},
      {"full", true, 2, 100, 4, battery(100, true)},
      {"waiting to charge", true, 2, 95, 5, battery(95, true)},
      {"waiting to discharge", true, 2, 95, 6, battery(95, false)},
      {"empty", true, 2, 0, 3, battery(0, false)},
      {"state unknown", true, 2, 50, 0, battery(50, false)},
      {"an uninterruptible supply", true, 3, 70, 2, battery(70, false)},
      {"mains power only", true, 1, 0, 0, BatteryStatus{}},
      {"a kind unknown", true, 0, 50, 2, BatteryStatus{}},
      {"not present", false, 2, 50, 2, BatteryStatus{}},
      {"above a hundred", true, 2, 101.4, 2, battery(100, false)},
      {"no number", true, 2, nan, 2, battery(0, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QVariantMap properties{{QStringLiteral("IsPresent"), c.present},
                                 {QStringLiteral("Type"), c.type},
                                 {QStringLiteral("Percentage"), c.percentage},
                                 {QStringLiteral("State"), c.state}};
    EXPECT_EQ(UPowerBattery::statusOf(properties), c.status);
  }
  // With no properties at all there is no battery, the same answer as when UPower is absent.
  EXPECT_EQ(UPowerBattery::statusOf({}), BatteryStatus{});
}

}  // namespace
}  // namespace norvel
