#include "app/features/gifts/gift_destinations.h"

#include "app/features/gifts/gift_auction_screen.h"
#include "app/features/gifts/gift_craft_screen.h"
#include "app/features/gifts/gift_picker_screen.h"
#include "app/features/gifts/gift_purchase_offer_card.h"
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
  table.add<routes::gifts::Mine>({[](const DestinationRequest& request) -> QWidget* {
                                     return new MyGiftsScreen(request.container, request.from);
                                   },
                                   std::nullopt});
  table.add<routes::gifts::Craft>({[](const DestinationRequest& request) -> QWidget* {
                                      return new GiftCraftScreen(
                                          request.container,
                                          request.params.value(QStringLiteral("regular_gift_id")).toLongLong(),
                                          request.from);
                                    },
                                    std::nullopt});
  table.add<routes::gifts::Resale>({[](const DestinationRequest& request) -> QWidget* {
                                       return new GiftResaleScreen(
                                           request.container,
                                           request.params.value(QStringLiteral("gift_id")).toLongLong(), request.from);
                                     },
                                     std::nullopt});
  table.add<routes::profile::OwnerGifts>({[](const DestinationRequest& request) -> QWidget* {
               return new OwnerGiftsScreen(request.container,
                                           request.params.value(QStringLiteral("user_id")).toLongLong(), request.from);
             },
             std::nullopt});
  table.add<routes::gifts::Auction>({[](const DestinationRequest& request) -> QWidget* {
               return new GiftAuctionScreen(
                   request.container,
                   request.params.value(QStringLiteral("gift")).value<std::shared_ptr<const td_api::Gift>>(),
                   request.params.value(QStringLiteral("user_id")).toLongLong(), request.from);
             },
             std::nullopt});
  Destination send;
  send.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    auto flowing = sendGiftFlow(request.from);
    co_await flowing;
    co_return std::nullopt;
  };
  table.add<routes::gifts::Send>(send);
  Destination notifications;
  notifications.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    std::shared_ptr<TelegramAccount> account;
    try {
      account = request.container.read(accountProvider);
    } catch (...) {
      co_return std::nullopt;
    }
    const std::int64_t chatId = request.params.value(QStringLiteral("chat_id")).toLongLong();
    const bool enabled = request.params.value(QStringLiteral("enabled")).toBool();
    auto toggling = toggleChannelGiftNotifications(request.from, account, chatId, enabled);
    co_await toggling;
    co_return std::nullopt;
  };
  table.add<routes::admin::GiftNotifications>(notifications);
  // Chat bubbles draw offers to buy an upgraded gift with their decision buttons.
  installGiftOfferViews();
}

}  // namespace norvel
