#pragma once

// The marketplace's screens. Records travel in the parameters as QVariant values (Shop, Ad,
// Product). The names open through openDestination (widgets/destinations.h); each says the
// parameters its factory reads.
namespace norvel::routes::business {

// The business introduction the settings home opens; no parameters.
inline constexpr char kInfo[] = "business.info";
// The shop editor: "shop" (a Shop) edits it, without one it creates a shop. Gives the saved Shop.
inline constexpr char kShopEdit[] = "business.shop_edit";
// The owner's screen of one shop: "shop_id".
inline constexpr char kMyShop[] = "business.my_shop";
// A new advertisement; no parameters.
inline constexpr char kAdCreate[] = "business.ad_create";
// The payment of an advertisement: "ad" (an Ad).
inline constexpr char kAdPayment[] = "business.ad_payment";
// The buyer's catalogue of a region's shops; no parameters (the hub's region).
inline constexpr char kShops[] = "business.shops";
// One shop with its products: "shop_id".
inline constexpr char kShop[] = "business.shop";
// One product: "product" (a Product) and "shop" (its Shop).
inline constexpr char kProduct[] = "business.product";
// The product editor: "shop_id" (text) and, to edit one, "product" (a Product). Gives nothing.
inline constexpr char kProductEdit[] = "business.product_edit";
// The stock book of a shop: "shop" (a Shop, with its products). Gives nothing.
inline constexpr char kWarehouse[] = "business.warehouse";

}  // namespace norvel::routes::business
