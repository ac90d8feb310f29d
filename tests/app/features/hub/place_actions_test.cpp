/*
 * Checks the helpers that turn a place into text for other apps: a number to dial, a map query, a
 * share text, a map search address and a written decimal. No window or server takes part: each
 * test compares returned strings or URL parts. The sample place keeps its name, address, region
 * and phones fixed while its coordinates vary, so a changed query or share link comes from the
 * point alone.
 */
#include "app/features/hub/place_actions.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

TEST(PlaceActions, NumbersAreDialledWithTheirDigitsAndALeadingPlusOnly) {
  // A plus counts only before the first digit: " +998 90" keeps it despite the leading space,
  // while "71 200+11" becomes "7120011". Text without digits gives an empty result, even a lone
  // plus.
  const struct {
    const char* written;
    const char* dialled;
  } cases[] = {{"+998 (71) 200-11-22", "+998712001122"},
               {"(71) 209-45-45", "712094545"},
               {" +998 90 976 14 14 ", "+998909761414"},
               {"71 200+11", "7120011"},
               {"call us", ""},
               {"+", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(dialledNumber(QString::fromLatin1(c.written)), QString::fromLatin1(c.dialled)) << c.written;
}

Place placeAt(std::optional<double> latitude, std::optional<double> longitude) {
  Place place;
  place.category = QStringLiteral("pharmacy");
  place.name = QStringLiteral("Shifo");
  place.address = QStringLiteral("Navoiy 30");
  place.region = QStringLiteral("Toshkent");
  place.phones = {QStringLiteral("+998 71 1"), QStringLiteral("+998 71 2")};
  place.latitude = latitude;
  place.longitude = longitude;
  return place;
}

TEST(PlaceActions, TheMapAndTheShareTextUseThePointOnlyWithBothCoordinates) {
  const struct {
    std::optional<double> latitude, longitude;
    const char* query;
    bool link;
  } cases[] = {{41.3111, 69.25, "41.3111,69.25", true},
               {41, 69, "41.0,69.0", true},
               {41.3, std::nullopt, "Shifo Navoiy 30 Toshkent", false},
               {std::nullopt, 69.2, "Shifo Navoiy 30 Toshkent", false},
               {std::nullopt, std::nullopt, "Shifo Navoiy 30 Toshkent", false}};
  for (const auto& c : cases) {
    const Place place = placeAt(c.latitude, c.longitude);
    EXPECT_EQ(mapQueryOf(place), QString::fromLatin1(c.query));
    const QString text = shareTextOf(place);
    // Name, address and two phones make four lines; a fifth, the link, comes only when both
    // coordinates are set.
    const QStringList lines = text.split(u'\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"Shifo", "Navoiy 30", "+998 71 1", "+998 71 2"}));
    EXPECT_EQ(lines.size(), c.link ? 5 : 4) << text.toStdString();
    if (c.link) {
      EXPECT_TRUE(lines.last().endsWith(QStringLiteral("/?q=") + QString::fromLatin1(c.query)));
    }
  }
  Place bare = placeAt(std::nullopt, std::nullopt);
  bare.address.clear();
  // An empty address leaves two spaces, and no line of its own.
  EXPECT_EQ(mapQueryOf(bare), QStringLiteral("Shifo  Toshkent"));
  // The name and two phones remain.
  EXPECT_EQ(shareTextOf(bare).split(u'\n').size(), 3);
}

TEST(PlaceActions, TheMapSearchIsFormEncodedAndStaysOnTheMapService) {
  // Unescaped, the ampersand would start another parameter and the hash would cut the query off as
  // a fragment.
  const QUrl address = mapSearchAddress(QStringLiteral("Chorsu bozori & co #1"));
  EXPECT_EQ(address.scheme(), QStringLiteral("https"));
  EXPECT_EQ(address.path(), QStringLiteral("/maps/search/"));
  const QString encoded = QString::fromUtf8(address.toEncoded());
  EXPECT_TRUE(encoded.endsWith(QStringLiteral("?api=1&query=Chorsu+bozori+%26+co+%231"))) << encoded.toStdString();
  EXPECT_TRUE(address.fragment().isEmpty());
}

TEST(PlaceActions, RealsAreWrittenShortestWithAPoint) {
  EXPECT_EQ(decimalText(41), QStringLiteral("41.0"));
  EXPECT_EQ(decimalText(69.2401), QStringLiteral("69.2401"));
  EXPECT_EQ(decimalText(-0.5), QStringLiteral("-0.5"));
  // The sum is not exactly 0.3, so the shortest text that reads back as the same double needs
  // seventeen digits.
  EXPECT_EQ(decimalText(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
}

}  // namespace
}  // namespace norvel
