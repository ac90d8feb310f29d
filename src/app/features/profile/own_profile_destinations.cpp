/*
 * Fills the destination table with the pages and flows of the own profile, so that the type of a
 * route decides what opens. Page handlers return a new widget; flow handlers are coroutines that
 * wait until a sheet or dialog helper has finished. The account is read from the request's
 * container when a route is opened and not at registration, so a handler works with the account
 * that is current at that moment.
 */
#include "app/features/profile/own_profile_destinations.h"

#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/edit_chat_screen.h"
#include "app/features/profile/my_profile_tab.h"
#include "app/features/profile/personal_channel.h"
#include "app/features/profile/profile_tabs.h"
#include "app/features/profile/user_profile_extras.h"
#include "app/routes/home.h"
#include "app/routes/profile.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

std::shared_ptr<TelegramAccount> accountOf(ProviderContainer& container) { return container.read(accountProvider); }

}  // namespace

void addOwnProfileDestinations(DestinationTable& table) {
  table.add<routes::profile::EditChat>([](const RouteRequest<routes::profile::EditChat>& request) -> QWidget* {
    return new EditChatScreen(request.container, request.from, request.route.chat);
  });
  table.add<routes::home::ProfileTab>([](const RouteRequest<routes::home::ProfileTab>& request) -> QWidget* {
    return new MyProfileTab(request.container, request.from, request.route.bottomInset);
  });
  // The flow handlers take their request by value: a coroutine keeps its parameters in its own
  // frame, while a reference could dangle once the handler has suspended.
  table.add<routes::profile::ShareMyLink>([](RouteRequest<routes::profile::ShareMyLink> request) -> QCoro::Task<void> {
    auto sharing = shareMyProfileLink(request.from, accountOf(request.container));
    co_await sharing;
  });
  table.add<routes::profile::PickPersonalChannel>(
      [](RouteRequest<routes::profile::PickPersonalChannel> request) -> QCoro::Task<void> {
        auto picking = pickPersonalChannel(request.from, accountOf(request.container), request.route.hasChannel);
        co_await picking;
      });
  table.add<routes::profile::PickMainTab>([](RouteRequest<routes::profile::PickMainTab> request) -> QCoro::Task<void> {
    auto picking = pickMainProfileTab(request.from, accountOf(request.container), request.route.tab);
    co_await picking;
  });
  table.add<routes::profile::Usernames>([](const RouteRequest<routes::profile::Usernames>& request) -> QWidget* {
    const std::shared_ptr<TelegramAccount> account = accountOf(request.container);
    // Without a supergroup id the page is for the signed-in user. An entry the account does not
    // have gives null usernames, and the page opens all the same.
    if (const std::optional<std::int64_t> id = request.route.supergroupId) {
      const auto group = account->supergroups.value(*id);
      // The local shared_ptr keeps the group alive while the constructor reads through the raw
      // usernames pointer.
      return new UsernamesScreen(account, group ? group->usernames.get() : nullptr, *id, request.from);
    }
    const auto me = account->me();
    return new UsernamesScreen(account, me ? me->usernames.get() : nullptr, std::nullopt, request.from);
  });
}

}  // namespace norvel
