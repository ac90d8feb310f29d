#pragma once

#include "app/core/link_safety.h"
#include "app/state/link_policy.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace norvel {

// The verdict on a link under the user's link policy: a `blocked` base verdict stands; the
// user's blocked sites block web links to them (also with protection off), trusted sites make
// them safe; strict mode turns `danger` into `blocked`; asking before external links turns a
// safe web link into `caution`. A scheme that runs code or is not an ordinary one is never
// rated below its floor (linkSchemeFloor), not even with protection off.
LinkRisk assessLink(const QString& url, const LinkPolicy& policy, const QString& shownText = {});

// The worst verdict over a message's links (address and shown text); the first of equally bad
// ones; safe for none.
LinkRisk worstLinkRisk(const std::vector<std::pair<QString, std::optional<QString>>>& links, const LinkPolicy& policy);

}  // namespace norvel
