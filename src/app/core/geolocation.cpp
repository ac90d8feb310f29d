/*
 * Reads the device's position from one Qt position source, made on first use and shared by all the
 * methods. watch and currentPosition both listen to that source's signals, the first until it is
 * stopped, the second until one answer or error. An access error met by currentPosition sets
 * denied_, which permission reports and requestPermission clears before it asks again.
 */
#include "app/core/geolocation.h"

#include "app/core/async/completion.h"
#include "app/core/async/debug_log.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QObject>

namespace norvel {

Geolocation::Geolocation(SourceFactory factory) : factory_(std::move(factory)) {}

Geolocation::~Geolocation() = default;

QGeoPositionInfoSource* Geolocation::source() {
  if (!made_) {
    // Set before the attempt, so a missing source is remembered as well and not looked for at each
    // call.
    made_ = true;
    std::unique_ptr<QGeoPositionInfoSource> made =
        factory_ ? factory_()
                 : std::unique_ptr<QGeoPositionInfoSource>(QGeoPositionInfoSource::createDefaultSource(nullptr));
    // A shared_ptr calls its own deleter even for a null pointer, hence the check. deleteLater
    // leaves the deletion to the event loop, as the last holder may let go while the source is
    // still sending a signal.
    source_ = std::shared_ptr<QGeoPositionInfoSource>(made.release(), [](QGeoPositionInfoSource* s) {
      if (s != nullptr) s->deleteLater();
    });
  }
  return source_.get();
}

GeoPermission Geolocation::permission() {
  QGeoPositionInfoSource* s = source();
  if (s == nullptr) return GeoPermission::DeniedForever;
  if (denied_ || s->error() == QGeoPositionInfoSource::AccessError) return GeoPermission::Denied;
  return GeoPermission::Granted;
}

QCoro::Task<GeoPermission> Geolocation::requestPermission() {
  if (source() == nullptr) co_return GeoPermission::DeniedForever;
  // Asking for a position is what makes the system ask the person.
  denied_ = false;
  // The position itself is not used: what counts is whether an access error came meanwhile. A
  // time-out still ends as granted.
  auto asking = currentPosition();
  co_await asking;
  co_return permission();
}

namespace {

GeoPosition positionOf(const QGeoPositionInfo& info) {
  GeoPosition position;
  position.latitude = info.coordinate().latitude();
  position.longitude = info.coordinate().longitude();
  if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
    position.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
  }
  return position;
}

}  // namespace

Geolocation::StopWatching Geolocation::watch(int intervalMs, std::function<void(const GeoPosition&)> onPosition) {
  QGeoPositionInfoSource* s = source();
  if (s == nullptr) return [] {};
  const std::shared_ptr<QGeoPositionInfoSource> held = source_;
  // Receiver of both connections: they last as long as it does, so the caller must keep the
  // returned function for as long as it wants positions.
  auto context = std::make_shared<QObject>();
  QObject::connect(s, &QGeoPositionInfoSource::positionUpdated, context.get(),
                   [onPosition = std::move(onPosition)](const QGeoPositionInfo& info) {
                     if (info.isValid()) onPosition(positionOf(info));
                   });
  QObject::connect(s, &QGeoPositionInfoSource::errorOccurred, context.get(),
                   [](QGeoPositionInfoSource::Error error) {
                     debugLog("geolocation: updates failed (error " + std::to_string(int(error)) + ")");
                   });
  s->setUpdateInterval(intervalMs);
  s->startUpdates();
  return [held, context]() mutable {
    if (!context) return;
    // Deleting the receiver drops both connections, so nothing reaches onPosition once the updates
    // are being stopped.
    context.reset();
    held->stopUpdates();
  };
}

QCoro::Task<std::optional<GeoPosition>> Geolocation::currentPosition(int timeoutMs) {
  QGeoPositionInfoSource* s = source();
  if (s == nullptr) co_return std::nullopt;
  // Held by the wait below: the source may go with this object while it runs.
  const std::shared_ptr<QGeoPositionInfoSource> held = source_;
  auto answer = std::make_shared<Completer<std::optional<GeoPosition>>>();
  QObject context;
  QObject::connect(s, &QGeoPositionInfoSource::positionUpdated, &context, [answer](const QGeoPositionInfo& info) {
    // An invalid update does not end the wait; a later one or an error does.
    if (!info.isValid()) return;
    answer->complete(positionOf(info));
  });
  QObject::connect(s, &QGeoPositionInfoSource::errorOccurred, &context,
                   [this, answer](QGeoPositionInfoSource::Error error) {
                     if (error == QGeoPositionInfoSource::AccessError) denied_ = true;
                     debugLog("geolocation: no position (error " + std::to_string(int(error)) + ")");
                     answer->complete(std::nullopt);
                   });
  // Asked after connecting, so that an answer or error sent during this very call is not missed.
  s->requestUpdate(timeoutMs);
  std::optional<GeoPosition> position = co_await answer->future();
  co_return position;
}

}  // namespace norvel
