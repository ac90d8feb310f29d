/*
 * Serves TDLib files over local HTTP while they are still downloading. Each accepted socket gets
 * its own coroutine: serveConnection collects the request head, handle turns it into a status and
 * headers, and sendBody alternates between asking TDLib for data and copying what has arrived to
 * the socket. Failures travel as exceptions, and serveConnection closes the socket after them. The
 * socket and the account can vanish during any wait, so both are held as QPointer and tested again
 * after a suspension.
 */
#include "app/state/stream/td_stream_server.h"

#include "app/core/async/clock.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/stream/stream_request.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <QCoro/QCoroAbstractSocket>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>

namespace norvel {
namespace {

using namespace std::chrono_literals;

// The pause between two checks for bytes that TDLib does not have yet.
constexpr auto kPoll = 120ms;
// While nothing is available at the reading position, the download request is repeated once more
// than this has passed since the last one.
constexpr auto kIdleAsk = 1s;
constexpr auto kStall = 60s;
// A player sends its request head at once; a connection that sends none is let go.
constexpr auto kHeadWait = 30s;

// The player went away or the local file failed: the response ends without a log line.
struct IoFailure {};

// The alphabet has 36 characters and bounded(36) yields 0 to 35, so each draw indexes a real digit
// and never the terminating zero.
std::string newSecret() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string secret(24, '0');
  for (char& c : secret) c = kDigits[QRandomGenerator::system()->bounded(36)];
  return secret;
}

// The QPointer turns null once the socket object is deleted, which can happen during any co_await,
// so the pointer is tested before the state is read.
bool connected(const QPointer<QTcpSocket>& socket) {
  return socket && socket->state() == QAbstractSocket::ConnectedState;
}

// Writes `bytes` and waits until the connection has taken all of them.
QCoro::Task<void> writeAll(QPointer<QTcpSocket> socket, QByteArray bytes) {
  // QTcpSocket only queues the bytes here. Waiting for the queue to drain is what holds sendBody
  // back to the player's speed.
  if (!connected(socket) || socket->write(bytes) != bytes.size()) throw IoFailure{};
  while (connected(socket) && socket->bytesToWrite() > 0) {
    // There is no time limit: a paused player may keep the response waiting until it reads on or
    // disconnects.
    co_await qCoro(socket.data()).waitForBytesWritten(-1);
  }
  // The loop also ends when the connection drops, so this tells a drained queue from a lost
  // player.
  if (!connected(socket)) throw IoFailure{};
}

// A status without a case of its own is sent as 400.
QByteArray statusLine(int status) {
  switch (status) {
    case 200:
      return "HTTP/1.1 200 OK\r\n";
    case 206:
      return "HTTP/1.1 206 Partial Content\r\n";
    case 404:
      return "HTTP/1.1 404 Not Found\r\n";
    case 416:
      return "HTTP/1.1 416 Range Not Satisfiable\r\n";
    case 502:
      return "HTTP/1.1 502 Bad Gateway\r\n";
    case 503:
      return "HTTP/1.1 503 Service Unavailable\r\n";
    default:
      return "HTTP/1.1 400 Bad Request\r\n";
  }
}

// A response without a body of its own.
QByteArray emptyResponse(int status, const QByteArray& extraHeaders = {}) {
  // The extra headers are inserted as they are, so each must bring its own line end.
  return statusLine(status) + extraHeaders + "content-length: 0\r\nconnection: close\r\n\r\n";
}

QByteArray decimal(std::int64_t value) { return QByteArray::number(static_cast<qlonglong>(value)); }

// The status for a failure of TDLib before anything was sent: a file it does not know is not
// found; any other failure is the source's, not the player's.
int statusOf(const TdException& error) { return error.code() == 400 || error.code() == 404 ? 404 : 502; }

// The served account, or a failure when it has gone since the request began: nothing may be
// asked of an account that no longer exists.
TelegramAccount& alive(const QPointer<TelegramAccount>& account) {
  if (!account) throw ContextGone();
  return *account;
}

}  // namespace

// A clock passed in stays the caller's; only the fallback is owned, through ownClock_, and clock_
// is never null afterwards.
TdStreamServer::TdStreamServer(Clock* clock) : clock_(clock), secret_(newSecret()) {
  if (!clock_) {
    ownClock_ = std::make_unique<SystemClock>();
    clock_ = ownClock_.get();
  }
}

TdStreamServer::~TdStreamServer() = default;

const Provider<TdStreamServer*> streamServerProvider("streamServerProvider", [](Ref&) -> TdStreamServer* {
  throw StateError("streamServerProvider is overridden in main()");
});

quint16 TdStreamServer::port() const { return server_ ? server_->serverPort() : 0; }

// For file 57 the path is "/<secret>/57.mp4". The suffix does not affect the id that fileIdOf
// reads, but contentTypeOf turns it into "video/mp4". The account is replaced first, even when the
// call then fails because the server is not bound.
QCoro::Task<QUrl> TdStreamServer::urlFor(TelegramAccount& account, std::int64_t fileId) {
  account_ = &account;
  // Binding is synchronous here, so concurrent first calls cannot start two binds.
  if (!server_ && !bindFailure_) bind();
  if (bindFailure_) throw StateError("stream server not bound: " + *bindFailure_);
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QStringLiteral("127.0.0.1"));
  url.setPort(server_->serverPort());
  url.setPath(QStringLiteral("/%1/%2.mp4").arg(QString::fromStdString(secret_)).arg(fileId));
  co_return url;
}

// server_ is set only after listening succeeded. A failure leaves it null and fills bindFailure_,
// which keeps urlFor from trying again.
void TdStreamServer::bind() {
  auto server = std::make_unique<QTcpServer>();
  if (!server->listen(QHostAddress::LocalHost, 0)) {
    bindFailure_ = server->errorString().toStdString();
    return;
  }
  connect(server.get(), &QTcpServer::newConnection, this, &TdStreamServer::onNewConnection);
  server_ = std::move(server);
}

void TdStreamServer::onNewConnection() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    // The socket starts as a child of the QTcpServer; from here it belongs to this object, until
    // serveConnection schedules its deletion.
    socket->setParent(this);
    spawn(serveConnection(QPointer<QTcpSocket>(socket)), "stream request");
  }
}

// Runs one connection from first byte to close. active_ is raised before the first wait and
// lowered after the handlers, so activeRequests() covers the whole response. IoFailure has its own
// handler because it does not derive from std::exception.
QCoro::Task<void> TdStreamServer::serveConnection(QPointer<QTcpSocket> socket) {
  ++active_;
  try {
    QByteArray head;
    std::optional<std::size_t> end;
    while (!(end = stream::headEnd(std::string_view(head.constData(), head.size())))) {
      if (static_cast<std::size_t>(head.size()) > stream::kMaxHeadSize) break;
      if (socket->bytesAvailable() == 0) {
        const bool ready = co_await qCoro(socket.data()).waitForReadyRead(kHeadWait);
        if (!ready || !socket) throw IoFailure{};
      }
      // Reads at most one byte past the limit, which is enough to see that the head is too long.
      // With 16000 bytes held it asks for 385, and with exactly 16384 it asks for 1.
      head += socket->read(stream::kMaxHeadSize + 1 - std::min<qint64>(head.size(), stream::kMaxHeadSize));
    }
    std::optional<stream::StreamRequest> request;
    // An empty `end` means the loop gave up on an overlong head; the request then stays empty and
    // is answered with 400.
    if (end) request = stream::parseRequestHead(std::string_view(head.constData(), *end));
    if (!request) {
      co_await writeAll(socket, emptyResponse(400));
    } else {
      co_await handle(*request, socket);
    }
  } catch (const IoFailure&) {
  } catch (const ContextGone&) {
  } catch (const std::exception& error) {
    // A closed client of a signed-out account and the like: the response still ends.
    debugLog(std::string("stream request failed: ") + error.what());
  }
  --active_;
  if (socket) {
    // Whatever is still queued goes out before the connection closes.
    connect(socket.data(), &QAbstractSocket::disconnected, socket.data(), &QObject::deleteLater);
    socket->disconnectFromHost();
    // A socket that was already unconnected emits no further signal, so it is deleted here. A
    // second deleteLater() on the same object does no harm.
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
  }
}

QCoro::Task<void> TdStreamServer::handle(const stream::StreamRequest& request, QPointer<QTcpSocket> socket) {
  // A copy, so a later urlFor() for another account does not switch this request halfway.
  QPointer<TelegramAccount> account = account_;
  const auto fileId = stream::fileIdOf(request.segments, secret_);
  if (!account || !fileId) {
    co_await writeAll(socket, emptyResponse(404));
    co_return;
  }

  bool headersSent = false;
  try {
    auto fetch = guarded(account.data(), alive(account).send(td_api::GetFile(*fileId)));
    const auto file = co_await fetch;
    // TDLib reports size 0 while the exact size is unknown. If the expected size is 0 too, no
    // range can be satisfied and the answer is 416.
    const std::int64_t size = file->size != 0 ? file->size : file->expectedSize;
    const auto range = stream::resolveRange(request.range, size);
    if (!range.satisfiable) {
      co_await writeAll(socket, emptyResponse(416, "content-range: bytes */" + decimal(size) + "\r\n"));
      co_return;
    }

    QByteArray headers = statusLine(range.partial ? 206 : 200);
    // The second segment exists: fileIdOf gives an id only for paths of exactly two segments.
    headers += "content-type: " + QByteArray::fromStdString(stream::contentTypeOf(request.segments[1])) + "\r\n";
    headers += "accept-ranges: bytes\r\n";
    // Both ends are inclusive, so "bytes=100-199" announces 100 bytes.
    headers += "content-length: " + decimal(range.end - range.start + 1) + "\r\n";
    if (range.partial) {
      headers +=
          "content-range: bytes " + decimal(range.start) + "-" + decimal(range.end) + "/" + decimal(size) + "\r\n";
    }
    headers += "connection: close\r\n\r\n";
    // Set before the write: from here on a failure may only cut the response short, since a second
    // status line would land inside the body.
    headersSent = true;
    co_await writeAll(socket, headers);
    if (request.method == "HEAD") co_return;

    std::string localPath;
    if (file->local) localPath = file->local->path;
    co_await sendBody(alive(account), *fileId, size, range.start, range.end, localPath, socket);
  } catch (const TdException& error) {
    debugLog("stream " + std::to_string(*fileId) + ": " + error.toString());
    // A handler cannot contain co_await, so the answer is only queued; serveConnection's
    // disconnectFromHost() sends it out before closing.
    if (!headersSent && connected(socket)) socket->write(emptyResponse(statusOf(error)));
  } catch (const ContextGone&) {
    // The account went (signed out, removed) while the request waited for it.
    if (!headersSent && connected(socket)) socket->write(emptyResponse(503));
  } catch (const TimeoutError& error) {
    debugLog(std::string("stream stalled: ") + error.what());
  }
}

// Sends the bytes from `start` to `end`, both inclusive. Each round asks how much lies ready at
// `position`, requests a further window if needed, then either sleeps or sends one chunk.
QCoro::Task<void> TdStreamServer::sendBody(TelegramAccount& account, std::int64_t fileId, std::int64_t size,
                                           std::int64_t start, std::int64_t end, const std::string& knownPath,
                                           QPointer<QTcpSocket> socket) {
  std::string path = knownPath;
  QPointer<TelegramAccount> owner = &account;
  QFile local;
  std::int64_t position = start;
  Clock::TimePoint lastData = clock_->now();
  Clock::TimePoint lastRequest{};  // the epoch: the first empty check asks at once
  // Low enough that the first round requests a window unless the file is already there to its end.
  // Starting at 0 with nothing local, windowEnd becomes 16 MiB, and the next request follows once
  // the data reaches 12 MiB, 4 MiB before that end.
  std::int64_t windowEnd = -1;

  while (position <= end) {
    if (!connected(socket)) throw IoFailure{};
    auto prefix = guarded(owner.data(), alive(owner).send(td_api::GetFileDownloadedPrefixSize(fileId, position)));
    const std::int64_t available = (co_await prefix)->size;
    const auto now = clock_->now();
    const bool idle = available == 0 && now - lastRequest > kIdleAsk;
    const std::int64_t reach = position + available;
    // `reach` is the first byte TDLib lacks. When it equals the size, the rest of the file is
    // local and nothing is requested.
    if (reach < size && (reach >= windowEnd - kRenewAhead || idle)) {
      lastRequest = now;
      auto download =
          guarded(owner.data(), alive(owner).send(td_api::DownloadFile(fileId, kPriority, reach, kWindow, false)));
      const auto file = co_await download;
      // The reply names the local file, which may have had no path when the request began.
      if (file->local) path = file->local->path;
      windowEnd = reach + kWindow;
    }

    if (available == 0) {
      // The clock is read again because the download request above may have taken time.
      if (clock_->now() - lastData > kStall) {
        throw TimeoutError("no data for " + std::to_string(fileId) + " at " + std::to_string(position));
      }
      co_await sleepFor(*clock_, kPoll);
      continue;
    }

    if (!local.isOpen()) {
      // Still empty when the data was already complete, so that no download was requested, and the
      // first answer had no path.
      if (path.empty()) {
        auto refetch = guarded(owner.data(), alive(owner).send(td_api::GetFile(fileId)));
        const auto file = co_await refetch;
        if (file->local) path = file->local->path;
      }
      local.setFileName(QString::fromStdString(path));
      if (!local.open(QIODevice::ReadOnly)) throw IoFailure{};
    }
    if (!local.seek(position)) throw IoFailure{};
    // The smallest of what is local, what the range still wants and the read limit. With 1 MiB
    // available and 100000 bytes left in the range, it reads 100000.
    const std::int64_t n = std::min({available, end - position + 1, kMaxRead});
    const QByteArray bytes = local.read(n);
    // An empty read would leave `position` unchanged and repeat the round forever; a short one is
    // fine, as the position moves by what was read.
    if (bytes.isEmpty() && n > 0) throw IoFailure{};
    co_await writeAll(socket, bytes);
    // Taken after the write, so time spent waiting for a slow player does not count as a stall.
    lastData = clock_->now();
    position += bytes.size();
  }
}

}  // namespace norvel
