#pragma once

// The movie catalogue as the maker's server sends it. Values only.

#include "app/core/api/market_models.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace norvel {

// One playable video: the whole movie or one episode; the video is a post of a public channel.
struct MovieVideo {
  QString id;
  std::int64_t season = 0;
  std::int64_t episode = 0;
  QString name;
  std::int64_t durationSeconds = 0;
  QString channel;
  std::int64_t messageId = 0;

  static MovieVideo fromJson(const Json& json);
  // The public link of the post: the network's link prefix, the channel, "/", the message id;
  // empty when the channel is not a public username or the id not a positive number.
  QString link() const;
};

struct MovieTitle {
  QString id;
  bool isSeries = false;
  QString title;
  QString description;
  std::optional<std::int64_t> year;
  std::vector<QString> categories;
  QString country;
  QString language;
  // Already resolved to a full address.
  std::optional<QString> posterUrl;
  std::vector<MovieVideo> videos;

  static MovieTitle fromJson(const Json& json);
};

struct MoviePage {
  std::vector<MovieTitle> items;
  // Titles that match over all pages.
  std::int64_t total = 0;

  static MoviePage fromJson(const Json& json);
};

}  // namespace norvel
