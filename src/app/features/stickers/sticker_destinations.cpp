/*
 * Connects sticker routes and sticker links to the widgets that answer them. Both functions only
 * store lambdas in the object passed in; a widget is made when one of these is called.
 */
#include "app/features/stickers/sticker_destinations.h"

#include "app/features/links/link_services.h"
#include "app/features/stickers/my_sticker_packs_screen.h"
#include "app/features/stickers/sticker_set_sheet.h"
#include "app/features/stickers/sticker_sets_screen.h"
#include "app/routes/stickers.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"

namespace norvel {

void addStickerDestinations(DestinationTable& table) {
  table.add<routes::stickers::Sets>([](const RouteRequest<routes::stickers::Sets>& request) -> QWidget* {
    return new StickerSetsScreen(request.container);
  });
  table.add<routes::stickers::OwnPacks>([](const RouteRequest<routes::stickers::OwnPacks>& request) -> QWidget* {
    return new MyStickerPacksScreen(request.container);
  });
  // Passed with the sheet's route only; the two screens above are registered without overlay
  // options.
  OverlayOptions bottom;
  bottom.placement = OverlayOptions::Placement::Bottom;
  bottom.dragHandle = true;
  table.add<routes::stickers::SetSheet>(
      [](const RouteRequest<routes::stickers::SetSheet>& request) -> QWidget* {
        // The account is read when the route opens and not at registration, so the sheet gets the
        // one current at that moment.
        return new StickerSetSheet(request.container, request.container.read(accountProvider), request.route.setId);
      },
      bottom);
}

void addStickerLinkServices(LinkServices& services) {
  services.showStickerSetSheet = [](QWidget* from, AccountPtr account, std::int64_t setId) -> QCoro::Task<void> {
    // Calls the free function of the same name, not the member being assigned.
    return showStickerSetSheet(from, std::move(account), setId);
  };
}

}  // namespace norvel
