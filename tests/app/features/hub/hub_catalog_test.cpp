/*
 * Checks the fixed catalogue of the hub and the stored choice of region and district behind it.
 * The catalogue tests read the section tables directly. The Areas tests put values into a fresh
 * preferences file, start a container on it, and follow how choosing a region or a district
 * changes both the providers and the stored keys.
 */
#include "app/features/hub/hub_catalog.h"

#include "app/features/business/hub_region.h"
#include "app/features/hub/places_district.h"
#include "app/state/preferences.h"
#include "app/state/settings_notifier.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel {
namespace {

TEST(HubCatalog, PlaceCategoriesFindTheirEntryAndUnknownKeysFallBackToTaxi) {
  const struct {
    const char* category;
    const char16_t* label;
  } cases[] = {{"doctor", u"hub_doctors"}, {"car_service", u"hub_workshops"},
               {"food", u"hub_food"},      {"taxi", u"hub_taxi"},
               {"cafe", u"hub_taxi"},      {"", u"hub_taxi"}};
  for (const auto& c : cases) {
    // QStringView compares the characters; the expected label is a separate literal, so comparing
    // pointers would prove nothing.
    EXPECT_EQ(QStringView(placeCategoryItem(QString::fromLatin1(c.category)).labelKey), QStringView(c.label))
        << c.category;
  }
}

TEST(HubCatalog, SectionsHoldTheirEntriesAndSearchTextsAsTheyStand) {
  // These sizes are asserted because the lines below index into the sections, up to entry 8 of the
  // places.
  ASSERT_EQ(hubPlacesSection().size(), 9u);
  ASSERT_EQ(hubFunSection().size(), 7u);
  ASSERT_EQ(hubToolsSection().size(), 3u);
  // Eight places entries have a category; the shops entry has none.
  int withCategory = 0;
  for (const HubItem& item : hubPlacesSection()) withCategory += item.category ? 1 : 0;
  // Nine entries less the one without a category.
  EXPECT_EQ(withCategory, 8);
  EXPECT_EQ(hubPlacesSection()[8].action, HubAction::Shops);
  const HubItem& ai = hubToolsSection()[0];
  EXPECT_EQ(ai.action, HubAction::Search);
  EXPECT_EQ(ai.query, QStringLiteral("gpt bot"));
  EXPECT_EQ(hubFunSection()[2].query, QStringLiteral("o'yinlar"));
}

// Every test gets its own directory, so stored choices cannot leak from one to another.
struct Areas : ::testing::Test {
  QTemporaryDir dir;
  std::shared_ptr<Preferences> prefs = Preferences::open(dir.filePath("p.json"));
  std::unique_ptr<ProviderContainer> container;
  // Kept apart from the fixture's construction so that a test can store values first and the
  // providers then find them on their first read.
  void start() {
    container =
        std::make_unique<ProviderContainer>(std::vector<Override>{sharedPreferencesProvider.overrideWithValue(prefs)});
  }
};

TEST_F(Areas, WithNothingStoredTheRegionIsToshkentAndNoDistrict) {
  start();
  EXPECT_EQ(container->read(hubRegionProvider), QStringLiteral("Toshkent"));
  EXPECT_EQ(container->read(placesDistrictProvider), std::nullopt);
}

TEST_F(Areas, EachRegionKeepsItsOwnDistrict) {
  prefs->setString(QStringLiteral("hubRegion"), QStringLiteral("Samarqand"));
  prefs->setString(QStringLiteral("hubDistrict.Samarqand"), QStringLiteral("Markaz"));
  prefs->setString(QStringLiteral("hubDistrict.Toshkent"), QStringLiteral("Chilonzor"));
  start();
  EXPECT_EQ(container->read(placesDistrictProvider), QStringLiteral("Markaz"));
  container->notifier(hubRegionProvider).select(QStringLiteral("Toshkent"));
  // Lets the region change reach the district provider before it is read.
  container->flush();
  EXPECT_EQ(container->read(placesDistrictProvider), QStringLiteral("Chilonzor"));

  // Choosing a district writes only the key of the region chosen now.
  container->notifier(placesDistrictProvider).select(QStringLiteral("Yunusobod"));
  EXPECT_EQ(prefs->getString(QStringLiteral("hubDistrict.Toshkent")), QStringLiteral("Yunusobod"));
  EXPECT_EQ(prefs->getString(QStringLiteral("hubDistrict.Samarqand")), QStringLiteral("Markaz"));
  // The whole region removes that key, and only that one.
  container->notifier(placesDistrictProvider).select(std::nullopt);
  // The key itself has to be gone, not hold an empty text, since a missing key is what reads back
  // as no district.
  EXPECT_FALSE(prefs->contains(QStringLiteral("hubDistrict.Toshkent")));
  EXPECT_EQ(prefs->getString(QStringLiteral("hubDistrict.Samarqand")), QStringLiteral("Markaz"));
  EXPECT_EQ(container->read(placesDistrictProvider), std::nullopt);
}

TEST_F(Areas, AStoredRegionOutsideTheListIsUsedAsItStands) {
  // The stored name is not checked against hubRegions(), so a region missing from that list
  // survives a start.
  prefs->setString(QStringLiteral("hubRegion"), QStringLiteral("Nukus shahri"));
  start();
  EXPECT_EQ(container->read(hubRegionProvider), QStringLiteral("Nukus shahri"));
  EXPECT_FALSE(hubRegions().contains(QStringLiteral("Nukus shahri")));
}

TEST(PlaceRegions, DistrictsComeFromTheRegionOfTheSameNameOnly) {
  const std::vector<PlaceRegion> regions = {
      {QStringLiteral("Toshkent"), {QStringLiteral("Chilonzor"), QStringLiteral("Yunusobod")}},
      {QStringLiteral("Samarqand"), {}}};
  EXPECT_EQ(districtsOf(regions, QStringLiteral("Toshkent")).size(), 2u);
  // A region without districts and an unknown region both give an empty result, so a caller cannot
  // tell them apart.
  EXPECT_TRUE(districtsOf(regions, QStringLiteral("Samarqand")).empty());
  // The name is matched with its case: "toshkent" does not find "Toshkent".
  EXPECT_TRUE(districtsOf(regions, QStringLiteral("toshkent")).empty());
  EXPECT_TRUE(districtsOf(regions, QStringLiteral("Buxoro")).empty());
}

}  // namespace
}  // namespace norvel
