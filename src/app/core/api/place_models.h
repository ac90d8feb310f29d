#pragma once

// The hub's catalogue of places as the maker's server sends it. Values only.

#include "app/core/api/market_models.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace norvel {

struct Place {
  QString category;
  QString region;
  std::optional<QString> district;
  QString name;
  QString subcategory;
  QString description;
  QString address;
  QString landmark;
  std::vector<QString> phones;
  QString telegram;
  QString instagram;
  QString website;
  QString workingHours;
  bool is24h = false;
  std::optional<double> latitude;
  std::optional<double> longitude;
  bool verified = false;
  // The entry comes from OpenStreetMap data.
  bool fromOsm = false;
  // Metres from the location sent with the request.
  std::optional<std::int64_t> distanceM;

  static Place fromJson(const Json& json);
};

struct PlacePage {
  std::vector<Place> items;
  // None after the last page.
  std::optional<std::int64_t> nextOffset;

  static PlacePage fromJson(const Json& json);
};

struct PlaceRegion {
  QString name;
  std::vector<QString> districts;

  static PlaceRegion fromJson(const Json& json);
};

// "999 m", "1.3 km", "16 km": one decimal below 10 km, halfway values rounded up, "." always.
QString formatDistance(std::int64_t metres);

}  // namespace norvel
