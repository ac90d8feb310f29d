#include "app/widgets/portal_share.h"

#include "app/widgets/platform_services.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace norvel {

namespace {

QDBusMessage openUriCall(const QString& method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                        QStringLiteral("/org/freedesktop/portal/desktop"),
                                        QStringLiteral("org.freedesktop.portal.OpenURI"), method);
}

// The portal's "open with": the user chooses the application.
QVariantMap askOptions() { return {{QStringLiteral("ask"), true}}; }

}  // namespace

PortalShare::PortalShare(QDBusConnection bus) : bus_(std::move(bus)) {}

void PortalShare::shareText(QWidget*, const QString&) {}

void PortalShare::shareFile(QWidget* context, const QString& path) {
  const LocalFileChecks* installed = platformServicesOf(context).fileChecks;
  const LocalFileChecks& checks = installed ? *installed : defaultLocalFileChecks();
  if (checks.checkName(QFileInfo(path).fileName(), QString())) return;
  // The descriptor handed over is the one the checks read.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || checks.sniffProgram(file.read(65536))) return;
  QDBusMessage call = openUriCall(QStringLiteral("OpenFile"));
  // The message holds its own copy of the descriptor.
  call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(file.handle())) << askOptions();
  // No answer is used: a missing portal or a refusal leaves nothing to do.
  bus_.asyncCall(call);
}

}  // namespace norvel
