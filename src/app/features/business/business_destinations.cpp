/*
 * Ties the business pages to their routes and supplies the profile upload for the home. Two routes
 * make widgets, while the consent route runs a coroutine that ends when the question is done.
 */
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
  table.add<routes::hub::Business>(screenPage<BusinessScreen>());
  table.add<routes::hub::Banners>(
      [](const RouteRequest<routes::hub::Banners>& request) -> QWidget* { return new HubBanners(request.container); });
  table.add<routes::home::ProfileSharingConsent>(
      [](RouteRequest<routes::home::ProfileSharingConsent> request) -> QCoro::Task<void> {
        auto asking = askProfileSharingOnce(request.from, request.container);
        co_await asking;
      });
}

// The upload is spawned, not awaited, so the caller goes on at once and gets no result back.
SharedProfileSync businessProfileSync() {
  return [](ProviderContainer& container, const td_api::User& me) {
    spawn(syncSharedProfile(container, profileOf(me)), "shared profile sync");
  };
}

}  // namespace norvel
