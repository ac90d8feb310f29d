#include "app/features/business/business_destinations.h"

#include "app/features/business/business_screen.h"
#include "app/features/business/hub_banners.h"
#include "app/features/business/profile_sharing.h"
#include "app/core/async/task_helpers.h"
#include "app/features/home/home_destinations.h"
#include "app/widgets/destinations.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

void addBusinessDestinations(DestinationTable& table) {
  namespace d = business_destination;
  table.add(d::home, {[](const DestinationRequest& request) -> QWidget* {
                        return new BusinessScreen(request.container, request.from);
                      },
                      std::nullopt});
  table.add(d::hubBanners, {[](const DestinationRequest& request) -> QWidget* {
                              return new HubBanners(request.container);
                            },
                            std::nullopt});
  // The owner's pages are built with the owner's shop screens; until then each opens a page
  // with its title, after which the business home loads again.
  table.add(d::shopEdit, titledPage(QStringLiteral("biz_open_shop")))
      .add(d::myShop, titledPage(QStringLiteral("biz_my_shop")))
      .add(d::adCreate, titledPage(QStringLiteral("ad_new")))
      .add(d::adPayment, titledPage(QStringLiteral("ad_pay_title")));
  Destination consent;
  consent.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    auto asking = askProfileSharingOnce(request.from, request.container);
    co_await asking;
    co_return std::nullopt;
  };
  table.add(home_destination::profileSharingConsent, std::move(consent));
}

SharedProfileSync businessProfileSync() {
  return [](ProviderContainer& container, const td_api::User& me) {
    spawn(syncSharedProfile(container, profileOf(me)), "shared profile sync");
  };
}

}  // namespace norvel
