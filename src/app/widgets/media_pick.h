#pragma once

#include "app/widgets/system_handoff.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

class QWidget;

namespace norvel {

// One picture or video chosen in the media picker, which offers every picture type and, of the
// videos, only files ending in one of `videoEndings` (".mp4", say); nothing when cancelled. The
// window's PlatformServices::handoff.pickMedia answers instead when set (tests). On Linux the file
// chooser, which is the desktop portal's where one runs. The file is handed over as it is.
QCoro::Task<std::optional<PickedMedia>> pickMediaOf(QWidget* context, QStringList videoEndings);

}  // namespace norvel
