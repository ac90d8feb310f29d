#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

class DesktopNotifications;

// What one message notification shows, as the session describes it: the chat's title as the
// summary and a plain-text body (the sender and the preview, or the neutral text when no
// preview may be shown). `imagePath` is the chat photo's local file when it is already
// downloaded, else empty; `openLabel` names the action that opens the chat.
struct MessageNotification {
  std::int64_t chatId = 0;
  std::int64_t messageId = 0;
  QString title;
  QString body;
  QString imagePath;
  QString openLabel;
};

// The notifier of new messages on the desktop's notification server (org.freedesktop.
// Notifications over D-Bus). One notification per chat: a newer message of the chat replaces
// the one shown; opening the chat, reading it elsewhere up to the notified message or deleting
// that message withdraws it. Its "default" action, offered when the server can show actions,
// calls the open callback with the chat id and raises the program's window.
//
// start() asks the server for its capabilities once (again whenever a server takes the name
// later); what show() is given before the answer waits for it. Without a server on the bus
// every call does nothing and one debug line says so. The body is escaped for servers that
// read markup in it; the summary never is markup.
//
// Process-wide (instance(), on the session bus) and UI thread only; tests make their own on a
// bus of theirs. Callbacks never let an exception through to the event loop.
class MessageNotifier {
 public:
  static MessageNotifier& instance();
  // `server` defaults to the one on the session bus.
  explicit MessageNotifier(std::unique_ptr<DesktopNotifications> server = nullptr);
  ~MessageNotifier();
  MessageNotifier(const MessageNotifier&) = delete;
  MessageNotifier& operator=(const MessageNotifier&) = delete;

  void setOpenChat(std::function<void(std::int64_t chatId)> open) { open_ = std::move(open); }
  // Runs the window's raising instead of raising the program's top-level windows.
  void setRaise(std::function<void()> raise) { raise_ = std::move(raise); }
  void start();
  void show(const MessageNotification& notification);
  // The chat was opened: its notification goes.
  void clear(std::int64_t chatId);
  // The chat was read up to `lastReadInboxMessageId` (here or on another device).
  void chatRead(std::int64_t chatId, std::int64_t lastReadInboxMessageId);
  // Messages of the chat are gone (deleted, or no longer reachable).
  void messagesDeleted(std::int64_t chatId, const std::vector<std::int64_t>& messageIds);

  bool started() const { return started_; }
  // The server's capabilities; empty until it answered (or without a server).
  const QStringList& capabilities() const { return capabilities_; }
  // The message whose notification the chat shows, if any.
  std::optional<std::int64_t> shownMessage(std::int64_t chatId) const;

 private:
  enum class Server { Unasked, Asking, Ready, Missing };
  struct Shown {
    std::uint32_t id = 0;  // the server's id; 0 until it answered
    std::int64_t messageId = 0;
    bool asking = false;                      // a Notify is on its way
    std::optional<MessageNotification> next;  // came while asking
    bool withdrawn = false;                   // withdrawn while asking
  };

  void askCapabilities();
  void send(const MessageNotification& notification);
  void withdraw(std::int64_t chatId);
  void onAction(std::uint32_t id, const QString& action);
  void onClosed(std::uint32_t id);

  std::unique_ptr<DesktopNotifications> server_;
  std::function<void(std::int64_t chatId)> open_;
  std::function<void()> raise_;
  bool started_ = false;
  Server state_ = Server::Unasked;
  QStringList capabilities_;
  std::map<std::int64_t, MessageNotification> waiting_;  // by chat, until the capabilities came
  std::map<std::int64_t, Shown> shown_;                  // by chat
  std::map<std::uint32_t, std::int64_t> chatOf_;         // server id -> chat
};

}  // namespace norvel
