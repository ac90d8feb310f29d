#pragma once

// Sharing on a Linux desktop: the desktop portal's "open with" (org.freedesktop.portal.OpenURI,
// asking the user which application takes the file or address). A desktop without the portal
// has no share sheet, so there the share has no effect, as a cancelled one.

#include "app/widgets/system_handoff.h"

#include <QDBusConnection>

namespace norvel {

class PortalShare final : public ShareService {
 public:
  // Asks the portal on `bus`.
  explicit PortalShare(QDBusConnection bus);
  // A text that is one web address goes to the portal as that address; any other text has no
  // application to open it, so nothing happens.
  void shareText(QWidget* context, const QString& text) override;
  // The file goes to the portal as an open descriptor; a file that cannot be read is not offered.
  void shareFile(QWidget* context, const QString& path) override;

 private:
  QDBusConnection bus_;
};

}  // namespace norvel
