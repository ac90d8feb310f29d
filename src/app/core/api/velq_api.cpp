#include "app/core/api/velq_api.h"

#include "app/core/api/json_reading.h"
#include "app/core/async/completion.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/secure_store.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>
#include <QUrl>

namespace norvel {

namespace {

const QString kRefreshKey = QStringLiteral("velq.api.refresh");
const QString kAdminKey = QStringLiteral("velq.api.admin_key");
constexpr char kAdminHeader[] = "X-Admin-Key";

using Query = std::vector<std::pair<QString, QString>>;

// One value as one path segment: everything but the unreserved characters is escaped, so no
// value can add segments, a query or a fragment. "." and ".." cannot be escaped at all (URL
// normalisation turns "%2E" back into a dot and removes dot segments), so they are refused.
QString segment(const QString& value) {
  if (value == QLatin1String(".") || value == QLatin1String(".."))
    throw std::invalid_argument("a dot segment cannot stand for an id in a path");
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString number(std::int64_t value) { return QString::number(value); }

QString real(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

Json jsonText(const QString& text) { return Json(text.toStdString()); }

Json objectOf(std::initializer_list<std::pair<const char*, Json>> entries) {
  Json out = Json::object();
  for (const auto& [key, value] : entries) out[key] = value;
  return out;
}

Json reasonBody(const QString& reason) { return objectOf({{"reason", jsonText(reason)}}); }

template <typename T, typename Decode>
std::vector<T> listOf(const Json& answer, Decode decode) {
  return json_reading::objectsIn<T>(answer, "the answer", decode);
}

Json parseJson(const QByteArray& body) {
  Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (parsed.is_discarded()) throw DecodeError("the answer is not JSON");
  return parsed;
}

// An empty answer (a 204, or a 200 without a body) reads as JSON null.
Json answerJson(const QByteArray& body) {
  if (body.trimmed().isEmpty()) return Json();
  return parseJson(body);
}

// A quote or a line break in a local file name would end the part's header early.
QByteArray dispositionFileName(const QString& name) {
  QByteArray out = name.toUtf8();
  out.replace('\\', "%5C").replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
  return out;
}

QHttpMultiPart* fileForm(const QString& path) {
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly))
    throw FileReadError("cannot open the file to upload: " + file->errorString().toStdString());
  const QString name = QFileInfo(path).fileName();
  const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QByteArray(QByteArray("form-data; name=\"file\"; filename=\"") + dispositionFileName(name) + '"'));
  part.setHeader(QNetworkRequest::ContentTypeHeader,
                 type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream"));
  auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  part.setBodyDevice(file.get());
  file.release()->setParent(form);
  form->append(part);
  return form;
}

// The three limits of one exchange. Until the first byte of the request leaves, the connect
// limit runs; until the last one has left, the send limit (counted from the start); after that,
// and whenever the answer is coming in, the receive limit counts the silence since the last
// sign of life. Any of them aborts the reply, which then ends as "no answer".
class ExchangeTimers {
 public:
  ExchangeTimers(Clock& clock, QNetworkReply* reply, const ApiTimeouts& timeouts, Clock::Duration sendLimit)
      : clock_(clock), reply_(reply), receive_(timeouts.receive) {
    connectTimer_ = arm(timeouts.connect);
    sendTimer_ = arm(sendLimit);
  }

  void uploaded(qint64 sent, qint64 total) {
    if (sent > 0) connectTimer_.reset();
    if (total > 0 && sent >= total) {
      sendTimer_.reset();
      answering();
    }
  }

  void answering() {
    connectTimer_.reset();
    sendTimer_.reset();
    receiveTimer_ = arm(receive_);
  }

 private:
  Clock::TimerHandle arm(Clock::Duration limit) {
    QPointer<QNetworkReply> reply = reply_;
    return clock_.singleShot(limit, reply_, [reply] {
      if (reply && reply->isRunning()) reply->abort();
    });
  }

  Clock& clock_;
  QNetworkReply* reply_;
  Clock::Duration receive_;
  Clock::TimerHandle connectTimer_;
  Clock::TimerHandle sendTimer_;
  Clock::TimerHandle receiveTimer_;
};

// Network and proxy errors (below 200) and an abort mean the answer never came whole, even
// when its status line did.
bool answerCame(const QNetworkReply& reply) {
  if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return false;
  const QNetworkReply::NetworkError error = reply.error();
  return error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
}

// Qt can finish a reply whose connection closed before the announced length arrived as if it
// were complete (and report the status's own error), so the length is checked here too. A
// decoded body is longer than the announced length, which counts the encoded bytes.
bool bodyCameWhole(const QNetworkReply& reply, const QByteArray& body) {
  const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
  if (!announced.isValid() || reply.hasRawHeader("Content-Encoding")) return true;
  return body.size() >= announced.toLongLong();
}

// Lets go of an exchange's reply when the exchange ends, unless the network manager has already
// deleted it (the client went away while the reply was out).
class ReplyRelease {
 public:
  explicit ReplyRelease(QNetworkReply* reply) : reply_(reply) {}
  ReplyRelease(const ReplyRelease&) = delete;
  ReplyRelease& operator=(const ReplyRelease&) = delete;
  ~ReplyRelease() {
    if (!reply_) return;
    QObject::disconnect(reply_, nullptr, nullptr, nullptr);
    reply_->deleteLater();
  }
  bool alive() const { return !reply_.isNull(); }

 private:
  QPointer<QNetworkReply> reply_;
};

// What a task of the client meets when it wakes after the client went away: no answer.
ApiException clientGone() { return ApiException(QStringLiteral("NETWORK"), std::nullopt); }

}  // namespace

bool isAcceptedServerAddress(const QString& baseUrl) {
  const QUrl url(baseUrl, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
    return false;
  if (url.scheme() == QLatin1String("https")) return true;
  if (url.scheme() != QLatin1String("http")) return false;
  if (url.host() == QLatin1String("localhost")) return true;
  const QHostAddress host(url.host());
  return !host.isNull() && host.isLoopback();
}

// --- ApiException ----------------------------------------------------------------------------

ApiException::ApiException(QString code, std::optional<int> status)
    : code_(std::move(code)), status_(status), what_(text().toStdString()) {}

QString ApiException::text() const {
  return QStringLiteral("ApiException(") + code_ + QStringLiteral(", ") +
         (status_ ? QString::number(*status_) : QStringLiteral("null")) + QLatin1Char(')');
}

// --- SettingsPreferenceStore -----------------------------------------------------------------

SettingsPreferenceStore::SettingsPreferenceStore(std::shared_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

std::optional<QString> SettingsPreferenceStore::text(const QString& key) const {
  const QVariant value = settings_->value(key);
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

void SettingsPreferenceStore::setText(const QString& key, const QString& value) { settings_->setValue(key, value); }

// --- VelqApi: transport ----------------------------------------------------------------------

// The authentication now running and everyone waiting for it; all of them get its one outcome.
struct VelqApi::PendingAuth {
  std::vector<Completer<void>> waiters;
};

VelqApi::VelqApi(SecureStore& secureStore, Clock& clock, QString baseUrl, ApiTimeouts timeouts, ApiLimits limits,
                 QObject* parent)
    : QObject(parent),
      secureStore_(secureStore),
      clock_(clock),
      baseUrl_(std::move(baseUrl)),
      timeouts_(timeouts),
      limits_(limits),
      addressAccepted_(isAcceptedServerAddress(baseUrl_)),
      network_(new QNetworkAccessManager(this)) {
  if (!addressAccepted_) debugLog("server client: the server address is not an https address; nothing will be sent");
}

VelqApi::~VelqApi() {
  // Each exchange still out ends now as "no answer"; its task wakes in a later turn, finds its
  // reply gone with the network manager and fails without touching this object.
  for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) {
    if (reply->isRunning()) reply->abort();
  }
}

QCoro::Task<VelqApi::Exchange> VelqApi::exchange(Request request, std::optional<QString> bearer,
                                                 Clock::Duration sendLimit, Progress onProgress) {
  // Checked where every request leaves, so no path can send a token over plain http.
  if (!addressAccepted_) throw ApiException(QStringLiteral("SERVER_INSECURE"), std::nullopt);
  QUrl url(baseUrl_ + request.path, QUrl::StrictMode);
  if (!request.query.empty()) {
    QString query;
    for (const auto& [key, value] : request.query) {
      if (!query.isEmpty()) query += QLatin1Char('&');
      query += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    url.setQuery(query, QUrl::StrictMode);
  }
  QNetworkRequest netRequest(url);
  netRequest.setTransferTimeout(0);
  // The bearer token and the admin key go to the maker's server only, never along a redirect
  // to another origin.
  netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  if (bearer) netRequest.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
  for (const auto& [name, value] : request.headers) netRequest.setRawHeader(name, value);

  QNetworkReply* reply = nullptr;
  if (request.uploadFile) {
    QHttpMultiPart* form = fileForm(*request.uploadFile);
    reply = network_->sendCustomRequest(netRequest, request.method, form);
    form->setParent(reply);
  } else if (request.body) {
    netRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    reply = network_->sendCustomRequest(netRequest, request.method, QByteArray::fromStdString(request.body->dump()));
  } else {
    reply = network_->sendCustomRequest(netRequest, request.method);
  }
  const ReplyRelease owned(reply);

  ExchangeTimers timers(clock_, reply, timeouts_, sendLimit);
  const qint64 cap = request.list ? limits_.listAnswer : limits_.answer;
  // The body is taken as it arrives, so a longer one than the cap is never held whole: the
  // announced length is checked first, then the bytes. The abort is queued, so the reply does
  // not finish (and this frame end) inside its own signal.
  QByteArray body;
  bool tooLarge = false;
  const auto refuse = [reply, &tooLarge, &body] {
    if (tooLarge) return;
    tooLarge = true;
    body.clear();
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  const auto announcedTooLarge = [reply, cap] {
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    return announced.isValid() && announced.toLongLong() > cap;
  };
  QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&timers, &onProgress](qint64 sent, qint64 total) {
    catchAll("upload progress", [&] {
      timers.uploaded(sent, total);
      if (onProgress && total >= 1) onProgress(static_cast<double>(sent) / static_cast<double>(total));
    });
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&timers, &refuse, &announcedTooLarge] {
    catchAll("answer progress", [&] {
      timers.answering();
      if (announcedTooLarge()) refuse();
    });
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, cap, &body, &tooLarge, &refuse] {
    catchAll("answer progress", [&] {
      const QByteArray chunk = reply->readAll();
      if (tooLarge) return;
      if (body.size() + chunk.size() > cap) {
        refuse();
      } else {
        body += chunk;
      }
    });
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [&timers](qint64, qint64) { catchAll("answer progress", [&] { timers.answering(); }); });

  if (!reply->isFinished()) {
    // The answering side lives in the reply's connection, not in this frame, so a reply deleted
    // unfinished still wakes the frame (as a lost promise) instead of leaving it waiting.
    auto finished = std::make_shared<Completer<void>>();
    Future<void> finishing = finished->future();
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished] { finished->complete(); });
    try {
      co_await finishing;
    } catch (const StateError&) {
    }
    if (!owned.alive()) throw clientGone();
  }

  Exchange out;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!tooLarge && announcedTooLarge()) tooLarge = true;
  if (!tooLarge && reply->isOpen()) {
    body += reply->readAll();
    if (body.size() > cap) tooLarge = true;
  }
  if (tooLarge) {
    out.tooLarge = true;
    out.status = status.isValid() ? status.toInt() : 0;
    co_return out;
  }
  out.answered = answerCame(*reply);
  if (out.answered) {
    out.status = status.toInt();
    out.body = std::move(body);
    out.answered = bodyCameWhole(*reply, out.body);
  }
  co_return out;
}

ApiException VelqApi::toApiException(const Exchange& failed) const {
  if (failed.tooLarge) {
    return ApiException(QStringLiteral("ANSWER_TOO_LARGE"),
                        failed.status != 0 ? std::optional<int>(failed.status) : std::nullopt);
  }
  if (!failed.answered) return ApiException(QStringLiteral("NETWORK"), std::nullopt);
  const Json body = Json::parse(failed.body.constBegin(), failed.body.constEnd(), nullptr, false);
  if (body.is_object()) {
    const auto detail = body.find("detail");
    if (detail != body.end() && detail->is_object()) {
      const auto code = detail->find("code");
      if (code != detail->end() && code->is_string())
        return ApiException(QString::fromStdString(code->get<std::string>()), failed.status);
    }
  }
  if (failed.status == 422) return ApiException(QStringLiteral("VALIDATION_FAILED"), 422);
  return ApiException(QStringLiteral("SERVER_ERROR"), failed.status);
}

QCoro::Task<QByteArray> VelqApi::send(Request request) {
  if (!addressAccepted_) throw ApiException(QStringLiteral("SERVER_INSECURE"), std::nullopt);
  const QPointer<VelqApi> self(this);
  for (bool firstAttempt = true;; firstAttempt = false) {
    // Another request's 401 may drop the token while this one waits, so look again on waking.
    while (request.auth && !accessToken_) {
      auto waiting = ensureAuth();
      co_await waiting;
      if (!self) throw clientGone();
    }
    const std::optional<QString> bearer = request.auth ? accessToken_ : std::nullopt;
    auto exchanging = exchange(request, bearer, timeouts_.send, {});
    const Exchange answer = co_await exchanging;
    if (answer.succeeded()) co_return answer.body;
    if (request.auth && answer.answered && answer.status == 401 && firstAttempt && request.headers.empty()) {
      accessToken_.reset();
      continue;
    }
    throw toApiException(answer);
  }
}

QCoro::Task<Json> VelqApi::sendJson(Request request) {
  auto sending = send(std::move(request));
  const QByteArray body = co_await sending;
  co_return answerJson(body);
}

QCoro::Task<Json> VelqApi::get(QString path, Query query) {
  Request request{"GET", std::move(path), std::move(query)};
  return sendJson(std::move(request));
}

QCoro::Task<Json> VelqApi::getList(QString path, Query query) {
  Request request{"GET", std::move(path), std::move(query)};
  request.list = true;
  return sendJson(std::move(request));
}

QCoro::Task<Json> VelqApi::post(QString path, std::optional<Json> body, bool auth) {
  Request request{"POST", std::move(path)};
  request.body = std::move(body);
  request.auth = auth;
  return sendJson(std::move(request));
}

QCoro::Task<Json> VelqApi::put(QString path, Json body) {
  Request request{"PUT", std::move(path)};
  request.body = std::move(body);
  return sendJson(std::move(request));
}

QCoro::Task<Json> VelqApi::remove(QString path) {
  Request request{"DELETE", std::move(path)};
  return sendJson(std::move(request));
}

QCoro::Task<Json> VelqApi::postFile(QString path, QString file) {
  Request request{"POST", std::move(path)};
  request.uploadFile = std::move(file);
  return sendJson(std::move(request));
}

QCoro::Task<void> VelqApi::ensureAuth() {
  if (accessToken_) co_return;
  Completer<void> waiter;
  Future<void> outcome = waiter.future();
  if (pendingAuth_) {
    pendingAuth_->waiters.push_back(std::move(waiter));
  } else {
    pendingAuth_ = std::make_shared<PendingAuth>();
    pendingAuth_->waiters.push_back(std::move(waiter));
    spawn(runAuthentication(pendingAuth_), "server authentication");
  }
  co_await outcome;
}

QCoro::Task<void> VelqApi::runAuthentication(std::shared_ptr<PendingAuth> pending) {
  const QPointer<VelqApi> self(this);
  std::exception_ptr failure;
  try {
    auto authenticating = authenticate();
    co_await authenticating;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && pendingAuth_ == pending) pendingAuth_.reset();
  for (Completer<void>& waiter : pending->waiters) {
    if (failure) {
      waiter.fail(failure);
    } else {
      waiter.complete();
    }
  }
}

QCoro::Task<void> VelqApi::authenticate() {
  const QPointer<VelqApi> self(this);
  auto reading = secureStore_.read(kRefreshKey);
  const std::optional<QString> refreshToken = co_await reading;
  if (!self) throw clientGone();
  if (refreshToken) {
    std::optional<Json> refreshed;
    try {
      auto refreshing =
          post(QStringLiteral("/v1/auth/refresh"), objectOf({{"refresh_token", jsonText(*refreshToken)}}), false);
      refreshed = co_await refreshing;
    } catch (const ApiException& failure) {
      // Only a rejected token makes a new customer; anything else must not orphan the old one.
      if (failure.status() != 401) throw;
    }
    if (refreshed) {
      auto storing = store(std::move(*refreshed));
      co_await storing;
      co_return;
    }
  }
  auto creating = post(QStringLiteral("/v1/customers"), objectOf({{"platform", "android"}}), false);
  Json created = co_await creating;
  auto storing = store(std::move(created));
  co_await storing;
}

QCoro::Task<void> VelqApi::store(Json answer) {
  json_reading::object(answer, "the authentication answer");
  const QString accessToken = json_reading::requiredText(answer, "access_token");
  const QString refreshToken = json_reading::requiredText(answer, "refresh_token");
  // The server has already retired the old refresh token; if the new one were lost, the next
  // run would become a new customer and the user's shops and ads would be orphaned. So the
  // write is awaited before the pair is used, and a failure is never silent.
  const QPointer<VelqApi> self(this);
  try {
    auto writing = secureStore_.write(kRefreshKey, refreshToken);
    co_await writing;
  } catch (const std::exception& failure) {
    debugLog(std::string("server refresh token not stored: ") + failure.what());
  }
  if (!self) throw clientGone();
  accessToken_ = accessToken;
}

QCoro::Task<QByteArray> VelqApi::admin(Request request) {
  const QPointer<VelqApi> self(this);
  auto reading = adminKey();
  const std::optional<QString> key = co_await reading;
  if (!self) throw clientGone();
  if (!key) throw ApiException(QStringLiteral("ADMIN_KEY_REQUIRED"), 401);
  request.auth = false;
  request.headers[kAdminHeader] = key->toUtf8();
  auto sending = send(std::move(request));
  co_return co_await sending;
}

QCoro::Task<Json> VelqApi::adminJson(Request request) {
  auto sending = admin(std::move(request));
  const QByteArray body = co_await sending;
  co_return answerJson(body);
}

// --- Activity and profile --------------------------------------------------------------------

QCoro::Task<void> VelqApi::recordActivity(std::shared_ptr<PreferenceStore> preferences, QString event) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(clock_.wallMs()).toLocalTime().date();
  const QString day = QStringLiteral("%1-%2-%3").arg(today.year()).arg(today.month()).arg(today.day());
  const QString key = QStringLiteral("activity.") + event;
  if (preferences->text(key) == day) co_return;
  try {
    auto posting = post(QStringLiteral("/v1/activity"), objectOf({{"event", jsonText(event)}}));
    co_await posting;
  } catch (const ApiException& failure) {
    debugLog("activity " + event.toStdString() + " not recorded: " + failure.text().toStdString());
    co_return;
  }
  preferences->setText(key, day);
}

QCoro::Task<void> VelqApi::saveProfile(Profile profile) {
  auto putting = put(QStringLiteral("/v1/customers/me/profile"), profile.toJson());
  co_await putting;
}

QCoro::Task<void> VelqApi::deleteProfile() {
  auto removing = remove(QStringLiteral("/v1/customers/me/profile"));
  co_await removing;
}

// --- Places ----------------------------------------------------------------------------------

QCoro::Task<PlacePage> VelqApi::places(QString region, std::optional<QString> category, std::optional<QString> district,
                                       std::optional<double> latitude, std::optional<double> longitude,
                                       std::int64_t offset, QString search) {
  Query query{{QStringLiteral("region"), region}};
  if (district) query.emplace_back(QStringLiteral("district"), *district);
  if (category) query.emplace_back(QStringLiteral("category"), *category);
  if (!search.isEmpty()) query.emplace_back(QStringLiteral("q"), search);
  if (latitude) query.emplace_back(QStringLiteral("lat"), real(*latitude));
  if (longitude) query.emplace_back(QStringLiteral("lon"), real(*longitude));
  query.emplace_back(QStringLiteral("offset"), number(offset));
  auto getting = getList(QStringLiteral("/v1/places"), std::move(query));
  const Json answer = co_await getting;
  co_return PlacePage::fromJson(answer);
}

QCoro::Task<std::map<QString, std::int64_t>> VelqApi::placeCounts(QString region, std::optional<QString> district) {
  Query query{{QStringLiteral("region"), region}};
  if (district) query.emplace_back(QStringLiteral("district"), *district);
  auto getting = get(QStringLiteral("/v1/places/summary"), std::move(query));
  const Json answer = co_await getting;
  json_reading::object(answer, "the answer");
  const auto counts = answer.find("counts");
  if (counts == answer.end() || !counts->is_object()) throw DecodeError("\"counts\" is not an object");
  std::map<QString, std::int64_t> out;
  for (const auto& entry : counts->items())
    out[QString::fromStdString(entry.key())] = json_reading::requiredInteger(*counts, entry.key().c_str());
  co_return out;
}

QCoro::Task<std::vector<PlaceRegion>> VelqApi::placeRegions() {
  auto getting = getList(QStringLiteral("/v1/places/regions"));
  const Json answer = co_await getting;
  co_return listOf<PlaceRegion>(answer, &PlaceRegion::fromJson);
}

// --- Movies ----------------------------------------------------------------------------------

namespace {

void addKind(Query& query, std::optional<bool> series) {
  if (series) query.emplace_back(QStringLiteral("kind"), *series ? QStringLiteral("series") : QStringLiteral("movie"));
}

}  // namespace

QCoro::Task<MoviePage> VelqApi::movies(QString category, std::int64_t offset, QString search,
                                       std::optional<bool> series) {
  Query query;
  addKind(query, series);
  if (!category.isEmpty()) query.emplace_back(QStringLiteral("category"), category);
  if (!search.isEmpty()) query.emplace_back(QStringLiteral("q"), search);
  query.emplace_back(QStringLiteral("offset"), number(offset));
  auto getting = getList(QStringLiteral("/v1/movies"), std::move(query));
  const Json answer = co_await getting;
  co_return MoviePage::fromJson(answer);
}

QCoro::Task<std::vector<MovieCategory>> VelqApi::movieCategories(std::optional<bool> series) {
  Query query;
  addKind(query, series);
  auto getting = getList(QStringLiteral("/v1/movies/categories"), std::move(query));
  const Json answer = co_await getting;
  co_return listOf<MovieCategory>(answer, [](const Json& entry) {
    return MovieCategory{json_reading::requiredText(entry, "name"), json_reading::requiredInteger(entry, "count")};
  });
}

QCoro::Task<MovieTitle> VelqApi::movie(QString id) {
  auto getting = get(QStringLiteral("/v1/movies/") + segment(id));
  const Json answer = co_await getting;
  co_return MovieTitle::fromJson(answer);
}

// --- Advertisements --------------------------------------------------------------------------

QCoro::Task<std::vector<Ad>> VelqApi::activeAds(QString region) {
  auto getting = getList(QStringLiteral("/v1/ads/active"), {{QStringLiteral("region"), region}});
  const Json answer = co_await getting;
  co_return listOf<Ad>(answer, &Ad::fromJson);
}

QCoro::Task<AdsConfig> VelqApi::adsConfig() {
  auto getting = get(QStringLiteral("/v1/ads/config"));
  const Json answer = co_await getting;
  co_return AdsConfig::fromJson(answer);
}

QCoro::Task<Ad> VelqApi::createAd(AdDraft draft) {
  auto posting = post(QStringLiteral("/v1/ads"), draft.toJson());
  const Json answer = co_await posting;
  co_return Ad::fromJson(answer);
}

QCoro::Task<std::vector<Ad>> VelqApi::myAds() {
  auto getting = getList(QStringLiteral("/v1/ads/mine"));
  const Json answer = co_await getting;
  co_return listOf<Ad>(answer, &Ad::fromJson);
}

QCoro::Task<void> VelqApi::cancelAd(QString id) {
  auto removing = remove(QStringLiteral("/v1/ads/") + segment(id));
  co_await removing;
}

QCoro::Task<Ad> VelqApi::uploadReceipt(QString id, QString path) {
  auto posting = postFile(QStringLiteral("/v1/ads/") + segment(id) + QStringLiteral("/receipt"), std::move(path));
  const Json answer = co_await posting;
  co_return Ad::fromJson(answer);
}

// --- Shops -----------------------------------------------------------------------------------

namespace {

const QString kMyShops = QStringLiteral("/v1/market/me/shops");
const QString kMyProducts = QStringLiteral("/v1/market/me/products/");

// One of the user's own shops, with `tail` ("/stats") after its id.
QString myShopPath(const QString& id, const QString& tail = QString()) {
  return kMyShops + QLatin1Char('/') + segment(id) + tail;
}

}  // namespace

QCoro::Task<std::vector<Shop>> VelqApi::shops(QString region, QString search) {
  Query query{{QStringLiteral("region"), region}};
  if (!search.isEmpty()) query.emplace_back(QStringLiteral("q"), search);
  auto getting = getList(QStringLiteral("/v1/market/shops"), std::move(query));
  const Json answer = co_await getting;
  co_return listOf<Shop>(answer, &Shop::fromJson);
}

QCoro::Task<Shop> VelqApi::shop(QString id) {
  auto getting = getList(QStringLiteral("/v1/market/shops/") + segment(id));
  const Json answer = co_await getting;
  co_return Shop::fromJson(answer);
}

QCoro::Task<MyShops> VelqApi::myShops() {
  auto getting = getList(kMyShops);
  const Json answer = co_await getting;
  co_return MyShops::fromJson(answer);
}

QCoro::Task<Shop> VelqApi::myShop(QString id) {
  auto getting = getList(myShopPath(id));
  const Json answer = co_await getting;
  co_return Shop::fromJson(answer);
}

QCoro::Task<Shop> VelqApi::createShop(ShopDraft draft) {
  auto posting = post(kMyShops, draft.toJson());
  const Json answer = co_await posting;
  co_return Shop::fromJson(answer);
}

QCoro::Task<Shop> VelqApi::updateShop(QString id, ShopDraft draft) {
  auto putting = put(myShopPath(id), draft.toJson());
  const Json answer = co_await putting;
  co_return Shop::fromJson(answer);
}

QCoro::Task<ShopStats> VelqApi::shopStats(QString id) {
  auto getting = get(myShopPath(id, QStringLiteral("/stats")));
  const Json answer = co_await getting;
  co_return ShopStats::fromJson(answer);
}

QCoro::Task<Shop> VelqApi::requestShopClose(QString id, QString reason) {
  auto posting = post(myShopPath(id, QStringLiteral("/close-request")), reasonBody(reason));
  const Json answer = co_await posting;
  co_return Shop::fromJson(answer);
}

QCoro::Task<Shop> VelqApi::cancelShopClose(QString id) {
  auto removing = remove(myShopPath(id, QStringLiteral("/close-request")));
  const Json answer = co_await removing;
  co_return Shop::fromJson(answer);
}

QCoro::Task<Shop> VelqApi::uploadShopReceipt(QString id, QString path) {
  auto posting = postFile(myShopPath(id, QStringLiteral("/receipt")), std::move(path));
  const Json answer = co_await posting;
  co_return Shop::fromJson(answer);
}

// --- Products and the warehouse --------------------------------------------------------------

QCoro::Task<Product> VelqApi::addProduct(QString shopId, ProductDraft draft) {
  auto posting = post(myShopPath(shopId, QStringLiteral("/products")), draft.toJson(true));
  const Json answer = co_await posting;
  co_return Product::fromJson(answer);
}

QCoro::Task<Product> VelqApi::updateProduct(QString productId, ProductDraft draft) {
  auto putting = put(kMyProducts + segment(productId), draft.toJson(false));
  const Json answer = co_await putting;
  co_return Product::fromJson(answer);
}

QCoro::Task<void> VelqApi::deleteProduct(QString productId) {
  auto removing = remove(kMyProducts + segment(productId));
  co_await removing;
}

QCoro::Task<Product> VelqApi::moveStock(QString productId, std::int64_t direction, StockKind kind, QString note,
                                        std::int64_t quantity, std::int64_t unitPriceUzs) {
  Json body = Json::object();
  body["kind"] = stockKindName(kind);
  body["quantity"] = quantity;
  body["direction"] = direction;
  body["unit_price_uzs"] = unitPriceUzs;
  body["note"] = note.toStdString();
  auto posting = post(kMyProducts + segment(productId) + QStringLiteral("/stock"), std::move(body));
  const Json answer = co_await posting;
  co_return Product::fromJson(answer);
}

QCoro::Task<std::vector<StockMovement>> VelqApi::stockHistory(QString shopId, std::optional<std::int64_t> beforeId) {
  Query query;
  if (beforeId) query.emplace_back(QStringLiteral("before_id"), number(*beforeId));
  auto getting = getList(myShopPath(shopId, QStringLiteral("/stock")), std::move(query));
  const Json answer = co_await getting;
  co_return listOf<StockMovement>(answer, &StockMovement::fromJson);
}

// --- Media -----------------------------------------------------------------------------------

QCoro::Task<MediaItem> VelqApi::uploadMedia(QString path, Progress onProgress) {
  if (!addressAccepted_) throw ApiException(QStringLiteral("SERVER_INSECURE"), std::nullopt);
  while (!accessToken_) {
    auto waiting = ensureAuth();
    co_await waiting;
  }
  Request request{"POST", QStringLiteral("/v1/media")};
  request.uploadFile = std::move(path);
  request.auth = false;
  // Sent as an explicit header: an upload is never sent twice.
  request.headers["Authorization"] = "Bearer " + accessToken_->toUtf8();
  auto exchanging = exchange(std::move(request), std::nullopt, timeouts_.mediaSend, std::move(onProgress));
  const Exchange answer = co_await exchanging;
  if (!answer.succeeded()) throw toApiException(answer);
  if (answer.body.trimmed().isEmpty()) throw DecodeError("the upload answer is empty");
  co_return MediaItem::fromJson(parseJson(answer.body));
}

// --- Moderation ------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> VelqApi::adminKey() {
  auto reading = secureStore_.read(kAdminKey);
  co_return co_await reading;
}

QCoro::Task<QString> VelqApi::adminLogin(QString key) {
  Request request{"GET", QStringLiteral("/v1/admin/me")};
  request.auth = false;
  request.headers[kAdminHeader] = key.toUtf8();
  auto sending = sendJson(std::move(request));
  const Json answer = co_await sending;
  json_reading::object(answer, "the administrator");
  const QString name = json_reading::requiredText(answer, "name");
  auto writing = secureStore_.write(kAdminKey, key);
  co_await writing;
  co_return name;
}

QCoro::Task<void> VelqApi::adminLogout() {
  auto removing = secureStore_.remove(kAdminKey);
  co_await removing;
}

namespace {

const QString kAdminAds = QStringLiteral("/v1/admin/ads/");
const QString kAdminShops = QStringLiteral("/v1/admin/shops/");

}  // namespace

QCoro::Task<std::vector<Ad>> VelqApi::adminAds(QString status) {
  Request request{"GET", QStringLiteral("/v1/admin/ads"), {{QStringLiteral("status"), status}}};
  request.list = true;
  auto getting = adminJson(std::move(request));
  const Json answer = co_await getting;
  co_return listOf<Ad>(answer, &Ad::fromJson);
}

QCoro::Task<QByteArray> VelqApi::adminOnItem(QString collection, QString id, QByteArray method, QString action,
                                             std::optional<Json> body) {
  Request request{std::move(method), collection + segment(id) + QLatin1Char('/') + action};
  request.body = std::move(body);
  auto sending = admin(std::move(request));
  co_return co_await sending;
}

QCoro::Task<void> VelqApi::adminApproveAd(QString id) {
  auto posting = adminOnItem(kAdminAds, std::move(id), "POST", QStringLiteral("approve"));
  co_await posting;
}

QCoro::Task<void> VelqApi::adminRejectAd(QString id, QString reason) {
  auto posting = adminOnItem(kAdminAds, std::move(id), "POST", QStringLiteral("reject"), reasonBody(reason));
  co_await posting;
}

QCoro::Task<QByteArray> VelqApi::adminReceipt(QString id) {
  auto getting = adminOnItem(kAdminAds, std::move(id), "GET", QStringLiteral("receipt"));
  co_return co_await getting;
}

QCoro::Task<std::vector<Shop>> VelqApi::adminShops(QString status) {
  Request request{"GET", QStringLiteral("/v1/admin/shops"), {{QStringLiteral("status"), status}}};
  request.list = true;
  auto getting = adminJson(std::move(request));
  const Json answer = co_await getting;
  co_return listOf<Shop>(answer, &Shop::fromJson);
}

QCoro::Task<void> VelqApi::adminApproveShop(QString id) {
  auto posting = adminOnItem(kAdminShops, std::move(id), "POST", QStringLiteral("approve"));
  co_await posting;
}

QCoro::Task<void> VelqApi::adminRejectShop(QString id, QString reason) {
  auto posting = adminOnItem(kAdminShops, std::move(id), "POST", QStringLiteral("reject"), reasonBody(reason));
  co_await posting;
}

QCoro::Task<void> VelqApi::adminCloseShop(QString id) {
  auto posting = adminOnItem(kAdminShops, std::move(id), "POST", QStringLiteral("close"));
  co_await posting;
}

QCoro::Task<void> VelqApi::adminKeepShop(QString id) {
  auto posting = adminOnItem(kAdminShops, std::move(id), "POST", QStringLiteral("keep"));
  co_await posting;
}

QCoro::Task<QByteArray> VelqApi::adminShopReceipt(QString id) {
  auto getting = adminOnItem(kAdminShops, std::move(id), "GET", QStringLiteral("receipt"));
  co_return co_await getting;
}

QCoro::Task<AdminUsersPage> VelqApi::adminUsers(std::int64_t offset, QString search) {
  Query query;
  if (!search.isEmpty()) query.emplace_back(QStringLiteral("q"), search);
  query.emplace_back(QStringLiteral("offset"), number(offset));
  Request request{"GET", QStringLiteral("/v1/admin/users"), std::move(query)};
  request.list = true;
  auto getting = adminJson(std::move(request));
  const Json answer = co_await getting;
  json_reading::object(answer, "the answer");
  AdminUsersPage page;
  page.total = json_reading::requiredInteger(answer, "total");
  page.users = json_reading::objectList<AdminCustomer>(answer, "users", true, &AdminCustomer::fromJson);
  co_return page;
}

}  // namespace norvel
