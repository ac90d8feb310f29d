#pragma once

// Foundation header: included nearly everywhere; keep it small and stable. Whether a view may
// still be touched after an await (the routes are navigator.h's).

#include <QPointer>

class QWidget;

namespace norvel {

// True while `view` exists and sits in no closed route. Every continuation after an await in a
// view checks this before it touches the view.
bool isStillShown(const QWidget* view);
bool isStillShown(const QPointer<QWidget>& view);

}  // namespace norvel
