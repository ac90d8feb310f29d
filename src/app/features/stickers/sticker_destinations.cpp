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
  Destination screen;
  screen.build = [](const DestinationRequest& request) -> QWidget* { return new StickerSetsScreen(request.container); };
  table.add(QString::fromLatin1(routes::stickers::kSets), std::move(screen));

  Destination ownPacks;
  ownPacks.build = [](const DestinationRequest& request) -> QWidget* {
    return new MyStickerPacksScreen(request.container);
  };
  table.add(QString::fromLatin1(routes::stickers::kOwnPacks), std::move(ownPacks));

  Destination sheet;
  sheet.build = [](const DestinationRequest& request) -> QWidget* {
    const std::int64_t setId = request.params.value(QStringLiteral("set_id")).toLongLong();
    return new StickerSetSheet(request.container, request.container.read(accountProvider), setId);
  };
  OverlayOptions bottom;
  bottom.placement = OverlayOptions::Placement::Bottom;
  bottom.dragHandle = true;
  sheet.modal = bottom;
  table.add(QString::fromLatin1(routes::stickers::kSetSheet), std::move(sheet));
}

void addStickerLinkServices(LinkServices& services) {
  services.showStickerSetSheet = [](QWidget* from, AccountPtr account, std::int64_t setId) -> QCoro::Task<void> {
    return showStickerSetSheet(from, std::move(account), setId);
  };
}

}  // namespace norvel
