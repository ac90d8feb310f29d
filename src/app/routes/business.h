#pragma once

#include "app/core/api/market_models.h"

#include <QString>

#include <optional>

// The marketplace's screens (widgets/destinations.h: open(from, Route{...})); records travel as
// the values they are (Shop, Ad, Product).
namespace norvel::routes::business {

// The business introduction the settings home opens.
struct Info {
  static constexpr char kName[] = "business.info";
};
// The shop editor: edits `shop`, or creates a shop without one. Closes with the saved Shop.
struct ShopEdit {
  static constexpr char kName[] = "business.shop_edit";
  std::optional<Shop> shop;
  using Result = Shop;
};
// The owner's screen of one shop.
struct MyShop {
  static constexpr char kName[] = "business.my_shop";
  QString shopId;
};
// A new advertisement.
struct AdCreate {
  static constexpr char kName[] = "business.ad_create";
};
// The payment of an advertisement.
struct AdPayment {
  static constexpr char kName[] = "business.ad_payment";
  Ad ad;
};
// The buyer's catalogue of `region`'s shops (empty: the hub's region).
struct Shops {
  static constexpr char kName[] = "business.shops";
  QString region;
};
// One shop with its products; `name` is the title shown while it loads.
struct ShopPage {
  static constexpr char kName[] = "business.shop";
  QString shopId;
  QString name;
};
// One product: the records the shop page holds (`product` and its `shop`), else loaded by
// `shopId` and `productId`.
struct ProductPage {
  static constexpr char kName[] = "business.product";
  std::optional<Product> product;
  std::optional<Shop> shop;
  QString shopId;
  QString productId;
};
// The product editor of `shopId`: edits `product`, or creates one without it.
struct ProductEdit {
  static constexpr char kName[] = "business.product_edit";
  QString shopId;
  std::optional<Product> product;
};
// The stock book of `shop` (with its products).
struct Warehouse {
  static constexpr char kName[] = "business.warehouse";
  Shop shop;
};

}  // namespace norvel::routes::business
