#pragma once

#include "app/core/api/place_models.h"

#include <QString>
#include <QUrl>

class QWidget;

// What a place's views do outside the program: a phone call, a search on the map service, the
// map service's link of a point, and the text a place is shared as. Addresses leave only through
// the link router's launcher, which lets nothing but http, https, mailto and tel out. The map
// service's and the social network's hosts are build settings. UI thread.
namespace norvel {

// The number as dialled: its digits, with a "+" only where the number starts with one; empty
// when the number holds no digit.
QString dialledNumber(const QString& phone);
// Opens the "tel" address of the number with the application that places calls; nothing for a
// number without digits. Whether an application took it is not known.
void callPlace(QWidget* from, const QString& phone);

// The map service's search page for `query`, form-encoded (a space becomes "+").
QUrl mapSearchAddress(const QString& query);
// Opens that page in the system's browser or map application, never inside the program.
void openMapSearch(QWidget* from, const QString& query);

// A real in its shortest form that reads back the same, a whole number with one zero after the
// point ("41.0"); "." whatever the language.
QString decimalText(double value);
// Whether the place has both coordinates (one alone counts as none).
bool hasCoordinates(const Place& place);
// What the map action searches: "lat,lon" with both coordinates, else the name, the address and
// the region joined by single spaces (an empty address leaves two).
QString mapQueryOf(const Place& place);
// The name, the address when there is one, each phone number, and the map service's link of
// the point when the place has both coordinates, one per line.
QString shareTextOf(const Place& place);

// The social network's profile page of a handle.
QString socialProfileAddress(const QString& handle);

}  // namespace norvel
