#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// The gift screens opened by name. The own gifts take the settings home's name for them
// (home_destination::myGifts); the crafting screen of a regular gift takes the parameter
// "regular_gift_id". The settings home's "send_gift" runs the flow that picks a contact and opens
// the gift picker, and the channel management's gift notifications ("chat_id", "enabled") are
// sent from here.
namespace gift_destination {
inline const QString craft = QStringLiteral("gifts.craft");
// The resale market of a gift ("gift_id") and the auction of one ("gift": the gift as a
// std::shared_ptr<const td_api::Gift>, "user_id": the receiver).
inline const QString resale = QStringLiteral("gifts.resale");
inline const QString auction = QStringLiteral("gifts.auction");
}  // namespace gift_destination

void addGiftDestinations(DestinationTable& table);

}  // namespace norvel
