#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace norvel {

// How risky a link is, in rising order of severity.
enum class LinkRiskLevel { safe, caution, danger, blocked };

// A verdict on a link: its level and the texts key of the reason (empty for none).
struct LinkRisk {
  LinkRiskLevel level = LinkRiskLevel::safe;
  QString reason;

  static const LinkRisk& safeLink();
  bool worseThan(const LinkRisk& other) const { return level > other.level; }

  friend bool operator==(const LinkRisk&, const LinkRisk&) = default;
};

// The network's three short-link hosts: the usual one first, then the two others. The first
// two are also the network's own link hosts for bot buttons.
const QStringList& networkShortLinkHosts();

// The risk a link carries by its own text alone (scheme, user part, host, path and query) and,
// when given, the address a message shows in its place; the user's policy is not applied. The
// shown text is read as a reader reads it (compatibility forms and case folded, the punctuation
// around it, a scheme, a port, the path, query and fragment and trailing dots dropped, look-alike
// letters seen through by their confusable skeleton) and, when it names a site, that site must
// be the link's own by registrable domain, else the link is `danger` ("link_risk_mismatch").
LinkRisk baseLinkRisk(const QString& url, const QString& shownText = {});

// The lowest level a link may be given whatever the user's policy says: a scheme that runs
// code or reads local content is `danger`, any other scheme than http, https, mailto, tel and
// the network's own is `caution`; nothing for those.
std::optional<LinkRisk> linkSchemeFloor(const QString& url);

// The host without one leading "www.".
QString bareHost(const QString& host);
// True when the bare host is one of `domains` or a sub-domain of one.
bool inDomains(const QString& host, const QStringList& domains);

// The registrable domain of a host by the registries' public suffix rules: the longest public
// suffix and the one name before it ("maps.google.co.uk" gives "google.co.uk"). Empty for a
// host that is a public suffix itself or has no dot.
QString registrableDomain(const QString& host);

// A link taken apart the way the rules read it: trimmed; "mailto:" and "tel:" links are their
// address or number (no host); "tg:" without "//" reads as "tg://"; any other text without
// "://" gets "https://" in front. `ok` is false for a text that does not parse.
struct ParsedLink {
  bool ok = false;
  QString scheme;  // lower case
  bool hasUserInfo = false;
  QString host;  // lower case, as written otherwise
  QString path;
  QStringList segments;                      // the path's non-empty segments
  QList<std::pair<QString, QString>> query;  // decoded
  QString queryValue(const QString& key) const;
  bool hasQueryKey(const QString& key) const;
};
ParsedLink parseLink(const QString& url);

}  // namespace norvel
