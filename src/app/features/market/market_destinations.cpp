/*
 * Connects the marketplace's routes to the screens that show them. Each entry receives a request
 * with the route's data, and the page it builds is handed back as a new widget.
 */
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
  // Without a region, the hub's chosen one.
  table.add<routes::business::Shops>([](const RouteRequest<routes::business::Shops>& request) -> QWidget* {
    // The route itself is const here, so the region is copied before the fallback may replace it.
    QString region = request.route.region;
    if (region.isEmpty()) region = request.container.read(hubRegionProvider);
    return new ShopsScreen(request.container, region, request.from);
  });
  table.add<routes::business::ShopPage>([](const RouteRequest<routes::business::ShopPage>& request) -> QWidget* {
    return new ShopScreen(request.container, request.route.shopId, request.route.name, request.from);
  });
  table.add<routes::business::ProductPage>([](const RouteRequest<routes::business::ProductPage>& request) -> QWidget* {
    const routes::business::ProductPage& route = request.route;
    // A route that carries both the product and the shop is shown from those objects, without the
    // container. With just one of them it counts as incomplete and the two ids decide.
    if (route.product && route.shop) return new ProductScreen(*route.product, *route.shop, request.from);
    // Loading needs both ids, so a missing one gives no page at all.
    if (route.shopId.isEmpty() || route.productId.isEmpty()) return nullptr;
    return new ProductScreen(request.container, route.shopId, route.productId, request.from);
  });
  table.add<routes::business::AdCreate>(screenPage<AdCreateScreen>());
  table.add<routes::business::AdPayment>([](const RouteRequest<routes::business::AdPayment>& request) -> QWidget* {
    return new AdPaymentScreen(request.container, request.route.ad, request.from);
  });
}

}  // namespace norvel
