#pragma once

#include "app/core/async/clock.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace norvel {

class SlotLocks;

// How long the program waits at its close for its accounts to close their TDLib clients.
inline constexpr std::chrono::milliseconds kAccountsCloseLimit{5000};

// Ends the program's accounts when its window closes: deletes `root` (the root view, whose
// state container disposes of every account, and each account closes its TDLib client), then
// runs `done` once no slot lease is held any more (every account reached
// authorizationStateClosed) or `limit` has passed. Never fails; UI thread.
QCoro::Task<void> closeAccountsThen(QPointer<QWidget> root, std::shared_ptr<SlotLocks> locks, Clock* clock,
                                    std::chrono::milliseconds limit, std::function<void()> done);

}  // namespace norvel
