#pragma once

class QWidget;

// The sticker screens other areas open by name (widgets/destinations.h):
//   stickers.sets       the installed, trending and archived sets (a page)
//   stickers.set_sheet  the sheet of one set (a bottom sheet); parameter "set_id" (qint64)
//   stickers.own_packs  the sets the user owns and makes (a page), which the sets screen offers
//                       from its app bar
namespace norvel::sticker_destination {

inline constexpr char kSetsScreen[] = "stickers.sets";
inline constexpr char kSetSheet[] = "stickers.set_sheet";
inline constexpr char kOwnPacks[] = "stickers.own_packs";

}  // namespace norvel::sticker_destination

namespace norvel {

class DestinationTable;
struct LinkServices;

void addStickerDestinations(DestinationTable& table);
// Makes sticker-set links (addstickers and addemoji) open the set's sheet.
void addStickerLinkServices(LinkServices& services);

}  // namespace norvel
