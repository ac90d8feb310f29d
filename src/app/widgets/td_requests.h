#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_object.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The way the shared views send TDLib requests for the account of the active slot: the signed-in
// account's send (SessionAccount::send). Tests override tdSendProvider with a scripted path or a
// client of the stand-in library.
namespace norvel {

// Sends one request and yields TDLib's answer; TDLib's error fails it with a TdException.
using TdSend = std::function<QCoro::Task<td_api::TdObjectPtr>(td_api::TdFunctionPtr)>;

// Recomputed with the account; fails (StateError) while no signed-in account is ready.
extern const Provider<TdSend> tdSendProvider;

// Downloads a file to its end (downloadFile, synchronous, at `priority`) and yields its local
// path, or nothing when the answer holds no complete local copy.
QCoro::Task<std::optional<QString>> downloadLocalPath(TdSend send, std::int64_t fileId, int priority);

}  // namespace norvel
