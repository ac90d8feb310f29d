#include "app/widgets/portal_share.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QUrl>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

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

void PortalShare::shareText(QWidget*, const QString& text) {
  const QUrl address(text.trimmed(), QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || address.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    return;
  }
  QDBusMessage call = openUriCall(QStringLiteral("OpenURI"));
  call << QString() << address.toString(QUrl::FullyEncoded) << askOptions();
  // No answer is used: a missing portal or a refusal leaves nothing to do.
  bus_.asyncCall(call);
}

void PortalShare::shareFile(QWidget*, const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  QDBusMessage call = openUriCall(QStringLiteral("OpenFile"));
  call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << askOptions();
  // The message holds its own copy of the descriptor.
  ::close(fd);
  bus_.asyncCall(call);
}

}  // namespace norvel
