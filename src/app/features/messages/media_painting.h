#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QRectF>
#include <QSize>

class QElapsedTimer;
class QPainter;

// Small pieces the painted media views of a message share. UI thread.
namespace norvel {

// Black at `opacity`, from 0 (clear) to 1.
QColor blackAt(double opacity);

// Whether `file` is downloaded completely and its local path is known; false for null.
bool isOnDisk(const td_api::File* file);

// The device pixels `box` covers on the painter's device, at least 1 × 1.
QSize deviceSize(const QPainter& painter, const QRectF& box);

// The spinner of a file being fetched: an arc of a quarter of the circle while the size is
// unknown, turning once in kSpinTurnMs by spinClock, which starts on its first use.
inline constexpr double kSpinArc = 0.25;
inline constexpr double kSpinTurnMs = 1000;
QElapsedTimer& spinClock();

}  // namespace norvel
