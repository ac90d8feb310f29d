#pragma once

// The platform services of a window: what the helpers of feedback.h and system_handoff.h call
// to reach the operating system, held by the window's AppScope and replaced by tests.

#include "app/widgets/system_handoff.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace norvel {

// Checks on a local file before it is handed to the operating system: the file guard's verdict
// on the name (with fixed settings that do not depend on the user's) and the program sniffing of
// its first bytes. The default is the file guard's; tests may install others in the AppScope.
class LocalFileChecks {
 public:
  virtual ~LocalFileChecks() = default;
  // The verdict kind for the name and MIME type, or nothing.
  virtual std::optional<QString> checkName(const QString& fileName, const QString& mimeType) const = 0;
  // The program kind the bytes begin like, or nothing.
  virtual std::optional<QString> sniffProgram(const QByteArray& head) const = 0;
};
const LocalFileChecks& defaultLocalFileChecks();

class LocalVideoPlayer;

// The platform services the helpers of feedback.h and system_handoff.h call; the AppScope holds
// the window's set, tests replace them.
struct PlatformServices {
  const LocalFileChecks* fileChecks = nullptr;  // default checks when null
  // Opens a local file that passed the file guard (openLocalFileInDesktop); QDesktopServices when empty.
  std::function<void(const QUrl&)> openUrl;
  std::function<QCoro::Task<std::optional<QString>>(int quality, int maxWidth)> pickImage;
  // Several images and videos at once, in the order picked; empty when cancelled.
  std::function<QCoro::Task<QStringList>()> pickMedia;
  // The clipboard, sharing, address opening, file and media picking (system_handoff.h).
  HandoffServices handoff;
  // Makes the player of a local video file (video_player.h); the Qt Multimedia one when empty.
  std::function<std::unique_ptr<LocalVideoPlayer>(const QString& path)> makeVideoPlayer;
  // The host's gallery saver (its saveImage, saveVideo and access calls); the host's own
  // "gallery_saver" service when null.
  QObject* gallerySaver = nullptr;
};
PlatformServices& platformServicesOf(const QWidget* context);

}  // namespace norvel
