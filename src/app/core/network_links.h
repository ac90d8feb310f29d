#pragma once

#include <QString>
#include <QUrl>

// Where the messaging network's public links live: one build setting
// (-DNORVEL_PUBLIC_LINK_HOST=…) behind every link the program shows or builds, so the host is
// never written in two places.
namespace norvel {

// The host of public links ("t.me" unless the build says otherwise).
QString publicLinkHost();
// The host and a slash: what comes before a public username in a link.
QString publicLinkPrefix();

// The secure public link of a username on the public-link host ("https://t.me/ann").
QUrl publicLinkOf(const QString& username);

// Whether `name` keeps the network's rules for a public username, and so can stand alone in
// the path of a public link: 4 to 32 ASCII letters, digits and underscores, the first a letter,
// the last not an underscore, no two underscores in a row. Names the user picks have at least
// 5 characters; collectible names bought at auction may have 4.
bool isPublicUsername(QStringView name);
// A username typed or sent by someone else ("@ann_shop", " ann_shop "): the name without the
// white space around it and one leading "@" when it keeps the rules above, else empty.
QString publicUsernameIn(const QString& text);

// The host of the network's web site ("telegram.org" unless the build says otherwise,
// -DNORVEL_WEB_SITE_HOST=…), and its page with the apps to download ("https://<host>/dl").
QString webSiteHost();
QUrl downloadPageUrl();
// The network's FAQ page ("https://<web site host>/faq").
QUrl faqPageUrl();
// The maker's privacy policy ("https://<host>/privacy" on -DNORVEL_MAKER_SITE_HOST=…), or an
// empty address when the build names no maker's site.
QUrl privacyPolicyUrl();

// The web map page of a point: the build's map page (-DNORVEL_MAP_PAGE_URL=…, https only) with
// its query key "q" set to the latitude, "," and the longitude, each in its shortest decimal
// form. An empty address when the page is not an https address with a host.
QUrl mapPageUrl(double latitude, double longitude);

// The network's page about its advertising platform, which the information dialog of a
// sponsored message links to: the build's page (-DNORVEL_AD_INFO_PAGE_URL=…, https only), or an
// empty address when it is not an https address with a host.
QUrl advertisingInfoPageUrl();

}  // namespace norvel
