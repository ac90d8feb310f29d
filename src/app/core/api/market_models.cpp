#include "app/core/api/market_models.h"

#include "app/core/api/json_reading.h"

#include <QRegularExpression>

#include <cmath>

#ifndef NORVEL_API_BASE_URL
#error "NORVEL_API_BASE_URL must be defined by the build"
#endif

namespace norvel {

using namespace json_reading;

namespace {

constexpr char kMediaPrefix[] = "/media/";

// The video site's main domain and its short-link domain.
constexpr char kVideoSiteDomain[] = "youtube.com";
constexpr char kVideoShortDomain[] = "youtu.be";

// A moment in local time, or none for anything that is not an ISO 8601 date-time text. A text
// without an offset is local already; one with an offset or "Z" is converted.
std::optional<QDateTime> date(const Json& object, const char* key) {
  const Json* value = find(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const QDateTime moment =
      QDateTime::fromString(QString::fromStdString(value->get_ref<const std::string&>()).trimmed(), Qt::ISODateWithMs);
  if (!moment.isValid()) return std::nullopt;
  return moment.toLocalTime();
}

Json textArray(const std::vector<QString>& texts) {
  Json out = Json::array();
  for (const QString& text : texts) out.push_back(text.toStdString());
  return out;
}

}  // namespace

QString apiBaseUrl() { return QStringLiteral(NORVEL_API_BASE_URL); }

QString resolveMediaUrl(const QString& value) { return resolveMediaUrl(value, apiBaseUrl()); }

QString resolveMediaUrl(const QString& value, const QString& baseUrl) {
  if (value.startsWith(QLatin1String(kMediaPrefix))) return baseUrl + value;
  return value;
}

std::optional<QString> youtubeId(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("(?:%1/(?:watch\\?v=|shorts/|embed/)|%2/)([A-Za-z0-9_-]{11})")
                                              .arg(QRegularExpression::escape(QLatin1String(kVideoSiteDomain)),
                                                   QRegularExpression::escape(QLatin1String(kVideoShortDomain))));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

Profile Profile::fromJson(const Json& json) {
  object(json, "a profile");
  return Profile{text(json, "first_name"), text(json, "last_name"), text(json, "username"), text(json, "phone")};
}

Json Profile::toJson() const {
  Json out = Json::object();
  out["first_name"] = firstName.toStdString();
  out["last_name"] = lastName.toStdString();
  out["username"] = username.toStdString();
  out["phone"] = phone.toStdString();
  return out;
}

QString Profile::name() const { return QString(firstName + QLatin1Char(' ') + lastName).trimmed(); }

namespace {

std::optional<Profile> profileIfObject(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_object()) return std::nullopt;
  return Profile::fromJson(*it);
}

}  // namespace

AdminCustomer AdminCustomer::fromJson(const Json& json) {
  object(json, "a customer");
  requiredText(json, "id");
  AdminCustomer out;
  out.createdAt = date(json, "created_at");
  out.platform = text(json, "platform");
  out.profile = profileIfObject(json, "profile");
  out.shops = integer(json, "shops", 0);
  out.ads = integer(json, "ads", 0);
  return out;
}

MediaItem MediaItem::fromJson(const Json& json) {
  object(json, "a media item");
  return MediaItem{isText(json, "type", "video"), requiredText(json, "url")};
}

Json MediaItem::toJson() const {
  Json out = Json::object();
  out["type"] = isVideo ? "video" : "image";
  out["url"] = url.toStdString();
  return out;
}

Product Product::fromJson(const Json& json) {
  object(json, "a product");
  Product out;
  out.id = requiredText(json, "id");
  out.title = requiredText(json, "title");
  out.description = text(json, "description");
  out.priceUzs = requiredInteger(json, "price_uzs");
  out.active = boolean(json, "active", true);
  out.category = text(json, "category");
  out.sku = text(json, "sku");
  out.oldPriceUzs = optionalInteger(json, "old_price_uzs");
  out.media = objectList<MediaItem>(json, "media", false, &MediaItem::fromJson);
  out.stock = integer(json, "stock", 0);
  return out;
}

QString Product::coverUrl() const {
  for (const MediaItem& item : media) {
    if (!item.isVideo) return item.url;
  }
  return {};
}

int Product::discountPercent() const {
  if (!oldPriceUzs || *oldPriceUzs <= priceUzs || *oldPriceUzs == 0) return 0;
  const double old = static_cast<double>(*oldPriceUzs);
  // std::round takes halves away from zero.
  return static_cast<int>(std::round(100.0 * (old - static_cast<double>(priceUzs)) / old));
}

namespace {

constexpr Word<ListingStatus> kListingStatusWords[] = {
    {ListingStatus::awaitingPayment, "awaiting_payment"},
    {ListingStatus::pending, "pending"},
    {ListingStatus::approved, "approved"},
    {ListingStatus::rejected, "rejected"},
    {ListingStatus::closed, "closed"},
};

constexpr Word<AdStatus> kAdStatusWords[] = {
    {AdStatus::awaitingPayment, "awaiting_payment"},
    {AdStatus::pendingReview, "pending_review"},
    {AdStatus::approved, "approved"},
    {AdStatus::rejected, "rejected"},
};

constexpr Word<StockKind> kStockKindWords[] = {
    {StockKind::stockIn, "in"},
    {StockKind::sale, "sale"},
    {StockKind::stockReturn, "return"},
    {StockKind::adjust, "adjust"},
};

}  // namespace

Shop Shop::fromJson(const Json& json) {
  object(json, "a shop");
  Shop out;
  out.id = requiredText(json, "id");
  out.name = requiredText(json, "name");
  out.description = text(json, "description");
  out.region = requiredText(json, "region");
  out.phone = text(json, "phone");
  out.telegram = text(json, "telegram");
  out.logoUrl = text(json, "logo_url");
  out.productCount = optionalInteger(json, "product_count");
  // Present with any value (null included) is a status; only an absent key is none.
  if (json.contains("status")) out.status = wordOf(json, "status", kListingStatusWords, ListingStatus::pending);
  out.rejectReason = optionalText(json, "reject_reason");
  out.priceUzs = integer(json, "price_uzs", 0);
  out.hasReceipt = boolean(json, "has_receipt", false);
  out.closeRequested = boolean(json, "close_requested", false);
  out.closeReason = optionalText(json, "close_reason");
  out.owner = profileIfObject(json, "owner");
  out.products = objectList<Product>(json, "products", false, &Product::fromJson);
  return out;
}

Ad Ad::fromJson(const Json& json) {
  object(json, "an advertisement");
  Ad out;
  out.id = requiredText(json, "id");
  out.title = requiredText(json, "title");
  out.text = json_reading::text(json, "text");
  out.isVideo = isText(json, "media_type", "video");
  out.mediaUrl = requiredText(json, "media_url");
  out.linkUrl = json_reading::text(json, "link_url");
  out.regions = textList(json, "regions");
  out.days = integer(json, "days", 0);
  out.priceUzs = integer(json, "price_uzs", 0);
  // The public list of active ads carries no status at all.
  out.status =
      json.contains("status") ? wordOf(json, "status", kAdStatusWords, AdStatus::awaitingPayment) : AdStatus::approved;
  out.hasReceipt = boolean(json, "has_receipt", false);
  out.rejectReason = optionalText(json, "reject_reason");
  out.endsAt = date(json, "ends_at");
  return out;
}

AdsConfig AdsConfig::fromJson(const Json& json) {
  object(json, "the advertisement settings");
  AdsConfig out;
  out.pricePerRegionDayUzs = requiredInteger(json, "price_per_region_day_uzs");
  out.maxDays = requiredInteger(json, "max_days");
  out.cardNumber = text(json, "card_number");
  out.cardHolder = text(json, "card_holder");
  optionalInteger(json, "extra_shop_price_uzs");
  return out;
}

MyShops MyShops::fromJson(const Json& json) {
  object(json, "the own shops");
  MyShops out;
  out.shops = objectList<Shop>(json, "shops", true, &Shop::fromJson);
  out.freeLimit = requiredInteger(json, "free_limit");
  out.nextShopPriceUzs = requiredInteger(json, "next_shop_price_uzs");
  return out;
}

ShopStats ShopStats::fromJson(const Json& json) {
  object(json, "the shop statistics");
  ShopStats out;
  out.products = requiredInteger(json, "products");
  out.activeProducts = requiredInteger(json, "active_products");
  out.stockUnits = requiredInteger(json, "stock_units");
  out.stockValueUzs = requiredInteger(json, "stock_value_uzs");
  out.revenueTotalUzs = requiredInteger(json, "revenue_total_uzs");
  out.unitsSoldTotal = requiredInteger(json, "units_sold_total");
  out.revenue30dUzs = requiredInteger(json, "revenue_30d_uzs");
  out.unitsSold30d = requiredInteger(json, "units_sold_30d");
  out.lowStock = objectList<std::pair<QString, std::int64_t>>(json, "low_stock", true, [](const Json& entry) {
    return std::pair<QString, std::int64_t>(requiredText(entry, "title"), requiredInteger(entry, "stock"));
  });
  return out;
}

const char* stockKindName(StockKind kind) {
  for (const Word<StockKind>& entry : kStockKindWords) {
    if (entry.value == kind) return entry.word;
  }
  return "in";
}

StockMovement StockMovement::fromJson(const Json& json) {
  object(json, "a stock movement");
  StockMovement out;
  out.id = requiredInteger(json, "id");
  out.productTitle = requiredText(json, "product_title");
  out.kind = wordOf(json, "kind", kStockKindWords, StockKind::stockIn);
  out.quantity = requiredInteger(json, "quantity");
  out.unitPriceUzs = integer(json, "unit_price_uzs", 0);
  out.note = text(json, "note");
  out.createdAt = date(json, "created_at");
  return out;
}

Json ShopDraft::toJson() const {
  Json out = Json::object();
  out["name"] = name.toStdString();
  out["description"] = description.toStdString();
  out["region"] = region.toStdString();
  out["phone"] = phone.toStdString();
  out["telegram"] = telegram.toStdString();
  out["logo_url"] = logoUrl.toStdString();
  return out;
}

Json ProductDraft::toJson(bool isNew) const {
  Json out = Json::object();
  out["title"] = title.toStdString();
  out["description"] = description.toStdString();
  out["category"] = category.toStdString();
  out["sku"] = sku.toStdString();
  out["price_uzs"] = priceUzs;
  out["old_price_uzs"] = oldPriceUzs ? Json(*oldPriceUzs) : Json(nullptr);
  Json items = Json::array();
  for (const MediaItem& item : media) items.push_back(item.toJson());
  out["media"] = std::move(items);
  out["active"] = active;
  if (isNew) out["initial_stock"] = initialStock;
  return out;
}

Json AdDraft::toJson() const {
  Json out = Json::object();
  out["title"] = title.toStdString();
  out["text"] = text.toStdString();
  out["media_type"] = isVideo ? "video" : "image";
  out["media_url"] = mediaUrl.toStdString();
  out["link_url"] = linkUrl.toStdString();
  out["regions"] = textArray(regions);
  out["days"] = days;
  return out;
}

}  // namespace norvel
