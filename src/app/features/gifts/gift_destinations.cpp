/*
 * Fills the destination table, which ties each gift route to what opening it does. Most entries
 * return a new screen built from the request's container, route fields and opening widget; Send
 * and GiftNotifications instead run a coroutine to its end. The entries capture nothing and take
 * all they need from the request.
 */
#include "app/features/gifts/gift_destinations.h"

#include "app/features/gifts/gift_auction_screen.h"
#include "app/features/gifts/gift_craft_screen.h"
#include "app/features/gifts/gift_picker_screen.h"
#include "app/features/gifts/gift_resale_screen.h"
#include "app/features/gifts/my_gifts_screen.h"
#include "app/features/gifts/owner_gifts_screen.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/routes/admin.h"
#include "app/routes/gifts.h"
#include "app/routes/profile.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/destinations.h"
#include "app/widgets/ui_theme.h"

namespace norvel {

void addGiftDestinations(DestinationTable& table) {
  table.add<routes::gifts::Mine>([](const RouteRequest<routes::gifts::Mine>& request) -> QWidget* {
    return new MyGiftsScreen(request.container, request.from);
  });
  table.add<routes::gifts::Craft>([](const RouteRequest<routes::gifts::Craft>& request) -> QWidget* {
    return new GiftCraftScreen(request.container, request.route.regularGiftId, request.from);
  });
  table.add<routes::gifts::Resale>([](const RouteRequest<routes::gifts::Resale>& request) -> QWidget* {
    return new GiftResaleScreen(request.container, request.route.giftId, request.from);
  });
  table.add<routes::profile::OwnerGifts>([](const RouteRequest<routes::profile::OwnerGifts>& request) -> QWidget* {
    return new OwnerGiftsScreen(request.container, request.route.user.value(), request.from);
  });
  table.add<routes::gifts::Auction>([](const RouteRequest<routes::gifts::Auction>& request) -> QWidget* {
    return new GiftAuctionScreen(request.container, request.route.gift, request.route.userId, request.from);
  });
  // Takes the request by value, unlike the screen entries: the coroutine's frame then owns a copy,
  // where a reference could dangle after the first wait.
  table.add<routes::gifts::Send>([](RouteRequest<routes::gifts::Send> request) -> QCoro::Task<void> {
    auto flowing = sendGiftFlow(request.from);
    co_await flowing;
  });
  table.add<routes::admin::GiftNotifications>(
      [](RouteRequest<routes::admin::GiftNotifications> request) -> QCoro::Task<void> {
        std::shared_ptr<TelegramAccount> account;
        // Any exception from reading the account ends the route quietly, before a toggle is
        // attempted.
        try {
          account = request.container.read(accountProvider);
        } catch (...) {
          co_return;
        }
        auto toggling =
            toggleChannelGiftNotifications(request.from, account, request.route.chat.value(), request.route.enabled);
        co_await toggling;
      });
}

}  // namespace norvel
