#include "app/widgets/map_thumbnail.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/painters.h"
#include "app/widgets/td_image.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>

namespace norvel {

QCoro::Task<std::optional<QString>> loadMapThumbnail(std::shared_ptr<TelegramAccount> account, double latitude,
                                                     double longitude, int width, int height, int zoom) {
  try {
    auto asking = MediaActions::mapThumbnailFile(*account, latitude, longitude, zoom, width, height);
    const std::shared_ptr<const td_api::File> file = co_await asking;
    if (file == nullptr) co_return std::nullopt;
    auto downloading = account->downloadFile(fileIdOf(file->id), 16);
    const std::optional<std::string> path = co_await downloading;
    if (!path || path->empty()) co_return std::nullopt;
    co_return QString::fromStdString(*path);
  } catch (const StateError&) {
    throw;
  } catch (const std::exception& error) {
    debugLog(std::string("map thumbnail failed: ") + error.what());
  }
  co_return std::nullopt;
}

MapThumbnail::MapThumbnail(ProviderContainer& container, double latitude, double longitude, QWidget* parent)
    : QWidget(parent), container_(container), latitude_(latitude), longitude_(longitude) {
  setFixedSize(240, 140);
  load();
}

void MapThumbnail::setCoordinates(double latitude, double longitude) {
  if (latitude == latitude_ && longitude == longitude_) return;
  latitude_ = latitude;
  longitude_ = longitude;
  load();
}

void MapThumbnail::load() {
  ++loads_;
  const int load = loads_;
  picture_ = QImage();
  update();
  // The account as it is now; the view does not follow later changes.
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container_.read(accountProvider);
  } catch (...) {
    reportUnhandled(std::current_exception(), "map thumbnail");
    return;
  }
  whenDone(loadMapThumbnail(std::move(account), latitude_, longitude_, 240, 140, 15), this,
           [this, load](std::optional<QString> path) {
             if (load != loads_ || !path) return;  // superseded by newer coordinates, or nothing
             picture_ = decodePicture(*path, size());
             update();
           });
}

void MapThumbnail::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  const QRectF box = rect();
  if (picture_.isNull()) {
    p.fillRect(box, withOpacity(theme.hint, 0.12));
  } else {
    drawFitted(p, picture_, box, ImageFit::Cover);
  }
  constexpr double kPin = 38;
  // Alignment -0.2 on the scale where -1 is the top edge and 1 the bottom edge.
  const double top = (box.height() - kPin) / 2.0 * (1.0 - 0.2);
  paintIcon(p, Icon::MapPin, QRectF((box.width() - kPin) / 2.0, top, kPin, kPin), QColor::fromRgb(0xE53935));
}

}  // namespace norvel
