#include "app/widgets/system_color_scheme.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace norvel {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

std::optional<QPalette>& keptPalette() {
  static std::optional<QPalette> palette;
  return palette;
}

// The portal wraps the value in one variant more than it declares (Read) or not (ReadOne).
QVariant unwrapped(QVariant value) {
  for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  if (value.canConvert<QDBusArgument>()) {
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(value);
    if (argument.currentType() == QDBusArgument::VariantType) {
      QDBusVariant inner;
      argument >> inner;
      return unwrapped(inner.variant());
    }
  }
  return value;
}

// The bus's receiver of the portal's change signal; a child of the colour scheme, so the bus
// forgets it together with the scheme. The types of the bus stay out of the header.
class PortalSignal final : public QObject {
  Q_OBJECT

 public:
  PortalSignal(std::function<void(const QList<QVariant>&)> onChange, QObject* parent)
      : QObject(parent), onChange_(std::move(onChange)) {}

 public Q_SLOTS:
  void onSettingChanged(const QDBusMessage& message) { onChange_(message.arguments()); }

 private:
  std::function<void(const QList<QVariant>&)> onChange_;
};

}  // namespace

void keepPlatformPaletteAside() {
  if (!keptPalette()) keptPalette() = QGuiApplication::palette();
}

QPalette platformPalette() { return keptPalette() ? *keptPalette() : QGuiApplication::palette(); }

bool isDarkPalette(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // The whole message: a slot taking the setting's value as a QDBusVariant is refused by the
  // bus (the connection fails), and the change would never be seen.
  auto* changes = new PortalSignal([this](const QList<QVariant>& arguments) { onSettingChanged(arguments); }, this);
  if (!bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), changes,
                   SLOT(onSettingChanged(QDBusMessage)))) {
    debugLog("desktop colour scheme: changes cannot be followed");
  }
  QDBusMessage read =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
  read << kAppearance << kColorScheme;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    catchAll("desktop colour scheme", [&] {
      const QDBusMessage reply = call->reply();
      // No portal, or one without this setting: the palette decides.
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
      takePortalValue(reply.arguments().constFirst());
    });
  });
}

bool DesktopColorScheme::isDark() const { return portal_ ? *portal_ : isDarkPalette(platformPalette()); }

void DesktopColorScheme::onSettingChanged(const QList<QVariant>& arguments) {
  catchAll("desktop colour scheme", [&] {
    if (arguments.size() != 3) return;
    if (arguments[0].toString() != kAppearance || arguments[1].toString() != kColorScheme) return;
    takePortalValue(arguments[2]);
  });
}

void DesktopColorScheme::takePortalValue(const QVariant& value) {
  const QVariant plain = unwrapped(value);
  bool ok = false;
  const uint scheme = plain.toUInt(&ok);
  std::optional<bool> next;
  if (ok && scheme == 1) next = true;
  if (ok && scheme == 2) next = false;
  const bool before = isDark();
  portal_ = next;
  if (isDark() != before) changed();
}

}  // namespace norvel

#include "system_color_scheme.moc"
