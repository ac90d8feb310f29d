#pragma once

namespace norvel {

class DestinationTable;
struct LinkServices;

// Registers the pages of the paid services the settings home opens by name (premium, stars,
// the emoji status picker, also the supergroup settings' picker of a chat's status).
void addPremiumDestinations(DestinationTable& table);
// Installs the redeeming of premium gift-code links into the router's services.
void addPremiumLinkServices(LinkServices& services);

}  // namespace norvel
