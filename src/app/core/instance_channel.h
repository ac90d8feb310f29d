#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace norvel {

// The local channel of one profile (the folder that holds the preferences and the accounts'
// data). The first program started on a profile listens on it; a later one on the same
// profile hands its request over through it and ends, so one database is never opened
// twice. The socket lives in a folder of the user's runtime directory that only the user may
// enter (0700) and is named after the profile, so another profile has a channel of its own.
//
// A request is one line of UTF-8 JSON with a "command": "activate" raises the running
// program's window; links can travel the same way. The listener answers one line,
// {"ok": true} or {"ok": false, "error": ...}, and closes the connection.
//
// Made by main before the first screen and kept for the process; UI thread only.
class InstanceChannel final : public QObject {
 public:
  // Runs for each request the channel takes; true when the command was understood.
  using Handler = std::function<bool(const QJsonObject& request)>;

  ~InstanceChannel() override;

  // Claims `profile`: its lock first, a lock file in the profile folder itself (made when
  // missing; held for the channel's life and freed by the system when a program ends, however
  // it ends), then the socket. Null when the profile is not this program's: another live
  // program holds the lock (`heldElsewhere` is then set: that program may be starting or busy,
  // but it is there), or the lock cannot be made at all (the folder cannot be made or written)
  // — then no program can be sure to be the only one, so none may start; `error` says why. A
  // program slow to answer keeps its channel: only a socket nobody holds the lock for is taken
  // over. When the lock is held but the socket cannot be made (no folder of the user's own for
  // it), the channel holds the profile without listening (`listening` false, `socketError`).
  static std::unique_ptr<InstanceChannel> listen(const QString& profile, Handler handler, QString* error = nullptr,
                                                 bool* heldElsewhere = nullptr);
  // `listen` without the socket: the profile is this program's (or not) as there, and later
  // starts find it held and wait; openSocket then lets them hand their requests over.
  static std::unique_ptr<InstanceChannel> claim(const QString& profile, Handler handler, QString* error = nullptr,
                                                bool* heldElsewhere = nullptr);
  // Makes the socket of a channel that has none, taking over one left by a program that ended
  // without removing it; when it cannot be made, `socketError` says why. Once only.
  void openSocket();
  // The lock file of `profile`.
  static QString lockPath(const QString& profile);
  // True when later starts can hand their requests over.
  bool listening() const { return server_ != nullptr; }
  // Why nothing listens, when nothing does.
  const QString& socketError() const { return socketError_; }
  // Hands `request` to the program that listens on the channel of `profile`: true once it has
  // taken it, false when nobody listens there (or nobody answered within `timeoutMs`).
  static bool handOver(const QString& profile, const QJsonObject& request, int timeoutMs = 2000);

  // Where the channel of `profile` lives: a socket path (a pipe name on Windows); empty when the
  // user has no folder of their own for it.
  static QString address(const QString& profile);
  // The longest request line the listener reads.
  static constexpr qsizetype kMaxRequestBytes = 64 * 1024;

 private:
  InstanceChannel(std::unique_ptr<QLockFile> lock, QLocalServer* server, Handler handler);
  void accept();

  QString profile_;
  bool socketTried_ = false;

  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_;  // child; null while nothing listens
  Handler handler_;
  QString socketError_;
};

}  // namespace norvel
