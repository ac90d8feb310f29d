#pragma once

// The records of the marketplace, the advertisements, profile sharing and the moderation panel
// as the maker's server sends and receives them. Answer records decode with fromJson from one
// JSON object; drafts encode with toJson, keys in the order the server documents. Values only:
// no record owns anything or touches a thread.

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norvel {

// Key order of what we send matters to the server's documented bodies, so every JSON value of
// the server client keeps insertion order.
using Json = nlohmann::ordered_json;

// An answer of a shape the records do not accept (a missing required key, a wrong type, an
// integer with a fraction). Not an ApiException: the server answered, but not as agreed.
class DecodeError : public std::runtime_error {
 public:
  explicit DecodeError(const std::string& message) : std::runtime_error("decoding failed: " + message) {}
};

// The server's base address as the build fixed it (scheme and host, no trailing slash).
QString apiBaseUrl();

// A "/media/" path of the server gets the base address in front; any other value is returned
// unchanged. The one-argument form uses apiBaseUrl().
QString resolveMediaUrl(const QString& value);
QString resolveMediaUrl(const QString& value, const QString& baseUrl);

// The video id (11 letters, digits, "_" or "-") of the first video-site link in `text`.
std::optional<QString> youtubeId(const QString& text);

struct Profile {
  QString firstName;
  QString lastName;
  QString username;
  QString phone;

  static Profile fromJson(const Json& json);
  Json toJson() const;
  // First and last name joined by one space, trimmed.
  QString name() const;
  bool operator==(const Profile&) const = default;
};

struct AdminCustomer {
  std::optional<QDateTime> createdAt;
  QString platform;
  std::optional<Profile> profile;
  std::int64_t shops = 0;
  std::int64_t ads = 0;

  static AdminCustomer fromJson(const Json& json);
};

enum class ListingStatus { awaitingPayment, pending, approved, rejected, closed };

struct MediaItem {
  bool isVideo = false;
  QString url;

  static MediaItem fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const MediaItem&) const = default;
};

struct Product {
  QString id;
  QString title;
  QString description;
  std::int64_t priceUzs = 0;
  bool active = true;
  QString category;
  QString sku;
  std::optional<std::int64_t> oldPriceUzs;
  std::vector<MediaItem> media;
  std::int64_t stock = 0;

  static Product fromJson(const Json& json);
  // The first image's address as stored; empty when there is no image.
  QString coverUrl() const;
  // Whole percent off the old price, halves away from zero; 0 without a higher old price.
  int discountPercent() const;
};

struct Shop {
  QString id;
  QString name;
  QString description;
  QString region;
  QString phone;
  QString telegram;
  QString logoUrl;
  std::optional<std::int64_t> productCount;
  std::optional<ListingStatus> status;
  std::optional<QString> rejectReason;
  std::int64_t priceUzs = 0;
  bool hasReceipt = false;
  bool closeRequested = false;
  std::optional<QString> closeReason;
  std::optional<Profile> owner;
  std::vector<Product> products;

  static Shop fromJson(const Json& json);
};

enum class AdStatus { awaitingPayment, pendingReview, approved, rejected };

struct Ad {
  QString id;
  QString title;
  QString text;
  bool isVideo = false;
  QString mediaUrl;
  QString linkUrl;
  std::vector<QString> regions;
  std::int64_t days = 0;
  std::int64_t priceUzs = 0;
  AdStatus status = AdStatus::approved;
  bool hasReceipt = false;
  std::optional<QString> rejectReason;
  std::optional<QDateTime> endsAt;

  static Ad fromJson(const Json& json);
};

struct AdsConfig {
  std::int64_t pricePerRegionDayUzs = 0;
  std::int64_t maxDays = 0;
  QString cardNumber;
  QString cardHolder;

  static AdsConfig fromJson(const Json& json);
};

struct MyShops {
  std::vector<Shop> shops;
  std::int64_t freeLimit = 0;
  std::int64_t nextShopPriceUzs = 0;

  static MyShops fromJson(const Json& json);
};

struct ShopStats {
  std::int64_t products = 0;
  std::int64_t activeProducts = 0;
  std::int64_t stockUnits = 0;
  std::int64_t stockValueUzs = 0;
  std::int64_t revenueTotalUzs = 0;
  std::int64_t unitsSoldTotal = 0;
  std::int64_t revenue30dUzs = 0;
  std::int64_t unitsSold30d = 0;
  // (title, stock) in the server's order.
  std::vector<std::pair<QString, std::int64_t>> lowStock;

  static ShopStats fromJson(const Json& json);
};

enum class StockKind { stockIn, sale, stockReturn, adjust };
// The server's word for a kind: "in", "sale", "return", "adjust".
const char* stockKindName(StockKind kind);

struct StockMovement {
  std::int64_t id = 0;
  QString productTitle;
  StockKind kind = StockKind::stockIn;
  std::int64_t quantity = 0;
  std::int64_t unitPriceUzs = 0;
  QString note;
  std::optional<QDateTime> createdAt;

  static StockMovement fromJson(const Json& json);
};

struct ShopDraft {
  QString name;
  QString description;
  QString region;
  QString phone;
  QString telegram;
  QString logoUrl;

  Json toJson() const;
};

struct ProductDraft {
  QString title;
  QString description;
  QString category;
  QString sku;
  std::int64_t priceUzs = 0;
  std::optional<std::int64_t> oldPriceUzs;
  std::vector<MediaItem> media;
  bool active = true;
  std::int64_t initialStock = 0;

  // "initial_stock" is written only for a new product.
  Json toJson(bool isNew = false) const;
};

struct AdDraft {
  QString title;
  QString text;
  bool isVideo = false;
  QString mediaUrl;
  QString linkUrl;
  std::vector<QString> regions;
  std::int64_t days = 0;

  Json toJson() const;
};

}  // namespace norvel

// Records travel in a destination's parameters as QVariant values.
Q_DECLARE_METATYPE(norvel::Shop)
Q_DECLARE_METATYPE(norvel::Ad)
Q_DECLARE_METATYPE(norvel::Product)
