/*
 * Answers the network type query without asking the system.
 */
#include "app/core/keep_alive.h"

namespace norvel {

// `co_return` makes this a coroutine; nothing here suspends.
QCoro::Task<std::optional<QString>> KeepAliveService::networkType() { co_return std::nullopt; }

}  // namespace norvel
