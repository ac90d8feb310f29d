#include "app/widgets/screen_wake_lock.h"

#include "app/core/async/debug_log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace norvel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusConnection bus() { return QDBusConnection::sessionBus(); }

bool available() {
  if (!bus().isConnected() || bus().interface() == nullptr) return false;
  return bus().interface()->isServiceRegistered(kService).value();
}

}  // namespace

ScreenWakeLock::ScreenWakeLock(QString reason, QObject* parent) : QObject(parent), reason_(std::move(reason)) {}

ScreenWakeLock::~ScreenWakeLock() {
  wanted_ = false;
  uninhibit();
}

void ScreenWakeLock::setOn(bool on) {
  if (on == wanted_) return;
  wanted_ = on;
  if (on) {
    inhibit();
  } else {
    uninhibit();
  }
}

void ScreenWakeLock::inhibit() {
  if (asking_ || cookie_ != 0 || !available()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
  call << QCoreApplication::applicationName() << reason_;
  asking_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    asking_ = false;
    const QDBusPendingReply<std::uint32_t> reply = *done;
    if (reply.isError()) {
      debugLog("screen wake lock unavailable: " + reply.error().message().toStdString());
      return;
    }
    cookie_ = reply.value();
    // Turned off while the answer was on its way.
    if (!wanted_) uninhibit();
  });
}

void ScreenWakeLock::uninhibit() {
  if (cookie_ == 0) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
  call << cookie_;
  cookie_ = 0;
  if (bus().isConnected()) bus().asyncCall(call);
}

}  // namespace norvel
