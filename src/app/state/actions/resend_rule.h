#pragma once

// When a message whose sending failed may be sent again: TDLib's rule, which a chat's message and
// a quick-reply message follow alike.

#include "app/core/async/clock.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace norvel {

// Nothing when the state is no failure or one TDLib never sends again (can_retry false: after
// PEER_FLOOD, say); else the wait before it may be (retry_after as TDLib counted it when the state
// was read, rounded up to whole milliseconds; zero for none).
std::optional<std::chrono::milliseconds> resendWait(const td_api::MessageSendingState* state);

// Waits out what is left, at the clock's now, of the resend wait of a state read at `readAt`:
// false at once when the message may not be sent again, else true once it may. The state is read
// before the first suspension only.
QCoro::Task<bool> awaitResend(Clock& clock, const td_api::MessageSendingState* state, Clock::TimePoint readAt);

}  // namespace norvel
