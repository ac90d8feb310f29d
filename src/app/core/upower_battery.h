#pragma once

#include "app/core/battery_status.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>

namespace norvel {

// The battery of this machine as UPower reports it over D-Bus (org.freedesktop.UPower, on the
// system bus in the program): its display device, the one the desktop's battery icon shows,
// with the properties IsPresent, Type, Percentage and State. read() asks the device for all of
// them; follow() subscribes to its PropertiesChanged and reports each change. A bus, service or
// device that is not there reads as no battery: nothing here fails. Made by
// upowerBatterySource and shared by its functions; lives on the UI thread.
class UPowerBattery final : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void(const BatteryStatus&)>;

  static QString service() { return QStringLiteral("org.freedesktop.UPower"); }
  static QString displayDevice() { return QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"); }
  static QString deviceInterface() { return QStringLiteral("org.freedesktop.UPower.Device"); }

  explicit UPowerBattery(QDBusConnection bus, QObject* parent = nullptr);

  QCoro::Task<BatteryStatus> read();
  // Reports to `listener` every status a change of the device brings, until the handle goes.
  std::shared_ptr<void> follow(Listener listener);

  // The status that the display device's properties describe.
  static BatteryStatus statusOf(const QVariantMap& properties);

 private Q_SLOTS:
  void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

 private:
  QCoro::Task<void> reread();
  void report(const BatteryStatus& status);

  QDBusConnection bus_;
  bool subscribed_ = false;
  // The device's properties as last read, with the changes announced since.
  QVariantMap properties_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t nextListener_ = 0;
};

// The battery source over UPower on `bus`.
BatterySource upowerBatterySource(QDBusConnection bus);

}  // namespace norvel
