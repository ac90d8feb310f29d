#include "app/widgets/td_requests.h"

#include "app/core/async/state_error.h"
#include "app/state/providers.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

const Provider<TdSend> tdSendProvider("tdSendProvider", [](Ref& ref) -> TdSend {
  ref.watch(accountProvider);
  throw StateError("no request path for the account (tdSendProvider is overridden by the wiring)");
});

QCoro::Task<std::optional<QString>> downloadLocalPath(TdSend send, std::int64_t fileId, int priority) {
  auto request = std::make_shared<td_api::DownloadFile>(fileId, priority, 0, 0, true);
  auto answer = send(std::move(request));
  const td_api::TdObjectPtr object = co_await answer;
  const auto* file = dynamic_cast<const td_api::File*>(object.get());
  if (file == nullptr || !file->local || !file->local->isDownloadingCompleted || file->local->path.empty()) {
    co_return std::nullopt;
  }
  co_return QString::fromStdString(file->local->path);
}

}  // namespace norvel
