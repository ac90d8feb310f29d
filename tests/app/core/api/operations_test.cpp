/*
 * Checks the client API one operation at a time against an in-process HTTP server, comparing both
 * the request that left and the value decoded from the answer. A table of rows pairs a coroutine
 * that makes the call with the expected method, path, query, body and credential. The rows share
 * one server and one context of ids: a row that creates something stores its id there, and later
 * rows build their paths from it. One loop at the end runs each row and then inspects the last
 * request recorded. Moving, adding or dropping a row can therefore change the counts, stock and
 * statuses that later rows expect.
 */
#include "api_test_support.h"

#include <string>

namespace norvel::test {
namespace {

using Query = std::vector<std::pair<QString, QString>>;

// Which credential the request must carry. The loop also requires the other one to be absent, so a
// moderation call that leaks the customer's token fails, and so does a customer call that sends
// the moderation key.
enum class Sent { bearer, moderation };

// One operation: what it must send and what it must make of the answer. The rows run in order
// against one server, so later rows see what earlier ones created.
struct Row {
  // Passed to SCOPED_TRACE, so a failed expectation in the shared loop names the operation it
  // belongs to.
  const char* name;
  Sent sent;
  QByteArray method;
  // A function rather than a string because ids exist only once earlier rows have run. The loop
  // calls it after the row's own call, so it may even use an id which that call has just stored.
  std::function<QString()> path;
  // Decoded pairs in the exact order they must be sent. The value "LAST" is a placeholder that the
  // loop replaces with the movement id saved in the context.
  Query query;
  // The exact body text; empty for none; "multipart" for the one-field form.
  std::function<std::string()> body;
  // Starts the operation and checks its decoded answer. The coroutine reaches the test's locals
  // through the lambda's captures, which live in the lambda and not in the coroutine frame, so the
  // row must outlive the running task.
  std::function<QCoro::Task<void>()> call;
};

std::function<std::string()> noBody() {
  return [] { return std::string(); };
}
// The lambda keeps its own copy of the text, so the argument may be a temporary.
std::function<std::string()> bodyText(std::string text) {
  return [text] { return text; };
}
// Just the pointer is kept, so the argument must outlive the row, as a string literal does.
std::function<QString()> fixed(const char* path) {
  return [path] { return QString::fromLatin1(path); };
}

// The setup below fixes numbers that rows far down rely on: three named customers for the user
// searches, and one receipt whose bytes must come back unchanged from both moderation downloads.
TEST_F(ApiTest, EveryOperationSendsItsRequestAndDecodesItsAnswer) {
  QTemporaryDir dir;
  // The length is given explicitly: one byte for the escape, which ends at "P" because that is no
  // hex digit, plus the 11 characters of "PNG receipt" make 12.
  const QByteArray receiptBytes("\x89PNG receipt", 12);
  const QString receipt = writeFile(dir, "receipt.png", receiptBytes);
  const QString photo = writeFile(dir, "photo.jpg", "jpeg bytes");
  // Two of the three names contain "ali" when case is ignored, which gives the searches for "ali"
  // their total of 2. Together with the client's own customer they make the 4 users of the
  // unfiltered list.
  server_.addCustomer(QStringLiteral("Ali"));
  server_.addCustomer(QStringLiteral("Alisher"));
  server_.addCustomer(QStringLiteral("Bob"));
  // Must come before the loop, since the moderation rows expect this key in their header. Its own
  // request is dropped when the first row clears the record.
  run(api_->adminLogin(FakeVelqServer::adminKey()));

  // Written by the rows that create things and read by reference in later ones. An id stays empty
  // until its row has run, and if that row fails, the later paths lack the id and fail too.
  struct Context {
    QString adId;
    QString cancelledAdId;
    QString shopId;
    QString productId;
    std::int64_t lastMovement = 0;
  } ctx;
  VelqApi& api = *api_;
  const Profile profile{QStringLiteral("Ali"), QStringLiteral("Valiyev"), QStringLiteral("ali"),
                        QStringLiteral("+998")};
  // The false selects "image" as the media type in the expected body. One region for 3 days also
  // settles the price checked after creation.
  const AdDraft adDraft{QStringLiteral("Plov"),
                        QStringLiteral("Tasty"),
                        false,
                        QStringLiteral("/media/p.jpg"),
                        QStringLiteral("https://plov.example"),
                        {QStringLiteral("Toshkent")},
                        3};
  const ShopDraft shopDraft{QStringLiteral("Bazaar"), QStringLiteral("All"),    QStringLiteral("Toshkent"),
                            QStringLiteral("+998"),   QStringLiteral("bazaar"), QString()};
  // Differs from the first draft in the name alone, so the update row shows that a full body is
  // sent again. The word "Plus" is what the shop search finds later.
  ShopDraft renamed = shopDraft;
  renamed.name = QStringLiteral("Bazaar Plus");
  ProductDraft productDraft;
  productDraft.title = QStringLiteral("Tea");
  productDraft.priceUzs = 5000;
  productDraft.initialStock = 5;
  // The copy still holds an initial stock of 5, yet the body expected for the update has no
  // "initial_stock": that field belongs to creation, and later changes go through stock movements.
  ProductDraft repriced = productDraft;
  repriced.priceUzs = 4500;
  repriced.oldPriceUzs = 5000;
  // Returns a path builder instead of a path. The inner lambda holds the context by reference and
  // reads the shop id when the loop calls it; reading it here would freeze an empty id into each
  // path.
  const auto shopPath = [&ctx](const char* tail) {
    return [&ctx, tail]() -> QString {
      return QStringLiteral("/v1/market/me/shops/") + ctx.shopId + QString::fromLatin1(tail);
    };
  };
  const auto productPath = [&ctx](const char* tail) {
    return [&ctx, tail]() -> QString {
      return QStringLiteral("/v1/market/me/products/") + ctx.productId + QString::fromLatin1(tail);
    };
  };
  // Uses the first ad's id, not the cancelled one's, so the moderation rows act on the ad that has
  // a receipt.
  const auto adminAdPath = [&ctx](const char* tail) {
    return
        [&ctx, tail]() -> QString { return QStringLiteral("/v1/admin/ads/") + ctx.adId + QString::fromLatin1(tail); };
  };
  const auto adminShopPath = [&ctx](const char* tail) {
    return [&ctx, tail]() -> QString {
      return QStringLiteral("/v1/admin/shops/") + ctx.shopId + QString::fromLatin1(tail);
    };
  };
  const QString T = QStringLiteral("Toshkent");

  // The vector owns the lambdas for the whole loop, which keeps their captures alive while a
  // coroutine is suspended. Reads that depend on a status stand between the rows that set and
  // change it: the shop is listed after its approval and before its rejection.
  const std::vector<Row> rows = {
      {"saveProfile",
       Sent::bearer,
       "PUT",
       fixed("/v1/customers/me/profile"),
       {},
       bodyText(R"({"first_name":"Ali","last_name":"Valiyev","username":"ali","phone":"+998"})"),
       [&]() -> QCoro::Task<void> {
         auto saving = api.saveProfile(profile);
         co_await saving;
       }},
      {"deleteProfile",
       Sent::bearer,
       "DELETE",
       fixed("/v1/customers/me/profile"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto removing = api.deleteProfile();
         co_await removing;
       }},
      {"places, first page, nothing optional",
       Sent::bearer,
       "GET",
       fixed("/v1/places"),
       {{"region", T}, {"offset", "0"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         // Absent filters and an empty search text must leave no trace in the query, while the
         // offset is sent even when it is 0.
         auto asking = api.places(T, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, QString());
         const PlacePage page = co_await asking;
         EXPECT_EQ(page.items.size(), 2u);
         // A page holds 2 places, so the page after offset 0 starts at 0 + 2 = 2.
         EXPECT_EQ(page.nextOffset, 2);
       }},
      {"places, every filter",
       Sent::bearer,
       "GET",
       fixed("/v1/places"),
       {{"region", T},
        {"district", "Chilonzor"},
        {"category", "pharmacy"},
        {"q", "dori"},
        {"lat", "41.5"},
        {"lon", "69.25"},
        {"offset", "0"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         // The argument order is not the wire order: category comes before district here but after
         // it in the expected query. Both coordinates are exact in binary, so their text form has
         // no rounding digits.
         auto asking = api.places(T, QStringLiteral("pharmacy"), QStringLiteral("Chilonzor"), 41.5, 69.25, 0,
                                  QStringLiteral("dori"));
         const PlacePage page = co_await asking;
         EXPECT_EQ(page.items.size(), 1u);
         if (!page.items.empty()) {
           EXPECT_EQ(page.items[0].name, QStringLiteral("Dori Darmon"));
           EXPECT_EQ(page.items[0].distanceM, 1250);
           // This is the place's own longitude, not the 69.25 that was asked for, so echoing the
           // search position into the result would fail.
           EXPECT_EQ(page.items[0].longitude, 69.0);
         }
         // The single match fits on one page, and the end of the list is an empty optional rather
         // than an offset of 0 or 1.
         EXPECT_EQ(page.nextOffset, std::nullopt);
       }},
      {"placeCounts",
       Sent::bearer,
       "GET",
       fixed("/v1/places/summary"),
       {{"region", T}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.placeCounts(T, std::nullopt);
         const auto counts = co_await asking;
         EXPECT_EQ(counts, (std::map<QString, std::int64_t>{{"pharmacy", 3}, {"bank", 1}, {"cafe", 1}}));
       }},
      {"placeCounts of a district",
       Sent::bearer,
       "GET",
       fixed("/v1/places/summary"),
       {{"region", T}, {"district", "Chilonzor"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.placeCounts(T, QStringLiteral("Chilonzor"));
         const auto counts = co_await asking;
         // Compared with the whole region, pharmacies drop from 3 to 1, which shows that the
         // district filter took effect.
         EXPECT_EQ(counts, (std::map<QString, std::int64_t>{{"pharmacy", 1}, {"bank", 1}, {"cafe", 1}}));
       }},
      {"placeRegions",
       Sent::bearer,
       "GET",
       fixed("/v1/places/regions"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.placeRegions();
         const auto regions = co_await asking;
         EXPECT_EQ(regions.size(), 2u);
         if (!regions.empty()) {
           EXPECT_EQ(regions[0].districts.size(), 2u);
         }
       }},
      {"movies, both kinds",
       Sent::bearer,
       "GET",
       fixed("/v1/movies"),
       {{"offset", "0"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         // The last argument has three states: empty sends no "kind", true sends "series", and
         // false sends "movie", as the category rows below also show.
         auto asking = api.movies(QString(), 0, QString(), std::nullopt);
         const MoviePage page = co_await asking;
         // The total counts all matching titles, not those delivered: 3 match, but the page holds
         // 2.
         EXPECT_EQ(page.total, 3);
         EXPECT_EQ(page.items.size(), 2u);
       }},
      {"movies, series with category and search",
       Sent::bearer,
       "GET",
       fixed("/v1/movies"),
       {{"kind", "series"}, {"category", "drama"}, {"q", "cara"}, {"offset", "0"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.movies(QStringLiteral("drama"), 0, QStringLiteral("cara"), true);
         const MoviePage page = co_await asking;
         EXPECT_EQ(page.total, 1);
         if (!page.items.empty()) {
           EXPECT_TRUE(page.items[0].isSeries);
         }
       }},
      {"movieCategories, both kinds",
       Sent::bearer,
       "GET",
       fixed("/v1/movies/categories"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.movieCategories(std::nullopt);
         const auto categories = co_await asking;
         EXPECT_EQ(categories.size(), 3u);
         if (!categories.empty()) {
           EXPECT_EQ(categories[0].name, QStringLiteral("drama"));
           EXPECT_EQ(categories[0].count, 2);
         }
       }},
      {"movieCategories of movies",
       Sent::bearer,
       "GET",
       fixed("/v1/movies/categories"),
       {{"kind", "movie"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.movieCategories(false);
         const auto categories = co_await asking;
         // Leaving out the series takes away one of the three categories counted in the row
         // before.
         EXPECT_EQ(categories.size(), 2u);
       }},
      {"movie",
       Sent::bearer,
       "GET",
       fixed("/v1/movies/m1"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.movie(QStringLiteral("m1"));
         const MovieTitle title = co_await asking;
         EXPECT_EQ(title.title, QStringLiteral("Sunrise"));
         // The decoded poster address is absolute, with the server's base address in front of the
         // media path.
         EXPECT_EQ(title.posterUrl, apiBaseUrl() + QStringLiteral("/media/m1.jpg"));
         EXPECT_EQ(title.videos.size(), 1u);
         if (!title.videos.empty()) {
           EXPECT_EQ(title.videos[0].link(), QStringLiteral("https://t.me/velq_movies/512"));
         }
       }},
      {"activeAds",
       Sent::bearer,
       "GET",
       fixed("/v1/ads/active"),
       {{"region", T}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.activeAds(T);
         const auto ads = co_await asking;
         // This ad is one the server starts with: the row runs before the test creates its own.
         EXPECT_EQ(ads.size(), 1u);
         if (!ads.empty()) {
           EXPECT_EQ(ads[0].status, AdStatus::approved);
         }
       }},
      {"adsConfig",
       Sent::bearer,
       "GET",
       fixed("/v1/ads/config"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.adsConfig();
         const AdsConfig config = co_await asking;
         EXPECT_EQ(config.pricePerRegionDayUzs, 10000);
         EXPECT_EQ(config.maxDays, 30);
         EXPECT_EQ(config.cardHolder, QStringLiteral("VELQ LLC"));
       }},
      {"createAd",
       Sent::bearer,
       "POST",
       fixed("/v1/ads"),
       {},
       bodyText(R"({"title":"Plov","text":"Tasty","media_type":"image","media_url":"/media/p.jpg",)"
                R"("link_url":"https://plov.example","regions":["Toshkent"],"days":3})"),
       [&]() -> QCoro::Task<void> {
         auto creating = api.createAd(adDraft);
         const Ad ad = co_await creating;
         // Stored before the expectations, so the receipt and moderation rows still get the id if
         // one of them fails.
         ctx.adId = ad.id;
         EXPECT_EQ(ad.status, AdStatus::awaitingPayment);
         // The price is regions times days times the daily rate: 1 * 3 * 10 000 = 30 000, with the
         // rate the configuration row read.
         EXPECT_EQ(ad.priceUzs, 30000);
       }},
      {"uploadReceipt",
       Sent::bearer,
       "POST",
       [&]() -> QString { return QStringLiteral("/v1/ads/") + ctx.adId + "/receipt"; },
       {},
       bodyText("multipart"),
       [&]() -> QCoro::Task<void> {
         // The receipt moves the ad from awaiting payment to pending review, which is the status
         // the moderation queue is filtered by later.
         auto uploading = api.uploadReceipt(ctx.adId, receipt);
         const Ad ad = co_await uploading;
         EXPECT_EQ(ad.status, AdStatus::pendingReview);
         EXPECT_TRUE(ad.hasReceipt);
       }},
      {"cancelAd",
       Sent::bearer,
       "DELETE",
       [&]() -> QString { return QStringLiteral("/v1/ads/") + ctx.cancelledAdId; },
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         // A second advertisement, so the first stays for the moderation rows.
         auto creating = api.createAd(adDraft);
         // This row sends two requests, a POST and then a DELETE. The loop looks at the last one
         // and asks for the path after the call, when this id is already set.
         ctx.cancelledAdId = (co_await creating).id;
         auto cancelling = api.cancelAd(ctx.cancelledAdId);
         co_await cancelling;
       }},
      {"createShop",
       Sent::bearer,
       "POST",
       fixed("/v1/market/me/shops"),
       {},
       bodyText(
           R"({"name":"Bazaar","description":"All","region":"Toshkent","phone":"+998","telegram":"bazaar","logo_url":""})"),
       [&]() -> QCoro::Task<void> {
         auto creating = api.createShop(shopDraft);
         const Shop shop = co_await creating;
         // Nearly all the shop, product and moderation rows below depend on this id.
         ctx.shopId = shop.id;
         EXPECT_EQ(shop.status, ListingStatus::pending);
         EXPECT_EQ(shop.productCount, 0);
       }},
      {"myShops",
       Sent::bearer,
       "GET",
       fixed("/v1/market/me/shops"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.myShops();
         const MyShops mine = co_await asking;
         EXPECT_EQ(mine.shops.size(), 1u);
         EXPECT_EQ(mine.freeLimit, 1);
         EXPECT_EQ(mine.nextShopPriceUzs, 50000);
       }},
      {"myShop",
       Sent::bearer,
       "GET",
       shopPath(""),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.myShop(ctx.shopId);
         EXPECT_EQ((co_await asking).name, QStringLiteral("Bazaar"));
       }},
      {"updateShop",
       Sent::bearer,
       "PUT",
       shopPath(""),
       {},
       bodyText(
           R"({"name":"Bazaar Plus","description":"All","region":"Toshkent","phone":"+998","telegram":"bazaar","logo_url":""})"),
       [&]() -> QCoro::Task<void> {
         auto updating = api.updateShop(ctx.shopId, renamed);
         EXPECT_EQ((co_await updating).name, QStringLiteral("Bazaar Plus"));
       }},
      {"addProduct",
       Sent::bearer,
       "POST",
       shopPath("/products"),
       {},
       bodyText(R"({"title":"Tea","description":"","category":"","sku":"","price_uzs":5000,"old_price_uzs":null,)"
                R"("media":[],"active":true,"initial_stock":5})"),
       [&]() -> QCoro::Task<void> {
         // The initial stock of 5 is also recorded as a stock movement, the oldest one, which the
         // second history page expects.
         auto adding = api.addProduct(ctx.shopId, productDraft);
         const Product product = co_await adding;
         ctx.productId = product.id;
         EXPECT_EQ(product.stock, 5);
       }},
      {"updateProduct",
       Sent::bearer,
       "PUT",
       productPath(""),
       {},
       bodyText(R"({"title":"Tea","description":"","category":"","sku":"","price_uzs":4500,"old_price_uzs":5000,)"
                R"("media":[],"active":true})"),
       [&]() -> QCoro::Task<void> {
         auto updating = api.updateProduct(ctx.productId, repriced);
         const Product product = co_await updating;
         EXPECT_EQ(product.priceUzs, 4500);
         // The discount is worked out from the two prices: (5000 - 4500) / 5000 = 10 percent.
         EXPECT_EQ(product.discountPercent(), 10);
       }},
      {"moveStock, a sale",
       Sent::bearer,
       "POST",
       productPath("/stock"),
       {},
       bodyText(R"({"kind":"sale","quantity":2,"direction":-1,"unit_price_uzs":4500,"note":"walk-in"})"),
       [&]() -> QCoro::Task<void> {
         // Direction, kind and note come before quantity and price here, unlike in the body. The
         // quantity stays positive and the direction carries the sign: 5 - 2 = 3.
         auto moving = api.moveStock(ctx.productId, -1, StockKind::sale, QStringLiteral("walk-in"), 2, 4500);
         EXPECT_EQ((co_await moving).stock, 3);
       }},
      {"moveStock, a return",
       Sent::bearer,
       "POST",
       productPath("/stock"),
       {},
       bodyText(R"({"kind":"return","quantity":1,"direction":1,"unit_price_uzs":0,"note":""})"),
       [&]() -> QCoro::Task<void> {
         auto moving = api.moveStock(ctx.productId, 1, StockKind::stockReturn, QString(), 1, 0);
         // One unit comes back: 3 + 1 = 4, the stock that the statistics row counts on.
         EXPECT_EQ((co_await moving).stock, 4);
       }},
      {"stockHistory, first page",
       Sent::bearer,
       "GET",
       shopPath("/stock"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.stockHistory(ctx.shopId, std::nullopt);
         const auto movements = co_await asking;
         // The history runs from newest to oldest, 2 to a page. Of the three movements so far, the
         // return and the sale are on this page and the initial stock is left for the next.
         EXPECT_EQ(movements.size(), 2u);
         if (movements.size() == 2) {
           EXPECT_EQ(movements[0].kind, StockKind::stockReturn);
           EXPECT_EQ(movements[1].kind, StockKind::sale);
           EXPECT_EQ(movements[1].note, QStringLiteral("walk-in"));
           EXPECT_TRUE(movements[1].createdAt.has_value());
           // The oldest movement on this page is the cursor for the next one. If the page has
           // another size, this is skipped, the cursor stays 0 and the next row fails as well.
           ctx.lastMovement = movements[1].id;
         }
       }},
      {"stockHistory, next page",
       Sent::bearer,
       "GET",
       shopPath("/stock"),
       {{"before_id", "LAST"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.stockHistory(ctx.shopId, ctx.lastMovement);
         const auto movements = co_await asking;
         // The cursor itself is excluded: asking for movements before the sale leaves just the
         // initial 5 units.
         EXPECT_EQ(movements.size(), 1u);
         if (!movements.empty()) {
           EXPECT_EQ(movements[0].kind, StockKind::stockIn);
           EXPECT_EQ(movements[0].quantity, 5);
         }
       }},
      {"shopStats",
       Sent::bearer,
       "GET",
       shopPath("/stats"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.shopStats(ctx.shopId);
         const ShopStats stats = co_await asking;
         EXPECT_EQ(stats.products, 1);
         EXPECT_EQ(stats.stockUnits, 4);
         // Stock is valued at the current price, not the one the product was created with: 4 *
         // 4500 = 18 000.
         EXPECT_EQ(stats.stockValueUzs, 18000);
         // Two units sold at 4500 give 9000. The return was entered at a unit price of 0 and
         // lowers neither the revenue nor the number of units sold.
         EXPECT_EQ(stats.revenueTotalUzs, 9000);
         EXPECT_EQ(stats.unitsSoldTotal, 2);
         EXPECT_TRUE(stats.lowStock.empty());
       }},
      {"requestShopClose",
       Sent::bearer,
       "POST",
       shopPath("/close-request"),
       {},
       bodyText(R"({"reason":"moving"})"),
       [&]() -> QCoro::Task<void> {
         auto asking = api.requestShopClose(ctx.shopId, QStringLiteral("moving"));
         const Shop shop = co_await asking;
         EXPECT_TRUE(shop.closeRequested);
         EXPECT_EQ(shop.closeReason, QStringLiteral("moving"));
       }},
      {"cancelShopClose",
       Sent::bearer,
       "DELETE",
       shopPath("/close-request"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.cancelShopClose(ctx.shopId);
         const Shop shop = co_await asking;
         EXPECT_FALSE(shop.closeRequested);
         // Withdrawing the request clears the reason to an empty optional, not to an empty text.
         EXPECT_EQ(shop.closeReason, std::nullopt);
       }},
      {"uploadShopReceipt",
       Sent::bearer,
       "POST",
       shopPath("/receipt"),
       {},
       bodyText("multipart"),
       [&]() -> QCoro::Task<void> {
         // Has to precede the moderation rows, which expect the shop to have a receipt and
         // download it.
         auto uploading = api.uploadShopReceipt(ctx.shopId, receipt);
         EXPECT_TRUE((co_await uploading).hasReceipt);
       }},
      {"uploadMedia",
       Sent::bearer,
       "POST",
       fixed("/v1/media"),
       {},
       bodyText("multipart"),
       [&]() -> QCoro::Task<void> {
         auto uploading = api.uploadMedia(photo, {});
         const MediaItem item = co_await uploading;
         EXPECT_FALSE(item.isVideo);
         // Looks the returned address up in the server's own store, which proves that the file's
         // bytes came through the multipart form intact.
         EXPECT_EQ(server_.media(item.url), QByteArray("jpeg bytes"));
       }},
      {"adminAds",
       Sent::moderation,
       "GET",
       fixed("/v1/admin/ads"),
       {{"status", "pending_review"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.adminAds(QStringLiteral("pending_review"));
         const auto ads = co_await asking;
         // Neither the cancelled ad, which never got a receipt, nor the one already running may
         // show up in this queue.
         EXPECT_EQ(ads.size(), 1u);
         if (!ads.empty()) {
           EXPECT_EQ(ads[0].id, ctx.adId);
         }
       }},
      {"adminReceipt",
       Sent::moderation,
       "GET",
       adminAdPath("/receipt"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.adminReceipt(ctx.adId);
         EXPECT_EQ(co_await asking, receiptBytes);
       }},
      {"adminApproveAd",
       Sent::moderation,
       "POST",
       adminAdPath("/approve"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto approving = api.adminApproveAd(ctx.adId);
         co_await approving;
       }},
      {"adminRejectAd",
       Sent::moderation,
       "POST",
       adminAdPath("/reject"),
       {},
       bodyText(R"({"reason":"blurry"})"),
       [&]() -> QCoro::Task<void> {
         // Rejects the ad that the row before approved, so the owner's list that follows must show
         // the later decision and its reason.
         auto rejecting = api.adminRejectAd(ctx.adId, QStringLiteral("blurry"));
         co_await rejecting;
       }},
      {"myAds",
       Sent::bearer,
       "GET",
       fixed("/v1/ads/mine"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.myAds();
         const auto ads = co_await asking;
         // The owner created two ads, but the cancelled one is no longer listed.
         EXPECT_EQ(ads.size(), 1u);
         if (!ads.empty()) {
           EXPECT_EQ(ads[0].status, AdStatus::rejected);
           EXPECT_EQ(ads[0].rejectReason, QStringLiteral("blurry"));
         }
       }},
      {"adminShops",
       Sent::moderation,
       "GET",
       fixed("/v1/admin/shops"),
       {{"status", "pending"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.adminShops(QStringLiteral("pending"));
         const auto shops = co_await asking;
         // Runs before the approval, while the shop still has the pending status asked for.
         EXPECT_EQ(shops.size(), 1u);
         if (!shops.empty()) {
           EXPECT_TRUE(shops[0].hasReceipt);
         }
       }},
      {"adminShopReceipt",
       Sent::moderation,
       "GET",
       adminShopPath("/receipt"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.adminShopReceipt(ctx.shopId);
         EXPECT_EQ(co_await asking, receiptBytes);
       }},
      {"adminApproveShop",
       Sent::moderation,
       "POST",
       adminShopPath("/approve"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         // The public shop rows that follow expect an approved shop, so this cannot move below
         // them.
         auto approving = api.adminApproveShop(ctx.shopId);
         co_await approving;
       }},
      {"shops",
       Sent::bearer,
       "GET",
       fixed("/v1/market/shops"),
       {{"region", T}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.shops(T, QString());
         const auto shops = co_await asking;
         EXPECT_EQ(shops.size(), 1u);
         if (!shops.empty()) {
           EXPECT_EQ(shops[0].status, ListingStatus::approved);
         }
       }},
      {"shops with a search",
       Sent::bearer,
       "GET",
       fixed("/v1/market/shops"),
       {{"region", T}, {"q", "plus"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         // The lower-case text has to find "Bazaar Plus", so this relies on the earlier renaming
         // and on a search that ignores case.
         auto asking = api.shops(T, QStringLiteral("plus"));
         EXPECT_EQ((co_await asking).size(), 1u);
       }},
      {"shop",
       Sent::bearer,
       "GET",
       [&]() -> QString { return QStringLiteral("/v1/market/shops/") + ctx.shopId; },
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.shop(ctx.shopId);
         const Shop shop = co_await asking;
         EXPECT_EQ(shop.products.size(), 1u);
         if (!shop.products.empty()) {
           // The old price set by the update must also reach customers, who read the product
           // through the public shop.
           EXPECT_EQ(shop.products[0].oldPriceUzs, 5000);
         }
       }},
      {"adminRejectShop",
       Sent::moderation,
       "POST",
       adminShopPath("/reject"),
       {},
       bodyText(R"({"reason":"fake"})"),
       [&]() -> QCoro::Task<void> {
         auto rejecting = api.adminRejectShop(ctx.shopId, QStringLiteral("fake"));
         co_await rejecting;
       }},
      {"adminCloseShop",
       Sent::moderation,
       "POST",
       adminShopPath("/close"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         // Nothing is decoded from this answer or the next one; the two rows check that the calls
         // succeed and that their requests are right.
         auto closing = api.adminCloseShop(ctx.shopId);
         co_await closing;
       }},
      {"adminKeepShop",
       Sent::moderation,
       "POST",
       adminShopPath("/keep"),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto keeping = api.adminKeepShop(ctx.shopId);
         co_await keeping;
       }},
      {"adminUsers",
       Sent::moderation,
       "GET",
       fixed("/v1/admin/users"),
       {{"offset", "0"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.adminUsers(0, QString());
         const AdminUsersPage page = co_await asking;
         // Three customers added at the start plus the client's own make 4, of which a page
         // delivers 2.
         EXPECT_EQ(page.total, 4);
         EXPECT_EQ(page.users.size(), 2u);
       }},
      {"adminUsers with a search past the end",
       Sent::moderation,
       "GET",
       fixed("/v1/admin/users"),
       {{"q", "ali"}, {"offset", "40"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.adminUsers(40, QStringLiteral("ali"));
         const AdminUsersPage page = co_await asking;
         // An offset beyond the last match is not an error: the page is empty but still reports
         // how many customers match.
         EXPECT_EQ(page.total, 2);
         EXPECT_TRUE(page.users.empty());
       }},
      {"adminUsers with a search",
       Sent::moderation,
       "GET",
       fixed("/v1/admin/users"),
       {{"q", "ali"}, {"offset", "0"}},
       noBody(),
       [&]() -> QCoro::Task<void> {
         auto asking = api.adminUsers(0, QStringLiteral("ali"));
         const AdminUsersPage page = co_await asking;
         // The client's own profile was also named Ali. It would be a third match had the second
         // row not deleted it.
         EXPECT_EQ(page.users.size(), 2u);
         if (!page.users.empty()) {
           EXPECT_TRUE(page.users[0].profile.has_value());
           EXPECT_EQ(page.users[0].platform, QStringLiteral("android"));
           EXPECT_TRUE(page.users[0].createdAt.has_value());
         }
       }},
      {"deleteProduct",
       Sent::bearer,
       "DELETE",
       productPath(""),
       {},
       noBody(),
       [&]() -> QCoro::Task<void> {
         // Comes last because the public shop row still expects the product to be there.
         auto removing = api.deleteProduct(ctx.productId);
         co_await removing;
       }},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this, a row that sent nothing would be judged by the request of the row before it.
    server_.clearRequests();
    // Drives the coroutine to its end, so the request is recorded and the ids are stored before
    // anything below reads them. An exception is reported as a failure, and the request is still
    // checked.
    EXPECT_NO_THROW(run(row.call()));
    const auto& requests = server_.requests();
    // An assertion rather than an expectation, because taking the last element of an empty vector
    // is undefined. It ends the whole test, so the remaining rows do not run.
    ASSERT_FALSE(requests.empty());
    // The last request is the one under test; a row may send others first to prepare for it. The
    // reference points into the server's list and holds until that list changes.
    const RecordedRequest& sent = requests.back();
    EXPECT_EQ(sent.method, row.method);
    EXPECT_EQ(sent.path(), row.path());
    // A copy, because the rows are constant and the placeholder has to be replaced.
    Query query = row.query;
    for (auto& [key, value] : query) {
      if (value == QLatin1String("LAST")) value = QString::number(ctx.lastMovement);
    }
    // Comparing whole vectors makes the order count, and a parameter sent in addition fails just
    // like a missing one.
    EXPECT_EQ(sent.query, query);
    const std::string body = row.body();
    if (body == "multipart") {
      // The boundary differs between uploads, so only the fixed start is compared. With a missing
      // header the empty default fails the check instead of reading an empty optional.
      EXPECT_TRUE(sent.header("content-type").value_or("").startsWith("multipart/form-data; boundary="));
      EXPECT_TRUE(sent.body.contains("Content-Disposition: form-data; name=\"file\"; filename=\""));
    } else {
      // Compared as text, not as parsed JSON, so key order, spacing and the choice between null
      // and an absent key all count. For a row without a body it also proves that nothing was
      // sent.
      EXPECT_EQ(sent.body.toStdString(), body);
      if (!body.empty()) {
        EXPECT_EQ(sent.header("content-type"), QByteArray("application/json"));
      }
    }
    if (row.sent == Sent::bearer) {
      // The token itself is issued while the test runs, so the check stops at the prefix that
      // access tokens share; a refresh token sent by mistake would not match it.
      EXPECT_TRUE(sent.header("authorization").value_or("").startsWith("Bearer access-"));
      EXPECT_FALSE(sent.header("x-admin-key"));
    } else {
      EXPECT_FALSE(sent.header("authorization"));
      EXPECT_EQ(sent.header("x-admin-key"), FakeVelqServer::adminKey().toUtf8());
    }
  }
}

}  // namespace
}  // namespace norvel::test
