#pragma once

#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

namespace norvel {

class TelegramAccount;

// The local path of a static map picture of a point that the network renders, width and height
// each clamped to 16..1024, downloaded at priority 16 through the account's download; nothing
// when the request or the download fails (logged: "map thumbnail failed: "). A StateError (a
// closed client) propagates.
QCoro::Task<std::optional<QString>> loadMapThumbnail(std::shared_ptr<TelegramAccount> account, double latitude,
                                                     double longitude, int width, int height, int zoom);

// A map picture of 240 x 140 at zoom 15 with a red pin a little above the middle; a plain fill
// until the picture is there or when it could not be loaded. Loads once per coordinates.
class MapThumbnail final : public QWidget {
 public:
  MapThumbnail(ProviderContainer& container, double latitude, double longitude, QWidget* parent = nullptr);
  // New coordinates load again; equal ones keep the current picture or load.
  void setCoordinates(double latitude, double longitude);
  int loadsStarted() const { return loads_; }
  bool showsPicture() const { return !picture_.isNull(); }
  QSize sizeHint() const override { return {240, 140}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();

  ProviderContainer& container_;
  double latitude_;
  double longitude_;
  QImage picture_;
  int loads_ = 0;
};

}  // namespace norvel
