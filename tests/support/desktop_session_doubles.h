/*
 * Exports Qt objects on the bus connection a test passes in, so code that talks to the session's
 * services over D-Bus gets answers the test controls. Each double keeps its state in plain fields:
 * exported properties or slots read them, and setters change them and can send the matching
 * signal. The login manager owns its session object and hands out that object's path, while the
 * screen saver stands alone. Check registered() before relying on a double, since a failed
 * registration is only recorded there.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Small stand-ins for the desktop session's services, each on a connection to a test's private
// bus: the login manager (org.freedesktop.login1: its Manager, whose GetSession answers one
// session, and that session's IdleHint, IdleSinceHint and LockedHint with PropertiesChanged,
// Lock and Unlock) and the screen saver (org.freedesktop.ScreenSaver: GetActive,
// GetSessionIdleTime and ActiveChanged). Tests change their state and send their signals.
namespace norvel::test {

// Claims no service name itself; LoginManagerDouble does that on the same connection.
class LoginSessionDouble final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
  Q_PROPERTY(bool IdleHint READ idleHint)
  Q_PROPERTY(qulonglong IdleSinceHint READ idleSinceHint)
  Q_PROPERTY(bool LockedHint READ lockedHint)

 public:
  // Registration, the signals and GetSession all take the path from here, so a client that follows
  // GetSession's answer reaches this object.
  static QString path() { return QStringLiteral("/org/freedesktop/login1/session/_32"); }

  explicit LoginSessionDouble(QDBusConnection bus) : bus_(std::move(bus)) {
    registered_ =
        bus_.registerObject(path(), this, QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals);
  }
  ~LoginSessionDouble() override { bus_.unregisterObject(path()); }
  bool registered() const { return registered_; }

  bool idleHint() const { return idle_; }
  qulonglong idleSinceHint() const { return idleSinceUs_; }
  bool lockedHint() const { return locked_; }

  // Sets the hints; `announce` sends PropertiesChanged with the new values, as logind does.
  void setIdle(bool idle, qulonglong sinceUs, bool announce = true) {
    // The fields change before the signal goes out, so a client that reads the properties on
    // receiving it gets the new values. With announce false only such a read shows the change.
    idle_ = idle;
    idleSinceUs_ = sinceUs;
    if (announce) changed({{QStringLiteral("IdleHint"), idle}, {QStringLiteral("IdleSinceHint"), sinceUs}});
  }
  void setLocked(bool locked, bool announce = true) {
    locked_ = locked;
    if (announce) changed({{QStringLiteral("LockedHint"), locked}});
  }
  // PropertiesChanged naming the hints as changed without their values.
  void invalidateAll() {
    // The empty map leaves a client nothing to apply, so it has to read the three properties
    // again.
    send(QVariantMap(), {QStringLiteral("IdleHint"), QStringLiteral("IdleSinceHint"), QStringLiteral("LockedHint")});
  }
  void lock() {
    // Only the signal is sent: LockedHint stays as it was until setLocked is called.
    bus_.send(
        QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock")));
  }
  void unlock() {
    bus_.send(
        QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Unlock")));
  }

 private:
  void changed(const QVariantMap& values) { send(values, {}); }
  void send(const QVariantMap& values, const QStringList& invalidated) {
    QDBusMessage signal = QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments follow the standard PropertiesChanged order: interface, changed values,
    // invalidated names.
    signal << QStringLiteral("org.freedesktop.login1.Session") << values << invalidated;
    bus_.send(signal);
  }

  QDBusConnection bus_;
  bool registered_ = false;
  bool idle_ = false;
  qulonglong idleSinceUs_ = 0;
  bool locked_ = false;
};

class LoginManagerDouble final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  explicit LoginManagerDouble(QDBusConnection bus) : bus_(bus), session(bus) {
    // The service name is claimed last, and only if both objects are exported, so a client that
    // sees the name appear finds them in place.
    registered_ =
        session.registered() &&
        bus_.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots) &&
        bus_.registerService(QStringLiteral("org.freedesktop.login1"));
  }
  ~LoginManagerDouble() override {
    bus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
  }
  bool registered() const { return registered_; }

  // Ids passed to GetSession, in call order with repeats kept.
  QStringList asked;

 public Q_SLOTS:
  QDBusObjectPath GetSession(const QString& id) {
    asked << id;
    // The id does not affect the answer: each one gets the same session.
    return QDBusObjectPath(LoginSessionDouble::path());
  }

 private:
  QDBusConnection bus_;
  bool registered_ = false;

 public:
  // Destroyed after the destructor body has run, so the service name is gone before the session's
  // path is.
  LoginSessionDouble session;
};

class ScreenSaverDouble final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  explicit ScreenSaverDouble(QDBusConnection bus) : bus_(std::move(bus)) {
    registered_ = bus_.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
  }
  ~ScreenSaverDouble() override {
    bus_.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
  }
  bool registered() const { return registered_; }

  // The saver starts (with the session idle for `idleSeconds`) or stops, and says so.
  void setActive(bool active, uint idleSeconds = 0) {
    // Both fields are set before the signal, so a listener that calls back sees the new state.
    // After setActive(true, 300) GetSessionIdleTime answers 300, and setActive(false) puts it back
    // to 0. The signal goes out even when the state is unchanged.
    active_ = active;
    idleSeconds_ = idleSeconds;
    Q_EMIT ActiveChanged(active);
  }

 public Q_SLOTS:
  bool GetActive() { return active_; }
  uint GetSessionIdleTime() { return idleSeconds_; }

 Q_SIGNALS:
  void ActiveChanged(bool active);

 private:
  QDBusConnection bus_;
  bool registered_ = false;
  bool active_ = false;
  uint idleSeconds_ = 0;
};

}  // namespace norvel::test
