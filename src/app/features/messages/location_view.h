#pragma once

#include "app/features/messages/media_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace norvel {

class MediaHost;

// A point on the map inside a bubble, 240 wide and painted (no widget): the network's static
// map of the point (240 x 140 at zoom 15, corners of 12), a pin and the title ("location" when
// none) over the subtitle (both coordinates with five decimals when none), each cut with an
// ellipsis. A tap opens the web map page of the point (mapPageUrl) in the browser. Plain value;
// UI thread.
class LocationView final : public MediaView {
 public:
  static constexpr double kWidth = 240;
  static constexpr double kMapHeight = 140;
  static constexpr double kMapRadius = 12;
  static constexpr int kZoom = 15;

  LocationView(double latitude, double longitude, std::optional<QString> title, std::optional<QString> subtitle,
               bool outgoing, const Strings& strings, double maxWidth, const Theme& theme);

  const QString& title() const { return title_; }
  const QString& subtitle() const { return subtitle_; }
  QRectF mapRect() const { return map_; }

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  double latitude_ = 0;
  double longitude_ = 0;
  bool outgoing_ = false;
  double width_ = kWidth;
  QRectF map_;
  QString title_;
  QString subtitle_;
};

// "live_location_left" with the time left in the interface language's short units.
QString liveLocationLeft(const Strings& strings, std::int64_t seconds);

// A live location: a LocationView of its point titled "live_location" while it is live (its
// subtitle says how long is left, as the message gives it: no timer counts it down) and
// "live_location_ended" afterwards, with the coordinates then. Under an outgoing live location
// that this client shares (LiveLocationService::isSharing, read when the view is built: the
// list builds it again when the shares change) a text button "stop_sharing" with a stop glyph
// ends the share (LiveLocationService::stop).
class LiveLocationView final : public MediaView {
 public:
  static constexpr double kStopHeight = 36;

  LiveLocationView(std::shared_ptr<const td_api::Message> message, double latitude, double longitude,
                   std::int64_t secondsLeft, const Strings& strings, double maxWidth, const Theme& theme);

  bool live() const { return live_; }
  const LocationView& location() const { return location_; }
  // Whether the stop button shows, and where (view coordinates; empty without it).
  bool stoppable() const { return stoppable_; }
  QRectF stopRect() const;

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::shared_ptr<const td_api::Message> message_;
  bool live_ = false;
  bool stoppable_ = false;
  QString stopText_;
  LocationView location_;
};

}  // namespace norvel
