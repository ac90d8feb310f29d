#pragma once

class QWidget;

namespace norvel {

class DestinationTable;
struct LinkServices;

// Registers the sticker screens (routes/stickers.h).
void addStickerDestinations(DestinationTable& table);
// Makes sticker-set links (addstickers and addemoji) open the set's sheet.
void addStickerLinkServices(LinkServices& services);

}  // namespace norvel
