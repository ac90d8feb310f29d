#include "host/title_bar_theme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The desktop settings portal, answering "color-scheme" with whatever the test sets. It lives
// on a thread of its own, since the caller blocks on the answer.
class FakePortal final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  QVariant answer;  // guarded by the test: set only while no call is in flight

 public Q_SLOTS:
  QDBusVariant Read(const QString& space, const QString& key) {
    if (space != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) return {};
    return QDBusVariant(QVariant::fromValue(QDBusVariant(answer)));
  }

 Q_SIGNALS:
  void SettingChanged(const QString& space, const QString& key, const QDBusVariant& value);
};

class PortalThread final : public QThread {
 public:
  void run() override {
    qRegisterMetaType<QDBusVariant>();
    auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
    FakePortal portal;
    portal_ = &portal;
    registered_ = connection.registerService("org.freedesktop.portal.Desktop") &&
                  connection.registerObject("/org/freedesktop/portal/desktop", &portal,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    ready_.release();
    exec();
    connection.unregisterService("org.freedesktop.portal.Desktop");
    portal_ = nullptr;
    QDBusConnection::disconnectFromBus("fake-portal");
  }
  ~PortalThread() override {
    quit();
    wait();
  }
  bool startPortal() {
    start();
    ready_.acquire();
    return registered_;
  }
  FakePortal* portal() const { return portal_; }

 private:
  QSemaphore ready_;
  FakePortal* portal_ = nullptr;
  bool registered_ = false;
};

TEST(TitleBarTheme, FollowsTheDesktopPreferenceAndItsChanges) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  EXPECT_EQ(velq::host::desktopPrefersDark(), std::nullopt) << "no portal: nothing to follow";

  PortalThread thread;
  ASSERT_TRUE(thread.startPortal());
  struct Case {
    QVariant answer;
    std::optional<bool> dark;
  };
  for (const Case& c : {Case{QVariant(uint(1)), true}, Case{QVariant(uint(2)), false}, Case{QVariant(uint(0)), false},
                        Case{QVariant(QStringLiteral("dark")), std::nullopt}}) {
    thread.portal()->answer = c.answer;
    EXPECT_EQ(velq::host::desktopPrefersDark(), c.dark) << c.answer.toString().toStdString();
  }

  // A desktop preferring dark on a platform other than xcb (offscreen here, which offers an
  // X11 interface without a connection): the window is left as it is.
  thread.portal()->answer = QVariant(uint(1));
  QWidget window;
  window.show();
  EXPECT_FALSE(velq::host::titleBarFollowsTheme()) << "offscreen takes no title bar variant";
  velq::host::applyTitleBarTheme(&window);
  EXPECT_TRUE(window.isVisible());

  // A change of the colour scheme is applied again; other settings are not. (One test, since
  // only one process at a time can own the portal's name on the shared test bus.)
  int applied = 0;
  QObject owner;
  new velq::host::ColorSchemeWatcher([&applied] { ++applied; }, &owner);

  auto emitChange = [&](const QString& space, const QString& key) {
    QMetaObject::invokeMethod(
        thread.portal(),
        [&thread, space, key] { Q_EMIT thread.portal()->SettingChanged(space, key, QDBusVariant(QVariant(uint(1)))); },
        Qt::BlockingQueuedConnection);
  };
  emitChange("org.freedesktop.appearance", "accent-color");
  emitChange("org.freedesktop.appearance", "color-scheme");
  // Both signals arrive in order; a few more turns let a wrongly counted one show.
  for (int i = 0, settle = 5; i < 100 && settle > 0; ++i) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    if (applied > 0) --settle;
  }
  EXPECT_EQ(applied, 1);
}

}  // namespace

#include "title_bar_theme_test.moc"
