#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Registers the gift screens (routes/gifts.h: the own gifts, the sending flow, the crafting, the
// resale market and the auction), the owner gifts of a profile (routes::profile::OwnerGifts) and
// the channel management's gift notifications (routes::admin::GiftNotifications).
void addGiftDestinations(DestinationTable& table);

}  // namespace norvel
