#include "app/features/folders/folder_destinations.h"

#include "app/features/folders/folder_actions.h"
#include "app/features/folders/folder_edit_screen.h"
#include "app/features/folders/folder_links_screen.h"
#include "app/features/folders/folders_screen.h"
#include "app/routes/folders.h"
#include "app/routes/home.h"
#include "app/routes/settings.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/load_state_view.h"

#include <QPointer>

#include <optional>

namespace norvel {

namespace {

std::optional<std::int64_t> requestedFolderId(const DestinationRequest& request) {
  const QVariant id = request.params.value(QStringLiteral("folder_id"));
  if (!id.isValid()) return std::nullopt;
  return id.toLongLong();
}

Destination page(std::function<QWidget*(const DestinationRequest&)> build) {
  Destination destination;
  destination.build = std::move(build);
  return destination;
}

Destination flow(std::function<QCoro::Task<void>(QWidget*, std::shared_ptr<TelegramAccount>, const QVariantMap&)> run) {
  Destination destination;
  destination.run = [run](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    QPointer<QWidget> from(request.from);
    const std::shared_ptr<TelegramAccount> account = readyAccount(request.container);
    if (!account || !from) co_return std::nullopt;
    auto running = run(from, account, request.params);
    co_await running;
    co_return std::nullopt;
  };
  return destination;
}

}  // namespace

void addFolderDestinations(DestinationTable& table) {
  table.add<routes::settings::Folders>(screenPage<FoldersScreen>());
  table.add<routes::folders::Edit>(page([](const DestinationRequest& request) -> QWidget* {
              return new FolderEditScreen(request.container, request.from, requestedFolderId(request));
            }));
  table.add<routes::folders::Links>(page([](const DestinationRequest& request) -> QWidget* {
              return new FolderLinksScreen(request.container, request.from, requestedFolderId(request).value_or(0),
                                           request.params.value(QStringLiteral("name")).toString());
            }));
  table.add<routes::folders::PinnedOrder>(page([](const DestinationRequest& request) -> QWidget* {
              return new PinnedOrderScreen(request.container, request.from,
                                           request.params.value(QStringLiteral("list_key")).toString());
            }));
  table.add<routes::home::FolderMenu>(flow([](QWidget* from, std::shared_ptr<TelegramAccount> account, const QVariantMap& params) {
              return showFolderMenu(from, std::move(account), params.value(QStringLiteral("list_key")).toString(),
                                    params.value(QStringLiteral("label")).toString());
            }));
  table.add<routes::home::AddChatToFolder>(flow([](QWidget* from, std::shared_ptr<TelegramAccount> account, const QVariantMap& params) {
              const std::int64_t chatId = params.value(QStringLiteral("chat_id")).toLongLong();
              auto chat = account->chats.value(chatId);
              return addChatToFolder(from, std::move(account), std::move(chat));
            }));
}

}  // namespace norvel
