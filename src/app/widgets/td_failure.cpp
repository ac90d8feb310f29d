#include "app/widgets/feedback.h"

#include <QString>

// The one place that knows the TDLib failure class.
#if __has_include("app/core/tdlib/td_exception.h")
#include "app/core/tdlib/td_exception.h"
#define NORVEL_HAS_TD_EXCEPTION 1
#elif __has_include("app/core/tdlib/td_client.h")
#include "app/core/tdlib/td_client.h"
#define NORVEL_HAS_TD_EXCEPTION 1
#endif

namespace norvel {

std::optional<TdFailure> asTdFailure(std::exception_ptr error) {
  if (!error) return std::nullopt;
#ifdef NORVEL_HAS_TD_EXCEPTION
  try {
    std::rethrow_exception(error);
  } catch (const TdException& e) {
    return TdFailure{e.code(), QString::fromStdString(std::string(e.message())), e.isFloodWait()};
  } catch (...) {
  }
#endif
  return std::nullopt;
}

}  // namespace norvel
