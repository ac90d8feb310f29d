/*
 * Rates links in two stages: policyVerdict adjusts the base verdict by the user's policy, then
 * assessLink raises the result to the scheme's floor where that is worse. worstLinkRisk runs this
 * over a list of links.
 */
#include "app/state/link_risk.h"

namespace norvel {

namespace {

LinkRisk policyVerdict(const QString& url, const LinkPolicy& policy, const QString& shownText) {
  const LinkRisk base = baseLinkRisk(url, shownText);
  if (base.level == LinkRiskLevel::blocked) return base;
  const ParsedLink link = parseLink(url);
  const bool outsideWeb =
      link.ok && (link.scheme == u"http" || link.scheme == u"https") && !networkShortLinkHosts().contains(link.host);
  if (outsideWeb && inDomains(link.host, policy.blockedDomains)) {
    return LinkRisk{LinkRiskLevel::blocked, QStringLiteral("link_risk_user_blocked")};
  }
  // Both site lists come before the enabled test, so they count with protection off too. A trusted
  // site is safe even where the base verdict was danger.
  if (outsideWeb && inDomains(link.host, policy.trustedDomains)) return LinkRisk::safeLink();
  if (!policy.enabled) return LinkRisk::safeLink();
  if (policy.strict && base.level == LinkRiskLevel::danger) return LinkRisk{LinkRiskLevel::blocked, base.reason};
  if (policy.askExternal && outsideWeb && base.level == LinkRiskLevel::safe) {
    return LinkRisk{LinkRiskLevel::caution, QStringLiteral("link_risk_external")};
  }
  return base;
}

}  // namespace

LinkRisk assessLink(const QString& url, const LinkPolicy& policy, const QString& shownText) {
  LinkRisk verdict = policyVerdict(url, policy, shownText);
  // Applied after the policy, so an early safe return above cannot skip it.
  if (const auto floor = linkSchemeFloor(url); floor && floor->worseThan(verdict)) verdict = *floor;
  return verdict;
}

LinkRisk worstLinkRisk(const std::vector<std::pair<QString, std::optional<QString>>>& links, const LinkPolicy& policy) {
  LinkRisk worst = LinkRisk::safeLink();
  for (const auto& [url, shown] : links) {
    LinkRisk risk = assessLink(url, policy, shown.value_or(QString()));
    // A strict comparison, so an equally bad later link does not replace the earlier one.
    if (risk.worseThan(worst)) worst = std::move(risk);
  }
  return worst;
}

}  // namespace norvel
