#pragma once

// The desktop's own file dialogs: where a desktop portal serves the session, Qt's portal platform
// theme shows the file-open dialogs (and the media picker, which is one of them) through the
// portal's FileChooser. Qt chooses a platform theme once, when the application object is made,
// and outside a sandbox it picks the portal's only when asked by QT_QPA_PLATFORMTHEME.

namespace velq::host {

// Names Qt's portal platform theme in QT_QPA_PLATFORMTHEME when the user named no theme of
// their own and org.freedesktop.portal.Desktop runs on the session bus or can be started there;
// otherwise changes nothing, so Qt's own dialogs stay. Called before the QApplication is made.
// The theme asks the portal for its FileChooser's version as the application starts and serves
// the dialogs once the answer came; a dialog opened before that is Qt's own.
void preferDesktopPortalDialogs();

// Whether the portal's service runs on the session bus or the bus can start it.
bool desktopPortalAvailable();

}  // namespace velq::host
