// Loopback throughput of the media stream server over a fully downloaded 200 MB file, read
// as eight ranged requests of 25 MB by a player on its own thread. Baseline, measured in the
// same run: a bare QTcpServer on the same event loop writing the same ranges from the same
// file in 256 KiB reads, each written out before the next, with no TDLib requests and no
// HTTP. Printed: both rates and the server's share of the bare rate (target 500 MB/s).

#include "app/core/async/clock.h"
#include "app/core/async/task_helpers.h"
#include "app/core/secure_store.h"
#include "app/state/stream/td_stream_server.h"
#include "app/state/telegram/telegram_account.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"

#include <QCoreApplication>
#include <QCoro/QCoroAbstractSocket>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace norvel {
namespace {

namespace si = stand_in;
using Json = si::Json;

constexpr std::int64_t kSize = 200LL * 1000 * 1000;
constexpr int kRanges = 8;
// Must divide evenly: 200,000,000 / 8 = 25,000,000. With a remainder the last bytes of the file
// would never be requested and the totals could not reach kSize.
constexpr std::int64_t kRange = kSize / kRanges;

// Keeps this thread's event loop turning until the predicate holds. Both servers and the account's
// tasks make progress only while it turns, so a plain blocking wait here would never end. It has
// no timeout.
template <typename Predicate>
void spin(Predicate done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Sends `head` to 127.0.0.1:port and reads until the peer closes; the bytes after the
// response head.
std::int64_t readAll(quint16 port, const std::string& head) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // Added to the caller's sum like any count, so a refused connection shows up as a total that
    // differs from kSize.
    return -1;
  }
  (void)::send(fd, head.data(), head.size(), 0);
  std::vector<char> buffer(1 << 20);
  std::int64_t total = 0;
  std::string start;
  bool inBody = false;
  while (true) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    if (inBody) {
      total += n;
      continue;
    }
    // The head may arrive in pieces, or together with the first body bytes, so it is gathered
    // until the blank line is found. If 132 bytes are held and the blank line starts at 28, then
    // 132 - 28 - 4 = 100 of them are body.
    start.append(buffer.data(), n);
    const auto end = start.find("\r\n\r\n");
    if (end != std::string::npos) {
      inBody = true;
      total += static_cast<std::int64_t>(start.size() - end - 4);
    }
  }
  ::close(fd);
  return total;
}

// The player: eight ranged requests, one after another, on its own thread. Seconds spent.
double play(quint16 port, const std::string& path, std::int64_t& received) {
  std::atomic<bool> done{false};
  double seconds = 0;
  std::thread player([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRanges; ++i) {
      // Both ends of an HTTP range are inclusive, hence the - 1 below: request 1 asks for
      // 25000000-49999999, and request 2 starts at 50000000.
      const std::int64_t first = i * kRange;
      received +=
          readAll(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" + std::to_string(first) + "-" +
                            std::to_string(first + kRange - 1) + "\r\n\r\n");
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
  });
  // The wait has to come before join(): joining first would stop the event loop that answers the
  // player. `seconds` and `received` are plain variables, read only once the thread has finished.
  spin([&] { return done.load(); });
  player.join();
  return seconds;
}

// The baseline server: reads the request head, then writes the asked range from the file.
class BareServer : public QObject {
 public:
  explicit BareServer(QString path) : path_(std::move(path)) {
    // Port 0 lets the system pick a free port, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (auto* socket = server_.nextPendingConnection()) spawn(serve(socket), "bare serve");
    });
  }
  quint16 port() const { return server_.serverPort(); }

 private:
  QCoro::Task<void> serve(QTcpSocket* socket) {
    QByteArray head;
    while (!head.contains("\r\n\r\n")) {
      // Bytes may have arrived before this coroutine started, and no new signal would announce
      // them, so it waits only when nothing is buffered.
      if (socket->bytesAvailable() == 0) co_await qCoro(socket).waitForReadyRead(5000);
      head += socket->readAll();
    }
    // For "bytes=25000000-49999999" the text kept starts at the first digit. The dash is at 8 and
    // the carriage return at 17, so the end is the 17 - 8 - 1 = 8 characters from 9.
    const auto range = head.mid(head.indexOf("bytes=") + 6);
    std::int64_t position = range.left(range.indexOf('-')).toLongLong();
    const std::int64_t end =
        range.mid(range.indexOf('-') + 1, range.indexOf('\r') - range.indexOf('-') - 1).toLongLong();
    QFile file(path_);
    file.open(QIODevice::ReadOnly);
    socket->write("HTTP/1.1 206 Partial Content\r\n\r\n");
    while (position <= end && socket->state() == QAbstractSocket::ConnectedState) {
      file.seek(position);
      // `end` is inclusive, hence the + 1. A 25,000,000-byte range takes 95 full reads and a last
      // one of 96,320 bytes.
      const QByteArray bytes = file.read(std::min<std::int64_t>(256 * 1024, end - position + 1));
      socket->write(bytes);
      // Draining the socket before the next read keeps at most one block in memory per connection.
      // Awaiting, rather than blocking, leaves the event loop free meanwhile.
      while (socket->bytesToWrite() > 0 && socket->state() == QAbstractSocket::ConnectedState) {
        co_await qCoro(socket).waitForBytesWritten(-1);
      }
      position += bytes.size();
    }
    // Closes after pending data is written; this close is what ends the loop in readAll().
    socket->disconnectFromHost();
    socket->deleteLater();
  }

  QString path_;
  QTcpServer server_;
};

void BM_StreamThroughput(benchmark::State& state) {
  auto& standIn = si::TdStandIn::instance();
  standIn.reset();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("movie.mp4"));
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, '\x5a');
    for (std::int64_t written = 0; written < kSize; written += block.size()) {
      // The last block is cut to fit: 190 whole blocks make 199,229,440 bytes, leaving 770,560.
      file.write(block.left(static_cast<qsizetype>(std::min<std::int64_t>(block.size(), kSize - written))));
    }
  }
  const Json fileJson = si::file(
      {.id = 7, .size = kSize, .localPath = path.toStdString(), .downloadedSize = kSize, .downloadCompleted = true});
  standIn.handle("getFile", [&](int, const Json&) -> std::optional<Json> { return fileJson; });
  standIn.handle("getFileDownloadedPrefixSize", [&](int, const Json& r) -> std::optional<Json> {
    // Everything from the offset to the end counts as present: offset 25,000,000 gives
    // 175,000,000.
    return Json{{"@type", "fileDownloadedPrefixSize"}, {"size", kSize - r.value("offset", std::int64_t{0})}};
  });

  // The environment holds plain pointers to the store and the clock, so both are declared before
  // the account and outlive it.
  MemorySecureStore store;
  SystemClock clock;
  AccountEnvironment environment;
  environment.secureStore = &store;
  environment.clock = &clock;
  environment.supportDirectory = folder.path();
  std::unique_ptr<TelegramAccount> account;
  whenDone(TelegramAccount::start(1, TelegramCredentials{1, QString(32, QLatin1Char('a'))}, "en", environment), nullptr,
           [&](std::unique_ptr<TelegramAccount> a) { account = std::move(a); });
  spin([&] { return account != nullptr; });

  TdStreamServer server;
  QUrl url;
  bool haveUrl = false;
  whenDone(server.urlFor(*account, 7), nullptr, [&](QUrl u) {
    url = u;
    haveUrl = true;
  });
  spin([&] { return haveUrl; });
  BareServer bare(path);

  for (auto _ : state) {
    std::int64_t bareBytes = 0;
    std::int64_t streamBytes = 0;
    // The two plays run one after the other, so they never compete for the event loop. The bare
    // server looks only at the range, so any path will do.
    const double bareSeconds = play(bare.port(), "/x", bareBytes);
    const double streamSeconds = play(server.port(), url.path().toStdString(), streamBytes);
    // Decimal megabytes: 200,000,000 bytes in 0.4 s is 500 MB/s.
    const double bareRate = bareBytes / bareSeconds / 1e6;
    const double streamRate = streamBytes / streamSeconds / 1e6;
    state.counters["stream_MBps"] = streamRate;
    state.counters["bare_MBps"] = bareRate;
    std::printf(
        "stream server: %.0f MB/s over %d ranged reads of %lld MB (target 500); bare loopback server %.0f MB/s; "
        "ratio %.2f\n",
        streamRate, kRanges, static_cast<long long>(kRange / 1000000), bareRate, streamRate / bareRate);
    // The rates compare like with like only when both sides delivered the whole file.
    if (streamBytes != kSize || bareBytes != kSize) {
      std::printf("short reads: stream %lld, bare %lld of %lld bytes\n", static_cast<long long>(streamBytes),
                  static_cast<long long>(bareBytes), static_cast<long long>(kSize));
    }
  }
}
// One iteration already moves the file twice, once per server. The time the library reports covers
// both plays, so the rates are read from the counters.
BENCHMARK(BM_StreamThroughput)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvel
