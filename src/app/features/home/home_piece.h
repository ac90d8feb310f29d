#pragma once

#include "app/state/holder_container.h"

#include <QString>
#include <QVariantMap>

class QWidget;

namespace norvel {

// Builds the destination `name` to embed in `from` (a tab page, a banner, a button): the table's
// factory, or a box of no size when nothing is registered or the factory fails (logged). Never
// throws.
QWidget* buildHomePiece(ProviderContainer& container, QWidget* from, const QString& name, QVariantMap params = {});

}  // namespace norvel
