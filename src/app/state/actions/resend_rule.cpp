#include "app/state/actions/resend_rule.h"

#include "app/core/async/task_helpers.h"
#include "tdlib_ex/td_api.h"

#include <cmath>
#include <cstdint>

namespace norvel {

std::optional<std::chrono::milliseconds> resendWait(const td_api::MessageSendingState* state) {
  const auto* failed = td_api::as<td_api::MessageSendingStateFailed>(state);
  if (failed == nullptr || !failed->canRetry) return std::nullopt;
  if (!(failed->retryAfter > 0)) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(failed->retryAfter * 1000)));
}

QCoro::Task<bool> awaitResend(Clock& clock, const td_api::MessageSendingState* state, Clock::TimePoint readAt) {
  const std::optional<std::chrono::milliseconds> wait = resendWait(state);
  if (!wait) co_return false;
  const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - readAt);
  if (*wait > passed) {
    auto sleeping = sleepFor(clock, *wait - passed);
    co_await sleeping;
  }
  co_return true;
}

}  // namespace norvel
