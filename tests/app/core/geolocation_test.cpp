// The device position over Qt Positioning: a simulated NMEA source gives its fix, an access
// error is a refused permission, no source at all a permanent one, silence a time-out.
#include "app/core/geolocation.h"

#include "support/await_task.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QTimer>

#include <gtest/gtest.h>

namespace norvel {
namespace {

// A source that answers every request with `error`.
class RefusingSource final : public QGeoPositionInfoSource {
 public:
  // The error is only stored here; error() goes on returning NoError until a request has been
  // answered.
  explicit RefusingSource(Error error) : QGeoPositionInfoSource(nullptr), error_(error) {}
  QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
  PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
  int minimumUpdateInterval() const override { return 0; }
  Error error() const override { return last_; }
  void startUpdates() override {}
  void stopUpdates() override {}
  // The zero timer puts the answer on a later turn of the event loop, after requestUpdate has
  // returned. last_ is set before the signal, so a slot that calls error() sees the same value.
  // With this as context, destroying the source drops a pending answer.
  void requestUpdate(int) override {
    QTimer::singleShot(0, this, [this] {
      last_ = error_;
      Q_EMIT errorOccurred(error_);
    });
  }

 private:
  Error error_;
  Error last_ = NoError;
};

std::unique_ptr<QGeoPositionInfoSource> nmeaSource(const QString& path) {
  auto source = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
  // The source owns the file, so the device lives as long as its reader and the early return below
  // frees both.
  auto* file = new QFile(path, source.get());
  // A file that does not open gives a null source, which Geolocation meets as having no source at
  // all.
  if (!file->open(QIODevice::ReadOnly)) return nullptr;
  source->setDevice(file);
  source->setUpdateInterval(10);
  return source;
}

TEST(Geolocation, ASimulatedFixGivesItsPositionAndPermission) {
  Geolocation geolocation([] { return nmeaSource(QStringLiteral(NORVEL_TEST_DATA "/tashkent.nmea")); });
  EXPECT_EQ(geolocation.permission(), GeoPermission::Granted);
  const std::optional<GeoPosition> position = test::awaitTask(geolocation.currentPosition(5000));
  ASSERT_TRUE(position.has_value());
  // A millionth of a degree of latitude is about 0.1 m, so this allows for rounding but not for
  // another fix.
  EXPECT_NEAR(position->latitude, 41.31, 1e-6);
  EXPECT_NEAR(position->longitude, 69.28, 1e-6);
}

TEST(Geolocation, RefusalsAndSilenceGiveNoPosition) {
  {
    Geolocation geolocation([] { return std::unique_ptr<QGeoPositionInfoSource>(); });
    // A null source is known to be permanent before anything is asked, and asking does not change
    // it.
    EXPECT_EQ(geolocation.permission(), GeoPermission::DeniedForever);
    EXPECT_EQ(test::awaitTask(geolocation.requestPermission()), GeoPermission::DeniedForever);
    EXPECT_FALSE(test::awaitTask(geolocation.currentPosition(100)).has_value());
  }
  {
    Geolocation geolocation([] { return std::make_unique<RefusingSource>(QGeoPositionInfoSource::AccessError); });
    EXPECT_EQ(geolocation.permission(), GeoPermission::Granted) << "nothing was refused yet";
    // The request makes the source report its AccessError; from then on permission() gives Denied,
    // not DeniedForever.
    EXPECT_EQ(test::awaitTask(geolocation.requestPermission()), GeoPermission::Denied);
    EXPECT_EQ(geolocation.permission(), GeoPermission::Denied);
  }
  {
    Geolocation geolocation(
        [] { return std::make_unique<RefusingSource>(QGeoPositionInfoSource::UpdateTimeoutError); });
    EXPECT_FALSE(test::awaitTask(geolocation.currentPosition(100)).has_value());
    // A time-out yields no position either, but it must not be taken for a refusal.
    EXPECT_EQ(geolocation.permission(), GeoPermission::Granted);
  }
}

}  // namespace
}  // namespace norvel
