/*
 * Plays the remote service for API tests: a small HTTP server on the loopback address that holds
 * its data in memory as JSON values. Bytes from a socket gather in a buffer until a whole request
 * is there; the request is then recorded, announced by a signal and passed to handle(), which
 * looks for a scripted answer first, then for stored media, then for a route. The routes read and
 * change shared maps of customers, tokens, shops, products and ads and return a Reply, which
 * respond() turns into bytes. The seeding methods write to the same maps directly, so a test calls
 * them before the client asks for the data.
 */
#include "fake_velq_server.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

namespace norvel::test {

using Json = FakeVelqServer::Json;

namespace {

// Decodes one name or value of a query string. The plus signs have to become spaces before the
// percent decoding; done afterwards, a plus sent as %2B would turn into a space too. "a+b%2Bc"
// gives "a b+c".
QString decode(const QByteArray& part) {
  QByteArray spaced = part;
  spaced.replace('+', ' ');
  return QUrl::fromPercentEncoding(spaced);
}

// The JSON values hold text as UTF-8 in std::string while Qt uses UTF-16, so text passes between
// the two through str() and qstr().
std::string str(const QString& text) { return text.toStdString(); }
// A value that is not a string gives a null QString instead of an exception. JSON null therefore
// reads as empty text, and a comparison with an empty QString is true for it.
QString qstr(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A status outside this list, such as a scripted 503, still gets a word, so the status line stays
// well formed; HTTP clients go by the number.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 411:
      return "Length Required";
    case 422:
      return "Unprocessable Entity";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// The error shape with a code: detail("NOT_FOUND") gives {"detail":{"code":"NOT_FOUND"}}. In
// validation() "detail" is a list instead, so a client meets both shapes under the same key.
Json detail(const char* code) { return Json{{"detail", Json{{"code", code}}}}; }

// The validation answer of the server's framework: "detail" is a list, with no code.
Json validation(const char* field) {
  // validation("days") gives {"detail":[{"loc":["body","days"],"msg":"invalid"}]}. Json::array is
  // spelled out because the library may read a bare brace list as an object or as a copy of its
  // single item.
  return Json{{"detail", Json::array({Json{{"loc", Json::array({"body", field})}, {"msg", "invalid"}}})}};
}

// The fallback stands in for an absent key and also for a value of the wrong kind: "5" in quotes
// and 5.5 both count as missing. find() reports no match on a value that is not an object, so a
// body that could not be parsed gives the fallback as well.
int64_t integerOr(const Json& object, const char* key, int64_t fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}

// UTC in ISO form, such as 2030-01-01T00:00:00Z, has a fixed width and runs from the year down to
// the second, so two such texts compare in time order as plain strings. The "ends_at" test of the
// active ads relies on this.
QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

// An ad as the server sends it: without its owner.
Json adJson(const Json& ad) {
  // Works on a copy, because the stored ad must keep "owner_id" for the ownership checks.
  Json out = ad;
  out.erase("owner_id");
  return out;
}

// The page of `matching` that starts at `offset`.
Json pageOf(const std::vector<Json>& matching, int offset, int size = FakeVelqServer::kPageSize) {
  // An offset at or past the end gives an empty array, not an error. With 5 matches and a size of
  // 2, offset 4 gives one item and offset 6 none.
  Json page = Json::array();
  for (int i = offset; i < static_cast<int>(matching.size()) && i < offset + size; ++i) page.push_back(matching[i]);
  return page;
}

}  // namespace

// Built from the decoded segments, so empty ones vanish: "/v1//ads/" reads as "/v1/ads". Scripted
// answers, stored media and requestsTo() are looked up in this form, while rawPath keeps the path
// as it was sent.
QString RecordedRequest::path() const {
  QString out;
  for (const QString& segment : segments) out += QLatin1Char('/') + segment;
  return out;
}

// The first pair wins when a name occurs twice. An absent name gives nullopt, but "district="
// gives an empty text; the optional filters are skipped for the first and applied for the second.
std::optional<QString> RecordedRequest::queryValue(const QString& key) const {
  for (const auto& [name, value] : query) {
    if (name == key) return value;
  }
  return std::nullopt;
}

// The lookup is exact, so the caller must pass the name in lower case, which is how readFrom()
// stores it.
std::optional<QByteArray> RecordedRequest::header(const QByteArray& lowerName) const {
  const auto it = headers.find(lowerName);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// With exceptions switched off, an empty or malformed body gives a discarded value instead of a
// throw. is_object() is false for it, so a handler can parse at the top, even for a GET or an
// upload, and test the shape later.
Json RecordedRequest::json() const { return Json::parse(body.constBegin(), body.constEnd(), nullptr, false); }

// --- connections -----------------------------------------------------------------------------

struct FakeVelqServer::Connection {
  // Bytes that have arrived but do not yet make a whole request. A request may come in several
  // pieces, so they must last from one readyRead signal to the next.
  QByteArray buffer;
};

FakeVelqServer::FakeVelqServer() {
  // Port 0 lets the system choose a free port, so several servers can run at the same time;
  // baseUrl() reports the port chosen.
  server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
  QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
  // A server starts with this small default data. Of the larger sets, seedPlaces() and
  // seedMovies() replace their part of it, while seedCatalogue(), seedModeration() and
  // seedOwnerShop() add to it.
  seed();
}

FakeVelqServer::~FakeVelqServer() = default;

// Has no slash at the end, so a path that begins with one can be appended directly, as
// seedMovies() does for its posters.
QString FakeVelqServer::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:") + QString::number(server_.serverPort());
}

// Compares the decoded path without the query, so requests for different pages of one list all
// count. The results are copies in order of arrival and stay valid while more requests are
// recorded.
std::vector<RecordedRequest> FakeVelqServer::requestsTo(const QByteArray& method, const QString& path) const {
  std::vector<RecordedRequest> out;
  for (const RecordedRequest& request : requests_) {
    if (request.method == method && request.path() == path) out.push_back(request);
  }
  return out;
}

// Several calls for the same method and path build a queue, from which handle() takes one answer
// per request; when it is empty, the normal routes answer again. An answer that drops the
// connection stays at the front, so answers queued behind it are not reached.
void FakeVelqServer::script(const QByteArray& method, const QString& path, ScriptedAnswer answer) {
  scripted_[{method, path}].push_back(std::move(answer));
}

void FakeVelqServer::accept() {
  // One newConnection signal can stand for several waiting connections, so the loop takes them
  // until none is left.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // The socket is a child of the listening server and would otherwise live as long as it does.
    // It has to be deleteLater(), since the signal comes from the socket itself, which must
    // survive until its own code has returned.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    Q_EMIT connectionArrived();
    // With no readyRead handler and a read buffer of 1024 bytes, Qt stops taking data from the
    // system. A large upload then fills the system's buffers and the client's sending comes to a
    // halt. Such a connection gets no answer and no Connection.
    if (stallReading_) {
      socket->setReadBufferSize(1024);
      continue;
    }
    // Owned by no smart pointer: the destroyed signal of the socket frees it, so the buffer lasts
    // as long as the socket can still deliver data.
    auto* connection = new Connection;
    QObject::connect(socket, &QObject::destroyed, this, [connection] { delete connection; });
    // The pointer travels on the socket as a dynamic property, which saves a map from sockets to
    // buffers. readFrom() has to use the same property name and cast back from void*.
    socket->setProperty("connection", QVariant::fromValue(static_cast<void*>(connection)));
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
  }
}

// Runs whenever bytes arrive and parses the gathered buffer from its start each time. It returns
// early, with the buffer kept, until the headers and the body are both complete.
void FakeVelqServer::readFrom(QTcpSocket* socket) {
  auto* connection = static_cast<Connection*>(socket->property("connection").value<void*>());
  connection->buffer += socket->readAll();
  const qsizetype headerEnd = connection->buffer.indexOf("\r\n\r\n");
  // The blank line that closes the headers has not come yet; the next readyRead tries again.
  if (headerEnd < 0) return;

  RecordedRequest request;
  // Splits at line feeds only; the carriage returns left at the ends of the lines go with the
  // trimmed() calls below.
  const QList<QByteArray> lines = connection->buffer.left(headerEnd).split('\n');
  // value() gives an empty array where an item is missing, so a malformed request line leads to an
  // empty method or target instead of a bad index.
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  request.method = requestLine.value(0);
  const QByteArray target = requestLine.value(1);
  const qsizetype queryStart = target.indexOf('?');
  request.rawPath = queryStart < 0 ? target : target.left(queryStart);
  for (const QByteArray& segment : request.rawPath.split('/')) {
    // Decoding comes after the split, so a slash sent as %2F stays inside its segment:
    // "/media/a%2Fb" has two segments, not three.
    if (!segment.isEmpty()) request.segments.push_back(QUrl::fromPercentEncoding(segment));
  }
  if (queryStart >= 0) {
    for (const QByteArray& pair : target.mid(queryStart + 1).split('&')) {
      const qsizetype equals = pair.indexOf('=');
      // The first equals sign divides the pair, so "q=a=b" has the value "a=b", and a name without
      // any equals sign gets an empty value. Pairs keep the order in which they were sent.
      request.query.emplace_back(decode(equals < 0 ? pair : pair.left(equals)),
                                 equals < 0 ? QString() : decode(pair.mid(equals + 1)));
    }
  }
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
  }
  // A chunked body does not state its length in advance, and the parser needs Content-Length to
  // know where the body ends. The refusal happens before the request is recorded, so requestsTo()
  // does not list it.
  if (request.header("transfer-encoding")) {
    respond(socket, Reply{411, {}, "text/plain"});
    return;
  }
  // A missing Content-Length counts as 0, so a GET is complete as soon as its headers are. The 4
  // below is the size of the blank line's bytes: with headerEnd at 100 and a length of 20, the
  // buffer must hold 124 bytes.
  const qsizetype length = request.header("content-length").value_or("0").toLongLong();
  if (connection->buffer.size() < headerEnd + 4 + length) return;
  request.body = connection->buffer.mid(headerEnd + 4, length);
  // Bytes behind the body go as well. respond() announces "Connection: close", so no second
  // request is expected on the same connection.
  connection->buffer.clear();

  // Recorded before the signal, so that a slot can already find the request, and before the test
  // of neverAnswer_, so that a request left without an answer is listed too.
  requests_.push_back(request);
  Q_EMIT requestArrived();
  if (neverAnswer_) return;
  // The request takes effect here. A hold delays just the sending: by then the answer has been
  // worked out and taken from its queue.
  const Reply reply = handle(request);
  if (reply.holdMs > 0) {
    // The client may hang up during the wait, and the socket is then deleted. The QPointer turns
    // null in that case and the answer is dropped, where a plain pointer would dangle.
    QPointer<QTcpSocket> held(socket);
    QTimer::singleShot(reply.holdMs, this, [this, held, reply] {
      if (held) respond(held, reply);
    });
    return;
  }
  respond(socket, reply);
}

void FakeVelqServer::respond(QTcpSocket* socket, const Reply& reply) {
  // Status 0 is no HTTP status but the mark for a dropped connection: abort() closes at once, and
  // the client sees the connection end without any answer.
  if (reply.status == 0) {
    socket->abort();
    return;
  }
  QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
  out += "Content-Type: " + reply.contentType + "\r\n";
  if (!reply.location.isEmpty()) out += "Location: " + reply.location + "\r\n";
  // Without a Content-Length the client can learn where the body ends only from the closing of the
  // connection.
  if (!reply.unannounced) {
    // `announced` takes precedence over `truncate`, which promises 100 bytes more than are sent. A
    // body of 250 bytes is then announced as 350, and the connection closes before the client has
    // them all.
    const qint64 length = reply.announced.value_or(reply.body.size() + (reply.truncate ? 100 : 0));
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  out += reply.body;
  socket->write(out);
  // disconnectFromHost() first lets the pending bytes go out, so the answer is not cut off. With
  // keepOpen the socket stays connected, and a client that was promised more bytes goes on waiting
  // for them.
  if (!reply.keepOpen) socket->disconnectFromHost();
}

FakeVelqServer::Reply FakeVelqServer::handle(const RecordedRequest& request) {
  const auto scripted = scripted_.find({request.method, request.path()});
  // Media needs no token and lies outside "/v1". A queued answer for the same path still goes
  // first, so a test can make one picture fail and then have the stored bytes served again.
  if ((scripted == scripted_.end() || scripted->second.empty()) && request.method == "GET" &&
      request.segments.size() == 2 && request.segments[0] == QLatin1String("media")) {
    const QString path = request.path();
    const auto found = media_.find(path);
    if (found == media_.end()) return Reply{404, {}, "text/plain"};
    const auto type = mediaTypes_.find(path);
    // addMedia() notes a content type; storeMedia(), used for uploads, does not, so uploaded files
    // go out under the general binary type.
    return Reply{200, found->second, type != mediaTypes_.end() ? type->second : QByteArray("application/octet-stream")};
  }
  if (scripted != scripted_.end() && !scripted->second.empty()) {
    ScriptedAnswer answer = scripted->second.front();
    // The network stack sends a request again by itself when the connection closes before any
    // answer, so a dropped connection stays dropped.
    if (answer.drop) return Reply{0, {}, {}};
    scripted->second.pop_front();
    // The values are matched by position, so their order has to follow the declaration of Reply.
    return Reply{answer.status, answer.body,      answer.contentType, answer.truncate,
                 answer.holdMs, answer.announced, answer.unannounced, answer.keepOpen, answer.location};
  }
  return route(request);
}

// --- tokens ----------------------------------------------------------------------------------

QString FakeVelqServer::addCustomer(const QString& firstName) {
  // One counter serves customers, tokens, ads, shops, products, movements and uploads. The numbers
  // therefore rise over time but have gaps within one kind, and a test should not count on a
  // certain value.
  const QString id = QStringLiteral("c") + QString::number(nextId_++);
  // An empty first name leaves the profile unset, which is also the state of a customer who has
  // signed up through the API and sent no profile yet.
  Customer customer{id, nowText(), QStringLiteral("android"), std::nullopt};
  if (!firstName.isEmpty())
    customer.profile = Json{{"first_name", str(firstName)}, {"last_name", ""}, {"username", ""}, {"phone", ""}};
  customers_[id] = customer;
  // Hands back the refresh token alone, so a client that starts from it must first trade it for a
  // new pair.
  return qstr(issueTokens(id)["refresh_token"]);
}

// Makes a pair under one serial, such as access-7-x9 and refresh-7-k4. The two maps hold the
// tokens that are valid now; the two issued sets also keep those that were revoked or spent later.
// Earlier tokens of the same customer are left valid.
Json FakeVelqServer::issueTokens(const QString& customerId) {
  const int serial = nextId_++;
  const QString access = QStringLiteral("access-") + QString::number(serial) + QStringLiteral("-x9");
  const QString refresh = QStringLiteral("refresh-") + QString::number(serial) + QStringLiteral("-k4");
  accessTokens_[access] = customerId;
  refreshTokens_[refresh] = customerId;
  issuedAccess_.insert(access);
  issuedRefresh_.insert(refresh);
  return Json{{"access_token", str(access)}, {"refresh_token", str(refresh)}};
}

// The next customer request gets 401 with TOKEN_INVALID, while a refresh token still buys a new
// pair.
void FakeVelqServer::revokeAccessTokens() { accessTokens_.clear(); }
// A refresh now fails with REFRESH_INVALID, but access tokens already handed out go on working.
// After both revocations the client has to sign up anew to get a token.
void FakeVelqServer::revokeRefreshTokens() { refreshTokens_.clear(); }

// The 7 is the length of "Bearer " with its space. A missing header, another scheme and an unknown
// or revoked token all give nullopt, and route() answers them alike.
std::optional<QString> FakeVelqServer::bearerCustomer(const RecordedRequest& request) const {
  const QByteArray authorization = request.header("authorization").value_or(QByteArray());
  if (!authorization.startsWith("Bearer ")) return std::nullopt;
  const auto it = accessTokens_.find(QString::fromUtf8(authorization.mid(7)));
  if (it == accessTokens_.end()) return std::nullopt;
  return it->second;
}

// An unknown token and a customer without a profile both give nullopt. at() relies on the customer
// being stored before tokens are issued for it, as addCustomer() and the sign-up route do, and on
// customers not being removed.
std::optional<Json> FakeVelqServer::profileOf(const QString& accessToken) const {
  const auto token = accessTokens_.find(accessToken);
  if (token == accessTokens_.end()) return std::nullopt;
  return customers_.at(token->second).profile;
}

// `url` is the path that addMedia() and storeMedia() return, such as "/media/12-photo.png",
// without the server's address in front.
std::optional<QByteArray> FakeVelqServer::media(const QString& url) const {
  const auto it = media_.find(url);
  if (it == media_.end()) return std::nullopt;
  return it->second;
}

// --- routing ---------------------------------------------------------------------------------

FakeVelqServer::Reply FakeVelqServer::route(const RecordedRequest& request) {
  const auto& s = request.segments;
  // The size is tested first, so that s[0] and s[1] exist for the code below. As this comes before
  // the token check, a path outside "/v1" gives 404 even without a token.
  if (s.size() < 2 || s[0] != QLatin1String("v1")) return json(404, detail("NOT_FOUND"));

  // Sign-up and refresh stand ahead of the token check because a client calls them when it has no
  // valid access token. A sign-up makes a new customer each time; no earlier one is looked for.
  if (request.method == "POST" && s.size() == 2 && s[1] == QLatin1String("customers")) {
    const Json body = request.json();
    if (!body.is_object() || !body.contains("platform")) return json(422, validation("platform"));
    const QString id = QStringLiteral("c") + QString::number(nextId_++);
    customers_[id] = Customer{id, nowText(), qstr(body["platform"]), std::nullopt};
    // seedCatalogue() gives some shops and ads the owner "demo", as no customer id is known at
    // that point. The first sign-up afterwards takes them over, and the cleared flag keeps a
    // second customer from doing the same.
    if (demoOwnerWaiting_) {
      demoOwnerWaiting_ = false;
      for (auto& [key, shop] : shops_) {
        if (shop["owner_id"] == "demo") shop["owner_id"] = str(id);
      }
      for (auto& [key, ad] : ads_) {
        if (ad["owner_id"] == "demo") ad["owner_id"] = str(id);
      }
    }
    return json(200, issueTokens(id));
  }
  if (request.method == "POST" && s.size() == 3 && s[1] == QLatin1String("auth") && s[2] == QLatin1String("refresh")) {
    const Json body = request.json();
    // value() throws on anything but an object, hence the test before it. An absent token or one
    // that is not text becomes an empty string, which matches no issued token and gets the same
    // 401 as an unknown one.
    const QString token = body.is_object() ? qstr(body.value("refresh_token", Json())) : QString();
    const auto it = refreshTokens_.find(token);
    if (it == refreshTokens_.end()) return json(401, detail("REFRESH_INVALID"));
    // Copied first, because the erase below invalidates the iterator and what it points to.
    const QString customer = it->second;
    // Rotation: the old refresh token is spent.
    refreshTokens_.erase(it);
    return json(200, issueTokens(customer));
  }
  // Admin requests carry a key of their own in place of a customer's token, so they branch off
  // before the bearer check.
  if (s[1] == QLatin1String("admin")) return adminRoute(request);

  const std::optional<QString> customer = bearerCustomer(request);
  if (!customer) return json(401, detail("TOKEN_INVALID"));
  return customerRoute(request, *customer);
}

FakeVelqServer::Reply FakeVelqServer::customerRoute(const RecordedRequest& request, const QString& customer) {
  const auto& s = request.segments;
  const QByteArray& m = request.method;
  // Compares the segments after "v1", where "*" stands for any one segment. The lengths must
  // agree: is({"movies", "*"}) fits /v1/movies/m1 but neither /v1/movies nor /v1/movies/m1/x.
  auto is = [&](std::initializer_list<const char*> path) {
    if (s.size() != path.size() + 1) return false;
    std::size_t i = 1;
    for (const char* part : path) {
      if (std::string(part) != "*" && s[i] != QLatin1String(part)) return false;
      ++i;
    }
    return true;
  };
  const Json body = request.json();

  if (m == "POST" && is({"activity"})) {
    if (!body.is_object() || !body.contains("event")) return json(422, validation("event"));
    // Keeps the event's name, in order of arrival; the other fields can be read from the recorded
    // request.
    activity_.push_back(qstr(body["event"]));
    return json(200, Json{{"ok", true}});
  }
  if (is({"customers", "me", "profile"})) {
    if (m == "PUT") {
      // Replaces the whole profile and merges nothing, so a field left out of the body is gone
      // afterwards.
      customers_[customer].profile = body;
      return json(200, Json{{"ok", true}});
    }
    if (m == "DELETE") {
      // Removes the profile alone. The customer, the tokens, the shops and the ads stay, so the
      // client can go on with the same token.
      customers_[customer].profile.reset();
      return Reply{204, {}};
    }
  }

  // Places.
  if (m == "GET" && is({"places"})) {
    // Without a region the text is empty and no seeded place matches, since they all name one.
    // District and category, in contrast, filter only when they are sent.
    const QString region = request.queryValue(QStringLiteral("region")).value_or(QString());
    const auto district = request.queryValue(QStringLiteral("district"));
    const auto category = request.queryValue(QStringLiteral("category"));
    const QString q = request.queryValue(QStringLiteral("q")).value_or(QString());
    const int offset = request.queryValue(QStringLiteral("offset")).value_or(QStringLiteral("0")).toInt();
    std::vector<Json> matching;
    for (const Json& place : places_) {
      if (qstr(place["region"]) != region) continue;
      // A place may have no district, and operator[] on a const JSON object must not be used for a
      // missing key, so the field is read with a default. Such a place drops out as soon as a
      // named district is asked for.
      if (district && qstr(place.value("district", Json())) != *district) continue;
      if (category && qstr(place["category"]) != *category) continue;
      if (!q.isEmpty() && !qstr(place["name"]).contains(q, Qt::CaseInsensitive)) continue;
      Json entry = place;
      // A seed's own distance from the position asked, kept out of the answer without one.
      const std::int64_t metres = entry.value("seed_distance_m", std::int64_t{1250});
      entry.erase("seed_distance_m");
      // What counts is that "lat" was sent; its value is not used, and no distance is computed
      // from coordinates. Places without a distance of their own all report 1250 metres.
      if (request.queryValue(QStringLiteral("lat"))) entry["distance_m"] = metres;
      matching.push_back(entry);
    }
    // Sorted before the page is cut, so that the nearest places are on the first page. The stable
    // sort leaves places at equal distance in their stored order, which keeps the pages consistent
    // from one request to the next.
    if (request.queryValue(QStringLiteral("lat"))) {
      std::stable_sort(matching.begin(), matching.end(), [](const Json& a, const Json& b) {
        return a["distance_m"].get<std::int64_t>() < b["distance_m"].get<std::int64_t>();
      });
    }
    const Json items = pageOf(matching, offset, placesPage_);
    // "next_offset" is null on the last page. With 20 matches and a page of 8, the offsets 0 and 8
    // lead to 8 and 16, while offset 16 gives null because 24 is not below 20.
    const int next = offset + placesPage_;
    return json(
        200, Json{{"items", items}, {"next_offset", next < static_cast<int>(matching.size()) ? Json(next) : Json()}});
  }
  if (m == "GET" && is({"places", "summary"})) {
    const QString region = request.queryValue(QStringLiteral("region")).value_or(QString());
    const auto district = request.queryValue(QStringLiteral("district"));
    Json counts = Json::object();
    for (const Json& place : places_) {
      if (qstr(place["region"]) != region) continue;
      if (district && qstr(place.value("district", Json())) != *district) continue;
      const std::string key = place["category"].get<std::string>();
      // The first place of a category finds no count, starts from 0 and stores 1. A category
      // without matches is missing from the answer and does not appear as 0.
      counts[key] = integerOr(counts, key.c_str(), 0) + 1;
    }
    return json(200, Json{{"counts", counts}});
  }
  if (m == "GET" && is({"places", "regions"})) {
    return json(200, placeRegions_);
  }

  // Movies.
  if (m == "GET" && is({"movies"})) {
    // Kind, category and search text each narrow the list only when given, so a request without
    // them gets the whole catalogue page by page.
    const auto kind = request.queryValue(QStringLiteral("kind"));
    const auto category = request.queryValue(QStringLiteral("category"));
    const QString q = request.queryValue(QStringLiteral("q")).value_or(QString());
    const int offset = request.queryValue(QStringLiteral("offset")).value_or(QStringLiteral("0")).toInt();
    std::vector<Json> matching;
    for (const Json& movie : movies_) {
      if (kind && qstr(movie["kind"]) != *kind) continue;
      // A movie can have several categories, and one equal to the text asked for is enough. The
      // comparison respects case, while the title search below ignores it.
      if (category && std::find(movie["categories"].begin(), movie["categories"].end(), str(*category)) ==
                          movie["categories"].end())
        continue;
      if (!q.isEmpty() && !qstr(movie["title"]).contains(q, Qt::CaseInsensitive)) continue;
      matching.push_back(movie);
    }
    const Json items = pageOf(matching, offset, moviesPage_);
    // The total counts the matches before paging. A value set through setMovies() replaces it,
    // which lets a test report a total that differs from the items it will get.
    return json(200, Json{{"items", items}, {"total", moviesTotal_.value_or(int(matching.size()))}});
  }
  if (m == "GET" && is({"movies", "categories"})) {
    const auto kind = request.queryValue(QStringLiteral("kind"));
    // A list of pairs keeps the categories in the order in which the movies first name them, where
    // a std::map would sort them by name. A movie adds one to each of its categories, so the
    // counts may add up to more than the number of movies.
    std::vector<std::pair<std::string, int>> counts;
    for (const Json& movie : movies_) {
      if (kind && qstr(movie["kind"]) != *kind) continue;
      for (const Json& category : movie["categories"]) {
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return c.first == category.get<std::string>(); });
        if (it == counts.end()) {
          counts.emplace_back(category.get<std::string>(), 1);
        } else {
          ++it->second;
        }
      }
    }
    Json out = Json::array();
    for (const auto& [name, count] : counts) out.push_back(Json{{"name", name}, {"count", count}});
    return json(200, out);
  }
  if (m == "GET" && is({"movies", "*"})) {
    for (const Json& movie : movies_) {
      if (qstr(movie["id"]) == s[2]) return json(200, movie);
    }
    return json(404, detail("MOVIE_NOT_FOUND"));
  }

  // Advertisements.
  if (m == "GET" && is({"ads", "active"})) {
    const QString region = request.queryValue(QStringLiteral("region")).value_or(QString());
    Json out = Json::array();
    for (const auto& [id, ad] : ads_) {
      // The ad must be approved, must not have ended and must run in the region asked for. One
      // whose "ends_at" is null passes the time test, as there is no end to compare.
      if (ad["status"] != "approved") continue;
      // An ad whose time is over no longer runs.
      if (ad.value("ends_at", Json()).is_string() && qstr(ad["ends_at"]) < nowText()) continue;
      if (std::find(ad["regions"].begin(), ad["regions"].end(), str(region)) == ad["regions"].end()) continue;
      Json entry = adJson(ad);
      // The public answer drops the status, which at this point could only be "approved"; the
      // owner's list and the admin list keep it.
      entry.erase("status");
      out.push_back(entry);
    }
    return json(200, out);
  }
  if (m == "GET" && is({"ads", "config"})) {
    // The price per day, the limit of days and the price of a further shop are written out again
    // where ads and shops are created, so a change here has to be made there too.
    return json(200, Json{{"price_per_region_day_uzs", 10000},
                          {"max_days", 30},
                          {"card_number", "8600 0000 0000 0001"},
                          {"card_holder", "VELQ LLC"},
                          {"extra_shop_price_uzs", 50000}});
  }
  if (m == "POST" && is({"ads"})) {
    if (!body.is_object() || body.value("title", "").empty()) return json(422, validation("title"));
    // An absent "days", or one that is not an integer, becomes 0 and fails the same range test as
    // 31 does.
    const int64_t days = integerOr(body, "days", 0);
    if (days < 1 || days > 30) return json(422, validation("days"));
    const QString id = QStringLiteral("ad") + QString::number(nextId_++);
    Json ad = body;
    ad["id"] = str(id);
    // The price is worked out here and replaces any price in the body. Three regions for 5 days
    // cost 10000 * 3 * 5 = 150000.
    ad["price_uzs"] = 10000 * static_cast<int64_t>(body["regions"].size()) * days;
    // Set after the copy of the body, so values the client sent under these names are overwritten.
    // An upload of a receipt moves the ad on to "pending_review", and an admin then approves or
    // rejects it; "ends_at" stays null until the approval.
    ad["status"] = "awaiting_payment";
    ad["has_receipt"] = false;
    ad["reject_reason"] = nullptr;
    ad["ends_at"] = nullptr;
    ad["owner_id"] = str(customer);
    ads_[id] = ad;
    return json(200, adJson(ad));
  }
  if (m == "GET" && is({"ads", "mine"})) {
    Json out = Json::array();
    for (const auto& [id, ad] : ads_) {
      // The owner sees their ads in every state, ended and rejected ones included, and with the
      // status left in.
      if (qstr(ad["owner_id"]) != customer) continue;
      out.push_back(adJson(ad));
    }
    return json(200, out);
  }
  if (s.size() >= 3 && s[1] == QLatin1String("ads")) {
    const auto it = ads_.find(s[2]);
    // An id that does not exist and an ad of another customer give the same 404, so the answer
    // does not tell the two apart.
    if (it == ads_.end() || qstr(it->second["owner_id"]) != customer) return json(404, detail("AD_NOT_FOUND"));
    if (m == "DELETE" && s.size() == 3) {
      ads_.erase(it);
      return Reply{204, {}};
    }
    if (m == "POST" && is({"ads", "*", "receipt"})) {
      const auto file = uploadedFile(request);
      if (!file) return json(422, validation("file"));
      // A second upload replaces the earlier receipt and puts the ad up for review again.
      adReceipts_[s[2]] = file->second;
      it->second["has_receipt"] = true;
      it->second["status"] = "pending_review";
      return json(200, adJson(it->second));
    }
  }

  // The public shops.
  if (m == "GET" && is({"market", "shops"})) {
    const QString region = request.queryValue(QStringLiteral("region")).value_or(QString());
    const QString q = request.queryValue(QStringLiteral("q")).value_or(QString());
    Json out = Json::array();
    for (const auto& [id, shop] : shops_) {
      // Shops that are awaiting payment, pending, rejected or closed stay out of this list, and
      // the route for a single shop answers 404 for them.
      if (shop["status"] != "approved" || qstr(shop["region"]) != region) continue;
      if (!q.isEmpty() && !qstr(shop["name"]).contains(q, Qt::CaseInsensitive)) continue;
      // The list leaves out products and owner, but shopJson() still adds the number of products.
      // The answer for a single shop, below, has all three.
      out.push_back(shopJson(shop, false, false));
    }
    return json(200, out);
  }
  if (m == "GET" && is({"market", "shops", "*"})) {
    const auto it = shops_.find(s[3]);
    if (it == shops_.end() || it->second["status"] != "approved") return json(404, detail("SHOP_NOT_FOUND"));
    return json(200, shopJson(it->second, true, true));
  }
  // Matched by prefix, because the handler itself looks at the rest of the path, such as the shop
  // id and the action.
  if (s.size() >= 4 && s[1] == QLatin1String("market") && s[2] == QLatin1String("me") && s[3] == QLatin1String("shops"))
    return myShopsRoute(request, customer);
  if (s.size() >= 5 && s[1] == QLatin1String("market") && s[2] == QLatin1String("me") &&
      s[3] == QLatin1String("products"))
    return productRoute(request, customer);

  // Media.
  if (m == "POST" && is({"media"})) {
    const auto file = uploadedFile(request);
    if (!file) return json(422, validation("file"));
    // In a multipart form the file's own type stands in the headers of its part, inside the body;
    // the request header says just that it is a form. Whatever is not marked as a video is
    // reported as an image.
    const QByteArray type = request.body.contains("Content-Type: video/") ? "video" : "image";
    return json(200, Json{{"type", type.toStdString()}, {"url", str(storeMedia(file->first, file->second))}});
  }
  return json(404, detail("NOT_FOUND"));
}

FakeVelqServer::Reply FakeVelqServer::myShopsRoute(const RecordedRequest& request, const QString& customer) {
  const auto& s = request.segments;
  const QByteArray& m = request.method;
  const Json body = request.json();
  // Four segments mean the collection of the customer's shops, five a single shop and six an
  // action on it.
  if (s.size() == 4) {
    if (m == "GET") return myShopsAnswer(customer);
    if (m == "POST") {
      if (!body.is_object() || body.value("name", "").empty()) return json(422, validation("name"));
      int owned = 0;
      for (const auto& [id, shop] : shops_) owned += qstr(shop["owner_id"]) == customer ? 1 : 0;
      // The count takes in shops of any status, closed and rejected ones too. A customer can thus
      // create three, and the fourth attempt gets 409.
      if (owned >= 3) return json(409, detail("SHOP_LIMIT_REACHED"));
      const QString id = QStringLiteral("s") + QString::number(nextId_++);
      Json shop = body;
      shop["id"] = str(id);
      // `owned` was counted before this shop, so 0 means the customer's first one: it is free and
      // goes straight to review. The second and the third cost 50000 and wait for a receipt.
      shop["status"] = owned == 0 ? "pending" : "awaiting_payment";
      shop["price_uzs"] = owned == 0 ? 0 : 50000;
      shop["reject_reason"] = nullptr;
      shop["has_receipt"] = false;
      shop["close_requested"] = false;
      shop["close_reason"] = nullptr;
      shop["owner_id"] = str(customer);
      shops_[id] = shop;
      return json(200, shopJson(shop, true, false));
    }
  }
  const auto it = shops_.find(s[4]);
  // As with ads, a shop of another customer is answered like one that does not exist.
  if (it == shops_.end() || qstr(it->second["owner_id"]) != customer) return json(404, detail("SHOP_NOT_FOUND"));
  // A reference into the map, so the changes below are stored at once and show up in later
  // requests.
  Json& shop = it->second;
  const QString shopId = s[4];
  // Empty when the path stops at the shop id, so that none of the actions below matches.
  const QString tail = s.size() > 5 ? s[5] : QString();
  if (s.size() == 5 && m == "GET") return json(200, shopJson(shop, true, false));
  if (s.size() == 5 && m == "PUT") {
    // Limits what an owner can edit; status, price and the receipt flag are not among the keys and
    // keep their values. A key that is left out is untouched, while one sent as null is stored as
    // null.
    for (const char* key : {"name", "description", "region", "phone", "telegram", "logo_url"}) {
      if (body.contains(key)) shop[key] = body[key];
    }
    return json(200, shopJson(shop, true, false));
  }
  if (tail == QLatin1String("stats") && m == "GET") {
    // All figures are worked out from scratch at each request: the products give stock and value,
    // the movements give sales. Nothing needs updating when either of them changes.
    int64_t products = 0, active = 0, units = 0, value = 0, revenue = 0, sold = 0;
    Json low = Json::array();
    for (const auto& [id, product] : products_) {
      if (qstr(product["shop_id"]) != shopId) continue;
      ++products;
      active += product["active"].get<bool>() ? 1 : 0;
      units += product["stock"].get<int64_t>();
      // The stock is valued at the present price, so 4 pieces at 500000 count as 2000000. Inactive
      // products are included in units and value.
      value += product["stock"].get<int64_t>() * product["price_uzs"].get<int64_t>();
      // Fewer than three pieces count as low, which includes products that are sold out.
      if (product["stock"].get<int64_t>() < 3)
        low.push_back(Json{{"title", product["title"]}, {"stock", product["stock"]}});
    }
    for (const Json& movement : movements_) {
      // Returns and corrections are skipped, so a returned item lowers neither the units sold nor
      // the revenue.
      if (qstr(movement["shop_id"]) != shopId || movement["kind"] != "sale") continue;
      // A sale is stored with a negative quantity, and the absolute value turns -3 back into 3
      // units sold.
      sold += std::abs(movement["quantity"].get<int64_t>());
      revenue += std::abs(movement["quantity"].get<int64_t>()) * movement["unit_price_uzs"].get<int64_t>();
    }
    // The movements are not filtered by date, so the 30-day fields carry the same sums as the
    // totals.
    return json(200, Json{{"products", products},
                          {"active_products", active},
                          {"stock_units", units},
                          {"stock_value_uzs", value},
                          {"revenue_total_uzs", revenue},
                          {"units_sold_total", sold},
                          {"revenue_30d_uzs", revenue},
                          {"units_sold_30d", sold},
                          {"low_stock", low}});
  }
  if (tail == QLatin1String("close-request")) {
    if (m == "POST") {
      // A request to close sets a flag and a reason but leaves the status alone, so an approved
      // shop stays public until an admin closes it. DELETE takes the request back.
      shop["close_requested"] = true;
      shop["close_reason"] = body.value("reason", Json());
      return json(200, shopJson(shop, true, false));
    }
    if (m == "DELETE") {
      shop["close_requested"] = false;
      shop["close_reason"] = nullptr;
      return json(200, shopJson(shop, true, false));
    }
  }
  if (tail == QLatin1String("receipt") && m == "POST") {
    const auto file = uploadedFile(request);
    if (!file) return json(422, validation("file"));
    shopReceipts_[shopId] = file->second;
    shop["has_receipt"] = true;
    // The paid shop joins the "pending" ones, the state that a first, free shop has from the
    // start.
    shop["status"] = "pending";
    return json(200, shopJson(shop, true, false));
  }
  if (tail == QLatin1String("products") && m == "POST") {
    // The price has to be a JSON integer, so "90000" in quotes is refused. The answer names
    // "title" whichever of the two tests failed.
    if (!body.is_object() || body.value("title", "").empty() || !body["price_uzs"].is_number_integer())
      return json(422, validation("title"));
    const QString id = QStringLiteral("p") + QString::number(nextId_++);
    Json product = body;
    product["id"] = str(id);
    // The client sends "initial_stock", which is stored as "stock". From here on the number
    // changes only through the stock route of the product.
    product["stock"] = integerOr(body, "initial_stock", 0);
    product.erase("initial_stock");
    product["shop_id"] = str(shopId);
    products_[id] = product;
    // An opening stock is booked as an incoming movement, so the history adds up to the stock. A
    // product that starts at 0 gets no entry.
    if (product["stock"].get<int64_t>() > 0) {
      movements_.push_back(Json{{"id", nextId_++},
                                {"product_title", product["title"]},
                                {"kind", "in"},
                                {"quantity", product["stock"]},
                                {"unit_price_uzs", 0},
                                {"note", ""},
                                {"created_at", str(nowText())},
                                {"shop_id", str(shopId)}});
    }
    return json(200, productJson(product));
  }
  if (tail == QLatin1String("stock") && m == "GET") {
    const auto before = request.queryValue(QStringLiteral("before_id"));
    Json out = Json::array();
    // Goes from the newest movement to the oldest and stops at the page size. "before_id" is
    // exclusive: with ids 10 to 14, before_id=12 continues with 11. This works because movements
    // are appended with ids from a rising counter, so the list must stay in that order.
    for (auto it2 = movements_.rbegin(); it2 != movements_.rend() && static_cast<int>(out.size()) < stockPage_; ++it2) {
      if (qstr((*it2)["shop_id"]) != shopId) continue;
      if (before && (*it2)["id"].get<int64_t>() >= before->toLongLong()) continue;
      Json entry = *it2;
      entry.erase("shop_id");
      out.push_back(entry);
    }
    return json(200, out);
  }
  return json(404, detail("NOT_FOUND"));
}

FakeVelqServer::Reply FakeVelqServer::productRoute(const RecordedRequest& request, const QString& customer) {
  const auto& s = request.segments;
  const QByteArray& m = request.method;
  const Json body = request.json();
  const auto it = products_.find(s[4]);
  if (it == products_.end()) return json(404, detail("PRODUCT_NOT_FOUND"));
  const auto shop = shops_.find(qstr(it->second["shop_id"]));
  // Ownership is found in two steps, from the product to its shop and from the shop to its owner.
  // A product of another customer looks like one that does not exist.
  if (shop == shops_.end() || qstr(shop->second["owner_id"]) != customer) return json(404, detail("PRODUCT_NOT_FOUND"));
  Json& product = it->second;
  if (s.size() == 5 && m == "PUT") {
    // The stock is missing from these keys on purpose of the bookkeeping: it changes through the
    // stock route, which writes a movement along with it.
    for (const char* key :
         {"title", "description", "category", "sku", "price_uzs", "old_price_uzs", "media", "active"}) {
      if (body.contains(key)) product[key] = body[key];
    }
    return json(200, productJson(product));
  }
  if (s.size() == 5 && m == "DELETE") {
    // The movements stay. They hold a copy of the title and the shop's id, so the history and the
    // sales figures outlive the product.
    products_.erase(it);
    return Reply{204, {}};
  }
  if (s.size() == 6 && s[5] == QLatin1String("stock") && m == "POST") {
    const int64_t quantity = integerOr(body, "quantity", 0);
    const int64_t direction = integerOr(body, "direction", 0);
    // The quantity is a positive count and the direction gives the sign. A missing direction reads
    // as 0 and is refused even for kinds that do not use it.
    if (quantity < 1 || (direction != 1 && direction != -1)) return json(422, validation("quantity"));
    // Goods received and returns add, a sale takes away; only a correction goes by the direction.
    const std::string kind = body.value("kind", "in");
    // With 7 in stock, a sale of 3 leaves 4 whatever the direction says, an adjustment of 3 with
    // direction -1 also leaves 4, and a return of 3 makes 10.
    const int64_t sign = kind == "sale" ? -1 : kind == "adjust" ? direction : 1;
    const int64_t stock = product["stock"].get<int64_t>() + sign * quantity;
    // Tested before anything is written, so a refused movement leaves both stock and history as
    // they were. Going down to exactly 0 is allowed.
    if (stock < 0) return json(409, detail("STOCK_NOT_ENOUGH"));
    product["stock"] = stock;
    // The quantity is stored with its sign, so the history can be summed. The title is copied, so
    // a later change of the product's name does not alter past entries.
    movements_.push_back(Json{{"id", nextId_++},
                              {"product_title", product["title"]},
                              {"kind", kind},
                              {"quantity", sign * quantity},
                              {"unit_price_uzs", integerOr(body, "unit_price_uzs", 0)},
                              {"note", body.value("note", "")},
                              {"created_at", str(nowText())},
                              {"shop_id", product["shop_id"]}});
    return json(200, productJson(product));
  }
  return json(404, detail("NOT_FOUND"));
}

FakeVelqServer::Reply FakeVelqServer::adminRoute(const RecordedRequest& request) {
  const auto& s = request.segments;
  const QByteArray& m = request.method;
  // A missing header is an empty optional, which differs from any key, so it gets the same 401 as
  // a wrong one.
  if (request.header("x-admin-key") != adminKey().toUtf8()) return json(401, detail("ADMIN_KEY_INVALID"));
  const Json body = request.json();
  if (s.size() == 3 && s[2] == QLatin1String("me") && m == "GET") return json(200, Json{{"name", "Moderator Aziza"}});
  if (s.size() == 3 && s[2] == QLatin1String("ads") && m == "GET") {
    const QString status = request.queryValue(QStringLiteral("status")).value_or(QString());
    Json out = Json::array();
    for (const auto& [id, ad] : ads_) {
      // The status has to be sent: without it the text is empty and matches none of the states an
      // ad goes through here.
      if (qstr(ad["status"]) != status) continue;
      out.push_back(adJson(ad));
    }
    return json(200, out);
  }
  if (s.size() >= 4 && s[2] == QLatin1String("ads")) {
    const auto it = ads_.find(s[3]);
    if (it == ads_.end()) return json(404, detail("AD_NOT_FOUND"));
    const QString action = s.size() > 4 ? s[4] : QString();
    if (m == "POST" && action == QLatin1String("approve")) {
      it->second["status"] = "approved";
      // The days bought begin at the approval, not at the order or the payment. An ad for 7 days
      // that is approved on 1 May ends on 8 May at the same time of day.
      it->second["ends_at"] =
          str(QDateTime::currentDateTimeUtc().addDays(it->second["days"].get<int64_t>()).toString(Qt::ISODate));
      return json(200, Json{{"ok", true}});
    }
    if (m == "POST" && action == QLatin1String("reject")) {
      it->second["status"] = "rejected";
      // The owner finds the reason in their own list of ads; a JSON object without one stores
      // null.
      it->second["reject_reason"] = body.value("reason", Json());
      return json(200, Json{{"ok", true}});
    }
    if (m == "GET" && action == QLatin1String("receipt")) {
      const auto receipt = adReceipts_.find(s[3]);
      if (receipt == adReceipts_.end()) return json(404, detail("RECEIPT_NOT_FOUND"));
      // Just the bytes of a receipt are kept, not the type sent with the upload, so the type of
      // the answer is fixed here.
      return Reply{200, receipt->second, "image/png"};
    }
  }
  if (s.size() == 3 && s[2] == QLatin1String("shops") && m == "GET") {
    const QString status = request.queryValue(QStringLiteral("status")).value_or(QString());
    Json out = Json::array();
    for (const auto& [id, shop] : shops_) {
      // "close_requested" is a flag beside the status, not a status of its own. An approved shop
      // whose owner wants to close it is therefore listed under "approved" as well as under this
      // filter.
      const bool matches = status == QLatin1String("close_requested") ? shop["close_requested"].get<bool>()
                                                                      : qstr(shop["status"]) == status;
      if (matches) out.push_back(shopJson(shop, false, true));
    }
    return json(200, out);
  }
  if (s.size() >= 4 && s[2] == QLatin1String("shops")) {
    const auto it = shops_.find(s[3]);
    if (it == shops_.end()) return json(404, detail("SHOP_NOT_FOUND"));
    Json& shop = it->second;
    const QString action = s.size() > 4 ? s[4] : QString();
    if (m == "POST" && action == QLatin1String("approve")) {
      shop["status"] = "approved";
      return json(200, Json{{"ok", true}});
    }
    if (m == "POST" && action == QLatin1String("reject")) {
      shop["status"] = "rejected";
      shop["reject_reason"] = body.value("reason", Json());
      return json(200, Json{{"ok", true}});
    }
    if (m == "POST" && action == QLatin1String("close")) {
      // The shop stays in the map and still counts towards its owner's limit, but it leaves the
      // public list because it is no longer approved. The reason for closing is kept.
      shop["status"] = "closed";
      shop["close_requested"] = false;
      return json(200, Json{{"ok", true}});
    }
    if (m == "POST" && action == QLatin1String("keep")) {
      // Turns the request down: flag and reason are cleared and the status is not touched, so an
      // approved shop simply goes on.
      shop["close_requested"] = false;
      shop["close_reason"] = nullptr;
      return json(200, Json{{"ok", true}});
    }
    if (m == "GET" && action == QLatin1String("receipt")) {
      const auto receipt = shopReceipts_.find(s[3]);
      if (receipt == shopReceipts_.end()) return json(404, detail("RECEIPT_NOT_FOUND"));
      return Reply{200, receipt->second, "image/jpeg"};
    }
  }
  if (s.size() == 3 && s[2] == QLatin1String("users") && m == "GET") {
    const QString q = request.queryValue(QStringLiteral("q")).value_or(QString());
    const int offset = request.queryValue(QStringLiteral("offset")).value_or(QStringLiteral("0")).toInt();
    std::vector<Json> matching;
    for (const auto& [id, customer] : customers_) {
      // A customer without a profile has an empty name. They appear in the list when nothing is
      // searched for, and no search text finds them.
      const QString name = customer.profile ? qstr((*customer.profile)["first_name"]) : QString();
      if (!q.isEmpty() && !name.contains(q, Qt::CaseInsensitive)) continue;
      matching.push_back(customerJson(customer));
    }
    // The total is taken before paging, so a client can tell that more pages follow. The page size
    // is the fixed kPageSize here, not one a test can set as for places and movies.
    return json(200, Json{{"total", matching.size()}, {"users", pageOf(matching, offset)}});
  }
  return json(404, detail("NOT_FOUND"));
}

// --- answers ---------------------------------------------------------------------------------

FakeVelqServer::Reply FakeVelqServer::json(int status, const Json& value) {
  return Reply{status, QByteArray::fromStdString(value.dump())};
}

// Takes the link to the shop out of a copy; the stored product needs it for the ownership check,
// the product count and the stats.
Json FakeVelqServer::productJson(const Json& product) const {
  Json out = product;
  out.erase("shop_id");
  return out;
}

// Builds the shop for the public, for its owner and for admins; the two flags decide what is
// added. The product count is there in each case and includes inactive products.
Json FakeVelqServer::shopJson(const Json& shop, bool withProducts, bool withOwner) const {
  Json out = shop;
  out.erase("owner_id");
  int64_t count = 0;
  Json products = Json::array();
  for (const auto& [id, product] : products_) {
    if (product["shop_id"] != shop["id"]) continue;
    ++count;
    products.push_back(productJson(product));
  }
  out["product_count"] = count;
  if (withProducts) out["products"] = products;
  if (withOwner) {
    const auto owner = customers_.find(qstr(shop["owner_id"]));
    // "owner" holds the profile, not the id. It is null when the owner has no profile or no
    // customer record, as with the seeded owner "nobody".
    out["owner"] = owner != customers_.end() && owner->second.profile ? *owner->second.profile : Json();
  }
  return out;
}

// Shops and ads are counted from their owner ids at each call, so the routes that add or delete
// them have no counter to keep up to date.
Json FakeVelqServer::customerJson(const Customer& customer) const {
  int64_t shops = 0, ads = 0;
  for (const auto& [id, shop] : shops_) shops += qstr(shop["owner_id"]) == customer.id ? 1 : 0;
  for (const auto& [id, ad] : ads_) ads += qstr(ad["owner_id"]) == customer.id ? 1 : 0;
  return Json{{"id", str(customer.id)},
              {"created_at", str(customer.createdAt)},
              {"platform", str(customer.platform)},
              {"profile", customer.profile ? *customer.profile : Json()},
              {"shops", shops},
              {"ads", ads}};
}

FakeVelqServer::Reply FakeVelqServer::myShopsAnswer(const QString& customer) const {
  Json shops = Json::array();
  int owned = 0;
  for (const auto& [id, shop] : shops_) {
    if (qstr(shop["owner_id"]) != customer) continue;
    ++owned;
    shops.push_back(shopJson(shop, false, false));
  }
  // Has to agree with the creation of a shop in myShopsRoute(): a customer with no shop is quoted
  // 0 for the next one, and a customer with one or more 50000.
  return json(200, Json{{"shops", shops}, {"free_limit", 1}, {"next_shop_price_uzs", owned < 1 ? 0 : 50000}});
}

// Finds the part named "file" in a multipart form and returns its file name and bytes. Another
// content type, a missing boundary or a form without such a part gives nullopt, which the upload
// routes answer with 422.
std::optional<std::pair<QString, QByteArray>> FakeVelqServer::uploadedFile(const RecordedRequest& request) const {
  const QByteArray type = request.header("content-type").value_or(QByteArray());
  const qsizetype at = type.indexOf("boundary=");
  if (!type.startsWith("multipart/form-data") || at < 0) return std::nullopt;
  // The boundary is taken to be the last thing in the header. For boundary="abc" the 9 skips the
  // name with its equals sign, and the next step removes both quotes, which leaves abc.
  QByteArray boundary = type.mid(at + 9);
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
  const QByteArray delimiter = "--" + boundary;
  qsizetype start = request.body.indexOf(delimiter);
  while (start >= 0) {
    start += delimiter.size();
    // Two dashes directly behind a delimiter mark the end of the form, so no further part follows.
    if (request.body.mid(start, 2) == "--") break;
    // The line break in front of a delimiter belongs to the delimiter and not to the file.
    // Searching for both together keeps two stray bytes off the end of the upload.
    const qsizetype next = request.body.indexOf(QByteArray("\r\n" + delimiter), start);
    if (next < 0) break;
    // `start` stands just behind the delimiter, so the 2 skips the line break that ends its line.
    // The part runs up to, but not including, the line break at `next`.
    const QByteArray part = request.body.mid(start + 2, next - start - 2);
    const qsizetype headerEnd = part.indexOf("\r\n\r\n");
    const QByteArray partHeaders = part.left(headerEnd);
    if (headerEnd >= 0 && partHeaders.contains("name=\"file\"")) {
      const qsizetype nameAt = partHeaders.indexOf("filename=\"");
      QString fileName;
      if (nameAt >= 0) {
        const qsizetype nameEnd = partHeaders.indexOf('"', nameAt + 10);
        // The 10 is the length of filename=" with its opening quote. A part without a file name
        // still counts and gets an empty one.
        fileName = QString::fromUtf8(partHeaders.mid(nameAt + 10, nameEnd - nameAt - 10));
      }
      return std::make_pair(fileName, part.mid(headerEnd + 4));
    }
    // `next` points at the line break, so two bytes on is the start of the delimiter, which is
    // where the loop expects `start` to be.
    start = next + 2;
  }
  return std::nullopt;
}

// The number in front keeps two uploads of the same name apart: "a.png" sent twice may become
// /media/12-a.png and /media/13-a.png.
QString FakeVelqServer::storeMedia(const QString& fileName, const QByteArray& bytes) {
  const QString url = QStringLiteral("/media/") + QString::number(nextId_++) + QLatin1Char('-') + fileName;
  media_[url] = bytes;
  return url;
}

// --- seed data -------------------------------------------------------------------------------

namespace {

// A small PNG of one colour with a lighter band, so that pictures can be told apart.
QByteArray picture(QRgb colour, int width = 64, int height = 40) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  const QColor light = QColor::fromRgb(colour).lighter(150);
  // The band reaches from a third of the height to the middle: rows 13 to 19 in a picture 40 high.
  for (int y = height / 3; y < height / 2; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, light.rgb());
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// The path depends on the name alone, so a test can know it in advance. Adding the same name again
// replaces both the bytes and the type.
QString FakeVelqServer::addMedia(const QString& name, const QByteArray& bytes, const QByteArray& contentType) {
  const QString path = QStringLiteral("/media/") + name;
  media_[path] = bytes;
  mediaTypes_[path] = contentType;
  return path;
}

void FakeVelqServer::addRunningAds(const QString& region, int count) {
  for (int i = 0; i < count; ++i) {
    // The ids are predictable, such as run-Toshkent-0, and a second call for the same region
    // writes over the ads of the first. The ads enter the map already approved, without passing
    // through the order and receipt routes.
    const QString id = QStringLiteral("run-") + region + QLatin1Char('-') + QString::number(i);
    // The factors give neighbouring banners different colours, and the remainders keep each
    // channel in range: the highest value is 239 for red, green and blue alike.
    const QString media = addMedia(QStringLiteral("run-%1-%2.png").arg(region).arg(i),
                                   picture(qRgb(40 + (i * 37) % 200, 80 + (i * 53) % 160, 120 + (i * 29) % 120)));
    ads_[id] = Json{{"id", str(id)},
                    {"title", "Banner " + std::to_string(i + 1)},
                    {"text", "Running ad"},
                    {"media_type", "image"},
                    {"media_url", str(media)},
                    {"link_url", "https://shop.example/" + std::to_string(i)},
                    {"regions", Json::array({str(region)})},
                    {"days", 7},
                    {"price_uzs", 70000},
                    {"status", "approved"},
                    {"has_receipt", true},
                    {"reject_reason", nullptr},
                    {"ends_at", "2030-01-01T00:00:00Z"},
                    {"owner_id", "nobody"}};
  }
}

void FakeVelqServer::seedCatalogue() {
  const QString logoA = addMedia(QStringLiteral("logo-bazaar.png"), picture(qRgb(0x2E, 0xAD, 0x5B), 48, 48));
  const QString logoB = addMedia(QStringLiteral("logo-tech.png"), picture(qRgb(0x3D, 0x8B, 0xFF), 48, 48));
  const QString logoC = addMedia(QStringLiteral("logo-silk.png"), picture(qRgb(0x8B, 0x6C, 0xFF), 48, 48));
  // The owner is a plain text and need not name a customer. "nobody" has no customer record, so
  // such a shop is public but on no customer's own list, while "demo" is a placeholder until
  // somebody signs up.
  auto shop = [&](const char* id, const char* name, const char* region, const char* status, const QString& logo,
                  const char* owner, const char* description) {
    shops_[QString::fromLatin1(id)] = Json{{"id", id},
                                           {"name", name},
                                           {"description", description},
                                           {"region", region},
                                           {"phone", "+998 90 123 45 67"},
                                           {"telegram", "velq_shop"},
                                           {"logo_url", str(logo)},
                                           {"status", status},
                                           {"reject_reason", nullptr},
                                           {"price_uzs", 0},
                                           {"has_receipt", false},
                                           {"close_requested", false},
                                           {"close_reason", nullptr},
                                           {"owner_id", owner}};
  };
  shop("shop-bazaar", "Chorsu Bazaar", "Toshkent", "approved", logoA, "nobody",
       "Dried fruit, nuts and spices from the old market");
  shop("shop-tech", "Tech Corner", "Toshkent", "approved", logoB, "nobody", "Phones, chargers and repairs");
  shop("shop-silk", "Margilan Silk", "Samarqand", "approved", logoC, "nobody", "Hand-woven atlas and adras");
  shop("shop-mine", "Anvar's Honey — mountain honey from Chimgan, straight from the apiary", "Toshkent", "approved",
       addMedia(QStringLiteral("logo-honey.png"), picture(qRgb(0xF5, 0xA6, 0x23), 48, 48)), "demo", "Honey");
  // The same owner's second shop has no logo and has not been paid for, so it shows in the owner's
  // list and not in the public one.
  shop("shop-mine-2", "Anvar Crafts", "Samarqand", "awaiting_payment", QString(), "demo", "Wood carving");
  // `old` is a JSON value, so that a product without an earlier price can pass null where the
  // others pass a number.
  auto product = [&](const char* id, const char* shopId, const char* title, int64_t price, Json old, int64_t stock,
                     QRgb colour) {
    const QString media = addMedia(QString::fromLatin1(id) + QStringLiteral(".png"), picture(colour, 96, 96));
    products_[QString::fromLatin1(id)] = Json{{"id", id},
                                              {"shop_id", shopId},
                                              {"title", title},
                                              {"description", "Fresh, packed on the day of the order."},
                                              {"price_uzs", price},
                                              {"old_price_uzs", std::move(old)},
                                              {"active", true},
                                              {"category", "food"},
                                              {"sku", std::string("SKU-") + id},
                                              {"media", Json::array({Json{{"type", "image"}, {"url", str(media)}}})},
                                              {"stock", stock}};
  };
  product("p-apricot", "shop-bazaar", "Dried apricots, 1 kg", 90000, 100000, 40, qRgb(0xFF, 0x8A, 0x3D));
  product("p-almond", "shop-bazaar", "Almonds", 120000, nullptr, 12, qRgb(0xC0, 0x8B, 0x5C));
  product("p-cable", "shop-tech", "USB-C cable", 45000, nullptr, 0, qRgb(0x30, 0x30, 0x30));
  product("p-honey", "shop-mine", "Mountain honey, 0.5 kg", 1250000, 1500000, 7, qRgb(0xF5, 0xA6, 0x23));

  // All but an ad awaiting payment are marked as having a receipt. No receipt picture is stored
  // with them, though, so the admin route for it gives 404 for these ads until one is uploaded.
  auto ad = [&](const char* id, const char* title, const char* text, const char* type, const QString& media,
                const char* link, const char* status, Json endsAt, const char* owner) {
    ads_[QString::fromLatin1(id)] = Json{{"id", id},
                                         {"title", title},
                                         {"text", text},
                                         {"media_type", type},
                                         {"media_url", str(media)},
                                         {"link_url", link},
                                         {"regions", Json::array({"Toshkent"})},
                                         {"days", 7},
                                         {"price_uzs", 70000},
                                         {"status", status},
                                         {"has_receipt", std::string(status) != "awaiting_payment"},
                                         {"reject_reason", nullptr},
                                         {"ends_at", std::move(endsAt)},
                                         {"owner_id", owner}};
  };
  const QString bazaarBanner = addMedia(QStringLiteral("banner-bazaar.png"), picture(qRgb(0x1F, 0x6F, 0x50), 440, 200));
  const QString techBanner = addMedia(QStringLiteral("banner-tech.png"), picture(qRgb(0x1F, 0x2A, 0x44), 440, 200));
  // The ad that seed() creates points at this path, which gives 404 until this call. The bytes are
  // PNG whatever the name says, and the type passed here agrees with the bytes.
  addMedia(QStringLiteral("plov.jpg"), picture(qRgb(0xB0, 0x5A, 0x2A), 440, 200), "image/png");
  ad("ad-bazaar", "Chorsu Bazaar delivers", "Dried fruit and spices at your door within two hours, all over Tashkent",
     "image", bazaarBanner, "https://bazaar.example", "approved", "2030-01-01T00:00:00Z", "nobody");
  // The link is not a web address. The server passes it on unchanged, so it is up to the client to
  // decide what to do with it.
  ad("ad-tech", "Tech Corner: phone repairs in one hour", "", "image", techBanner, "javascript:alert(1)", "approved",
     "2030-01-01T00:00:00Z", "nobody");
  // No bytes are stored under this path here, so a request for the clip gets 404 unless a test
  // adds them.
  ad("ad-clip", "Silk week", "Atlas and adras from Margilan", "video", QStringLiteral("/media/silk.mp4"), "",
     "approved", "2030-01-01T00:00:00Z", "nobody");
  ad("ad-mine-paid", "Anvar's Honey", "Mountain honey", "image", bazaarBanner, "https://honey.example", "approved",
     "2030-01-01T00:00:00Z", "demo");
  ad("ad-mine-review", "Honey tasting on Saturday", "", "video", QStringLiteral("https://youtu.be/dQw4w9WgXcQ"), "",
     "pending_review", nullptr, "demo");
  // Approved, but with an end in the past: the active list leaves it out while the owner still
  // sees it.
  ad("ad-mine-ended", "Spring sale", "", "image", techBanner, "", "approved", "2024-03-01T00:00:00Z", "demo");
  // From now on the next sign-up through the API gets the "demo" shops and ads. addCustomer() does
  // not look at the flag, so a customer made that way does not receive them.
  demoOwnerWaiting_ = true;
}

void FakeVelqServer::addProducts(const QString& shopId, int count) {
  // The three tables run in parallel and are indexed by `i % 6` below, so they must keep the same
  // length, and a change of that length must reach the 6 in both loops.
  static const char* const categories[] = {"food", "electronics", "clothes", "home", "beauty", "books"};
  static const char* const titles[] = {"Dried apricots", "Phone charger", "Cotton shirt",
                                       "Tea pot",        "Rose water",    "Poetry book"};
  static const QRgb colours[] = {qRgb(0xFF, 0x8A, 0x3D), qRgb(0x3D, 0x8B, 0xFF), qRgb(0x8B, 0x6C, 0xFF),
                                 qRgb(0x2E, 0xAD, 0x5B), qRgb(0xE5, 0x39, 0x35), qRgb(0x6D, 0x4C, 0x41)};
  std::vector<QString> pictures;
  // Products of one kind share a cover, so six pictures are drawn however large `count` is.
  for (int i = 0; i < 6; ++i) {
    pictures.push_back(addMedia(shopId + QStringLiteral("-cover-%1.png").arg(i), picture(colours[i], 240, 240)));
  }
  for (int i = 1; i <= count; ++i) {
    const int kind = i % 6;
    // Padded to five digits, so that sorting by id gives the order of the numbers; without that,
    // p10 would come before p2. Number 12 of shop-tech is shop-tech-p00012.
    const QString id = shopId + QStringLiteral("-p%1").arg(i, 5, 10, QLatin1Char('0'));
    Json media = Json::array();
    // Every eleventh product has a video ahead of its picture, so the first entry in "media" is
    // not an image for all of them.
    if (i % 11 == 0) media.push_back(Json{{"type", "video"}, {"url", "/media/clip.mp4"}});
    media.push_back(Json{{"type", "image"}, {"url", str(pictures[kind])}});
    // Prices rise in steps of 12500 from 15000 to 502500 and repeat after 40 products. Number 3
    // costs 52500.
    const int64_t price = 15000 + int64_t(i % 40) * 12500;
    // Every fifth product has an earlier price a quarter higher: number 5 costs 77500 and used to
    // cost 96875. Every seventh is sold out, and the others have between 1 and 30 pieces.
    products_[id] = Json{{"id", str(id)},
                         {"shop_id", str(shopId)},
                         {"title", std::string(titles[kind]) + ", no. " + std::to_string(i)},
                         {"description", "Packed on the day of the order."},
                         {"price_uzs", price},
                         {"old_price_uzs", i % 5 == 0 ? Json(price + price / 4) : Json()},
                         {"active", true},
                         {"category", categories[kind]},
                         {"sku", "SKU-" + str(id)},
                         {"media", std::move(media)},
                         {"stock", i % 7 == 0 ? 0 : i % 30 + 1}};
  }
}

// --- moderation ------------------------------------------------------------------------------

void FakeVelqServer::seedModeration() {
  // A JSON null becomes an unset profile, not a stored null, because the code elsewhere tests
  // whether the optional has a value.
  auto customer = [&](const char* id, const char* created, const char* platform, Json profile) {
    customers_[QString::fromLatin1(id)] =
        Customer{QString::fromLatin1(id), QString::fromLatin1(created), QString::fromLatin1(platform),
                 profile.is_null() ? std::nullopt : std::optional<Json>(std::move(profile))};
  };
  customer(
      "m-dilnoza", "2026-03-14T09:30:00Z", "android",
      Json{{"first_name", "Dilnoza"}, {"last_name", "Rahimova"}, {"username", "dilnoza_r"}, {"phone", "998901112233"}});
  customer("m-bekzod", "2026-05-02T18:05:00Z", "ios",
           Json{{"first_name", "Bekzod"}, {"last_name", "Tursunov"}, {"username", ""}, {"phone", "998935554433"}});
  // A profile with an empty first name is a different case from no profile at all, which the next
  // customer has. The name search finds neither of them.
  customer("m-nameless", "2026-07-21T12:00:00Z", "android",
           Json{{"first_name", ""}, {"last_name", ""}, {"username", "quiet_one"}, {"phone", ""}});
  customer("m-anonymous", "2026-11-30T07:45:00Z", "", Json());

  auto shop = [&](const char* id, const char* name, const char* region, const char* status, bool closeRequested,
                  Json closeReason, int64_t price, bool hasReceipt, const char* owner, const char* description,
                  const char* telegram) {
    const QString logo =
        addMedia(QString::fromLatin1(id) + QStringLiteral(".png"), picture(qRgb(0x4A, 0x90, 0xA0), 52, 52));
    shops_[QString::fromLatin1(id)] = Json{{"id", id},
                                           {"name", name},
                                           {"description", description},
                                           {"region", region},
                                           {"phone", "+998 90 700 10 20"},
                                           {"telegram", telegram},
                                           {"logo_url", str(logo)},
                                           {"status", status},
                                           {"reject_reason", nullptr},
                                           {"price_uzs", price},
                                           {"has_receipt", hasReceipt},
                                           {"close_requested", closeRequested},
                                           {"close_reason", std::move(closeReason)},
                                           {"owner_id", owner}};
    // Flag and picture go together; with the flag alone, an admin would be told of a receipt that
    // the receipt route answers with 404.
    if (hasReceipt) shopReceipts_[QString::fromLatin1(id)] = picture(qRgb(0xF2, 0xF2, 0xF2), 300, 480);
  };
  shop("mod-shop-flowers", "Gulbahor Flowers", "Toshkent", "pending", false, nullptr, 50000, true, "m-dilnoza",
       "Fresh bouquets every morning, delivered across Tashkent within three hours of the order, with a card of your "
       "own words.",
       "gulbahor");
  // A price of 0 without a receipt is what a customer's first shop looks like while it waits for
  // review. The flower shop above has the price and the receipt of a later, paid one.
  shop("mod-shop-books", "Kitob Dunyosi", "Samarqand", "pending", false, nullptr, 0, false, "m-nameless", "", "");
  // Approved with a request to close, so the admin list shows it under both filters and the public
  // still sees it.
  shop("mod-shop-shoes", "Step Shoes", "Toshkent", "approved", true, "We are moving to another city", 0, false,
       "m-bekzod", "Shoes for the whole family", "stepshoes");
  // A request to close may come without a reason, which is then null.
  shop("mod-shop-quiet", "Old Town Crafts", "Buxoro", "approved", true, nullptr, 0, false, "m-anonymous",
       "Copper and ceramics", "");

  auto ad = [&](const char* id, const char* title, const char* text, const char* link, Json regions, int64_t days,
                int64_t price, QRgb colour, const char* owner) {
    const QString media = addMedia(QString::fromLatin1(id) + QStringLiteral(".png"), picture(colour, 440, 200));
    ads_[QString::fromLatin1(id)] = Json{{"id", id},
                                         {"title", title},
                                         {"text", text},
                                         {"media_type", "image"},
                                         {"media_url", str(media)},
                                         {"link_url", link},
                                         {"regions", std::move(regions)},
                                         {"days", days},
                                         {"price_uzs", price},
                                         {"status", "pending_review"},
                                         {"has_receipt", true},
                                         {"reject_reason", nullptr},
                                         {"ends_at", nullptr},
                                         {"owner_id", owner}};
    // These ads wait for review after payment, so each has a receipt that the admin route can
    // return.
    adReceipts_[QString::fromLatin1(id)] = picture(qRgb(0xFA, 0xFA, 0xF0), 320, 520);
  };
  // The prices are written by hand but follow the rule of the ads route: two regions for 14 days
  // at 10000 make 280000, and one region for 3 days, below, makes 30000.
  ad("mod-ad-flowers", "Gulbahor: bouquets in three hours", "Order before noon, get them by three",
     "https://gulbahor.example", Json::array({"Toshkent", "Samarqand"}), 14, 280000, qRgb(0xC2, 0x3B, 0x6E),
     "m-dilnoza");
  ad("mod-ad-shoes", "Step Shoes winter sale", "", "", Json::array({"Toshkent"}), 3, 30000, qRgb(0x33, 0x4E, 0x7A),
     "m-bekzod");
}

void FakeVelqServer::addPendingAds(int count) {
  // One banner and one receipt serve the whole queue, so a large `count` adds records but no
  // further drawing.
  const QString media = addMedia(QStringLiteral("queue-ad.png"), picture(qRgb(0x2B, 0x6C, 0x8F), 440, 200));
  const QByteArray receipt = picture(qRgb(0xFA, 0xFA, 0xF0), 320, 520);
  for (int i = 0; i < count; ++i) {
    const QString id = QStringLiteral("queue-%1").arg(i, 5, 10, QLatin1Char('0'));
    // The days run from 1 to 30, and the price follows at 10000 a day: for i = 31 that is 2 days
    // and 20000. Ads with an odd i have an empty link.
    ads_[id] = Json{{"id", str(id)},
                    {"title", "Queued banner " + std::to_string(i + 1)},
                    {"text", "Waiting for review"},
                    {"media_type", "image"},
                    {"media_url", str(media)},
                    {"link_url", i % 2 == 0 ? "https://queue.example/" + std::to_string(i) : std::string()},
                    {"regions", Json::array({"Toshkent"})},
                    {"days", 1 + i % 30},
                    {"price_uzs", 10000 * (1 + i % 30)},
                    {"status", "pending_review"},
                    {"has_receipt", true},
                    {"reject_reason", nullptr},
                    {"ends_at", nullptr},
                    {"owner_id", "nobody"}};
    adReceipts_[id] = receipt;
  }
}

void FakeVelqServer::seed() {
  auto place = [](const char* id, const char* category, const char* district, const char* name) {
    Json out{{"id", id},
             {"category", category},
             {"region", "Toshkent"},
             {"name", name},
             {"phones", Json::array({"+998 71 200 00 00"})},
             {"is_24h", false},
             {"verified", true},
             {"latitude", 41.3111},
             {"longitude", 69},
             {"source", "osm"}};
    // The key is left out when there is no district, not set to null; the place routes read it
    // with a default for that reason.
    if (district) out["district"] = district;
    return out;
  };
  // The summary for Toshkent counts three pharmacies, one bank and one cafe. Narrowed to Chilonzor
  // it is one of each, as pl2 lies elsewhere and pl4 has no district.
  places_ = {place("pl1", "pharmacy", "Chilonzor", "Dori Darmon"), place("pl2", "pharmacy", "Yunusobod", "Shifo"),
             place("pl3", "bank", "Chilonzor", "Ipoteka"), place("pl4", "pharmacy", nullptr, "Night Pharmacy"),
             place("pl5", "cafe", "Chilonzor", "Rayhon")};
  // A region without districts keeps an empty list, so the field is there for every region.
  placeRegions_ = Json::array({Json{{"name", "Toshkent"}, {"districts", Json::array({"Chilonzor", "Yunusobod"})}},
                               Json{{"name", "Samarqand"}, {"districts", Json::array()}}});
  auto movie = [](const char* id, const char* kind, const char* title, Json categories, Json poster) {
    return Json{{"id", id},
                {"kind", kind},
                {"title", title},
                {"description", ""},
                {"year", 2024},
                {"categories", std::move(categories)},
                {"country", "UZ"},
                {"language", "uz"},
                {"poster_url", std::move(poster)},
                {"videos", Json::array({Json{{"id", std::string(id) + "-v1"},
                                             {"season", 1},
                                             {"episode", 1},
                                             {"name", "Part 1"},
                                             {"duration_seconds", 5400},
                                             {"height", 720},
                                             {"size_bytes", 1000000},
                                             {"channel", "velq_movies"},
                                             {"message_id", 512}}})}};
  };
  // The three posters take the forms a client has to handle: a path on the server, a full address
  // elsewhere, and null.
  movies_ = {movie("m1", "movie", "Sunrise", Json::array({"drama"}), "/media/m1.jpg"),
             movie("m2", "series", "Caravan", Json::array({"drama", "history"}), "https://cdn.example/m2.jpg"),
             movie("m3", "movie", "Night Train", Json::array({"thriller"}), nullptr)};
  // The one ad of the default data. It runs in Toshkent and, as "nobody" has no customer record,
  // it is on no customer's own list.
  ads_["ad-live"] = Json{{"id", "ad-live"},
                         {"title", "Plov Centre"},
                         {"text", "Fresh every day"},
                         {"media_type", "image"},
                         {"media_url", "/media/plov.jpg"},
                         {"link_url", "https://plov.example"},
                         {"regions", Json::array({"Toshkent"})},
                         {"days", 7},
                         {"price_uzs", 70000},
                         {"status", "approved"},
                         {"has_receipt", true},
                         {"reject_reason", nullptr},
                         {"ends_at", "2030-01-01T00:00:00Z"},
                         {"owner_id", "nobody"}};
}

// Replaces all places and regions, those of the default data included. The page size stays in
// force for later requests until the next call.
void FakeVelqServer::setPlaces(std::vector<Json> places, Json regions, int pageSize) {
  places_ = std::move(places);
  placeRegions_ = std::move(regions);
  placesPage_ = pageSize;
}

void FakeVelqServer::seedPlaces() {
  struct Seed {
    const char* category;
    const char* region;
    const char* district;  // none: the whole region
    const char* name;
    const char* subcategory;
    const char* address;
    const char* phone;
    bool allDay;
    // Stored as "seed_distance_m". The places route sends it as "distance_m" when a position is
    // given and removes it from the answer otherwise.
    int metres;
  };
  static const Seed seeds[] = {
      {"taxi", "Toshkent", "Chilonzor", "Yandex Go Chilonzor", "Taksi xizmati", "Bunyodkor ko'chasi 12",
       "+998 71 200 11 22", true, 850},
      {"taxi", "Toshkent", "Yunusobod", "MyTaxi", "", "Amir Temur shoh ko'chasi 108", "+998 78 113 00 00", true, 2300},
      {"taxi", "Toshkent", nullptr, "Millennium Taxi", "Biznes klass", "", "+998 71 202 02 02", true, 4100},
      {"taxi", "Samarqand", "Markaz", "Samarqand Taksi", "", "Registon ko'chasi 3", "+998 66 233 33 33", true, 600},
      {"pharmacy", "Toshkent", "Chilonzor", "Dori-Darmon №14", "Dorixona", "Qatortol ko'chasi 45", "+998 71 276 14 14",
       true, 420},
      {"pharmacy", "Toshkent", "Yunusobod", "Oxy Med", "", "Yunusobod 4-mavze, 17-uy", "(71) 209-45-45", false, 1900},
      {"pharmacy", "Toshkent", "Mirobod", "Grand Pharm", "Dorixona", "Shahrisabz ko'chasi 5", "+998 71 233 50 50",
       false, 3200},
      {"pharmacy", "Toshkent", "Shayxontohur", "Arzon Apteka", "", "Navoiy ko'chasi 30", "", false, 5600},
      {"pharmacy", "Samarqand", "Markaz", "Shifo Farm", "", "Dagbitskaya ko'chasi 21", "+998 66 210 44 44", true, 900},
      {"hotel", "Toshkent", "Mirobod", "Hyatt Regency Tashkent", "5 yulduzli mehmonxona", "Navoiy shoh ko'chasi 1A",
       "+998 71 207 12 34", true, 2800},
      {"hotel", "Toshkent", "Yunusobod", "City Palace", "", "Amir Temur ko'chasi 15", "+998 71 238 30 00", true, 3500},
      {"hotel", "Samarqand", "Markaz", "Registan Plaza", "Mehmonxona", "Shohruh ko'chasi 53", "+998 66 233 39 00", true,
       1200},
      {"doctor", "Toshkent", "Chilonzor", "Akfa Medline", "Klinika", "Kichik halqa yo'li 5", "+998 78 113 33 33", true,
       1500},
      {"doctor", "Toshkent", "Yunusobod", "Shox Med Center", "Stomatologiya", "Bog'ishamol ko'chasi 223",
       "+998 71 207 77 77", false, 2100},
      {"doctor", "Toshkent", "Mirobod", "Medion Family Hospital", "", "Nukus ko'chasi 24", "+998 71 140 11 11", false,
       3900},
      {"doctor", "Samarqand", "Markaz", "Samarqand viloyat shifoxonasi", "", "Amir Temur ko'chasi 58",
       "+998 66 233 12 12", true, 700},
      {"car_service", "Toshkent", "Chilonzor", "Avto Usta", "Avtoservis", "Bunyodkor shoh ko'chasi 60",
       "+998 90 123 45 67", false, 1100},
      {"car_service", "Toshkent", "Shayxontohur", "Shina Markazi", "Vulkanizatsiya", "Farobiy ko'chasi 8",
       "+998 93 555 12 12", true, 4800},
      {"car_service", "Toshkent", "Yunusobod", "GM Servis Yunusobod", "", "Bodomzor yo'li 1", "+998 71 235 00 00",
       false, 2600},
      {"bank", "Toshkent", "Mirobod", "Kapitalbank", "Bank filiali", "Sayilgoh ko'chasi 7", "+998 71 200 15 15", false,
       3000},
      {"bank", "Toshkent", "Chilonzor", "Ipoteka Bank Chilonzor", "", "Muqimiy ko'chasi 2", "+998 71 200 07 77", false,
       700},
      {"bank", "Toshkent", "Yunusobod", "Hamkorbank bankomati", "Bankomat", "Yunusobod 19-mavze", "", true, 1600},
      {"bank", "Samarqand", "Markaz", "Asaka Bank", "", "Mirzo Ulug'bek ko'chasi 33", "+998 66 233 05 05", false, 1000},
      {"travel", "Toshkent", "Shayxontohur", "Chorsu bozori", "Bozor", "Chorsu maydoni", "", false, 5200},
      {"travel", "Toshkent", "Mirobod", "Amir Temur xiyoboni", "Diqqatga sazovor joy", "Amir Temur xiyoboni", "", true,
       2500},
      {"travel", "Samarqand", "Markaz", "Registon maydoni", "Tarixiy obida", "Registon ko'chasi", "", true, 300},
      {"travel", "Samarqand", "Markaz", "Shohi Zinda", "", "Shohi Zinda ko'chasi", "+998 66 235 38 26", false, 1700},
      {"food", "Toshkent", "Yunusobod", "Besh Qozon", "Osh markazi", "Iftixor ko'chasi 1", "+998 71 200 20 20", false,
       2900},
      {"food", "Toshkent", "Chilonzor", "Rayhon", "Milliy taomlar", "Chilonzor 9-mavze", "+998 71 273 00 73", false,
       600},
      {"food", "Toshkent", "Mirobod", "Caravan", "Restoran", "Abdulla Qahhor ko'chasi 22", "+998 71 255 59 59", false,
       3100},
      {"food", "Toshkent", "Shayxontohur", "Lagmon House", "", "Beruniy ko'chasi 40", "", true, 6300},
      {"food", "Samarqand", "Markaz", "Platan", "Restoran", "Pushkin ko'chasi 8", "+998 66 233 80 49", false, 1300},
  };
  std::vector<Json> places;
  int n = 0;
  for (const Seed& seed : seeds) {
    // Counts from 1 and drives the id and the patterns below. A row inserted in the middle would
    // shift both for the rows after it, so an added row disturbs least at the end.
    ++n;
    Json place{{"id", "hub-" + std::to_string(n)},
               {"category", seed.category},
               {"region", seed.region},
               {"name", seed.name},
               {"subcategory", seed.subcategory},
               {"address", seed.address},
               {"is_24h", seed.allDay},
               {"verified", n % 3 == 0},
               {"source", n % 2 == 0 ? "osm" : "velq"},
               {"seed_distance_m", seed.metres}};
    // An empty text starts with its closing zero byte, so the test is false for it and the place
    // gets an empty list instead of a list with one empty number.
    place["phones"] = seed.phone[0] ? Json::array({seed.phone}) : Json::array();
    if (seed.district) place["district"] = seed.district;
    // Places 1, 5, 9 and so on have no coordinates, so a client meets places that it cannot put on
    // a map.
    if (n % 4 != 1) {
      place["latitude"] = 41.2995 + 0.001 * n;
      place["longitude"] = 69.2401 + 0.0015 * n;
    }
    // The optional fields depend on different divisors of the number, so they occur in varied
    // combinations. Number 12, for example, has a website and a bot name but neither a landmark
    // nor a description.
    if (n % 5 == 0) place["landmark"] = "Metro bekati yonida";
    // Hours in figures go to places that close at some time. Those open all day get a phrase in
    // words at most.
    if (!seed.allDay && n % 2 == 0) place["working_hours"] = "09:00–21:00";
    if (seed.allDay && n % 3 == 0) place["working_hours"] = "Har kuni";
    if (n % 6 == 0) place["website"] = "https://example.uz/place/" + std::to_string(n);
    if (n % 7 == 0) place["instagram"] = "place_" + std::to_string(n);
    if (n % 4 == 0) place["telegram"] = "place_bot_" + std::to_string(n);
    if (n % 3 == 1) {
      place["description"] = "Har kuni xizmat ko'rsatamiz. Oldindan qo'ng'iroq qilib band qilishingiz mumkin.";
    }
    // Gives one place a second number, so that a list longer than one occurs. The row already has
    // a first number of its own.
    if (n == 5) place["phones"].push_back("+998 90 976 14 14");
    places.push_back(place);
  }
  // Out of the server's order, so the distances of nearest mode come back sorted.
  std::stable_sort(places.begin(), places.end(), [](const Json& a, const Json& b) {
    return a["name"].get<std::string>() < b["name"].get<std::string>();
  });
  // Some districts, such as Olmazor, and the whole region Buxoro have no places, so choosing them
  // gives an empty list.
  Json regions = Json::array({Json{{"name", "Toshkent"},
                                   {"districts", Json::array({"Chilonzor", "Yunusobod", "Mirobod", "Shayxontohur",
                                                              "Yakkasaroy", "Olmazor", "Sergeli"})}},
                              Json{{"name", "Samarqand"}, {"districts", Json::array({"Markaz", "Siyob"})}},
                              Json{{"name", "Buxoro"}, {"districts", Json::array({"Markaz"})}}});
  // Toshkent alone has more than 8 places, so its unfiltered list takes several pages.
  setPlaces(std::move(places), std::move(regions), 8);
}

// --- the owner's shop ------------------------------------------------------------------------

void FakeVelqServer::seedOwnerShop() {
  // The products and movements belong to "shop-mine", which seedCatalogue() creates, so that has
  // to run first; otherwise they would point to a shop that does not exist.
  auto product = [&](const char* id, const char* title, int64_t price, Json old, int64_t stock, bool active,
                     Json media) {
    products_[QString::fromLatin1(id)] = Json{{"id", id},
                                              {"shop_id", "shop-mine"},
                                              {"title", title},
                                              {"description", "From the apiary in Chimgan."},
                                              {"price_uzs", price},
                                              {"old_price_uzs", std::move(old)},
                                              {"active", active},
                                              {"category", "food"},
                                              {"sku", std::string("HNY-") + id},
                                              {"media", std::move(media)},
                                              {"stock", stock}};
  };
  // Stores the picture as a side effect and returns the media entry that points to it.
  auto image = [&](const char* name, QRgb colour) {
    return Json{{"type", "image"}, {"url", str(addMedia(QString::fromLatin1(name), picture(colour, 96, 96)))}};
  };
  // The stock of 0 here and the 2 of the next product are below the limit of 3 in the stats, so
  // both turn up under "low_stock".
  product("p-honey-1kg", "Mountain honey, 1 kg — the large jar for the whole family", 2200000, nullptr, 0, true,
          Json::array({image("honey-1kg.png", qRgb(0xE0, 0x8E, 0x0B))}));
  product("p-comb", "Honeycomb", 350000, 400000, 2, true, Json::array({image("comb.png", qRgb(0xF2, 0xC1, 0x4E))}));
  // An inactive product counts among the shop's products but not among the active ones, while its
  // 25 pieces still go into the stock figures.
  product("p-pollen", "Bee pollen", 180000, nullptr, 25, false,
          Json::array({image("pollen.png", qRgb(0xD9, 0xA4, 0x41))}));
  product("p-tour", "Apiary tour", 150000, nullptr, 12, true,
          Json::array({Json{{"type", "video"}, {"url", "https://youtu.be/dQw4w9WgXcQ"}},
                       image("tour.png", qRgb(0x6B, 0x8E, 0x23))}));
  // Has no media at all, so a client has no cover to show for it.
  product("p-gift", "Gift box", 500000, nullptr, 4, true, Json::array());
  // Writes to the history without touching any stock, so the rows have to add up to the seeded
  // numbers by hand: 20 - 3 + 1 - 11 leaves 7 jars of the 0.5 kg honey, and 5 - 3 leaves 2
  // honeycombs.
  auto move = [&](const char* title, const char* kind, int64_t quantity, int64_t price, const char* note, int daysAgo) {
    movements_.push_back(
        Json{{"id", nextId_++},
             {"product_title", title},
             {"kind", kind},
             {"quantity", quantity},
             {"unit_price_uzs", price},
             {"note", note},
             {"created_at",
              str(QDateTime::currentDateTimeUtc().addDays(-daysAgo).addSecs(-3600 * daysAgo).toString(Qt::ISODate))},
             {"shop_id", "shop-mine"}});
  };
  // The oldest comes first, because ids rise with each call and the stock route reads the list
  // from its end. The last argument sets days and as many hours, so 6 means six days and six hours
  // ago.
  move("Mountain honey, 0.5 kg", "in", 20, 0, "Spring harvest", 6);
  move("Honeycomb", "in", 5, 0, "", 5);
  // The two sales make 6 units and 3 * 1250000 + 3 * 350000 = 4800000 of revenue in the stats.
  move("Mountain honey, 0.5 kg", "sale", -3, 1250000, "Chorsu stall", 4);
  move("Honeycomb", "sale", -3, 350000, "", 3);
  move("Mountain honey, 0.5 kg", "return", 1, 1250000, "Jar cracked in delivery", 2);
  move("Mountain honey, 0.5 kg", "adjust", -11, 0, "Stock count", 1);
  // The six movements seeded here fit on one page of this size.
  stockPage_ = 100;
  auto second = shops_.find(QStringLiteral("shop-mine-2"));
  // seedCatalogue() writes the price 0 for its shops, but this unpaid second shop should show what
  // a further shop costs. Without the catalogue the lookup finds nothing and the step is skipped.
  if (second != shops_.end()) second->second["price_uzs"] = 50000;
}

// --- the movie catalogue --------------------------------------------------------------------

void FakeVelqServer::setMovies(std::vector<Json> movies, int pageSize, std::optional<int> reportedTotal) {
  // Replaces the whole catalogue and both settings. An empty `reportedTotal` also clears one set
  // earlier, so the route reports the real number of matches again.
  movies_ = std::move(movies);
  moviesPage_ = pageSize;
  moviesTotal_ = reportedTotal;
}

void FakeVelqServer::seedMovies() {
  struct Seed {
    const char* id;
    const char* kind;
    const char* title;
    int year;  // 0: none
    std::vector<const char*> categories;
    QRgb poster;  // 0: none
    const char* country;
    const char* description;
  };
  static const std::vector<Seed> seeds = {
      {"mv-sunrise",
       "movie",
       "Sunrise over Chimgan",
       2023,
       {"drama", "family"},
       qRgb(0xE0, 0x7A, 0x1F),
       "UZ",
       "A shepherd's daughter returns to the mountain village she left as a child.\nShot in the Tashkent region."},
      {"mv-caravan",
       "series",
       "Caravan Road",
       2022,
       {"history", "adventure"},
       qRgb(0x8B, 0x5A, 0x2B),
       "UZ",
       "Merchants, bandits and one stubborn camel on the road from Samarqand to Buxoro."},
      {"mv-train",
       "movie",
       "Night Train",
       2021,
       {"thriller"},
       qRgb(0x1F, 0x2A, 0x44),
       "KZ",
       "Eight hours, one carriage, one secret."},
      {"mv-plov",
       "movie",
       "The Plov Master",
       2024,
       {"comedy", "family"},
       qRgb(0xB0, 0x5A, 0x2A),
       "UZ",
       "A chef who never lost a contest meets a grandmother who never lost an argument."},
      {"mv-valley",
       "series",
       "Sunny Valley",
       2023,
       {"comedy"},
       qRgb(0xF2, 0xC1, 0x4E),
       "UZ",
       "Life in a small town where everyone knows everyone."},
      {"mv-silk",
       "movie",
       "Silk and Steel: The Long and Remarkable Journey of the Last Weaver of Margilan",
       2020,
       {"documentary", "history"},
       qRgb(0x8B, 0x6C, 0xFF),
       "UZ",
       "The craft of ikat weaving, from cocoon to cloth."},
      {"mv-desert", "movie", "Desert Wind", 2019, {"adventure"}, qRgb(0xD9, 0xA4, 0x41), "UZ", ""},
      {"mv-aral",
       "movie",
       "The Sea That Left",
       2018,
       {"documentary"},
       qRgb(0x3D, 0x8B, 0xFF),
       "UZ",
       "Fishermen of Moynaq remember the sea that used to reach their doors."},
      {"mv-doctor",
       "series",
       "Doctor Karimova",
       2024,
       {"drama"},
       qRgb(0x2E, 0xAD, 0x5B),
       "UZ",
       "A young surgeon's first year at a city hospital."},
      {"mv-chess",
       "movie",
       "Checkmate",
       0,
       {"drama", "thriller"},
       0,
       "",
       "A chess prodigy and the match that decides everything."},
      {"mv-kites", "movie", "Kites over Navoi", 2022, {"family"}, qRgb(0x5A, 0xC8, 0xFA), "UZ", ""},
      {"mv-heist",
       "movie",
       "The Bazaar Heist",
       2023,
       {"comedy", "thriller"},
       qRgb(0xC2, 0x18, 0x5B),
       "UZ",
       "Four friends, one bazaar, and a plan that cannot possibly work."},
      {"mv-stars",
       "series",
       "Under the Stars",
       2021,
       {"drama", "family"},
       qRgb(0x45, 0x27, 0xA0),
       "UZ",
       "Three generations of one family."},
      {"mv-horse", "movie", "Golden Horse", 2017, {"history", "adventure"}, qRgb(0xA1, 0x88, 0x7F), "TJ", ""},
      {"mv-rain", "movie", "Rain in August", 2024, {"drama"}, qRgb(0x60, 0x7D, 0x8B), "UZ", ""},
      {"mv-robots", "movie", "Robots of Tashkent", 2025, {"comedy", "family"}, qRgb(0x00, 0x96, 0x88), "UZ", ""},
      {"mv-border",
       "series",
       "Border Post",
       2020,
       {"thriller"},
       qRgb(0x37, 0x47, 0x4F),
       "UZ",
       "A remote border post and the people who keep it."},
      {"mv-song", "movie", "The Last Song", 2016, {"drama"}, qRgb(0x79, 0x55, 0x48), "UZ", ""},
      {"mv-market", "movie", "Chorsu Mornings", 2022, {"documentary"}, qRgb(0xFF, 0x8F, 0x00), "UZ", ""},
      {"mv-wedding", "movie", "The Wedding of the Year", 2023, {"comedy"}, qRgb(0xE9, 0x1E, 0x63), "UZ", ""},
  };
  // Episodes of each series: per season, how many.
  const std::map<std::string, std::vector<int>> seasons = {
      {"mv-caravan", {3, 2}}, {"mv-valley", {4}}, {"mv-doctor", {2, 2, 1}}, {"mv-stars", {5}}, {"mv-border", {2}}};
  std::vector<Json> movies;
  // Goes up with each film and each episode, so no two videos share a message id.
  int message = 100;
  for (const Seed& seed : seeds) {
    Json categories = Json::array();
    for (const char* category : seed.categories) categories.push_back(category);
    Json videos = Json::array();
    if (std::string(seed.kind) == "movie") {
      // A film has a single video, with 0 for season and episode. The duration reads `message`
      // before the increment at the end of the list, an order that C++ guarantees within braces:
      // the first film has 5400 + 60 * 20 = 6600 seconds.
      videos.push_back(Json{{"id", std::string(seed.id) + "-v"},
                            {"season", 0},
                            {"episode", 0},
                            {"name", ""},
                            {"duration_seconds", 5400 + 60 * (message % 40)},
                            {"height", 1080},
                            {"size_bytes", 1500000000},
                            {"channel", "velq_movies"},
                            {"message_id", message++}});
    } else {
      // at() throws for an id it does not know, so a series added to the seeds also needs an entry
      // in `seasons`.
      const std::vector<int>& counts = seasons.at(seed.id);
      for (std::size_t s = 0; s < counts.size(); ++s) {
        for (int e = 1; e <= counts[s]; ++e) {
          // Seasons are numbered from 1 while the index starts at 0, and episodes start again at 1
          // in each season. For {3, 2} the ids end in s1e1 to s1e3, then s2e1 and s2e2.
          const int season = int(s) + 1;
          videos.push_back(Json{{"id", std::string(seed.id) + "-s" + std::to_string(season) + "e" + std::to_string(e)},
                                {"season", season},
                                {"episode", e},
                                {"name", e == 1   ? std::string("Pilot")
                                         : e == 2 ? std::string("The crossing")
                                                  : std::string()},
                                {"duration_seconds", 2580 + 45 * e},
                                {"height", 720},
                                {"size_bytes", 400000000},
                                {"channel", "velq_series"},
                                {"message_id", message++}});
        }
      }
    }
    Json poster = nullptr;
    // qRgb() sets the alpha bits too, so even a black poster is not 0 and cannot be taken for a
    // missing one.
    if (seed.poster != 0) {
      // A full address, as a record keeps it once it has resolved the server's path.
      poster = str(baseUrl() +
                   addMedia(QString::fromLatin1(seed.id) + QStringLiteral(".png"), picture(seed.poster, 120, 180)));
    }
    Json year = seed.year > 0 ? Json(seed.year) : Json(nullptr);
    // The film "Checkmate" has neither year, poster nor country, and the language is left empty
    // along with the country, so one record shows all these gaps at once.
    movies.push_back(Json{{"id", seed.id},
                          {"kind", seed.kind},
                          {"title", seed.title},
                          {"description", seed.description},
                          {"year", year},
                          {"categories", std::move(categories)},
                          {"country", seed.country},
                          {"language", seed.country[0] ? "uz" : ""},
                          {"poster_url", poster},
                          {"videos", std::move(videos)}});
  }
  // Twenty titles at 6 a page make four pages, the last with two.
  setMovies(std::move(movies), 6);
}

}  // namespace norvel::test
