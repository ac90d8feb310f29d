#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A stand-in for UPower (org.freedesktop.UPower) on a connection to a test's private bus: its
// display device (/org/freedesktop/UPower/devices/DisplayDevice, interface
// org.freedesktop.UPower.Device) with the properties IsPresent, Type, Percentage and State, which
// the test sets and announces with PropertiesChanged, with or without the values, as UPower does.
namespace norvel::test {

class UPowerDouble final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.Device")
  Q_PROPERTY(bool IsPresent READ isPresent)
  Q_PROPERTY(uint Type READ type)
  Q_PROPERTY(double Percentage READ percentage)
  Q_PROPERTY(uint State READ state)

 public:
  // UPower's device kinds and states.
  enum : uint { kLinePower = 1, kBattery = 2 };
  enum : uint { kCharging = 1, kDischarging = 2, kEmpty = 3, kFullyCharged = 4, kPendingCharge = 5 };

  static QString path() { return QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"); }
  static QString interface() { return QStringLiteral("org.freedesktop.UPower.Device"); }

  explicit UPowerDouble(QDBusConnection bus) : bus_(std::move(bus)) {
    registered_ = bus_.registerObject(path(), this, QDBusConnection::ExportAllProperties) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.UPower"));
  }
  ~UPowerDouble() override {
    bus_.unregisterService(QStringLiteral("org.freedesktop.UPower"));
    bus_.unregisterObject(path());
  }
  bool registered() const { return registered_; }

  bool isPresent() const { return present_; }
  uint type() const { return type_; }
  double percentage() const { return percentage_; }
  uint state() const { return state_; }

  // A laptop's battery at `percentage` in `state`; `announce` sends the changed values.
  void setBattery(double percentage, uint state, bool announce = true) {
    present_ = true;
    type_ = kBattery;
    percentage_ = percentage;
    state_ = state;
    if (announce) changed({{QStringLiteral("Percentage"), percentage}, {QStringLiteral("State"), state}});
  }
  // A machine without a battery, as UPower describes its display device then.
  void setNoBattery() {
    present_ = false;
    type_ = kLinePower;
    percentage_ = 0;
    state_ = 0;
  }
  // PropertiesChanged naming every property without its value.
  void invalidateAll() {
    send(QVariantMap(), {QStringLiteral("IsPresent"), QStringLiteral("Type"), QStringLiteral("Percentage"),
                         QStringLiteral("State")});
  }

 private:
  void changed(const QVariantMap& values) { send(values, {}); }
  void send(const QVariantMap& values, const QStringList& invalidated) {
    QDBusMessage signal = QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << interface() << values << invalidated;
    bus_.send(signal);
  }

  QDBusConnection bus_;
  bool registered_ = false;
  bool present_ = true;
  uint type_ = kBattery;
  double percentage_ = 80;
  uint state_ = kDischarging;
};

}  // namespace norvel::test
