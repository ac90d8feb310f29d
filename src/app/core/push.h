#pragma once

#include "tdlib_ex/td_object.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace norvel {

// Push registration: the desktop has no push channel, so both calls complete at once without
// effect. Process-wide, UI thread.
class PushService {
 public:
  static PushService& instance();
  // The entry point's start-up call.
  void startUp() {}
  // Called at the start of the session scope.
  void registerDevice() { registered_ = true; }
  bool registered() const { return registered_; }

 private:
  bool registered_ = false;
};

// The receiver id of a push payload as TDLib reads it (GetPushReceiverId, run synchronously);
// nothing when TDLib gives none or it is unreadable.
std::optional<std::int64_t> pushReceiverId(const QString& payload);
// The id in an answer of GetPushReceiverId: a number, or decimal text as TDLib writes 64-bit
// numbers; nothing otherwise.
std::optional<std::int64_t> pushReceiverIdFrom(const td_api::Json& answer);

}  // namespace norvel
