#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>

namespace norvel {

// The client of the desktop's notification server: org.freedesktop.Notifications on a D-Bus
// connection (Desktop Notifications 1.2). Every call is asynchronous and reports through the
// callbacks given; the server's signals arrive through setSignals. A connection without the
// server (or without a bus) answers each call with its D-Bus error; nothing here retries.
//
// Owned by MessageNotifier; lives on the UI thread.
class DesktopNotifications final : public QObject {
  Q_OBJECT

 public:
  struct Request {
    std::uint32_t replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;  // key, label, key, label…
    QVariantMap hints;
  };
  using Failure = std::function<void(const QString& errorName, const QString& errorText)>;

  explicit DesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);

  bool connected() const { return bus_.isConnected(); }
  void getCapabilities(std::function<void(QStringList)> done, Failure failed);
  void notify(const Request& request, std::function<void(std::uint32_t id)> done, Failure failed);
  void close(std::uint32_t id);
  // ActionInvoked(id, action key) and NotificationClosed(id, reason).
  void setSignals(std::function<void(std::uint32_t, QString)> actionInvoked,
                  std::function<void(std::uint32_t, std::uint32_t)> closed);
  // Runs `appeared` each time a server takes the name on the bus.
  void watchServer(std::function<void()> appeared);

 private Q_SLOTS:
  void onActionInvoked(uint id, const QString& action);
  void onClosed(uint id, uint reason);

 private:
  QDBusConnection bus_;
  std::function<void(std::uint32_t, QString)> actionInvoked_;
  std::function<void(std::uint32_t, std::uint32_t)> closed_;
};

}  // namespace norvel
