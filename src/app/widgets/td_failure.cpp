#include "app/core/tdlib/td_client.h"
#include "app/widgets/feedback.h"

namespace norvel {

// The one place of the framework that knows the TDLib failure class.
std::optional<TdFailure> asTdFailure(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const TdException& e) {
    return TdFailure{static_cast<int>(e.code()), QString::fromStdString(e.message()), e.isFloodWait()};
  } catch (...) {
  }
  return std::nullopt;
}

bool isClientClosed(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ClientClosed&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace norvel
