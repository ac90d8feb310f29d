#include "app/state/actions/privacy_actions.h"

#include "app/state/actions/action_support.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

using actions_detail::sent;
using namespace td_api;

QCoro::Task<std::int64_t> PrivacyActions::defaultAutoDeleteTime(TelegramAccount& account) {
  const std::shared_ptr<const MessageAutoDeleteTime> answer = co_await sent(account, GetDefaultMessageAutoDeleteTime());
  co_return answer ? answer->time : 0;
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setDefaultAutoDeleteTime(TelegramAccount& account,
                                                                           std::int64_t seconds) {
  co_return co_await sent(account, SetDefaultMessageAutoDeleteTime(std::make_shared<MessageAutoDeleteTime>(seconds)));
}

}  // namespace norvel
