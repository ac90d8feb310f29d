#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>

namespace norvel {

class TelegramAccount;

// The account-wide privacy settings, one request each. A refused request fails the task with a
// TdException; screens send through `guard`.
struct PrivacyActions {
  using OkPtr = std::shared_ptr<const td_api::Ok>;

  // The auto-delete timer of chats created from now on, in seconds; 0 is off.
  static QCoro::Task<std::int64_t> defaultAutoDeleteTime(TelegramAccount& account);
  static QCoro::Task<OkPtr> setDefaultAutoDeleteTime(TelegramAccount& account, std::int64_t seconds);
};

}  // namespace norvel
