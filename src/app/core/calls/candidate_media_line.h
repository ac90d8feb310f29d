#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace norvel {

// Where a one-to-one call peer's "candidate" message goes. Pure functions over the peer's
// JSON, which may hold anything.

// The media id of every m-line of `sdp`, in m-line order; empty for a section without one.
QStringList sdpMediaIds(const QString& sdp);

// The m-line of the session (whose media ids, in m-line order, are `mids`) that `message` is
// for: its "mline" when that is a whole JSON number naming one of the m-lines, else the
// m-line whose media id is its "mid" text, else none.
std::optional<int> candidateMediaLine(const nlohmann::json& message, const QStringList& mids);
std::optional<int> candidateMediaLine(const nlohmann::ordered_json& message, const QStringList& mids);

}  // namespace norvel
