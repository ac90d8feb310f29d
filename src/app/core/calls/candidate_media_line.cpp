/*
 * Matches a peer's ICE candidate message to a section of the session description. sdpMediaIds
 * lists the media ids by section, and both candidateMediaLine overloads search that list through
 * one template, so the two JSON types follow the same rules.
 */
#include "app/core/calls/candidate_media_line.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace norvel {

QStringList sdpMediaIds(const QString& sdp) {
  QStringList mids;
  bool inSection = false;
  for (QString line : sdp.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.startsWith(QLatin1String("m="))) {
      mids.push_back(QString());
      // Lines before the first "m=" belong to the whole session; without this flag an "a=mid:"
      // there would call back() on an empty list.
      inSection = true;
    } else if (inSection && line.startsWith(QLatin1String("a=mid:")) && mids.back().isEmpty()) {
      mids.back() = line.mid(6);
    }
  }
  return mids;
}

namespace {

template <typename JsonValue>
std::optional<int> mediaLineOf(const JsonValue& message, const QStringList& mids) {
  if (!message.is_object()) return std::nullopt;
  // Only a whole number is an index: a fraction, a huge or a negative number, or a text falls
  // through to the media id.
  if (const auto mline = message.find("mline"); mline != message.end()) {
    // The range is checked in 64 bits before narrowing, so 4294967296 is not cut to index 0. An
    // index out of range falls through: with ids "a" and "b", mline 5 and mid "b" give 1.
    if (mline->is_number_unsigned()) {
      const auto index = mline->template get<std::uint64_t>();
      if (index < static_cast<std::uint64_t>(mids.size())) return static_cast<int>(index);
    } else if (mline->is_number_integer()) {
      const auto index = mline->template get<std::int64_t>();
      if (index >= 0 && index < static_cast<std::int64_t>(mids.size())) return static_cast<int>(index);
    }
  }
  if (const auto mid = message.find("mid"); mid != message.end() && mid->is_string()) {
    const QString id = QString::fromStdString(mid->template get<std::string>());
    // A section without an id is stored as an empty text, which an empty "mid" would otherwise
    // match.
    if (!id.isEmpty()) {
      const qsizetype index = mids.indexOf(id);
      if (index >= 0) return static_cast<int>(index);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> candidateMediaLine(const nlohmann::json& message, const QStringList& mids) {
  return mediaLineOf(message, mids);
}

std::optional<int> candidateMediaLine(const nlohmann::ordered_json& message, const QStringList& mids) {
  return mediaLineOf(message, mids);
}

}  // namespace norvel
