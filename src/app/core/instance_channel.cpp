#include "app/core/instance_channel.h"

#include "app/core/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace norvel {

namespace {

QString profileKey(const QString& profile) {
  const QByteArray path = QDir(profile).absolutePath().toUtf8();
  return QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(24));
}

QString userKey() {
#if defined(Q_OS_WIN)
  return {};
#else
  return QString::number(::geteuid());
#endif
}

// The user's own folder for the program's sockets, 0700: "norvel" in the runtime directory, or
// without one a folder named after the user in the system's temporary folder. A folder there
// that is a link or someone else's is not used (empty then): another user could make it first
// and take the socket's place.
QString socketFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString folder = runtime.isEmpty() ? QDir(QDir::tempPath()).filePath(QStringLiteral("norvel-%1").arg(userKey()))
                                           : QDir(runtime).filePath(QStringLiteral("norvel"));
  return makeOwnFolder(folder) ? folder : QString();
}

QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

QJsonObject answer(bool ok, const QString& error = {}) {
  QJsonObject a{{QStringLiteral("ok"), ok}};
  if (!error.isEmpty()) a.insert(QStringLiteral("error"), error);
  return a;
}

}  // namespace

QString InstanceChannel::address(const QString& profile) {
#if defined(Q_OS_WIN)
  // A pipe name: Windows keeps it per session.
  return QStringLiteral("norvel-instance-") + profileKey(profile);
#else
  const QString folder = socketFolder();
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("instance-") + profileKey(profile));
#endif
}

InstanceChannel::InstanceChannel(std::unique_ptr<QLockFile> lock, QLocalServer* server, Handler handler)
    : lock_(std::move(lock)), server_(server), handler_(std::move(handler)) {
  if (server_ == nullptr) return;
  server_->setParent(this);
  QObject::connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

QString InstanceChannel::lockPath(const QString& profile) {
  return QDir(profile).filePath(QStringLiteral("instance.lock"));
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::handOver(const QString& profile, const QJsonObject& request, int timeoutMs) {
  const QString where = address(profile);
  if (where.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(where);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(line(request));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray reply;
  while (!reply.contains('\n') && socket.waitForReadyRead(timeoutMs)) reply += socket.readAll();
  const QJsonObject answered = QJsonDocument::fromJson(reply.left(reply.indexOf('\n'))).object();
  return answered.value(QStringLiteral("ok")).toBool();
}

std::unique_ptr<InstanceChannel> InstanceChannel::listen(const QString& profile, Handler handler, QString* error,
                                                         bool* heldElsewhere) {
  std::unique_ptr<InstanceChannel> channel = claim(profile, std::move(handler), error, heldElsewhere);
  if (channel) channel->openSocket();
  return channel;
}

std::unique_ptr<InstanceChannel> InstanceChannel::claim(const QString& profile, Handler handler, QString* error,
                                                        bool* heldElsewhere) {
  if (heldElsewhere) *heldElsewhere = false;
  // The lock decides who owns the profile, not whether a ping is answered in time: a program
  // busy starting would otherwise lose its socket to a second one on the same database. It
  // lives in the profile folder, which the program has to be able to write anyway.
  if (!makePrivateFolder(profile)) {
    if (error) *error = QStringLiteral("cannot make the profile folder ") + profile;
    return nullptr;
  }
  auto lock = std::make_unique<QLockFile>(lockPath(profile));
  lock->setStaleLockTime(0);  // stale only when its program is gone
  if (!lock->tryLock(0)) {
    if (lock->error() == QLockFile::LockFailedError) {
      if (heldElsewhere) *heldElsewhere = true;
      if (error) *error = QStringLiteral("another program holds ") + profile;
    } else if (error) {
      *error = QStringLiteral("cannot make the lock file ") + lockPath(profile) +
               (lock->error() == QLockFile::PermissionError ? QStringLiteral(" (permission denied)") : QString());
    }
    return nullptr;
  }
  // The lock names the program's process and host: owner-only, as every file of the profile.
  QFile::setPermissions(lockPath(profile), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  std::unique_ptr<InstanceChannel> channel(new InstanceChannel(std::move(lock), nullptr, std::move(handler)));
  channel->profile_ = profile;
  // A program of an earlier version held the profile by its socket alone: one that still
  // answers there keeps it.
  if (handOver(profile, QJsonObject{{QStringLiteral("command"), QStringLiteral("ping")}}, 1000)) {
    if (heldElsewhere) *heldElsewhere = true;
    if (error) *error = QStringLiteral("another program listens on ") + address(profile);
    return nullptr;
  }
  return channel;
}

void InstanceChannel::openSocket() {
  if (socketTried_) return;
  socketTried_ = true;
  const QString where = address(profile_);
  if (where.isEmpty()) {
    socketError_ = QStringLiteral("no folder of this user's own for the instance socket");
    return;
  }
  // Nobody answered there when the profile was claimed: what is left is a socket of a program
  // that ended without removing it.
  QLocalServer::removeServer(where);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(where)) {
    socketError_ = server->errorString();
    return;
  }
  server_ = server.release();
  server_->setParent(this);
  QObject::connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

void InstanceChannel::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      if (socket->bytesAvailable() + socket->property("pending").toByteArray().size() > kMaxRequestBytes) {
        socket->abort();
        return;
      }
      QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
      const qsizetype end = pending.indexOf('\n');
      if (end < 0) {
        socket->setProperty("pending", pending);
        return;
      }
      const QJsonObject request = QJsonDocument::fromJson(pending.left(end)).object();
      const QString command = request.value(QStringLiteral("command")).toString();
      bool ok = command == QStringLiteral("ping");
      if (!ok && handler_) {
        try {
          ok = handler_(request);
        } catch (...) {
          ok = false;
        }
      }
      socket->write(line(ok ? answer(true) : answer(false, QStringLiteral("unknown command"))));
      socket->disconnectFromServer();
    });
  }
}

}  // namespace norvel
