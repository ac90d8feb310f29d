#pragma once

#include "app/core/async/clock.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

namespace norvel {

// Watches the desktop session for the user's absence over D-Bus: the login manager's session of
// this program (org.freedesktop.login1 on the system bus: its IdleHint, IdleSinceHint and
// LockedHint properties and its Lock and Unlock signals) and the screen saver
// (org.freedesktop.ScreenSaver on the session bus: ActiveChanged, GetActive and
// GetSessionIdleTime). Every call is asynchronous; a bus or a service that is not there makes
// no report and no error, and the program goes on without it.
//
// Reports through the listener each change of the session's absence: away (idle, locked or
// behind the screen saver) with how long it has lasted when the session says, or in use.
// Created and owned by the app lock's gate; lives on the UI thread.
class DesktopSessionWatch final : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void(bool away, std::optional<Clock::Duration> awayFor)>;

  DesktopSessionWatch(QDBusConnection systemBus, QDBusConnection sessionBus, const Clock& clock,
                      QObject* parent = nullptr);

  void setListener(Listener listener) { listener_ = std::move(listener); }
  // Finds the session, subscribes to its changes and reads its state once.
  void start();

 private Q_SLOTS:
  void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
  void onSessionLock();
  void onSessionUnlock();
  void onScreenSaverActiveChanged(bool active);

 private:
  void watchSession(const QString& path);
  void readSession();
  void applySession(const QVariantMap& properties);
  void readScreenSaverIdleTime();
  void report();

  QDBusConnection systemBus_;
  QDBusConnection sessionBus_;
  const Clock& clock_;
  Listener listener_;
  QString sessionPath_;
  bool sessionIdle_ = false;
  // Wall-clock milliseconds since the epoch; none when the session did not say.
  std::optional<std::int64_t> sessionIdleSinceMs_;
  bool sessionLocked_ = false;
  std::optional<std::int64_t> sessionLockedSinceMs_;
  bool saverActive_ = false;
  std::optional<std::int64_t> saverSinceMs_;
  std::optional<std::pair<bool, std::optional<std::int64_t>>> reported_;
};

}  // namespace norvel
