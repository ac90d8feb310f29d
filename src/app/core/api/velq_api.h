#pragma once

#include "app/core/api/market_models.h"
#include "app/core/api/movie_models.h"
#include "app/core/api/place_models.h"
#include "app/core/async/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QSettings;

namespace norvel {

class SecureStore;

// The one failure the server client raises for the server's or the network's sake: a code of
// the server ("detail"."code" of a failing answer) or of the client ("NETWORK",
// "VALIDATION_FAILED", "SERVER_ERROR", "ADMIN_KEY_REQUIRED", "ANSWER_TOO_LARGE",
// "SERVER_INSECURE") and the HTTP status when an answer came.
class ApiException : public std::exception {
 public:
  ApiException(QString code, std::optional<int> status);

  const QString& code() const { return code_; }
  std::optional<int> status() const { return status_; }
  // "ApiException(CODE, 401)", "ApiException(NETWORK, null)"; for diagnostic lines only.
  QString text() const;
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  QString code_;
  std::optional<int> status_;
  std::string what_;
};

// A local file that could not be opened for an upload. Not an ApiException: nothing was sent.
class FileReadError : public std::runtime_error {
 public:
  explicit FileReadError(const std::string& message) : std::runtime_error(message) {}
};

// The small part of the preference store that the daily activity marks need.
class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  virtual std::optional<QString> text(const QString& key) const = 0;
  virtual void setText(const QString& key, const QString& value) = 0;
};

// The preference store over QSettings, shared with whoever else reads and writes preferences.
class SettingsPreferenceStore final : public PreferenceStore {
 public:
  explicit SettingsPreferenceStore(std::shared_ptr<QSettings> settings);
  std::optional<QString> text(const QString& key) const override;
  void setText(const QString& key, const QString& value) override;

 private:
  std::shared_ptr<QSettings> settings_;
};

struct ApiTimeouts {
  Clock::Duration connect = std::chrono::seconds(15);
  Clock::Duration send = std::chrono::seconds(15);
  Clock::Duration mediaSend = std::chrono::seconds(180);
  // Longest silence while the answer comes in.
  Clock::Duration receive = std::chrono::seconds(15);
};

// The largest answer body the client reads, announced or as it arrives; a longer one is
// refused ("ANSWER_TOO_LARGE") and its transfer aborted. Lists (whole or one page) may be
// larger than a single record or a receipt.
struct ApiLimits {
  qint64 answer = qint64(8) << 20;
  qint64 listAnswer = qint64(32) << 20;
};

// Whether the client may talk to the server at `baseUrl`: an https address with a host and
// nothing after the path (no user, query or fragment), or an http address of this machine
// (127.0.0.0/8, ::1, localhost), which only a local test server uses.
bool isAcceptedServerAddress(const QString& baseUrl);

// The page of the moderation panel's customers list.
struct AdminUsersPage {
  std::int64_t total = 0;
  std::vector<AdminCustomer> users;
};

struct MovieCategory {
  QString name;
  std::int64_t count = 0;
};

// The only client of the maker's REST server. One instance per process, created at start-up
// and handed to whoever needs it; the secure store and the clock must outlive it. Everything
// runs on the thread that created it (the UI thread). Destroyed while calls are still out, it
// aborts their exchanges: each call then fails with ApiException "NETWORK" in a later turn of the
// event loop, touching nothing of the destroyed client.
//
// It holds the customer's access token in memory, keeps the refresh token ("velq.api.refresh")
// and the moderation key ("velq.api.admin_key") in the secure store, and runs one shared
// authentication however many requests need a token at once. Bearer requests that pass no
// headers of their own are sent again once after a 401 and a fresh authentication; moderation
// requests and media uploads never are. Failures of the server or the network are
// ApiException; failures of the secure store, of local files and answers of the wrong shape
// (DecodeError) reach the caller unchanged. No token or key is ever written to a log line.
// A base address that isAcceptedServerAddress refuses fails every request at once with
// "SERVER_INSECURE" and sends nothing; an answer longer than the limits fails with
// "ANSWER_TOO_LARGE".
class VelqApi final : public QObject {
 public:
  using Progress = std::function<void(double fraction)>;

  VelqApi(SecureStore& secureStore, Clock& clock, QString baseUrl = apiBaseUrl(), ApiTimeouts timeouts = {},
          ApiLimits limits = {}, QObject* parent = nullptr);
  ~VelqApi() override;

  const QString& baseUrl() const { return baseUrl_; }

  // Activity. Never raises ApiException; a failure leaves the day's mark unset.
  QCoro::Task<void> recordActivity(std::shared_ptr<PreferenceStore> preferences, QString event);

  // Customer profile.
  QCoro::Task<void> saveProfile(Profile profile);
  QCoro::Task<void> deleteProfile();

  // Places.
  QCoro::Task<PlacePage> places(QString region, std::optional<QString> category, std::optional<QString> district,
                                std::optional<double> latitude, std::optional<double> longitude, std::int64_t offset,
                                QString search);
  QCoro::Task<std::map<QString, std::int64_t>> placeCounts(QString region, std::optional<QString> district);
  QCoro::Task<std::vector<PlaceRegion>> placeRegions();

  // Movies; `series` none asks for both kinds.
  QCoro::Task<MoviePage> movies(QString category, std::int64_t offset, QString search, std::optional<bool> series);
  QCoro::Task<std::vector<MovieCategory>> movieCategories(std::optional<bool> series);
  QCoro::Task<MovieTitle> movie(QString id);

  // Advertisements.
  QCoro::Task<std::vector<Ad>> activeAds(QString region);
  QCoro::Task<AdsConfig> adsConfig();
  QCoro::Task<Ad> createAd(AdDraft draft);
  QCoro::Task<std::vector<Ad>> myAds();
  QCoro::Task<void> cancelAd(QString id);
  QCoro::Task<Ad> uploadReceipt(QString id, QString path);

  // Shops, the public catalogue.
  QCoro::Task<std::vector<Shop>> shops(QString region, QString search);
  QCoro::Task<Shop> shop(QString id);

  // The user's own shops.
  QCoro::Task<MyShops> myShops();
  QCoro::Task<Shop> myShop(QString id);
  QCoro::Task<Shop> createShop(ShopDraft draft);
  QCoro::Task<Shop> updateShop(QString id, ShopDraft draft);
  QCoro::Task<ShopStats> shopStats(QString id);
  QCoro::Task<Shop> requestShopClose(QString id, QString reason);
  QCoro::Task<Shop> cancelShopClose(QString id);
  QCoro::Task<Shop> uploadShopReceipt(QString id, QString path);

  // Products and the warehouse.
  QCoro::Task<Product> addProduct(QString shopId, ProductDraft draft);
  QCoro::Task<Product> updateProduct(QString productId, ProductDraft draft);
  QCoro::Task<void> deleteProduct(QString productId);
  QCoro::Task<Product> moveStock(QString productId, std::int64_t direction, StockKind kind, QString note,
                                 std::int64_t quantity, std::int64_t unitPriceUzs);
  // `beforeId` is the last movement already shown; none asks for the first page.
  QCoro::Task<std::vector<StockMovement>> stockHistory(QString shopId, std::optional<std::int64_t> beforeId);

  // Sends the file as the form field "file"; `onProgress` receives fractions from 0 to 1.
  QCoro::Task<MediaItem> uploadMedia(QString path, Progress onProgress);

  // Moderation.
  QCoro::Task<std::optional<QString>> adminKey();
  // The administrator's display name; the key is stored only once the server accepted it.
  QCoro::Task<QString> adminLogin(QString key);
  QCoro::Task<void> adminLogout();
  QCoro::Task<std::vector<Ad>> adminAds(QString status);
  QCoro::Task<void> adminApproveAd(QString id);
  QCoro::Task<void> adminRejectAd(QString id, QString reason);
  QCoro::Task<QByteArray> adminReceipt(QString id);
  QCoro::Task<std::vector<Shop>> adminShops(QString status);
  QCoro::Task<void> adminApproveShop(QString id);
  QCoro::Task<void> adminRejectShop(QString id, QString reason);
  QCoro::Task<void> adminCloseShop(QString id);
  QCoro::Task<void> adminKeepShop(QString id);
  QCoro::Task<QByteArray> adminShopReceipt(QString id);
  QCoro::Task<AdminUsersPage> adminUsers(std::int64_t offset, QString search);

 private:
  struct Request {
    Request(QByteArray method, QString path, std::vector<std::pair<QString, QString>> query = {})
        : method(std::move(method)), path(std::move(path)), query(std::move(query)) {}

    QByteArray method;
    // Already encoded: fixed segments and percent-encoded values.
    QString path;
    std::vector<std::pair<QString, QString>> query;
    std::optional<Json> body;
    // A local file sent as the multipart field "file".
    std::optional<QString> uploadFile;
    std::map<QByteArray, QByteArray> headers;
    bool auth = true;
    // The answer is a list (or a record holding one), read up to ApiLimits::listAnswer.
    bool list = false;
  };
  struct Exchange {
    // False when no answer came (no connection, a timeout, a broken transfer).
    bool answered = false;
    // The answer was longer than the limit and its transfer was aborted.
    bool tooLarge = false;
    int status = 0;
    QByteArray body;
    bool succeeded() const { return answered && !tooLarge && status >= 200 && status <= 299; }
  };
  struct PendingAuth;

  QCoro::Task<QByteArray> send(Request request);
  QCoro::Task<Json> sendJson(Request request);
  QCoro::Task<Json> get(QString path, std::vector<std::pair<QString, QString>> query = {});
  // get, read up to the limit of lists.
  QCoro::Task<Json> getList(QString path, std::vector<std::pair<QString, QString>> query = {});
  QCoro::Task<Json> post(QString path, std::optional<Json> body, bool auth = true);
  QCoro::Task<Json> put(QString path, Json body);
  QCoro::Task<Json> remove(QString path);
  QCoro::Task<Json> postFile(QString path, QString file);
  QCoro::Task<QByteArray> admin(Request request);
  QCoro::Task<Json> adminJson(Request request);
  // `method` on <collection><id>/<action>, for an advertisement or a shop under review.
  QCoro::Task<QByteArray> adminOnItem(QString collection, QString id, QByteArray method, QString action,
                                      std::optional<Json> body = std::nullopt);

  QCoro::Task<void> ensureAuth();
  QCoro::Task<void> runAuthentication(std::shared_ptr<PendingAuth> pending);
  QCoro::Task<void> authenticate();
  QCoro::Task<void> store(Json answer);
  QCoro::Task<Exchange> exchange(Request request, std::optional<QString> bearer, Clock::Duration sendLimit,
                                 Progress onProgress);
  ApiException toApiException(const Exchange& failed) const;

  SecureStore& secureStore_;
  Clock& clock_;
  const QString baseUrl_;
  const ApiTimeouts timeouts_;
  const ApiLimits limits_;
  const bool addressAccepted_;
  QNetworkAccessManager* network_;
  std::optional<QString> accessToken_;
  std::shared_ptr<PendingAuth> pendingAuth_;
};

}  // namespace norvel
