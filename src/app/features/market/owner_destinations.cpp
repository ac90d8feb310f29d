#include "app/features/market/owner_destinations.h"

#include "app/features/market/my_shop_screen.h"
#include "app/features/market/product_edit_screen.h"
#include "app/features/market/shop_edit_screen.h"
#include "app/features/market/warehouse_screen.h"
#include "app/routes/business.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addOwnerShopDestinations(DestinationTable& table) {
  table.add<routes::business::MyShop>({[](const DestinationRequest& request) -> QWidget* {
                                          return new MyShopScreen(
                                              request.container, request.from,
                                              request.params.value(QStringLiteral("shop_id")).toString());
                                        },
                                        std::nullopt});
  table.add<routes::business::ShopEdit>({[](const DestinationRequest& request) -> QWidget* {
                                            const QVariant shop = request.params.value(QStringLiteral("shop"));
                                            return new ShopEditScreen(request.container, request.from,
                                                                      shop.canConvert<Shop>()
                                                                          ? std::optional<Shop>(shop.value<Shop>())
                                                                          : std::nullopt);
                                          },
                                          std::nullopt});
  table.add<routes::business::ProductEdit>({[](const DestinationRequest& request) -> QWidget* {
               const QVariant product = request.params.value(QStringLiteral("product"));
               return new ProductEditScreen(
                   request.container, request.from, request.params.value(QStringLiteral("shop_id")).toString(),
                   product.canConvert<Product>() ? std::optional<Product>(product.value<Product>()) : std::nullopt);
             },
             std::nullopt});
  table.add<routes::business::Warehouse>({[](const DestinationRequest& request) -> QWidget* {
                                             return new WarehouseScreen(
                                                 request.container, request.from,
                                                 request.params.value(QStringLiteral("shop")).value<Shop>());
                                           },
                                           std::nullopt});
}

}  // namespace norvel
