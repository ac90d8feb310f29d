#pragma once

// Sharing on a Linux desktop: the desktop portal's "open with" (org.freedesktop.portal.OpenURI,
// asking the user which application takes the file). A desktop without the portal has no share
// sheet, and no desktop shares a text, so there the share has no effect, as a cancelled one.

#include "app/widgets/system_handoff.h"

#include <QDBusConnection>

namespace norvel {

class PortalShare final : public ShareService {
 public:
  // Asks the portal on `bus`.
  explicit PortalShare(QDBusConnection bus);
  // Nothing: the desktop has no share for a text, and an address leaves the program only
  // through the link opener.
  void shareText(QWidget* context, const QString& text) override;
  // The file goes to the portal as an open descriptor. One the file guard takes for a program
  // (by its name or its first bytes), or one that cannot be read, is not offered.
  void shareFile(QWidget* context, const QString& path) override;

 private:
  QDBusConnection bus_;
};

}  // namespace norvel
