#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace norvel {

// The device status queries: unknown on this desktop, so both complete at once with nothing;
// the account then reports no network type and the battery level holder stays empty.
struct KeepAliveService {
  static QCoro::Task<std::optional<QString>> networkType();
  static QCoro::Task<std::optional<int>> batteryLevel();
};

}  // namespace norvel
