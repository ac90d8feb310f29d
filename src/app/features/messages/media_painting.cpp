/*
 * Gives media painting its small calculations, stateless but for one program-wide clock that
 * spinners can share.
 */
#include "app/features/messages/media_painting.h"

#include "tdlib_ex/td_api.h"

#include <QElapsedTimer>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace norvel {

QColor blackAt(double opacity) { return QColor(0, 0, 0, static_cast<int>(std::lround(255 * opacity))); }

bool isOnDisk(const td_api::File* file) {
  return file != nullptr && file->local != nullptr && file->local->isDownloadingCompleted && !file->local->path.empty();
}

QSize deviceSize(const QPainter& painter, const QRectF& box) {
  const double dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  // Rounds up: a box 33.5 wide at a ratio of 1.5 takes 51 pixels.
  return QSize(std::max(1, int(std::ceil(box.width() * dpr))), std::max(1, int(std::ceil(box.height() * dpr))));
}

QElapsedTimer& spinClock() {
  // Started once; a restart would make running spinners jump.
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock;
}

}  // namespace norvel
