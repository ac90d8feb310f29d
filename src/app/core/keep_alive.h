#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace norvel {

// The device's network type: unknown on this desktop, so the query completes at once with
// nothing and the account reports no network type. (The battery is UPower's: upower_battery.h.)
struct KeepAliveService {
  static QCoro::Task<std::optional<QString>> networkType();
};

}  // namespace norvel
