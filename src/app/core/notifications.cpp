#include "app/core/notifications.h"

#include "app/core/application_id.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"
#include "app/core/desktop_notifications.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace norvel {

namespace {

const QString kDefaultNotificationAction = QStringLiteral("default");

// The program's visible top-level windows come to the front, restored when minimised.
void raiseProgramWindows() {
  if (qGuiApp == nullptr) return;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible() || window->transientParent() != nullptr || window->type() != Qt::Window) continue;
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->raise();
    window->requestActivate();
  }
}

}  // namespace

MessageNotifier& MessageNotifier::instance() {
  // Kept to the process's end: its D-Bus objects must not be destroyed after the application
  // and the bus connections are gone.
  static MessageNotifier* notifier = new MessageNotifier;
  return *notifier;
}

MessageNotifier::MessageNotifier(std::unique_ptr<DesktopNotifications> server)
    : server_(server ? std::move(server) : std::make_unique<DesktopNotifications>(QDBusConnection::sessionBus())),
      raise_(raiseProgramWindows) {}

MessageNotifier::~MessageNotifier() = default;

void MessageNotifier::start() {
  if (started_) return;
  started_ = true;
  if (!server_->connected()) {
    state_ = Server::Missing;
    debugLog("notifications: no session bus, no notification is shown");
    return;
  }
  server_->setSignals([this](std::uint32_t id, QString action) { onAction(id, action); },
                      [this](std::uint32_t id, std::uint32_t) { onClosed(id); });
  // A server that starts after the program (or again after a crash) is asked anew.
  server_->watchServer([this] {
    if (state_ != Server::Asking) askCapabilities();
  });
  askCapabilities();
}

void MessageNotifier::askCapabilities() {
  state_ = Server::Asking;
  server_->getCapabilities(
      [this](QStringList capabilities) {
        capabilities_ = std::move(capabilities);
        state_ = Server::Ready;
        const auto waiting = std::exchange(waiting_, {});
        catchAll("notification", [&] {
          for (const auto& [chatId, notification] : waiting) send(notification);
        });
      },
      [this](const QString& name, const QString&) {
        // Once per asking: a server that takes the name later is asked again.
        debugLog("notifications: no notification server on the session bus (" + name.toStdString() + ")");
        state_ = Server::Missing;
        capabilities_.clear();
        waiting_.clear();
      });
}

void MessageNotifier::show(const MessageNotification& notification) {
  switch (state_) {
    case Server::Unasked:
    case Server::Missing:
      return;
    case Server::Asking:
      waiting_[notification.chatId] = notification;
      return;
    case Server::Ready:
      break;
  }
  Shown& shown = shown_[notification.chatId];
  shown.messageId = notification.messageId;
  if (shown.asking) {
    // Sent once the server has given the id this one replaces.
    shown.next = notification;
    shown.withdrawn = false;
    return;
  }
  send(notification);
}

void MessageNotifier::send(const MessageNotification& notification) {
  const std::int64_t chatId = notification.chatId;
  Shown& shown = shown_[chatId];
  shown.messageId = notification.messageId;
  shown.asking = true;
  DesktopNotifications::Request request;
  request.replacesId = shown.id;
  request.appIcon = QString::fromLatin1(kApplicationId);
  request.summary = notification.title;
  request.body =
      capabilities_.contains(QStringLiteral("body-markup")) ? notification.body.toHtmlEscaped() : notification.body;
  if (capabilities_.contains(QStringLiteral("actions")))
    request.actions = {kDefaultNotificationAction, notification.openLabel};
  request.hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kApplicationId));
  request.hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
  if (!notification.imagePath.isEmpty() && QFileInfo(notification.imagePath).isFile()) {
    request.hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(notification.imagePath).toString());
  }
  auto answered = [this, chatId](std::optional<std::uint32_t> id) {
    const auto it = shown_.find(chatId);
    if (it == shown_.end()) return;
    Shown& entry = it->second;
    entry.asking = false;
    if (id && *id != entry.id) {
      chatOf_.erase(entry.id);
      entry.id = *id;
      chatOf_[*id] = chatId;
    }
    if (entry.withdrawn) {
      if (entry.id != 0) server_->close(entry.id);
      chatOf_.erase(entry.id);
      shown_.erase(it);
      return;
    }
    if (entry.next) {
      const MessageNotification next = *std::exchange(entry.next, std::nullopt);
      send(next);
      return;
    }
    if (entry.id == 0) shown_.erase(it);
  };
  server_->notify(
      request, [answered](std::uint32_t id) { catchAll("notification", [&] { answered(id); }); },
      [answered](const QString& name, const QString&) {
        debugLog("notification not shown: " + name.toStdString());
        catchAll("notification", [&] { answered(std::nullopt); });
      });
}

void MessageNotifier::withdraw(std::int64_t chatId) {
  waiting_.erase(chatId);
  const auto it = shown_.find(chatId);
  if (it == shown_.end()) return;
  Shown& shown = it->second;
  if (shown.asking) {
    shown.withdrawn = true;
    shown.next.reset();
    return;
  }
  server_->close(shown.id);
  chatOf_.erase(shown.id);
  shown_.erase(it);
}

void MessageNotifier::clear(std::int64_t chatId) { withdraw(chatId); }

void MessageNotifier::chatRead(std::int64_t chatId, std::int64_t lastReadInboxMessageId) {
  const std::optional<std::int64_t> shown = shownMessage(chatId);
  if (shown && lastReadInboxMessageId >= *shown) withdraw(chatId);
}

void MessageNotifier::messagesDeleted(std::int64_t chatId, const std::vector<std::int64_t>& messageIds) {
  const std::optional<std::int64_t> shown = shownMessage(chatId);
  if (shown && std::find(messageIds.begin(), messageIds.end(), *shown) != messageIds.end()) withdraw(chatId);
}

std::optional<std::int64_t> MessageNotifier::shownMessage(std::int64_t chatId) const {
  if (const auto it = shown_.find(chatId); it != shown_.end() && !it->second.withdrawn) return it->second.messageId;
  if (const auto it = waiting_.find(chatId); it != waiting_.end()) return it->second.messageId;
  return std::nullopt;
}

void MessageNotifier::onAction(std::uint32_t id, const QString& action) {
  catchAll("notification action", [&] {
    const auto it = chatOf_.find(id);
    if (it == chatOf_.end() || action != kDefaultNotificationAction) return;
    const std::int64_t chatId = it->second;
    if (open_) open_(chatId);
    if (raise_) raise_();
  });
}

void MessageNotifier::onClosed(std::uint32_t id) {
  catchAll("notification closed", [&] {
    const auto it = chatOf_.find(id);
    if (it == chatOf_.end()) return;
    const std::int64_t chatId = it->second;
    chatOf_.erase(it);
    const auto shown = shown_.find(chatId);
    if (shown == shown_.end() || shown->second.id != id) return;
    if (shown->second.asking) {
      // The replacement on its way makes a notification of its own.
      shown->second.id = 0;
    } else {
      shown_.erase(shown);
    }
  });
}

}  // namespace norvel
