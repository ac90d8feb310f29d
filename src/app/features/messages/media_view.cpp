/*
 * Gives views without interaction their default: taps and holds are left untaken.
 */
#include "app/features/messages/media_view.h"

namespace norvel {

bool MediaView::tap(QPointF, const QRectF&, MediaHost&, QWidget*) const { return false; }
bool MediaView::hold(QPointF, const QRectF&, MediaHost&, QWidget*) const { return false; }

}  // namespace norvel
