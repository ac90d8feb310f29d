/*
 * Supplies the fixed region list and keeps the user's chosen region: build reads the stored name
 * back, and select writes a new one and makes it the provider's value.
 */
#include "app/features/business/hub_region.h"

#include "app/state/settings_notifier.h"

namespace norvel {

const QStringList& hubRegions() {
  static const QStringList regions = {QStringLiteral("Toshkent"),    QStringLiteral("Toshkent viloyati"),
                                      QStringLiteral("Andijon"),     QStringLiteral("Farg'ona"),
                                      QStringLiteral("Namangan"),    QStringLiteral("Samarqand"),
                                      QStringLiteral("Buxoro"),      QStringLiteral("Navoiy"),
                                      QStringLiteral("Qashqadaryo"), QStringLiteral("Surxondaryo"),
                                      QStringLiteral("Jizzax"),      QStringLiteral("Sirdaryo"),
                                      QStringLiteral("Xorazm"),      QStringLiteral("Qoraqalpog'iston")};
  return regions;
}

QString HubRegionNotifier::build(Ref& ref) {
  store_ = ref.watch(sharedPreferencesProvider);
  const std::optional<QString> stored = store_ ? store_->getString(QString::fromLatin1(kKey)) : std::nullopt;
  // The fallback is the first entry of hubRegions, so reordering that list would change the
  // default region too.
  return stored ? *stored : hubRegions().front();
}

void HubRegionNotifier::select(const QString& region) {
  // Without a store the choice still becomes the value, but nothing is written.
  if (store_) store_->setString(QString::fromLatin1(kKey), region);
  setState(region);
}

const NotifierProvider<HubRegionNotifier> hubRegionProvider("hubRegionProvider");

}  // namespace norvel
