#include "app/features/market/market_destinations.h"

#include "app/features/business/hub_region.h"
#include "app/features/market/ad_create_screen.h"
#include "app/features/market/ad_payment_screen.h"
#include "app/features/market/product_screen.h"
#include "app/features/market/shop_screen.h"
#include "app/features/market/shops_screen.h"
#include "app/routes/business.h"

namespace norvel {

void addMarketDestinations(DestinationTable& table) {
  // "region" picks the region; without it the hub's chosen one.
  table.add<routes::business::Shops>({[](const DestinationRequest& request) -> QWidget* {
                                         QString region = request.params.value(QStringLiteral("region")).toString();
                                         if (region.isEmpty()) region = request.container.read(hubRegionProvider);
                                         return new ShopsScreen(request.container, region, request.from);
                                       },
                                       std::nullopt});
  // "shop_id", and "name" for the title shown while the shop loads.
  table.add<routes::business::ShopPage>({[](const DestinationRequest& request) -> QWidget* {
               return new ShopScreen(request.container, request.params.value(QStringLiteral("shop_id")).toString(),
                                     request.params.value(QStringLiteral("name")).toString(), request.from);
             },
             std::nullopt});
  // "product" and "shop" (the records the shop page holds), or "shop_id" and "product_id".
  table.add<routes::business::ProductPage>({[](const DestinationRequest& request) -> QWidget* {
               const QVariant product = request.params.value(QStringLiteral("product"));
               const QVariant shop = request.params.value(QStringLiteral("shop"));
               if (product.canConvert<Product>() && shop.canConvert<Shop>()) {
                 return new ProductScreen(product.value<Product>(), shop.value<Shop>(), request.from);
               }
               const QString shopId = request.params.value(QStringLiteral("shop_id")).toString();
               const QString productId = request.params.value(QStringLiteral("product_id")).toString();
               if (shopId.isEmpty() || productId.isEmpty()) return nullptr;
               return new ProductScreen(request.container, shopId, productId, request.from);
             },
             std::nullopt});
  table.add<routes::business::AdCreate>({[](const DestinationRequest& request) -> QWidget* {
                                            return new AdCreateScreen(request.container, request.from);
                                          },
                                          std::nullopt});
  // "ad": the Ad to pay for.
  table.add<routes::business::AdPayment>({[](const DestinationRequest& request) -> QWidget* {
                                             const QVariant ad = request.params.value(QStringLiteral("ad"));
                                             if (!ad.canConvert<Ad>()) return nullptr;
                                             return new AdPaymentScreen(request.container, ad.value<Ad>(),
                                                                        request.from);
                                           },
                                           std::nullopt});
}

}  // namespace norvel
