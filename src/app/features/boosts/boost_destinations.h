#pragma once

namespace norvel {

class DestinationTable;
struct LinkServices;

// Registers the boosts page, the revenue page and the affiliate programs under the management
// hub's names (the revenue page and the programs open for the account itself when no chat is
// given, as the stars page does), the profile's boost sheet, the supergroup settings' boost and
// message-price flows, and the giveaway view of chat bubbles.
void addBoostDestinations(DestinationTable& table);

// Puts the boost sheet and the affiliate-program link into the link router's services.
void addBoostLinkServices(LinkServices& services);

}  // namespace norvel
