/*
 * Builds the preference key for a video's saved position and reads the seconds back, turning a
 * missing, zero or negative number into no position.
 */
#include "app/features/hub/movie_positions.h"

#include "app/state/preferences.h"

namespace norvel {

QString moviePositionKey(const QString& videoId) { return QStringLiteral("movie.pos.") + videoId; }

std::optional<std::chrono::seconds> moviePosition(const Preferences& prefs, const QString& videoId) {
  const std::optional<std::int64_t> seconds = prefs.getInt(moviePositionKey(videoId));
  if (!seconds || *seconds <= 0) return std::nullopt;
  return std::chrono::seconds(*seconds);
}

}  // namespace norvel
