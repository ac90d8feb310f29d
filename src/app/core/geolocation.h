#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QGeoPositionInfoSource;

namespace norvel {

// Whether the program may read the device's position: refused (it may ask again), refused for
// ever (there is no position service at all) or granted.
enum class GeoPermission { Denied, DeniedForever, Granted };

struct GeoPosition {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;  // metres; 0 when the source does not say
};

// The device's position through Qt Positioning (the system's default source, GeoClue on Linux,
// or the source a caller hands in: tests use a simulated NMEA one). Qt 6.4 has no permission API
// of its own: the permission is what the source last answered: no source at all is "denied for
// ever", an access error "denied", anything else "granted". One position is asked at a time.
// Owned by the view that asks; UI thread.
class Geolocation {
 public:
  using SourceFactory = std::function<std::unique_ptr<QGeoPositionInfoSource>()>;
  static constexpr int kTimeoutMs = 15'000;

  // Without a factory: the system's default source.
  explicit Geolocation(SourceFactory factory = {});
  ~Geolocation();
  Geolocation(const Geolocation&) = delete;
  Geolocation& operator=(const Geolocation&) = delete;

  GeoPermission permission();
  // Asks the source once; an access error keeps it "denied".
  QCoro::Task<GeoPermission> requestPermission();
  // The current position; nothing on an error or after the time-out.
  QCoro::Task<std::optional<GeoPosition>> currentPosition(int timeoutMs = kTimeoutMs);
  // Follows the position: `onPosition` gets each valid update the source sends, asked for every
  // `intervalMs`, until the answered stop is called (a second call does nothing). Without a
  // source nothing ever arrives. The source lives as long as this object or the stop.
  using StopWatching = std::function<void()>;
  StopWatching watch(int intervalMs, std::function<void(const GeoPosition&)> onPosition);

 private:
  QGeoPositionInfoSource* source();

  SourceFactory factory_;
  std::shared_ptr<QGeoPositionInfoSource> source_;
  bool made_ = false;
  bool denied_ = false;
};

}  // namespace norvel
