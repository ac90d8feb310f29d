#include "app/core/async/clock.h"
#include "app/core/async/observable.h"
#include "app/state/providers.h"
#include "app/velq_app.h"
#include "app/widgets/app_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

namespace norvel {
namespace {

TEST(VelqAppTheme, ASettingsChangeGlidesToTheNewThemeIn200Ms) {
  auto settings = std::make_shared<Observable<ShellSettings>>();
  ShellSettings lightSettings;
  lightSettings.themeMode = ShellSettings::ThemeMode::Light;
  settings->set(lightSettings);
  ManualClock clock;
  VelqApp::Options options;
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
  std::vector<Step> steps;
  QObject::connect(app.scope(), &AppScope::themeChanged, app.scope(), [&] {
    steps.push_back({app.scope()->theme().page, app.scope()->theme().isDark()});
  });
  QElapsedTimer elapsed;
  elapsed.start();
  settings->set(darkSettings);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !steps.empty() && steps.back().page == darkPage; }, 2000));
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

}  // namespace
}  // namespace norvel
