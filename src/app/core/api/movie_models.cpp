#include "app/core/api/movie_models.h"

#include "app/core/api/json_reading.h"
#include "app/core/network_links.h"

namespace norvel {

using namespace json_reading;

namespace {

// The messaging network's public link prefix.
constexpr char kPublicLinkPrefix[] = "https://t.me/";

}  // namespace

MovieVideo MovieVideo::fromJson(const Json& json) {
  object(json, "a movie video");
  MovieVideo out;
  out.id = requiredText(json, "id");
  out.season = integer(json, "season", 0);
  out.episode = integer(json, "episode", 0);
  out.name = text(json, "name");
  out.durationSeconds = integer(json, "duration_seconds", 0);
  optionalInteger(json, "height");
  optionalInteger(json, "size_bytes");
  out.channel = text(json, "channel");
  out.messageId = integer(json, "message_id", 0);
  return out;
}

QString MovieVideo::link() const {
  const QString name = publicUsernameIn(channel);
  if (name.isEmpty() || messageId <= 0) return {};
  return QLatin1String(kPublicLinkPrefix) + name + QLatin1Char('/') + QString::number(messageId);
}

MovieTitle MovieTitle::fromJson(const Json& json) {
  object(json, "a movie");
  MovieTitle out;
  out.id = requiredText(json, "id");
  out.isSeries = isText(json, "kind", "series");
  out.title = text(json, "title");
  out.description = text(json, "description");
  out.year = optionalInteger(json, "year");
  out.categories = textList(json, "categories");
  out.country = text(json, "country");
  out.language = text(json, "language");
  if (const auto it = json.find("poster_url"); it != json.end() && it->is_string())
    out.posterUrl = resolveMediaUrl(QString::fromStdString(it->get_ref<const std::string&>()));
  out.videos = objectList<MovieVideo>(json, "videos", false, &MovieVideo::fromJson);
  return out;
}

MoviePage MoviePage::fromJson(const Json& json) {
  object(json, "a page of movies");
  MoviePage out;
  out.items = objectList<MovieTitle>(json, "items", true, &MovieTitle::fromJson);
  out.total = integer(json, "total", 0);
  return out;
}

}  // namespace norvel
