#include "app/widgets/td_requests.h"

#include "app/state/providers.h"
#include "app/state/session_scope.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

// A plain coroutine: its state lives in its own frame, not in a lambda's captures.
QCoro::Task<td_api::TdObjectPtr> sendThrough(std::shared_ptr<SessionAccount> account, td_api::TdFunctionPtr request) {
  auto answer = account->send(*request);
  co_return co_await answer;
}

}  // namespace

const Provider<TdSend> tdSendProvider("tdSendProvider", [](Ref& ref) -> TdSend {
  std::shared_ptr<SessionAccount> account = ref.watch(sessionAccountProvider);
  return [account](td_api::TdFunctionPtr request) { return sendThrough(account, std::move(request)); };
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
