/*
 * Turns the UPower display device's D-Bus properties into BatteryStatus values along two paths
 * that meet in statusOf. A read fetches the whole property map with GetAll and keeps it in
 * properties_. A change signal merges its partial map into that copy, or starts a full read when
 * the copy is not enough, and report passes the status to the listeners. Coroutines check a
 * QPointer after each wait on the bus before they touch members, since the object may be gone by
 * then.
 */
#include "app/core/upower_battery.h"

#include "app/core/async/completion.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// UPower's device kinds and states that matter here.
constexpr unsigned kTypeBattery = 2;
constexpr unsigned kTypeUps = 3;
constexpr unsigned kStateCharging = 1;
constexpr unsigned kStateFullyCharged = 4;
constexpr unsigned kStatePendingCharge = 5;

// All the display device's properties, or none when the bus, the service or the device does
// not answer.
QCoro::Task<QVariantMap> askAll(QDBusConnection bus) {
  if (!bus.isConnected()) co_return QVariantMap();
  QDBusMessage get = QDBusMessage::createMethodCall(UPowerBattery::service(), UPowerBattery::displayDevice(),
                                                    kPropertiesInterface, QStringLiteral("GetAll"));
  get << UPowerBattery::deviceInterface();
  Completion<QVariantMap> answered;
  // Owned by nobody but itself, so the answer comes whatever goes meanwhile.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, answered]() mutable {
    // Deferred, because the watcher is still emitting this signal and its reply is read next.
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    QVariantMap properties;
    // An error reply leaves the map empty, which statusOf reads as no battery.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      properties = qdbus_cast<QVariantMap>(reply.arguments().front());
    }
    answered.complete(std::move(properties));
  });
  co_return co_await answered;
}

}  // namespace

UPowerBattery::UPowerBattery(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

BatteryStatus UPowerBattery::statusOf(const QVariantMap& properties) {
  BatteryStatus status;
  const unsigned type = properties.value(QStringLiteral("Type")).toUInt();
  status.present =
      properties.value(QStringLiteral("IsPresent")).toBool() && (type == kTypeBattery || type == kTypeUps);
  if (!status.present) return status;
  const double percent = properties.value(QStringLiteral("Percentage")).toDouble();
  // 99.5 becomes 100 and 104.2 is cut to 100; NaN and infinity have no usable rounding and give 0.
  status.percent = std::isfinite(percent) ? std::clamp(static_cast<int>(std::lround(percent)), 0, 100) : 0;
  const unsigned state = properties.value(QStringLiteral("State")).toUInt();
  // Full and pending count as charging too; a missing state reads as 0 and gives false.
  status.charging = state == kStateCharging || state == kStateFullyCharged || state == kStatePendingCharge;
  return status;
}

QCoro::Task<BatteryStatus> UPowerBattery::read() {
  QPointer<UPowerBattery> self(this);
  auto asking = askAll(bus_);
  QVariantMap properties = co_await asking;
  // An unanswered read empties the copy as well, while the caller still gets its status from the
  // local map.
  if (!self.isNull()) properties_ = properties;
  co_return statusOf(properties);
}

std::shared_ptr<void> UPowerBattery::follow(Listener listener) {
  // One subscription serves all listeners; if connecting fails, the next follow tries again.
  if (!subscribed_ && bus_.isConnected()) {
    subscribed_ = bus_.connect(service(), displayDevice(), kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                               SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
  }
  const std::uint64_t id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  QPointer<UPowerBattery> self(this);
  // The handle holds a null pointer, yet its deleter still runs when the last copy goes; testing
  // the handle for null therefore says nothing about the subscription.
  return std::shared_ptr<void>(nullptr, [self, id](void*) {
    if (!self.isNull()) self->listeners_.erase(id);
  });
}

void UPowerBattery::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) {
  if (interface != deviceInterface()) return;
  // A signal may carry only Percentage; merging keeps the known IsPresent and Type, without which
  // statusOf would report no battery.
  for (auto it = changed.begin(); it != changed.end(); ++it) properties_.insert(it.key(), it.value());
  // Properties named without their values, or changes before a first read: all are read again.
  if (!invalidated.isEmpty() || !properties_.contains(QStringLiteral("IsPresent"))) {
    spawn(reread(), "battery reread");
    return;
  }
  report(statusOf(properties_));
}

QCoro::Task<void> UPowerBattery::reread() {
  QPointer<UPowerBattery> self(this);
  auto reading = read();
  const BatteryStatus status = co_await reading;
  if (!self.isNull()) self->report(status);
}

void UPowerBattery::report(const BatteryStatus& status) {
  // A listener may drop its own handle while it runs.
  const std::map<std::uint64_t, Listener> listeners = listeners_;
  for (const auto& [id, listener] : listeners) {
    // Skips a listener whose handle was dropped earlier in this round.
    if (listeners_.count(id) != 0) catchAll("battery", [&] { listener(status); });
  }
}

// The two functions share ownership of the battery object; a follow handle does not keep it alive,
// so reports end once both functions are gone.
BatterySource upowerBatterySource(QDBusConnection bus) {
  auto battery = std::make_shared<UPowerBattery>(std::move(bus));
  BatterySource source;
  source.read = [battery]() -> QCoro::Task<std::optional<BatteryStatus>> {
    auto reading = battery->read();
    co_return co_await reading;
  };
  source.follow = [battery](std::function<void(const BatteryStatus&)> listener) {
    return battery->follow(std::move(listener));
  };
  return source;
}

}  // namespace norvel
