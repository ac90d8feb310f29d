#include "app/core/api/place_models.h"

#include "app/core/api/json_reading.h"

#include <cstdio>
#include <string>

namespace norvel {

using namespace json_reading;

Place Place::fromJson(const Json& json) {
  object(json, "a place");
  requiredText(json, "id");
  Place out;
  out.category = requiredText(json, "category");
  out.region = text(json, "region");
  out.district = optionalText(json, "district");
  out.name = text(json, "name");
  out.subcategory = text(json, "subcategory");
  out.description = text(json, "description");
  out.address = text(json, "address");
  out.landmark = text(json, "landmark");
  out.phones = textList(json, "phones");
  out.telegram = text(json, "telegram");
  out.instagram = text(json, "instagram");
  out.website = text(json, "website");
  out.workingHours = text(json, "working_hours");
  out.is24h = boolean(json, "is_24h", false);
  out.latitude = optionalReal(json, "latitude");
  out.longitude = optionalReal(json, "longitude");
  out.verified = boolean(json, "verified", false);
  out.fromOsm = isText(json, "source", "osm");
  out.distanceM = optionalInteger(json, "distance_m");
  return out;
}

PlacePage PlacePage::fromJson(const Json& json) {
  object(json, "a page of places");
  PlacePage out;
  out.items = objectList<Place>(json, "items", true, &Place::fromJson);
  out.nextOffset = optionalInteger(json, "next_offset");
  return out;
}

PlaceRegion PlaceRegion::fromJson(const Json& json) {
  object(json, "a region");
  return PlaceRegion{requiredText(json, "name"), textList(json, "districts", true)};
}

namespace {

// Rounds the exact decimal value of `value` to `decimals` places, an exact half going up.
// printf's own rounding takes exact halves to even (1.25 would give 1.2), so it is done here
// on the full expansion, which glibc prints exactly.
std::string roundHalfUp(double value, int decimals) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.60f", value);
  std::string digits(buffer);
  const std::size_t point = digits.find('.');
  const std::size_t cut = point + 1 + static_cast<std::size_t>(decimals);
  const bool up = digits[cut] >= '5';
  std::string kept = digits.substr(0, decimals == 0 ? point : cut);
  if (up) {
    int i = static_cast<int>(kept.size()) - 1;
    for (; i >= 0; --i) {
      if (kept[i] == '.') continue;
      if (kept[i] == '9') {
        kept[i] = '0';
      } else {
        ++kept[i];
        break;
      }
    }
    if (i < 0) kept.insert(kept.begin(), '1');
  }
  return kept;
}

}  // namespace

QString formatDistance(std::int64_t metres) {
  if (metres < 1000) return QString::number(metres) + QStringLiteral(" m");
  const double kilometres = static_cast<double>(metres) / 1000.0;
  return QString::fromStdString(roundHalfUp(kilometres, metres < 10000 ? 1 : 0)) + QStringLiteral(" km");
}

}  // namespace norvel
