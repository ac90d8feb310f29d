/*
 * Ties each of the four owner routes to a factory that builds its page from the request. The
 * route's own fields become constructor arguments next to the container and request.from, and no
 * pointer to the new page is kept here.
 */
#include "app/features/market/owner_destinations.h"

#include "app/features/market/my_shop_screen.h"
#include "app/features/market/product_edit_screen.h"
#include "app/features/market/shop_edit_screen.h"
#include "app/features/market/warehouse_screen.h"
#include "app/routes/business.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addOwnerShopDestinations(DestinationTable& table) {
  table.add<routes::business::MyShop>([](const RouteRequest<routes::business::MyShop>& request) -> QWidget* {
    return new MyShopScreen(request.container, request.from, request.route.shopId);
  });
  table.add<routes::business::ShopEdit>([](const RouteRequest<routes::business::ShopEdit>& request) -> QWidget* {
    return new ShopEditScreen(request.container, request.from, request.route.shop);
  });
  // The product travels with its shop's id, whereas the shop editor and the warehouse take the
  // shop itself.
  table.add<routes::business::ProductEdit>([](const RouteRequest<routes::business::ProductEdit>& request) -> QWidget* {
    return new ProductEditScreen(request.container, request.from, request.route.shopId, request.route.product);
  });
  table.add<routes::business::Warehouse>([](const RouteRequest<routes::business::Warehouse>& request) -> QWidget* {
    return new WarehouseScreen(request.container, request.from, request.route.shop);
  });
}

}  // namespace norvel
