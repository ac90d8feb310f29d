/*
 * Binds three call routes to what opening them does: two handlers return a new page widget, while
 * the third is a coroutine that returns none and starts a video chat in the chat its route names.
 */
#include "app/features/calls/calls_destinations.h"

#include "app/features/calls/calls_screen.h"
#include "app/features/calls/conference_calls.h"
#include "app/features/calls/video_chat_screen.h"
#include "app/features/calls/video_chat_start.h"
#include "app/features/home/home_drawer.h"
#include "app/routes/calls.h"
#include "app/routes/chat.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addCallDestinations(DestinationTable& table) {
  table.add<routes::calls::List>(
      [](const RouteRequest<routes::calls::List>& request) -> QWidget* { return new CallsScreen(request.container); });
  // A joined group call's page; without a session, nothing opens.
  table.add<routes::calls::VideoChat>([](const RouteRequest<routes::calls::VideoChat>& request) -> QWidget* {
    return request.route.session ? new VideoChatScreen(request.container, request.route.session) : nullptr;
  });
  // The chat menu's start of a video chat in the chat.
  table.add<routes::chat::StartVideoChat>(
      [](RouteRequest<routes::chat::StartVideoChat> request) -> QCoro::Task<void> {
        // The account is held by a shared pointer for the whole coroutine, so it stays alive
        // during the wait on startVideoChat. With no account, an unknown chat id or no widget to
        // start from, the request ends without effect.
        const std::shared_ptr<TelegramAccount> account = request.container.read(accountProvider);
        const auto chat = account ? account->chats.value(request.route.chat.value()) : nullptr;
        if (!chat || request.from == nullptr) co_return;
        auto starting = startVideoChat(request.from, account, chat);
        co_await starting;
      });
}

}  // namespace norvel
