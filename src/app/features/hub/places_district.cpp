/*
 * Keeps the chosen district of each region in the preferences and the list of regions in memory.
 * build() reads the district for the watched region, and select() writes it and publishes the new
 * value. PlaceRegionsCache::get() answers from loaded_, joins the fetch in pending_, or starts
 * one.
 */
#include "app/features/hub/places_district.h"

#include "app/features/business/hub_region.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"

namespace norvel {

QString PlacesDistrictNotifier::key(const QString& region) { return QStringLiteral("hubDistrict.") + region; }

std::optional<QString> PlacesDistrictNotifier::build(Ref& ref) {
  region_ = ref.watch(hubRegionProvider);
  store_ = ref.watch(sharedPreferencesProvider);
  // Without a store there is nothing to read, so the whole region is meant.
  if (!store_) return std::nullopt;
  return store_->getString(key(region_));
}

void PlacesDistrictNotifier::select(const std::optional<QString>& district) {
  // The region of this moment: the picker selects the region first when it changed.
  const QString region = ref().read(hubRegionProvider);
  if (store_) {
    if (district) {
      store_->setString(key(region), *district);
    } else {
      store_->remove(key(region));
    }
  }
  region_ = region;
  // Reached without a store too: the choice then holds but is not saved.
  setState(district);
}

const NotifierProvider<PlacesDistrictNotifier> placesDistrictProvider("placesDistrictProvider");

QCoro::Task<std::vector<PlaceRegion>> PlaceRegionsCache::get(std::shared_ptr<VelqApi> api) {
  if (loaded_) co_return *loaded_;
  if (pending_) {
    // Copied, because pending_ is reset while this caller still waits.
    Future<std::vector<PlaceRegion>> shared = *pending_;
    co_return co_await shared;
  }
  Completer<std::vector<PlaceRegion>> done;
  pending_ = done.future();
  try {
    auto asking = api->placeRegions();
    std::vector<PlaceRegion> regions = co_await asking;
    // Stored before pending_ is cleared and waiters are told, so a new call at that moment finds
    // the list and starts no second fetch.
    loaded_ = regions;
    pending_.reset();
    done.complete(std::move(regions));
  } catch (...) {
    pending_.reset();
    done.fail(std::current_exception());
    throw;
  }
  co_return *loaded_;
}

const Provider<std::shared_ptr<PlaceRegionsCache>> placeRegionsProvider("placeRegionsProvider", [](Ref&) {
  return std::make_shared<PlaceRegionsCache>();
});

std::vector<QString> districtsOf(const std::vector<PlaceRegion>& regions, const QString& region) {
  for (const PlaceRegion& entry : regions) {
    if (entry.name == region) return entry.districts;
  }
  return {};
}

}  // namespace norvel
