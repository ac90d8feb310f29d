#pragma once

#include "app/core/async/clock.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace norvel {

class SecureStore;
class SlotLocks;

// How long the program waits at its close for its accounts to close their TDLib clients and
// its secure store to finish what it was doing.
inline constexpr std::chrono::milliseconds kAccountsCloseLimit{5000};

// Ends the program's accounts when its window closes: deletes `root` (the root view, whose
// state container disposes of every account, and each account closes its TDLib client), then
// runs `done` once no slot lease is held any more (every account reached
// authorizationStateClosed) and `store` (when given) has no operation in flight, or once
// `limit` has passed. Never fails; UI thread.
QCoro::Task<void> closeAccountsThen(QPointer<QWidget> root, std::shared_ptr<SlotLocks> locks, SecureStore* store,
                                    Clock* clock, std::chrono::milliseconds limit, std::function<void()> done);

}  // namespace norvel
