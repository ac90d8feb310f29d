#pragma once

#include "app/core/api/market_models.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_drawer.h"

#include <QMetaType>
#include <QString>

// The screens of the marketplace by the names they are opened with (destinations.h), and what
// each reads of its parameters. Records travel in the parameters as QVariant values.
namespace norvel::business_destination {

// The user's own shops and ads; no parameters. The drawer and the hub open it.
inline const QString& home = drawer_destination::business;
// The shop editor: "shop" (a Shop) edits it; without one it creates a shop. Gives the saved Shop.
inline const QString shopEdit = QStringLiteral("business.shop_edit");
// The owner's screen of one shop: "shop_id".
inline const QString myShop = QStringLiteral("business.my_shop");
// A new advertisement; no parameters.
inline const QString adCreate = QStringLiteral("business.ad_create");
// The payment of an advertisement: "ad" (an Ad).
inline const QString adPayment = QStringLiteral("business.ad_payment");
// The strip of banners at the top of the hub, as a piece to embed (home_destinations.h).
inline const QString hubBanners = QStringLiteral("hub.banners");
// The buyer's catalogue of a region's shops; no parameters (the hub's region).
inline const QString shops = QStringLiteral("business.shops");
// One shop with its products: "shop_id".
inline const QString shop = QStringLiteral("business.shop");
// One product: "product" (a Product) and "shop" (its Shop).
inline const QString product = QStringLiteral("business.product");

}  // namespace norvel::business_destination

Q_DECLARE_METATYPE(norvel::Shop)
Q_DECLARE_METATYPE(norvel::Ad)
Q_DECLARE_METATYPE(norvel::Product)

namespace norvel {

class DestinationTable;

// Adds the marketplace's screens, the hub's banner strip, the consent question of profile
// sharing (the home asks it) and, as titled pages until their screens exist, the owner's pages.
void addBusinessDestinations(DestinationTable& table);

// What the home runs when the signed-in user's shared fields change: the upload while sharing
// is on (main installs it as sharedProfileSyncProvider's value).
SharedProfileSync businessProfileSync();

}  // namespace norvel
