#pragma once

#include "app/features/business/business_destinations.h"

#include <QString>

// The owner's pages of the marketplace by the names they are opened with, beside those of
// business_destinations.h (the shop editor and the owner's shop screen are named there).
namespace norvel::business_destination {

// The product editor: "shop_id" (text) and, to edit one, "product" (a Product). Gives nothing.
inline const QString productEdit = QStringLiteral("business.product_edit");
// The stock book of a shop: "shop" (a Shop, with its products). Gives nothing.
inline const QString warehouse = QStringLiteral("business.warehouse");

}  // namespace norvel::business_destination

namespace norvel {

// Puts the owner's shop screen, the shop editor, the product editor and the warehouse in
// place of the titled pages the business home registers. Added after addBusinessDestinations.
void addOwnerShopDestinations(DestinationTable& table);

}  // namespace norvel
