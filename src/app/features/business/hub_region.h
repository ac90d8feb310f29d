#pragma once

#include "app/state/holder_container.h"
#include "app/state/preferences.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace norvel {

// The 14 regions of the hub and the marketplace, in the order pickers offer them; shown and
// sent as they stand in every interface language.
const QStringList& hubRegions();

// The region the user chose (the hub, its banners, the places and the shops read it): what is
// stored under "hubRegion", "Toshkent" when nothing is. A stored name outside hubRegions is
// used as it stands. Lives for the container; UI thread.
class HubRegionNotifier : public Notifier<QString> {
 public:
  static constexpr const char* kKey = "hubRegion";
  // Stores the region (the write is not waited for) and makes it the value.
  void select(const QString& region);

 protected:
  QString build(Ref& ref) override;

 private:
  std::shared_ptr<Preferences> store_;
};
extern const NotifierProvider<HubRegionNotifier> hubRegionProvider;

}  // namespace norvel
