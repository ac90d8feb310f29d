#include "app/core/network_links.h"

#include <QLocale>
#include <QUrlQuery>

#ifndef NORVEL_MAP_PAGE_URL
#define NORVEL_MAP_PAGE_URL "https://maps.google.com/"
#endif

#ifndef NORVEL_AD_INFO_PAGE_URL
#define NORVEL_AD_INFO_PAGE_URL "https://ads.telegram.org/"
#endif

#ifndef NORVEL_PUBLIC_LINK_HOST
#define NORVEL_PUBLIC_LINK_HOST "t.me"
#endif

#ifndef NORVEL_WEB_SITE_HOST
#define NORVEL_WEB_SITE_HOST "telegram.org"
#endif

#ifndef NORVEL_MAKER_SITE_HOST
#define NORVEL_MAKER_SITE_HOST ""
#endif

namespace norvel {

namespace {

QUrl securePage(const QString& host, const QString& path) {
  if (host.isEmpty()) return {};
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(host);
  url.setPath(path);
  return url;
}

}  // namespace

QString publicLinkHost() { return QStringLiteral(NORVEL_PUBLIC_LINK_HOST); }

QString publicLinkPrefix() { return publicLinkHost() + QLatin1Char('/'); }

QUrl publicLinkOf(const QString& username) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(publicLinkHost());
  // The name is the path, encoded: nothing in it can add a query or a fragment.
  url.setPath(QLatin1Char('/') + username);
  return url;
}

bool isPublicUsername(QStringView name) {
  if (name.size() < 4 || name.size() > 32) return false;
  const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (!letter(name.front()) || name.back() == u'_') return false;
  QChar previous;
  for (const QChar c : name) {
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'_') return false;
    if (c == u'_' && previous == u'_') return false;
    previous = c;
  }
  return true;
}

QString publicUsernameIn(const QString& text) {
  QStringView name = QStringView(text).trimmed();
  if (name.startsWith(u'@')) name = name.mid(1);
  return isPublicUsername(name) ? name.toString() : QString();
}

QString webSiteHost() { return QStringLiteral(NORVEL_WEB_SITE_HOST); }

QUrl downloadPageUrl() { return securePage(webSiteHost(), QStringLiteral("/dl")); }

QUrl faqPageUrl() { return securePage(webSiteHost(), QStringLiteral("/faq")); }

QUrl privacyPolicyUrl() { return securePage(QStringLiteral(NORVEL_MAKER_SITE_HOST), QStringLiteral("/privacy")); }

QUrl mapPageUrl(double latitude, double longitude) {
  QUrl url(QStringLiteral(NORVEL_MAP_PAGE_URL), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasFragment() ||
      !url.userInfo().isEmpty()) {
    return {};
  }
  const auto shortest = [](double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); };
  QUrlQuery query(url);
  query.removeAllQueryItems(QStringLiteral("q"));
  query.addQueryItem(QStringLiteral("q"), shortest(latitude) + QLatin1Char(',') + shortest(longitude));
  url.setQuery(query);
  return url;
}

QUrl advertisingInfoPageUrl() {
  QUrl url(QStringLiteral(NORVEL_AD_INFO_PAGE_URL), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()) {
    return {};
  }
  return url;
}

}  // namespace norvel
