#include "app/widgets/portal_share.h"

#include "app/widgets/platform_services.h"

#include <QDBusConnectionInterface>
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

PortalShare::PortalShare(QDBusConnection bus, ShareService& fallback) : bus_(std::move(bus)), fallback_(fallback) {}

bool PortalShare::portalRuns() const {
  const QDBusConnectionInterface* busItself = bus_.interface();
  if (busItself == nullptr) return false;
  const QString name = QStringLiteral("org.freedesktop.portal.Desktop");
  if (busItself->isServiceRegistered(name).value()) return true;
  return busItself->activatableServiceNames().value().contains(name);
}

void PortalShare::shareText(QWidget* context, const QString& text) { fallback_.shareText(context, text); }

void PortalShare::shareFile(QWidget* context, const QString& path) {
  const LocalFileChecks* installed = platformServicesOf(context).fileChecks;
  const LocalFileChecks& checks = installed ? *installed : defaultLocalFileChecks();
  // The descriptor handed over is the one the checks read.
  QFile file(path);
  if (!portalRuns() || checks.checkName(QFileInfo(path).fileName(), QString()) || !file.open(QIODevice::ReadOnly) ||
      checks.sniffProgram(file.read(65536))) {
    fallback_.shareFile(context, path);
    return;
  }
  QDBusMessage call = openUriCall(QStringLiteral("OpenFile"));
  // The message holds its own copy of the descriptor.
  call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(file.handle())) << askOptions();
  // No answer is used: a missing portal or a refusal leaves nothing to do.
  bus_.asyncCall(call);
}

namespace {

class OwnedDesktopShare final : public ShareService {
 public:
  explicit OwnedDesktopShare(QDBusConnection bus) : portal_(std::move(bus), clipboard_) {}
  void shareText(QWidget* context, const QString& text) override { portal_.shareText(context, text); }
  void shareFile(QWidget* context, const QString& path) override { portal_.shareFile(context, path); }

 private:
  ClipboardShare clipboard_;
  PortalShare portal_;
};

}  // namespace

std::shared_ptr<ShareService> desktopShareOn(QDBusConnection bus) {
  return std::make_shared<OwnedDesktopShare>(std::move(bus));
}

}  // namespace norvel
