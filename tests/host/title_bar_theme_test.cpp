#include "host/title_bar_theme.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QVariant>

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
};

class PortalThread final : public QThread {
 public:
  void run() override {
    auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
    FakePortal portal;
    portal_ = &portal;
    registered_ = connection.registerService("org.freedesktop.portal.Desktop") &&
                  connection.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots);
    ready_.release();
    exec();
    connection.unregisterService("org.freedesktop.portal.Desktop");
    portal_ = nullptr;
    QDBusConnection::disconnectFromBus("fake-portal");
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

TEST(TitleBarTheme, FollowsTheDesktopPreferenceAndLeavesItAloneWhenUnreadable) {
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
  thread.quit();
  thread.wait();
}

}  // namespace

#include "title_bar_theme_test.moc"
