#include "host/portal_dialogs.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velq::host {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
// A bus that does not answer this quickly leaves the start-up as it was.
constexpr int kBusTimeoutMs = 1000;

// One question to the bus itself; an empty list when it failed.
QVariantList askBus(const QDBusConnection& bus, const QString& method, const QVariantList& arguments) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), method);
  call.setArguments(arguments);
  const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QVariantList();
}

}  // namespace

bool desktopPortalAvailable() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const QVariantList owned = askBus(bus, QStringLiteral("NameHasOwner"), {kPortalService});
  if (!owned.isEmpty() && owned.first().toBool()) return true;
  const QVariantList activatable = askBus(bus, QStringLiteral("ListActivatableNames"), {});
  return !activatable.isEmpty() && activatable.first().toStringList().contains(kPortalService);
}

void preferDesktopPortalDialogs() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME")) return;
  if (!desktopPortalAvailable()) return;
  qputenv("QT_QPA_PLATFORMTHEME", QByteArrayLiteral("xdgdesktopportal"));
}

}  // namespace velq::host
