#include "host/portal_dialogs.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QString>
#include <QStringList>

namespace velq::host {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
// A bus that does not answer this quickly leaves the start-up as it was.
constexpr int kBusTimeoutMs = 1000;
// The question is asked before the application object exists, so it goes over a connection of
// its own, closed after the answer: the process's shared session connection is made later, by
// the application (Qt warns about one made before it).
const QString kCheckConnection = QStringLiteral("velq-portal-check");

QDBusMessage busQuestion(const QString& method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), method);
}

bool askBoth(const QDBusConnection& bus) {
  QDBusMessage owner = busQuestion(QStringLiteral("NameHasOwner"));
  owner << kPortalService;
  // Both questions leave at once: the start waits for one exchange with the bus, not two.
  QDBusPendingReply<bool> owned = bus.asyncCall(owner, kBusTimeoutMs);
  QDBusPendingReply<QStringList> activatable =
      bus.asyncCall(busQuestion(QStringLiteral("ListActivatableNames")), kBusTimeoutMs);
  owned.waitForFinished();
  if (owned.isValid() && owned.value()) return true;
  activatable.waitForFinished();
  return activatable.isValid() && activatable.value().contains(kPortalService);
}

}  // namespace

bool desktopPortalAvailable() {
  bool available = false;
  {
    const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kCheckConnection);
    available = bus.isConnected() && askBoth(bus);
  }
  QDBusConnection::disconnectFromBus(kCheckConnection);
  return available;
}

void preferDesktopPortalDialogs() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME")) return;
  if (!desktopPortalAvailable()) return;
  qputenv("QT_QPA_PLATFORMTHEME", QByteArrayLiteral("xdgdesktopportal"));
}

}  // namespace velq::host
