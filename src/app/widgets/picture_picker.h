#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace norvel {

// The path of one picture the user picked, the file itself: no size limit and no new
// encoding (the window's PlatformServices::pickImage is asked with a maxWidth of 0), or nothing
// when the user cancels or another picker is already open. For callers that decode the picture
// themselves, within limits of their own.
QCoro::Task<std::optional<QString>> pickOriginalImage(const QWidget* context);
// The path of one picture from the gallery, re-encoded at JPEG `quality` when it is wider than
// `maxWidth`, or nothing.
QCoro::Task<std::optional<QString>> pickGalleryImage(const QWidget* context, int quality, int maxWidth);

}  // namespace norvel
