/*
 * Fills the destination table for folder routes. Page routes build a new screen from the request's
 * container, view and parameters. The tab menu and the folder picker are flows instead:
 * accountFlow wraps them so that they start only with a ready account and an existing view.
 */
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

// A flow run with the ready account while the view it opens from is still there.
template <typename Route, typename Flow>
QCoro::Task<void> runWithAccount(Flow flow, RouteRequest<Route> request) {
  // The request is held by value in this coroutine's frame, so the route passed to the flow by
  // reference lives until the flow has ended.
  QPointer<QWidget> from(request.from);
  const std::shared_ptr<TelegramAccount> account = readyAccount(request.container);
  if (!account || !from) co_return;
  auto running = flow(from, account, request.route);
  co_await running;
}

template <typename Route, typename Flow>
auto accountFlow(Flow flow) {
  // The lambda only forwards and is no coroutine itself: flow is copied into runWithAccount's
  // frame, so nothing depends on the lambda's captures after a suspension.
  return [flow](RouteRequest<Route> request) -> QCoro::Task<void> {
    return runWithAccount<Route>(flow, std::move(request));
  };
}

}  // namespace

void addFolderDestinations(DestinationTable& table) {
  table.add<routes::settings::Folders>(screenPage<FoldersScreen>());
  table.add<routes::folders::Edit>([](const RouteRequest<routes::folders::Edit>& request) -> QWidget* {
    return new FolderEditScreen(request.container, request.from, request.route.folderId);
  });
  table.add<routes::folders::Links>([](const RouteRequest<routes::folders::Links>& request) -> QWidget* {
    return new FolderLinksScreen(request.container, request.from, request.route.folderId, request.route.name);
  });
  table.add<routes::folders::PinnedOrder>([](const RouteRequest<routes::folders::PinnedOrder>& request) -> QWidget* {
    return new PinnedOrderScreen(request.container, request.from, request.route.listKey);
  });
  table.add<routes::home::FolderMenu>(
      accountFlow<routes::home::FolderMenu>([](QWidget* from, std::shared_ptr<TelegramAccount> account, const routes::home::FolderMenu& route) {
        return showFolderMenu(from, std::move(account), route.listKey, route.label);
      }));
  table.add<routes::home::AddChatToFolder>(accountFlow<routes::home::AddChatToFolder>(
      [](QWidget* from, std::shared_ptr<TelegramAccount> account, const routes::home::AddChatToFolder& route) {
        // Read in its own statement, before account is moved from; inside the call the order of
        // the arguments would not be fixed. addChatToFolder ends quietly on a null chat.
        auto chat = account->chats.value(route.chat.value());
        return addChatToFolder(from, std::move(account), std::move(chat));
      }));
}

}  // namespace norvel
