#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// The gift screens opened by name. The own gifts take the settings home's name for them
// (home_destination::myGifts); the crafting screen of a regular gift, with the parameter
// "regular_gift_id", is only a titled page here until its screen registers the same name.
namespace gift_destination {
inline const QString craft = QStringLiteral("gifts.craft");
}  // namespace gift_destination

void addGiftDestinations(DestinationTable& table);

}  // namespace norvel
