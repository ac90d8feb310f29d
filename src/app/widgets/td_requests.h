#pragma once

#include "tdlib_ex/td_object.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// The request path of the shared views that batch their own requests (the custom emoji
// loader): one request in, TDLib's answer out. Screens send through the request families
// (src/app/state/actions/) with `guard` instead.
namespace norvel {

class TelegramAccount;

// Sends one request and yields TDLib's answer; TDLib's error fails it with a TdException.
using TdSend = std::function<QCoro::Task<td_api::TdObjectPtr>(td_api::TdFunctionPtr)>;

// The path through `account`, which it keeps alive for as long as the path or a request on
// it lives.
TdSend sendThrough(std::shared_ptr<TelegramAccount> account);

}  // namespace norvel
