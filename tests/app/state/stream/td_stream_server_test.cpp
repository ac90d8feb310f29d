/*
 * Drives TdStreamServer over real loopback sockets: a test takes an address from urlFor, sends a
 * hand-written HTTP head and checks the parsed status, headers and body. The scripted TDLib
 * answers from the fixture's own fields, so what the server asks for never moves the download;
 * only writeDownloaded does. Because those answers are computed from content and sizeReported, a
 * test that changes them does so before calling writeDownloaded. Tests about timing replace the
 * server with one on the test clock before they take an address, since each server has its own
 * secret.
 */
#include "app/state/stream/td_stream_server.h"

#include "app/state/telegram/account_test_support.h"

#include <QCoro/QCoroAbstractSocket>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <map>

namespace norvel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr std::int32_t kFileId = 77;

struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  QByteArray body;
  bool complete = false;  // the whole head arrived
};

// Without a blank line the result stays at its defaults (status 0, empty body), even if some bytes
// arrived. Header names are lowered so that tests can look them up in one spelling.
Response parseResponse(const QByteArray& raw) {
  Response response;
  const auto end = raw.indexOf("\r\n\r\n");
  if (end < 0) return response;
  // Splitting at '\n' leaves a '\r' at the end of each line, which trimmed() removes below. The
  // status is the second word of the first line: "HTTP/1.1 206 ..." gives 206.
  const auto lines = raw.left(end).split('\n');
  response.status = lines.front().split(' ').value(1).toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    // Only the first colon separates name from value, so a value may hold colons itself. A
    // repeated header keeps its last value.
    const auto colon = line.indexOf(':');
    response.headers[line.left(colon).toLower().toStdString()] = line.mid(colon + 1).trimmed().toStdString();
  }
  response.body = raw.mid(end + 4);
  response.complete = true;
  return response;
}

// Sends `head` as it stands and reads until the server closes the connection.
QCoro::Task<Response> fetch(quint16 port, QByteArray head) {
  // The head is taken by value because the coroutine outlives the caller's temporary across its
  // suspensions.
  QTcpSocket socket;
  co_await qCoro(socket).connectToHost(QHostAddress::LocalHost, port);
  socket.write(head);
  QByteArray raw;
  // The loop ends when the socket leaves the connected state, not when Content-Length is reached,
  // so a body longer than announced would show up too. A wait that times out after 30 seconds
  // simply goes round again.
  while (socket.state() == QAbstractSocket::ConnectedState) {
    co_await qCoro(socket).waitForReadyRead(30000);
    raw += socket.readAll();
  }
  // Bytes that arrived together with the disconnect are still in the buffer and would be lost
  // without this last read.
  raw += socket.readAll();
  co_return parseResponse(raw);
}

// An empty range leaves the Range header out altogether, which is how tests ask for the whole
// file.
QByteArray request(const std::string& method, const QString& path, const std::string& range = {}) {
  QByteArray head = QByteArray::fromStdString(method) + " " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!range.empty()) head += "Range: " + QByteArray::fromStdString(range) + "\r\n";
  return head + "\r\n";
}

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, while byte 256 is (1792
// + 1) & 0xff = 1. A body served from a wrong offset, such as one shifted by a block of 256,
// therefore differs from the expected one.
QByteArray pattern(qsizetype size) {
  QByteArray bytes(size, '\0');
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// A file TDLib downloads while the test watches: the bytes on disk and the prefix the
// stand-in reports grow together when the test says so.
class StreamServerTest : public AccountTest {
 protected:
  // The account must be running before writeDownloaded, which pushes an update to its client. The
  // first call, with 0 bytes, creates the empty file on disk.
  void SetUp() override {
    AccountTest::SetUp();
    startAccount();
    content = pattern(3 * 1024 * 1024 + 123);
    path = folder.filePath(QStringLiteral("video.part")).toStdString();
    writeDownloaded(0);
    standIn().handle("getFile", [this](int, const Json& r) -> std::optional<Json> {
      if (r.value("file_id", 0) != kFileId) return si::error(404, "Not Found");
      return fileJson();
    });
    standIn().handle("getFileDownloadedPrefixSize", [this](int, const Json& r) -> std::optional<Json> {
      // Only one run of data exists, starting at byte 0, so the prefix from an offset is what
      // remains of it. With 1000 bytes written, offset 400 gives 600, and offsets from 1000 on
      // give 0, never a negative size.
      const std::int64_t offset = r.value("offset", std::int64_t{0});
      return Json{{"@type", "fileDownloadedPrefixSize"}, {"size", std::max<std::int64_t>(0, downloaded - offset)}};
    });
    // Asking for a download changes nothing here. The test decides when data arrives, and the
    // request is only recorded for downloads().
    standIn().handle("downloadFile", [this](int, const Json&) -> std::optional<Json> { return fileJson(); });
  }

  // Built anew from the fields on each call, so a changed field shows in the next getFile answer
  // without any update being pushed.
  Json fileJson() const {
    auto json = si::file({.id = kFileId,
                          .size = sizeReported,
                          .localPath = path,
                          .downloadedSize = downloaded,
                          .downloadingActive = downloaded < content.size(),
                          .downloadCompleted = downloaded == content.size()});
    // The expected size is reported only while the real one is 0, the state in which a reader has
    // to fall back to it.
    if (sizeReported == 0) json["expected_size"] = expectedReported;
    return json;
  }

  // Rewrites the file from its start with the first `bytes` bytes of content. The update is pushed
  // last, after the file is closed, so whoever reacts to it finds the announced bytes on disk. A
  // failed open leaves only this function, without an update.
  void writeDownloaded(std::int64_t bytes) {
    downloaded = bytes;
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content.left(bytes));
    file.close();
    standIn().push(account->client().clientId(), si::updateFile(fileJson()));
  }

  // Besides giving the path, urlFor sets the account the server works for, so tests call this
  // before their first request. The last call wins, as ThePlayersOwnAccountChangesWithUrlFor
  // shows.
  QString pathOf(std::int64_t fileId) { return test::awaitTask(server->urlFor(*account, fileId)).path(); }
  Response get(const QByteArray& head) { return test::awaitTask(fetch(server->port(), head)); }

  std::vector<Json> downloads() {
    std::vector<Json> list;
    for (const auto& r : sent("downloadFile")) list.push_back(r.request);
    return list;
  }

  std::unique_ptr<TdStreamServer> server = std::make_unique<TdStreamServer>();
  QByteArray content;
  std::string path;
  std::int64_t downloaded = 0;
  // Must match content.size() unless a test wants an unknown size. The extra 123 bytes keep the
  // length, 3145851, from being a multiple of a round block size, so the last piece read is a
  // short one.
  std::int64_t sizeReported = 3 * 1024 * 1024 + 123;
  std::int64_t expectedReported = 0;
};

TEST_F(StreamServerTest, AddressesLiveOnLoopbackUnderTheSecret) {
  const QUrl url = test::awaitTask(server->urlFor(*account, kFileId));
  EXPECT_EQ(url.scheme(), "http");
  EXPECT_EQ(url.host(), "127.0.0.1");
  EXPECT_EQ(url.port(), server->port());
  // Digits and lower-case letters alone need no escaping, so the secret stands in the path exactly
  // as it is.
  ASSERT_EQ(server->secret().size(), 24u);
  for (const char c : server->secret()) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << c;
  EXPECT_EQ(url.path().toStdString(), "/" + server->secret() + "/77.mp4");
  EXPECT_NE(TdStreamServer().secret(), server->secret()) << "each server draws its own secret";
  // Bound once: a second address shares the port.
  EXPECT_EQ(test::awaitTask(server->urlFor(*account, 5)).port(), url.port());
}

TEST_F(StreamServerTest, AFullyDownloadedFileIsServedWholeOrByRange) {
  writeDownloaded(content.size());
  // Shadows the member of the same name: this is the URL path, not the file on disk.
  const QString path = pathOf(kFileId);

  const auto whole = get(request("GET", path));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.headers.at("content-length"), std::to_string(content.size()));
  EXPECT_EQ(whole.headers.at("content-type"), "video/mp4");
  EXPECT_EQ(whole.headers.at("accept-ranges"), "bytes");
  EXPECT_FALSE(whole.headers.contains("content-range"));
  EXPECT_TRUE(whole.body == content);

  struct Case {
    std::string range;
    qsizetype start, end;
  };
  // With 3145851 bytes the last index is 3145850. The suffix range "bytes=-100" then runs from
  // 3145751 to 3145850, exactly 100 bytes, and an end beyond the file is cut back to the last
  // index.
  const qsizetype last = content.size() - 1;
  for (const Case& c :
       {Case{"bytes=100-", 100, last}, Case{"bytes=-100", last - 99, last}, Case{"bytes=5-9", 5, 9},
        Case{"bytes=1000-99999999999", 1000, last}, Case{"bytes=" + std::to_string(last) + "-", last, last}}) {
    const auto part = get(request("GET", path, c.range));
    EXPECT_EQ(part.status, 206) << c.range;
    EXPECT_EQ(part.headers.at("content-range"),
              "bytes " + std::to_string(c.start) + "-" + std::to_string(c.end) + "/" + std::to_string(content.size()))
        << c.range;
    EXPECT_EQ(part.headers.at("content-length"), std::to_string(c.end - c.start + 1)) << c.range;
    EXPECT_TRUE(part.body == content.mid(c.start, c.end - c.start + 1)) << c.range;
  }
  EXPECT_TRUE(downloads().empty()) << "nothing left to download";
}

TEST_F(StreamServerTest, AHeadRequestGetsTheHeadersAloneAndStartsNoDownload) {
  const QString path = pathOf(kFileId);
  const auto head = get(request("HEAD", path, "bytes=10-"));
  // Nothing is on disk yet, but the answer needs only the size: 3145851 - 10 = 3145841 bytes are
  // announced and none sent.
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.headers.at("content-length"), std::to_string(content.size() - 10));
  EXPECT_EQ(head.headers.at("content-range"),
            "bytes 10-" + std::to_string(content.size() - 1) + "/" + std::to_string(content.size()));
  EXPECT_TRUE(head.body.isEmpty());
  EXPECT_TRUE(downloads().empty());
  EXPECT_TRUE(sent("getFileDownloadedPrefixSize").empty());
}

TEST_F(StreamServerTest, AGrowingFileIsStreamedAsTdlibDownloadsIt) {
  writeDownloaded(100 * 1024);
  const QString path = pathOf(kFileId);
  QTimer grow;
  // Each tick adds 700 KiB to the 100 KiB at the start, so five ticks, about 750 ms, complete the
  // file while the response is being read.
  QObject::connect(&grow, &QTimer::timeout, &grow,
                   [this] { writeDownloaded(std::min<std::int64_t>(content.size(), downloaded + 700 * 1024)); });
  grow.start(150);
  const auto response = get(request("GET", path));
  grow.stop();
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.body == content);

  const auto asked = downloads();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front()["file_id"], kFileId);
  EXPECT_EQ(asked.front()["priority"], 32);
  EXPECT_EQ(asked.front()["offset"], 100 * 1024) << "the first window starts where the data ends";
  // The window keeps its full 16 MiB although the file is only about 3 MiB long; it is not cut to
  // the file's end.
  EXPECT_EQ(asked.front()["limit"], 16 * 1024 * 1024);
  EXPECT_EQ(asked.front()["synchronous"], false);
  // The reader stays within the first window minus 4 MiB, so no second window is due; idle
  // waits ask again at most once per second.
  for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i]["limit"], 16 * 1024 * 1024);
  EXPECT_LE(asked.size(), 4u);
}

TEST_F(StreamServerTest, WindowsAreRenewedBeforeTheReaderReachesTheirEnd) {
  // The new content and size have to be in place before writeDownloaded, which cuts its bytes from
  // the one and reports the other.
  content = pattern(21 * 1024 * 1024);
  sizeReported = content.size();
  writeDownloaded(13 * 1024 * 1024);
  const QString path = pathOf(kFileId);
  // The range ends at byte 13631487, the last one on disk, so the reader never has to wait. The
  // single download request still expected shows that asking ahead does not depend on running dry.
  const auto response = get(request("GET", path, "bytes=0-" + std::to_string(13 * 1024 * 1024 - 1)));
  EXPECT_EQ(response.status, 206);
  EXPECT_EQ(response.body.size(), 13 * 1024 * 1024);
  const auto asked = downloads();
  // 13 MiB present from 0: the reach is past windowEnd − 4 MiB of no window at all.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["offset"], 13 * 1024 * 1024);
}

TEST_F(StreamServerTest, WrongPathsGet404WithoutBody) {
  const QString good = pathOf(kFileId);
  const QString secret = QString::fromStdString(server->secret());
  // The first secret is wrong but has the right length of 24. The others lack the file name, add a
  // segment, use a name that is no number, drop everything, or change the case of the secret.
  const QStringList paths{QStringLiteral("/wrongsecretwrongsecret00/77.mp4"),
                          "/" + secret,
                          "/" + secret + "/77.mp4/x",
                          "/" + secret + "/video.mp4",
                          QStringLiteral("/"),
                          "/" + secret.toUpper() + "/77.mp4"};
  for (const QString& path : paths) {
    const auto response = get(request("GET", path));
    EXPECT_EQ(response.status, 404) << path.toStdString();
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(response.headers.count("content-type"), 0u);
  }
  // Also shows that urlFor itself does not ask for the file. The count is taken before the last
  // request, which uses the right address and proves the server still answers.
  EXPECT_EQ(sent("getFile").size(), 0u) << "nothing is asked of TDLib without the secret";
  EXPECT_EQ(get(request("HEAD", good)).status, 200);
}

TEST_F(StreamServerTest, UnsatisfiableRangesAndEmptyFilesGet416) {
  const QString path = pathOf(kFileId);
  // A start equal to the size is one past the last byte, 9-3 runs backwards, and the third start
  // is too large for 64 bits. The answer names the full size so that a client can correct its
  // range.
  for (const std::string& range : {"bytes=" + std::to_string(content.size()) + "-", std::string("bytes=9-3"),
                                   std::string("bytes=123456789012345678901234567890-")}) {
    const auto response = get(request("GET", path, range));
    EXPECT_EQ(response.status, 416) << range;
    EXPECT_EQ(response.headers.at("content-range"), "bytes */" + std::to_string(content.size())) << range;
    EXPECT_TRUE(response.body.isEmpty());
  }
  // No update is needed, as the getFile handler reads these fields when it is asked. An empty file
  // gets 416 even without a Range header.
  sizeReported = 0;
  expectedReported = 0;
  const auto empty = get(request("GET", path));
  EXPECT_EQ(empty.status, 416);
  EXPECT_EQ(empty.headers.at("content-range"), "bytes */0");

  // An unknown size falls back to the expected one.
  expectedReported = 500;
  // The file does not count as completed, since 500 is less than content.size(), but the prefix
  // already reaches the expected end. That is why no download is asked for.
  writeDownloaded(500);
  const auto expected = get(request("GET", path));
  EXPECT_EQ(expected.status, 200);
  EXPECT_EQ(expected.headers.at("content-length"), "500");
  EXPECT_TRUE(expected.body == content.left(500));
  EXPECT_TRUE(downloads().empty());
}

TEST_F(StreamServerTest, MalformedRequestsAndTdlibErrorsEndTheResponse) {
  // A file TDLib does not know, at a well-made address (the secret part may hold "77" too).
  const QString unknownPath = pathOf(kFileId + 1);
  EXPECT_EQ(get("NONSENSE\r\n\r\n").status, 400);
  // The secret in this path is wrong as well, which alone would give 404. The 400 shows that the
  // overlong head is refused before its path is looked at.
  EXPECT_EQ(get(QByteArray("GET /") + QByteArray(20000, 'a') + " HTTP/1.1\r\n\r\n").status, 400);

  DebugLines log;
  const auto unknown = get(request("GET", unknownPath));
  EXPECT_EQ(unknown.status, 404) << "a failure before the headers is an error status, not an empty 200";
  EXPECT_EQ(unknown.headers.at("content-length"), "0");
  EXPECT_TRUE(unknown.body.isEmpty());
  EXPECT_TRUE(log.contains("stream 78: TdException(404, Not Found)")) << (log.lines.empty() ? "" : log.lines[0]);
  EXPECT_EQ(server->activeRequests(), 0);
}

TEST_F(StreamServerTest, ATdlibFailureBeforeTheHeadersAnswersAnErrorStatusWithoutBody) {
  struct Case {
    int code;
    int status;
  };
  const QString path = pathOf(kFileId);
  // Codes 400 and 404 mean the file cannot be had and become 404. The other two, 500 and 429, are
  // reported as a failing upstream with 502.
  for (const Case c : {Case{400, 404}, Case{404, 404}, Case{500, 502}, Case{429, 502}}) {
    // The handler refers to this round's c and is replaced in the next round, so getFile must not
    // be asked again once the loop is over.
    standIn().handle("getFile", [&](int, const Json&) -> std::optional<Json> { return si::error(c.code, "failed"); });
    const auto response = get(request("GET", path, "bytes=0-9"));
    EXPECT_EQ(response.status, c.status) << c.code;
    EXPECT_EQ(response.headers.at("content-length"), "0") << c.code;
    // The request carried a range, yet the error must not look like part of a file.
    EXPECT_FALSE(response.headers.contains("content-range")) << c.code;
    EXPECT_TRUE(response.body.isEmpty()) << c.code;
  }
  EXPECT_EQ(server->activeRequests(), 0);
}

// The account is destroyed while a request waits for TDLib's first answer, and while another
// waits for data: neither may reach into it again, and both end.
TEST_F(StreamServerTest, AnAccountDestroyedMidRequestIsNeverCalledAndTheResponsesEnd) {
  // The test clock decides when the waiting reader polls again. The new server has its own secret,
  // so the path is taken only after this line.
  server = std::make_unique<TdStreamServer>(&clock);
  writeDownloaded(1000);
  const QString path = pathOf(kFileId);
  Response waiting;
  bool waitingDone = false;
  whenDone(fetch(server->port(), request("GET", path, "bytes=1000-")), nullptr, [&](Response r) {
    waiting = std::move(r);
    waitingDone = true;
  });
  // With 1000 bytes on disk, a reader starting at 1000 finds an empty prefix and waits. Seeing its
  // first prefix query proves it is past getFile.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sent("getFileDownloadedPrefixSize").empty(); }, 5000));

  // From here on getFile stays unanswered, which stops the second request before its headers. The
  // reader above already has its answer.
  standIn().on("getFile").hold();
  Response first;
  bool firstDone = false;
  whenDone(fetch(server->port(), request("GET", path)), nullptr, [&](Response r) {
    first = std::move(r);
    firstDone = true;
  });
  // The waiting reader sent the first getFile, so the second one belongs to the held request.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sent("getFile").size() >= 2; }, 5000));

  const int client = account->client().clientId();
  const auto polls = standIn().requests(client, "getFileDownloadedPrefixSize").size();
  account.reset();
  settle();
  clock.advance(120ms);  // the waiting reader's next poll falls due
  ASSERT_TRUE(QTest::qWaitFor([&] { return waitingDone && firstDone; }, 5000));
  // This response had its headers out before the account went, so it can only end early, whereas
  // the other one can still report the failure as its status.
  EXPECT_EQ(waiting.status, 206);
  EXPECT_TRUE(waiting.body.isEmpty());
  EXPECT_EQ(first.status, 503) << "the account went before the headers";
  EXPECT_TRUE(first.body.isEmpty());
  EXPECT_EQ(standIn().requests(client, "getFileDownloadedPrefixSize").size(), polls) << "nothing asked of it since";
  EXPECT_EQ(server->activeRequests(), 0);
}

TEST_F(StreamServerTest, ThePlayersOwnAccountChangesWithUrlFor) {
  writeDownloaded(content.size());
  const QString path = pathOf(kFileId);
  auto other =
      test::awaitTask(TelegramAccount::start(2, {12345, "0123456789abcdef0123456789abcdef"}, "de", environment));
  settle();
  const QUrl second = test::awaitTask(server->urlFor(*other, kFileId));
  EXPECT_EQ(second.path(), path) << "same port and secret";
  EXPECT_EQ(get(request("GET", second.path(), "bytes=0-9")).status, 206);
  // The file is asked of the second account only; the first one, which the fixture's sent() looks
  // at, sees nothing.
  EXPECT_EQ(standIn().requests(other->client().clientId(), "getFile").size(), 1u);
  EXPECT_TRUE(sent("getFile").empty());
  other.reset();
  settle();
  // The server does not fall back to the first account, although that one is still alive and has
  // the whole file.
  EXPECT_EQ(get(request("GET", path)).status, 404) << "the served account is gone";
}

TEST_F(StreamServerTest, ReadersOfOneFileRunSideBySide) {
  writeDownloaded(64 * 1024);
  const QString path = pathOf(kFileId);
  // Sized up front, so each callback writes to its own slot whichever reader ends first.
  std::vector<Response> responses(2);
  int done = 0;
  whenDone(fetch(server->port(), request("GET", path)), nullptr, [&](Response r) {
    responses[0] = std::move(r);
    ++done;
  });
  whenDone(fetch(server->port(), request("GET", path, "bytes=2000000-")), nullptr, [&](Response r) {
    responses[1] = std::move(r);
    ++done;
  });
  // The second reader starts beyond the 64 KiB on disk and the first soon runs out of them, so
  // both stay open until the file grows. Waiting for both first makes sure they really overlap.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->activeRequests() == 2; }, 5000));
  QTimer grow;
  QObject::connect(&grow, &QTimer::timeout, &grow,
                   [this] { writeDownloaded(std::min<std::int64_t>(content.size(), downloaded + 1024 * 1024)); });
  grow.start(100);
  ASSERT_TRUE(QTest::qWaitFor([&] { return done == 2; }, 20000));
  EXPECT_TRUE(responses[0].body == content);
  EXPECT_TRUE(responses[1].body == content.mid(2000000));
  bool fromOffset = false;
  for (const auto& asked : downloads()) fromOffset = fromOffset || asked["offset"] == 64 * 1024;
  EXPECT_TRUE(fromOffset) << "each reader asks for its own window";
}

TEST_F(StreamServerTest, AClosedAccountEndsTheResponse) {
  writeDownloaded(content.size());
  const QString path = pathOf(kFileId);
  // The account is closed but its object still exists, unlike in the test that destroys it
  // mid-request. The whole file is on disk and still no byte may be served.
  test::awaitTask(account->dispose());
  settle();
  DebugLines log;
  const auto response = get(request("GET", path));
  EXPECT_NE(response.status, 206);
  EXPECT_TRUE(response.body.isEmpty());
  EXPECT_EQ(server->activeRequests(), 0);
}

TEST_F(StreamServerTest, AReaderWithoutDataIsCutOffAfterSixtySeconds) {
  server = std::make_unique<TdStreamServer>(&clock);
  writeDownloaded(1000);
  const QString path = pathOf(kFileId);
  DebugLines log;
  Response response;
  bool done = false;
  whenDone(fetch(server->port(), request("GET", path, "bytes=1000-")), nullptr, [&](Response r) {
    response = std::move(r);
    done = true;
  });
  // Counts prefix queries, the one visible sign that the reader has looked for data again.
  const auto waitForPolls = [&](std::size_t count) {
    return QTest::qWaitFor([&] { return sent("getFileDownloadedPrefixSize").size() >= count; }, 5000);
  };
  ASSERT_TRUE(waitForPolls(1));
  // One poll per 120 ms step; the idle asks come at most once a second.
  for (int step = 1; step <= 8; ++step) {
    settle();
    clock.advance(120ms);
    ASSERT_TRUE(waitForPolls(step + 1)) << step;
  }
  EXPECT_EQ(downloads().size(), 1u) << "asked at the first empty look, then not again within the second";
  // Coarser steps now cover the rest of the sixty seconds, and the loop stops early once the
  // response has ended.
  for (int second = 1; second <= 60 && !done; ++second) {
    settle();
    clock.advance(1s);
    // The step that ends the response may bring no further poll, so the wait below also accepts
    // done and its result is ignored.
    const auto before = sent("getFileDownloadedPrefixSize").size();
    (void)QTest::qWaitFor([&] { return done || sent("getFileDownloadedPrefixSize").size() > before; }, 5000);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  EXPECT_EQ(response.status, 206);
  EXPECT_TRUE(response.body.isEmpty()) << "the body ends early";
  EXPECT_TRUE(log.contains("stream stalled: no data for 77 at 1000"));
  // Idle asks need strictly more than a second since the last one: every other 1 s step.
  EXPECT_GE(downloads().size(), 28u) << "an idle reader keeps asking";
  EXPECT_LE(downloads().size(), 32u);
  EXPECT_EQ(downloads().back()["offset"], 1000);
}

TEST_F(StreamServerTest, APlayerThatStopsReadingHoldsTheLoop) {
  content = pattern(40 * 1024 * 1024);
  sizeReported = content.size();
  writeDownloaded(content.size());
  const QString path = pathOf(kFileId);
  QTcpSocket reader;
  // The test never reads, so this small buffer fills, then the system's socket buffers, and at
  // last the server's writes have nowhere to go. The 40 MiB are meant to be far more than those
  // buffers take.
  reader.setReadBufferSize(64 * 1024);
  reader.connectToHost(QHostAddress::LocalHost, server->port());
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader.state() == QAbstractSocket::ConnectedState; }, 5000));
  reader.write(request("GET", path));
  QTest::qWait(500);
  // The first wait lets the buffers fill up. If the count still rose during the second, the server
  // would be reading the file without a player taking the data.
  const auto polled = sent("getFileDownloadedPrefixSize").size();
  QTest::qWait(300);
  EXPECT_EQ(sent("getFileDownloadedPrefixSize").size(), polled) << "no reads while the socket is full";
  // 40 MiB are 160 pieces of 256 KiB, so fewer than 160 polls mean the reader stopped before the
  // end of the file.
  EXPECT_LT(polled * 256 * 1024, 40u * 1024 * 1024) << "the 40 MiB were not read ahead into memory";
  reader.abort();
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->activeRequests() == 0; }, 5000)) << "a gone player ends it";
}

}  // namespace
}  // namespace norvel
