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
  table.add(routes::calls::kList, Destination{[](const DestinationRequest& request) -> QWidget* {
                                                return new CallsScreen(request.container);
                                              },
                                              std::nullopt});
  // A joined group call's page; without a session in its parameters, nothing opens.
  table.add(routes::calls::kVideoChat,
            Destination{
                [](const DestinationRequest& request) -> QWidget* {
                  const auto session =
                      request.params.value(QStringLiteral("session")).value<std::shared_ptr<calls::GroupCallSession>>();
                  return session ? new VideoChatScreen(request.container, session) : nullptr;
                },
                std::nullopt});
  // The chat menu's start of a video chat in the chat "chat_id".
  table.add(routes::chat::kStartVideoChat,
            Destination{nullptr, std::nullopt, [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
                          const std::shared_ptr<TelegramAccount> account = request.container.read(accountProvider);
                          const auto chat =
                              account
                                  ? account->chats.value(request.params.value(QStringLiteral("chat_id")).toLongLong())
                                  : nullptr;
                          if (!chat || request.from == nullptr) co_return std::nullopt;
                          auto starting = startVideoChat(request.from, account, chat);
                          co_await starting;
                          co_return std::nullopt;
                        }});
}

}  // namespace norvel
