#include "app/core/desktop_session_watch.h"

#include "app/core/async/unhandled.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>

namespace norvel {

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLoginSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Runs `done` with the call's reply on the UI thread once it comes; an error reply is dropped.
template <typename Done>
void whenAnswered(const QDBusConnection& bus, const QDBusMessage& call, QObject* context, Done done) {
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (reply.type() != QDBusMessage::ReplyMessage) return;
    catchAll("desktop session", [&] { done(reply.arguments()); });
  });
}

}  // namespace

DesktopSessionWatch::DesktopSessionWatch(QDBusConnection systemBus, QDBusConnection sessionBus, const Clock& clock,
                                         QObject* parent)
    : QObject(parent), systemBus_(std::move(systemBus)), sessionBus_(std::move(sessionBus)), clock_(clock) {}

void DesktopSessionWatch::start() {
  if (systemBus_.isConnected()) {
    // "auto" is the caller's session, or the user's graphical one when the caller runs outside any.
    QDBusMessage find = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, QStringLiteral("GetSession"));
    find << QStringLiteral("auto");
    whenAnswered(systemBus_, find, this, [this](const QList<QVariant>& arguments) {
      if (arguments.isEmpty()) return;
      const QString path = arguments.front().value<QDBusObjectPath>().path();
      if (!path.isEmpty()) watchSession(path);
    });
  }
  if (sessionBus_.isConnected()) {
    // Some desktops serve the screen saver under a shorter path too; any path will do.
    sessionBus_.connect(kSaver, QString(), kSaver, QStringLiteral("ActiveChanged"), this,
                        SLOT(onScreenSaverActiveChanged(bool)));
    whenAnswered(sessionBus_, QDBusMessage::createMethodCall(kSaver, kSaverPath, kSaver, QStringLiteral("GetActive")),
                 this, [this](const QList<QVariant>& arguments) {
                   if (!arguments.isEmpty() && arguments.front().toBool() && !saverActive_)
                     onScreenSaverActiveChanged(true);
                 });
  }
}

void DesktopSessionWatch::watchSession(const QString& path) {
  sessionPath_ = path;
  systemBus_.connect(kLogin, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
  systemBus_.connect(kLogin, path, kLoginSession, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
  systemBus_.connect(kLogin, path, kLoginSession, QStringLiteral("Unlock"), this, SLOT(onSessionUnlock()));
  readSession();
}

void DesktopSessionWatch::readSession() {
  QDBusMessage get = QDBusMessage::createMethodCall(kLogin, sessionPath_, kProperties, QStringLiteral("GetAll"));
  get << kLoginSession;
  whenAnswered(systemBus_, get, this, [this](const QList<QVariant>& arguments) {
    if (!arguments.isEmpty()) applySession(qdbus_cast<QVariantMap>(arguments.front()));
  });
}

void DesktopSessionWatch::applySession(const QVariantMap& properties) {
  const std::int64_t now = clock_.wallMs();
  if (properties.contains(QStringLiteral("IdleHint"))) {
    sessionIdle_ = properties.value(QStringLiteral("IdleHint")).toBool();
    sessionIdleSinceMs_.reset();
    // Microseconds of the wall clock; 0 when the login manager does not know.
    const qulonglong since = properties.value(QStringLiteral("IdleSinceHint")).toULongLong();
    if (sessionIdle_ && since > 0) sessionIdleSinceMs_ = std::min<std::int64_t>(std::int64_t(since / 1000), now);
  }
  if (properties.contains(QStringLiteral("LockedHint"))) {
    const bool locked = properties.value(QStringLiteral("LockedHint")).toBool();
    if (locked && !sessionLocked_) sessionLockedSinceMs_ = now;
    if (!locked) sessionLockedSinceMs_.reset();
    sessionLocked_ = locked;
  }
  report();
}

void DesktopSessionWatch::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                     const QStringList& invalidated) {
  if (interface != kLoginSession) return;
  catchAll("desktop session", [&] {
    applySession(changed);
    const auto ours = [](const QString& name) {
      return name == u"IdleHint" || name == u"IdleSinceHint" || name == u"LockedHint";
    };
    if (std::any_of(invalidated.begin(), invalidated.end(), ours)) readSession();
  });
}

void DesktopSessionWatch::onSessionLock() {
  catchAll("desktop session", [&] { applySession({{QStringLiteral("LockedHint"), true}}); });
}

void DesktopSessionWatch::onSessionUnlock() {
  catchAll("desktop session", [&] { applySession({{QStringLiteral("LockedHint"), false}}); });
}

void DesktopSessionWatch::onScreenSaverActiveChanged(bool active) {
  catchAll("desktop session", [&] {
    saverActive_ = active;
    saverSinceMs_.reset();
    if (active) {
      saverSinceMs_ = clock_.wallMs();
      readScreenSaverIdleTime();
    }
    report();
  });
}

void DesktopSessionWatch::readScreenSaverIdleTime() {
  const QDBusMessage ask =
      QDBusMessage::createMethodCall(kSaver, kSaverPath, kSaver, QStringLiteral("GetSessionIdleTime"));
  whenAnswered(sessionBus_, ask, this, [this](const QList<QVariant>& arguments) {
    if (!saverActive_ || arguments.isEmpty()) return;
    // Seconds, as the interface documents them; a desktop that answers in milliseconds only makes
    // the absence look longer, so the lock comes sooner, never later.
    const std::int64_t idleMs = std::int64_t(arguments.front().toUInt()) * 1000;
    saverSinceMs_ = std::min(*saverSinceMs_, clock_.wallMs() - idleMs);
    report();
  });
}

void DesktopSessionWatch::report() {
  const bool away = sessionIdle_ || sessionLocked_ || saverActive_;
  std::optional<std::int64_t> since;
  const auto earliest = [&since](bool on, std::optional<std::int64_t> moment) {
    if (on && moment && (!since || *moment < *since)) since = moment;
  };
  earliest(sessionIdle_, sessionIdleSinceMs_);
  earliest(sessionLocked_, sessionLockedSinceMs_);
  earliest(saverActive_, saverSinceMs_);
  const std::pair<bool, std::optional<std::int64_t>> now{away, away ? since : std::nullopt};
  if (reported_ == now) return;
  reported_ = now;
  if (!listener_) return;
  std::optional<Clock::Duration> awayFor;
  if (now.second) awayFor = Clock::Duration(std::max<std::int64_t>(0, clock_.wallMs() - *now.second));
  listener_(away, awayFor);
}

}  // namespace norvel
