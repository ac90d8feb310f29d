/*
 * Drives a whole app object built from placeholder options and a manual clock, and checks the
 * theme and the window icon it shows. The theme tests override the settings provider with an
 * observable: a value set on it reaches the app, and the test runs the event loop until the theme
 * read from the app scope matches. The icon tests draw the logo to images and sample single
 * pixels, since an icon can exist and still be blank.
 */
#include "app/core/async/clock.h"
#include "app/core/async/observable.h"
#include "app/shell/velq_app.h"
#include "app/state/providers.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/system_color_scheme.h"
#include "support/placeholder_screens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace norvel {
namespace {

TEST(VelqAppTheme, ASettingsChangeGlidesToTheNewThemeIn200Ms) {
  auto settings = std::make_shared<Observable<ShellSettings>>();
  ShellSettings lightSettings;
  lightSettings.themeMode = ShellSettings::ThemeMode::Light;
  // Set before the app is built, because the first theme is checked with no event loop run in
  // between.
  settings->set(lightSettings);
  ManualClock clock;
  VelqApp::Options options = test::placeholderOptions();
  options.overrides = {
      shellSettingsProvider.overrideWith([settings](Ref& ref) { return watchListenable(ref, *settings); })};
  VelqApp app(std::move(options), clock);
  const QColor lightPage = buildTheme(Brightness::Light, lightSettings.accent, QString(), true).page;
  const QColor darkPage = buildTheme(Brightness::Dark, lightSettings.accent, QString(), true).page;
  // The first theme is there at once.
  EXPECT_EQ(app.scope()->theme().page, lightPage);

  ShellSettings darkSettings = lightSettings;
  darkSettings.themeMode = ShellSettings::ThemeMode::Dark;
  struct Step {
    QColor page;
    bool dark;
  };
  // One entry per themeChanged signal, so the order of the colours during the glide can be checked
  // afterwards.
  std::vector<Step> steps;
  QObject::connect(app.scope(), &AppScope::themeChanged, app.scope(), [&] {
    steps.push_back({app.scope()->theme().page, app.scope()->theme().isDark()});
  });
  QElapsedTimer elapsed;
  elapsed.start();
  settings->set(darkSettings);
  // Returns as soon as the last page colour is the dark one, with 2000 ms as the limit. It has to
  // be an ASSERT, since front() below needs at least one step.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !steps.empty() && steps.back().page == darkPage; }, 2000));
  // Measured in real time, with 10 ms of slack under the nominal 200.
  EXPECT_GE(elapsed.elapsed(), 190);
  // The glide starts from the colours shown; everything but the colours switches at once.
  EXPECT_EQ(steps.front().page, lightPage);
  for (const Step& step : steps) EXPECT_TRUE(step.dark);
  EXPECT_EQ(chatColors(app.scope()->theme()).background.rgba(), 0xFF0E1218u);

  // A change that leaves the theme as it is starts nothing.
  ShellSettings otherLanguage = darkSettings;
  otherLanguage.localeCode = QStringLiteral("en");
  settings->set(otherLanguage);
  QCoreApplication::processEvents();
  QTest::qWait(10);
  EXPECT_EQ(app.scope()->theme().page, darkPage);
}

// A desktop whose light or dark choice the test sets.
class DesktopChoice final : public SystemColorScheme {
 public:
  bool isDark() const override { return dark_; }
  void choose(bool dark) {
    dark_ = dark;
    // Called after the new value is stored, so whoever reads isDark() in response gets the new
    // choice.
    changed();
  }

 private:
  bool dark_ = false;
};

TEST(VelqAppTheme, SystemFollowsTheDesktopNotThePaletteTheProgramApplied) {
  auto settings = std::make_shared<Observable<ShellSettings>>();
  ShellSettings system;
  system.themeMode = ShellSettings::ThemeMode::System;
  settings->set(system);
  auto desktop = std::make_shared<DesktopChoice>();
  ManualClock clock;
  VelqApp::Options options = test::placeholderOptions();
  options.overrides = {
      shellSettingsProvider.overrideWith([settings](Ref& ref) { return watchListenable(ref, *settings); })};
  options.colorScheme = desktop;
  VelqApp app(std::move(options), clock);
  auto shownDark = [&] { return app.scope()->theme().isDark(); };
  EXPECT_FALSE(shownDark());

  // An empty mode or desktopDark leaves that input as the earlier rows set it.
  struct Step {
    const char* what;
    std::optional<ShellSettings::ThemeMode> mode;
    std::optional<bool> desktopDark;
    bool dark;
  };
  // The order matters, as state carries over from row to row. The last row expects dark only
  // because the row before it turned the desktop dark while Light was chosen.
  const Step steps[] = {
      {"the user picks dark", ShellSettings::ThemeMode::Dark, std::nullopt, true},
      {"back to the system's light", ShellSettings::ThemeMode::System, std::nullopt, false},
      {"the desktop turns dark while the program runs", std::nullopt, true, true},
      {"and light again", std::nullopt, false, false},
      {"the user picks light", ShellSettings::ThemeMode::Light, std::nullopt, false},
      {"a desktop change leaves a chosen theme alone", std::nullopt, true, false},
      {"back to the system's dark", ShellSettings::ThemeMode::System, std::nullopt, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.mode) {
      ShellSettings next = system;
      next.themeMode = *step.mode;
      settings->set(next);
    }
    if (step.desktopDark) desktop->choose(*step.desktopDark);
    // Some rows expect the value already shown, such as picking light while light is on. Without
    // this wait the poll below would pass at once, before a wrong change could arrive.
    QTest::qWait(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownDark() == step.dark; }, 1000));
  }
}

TEST(VelqAppWindow, CarriesTheLogoAsItsIcon) {
  ManualClock clock;
  VelqApp app(test::placeholderOptions(), clock);
  EXPECT_FALSE(app.windowIcon().isNull());
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  const QImage icon = QApplication::windowIcon().pixmap(64, 64).toImage();
  ASSERT_FALSE(icon.isNull());
  // The logo's own drawing: its sea-green body, not a blank square.
  const QColor body = icon.pixelColor(14, 50);
  // Grey and white have equal red and green, so the margin of 40 rules them out.
  EXPECT_GT(body.green(), body.red() + 40);
  EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << "the rounded corner is transparent";
}

TEST(VelqAppWindow, TheIconHasEverySizeDesktopsAskForAndADisabledLook) {
  const QIcon icon = brandLogoIcon();
  const QList<QSize> sizes = icon.availableSizes();
  ASSERT_EQ(sizes.size(), 7);
  for (const QSize& size : sizes) {
    const QImage drawn = icon.pixmap(size).toImage();
    EXPECT_EQ(drawn.size(), size);
    if (size.width() < 32) continue;  // too few pixels to find the body at a fixed spot
    // Scales the spot (14, 50) of a 64 pixel icon to this size: at 32 pixels it is (7, 25).
    const QColor body = drawn.pixelColor(size.width() * 14 / 64, size.height() * 50 / 64);
    EXPECT_GT(body.green(), body.red() + 40) << size.width();
  }
  const QImage normal = icon.pixmap(64, 64).toImage();
  const QImage disabled = icon.pixmap(QSize(64, 64), QIcon::Disabled).toImage();
  // Checked first, so that the inequality below comes from the pixels and not from differing
  // sizes.
  ASSERT_EQ(disabled.size(), normal.size());
  EXPECT_NE(disabled, normal);
}

}  // namespace
}  // namespace norvel
