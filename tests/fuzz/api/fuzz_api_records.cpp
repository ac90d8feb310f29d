// Arbitrary answers of the maker's server through every record reader: the first byte picks
// the reader, the rest is the answer's body. A reader either returns its record or raises
// DecodeError; any other exception, a crash or a sanitizer report is a finding. A record that
// the client also sends reads back equal from what it writes.
#include "app/core/api/json_reading.h"
#include "app/core/api/market_models.h"
#include "app/core/api/movie_models.h"
#include "app/core/api/place_models.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace norvel;

// What the screens compute from a record, on values the server chose.
template <typename T>
void use(const T&) {}

void use(const Product& product) {
  (void)product.coverUrl();
  const int percent = product.discountPercent();
  if (percent < 0 || percent > 100) std::abort();
}

void use(const Shop& shop) {
  for (const Product& product : shop.products) use(product);
}

void use(const MyShops& shops) {
  for (const Shop& shop : shops.shops) use(shop);
}

template <typename T>
void readOne(const Json& json) {
  try {
    use(T::fromJson(json_reading::object(json, "the answer")));
  } catch (const DecodeError&) {
  }
}

// The list answers (shops, ads, regions) go through the same element rule as the client's.
template <typename T>
void readList(const Json& json) {
  try {
    for (const T& record : json_reading::objectsIn<T>(json, "the answer", &T::fromJson)) use(record);
  } catch (const DecodeError&) {
  }
}

template <typename T>
void roundTrip(const Json& json) {
  T record;
  try {
    record = T::fromJson(json_reading::object(json, "the answer"));
  } catch (const DecodeError&) {
    return;
  }
  if (!(T::fromJson(record.toJson()) == record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned char pick = data[0];
  const char* text = reinterpret_cast<const char*>(data + 1);
  const Json json = Json::parse(text, text + (size - 1), nullptr, false);
  if (json.is_discarded()) {
    // Not JSON: the texts the records take apart on their own.
    const QString value = QString::fromUtf8(text, static_cast<qsizetype>(size - 1));
    (void)resolveMediaUrl(value, QStringLiteral("https://server.invalid"));
    if (const auto id = youtubeId(value); id && id->size() != 11) std::abort();
    return 0;
  }
  switch (pick % 19) {
    case 0:
      roundTrip<Profile>(json);
      break;
    case 1:
      readOne<AdminCustomer>(json);
      break;
    case 2:
      roundTrip<MediaItem>(json);
      break;
    case 3:
      readOne<Product>(json);
      break;
    case 4:
      readOne<Shop>(json);
      break;
    case 5:
      readOne<Ad>(json);
      break;
    case 6:
      readOne<AdsConfig>(json);
      break;
    case 7:
      readOne<MyShops>(json);
      break;
    case 8:
      readOne<ShopStats>(json);
      break;
    case 9:
      readOne<StockMovement>(json);
      break;
    case 10:
      readOne<MovieVideo>(json);
      break;
    case 11:
      readOne<MovieTitle>(json);
      break;
    case 12:
      readOne<MoviePage>(json);
      break;
    case 13:
      readOne<Place>(json);
      break;
    case 14:
      readOne<PlacePage>(json);
      break;
    case 15:
      readOne<PlaceRegion>(json);
      break;
    case 16:
      readList<Shop>(json);
      break;
    case 17:
      readList<Ad>(json);
      break;
    case 18:
      readList<StockMovement>(json);
      break;
  }
  return 0;
}
