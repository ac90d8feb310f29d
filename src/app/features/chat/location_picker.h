#pragma once

#include "app/core/geolocation.h"
#include "app/routes/chat.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QListView;

namespace norvel {

class AppBar;
class LocationListModel;
class MapArea;
class TelegramAccount;

// What the location picker closes with (routes/chat.h).
using routes::chat::LiveChoice;
using routes::chat::LocationChoice;
using routes::chat::PointChoice;
using routes::chat::VenueChoice;

// The point dx, dy pixels away from (latitude, longitude) on a Web Mercator map of `zoom`
// (256 << zoom pixels round the world); the longitude wraps into -180..180 and the sine of
// the latitude is held within ±0.9999 (so the poles come back as about ±89.19).
struct GeoPoint {
  double latitude = 0;
  double longitude = 0;
};
GeoPoint shiftCenter(int zoom, double latitude, double longitude, double dx, double dy);

// The place chooser: a static map that the network renders around a fixed pin (dragged to pan,
// zoomed with buttons) over a list of what can be chosen: the point under the pin, the
// device's position, three live-location periods and the venues that the public venue bot
// finds near the map centre. It sends nothing itself: it closes with a LocationChoice.
//
// The device is located once, at the start; every move (a drag's end, a zoom, "my location")
// asks for a new map picture and new venues, and only the answers of the latest move are
// applied. When the position cannot be found (no service, refused), the map and the venue
// list say so and the live rows still work. The weather at the pin shows once the network has
// told it. A page pushed on the chat's navigator; UI thread.
class LocationPickerScreen final : public QWidget {
 public:
  static constexpr int kStartZoom = 16;
  static constexpr int kMinZoom = 13;
  static constexpr int kMaxZoom = 20;
  static constexpr int kMaxMapSide = 1024;
  static constexpr int kLiveMinutes[3] = {15, 60, 480};

  LocationPickerScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent = nullptr);
  ~LocationPickerScreen() override;

  // The device's position source, in place of Qt Positioning's default (tests, the fixture
  // program); takes effect when the page is first shown.
  void setPositionSource(Geolocation::SourceFactory source) { positionSource_ = std::move(source); }

  AppBar* appBar() const { return bar_; }
  QListView* list() const { return list_; }
  QWidget* mapArea() const;
  QWidget* zoomInButton() const;
  QWidget* zoomOutButton() const;
  QWidget* myLocationButton() const;

  // What the page shows now.
  std::optional<GeoPoint> centre() const;
  int zoom() const { return zoom_; }
  QSize mapSize() const { return mapSize_; }
  QString mapPath() const { return mapPath_; }
  QPointF drag() const { return drag_; }
  int generation() const { return generation_; }
  std::optional<GeoPosition> position() const { return position_; }
  bool locateFailed() const { return locateFailed_; }
  bool venuesLoaded() const { return venues_.has_value(); }
  // The point under the pin: nothing before the first map picture.
  std::optional<GeoPoint> pin() const;

  // The list's rows: what a tap on each gives.
  enum class RowKind { SelectedPoint, CurrentPosition, Live, Header, Loading, Notice, Venue };
  // Taps the list row at `row` (as a click does); false when it is not a choice or disabled.
  bool tapRow(int row);

  void zoomBy(int delta);
  // Adds a pan offset, as a drag does while it moves; `onDragEnd` ends it.
  void dragBy(QPointF delta);
  void onDragEnd();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class MapArea;

  QCoro::Task<void> locate(std::shared_ptr<Geolocation> geolocation);
  QCoro::Task<void> moveTo(double latitude, double longitude, std::optional<int> zoom);
  QCoro::Task<void> loadVenues(int generation, double latitude, double longitude);
  // Follows the shared weather of `point` (one request per point for every view).
  void followWeather(GeoPoint point);
  void setMapSize(QSize area);
  void refreshList();
  void choose(LocationChoice choice);

  ProviderContainer& container_;
  std::int64_t chatId_;
  std::shared_ptr<TelegramAccount> account_;
  Geolocation::SourceFactory positionSource_;
  AppBar* bar_ = nullptr;
  MapArea* map_ = nullptr;
  QListView* list_ = nullptr;
  LocationListModel* model_ = nullptr;
  QTimer spin_;

  std::optional<GeoPosition> position_;
  bool locateFailed_ = false;
  bool started_ = false;
  std::optional<GeoPoint> centre_;
  int zoom_ = kStartZoom;
  QSize mapSize_;
  QString mapPath_;
  QImage mapImage_;
  QPointF drag_;
  int generation_ = 0;
  std::optional<std::vector<std::shared_ptr<const td_api::Venue>>> venues_;
  std::optional<std::int64_t> venueBot_;
  // The weather of the point rounded to two decimals, once known.
  std::optional<GeoPoint> weatherPoint_;
  QString weather_;
  ProviderContainer::Subscription weatherWatch_;
};

}  // namespace norvel
