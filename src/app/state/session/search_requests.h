#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <vector>

namespace norvel {

class TelegramAccount;

// The ready account of `container`, or null while there is none.
std::shared_ptr<TelegramAccount> readyAccountOf(ProviderContainer& container);

// The chat ids of a Chats answer; none on a TDLib failure (a lookup that runs by itself says
// nothing to the user).
QCoro::Task<std::vector<std::int64_t>> chatIdsOrNone(QCoro::Task<std::shared_ptr<const td_api::Chats>> asking);

}  // namespace norvel
