#include "app/features/business/business_destinations.h"

#include "app/core/async/task_helpers.h"
#include "app/features/business/business_screen.h"
#include "app/features/business/hub_banners.h"
#include "app/features/business/profile_sharing.h"
#include "app/routes/business.h"
#include "app/routes/home.h"
#include "app/routes/hub.h"
#include "app/widgets/destinations.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

void addBusinessDestinations(DestinationTable& table) {
  table.add(routes::hub::kBusiness, {[](const DestinationRequest& request) -> QWidget* {
                                       return new BusinessScreen(request.container, request.from);
                                     },
                                     std::nullopt});
  table.add(
      routes::hub::kBanners,
      {[](const DestinationRequest& request) -> QWidget* { return new HubBanners(request.container); }, std::nullopt});
  // Each owner's page opens a page with its title, after which the business home loads again,
  // unless a later table entry (the owner's shop screens) replaces it.
  table.add(routes::business::kShopEdit, titledPage(QStringLiteral("biz_open_shop")))
      .add(routes::business::kMyShop, titledPage(QStringLiteral("biz_my_shop")))
      .add(routes::business::kAdCreate, titledPage(QStringLiteral("ad_new")))
      .add(routes::business::kAdPayment, titledPage(QStringLiteral("ad_pay_title")));
  Destination consent;
  consent.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    auto asking = askProfileSharingOnce(request.from, request.container);
    co_await asking;
    co_return std::nullopt;
  };
  table.add(routes::home::kProfileSharingConsent, std::move(consent));
}

SharedProfileSync businessProfileSync() {
  return [](ProviderContainer& container, const td_api::User& me) {
    spawn(syncSharedProfile(container, profileOf(me)), "shared profile sync");
  };
}

}  // namespace norvel
