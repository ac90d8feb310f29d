#include "app/widgets/system_color_scheme.h"

#include "app/core/theme.h"
#include "app/widgets/theme_style.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel {
namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kPath = "/org/freedesktop/portal/desktop";

// The settings portal of a desktop, as much of it as the colour scheme needs: Read answers
// the value wrapped in one variant more than it declares, as the real portal does.
class FakeSettingsPortal final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  explicit FakeSettingsPortal(uint scheme) : scheme_(scheme) {}
  int reads = 0;

  void change(uint scheme) {
    scheme_ = scheme;
    signal(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), scheme);
  }
  void signal(const QString& group, const QString& key, uint value) {
    QDBusMessage message =
        QDBusMessage::createSignal(QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.portal.Settings"),
                                   QStringLiteral("SettingChanged"));
    message << group << key << QVariant::fromValue(QDBusVariant(QVariant(value)));
    QDBusConnection(QStringLiteral("fake-portal")).send(message);
  }

 public Q_SLOTS:
  QDBusVariant Read(const QString& group, const QString& key) {
    ++reads;
    if (group != u"org.freedesktop.appearance" || key != u"color-scheme") return QDBusVariant(QVariant(0u));
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme_))));
  }

 private:
  uint scheme_;
};

class PortalOnTheBus {
 public:
  // On a connection of its own, as a portal in another process would be.
  explicit PortalOnTheBus(uint scheme) : portal(scheme) {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    registered = bus.isConnected() &&
                 bus.registerObject(QString::fromLatin1(kPath), &portal, QDBusConnection::ExportAllSlots) &&
                 bus.registerService(QString::fromLatin1(kService));
  }
  // The connection goes too, so nothing of the bus outlives the portal object it delivers to.
  ~PortalOnTheBus() {
    QDBusConnection bus(QStringLiteral("fake-portal"));
    bus.unregisterService(QString::fromLatin1(kService));
    bus.unregisterObject(QString::fromLatin1(kPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  }
  FakeSettingsPortal portal;
  bool registered = false;
};

// One test, so that no other test process holds the portal's name on the shared bus meanwhile.
TEST(DesktopColorScheme, ReadsThePortalsChoiceAndWithoutOneThePlatformsPalette) {
  {
    const bool platformDark = isDarkPalette(QGuiApplication::palette());
    // The program's theme of the other brightness replaces the application palette; the
    // desktop stays as it was.
    applyTheme(
        buildTheme(platformDark ? Brightness::Light : Brightness::Dark, QColor::fromRgba(0xFF0B7A75u), {}, false));
    ASSERT_NE(isDarkPalette(QGuiApplication::palette()), platformDark);
    DesktopColorScheme scheme;
    QTest::qWait(50);  // the portal's answer, were there one
    EXPECT_FALSE(scheme.portalPrefersDark().has_value());
    EXPECT_EQ(scheme.isDark(), platformDark);
  }
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  // The desktop's choice at start, then the change the portal signals while the program runs.
  struct Case {
    uint first;
    bool firstDark;
    uint next;
    std::optional<bool> nextPortal;
    bool nextDark;
  };
  const bool platformDark = isDarkPalette(platformPalette());
  const Case cases[] = {
      {1, true, 2, false, false},
      {2, false, 1, true, true},
      // No preference any more: the platform's own palette decides again.
      {1, true, 0, std::nullopt, platformDark},
      {2, false, 0, std::nullopt, platformDark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.next);
    PortalOnTheBus bus(c.first);
    ASSERT_TRUE(bus.registered);
    DesktopColorScheme scheme;
    int changes = 0;
    scheme.setOnChange([&] { ++changes; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.portal.reads > 0 && scheme.portalPrefersDark() == c.firstDark; }));
    EXPECT_EQ(scheme.isDark(), c.firstDark);
    const int changesAtStart = changes;

    // Another setting, of the same group or of another, changes nothing.
    bus.portal.signal(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), c.next);
    bus.portal.signal(QStringLiteral("org.example.other"), QStringLiteral("color-scheme"), c.next);
    QTest::qWait(100);
    EXPECT_EQ(scheme.portalPrefersDark(), c.firstDark);
    EXPECT_EQ(changes, changesAtStart);

    bus.portal.change(c.next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.portalPrefersDark() == c.nextPortal; }));
    EXPECT_EQ(scheme.isDark(), c.nextDark);
    QTest::qWait(20);
    EXPECT_EQ(changes - changesAtStart, c.nextDark != c.firstDark ? 1 : 0);
  }
}

}  // namespace
}  // namespace norvel

#include "system_color_scheme_test.moc"
