#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QTcpSocket;

namespace norvel::test {

// One request as it reached the server.
struct RecordedRequest {
  QByteArray method;
  // As sent, percent-encoding included.
  QByteArray rawPath;
  // The path with each segment decoded.
  std::vector<QString> segments;
  // Decoded pairs in the order sent.
  std::vector<std::pair<QString, QString>> query;
  // Header names in lower case.
  std::map<QByteArray, QByteArray> headers;
  QByteArray body;

  QString path() const;
  std::optional<QString> queryValue(const QString& key) const;
  std::optional<QByteArray> header(const QByteArray& lowerName) const;
  nlohmann::ordered_json json() const;
};

// An answer given instead of the server's own for one request.
struct ScriptedAnswer {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  // Close the connection without answering, for this and every later request to the path.
  bool drop = false;
  // Announce more body than is sent, then close: a transfer broken half-way.
  bool truncate = false;
  // Answer only this many milliseconds (of the real clock) after the request came: an answer
  // that a later request's overtakes.
  int holdMs = 0;
  // Announce this length instead of the body's.
  std::optional<qint64> announced;
  // Announce no length at all: the body ends when the connection closes.
  bool unannounced = false;
  // Leave the connection open after the bytes: an answer that stalls where they end.
  bool keepOpen = false;
  // A "Location" header (for a redirect).
  QByteArray location;
};

// A small HTTP/1.1 server on 127.0.0.1 (a random port) that plays the maker's REST server for
// the tests: anonymous customers with rotating token pairs, bearer checks with 401, the
// moderation key, multipart uploads, paged lists and the marketplace's state in memory. Every
// answer closes its connection. Lives on the thread that made it; tests drive the event loop.
class FakeVelqServer final : public QObject {
  Q_OBJECT

 public:
  using Json = nlohmann::ordered_json;

  FakeVelqServer();
  ~FakeVelqServer() override;

  QString baseUrl() const;

  const std::vector<RecordedRequest>& requests() const { return requests_; }
  std::vector<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const;
  void clearRequests() { requests_.clear(); }

  // The next request to method and path (decoded) gets `answer`; several queue in order.
  void script(const QByteArray& method, const QString& path, ScriptedAnswer answer);
  // Requests are read and recorded, never answered.
  void setNeverAnswer(bool never) { neverAnswer_ = never; }
  // New connections are accepted and then never read from, so a large upload cannot finish.
  void setStallReading(bool stall) { stallReading_ = stall; }

  // A customer that already exists; returns its refresh token.
  QString addCustomer(const QString& firstName = {});
  // Every access token issued so far stops being accepted.
  void revokeAccessTokens();
  // Every refresh token issued so far stops being accepted.
  void revokeRefreshTokens();
  std::set<QString> issuedAccessTokens() const { return issuedAccess_; }
  std::set<QString> issuedRefreshTokens() const { return issuedRefresh_; }
  int customerCount() const { return static_cast<int>(customers_.size()); }

  static QString adminKey() { return QStringLiteral("moderation-key-7"); }
  // How many entries one page of places, movies, users and stock history holds.
  static constexpr int kPageSize = 2;

  // Adds a catalogue a person can look at: approved shops with products in two regions, five
  // running ads in Toshkent (pictures, a plain video, a video-site video), and, owned by the
  // first customer that signs up after the call, two shops and three ads in every state.
  // Pictures are served at the "/media/" paths the records name (GET needs no token).
  void seedCatalogue();
  // Adds `count` products to the shop `shopId`, in the server's order: the categories in turn,
  // every fifth with an old price above its price, every seventh out of stock, every eleventh
  // with a video before its picture, pictures of a few colours.
  void addProducts(const QString& shopId, int count);
  // Serves `bytes` at "/media/" + name; returns that path.
  QString addMedia(const QString& name, const QByteArray& bytes, const QByteArray& contentType = "image/png");
  // Ads running in `region`: `count` approved ads with pictures, for long banner strips.
  void addRunningAds(const QString& region, int count);

  // The moderation panel's queues as a person would look at them: customers with and without
  // shared profiles, ads waiting for review (with receipts, with and without links), and shops
  // waiting for review, asking to close and running, with their owners.
  void seedModeration();
  // `count` ads waiting for review, each with a picture and a receipt, for long queues.
  void addPendingAds(int count);
  // The owner's side of the catalogue, after seedCatalogue: the first owned shop gets five more
  // products (sold out, nearly sold out, hidden, with a video, without pictures) and a stock
  // history of a few days; the second owes its fee of 50 000 som.
  void seedOwnerShop();

  // Bytes of the uploaded media file at a "/media/" address.
  std::optional<QByteArray> media(const QString& url) const;
  const std::vector<QString>& activity() const { return activity_; }
  // The shared profile of the customer holding this access token.
  std::optional<Json> profileOf(const QString& accessToken) const;

  // The hub's places as a person would look at them, in place of the few the server starts
  // with: some forty places of every category in the districts of Toshkent and Samarqand, the
  // regions with their districts, and pages of eight.
  void seedPlaces();
  // Every place and region given, instead of those it holds; `pageSize` places to a page.
  void setPlaces(std::vector<Json> places, Json regions, int pageSize);

  // The movie catalogue as a person would look at it, in place of the three titles the server
  // starts with: some twenty films and series of several categories with posters (one without,
  // one with a long title), series with one and with several seasons, and pages of six.
  void seedMovies();
  // Every title given, instead of those it holds; `pageSize` titles to a page. `reportedTotal`
  // replaces the count of matching titles that pages report (a server whose count runs ahead
  // of what it delivers).
  void setMovies(std::vector<Json> movies, int pageSize, std::optional<int> reportedTotal = std::nullopt);

 Q_SIGNALS:
  void requestArrived();
  void connectionArrived();

 private:
  struct Connection;
  struct Customer {
    QString id;
    QString createdAt;
    QString platform;
    std::optional<Json> profile;
  };
  struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool truncate = false;
    int holdMs = 0;
    std::optional<qint64> announced;
    bool unannounced = false;
    bool keepOpen = false;
    QByteArray location;
  };

  void accept();
  void readFrom(QTcpSocket* socket);
  void respond(QTcpSocket* socket, const Reply& reply);
  Reply handle(const RecordedRequest& request);
  Reply route(const RecordedRequest& request);
  std::optional<QString> bearerCustomer(const RecordedRequest& request) const;
  Json issueTokens(const QString& customerId);
  void seed();

  Reply customerRoute(const RecordedRequest& request, const QString& customer);
  Reply adminRoute(const RecordedRequest& request);
  Reply myShopsRoute(const RecordedRequest& request, const QString& customer);
  Reply productRoute(const RecordedRequest& request, const QString& customer);
  // A JSON answer with this status.
  static Reply json(int status, const Json& value);
  Json shopJson(const Json& shop, bool withProducts, bool withOwner) const;
  Json productJson(const Json& product) const;
  Json customerJson(const Customer& customer) const;
  Reply myShopsAnswer(const QString& customer) const;
  std::optional<std::pair<QString, QByteArray>> uploadedFile(const RecordedRequest& request) const;
  QString storeMedia(const QString& fileName, const QByteArray& bytes);

  QTcpServer server_;
  std::vector<RecordedRequest> requests_;
  std::map<std::pair<QByteArray, QString>, std::deque<ScriptedAnswer>> scripted_;
  bool neverAnswer_ = false;
  bool stallReading_ = false;

  int nextId_ = 1;
  std::map<QString, Customer> customers_;
  std::map<QString, QString> accessTokens_;   // token -> customer id
  std::map<QString, QString> refreshTokens_;  // token -> customer id
  std::set<QString> issuedAccess_;
  std::set<QString> issuedRefresh_;
  std::vector<QString> activity_;

  std::vector<Json> places_;
  Json placeRegions_;
  int placesPage_ = kPageSize;
  std::vector<Json> movies_;
  int moviesPage_ = kPageSize;
  std::optional<int> moviesTotal_;
  std::map<QString, Json> shops_;     // id -> shop (with "owner_id")
  std::map<QString, Json> products_;  // id -> product (with "shop_id")
  std::vector<Json> movements_;       // each with "shop_id"
  std::map<QString, Json> ads_;       // id -> ad (with "owner_id")
  std::map<QString, QByteArray> adReceipts_;
  std::map<QString, QByteArray> shopReceipts_;
  std::map<QString, QByteArray> media_;
  std::map<QString, QByteArray> mediaTypes_;
  int stockPage_ = kPageSize;
  // Listings owned by "demo" go to the next customer that signs up.
  bool demoOwnerWaiting_ = false;
};

}  // namespace norvel::test
