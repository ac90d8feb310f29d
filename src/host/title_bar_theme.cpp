#include "host/title_bar_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace velq::host {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal's "color-scheme": 0 no preference, 1 prefer dark, 2 prefer light.
std::optional<uint> readColorScheme() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
  call << kAppearance << kColorScheme;
  // Start-up waits for this answer; a desktop without the portal answers at once with an error.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariant value = reply.arguments().constFirst();
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  if (value.userType() != QMetaType::UInt) return std::nullopt;
  return value.toUInt();
}

// X11 window managers draw the title bar; they take the variant from this window property.
void setX11ThemeVariant(QWidget* window, bool dark) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || window->windowHandle() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  if (connection == nullptr) return;
  static constexpr char kName[] = "_GTK_THEME_VARIANT";
  static constexpr char kType[] = "UTF8_STRING";
  auto atom = [connection](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
    std::free(reply);
    return result;
  };
  const xcb_atom_t property = atom(kName);
  const xcb_atom_t type = atom(kType);
  if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return;
  const char* variant = dark ? "dark" : "light";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), property, type, 8,
                      static_cast<uint32_t>(std::strlen(variant)), variant);
  xcb_flush(connection);
}

}  // namespace

std::optional<bool> desktopPrefersDark() {
  const std::optional<uint> scheme = readColorScheme();
  if (!scheme) return std::nullopt;
  return *scheme == 1;
}

bool titleBarFollowsTheme() {
  // Only on the xcb platform: the offscreen one offers an X11 interface too, without a
  // connection to write through.
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

void applyTitleBarTheme(QWidget* window) {
  // Elsewhere the preference has nothing to go to: the portal (a blocking round trip on the
  // session bus) is not asked.
  if (!titleBarFollowsTheme()) return;
  if (const std::optional<bool> dark = desktopPrefersDark()) setX11ThemeVariant(window, *dark);
}

ColorSchemeWatcher::ColorSchemeWatcher(std::function<void()> onChange, QObject* parent)
    : QObject(parent), onChange_(std::move(onChange)) {
  // The slot's argument types must be known before the first signal arrives.
  qRegisterMetaType<QDBusVariant>();
  QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kSettingsInterface,
                                        QStringLiteral("SettingChanged"), this,
                                        SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void ColorSchemeWatcher::settingChanged(const QString& space, const QString& key, const QDBusVariant& value) {
  (void)value;
  if (space == kAppearance && key == kColorScheme && onChange_) onChange_();
}

}  // namespace velq::host

#include "moc_title_bar_theme.cpp"
