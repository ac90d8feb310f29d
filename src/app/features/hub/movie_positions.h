#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace norvel {

class Preferences;

// Where each movie video's playback stopped: the preference "movie.pos." followed by the
// video's id, in whole seconds. The player writes it; the title's page reads it to offer to
// continue.
QString moviePositionKey(const QString& videoId);

// The saved position of the video; nothing when the key is absent, not an integer, or 0 and
// below.
std::optional<std::chrono::seconds> moviePosition(const Preferences& prefs, const QString& videoId);

}  // namespace norvel
