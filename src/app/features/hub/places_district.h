#pragma once

#include "app/core/api/place_models.h"
#include "app/core/api/velq_api.h"
#include "app/core/async/completion.h"
#include "app/state/holder_container.h"
#include "app/state/preferences.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace norvel {

// The district chosen in the chosen region (hub_region.h), or none for the whole region. Every
// region keeps its own under "hubDistrict." and the region's name; the value follows the chosen
// region. Lives for the container; UI thread.
class PlacesDistrictNotifier : public Notifier<std::optional<QString>> {
 public:
  static QString key(const QString& region);
  // Stores the district under the key of the region chosen now (none removes the key; the
  // write is not waited for) and makes it the value.
  void select(const std::optional<QString>& district);

 protected:
  std::optional<QString> build(Ref& ref) override;

 private:
  std::shared_ptr<Preferences> store_;
  QString region_;
};
extern const NotifierProvider<PlacesDistrictNotifier> placesDistrictProvider;

// The server's regions with their districts: fetched the first time the area picker opens and
// kept for the container. Callers that ask while the fetch runs share it; a failed fetch is not
// kept, so the next opening asks again.
class PlaceRegionsCache {
 public:
  QCoro::Task<std::vector<PlaceRegion>> get(std::shared_ptr<VelqApi> api);
  const std::optional<std::vector<PlaceRegion>>& loaded() const { return loaded_; }

 private:
  std::optional<std::vector<PlaceRegion>> loaded_;
  std::optional<Future<std::vector<PlaceRegion>>> pending_;
};
extern const Provider<std::shared_ptr<PlaceRegionsCache>> placeRegionsProvider;

// The districts of `region` in the server's list, in its order; none when the list lacks it.
std::vector<QString> districtsOf(const std::vector<PlaceRegion>& regions, const QString& region);

}  // namespace norvel
