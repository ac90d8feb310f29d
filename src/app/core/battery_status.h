#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace norvel {

// What the machine says of its battery.
struct BatteryStatus {
  // A battery (or an uninterruptible power supply) that reports its charge; false on a machine
  // without one and wherever nobody reports one.
  bool present = false;
  // The charge in percent, 0 to 100; 0 without a battery.
  int percent = 0;
  // On external power: charging, full, or waiting to charge.
  bool charging = false;
  friend bool operator==(const BatteryStatus&, const BatteryStatus&) = default;
};

// Where the battery's status comes from. `read` asks it now: nothing where the platform has no
// way to ask at all. `follow`, when set, reports each change the system announces until the
// handle it gave is dropped. Both are called on the UI thread and report there.
struct BatterySource {
  std::function<QCoro::Task<std::optional<BatteryStatus>>()> read;
  std::function<std::shared_ptr<void>(std::function<void(const BatteryStatus&)>)> follow;
};

}  // namespace norvel
