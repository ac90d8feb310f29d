#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// A notification server for tests: an org.freedesktop.Notifications object on a connection of
// its own that records what it is asked, answers Notify with the id it replaces or a new one,
// and sends ActionInvoked and NotificationClosed when a test says so (and NotificationClosed
// with reason 3 for each CloseNotification, as a server does).
namespace norvel::test {

class NotificationServerDouble final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Call {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    uint id = 0;  // the id answered
  };

  NotificationServerDouble(QDBusConnection bus, QStringList capabilities)
      : bus_(std::move(bus)), capabilities_(std::move(capabilities)) {
    registered_ = bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  ~NotificationServerDouble() override {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  }

  bool registered() const { return registered_; }
  std::vector<Call> notified;
  std::vector<uint> closed;
  int capabilityQuestions = 0;

  // The user clicked the notification (`key` "default") or dismissed it (reason 2).
  void invoke(uint id, const QString& key) { Q_EMIT ActionInvoked(id, key); }
  void dismiss(uint id) { Q_EMIT NotificationClosed(id, 2); }

 public Q_SLOTS:
  QStringList GetCapabilities() {
    ++capabilityQuestions;
    return capabilities_;
  }
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
    const uint id = replacesId != 0 ? replacesId : ++lastId_;
    notified.push_back({appName, replacesId, appIcon, summary, body, actions, hints, id});
    return id;
  }
  void CloseNotification(uint id) {
    closed.push_back(id);
    Q_EMIT NotificationClosed(id, 3);
  }
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("norvel-tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("double");
  }

 Q_SIGNALS:
  void ActionInvoked(uint id, const QString& key);
  void NotificationClosed(uint id, uint reason);

 private:
  QDBusConnection bus_;
  QStringList capabilities_;
  bool registered_ = false;
  uint lastId_ = 0;
};

}  // namespace norvel::test
