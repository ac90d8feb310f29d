#include "api_test_support.h"
#include "app/core/async/task_helpers.h"
#include "support/log_capture.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkProxy>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <string>
#include <vector>

namespace norvel::test {
namespace {

using Json = nlohmann::ordered_json;

QByteArray bearerOf(const RecordedRequest& request) { return request.header("authorization").value_or("(none)"); }

// A scripted answer and the failure the request must end with.
struct FailureCase {
  const char* name;
  ScriptedAnswer answer;
  const char* code;
  std::optional<int> status;
};

void expectFailure(const ApiException& failure, const FailureCase& expected) {
  EXPECT_EQ(failure.code(), QLatin1String(expected.code));
  EXPECT_EQ(failure.status(), expected.status);
}

// --- authentication --------------------------------------------------------------------------

TEST_F(ApiTest, FirstRequestCreatesACustomerAndSendsItsBearerToken) {
  run(api_->myAds());

  const auto& requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path(), "/v1/customers");
  EXPECT_EQ(requests[0].body, R"({"platform":"android"})");
  EXPECT_FALSE(requests[0].header("authorization"));
  EXPECT_EQ(requests[1].path(), "/v1/ads/mine");
  ASSERT_EQ(server_.issuedAccessTokens().size(), 1u);
  EXPECT_EQ(bearerOf(requests[1]), "Bearer " + server_.issuedAccessTokens().begin()->toUtf8());
  EXPECT_EQ(store_.values().at(QStringLiteral("velq.api.refresh")), *server_.issuedRefreshTokens().begin());

  // The token is kept: a second request authenticates no more.
  run(api_->myAds());
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(ApiTest, AStoredRefreshTokenRenewsThePairAndTheNewRefreshTokenIsStored) {
  const QString refresh = server_.addCustomer();
  run(store_.write(QStringLiteral("velq.api.refresh"), refresh));

  run(api_->myAds());

  const auto refreshes = server_.requestsTo("POST", QStringLiteral("/v1/auth/refresh"));
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].json(), (Json{{"refresh_token", refresh.toStdString()}}));
  EXPECT_TRUE(server_.requestsTo("POST", QStringLiteral("/v1/customers")).empty());
  EXPECT_EQ(server_.customerCount(), 1);
  const QString stored = store_.values().at(QStringLiteral("velq.api.refresh"));
  EXPECT_NE(stored, refresh);
  EXPECT_TRUE(server_.issuedRefreshTokens().count(stored));
}

TEST_F(ApiTest, ARejectedRefreshTokenMakesANewCustomerAndTheRequestGoesOn) {
  run(store_.write(QStringLiteral("velq.api.refresh"), QStringLiteral("spent-token")));

  const std::vector<Ad> ads = run(api_->myAds());

  EXPECT_TRUE(ads.empty());
  EXPECT_EQ(server_.requestsTo("POST", QStringLiteral("/v1/auth/refresh")).size(), 1u);
  EXPECT_EQ(server_.requestsTo("POST", QStringLiteral("/v1/customers")).size(), 1u);
  EXPECT_EQ(server_.requestsTo("GET", QStringLiteral("/v1/ads/mine")).size(), 1u);
  EXPECT_NE(store_.values().at(QStringLiteral("velq.api.refresh")), QStringLiteral("spent-token"));
}

TEST_F(ApiTest, AnyOtherRefreshFailureEndsTheRequestAndCreatesNoCustomer) {
  const FailureCase cases[] = {
      {"server error", {500, "<html>down</html>", "text/html"}, "SERVER_ERROR", 500},
      {"no answer", {0, {}, {}, true}, "NETWORK", std::nullopt},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeVelqServer server;
    MemorySecureStore store;
    VelqApi api(store, clock_, server.baseUrl());
    const QString refresh = server.addCustomer();
    run(store.write(QStringLiteral("velq.api.refresh"), refresh));
    server.script("POST", QStringLiteral("/v1/auth/refresh"), c.answer);

    const ApiException failure = apiFailureOf(api.myAds());

    expectFailure(failure, c);
    EXPECT_TRUE(server.requestsTo("POST", QStringLiteral("/v1/customers")).empty());
    EXPECT_TRUE(server.requestsTo("GET", QStringLiteral("/v1/ads/mine")).empty());
    EXPECT_EQ(store.values().at(QStringLiteral("velq.api.refresh")), refresh);
  }
}

TEST_F(ApiTest, ConcurrentRequestsShareOneAuthenticationAndOneToken) {
  run(store_.write(QStringLiteral("velq.api.refresh"), server_.addCustomer()));

  std::vector<Running<void>> running;
  for (int i = 0; i < 5; ++i)
    running.emplace_back([](VelqApi& api) -> QCoro::Task<void> {
      auto asking = api.adsConfig();
      co_await asking;
    }(*api_));
  for (const auto& task : running) {
    ASSERT_TRUE(task.waitDone());
    EXPECT_FALSE(task.failure());
  }

  EXPECT_EQ(server_.requestsTo("POST", QStringLiteral("/v1/auth/refresh")).size(), 1u);
  const auto sent = server_.requestsTo("GET", QStringLiteral("/v1/ads/config"));
  ASSERT_EQ(sent.size(), 5u);
  for (const RecordedRequest& request : sent) EXPECT_EQ(bearerOf(request), bearerOf(sent[0]));
}

TEST_F(ApiTest, AFailedAuthenticationFailsEveryWaiterAndIsNotRemembered) {
  server_.script("POST", QStringLiteral("/v1/customers"), {503, "busy", "text/plain"});
  Running<AdsConfig> first(api_->adsConfig());
  Running<std::vector<Ad>> second(api_->myAds());
  ASSERT_TRUE(first.waitDone());
  ASSERT_TRUE(second.waitDone());
  for (const std::exception_ptr& failure : {first.failure(), second.failure()}) {
    const ApiException error = apiFailureIn(failure);
    EXPECT_EQ(error.code(), QLatin1String("SERVER_ERROR"));
    EXPECT_EQ(error.status(), 503);
  }
  EXPECT_EQ(server_.requestsTo("POST", QStringLiteral("/v1/customers")).size(), 1u);
  EXPECT_TRUE(store_.values().empty());

  EXPECT_NO_THROW(run(api_->adsConfig()));
  EXPECT_EQ(server_.requestsTo("POST", QStringLiteral("/v1/customers")).size(), 2u);
}

TEST_F(ApiTest, ASecureStoreFailureReachesTheCallerUnchangedAndSendsNothing) {
  store_.failNext(1);
  EXPECT_THROW(run(api_->myAds()), SecureStoreError);
  store_.failNext(1);
  EXPECT_THROW(run(api_->adminAds(QStringLiteral("approved"))), SecureStoreError);
  EXPECT_TRUE(server_.requests().empty());
}

// A store whose writes can be held back or made to fail.
class ControlledStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override { return inner.read(std::move(key)); }
  QCoro::Task<void> write(QString key, QString value) override {
    ++writesStarted;
    if (failWrites) throw SecureStoreError(SecureStoreError::Kind::Failed, "keyring locked");
    if (holdWrites) {
      Future<void> released = gate.future();
      co_await released;
    }
    auto writing = inner.write(std::move(key), std::move(value));
    co_await writing;
  }
  QCoro::Task<void> remove(QString key) override { return inner.remove(std::move(key)); }

  MemorySecureStore inner;
  bool holdWrites = false;
  bool failWrites = false;
  int writesStarted = 0;
  Completer<void> gate;
};

TEST_F(ApiTest, TheNewRefreshTokenIsStoredBeforeThePairIsUsed) {
  ControlledStore store;
  store.holdWrites = true;
  VelqApi api(store, clock_, server_.baseUrl());

  Running<std::vector<Ad>> request(api.myAds());
  ASSERT_TRUE(pumpUntil([&] { return store.writesStarted == 1; }));
  pumpFor(100);
  EXPECT_TRUE(server_.requestsTo("GET", QStringLiteral("/v1/ads/mine")).empty());
  EXPECT_FALSE(request.done());

  store.gate.complete();
  ASSERT_TRUE(request.waitDone());
  EXPECT_FALSE(request.failure());
  EXPECT_EQ(store.inner.values().at(QStringLiteral("velq.api.refresh")), *server_.issuedRefreshTokens().begin());
  EXPECT_EQ(server_.requestsTo("GET", QStringLiteral("/v1/ads/mine")).size(), 1u);
}

TEST_F(ApiTest, AFailingRefreshTokenWriteIsLoggedWithoutTheTokenAndTheRequestGoesOn) {
  LogCapture log;
  ControlledStore store;
  store.failWrites = true;
  VelqApi api(store, clock_, server_.baseUrl());

  EXPECT_NO_THROW(run(api.myAds()));

  const auto lines = log.lines;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "server refresh token not stored: keyring locked");
}

// --- the one retry after 401 -----------------------------------------------------------------

TEST_F(ApiTest, A401DropsTheTokenAuthenticatesAgainAndResendsOnce) {
  run(api_->adsConfig());
  server_.revokeAccessTokens();
  server_.clearRequests();

  const AdsConfig config = run(api_->adsConfig());

  EXPECT_EQ(config.maxDays, 30);
  const auto& requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path(), "/v1/ads/config");
  EXPECT_EQ(requests[1].path(), "/v1/auth/refresh");
  EXPECT_EQ(requests[2].path(), "/v1/ads/config");
  EXPECT_NE(bearerOf(requests[0]), bearerOf(requests[2]));
}

TEST_F(ApiTest, ASecond401IsRaisedAndTheNewTokenStaysInUse) {
  run(api_->adsConfig());
  server_.clearRequests();
  const QByteArray unauthorized = R"({"detail":{"code":"TOKEN_INVALID"}})";
  server_.script("GET", QStringLiteral("/v1/ads/config"), {401, unauthorized});
  server_.script("GET", QStringLiteral("/v1/ads/config"), {401, unauthorized});

  const ApiException failure = apiFailureOf(api_->adsConfig());

  EXPECT_EQ(failure.status(), 401);
  EXPECT_EQ(server_.requestsTo("GET", QStringLiteral("/v1/ads/config")).size(), 2u);
  EXPECT_EQ(server_.requestsTo("POST", QStringLiteral("/v1/auth/refresh")).size(), 1u);

  server_.clearRequests();
  run(api_->adsConfig());
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(ApiTest, RequestsWithHeadersOfTheirOwnAreNeverRetried) {
  run(api_->adsConfig());
  run(api_->adminLogin(FakeVelqServer::adminKey()));
  server_.clearRequests();

  struct Case {
    const char* name;
    QByteArray method;
    QString path;
    std::function<QCoro::Task<void>()> call;
  };
  QTemporaryDir dir;
  const QString file = writeFile(dir, "photo.png", "png bytes");
  const Case cases[] = {
      {"moderation", "GET", QStringLiteral("/v1/admin/ads"),
       [&]() -> QCoro::Task<void> {
         auto asking = api_->adminAds(QStringLiteral("pending_review"));
         co_await asking;
       }},
      {"media upload", "POST", QStringLiteral("/v1/media"),
       [&]() -> QCoro::Task<void> {
         auto uploading = api_->uploadMedia(file, {});
         co_await uploading;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.clearRequests();
    server_.script(c.method, c.path, {401, R"({"detail":{"code":"ADMIN_KEY_INVALID"}})"});
    const ApiException failure = apiFailureOf(c.call());
    EXPECT_EQ(failure.code(), QLatin1String("ADMIN_KEY_INVALID"));
    EXPECT_EQ(failure.status(), 401);
    EXPECT_EQ(server_.requests().size(), 1u);
  }
  // The moderation key stays stored after the server rejected it.
  EXPECT_EQ(run(api_->adminKey()), std::optional<QString>(FakeVelqServer::adminKey()));
}

TEST_F(ApiTest, AReceiptUploadIsSentAgainWholeAfterA401) {
  run(api_->adsConfig());
  AdDraft draft{QStringLiteral("Sale"),       QString(), false, QStringLiteral("/media/a.jpg"), QString(),
                {QStringLiteral("Toshkent")}, 3};
  const Ad ad = run(api_->createAd(draft));
  QTemporaryDir dir;
  const QString file = writeFile(dir, "receipt.jpg", QByteArray(70000, 'r'));
  server_.revokeAccessTokens();
  server_.clearRequests();

  const Ad paid = run(api_->uploadReceipt(ad.id, file));

  EXPECT_EQ(paid.status, AdStatus::pendingReview);
  EXPECT_TRUE(paid.hasReceipt);
  const auto uploads = server_.requestsTo("POST", QStringLiteral("/v1/ads/") + ad.id + QStringLiteral("/receipt"));
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].body.size(), uploads[1].body.size());
}

// --- error mapping ---------------------------------------------------------------------------

TEST_F(ApiTest, FailuresMapToTheServersCodeOrTheClientsOwn) {
  run(api_->adsConfig());
  const FailureCase cases[] = {
      {"server code", {409, R"({"detail":{"code":"SHOP_LIMIT_REACHED"}})"}, "SHOP_LIMIT_REACHED", 409},
      {"server code on 422", {422, R"({"detail":{"code":"DAYS_TOO_MANY"}})"}, "DAYS_TOO_MANY", 422},
      {"validation list", {422, R"({"detail":[{"loc":["body","days"],"msg":"bad"}]})"}, "VALIDATION_FAILED", 422},
      {"422 without a body", {422, {}}, "VALIDATION_FAILED", 422},
      {"html page", {500, "<html>oops</html>", "text/html"}, "SERVER_ERROR", 500},
      {"detail as text", {404, R"({"detail":"Not Found"})"}, "SERVER_ERROR", 404},
      {"code not a text", {400, R"({"detail":{"code":7}})"}, "SERVER_ERROR", 400},
      {"broken transfer", {200, R"({"max_days":)", "application/json", false, true}, "NETWORK", std::nullopt},
      {"broken failing transfer",
       {409, R"({"detail":{"code":"X"}})", "application/json", false, true},
       "NETWORK",
       std::nullopt},
      {"connection dropped", {0, {}, {}, true}, "NETWORK", std::nullopt},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_.script("GET", QStringLiteral("/v1/ads/config"), c.answer);
    const ApiException failure = apiFailureOf(api_->adsConfig());
    expectFailure(failure, c);
  }
  EXPECT_STREQ(ApiException(QStringLiteral("NETWORK"), std::nullopt).what(), "ApiException(NETWORK, null)");
  EXPECT_EQ(ApiException(QStringLiteral("X"), 409).text(), QStringLiteral("ApiException(X, 409)"));
}

TEST_F(ApiTest, NoServerListeningIsANetworkFailure) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  VelqApi api(store_, clock_, QStringLiteral("http://127.0.0.1:") + QString::number(port));

  const ApiException failure = apiFailureOf(api.adsConfig());

  EXPECT_EQ(failure.code(), QLatin1String("NETWORK"));
  EXPECT_EQ(failure.status(), std::nullopt);
  EXPECT_TRUE(store_.values().empty());
}

TEST_F(ApiTest, AnAnswerOfTheWrongShapeIsADecodingFailureNotAnApiException) {
  run(api_->adsConfig());
  server_.script("GET", QStringLiteral("/v1/ads/mine"), {200, R"({"items":[]})"});
  server_.script("GET", QStringLiteral("/v1/ads/config"), {200, R"({"price_per_region_day_uzs":1.5,"max_days":3})"});
  server_.script("GET", QStringLiteral("/v1/ads/config"), {200, "not json"});
  EXPECT_THROW(run(api_->myAds()), DecodeError);
  EXPECT_THROW(run(api_->adsConfig()), DecodeError);
  EXPECT_THROW(run(api_->adsConfig()), DecodeError);
}

// --- moderation ------------------------------------------------------------------------------

TEST_F(ApiTest, AModerationRequestWithoutAStoredKeySendsNothing) {
  const ApiException failure = apiFailureOf(api_->adminShops(QStringLiteral("pending")));
  EXPECT_EQ(failure.code(), QLatin1String("ADMIN_KEY_REQUIRED"));
  EXPECT_EQ(failure.status(), 401);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ApiTest, AdminLoginStoresOnlyAnAcceptedKeyAndModerationCarriesItWithoutBearer) {
  const ApiException rejected = apiFailureOf(api_->adminLogin(QStringLiteral("wrong-key")));
  EXPECT_EQ(rejected.code(), QLatin1String("ADMIN_KEY_INVALID"));
  EXPECT_EQ(rejected.status(), 401);
  EXPECT_EQ(run(api_->adminKey()), std::nullopt);
  EXPECT_EQ(server_.requests().back().header("x-admin-key"), QByteArray("wrong-key"));

  EXPECT_EQ(run(api_->adminLogin(FakeVelqServer::adminKey())), QStringLiteral("Moderator Aziza"));
  EXPECT_EQ(run(api_->adminKey()), std::optional<QString>(FakeVelqServer::adminKey()));

  run(api_->adminAds(QStringLiteral("approved")));
  const RecordedRequest& moderation = server_.requests().back();
  EXPECT_EQ(moderation.header("x-admin-key"), FakeVelqServer::adminKey().toUtf8());
  EXPECT_FALSE(moderation.header("authorization"));
  // Moderation never authenticates a customer.
  EXPECT_TRUE(server_.requestsTo("POST", QStringLiteral("/v1/customers")).empty());

  run(api_->adminLogout());
  EXPECT_EQ(run(api_->adminKey()), std::nullopt);
}

// --- timeouts --------------------------------------------------------------------------------

TEST_F(ApiTest, AServerThatNeverAnswersEndsInANetworkFailureAfterFifteenSeconds) {
  server_.setNeverAnswer(true);
  Running<AdsConfig> request(api_->adsConfig());
  ASSERT_TRUE(pumpUntil([&] { return server_.requests().size() == 1; }));
  pumpFor(50);

  clock_.advance(std::chrono::milliseconds(14999));
  pumpFor(50);
  EXPECT_FALSE(request.done());

  clock_.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(request.waitDone());
  const ApiException failure = apiFailureIn(request.failure());
  EXPECT_EQ(failure.code(), QLatin1String("NETWORK"));
  EXPECT_EQ(failure.status(), std::nullopt);
}

// The manual clock never runs out the time limits here: only the client's going can end the
// calls, and a task it left waiting would never be done.
TEST_F(ApiTest, AClientDestroyedWithCallsOutFailsEachOfThemAsNoAnswer) {
  for (const bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn ? "the requests are out" : "the authentication they wait for is out");
    server_.setNeverAnswer(false);
    server_.clearRequests();
    api_ = std::make_unique<VelqApi>(store_, clock_, server_.baseUrl());
    if (signedIn) run(api_->adsConfig());
    const std::size_t before = server_.requests().size();
    server_.setNeverAnswer(true);
    Running<AdsConfig> first(api_->adsConfig());
    Running<std::vector<Ad>> second(api_->myAds());
    ASSERT_TRUE(pumpUntil([&] { return server_.requests().size() == before + (signedIn ? 2 : 1); }));

    api_.reset();
    ASSERT_TRUE(first.waitDone());
    ASSERT_TRUE(second.waitDone());
    for (const std::exception_ptr& failure : {first.failure(), second.failure()}) {
      const ApiException error = apiFailureIn(failure);
      EXPECT_EQ(error.code(), QLatin1String("NETWORK"));
      EXPECT_EQ(error.status(), std::nullopt);
    }
  }
}

TEST_F(ApiTest, AShortTimeoutOfTheSettingsEndsAStalledRequest) {
  SystemClock clock;
  ApiTimeouts quick;
  quick.connect = quick.send = quick.receive = std::chrono::milliseconds(200);
  VelqApi api(store_, clock, server_.baseUrl(), quick);
  server_.setNeverAnswer(true);

  const ApiException failure = apiFailureOf(api.myShops());

  EXPECT_EQ(failure.code(), QLatin1String("NETWORK"));
}

TEST_F(ApiTest, AMediaUploadMaySendForLongerThanAnOrdinaryRequest) {
  run(api_->adsConfig());
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("clip.mp4"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  const QByteArray chunk(1 << 20, 'v');
  for (int i = 0; i < 48; ++i) out.write(chunk);
  out.close();
  server_.setStallReading(true);
  int connections = 0;
  QObject::connect(&server_, &FakeVelqServer::connectionArrived, &server_, [&] { ++connections; });

  Running<MediaItem> upload(api_->uploadMedia(file, {}));
  ASSERT_TRUE(pumpUntil([&] { return connections == 1; }));
  pumpFor(300);

  clock_.advance(std::chrono::seconds(20));
  pumpFor(100);
  EXPECT_FALSE(upload.done()) << "an upload in progress is held to the media send limit only";

  clock_.advance(std::chrono::seconds(160));
  ASSERT_TRUE(upload.waitDone());
  EXPECT_EQ(apiFailureIn(upload.failure()).code(), QLatin1String("NETWORK"));
}

// --- uploads ---------------------------------------------------------------------------------

TEST_F(ApiTest, UploadMediaSendsOneFileFieldAndReportsIncreasingProgressEndingAtOne) {
  QTemporaryDir dir;
  QByteArray bytes;
  for (int i = 0; i < 3 * 1024 * 1024; ++i) bytes.append(static_cast<char>(i * 7));
  const QString file = writeFile(dir, "shop logo.png", bytes);
  std::vector<double> fractions;

  const MediaItem item = run(api_->uploadMedia(file, [&](double fraction) { fractions.push_back(fraction); }));

  EXPECT_FALSE(item.isVideo);
  EXPECT_TRUE(item.url.startsWith(QStringLiteral("/media/")));
  EXPECT_TRUE(item.url.endsWith(QStringLiteral("shop logo.png")));
  EXPECT_EQ(server_.media(item.url), bytes);
  const RecordedRequest upload = server_.requestsTo("POST", QStringLiteral("/v1/media")).at(0);
  EXPECT_TRUE(upload.body.contains("Content-Type: image/png"));
  EXPECT_EQ(bearerOf(upload), "Bearer " + server_.issuedAccessTokens().begin()->toUtf8());
  ASSERT_FALSE(fractions.empty());
  for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GE(fractions[i], fractions[i - 1]);
  EXPECT_GE(fractions.front(), 0.0);
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST_F(ApiTest, UploadTypesFollowTheExtensionAndAMissingFileSendsNothing) {
  QTemporaryDir dir;
  const QString unknown = writeFile(dir, "data.zzqx", "x");
  run(api_->uploadMedia(unknown, {}));
  EXPECT_TRUE(server_.requests().back().body.contains("Content-Type: application/octet-stream"));

  server_.clearRequests();
  EXPECT_THROW(run(api_->uploadMedia(dir.filePath(QStringLiteral("gone.jpg")), {})), FileReadError);
  EXPECT_TRUE(server_.requests().empty());

  server_.script("POST", QStringLiteral("/v1/media"), {200, {}});
  EXPECT_THROW(run(api_->uploadMedia(unknown, {})), DecodeError);
}

// --- activity marks --------------------------------------------------------------------------

TEST_F(ApiTest, ActivityIsPostedOncePerLocalDayAndAFailureLeavesTheMarkUnset) {
  const QDateTime morning(QDate(2026, 3, 7), QTime(9, 30));
  ManualClock clock(morning.toMSecsSinceEpoch());
  VelqApi api(store_, clock, server_.baseUrl());
  QTemporaryDir dir;
  auto settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
  auto preferences = std::make_shared<SettingsPreferenceStore>(settings);
  LogCapture log;

  run(api.recordActivity(preferences, QStringLiteral("app_open")));
  run(api.recordActivity(preferences, QStringLiteral("app_open")));
  EXPECT_EQ(server_.activity(), (std::vector<QString>{QStringLiteral("app_open")}));
  EXPECT_EQ(settings->value(QStringLiteral("activity.app_open")).toString(), QStringLiteral("2026-3-7"));
  EXPECT_EQ(server_.requestsTo("POST", QStringLiteral("/v1/activity")).at(0).json(), (Json{{"event", "app_open"}}));

  clock.advance(std::chrono::hours(24));
  server_.script("POST", QStringLiteral("/v1/activity"), {500, "down", "text/plain"});
  EXPECT_NO_THROW(run(api.recordActivity(preferences, QStringLiteral("app_open"))));
  EXPECT_EQ(settings->value(QStringLiteral("activity.app_open")).toString(), QStringLiteral("2026-3-7"));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "activity app_open not recorded: ApiException(SERVER_ERROR, 500)");

  run(api.recordActivity(preferences, QStringLiteral("app_open")));
  EXPECT_EQ(settings->value(QStringLiteral("activity.app_open")).toString(), QStringLiteral("2026-3-8"));
  EXPECT_EQ(server_.activity().size(), 2u);
}

// --- paths, queries and secrets --------------------------------------------------------------

TEST_F(ApiTest, ValuesInAPathAreEncodedPerSegmentAndQueriesSurviveReservedCharacters) {
  struct Case {
    QString id;
    QByteArray rawPath;
  };
  const Case cases[] = {
      {QStringLiteral("a/b c?#x"), "/v1/movies/a%2Fb%20c%3F%23x"},
      {QStringLiteral("ü%"), "/v1/movies/%C3%BC%25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    EXPECT_THROW(run(api_->movie(c.id)), ApiException);
    const RecordedRequest& sent = server_.requests().back();
    EXPECT_EQ(sent.rawPath, c.rawPath);
    ASSERT_EQ(sent.segments.size(), 3u);
    EXPECT_EQ(sent.segments[2], c.id);
  }

  server_.clearRequests();
  for (const QString& dots : {QStringLiteral("."), QStringLiteral("..")}) {
    EXPECT_THROW(run(api_->myShop(dots)), std::invalid_argument);
    EXPECT_THROW(run(api_->adminApproveShop(dots)), std::invalid_argument);
  }
  EXPECT_TRUE(server_.requests().empty());

  const QString search = QStringLiteral("a+b&c=d é/?");
  run(api_->shops(QStringLiteral("Toshkent"), search));
  const RecordedRequest& sent = server_.requests().back();
  ASSERT_EQ(sent.query.size(), 2u);
  EXPECT_EQ(sent.query[0], std::make_pair(QStringLiteral("region"), QStringLiteral("Toshkent")));
  EXPECT_EQ(sent.query[1], std::make_pair(QStringLiteral("q"), search));
}

TEST_F(ApiTest, NoTokenOrKeyEverReachesTheLog) {
  LogCapture log;
  ControlledStore store;
  VelqApi api(store, clock_, server_.baseUrl());
  const QByteArray leaky = R"({"detail":{"code":"TOKEN_INVALID"}})";

  run(api.adsConfig());
  server_.script("GET", QStringLiteral("/v1/ads/config"), {401, leaky});
  server_.script("GET", QStringLiteral("/v1/ads/config"), {401, leaky});
  store.failWrites = true;
  EXPECT_THROW(run(api.adsConfig()), ApiException);
  store.failWrites = false;
  run(api.adminLogin(FakeVelqServer::adminKey()));
  server_.script("GET", QStringLiteral("/v1/admin/users"), {500, "no"});
  EXPECT_THROW(run(api.adminUsers(0, QString())), ApiException);
  QTemporaryDir dir;
  auto preferences = std::make_shared<SettingsPreferenceStore>(
      std::make_shared<QSettings>(dir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat));
  server_.script("POST", QStringLiteral("/v1/activity"), {401, leaky});
  server_.script("POST", QStringLiteral("/v1/activity"), {401, leaky});
  run(api.recordActivity(preferences, QStringLiteral("hub_open")));

  std::vector<QString> secrets{FakeVelqServer::adminKey()};
  for (const QString& token : server_.issuedAccessTokens()) secrets.push_back(token);
  for (const QString& token : server_.issuedRefreshTokens()) secrets.push_back(token);
  const auto lines = log.lines;
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    for (const QString& secret : secrets) EXPECT_EQ(line.find(secret.toStdString()), std::string::npos) << line;
  }
}

// --- the server's address ------------------------------------------------------------------

TEST(ServerAddress, OnlyHttpsOrAnAddressOfThisMachineIsAccepted) {
  struct Case {
    const char* address;
    bool accepted;
  };
  const Case cases[] = {
      {"https://api.example.uz", true},
      {"https://api.example.uz:8443/base", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.3.4.5", true},
      {"http://[::1]:9000", true},
      {"http://localhost:5000", true},
      {"http://api.example.uz", false},
      {"http://10.0.0.7", false},
      {"http://localhost.example.uz", false},
      {"http://127.0.0.1.example.uz", false},
      {"ftp://api.example.uz", false},
      {"https://user:secret@api.example.uz", false},
      {"https://api.example.uz?region=1", false},
      {"https://api.example.uz#top", false},
      {"https://", false},
      {"api.example.uz", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isAcceptedServerAddress(QString::fromLatin1(c.address)), c.accepted) << c.address;
}

// Every connection of the process goes to `proxy` while the object lives.
struct ProxiedThrough {
  explicit ProxiedThrough(quint16 port) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
  }
  ~ProxiedThrough() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }
};

TEST_F(ApiTest, APlainHttpServerIsRefusedAndNothingLeaves) {
  // Any request that left would reach the loopback server, standing in as the network's proxy.
  ProxiedThrough proxy(QUrl(server_.baseUrl()).port());
  int connections = 0;
  QObject::connect(&server_, &FakeVelqServer::connectionArrived, &server_, [&] { ++connections; });
  MemorySecureStore store;
  run(store.write(QStringLiteral("velq.api.refresh"), QStringLiteral("refresh-kept")));
  VelqApi api(store, clock_, QStringLiteral("http://velq-api.example"));
  QTemporaryDir dir;
  const QString file = writeFile(dir, "photo.png", "png bytes");

  struct Case {
    const char* name;
    std::function<QCoro::Task<void>()> call;
  };
  const Case cases[] = {
      {"a bearer request",
       [&]() -> QCoro::Task<void> {
         auto asking = api.myAds();
         co_await asking;
       }},
      {"the administrator's login",
       [&]() -> QCoro::Task<void> {
         auto asking = api.adminLogin(FakeVelqServer::adminKey());
         co_await asking;
       }},
      {"a media upload",
       [&]() -> QCoro::Task<void> {
         auto uploading = api.uploadMedia(file, {});
         co_await uploading;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ApiException failure = apiFailureOf(c.call());
    EXPECT_EQ(failure.code(), QLatin1String("SERVER_INSECURE"));
    EXPECT_EQ(failure.status(), std::nullopt);
  }
  pumpFor(100);
  EXPECT_EQ(connections, 0);
  EXPECT_EQ(store.values(),
            (std::map<QString, QString>{{QStringLiteral("velq.api.refresh"), QStringLiteral("refresh-kept")}}));
}

// --- answers that come badly -----------------------------------------------------------------

TEST_F(ApiTest, AnswersLongerThanTheLimitAreRefusedWithoutWaitingForTheirEnd) {
  ApiLimits small;
  small.answer = 1000;
  small.listAnswer = 4000;
  VelqApi api(store_, clock_, server_.baseUrl(), {}, small);
  run(api.adsConfig());
  const QByteArray config = R"({"price_per_region_day_uzs":1000,"max_days":30})";
  const auto padded = [](const QByteArray& json, int length) -> QByteArray {
    return json + QByteArray(length - json.size(), ' ');
  };

  struct Case {
    const char* name;
    bool list;  // myAds, else adsConfig
    ScriptedAnswer answer;
    std::optional<int> refusedStatus;  // none: the answer is read
  };
  // The connection stays open after the bytes: a client that waited for the end would hang.
  const Case cases[] = {
      {"a record announced longer than the limit", false, {.body = "{", .announced = 5'000'000, .keepOpen = true}, 200},
      {"a record without a length, past the limit",
       false,
       {.body = padded(config, 1500), .unannounced = true, .keepOpen = true},
       200},
      {"a refusal with a long page",
       false,
       {.status = 500, .body = QByteArray(1500, 'x'), .contentType = "text/html"},
       500},
      {"a list past the limit of lists",
       true,
       {.body = "[" + QByteArray(5000, ' '), .unannounced = true, .keepOpen = true},
       200},
      {"a record at the limit", false, {.body = padded(config, 1000)}, std::nullopt},
      {"a list past a record's limit, within the lists'",
       true,
       {.body = "[" + QByteArray(3000, ' ') + "]"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = c.list ? QStringLiteral("/v1/ads/mine") : QStringLiteral("/v1/ads/config");
    server_.script("GET", path, c.answer);
    std::exception_ptr failure;
    try {
      if (c.list) {
        EXPECT_TRUE(awaitTask(api.myAds(), 3000).empty());
      } else {
        EXPECT_EQ(awaitTask(api.adsConfig(), 3000).maxDays, 30);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (c.refusedStatus) {
      const ApiException refused = apiFailureIn(failure);
      EXPECT_EQ(refused.code(), QLatin1String("ANSWER_TOO_LARGE"));
      EXPECT_EQ(refused.status(), c.refusedStatus);
    } else {
      EXPECT_FALSE(failure);
    }
  }
}

TEST_F(ApiTest, TheLimitsAreEightMegabytesForARecordAndMoreForALists) {
  run(api_->adsConfig());
  const QByteArray config = R"({"price_per_region_day_uzs":1000,"max_days":30})";
  server_.script(
      "GET", QStringLiteral("/v1/ads/config"),
      {.body = config + QByteArray((8 << 20) - config.size() + 1, ' '), .unannounced = true, .keepOpen = true});
  EXPECT_EQ(apiFailureOf(api_->adsConfig()).code(), QLatin1String("ANSWER_TOO_LARGE"));

  server_.script("GET", QStringLiteral("/v1/places/regions"), {.body = "[" + QByteArray(12 << 20, ' ') + "]"});
  EXPECT_TRUE(run(api_->placeRegions()).empty());
}

TEST_F(ApiTest, AnAnswerThatStopsHalfWayEndsAfterTheReceiveLimit) {
  run(api_->adsConfig());
  server_.clearRequests();
  server_.script("GET", QStringLiteral("/v1/ads/config"),
                 {.body = R"({"max_days":)", .truncate = true, .keepOpen = true});
  Running<AdsConfig> request(api_->adsConfig());
  ASSERT_TRUE(pumpUntil([&] { return server_.requests().size() == 1; }));
  pumpFor(100);

  clock_.advance(std::chrono::milliseconds(14999));
  pumpFor(50);
  EXPECT_FALSE(request.done());
  clock_.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(request.waitDone());
  EXPECT_EQ(apiFailureIn(request.failure()).code(), QLatin1String("NETWORK"));
}

TEST(ResolveMediaUrl, PutsTheBaseAddressBeforeServerMediaPathsOnly) {
  const QString base = QStringLiteral("https://api.example");
  EXPECT_EQ(resolveMediaUrl(QStringLiteral("/media/a b.jpg"), base),
            QStringLiteral("https://api.example/media/a b.jpg"));
  EXPECT_EQ(resolveMediaUrl(QStringLiteral("https://cdn.example/x.jpg"), base),
            QStringLiteral("https://cdn.example/x.jpg"));
  EXPECT_EQ(resolveMediaUrl(QString(), base), QString());
  EXPECT_EQ(resolveMediaUrl(QStringLiteral("media/x.jpg"), base), QStringLiteral("media/x.jpg"));
  EXPECT_EQ(resolveMediaUrl(QStringLiteral("/media/x.jpg")), apiBaseUrl() + QStringLiteral("/media/x.jpg"));
  EXPECT_FALSE(apiBaseUrl().endsWith(QLatin1Char('/')));
}

}  // namespace
}  // namespace norvel::test
