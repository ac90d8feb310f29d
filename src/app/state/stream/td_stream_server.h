#pragma once

#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QTcpServer;
class QTcpSocket;

namespace norvel {

class Clock;
class TelegramAccount;

namespace stream {
struct StreamRequest;
}

// Lets a player that only speaks HTTP play a TDLib file while TDLib is still downloading it.
//
// One server per process, made by main with the process's services and reached through
// streamServerProvider; UI thread only. urlFor() binds it, on first use, to 127.0.0.1 on a
// port the system picks, and names a file by an address under a path secret of 24 random
// base-36 characters that never leaves memory. Only the account of the latest urlFor() is
// served; a request that does not carry the secret, or comes before any urlFor(), gets 404.
//
// Each request is HTTP/1.1 GET or HEAD with at most one byte range, answered with 200, 206,
// 404 or 416 and then the connection is closed. The body is read from the local file as far
// as TDLib has it: the server asks TDLib for 16 MiB download windows ahead of the reader
// (priority 32), polls every 120 ms while the data is not there, and cuts the response off
// after 60 s without new data. Reads are at most 256 KiB and each waits until the socket
// took it, so a slow player slows the loop instead of filling memory.
//
// Requests run as coroutines of the server: it is destroyed only once activeRequests() is 0
// (main's copy is left to the process's end while it still serves).
class TdStreamServer final : public QObject {
 public:
  // `clock` (not owned, must outlive the server; null: the system clock) times the polling
  // and the time-out.
  explicit TdStreamServer(Clock* clock = nullptr);
  ~TdStreamServer() override;

  // The address of `fileId` for the player; serves `account` from now on. Fails when the
  // server could not be bound (then and on every later call).
  QCoro::Task<QUrl> urlFor(TelegramAccount& account, std::int64_t fileId);

  // The bound port, or 0.
  quint16 port() const;
  const std::string& secret() const { return secret_; }
  // Requests being served now (tests and benchmarks).
  int activeRequests() const { return active_; }

  static constexpr std::int64_t kWindow = 16 * 1024 * 1024;
  static constexpr std::int64_t kRenewAhead = 4 * 1024 * 1024;
  static constexpr std::int64_t kMaxRead = 256 * 1024;
  static constexpr std::int64_t kPriority = 32;

 private:
  void bind();
  void onNewConnection();
  QCoro::Task<void> serveConnection(QPointer<QTcpSocket> socket);
  QCoro::Task<void> handle(const stream::StreamRequest& request, QPointer<QTcpSocket> socket);
  QCoro::Task<void> sendBody(TelegramAccount& account, std::int64_t fileId, std::int64_t size, std::int64_t start,
                             std::int64_t end, const std::string& knownPath, QPointer<QTcpSocket> socket);

  Clock* clock_;
  std::unique_ptr<Clock> ownClock_;
  std::string secret_;
  std::unique_ptr<QTcpServer> server_;
  std::optional<std::string> bindFailure_;
  QPointer<TelegramAccount> account_;
  int active_ = 0;
};

// The process's server; main overrides it.
extern const Provider<TdStreamServer*> streamServerProvider;

}  // namespace norvel
