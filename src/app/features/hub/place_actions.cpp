/*
 * Turns a place's data into texts and addresses that other programs understand. callPlace() and
 * openMapSearch() build their address first and then hand it to openOutsideFrom(); the other
 * functions only compute a value from their arguments. decimalText() writes the coordinates for
 * both mapQueryOf() and shareTextOf(), so a point reads the same in the search and in the shared
 * link.
 */
#include "app/features/hub/place_actions.h"

#include "app/features/links/link_opener.h"
#include "app/features/links/link_services.h"

#include <QLocale>
#include <QStringList>

#ifndef NORVEL_MAP_HOST
// A bare host as a plain string literal: the scheme is put before it and the path after it.
#define NORVEL_MAP_HOST "maps.google.com"
#endif
#ifndef NORVEL_SOCIAL_HOST
#define NORVEL_SOCIAL_HOST "www.instagram.com"
#endif

namespace norvel {

namespace {

QString mapHost() { return QStringLiteral(NORVEL_MAP_HOST); }

}  // namespace

// Trimming comes first so that a leading space cannot hide the plus: " +1 (20) 3-4" gives
// "+12034".
QString dialledNumber(const QString& phone) {
  QString out;
  const QString trimmed = phone.trimmed();
  for (const QChar c : trimmed) {
    if (c >= u'0' && c <= u'9') out.append(c);
  }
  if (out.isEmpty()) return out;
  if (trimmed.startsWith(u'+')) out.prepend(u'+');
  return out;
}

void callPlace(QWidget* from, const QString& phone) {
  const QString number = dialledNumber(phone);
  if (number.isEmpty()) return;
  QUrl address;
  address.setScheme(QStringLiteral("tel"));
  address.setPath(number);
  openOutsideFrom(from, address, OutsideOpen{.dialChosen = true});
}

QUrl mapSearchAddress(const QString& query) {
  // Spaces are exempt from the encoding and replaced afterwards, when a typed plus is already %2B:
  // "a+b c" becomes "a%2Bb+c".
  QByteArray encoded = QUrl::toPercentEncoding(query, " ");
  encoded.replace(' ', '+');
  return QUrl::fromEncoded("https://" + mapHost().toUtf8() + "/maps/search/?api=1&query=" + encoded, QUrl::StrictMode);
}

void openMapSearch(QWidget* from, const QString& query) { openOutsideFrom(from, mapSearchAddress(query)); }

QString decimalText(double value) {
  QString text = QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
  if (!text.contains(u'.')) text.append(QStringLiteral(".0"));
  return text;
}

bool hasCoordinates(const Place& place) { return place.latitude && place.longitude; }

QString mapQueryOf(const Place& place) {
  if (hasCoordinates(place)) return decimalText(*place.latitude) + u',' + decimalText(*place.longitude);
  return place.name + u' ' + place.address + u' ' + place.region;
}

QString shareTextOf(const Place& place) {
  QStringList lines{place.name};
  if (!place.address.isEmpty()) lines.append(place.address);
  for (const QString& phone : place.phones) lines.append(phone);
  if (hasCoordinates(place)) {
    lines.append(QStringLiteral("https://") + mapHost() + QStringLiteral("/?q=") + decimalText(*place.latitude) + u',' +
                 decimalText(*place.longitude));
  }
  return lines.join(u'\n');
}

// Encoding keeps the handle one path segment: "a/b" becomes "a%2Fb". A leading "@" is not removed
// here, so the caller has to do it.
QString socialProfileAddress(const QString& handle) {
  return QStringLiteral("https://") + QStringLiteral(NORVEL_SOCIAL_HOST) + u'/' +
         QString::fromUtf8(QUrl::toPercentEncoding(handle.trimmed()));
}

}  // namespace norvel
