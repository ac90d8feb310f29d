/*
 * Puts a hero, two feature rows and a buy button on one page in a dressed window and checks them
 * together. One test switches the window's language in place and taps the button; the other
 * renders the page across three languages, two themes and two sizes and checks that the edges stay
 * inside. Expected texts are looked up through Strings, so rewording a translation does not break
 * a test.
 */
#include "app/features/premium/service_page_views.h"

#include "app/widgets/settings_group.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/widget_fixture.h"
#include "support/render_png.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

constexpr Icon kStarGlyph = Icon::StarFilled;

// A page of the three views as a service page stacks them.
struct KitPage {
  // Members are destroyed in reverse order, so the window and its widgets go before the container
  // and the clock that dressWindow was given.
  ManualClock clock;
  ProviderContainer container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  DressedWindow parts;
  QWidget* page = new QWidget;
  Hero* hero = nullptr;
  Feature* feature = nullptr;
  BuyButton* buy = nullptr;
  int taps = 0;

  KitPage(const char* language, bool dark, QSize size) {
    parts = dressWindow(window.get(), container, clock, language, dark, size);
    auto* column = new QVBoxLayout(page);
    hero = new Hero(kStarGlyph, {tile_colour::blue(), tile_colour::violet()}, QStringLiteral("Telegram Premium"),
                    stringsOf(window.get()).t(u"premium_intro"));
    column->addWidget(hero);
    feature = new Feature(Icon::Schedule, tile_colour::orange(), QStringLiteral("prem_stories"));
    column->addWidget(new SettingsGroup(
        QString(), {feature, new Feature(Icon::Upload, tile_colour::pink(), QStringLiteral("prem_storage"))}));
    column->addStretch(1);
    // The tap handler captures this, so a KitPage must stay where it was built for as long as the
    // button can be clicked.
    buy = new BuyButton(stringsOf(window.get()).t(u"premium_subscribe"), [this] { ++taps; });
    column->addWidget(buy);
    parts.navigator->setHome(page);
    spinEvents();
  }
};

TEST(ServicePageViews, FeatureRowsFollowTheLanguageAndTheButtonRunsItsTap) {
  KitPage kit("en", false, {420, 760});
  EXPECT_EQ(kit.feature->title(), Strings(QStringLiteral("en")).t(u"prem_stories"));
  EXPECT_EQ(kit.feature->subtitle(), Strings(QStringLiteral("en")).t(u"prem_stories_sub"));
  EXPECT_NE(kit.feature->subtitle(), QStringLiteral("prem_stories_sub")) << "the subtitle key has a text";
  kit.parts.scope->setStrings(Strings(QStringLiteral("ru")));
  spinEvents();
  EXPECT_EQ(kit.feature->title(), Strings(QStringLiteral("ru")).t(u"prem_stories"));
  QTest::mouseClick(kit.buy, Qt::LeftButton);
  EXPECT_EQ(kit.taps, 1);
  EXPECT_EQ(kit.buy->height(), BuyButton::kHeight);
  // The hero was handed a finished English string, not a key, so it keeps that text after the
  // switch to Russian, while the feature row looks its key up again.
  EXPECT_EQ(kit.hero->subtitle(), Strings(QStringLiteral("en")).t(u"premium_intro"));
}

TEST(ServicePageViews, LongTextsWrapInsideNarrowWindows) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(360, 760), QSize(1200, 800)}) {
        KitPage kit(language, dark, size);
        const QImage image =
            renderPng(kit.window.get(), size, pictureName("service_kit", "page", language, dark, size));
        ASSERT_FALSE(image.isNull());
        auto* subtitle = kit.hero->findChild<QLabel*>(QStringLiteral("hero_subtitle"));
        ASSERT_NE(subtitle, nullptr);
        // QRect::right() is left + width - 1, so a label filling a 360 pixel hero ends at 359.
        EXPECT_LE(subtitle->geometry().right(), kit.hero->width()) << language;
        EXPECT_LE(kit.buy->geometry().right(), size.width());
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
