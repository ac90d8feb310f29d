#pragma once

// Sharing on a Linux desktop: a file goes to the desktop portal's "open with"
// (org.freedesktop.portal.OpenURI, asking the user which application takes it) where the portal
// runs on the session bus or can be started there. The desktop has no share for a text, and
// an address leaves the program only through the link opener, so a text, like a file on a
// desktop without the portal, goes to the fallback share (the clipboard).

#include "app/widgets/system_handoff.h"

#include <QDBusConnection>

#include <memory>

namespace norvel {

class PortalShare final : public ShareService {
 public:
  // Asks the portal on `bus`; what the portal does not take goes to `fallback`.
  PortalShare(QDBusConnection bus, ShareService& fallback);
  // The fallback's.
  void shareText(QWidget* context, const QString& text) override;
  // The file goes to the portal as an open descriptor. One the file guard takes for a program
  // (by its name or its first bytes), one that cannot be read, and any without a portal go to
  // the fallback.
  void shareFile(QWidget* context, const QString& path) override;

 private:
  bool portalRuns() const;

  QDBusConnection bus_;
  ShareService& fallback_;
};

// The desktop's share over `bus`: a PortalShare with the clipboard share (ClipboardShare) as
// its fallback, which it owns.
std::shared_ptr<ShareService> desktopShareOn(QDBusConnection bus);

}  // namespace norvel
