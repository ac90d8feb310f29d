/*
 * Holds request values in function-local statics, so later calls return a pointer to the same
 * object and construct nothing.
 */
#include "tdlib_ex/extensions/shared_values.h"

#include "tdlib_ex/td_api.h"

namespace td_api {

std::shared_ptr<const MessageSendOptions> defaultSendOptions() {
  // The arguments are positional, in the constructor's field order; the two nullopt values are
  // `protect_content` and `allow_paid_broadcast`, which stay distinct from false.
  static const auto value = std::make_shared<const MessageSendOptions>(nullptr, false, false, std::nullopt,
                                                                       std::nullopt, 0, false, nullptr, 0, 0, false);
  return value;
}

std::shared_ptr<const LinkPreviewOptions> disabledLinkPreviewOptions() {
  static const auto value = std::make_shared<const LinkPreviewOptions>(true, std::string(), false, false, false);
  return value;
}

std::shared_ptr<const CallProtocol> offeredCallProtocol() {
  static const auto value =
      std::make_shared<const CallProtocol>(true, true, 65, 92, std::vector<std::string>{"10.0.0"});
  return value;
}

}  // namespace td_api
