/*
 * Turns method calls and signals of the desktop's notification server into callbacks. A request
 * goes out as an asynchronous D-Bus call, and a watcher owned by this object waits for the answer
 * and runs exactly one of the two callbacks. Signals take another path: the bus calls the private
 * slots, which forward to the stored functions. Callbacks arrive through the event loop, so one
 * must be running.
 */
#include "app/core/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace norvel {

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// The server's interface has the same name as its service, hence the constant passed twice.
QDBusMessage notificationsMethod(const QString& name) {
  return QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsService, name);
}

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void DesktopNotifications::getCapabilities(std::function<void(QStringList)> done, Failure failed) {
  // As a child of this object the watcher dies with it, so no callback runs after destruction.
  auto* watcher =
      new QDBusPendingCallWatcher(bus_.asyncCall(notificationsMethod(QStringLiteral("GetCapabilities"))), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [done = std::move(done), failed = std::move(failed)](QDBusPendingCallWatcher* call) {
            // Deferred, since the watcher is still emitting the signal that led here.
            call->deleteLater();
            const QDBusPendingReply<QStringList> reply = *call;
            // Also true when the answer's type is not a string list, so value() is read only from
            // a matching reply. Both callbacks must be set: calling an empty std::function throws.
            if (reply.isError()) {
              failed(reply.error().name(), reply.error().message());
            } else {
              done(reply.value());
            }
          });
}

void DesktopNotifications::notify(const Request& request, std::function<void(std::uint32_t)> done, Failure failed) {
  // The order and types of the arguments form the D-Bus signature the server matches: the id has
  // to go out as an unsigned 32-bit integer and the timeout as a signed one.
  QDBusMessage call = notificationsMethod(QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
  // server's own).
  call << QStringLiteral("NORVEL") << static_cast<uint>(request.replacesId) << request.appIcon << request.summary
       << request.body << request.actions << request.hints << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [done = std::move(done), failed = std::move(failed)](QDBusPendingCallWatcher* pending) {
            pending->deleteLater();
            const QDBusPendingReply<uint> reply = *pending;
            if (reply.isError()) {
              failed(reply.error().name(), reply.error().message());
            } else {
              done(reply.value());
            }
          });
}

void DesktopNotifications::close(std::uint32_t id) {
  QDBusMessage call = notificationsMethod(QStringLiteral("CloseNotification"));
  call << static_cast<uint>(id);
  // An id the server has already let go of answers with an error nobody needs.
  bus_.asyncCall(call);
}

void DesktopNotifications::setSignals(std::function<void(std::uint32_t, QString)> actionInvoked,
                                      std::function<void(std::uint32_t, std::uint32_t)> closed) {
  // Tested before the members are overwritten. While either callback is set, a later call only
  // swaps the functions and the bus subscriptions stay as they are.
  const bool first = !actionInvoked_ && !closed_;
  actionInvoked_ = std::move(actionInvoked);
  closed_ = std::move(closed);
  if (!first || !bus_.isConnected()) return;
  // The slot is found by its text, so its name and argument types must match the declaration in
  // the header.
  bus_.connect(kNotificationsService, kNotificationsPath, kNotificationsService, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kNotificationsService, kNotificationsPath, kNotificationsService, QStringLiteral("NotificationClosed"),
               this, SLOT(onClosed(uint, uint)));
}

void DesktopNotifications::watchServer(std::function<void()> appeared) {
  if (!bus_.isConnected()) return;
  // Reports only later registrations: a server already on the bus at this point does not trigger
  // the callback.
  auto* watcher = new QDBusServiceWatcher(kNotificationsService, bus_, QDBusServiceWatcher::WatchForRegistration, this);
  connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
          [appeared = std::move(appeared)](const QString&) { appeared(); });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action) {
  // Either callback may be empty, and calling an empty one would throw.
  if (actionInvoked_) actionInvoked_(id, action);
}

void DesktopNotifications::onClosed(uint id, uint reason) {
  if (closed_) closed_(id, reason);
}

}  // namespace norvel
