/*
 * Drives the appearance and power saving settings pages inside an `AppearanceWindow` fixture,
 * going through both the widgets and the settings notifier. After a change a test usually calls
 * `settle()` and then compares up to three places: what the page shows, the record in memory
 * (`w.settings()`) and the preference store (`w.prefs`). The record follows a dragged slider at
 * once while the store lags behind, so the tests of that delay move the fixture's clock by hand
 * instead of waiting. The last test renders both pages to pictures for several languages, themes
 * and text scales.
 */
#include "app/features/settings/appearance_screen.h"

#include "app/features/settings/power_saving_screen.h"
#include "app/routes/settings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_row.h"
#include "settings/appearance_window.h"
#include "support/render_png.h"

#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

#include <set>

namespace norvel::testing {
namespace {

namespace k = settings_keys;

AppearanceScreen* openAppearance(AppearanceWindow& w) {
  return w.open<AppearanceScreen>(routes::settings::Appearance{});
}

// A drag of `slider` from where it is through `positions`, the handle held down all along.
void drag(QSlider* slider, std::initializer_list<int> positions, bool release = true) {
  // With the handle down, Qt reports each move as part of a drag; a plain `setValue()` with the
  // handle up stands for a click in these tests. The page treats the two differently when it
  // writes to the store.
  slider->setSliderDown(true);
  for (int p : positions) {
    slider->setSliderPosition(p);
    // Events run after each position, so every step is handled separately instead of only the last
    // one being seen.
    spinEvents();
  }
  // With `release` false the handle stays held, which lets a test look at the state while a write
  // is still pending.
  if (release) slider->setSliderDown(false);
  spinEvents();
}

TEST(AppearanceScreen, ReadoutIsTheChatTextSizeAtEveryStopAndTheEnds) {
  AppearanceWindow w;
  AppearanceScreen* page = openAppearance(w);
  ASSERT_NE(page, nullptr);
  // The readout is 16 times the scale, rounded: 16 * 0.85 = 13.6 gives 14, and 16 * 1.4 = 22.4
  // gives 22.
  const std::pair<double, const char*> ends[] = {{0.85, "14"}, {1.0, "16"}, {1.4, "22"}};
  for (const auto& [scale, readout] : ends) {
    w.notifier().setTextScale(scale);
    w.settle();
    EXPECT_EQ(page->readout()->text(), QString::fromLatin1(readout)) << scale;
    EXPECT_EQ(page->scaleSlider()->value(), AppearanceScreen::scalePositionOf(scale));
    EXPECT_DOUBLE_EQ(page->preview()->scale(), scale);
  }
  // Every stop of the slider stores a scale of two decimals, 0.85 to 1.4 in steps of 0.05.
  QSlider* slider = page->scaleSlider();
  // From 0.85 to 1.4 there are 0.55 / 0.05 = 11 steps, hence 12 stops.
  EXPECT_EQ(slider->maximum() - slider->minimum() + 1, 12);
  for (int p = slider->minimum(); p <= slider->maximum(); ++p) {
    slider->setValue(p);
    w.settle();
    // Rounding to two decimals removes the binary error of the addition, so the stored number can
    // be compared exactly below. Position 6 gives 0.85 + 0.30 = 1.15. The formula relies on
    // position 0 being the smallest scale.
    const double expected = std::round((0.85 + 0.05 * p) * 100) / 100;
    EXPECT_DOUBLE_EQ(w.settings().textScale, expected) << p;
    EXPECT_EQ(w.prefs->getDouble(k::textScale), expected) << "a click writes at once";
    EXPECT_EQ(page->readout()->text(), QString::number(std::lround(16 * expected)));
  }
}

TEST(AppearanceScreen, BubbleRadiusSliderStopsOnlyOnEvenValuesFrom4To24) {
  AppearanceWindow w;
  AppearanceScreen* page = openAppearance(w);
  QSlider* slider = page->radiusSlider();
  std::set<double> stored;
  for (int p = slider->minimum(); p <= slider->maximum(); ++p) {
    slider->setValue(p);
    w.settle();
    // The set drops repeats and sorts, so the comparison after the loop tells which radii can
    // occur, not how many positions lead to them.
    stored.insert(w.settings().bubbleRadius);
    EXPECT_EQ(page->radiusLabel()->text(), QString::number(std::lround(w.settings().bubbleRadius)));
  }
  EXPECT_EQ(stored, (std::set<double>{4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}));
  // A stored odd radius shows at the nearest stop and its own value.
  w.notifier().setBubbleRadius(13.0);
  w.settle();
  // The label would read 14 if moving the slider to its nearest stop wrote that stop back into the
  // record.
  EXPECT_EQ(page->radiusLabel()->text(), QStringLiteral("13"));
  // 13 lies exactly between the stops 12 and 14, and the upper one is expected.
  EXPECT_EQ(AppearanceScreen::radiusAt(slider->value()), 14.0);
  EXPECT_DOUBLE_EQ(page->preview()->radius(), 13.0);
}

TEST(AppearanceScreen, DraggingWritesTheRecordAtEveryStepAndTheFileOnceItRests) {
  AppearanceWindow w;
  AppearanceScreen* page = openAppearance(w);
  std::vector<double> seen;
  // The callback refers to `seen`, which is declared first and therefore outlives `keep`.
  auto keep = w.container->listen(settingsProvider,
                                  [&](const AppSettings&, const AppSettings& now) { seen.push_back(now.textScale); });
  // One notification is expected per position, so each position must differ from the one before
  // it, including where the slider stood at the start.
  drag(page->scaleSlider(), {1, 2, 3, 4, 5, 6}, false);
  w.settle();
  EXPECT_EQ(seen.size(), 6u) << "the record follows every step: the preview and the app follow";
  EXPECT_DOUBLE_EQ(w.settings().textScale, 1.15);
  EXPECT_FALSE(w.prefs->getDouble(k::textScale).has_value()) << "nothing reached the store while dragging";
  // The store is written 300 ms after the last step. Checking at 299 ms and again 1 ms later pins
  // that limit from both sides.
  w.td.clock.advance(std::chrono::milliseconds(299));
  EXPECT_FALSE(w.prefs->getDouble(k::textScale).has_value());
  w.td.clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(w.prefs->getDouble(k::textScale), 1.15) << "written once the value rested";

  // Letting go writes at once, and a click after a drag wins over the drag's pending value.
  drag(page->radiusSlider(), {2, 7});
  // Position 7 is radius 4 + 2 * 7 = 18. The clock has not moved since the release, so the write
  // cannot have come from the delay.
  EXPECT_EQ(w.prefs->getDouble(k::bubbleRadius), 18.0);
  // Position 9 stands for 1.30 and is still waiting to be written when the handle is let go and
  // the slider jumps to position 0, which is 0.85.
  drag(page->scaleSlider(), {9}, false);
  page->scaleSlider()->setSliderDown(false);
  page->scaleSlider()->setValue(0);
  w.settle();
  // One second is well past the 300 ms delay, so a leftover write of 1.30 would have fired by now
  // and replaced 0.85.
  w.td.clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(w.prefs->getDouble(k::textScale), 0.85);
}

TEST(AppearanceScreen, TheLastDraggedValueLandsInTheFileWhenTheProgramEndsMidDrag) {
  QString path;
  {
    AppearanceWindow w;
    // The path is taken while the window is intact, because the store is opened a second time from
    // it after the teardown.
    path = w.prefsDir.filePath(QStringLiteral("prefs.json"));
    AppearanceScreen* page = openAppearance(w);
    drag(page->scaleSlider(), {3, 11}, false);
    // The clock stands still throughout this test, so the delayed write never comes due and only
    // the teardown can bring the value to the file.
    EXPECT_FALSE(w.prefs->getDouble(k::textScale).has_value());
    // The window goes first and the container after it, as at the end of the program; `sync()`
    // follows so that anything they wrote on the way out is in the file.
    w.window.reset();
    w.container.reset();
    w.prefs->sync();
    // A second `Preferences` on the same path shows what reached the disk, not what the first one
    // holds in memory. This happens inside the block, while `w` and its directory still exist.
    const auto reread = Preferences::open(path);
    EXPECT_EQ(reread->getDouble(k::textScale), 1.4);
  }
}

TEST(AppearanceScreen, AccentSwatchesMarkExactlyTheStoredIndexAndNoneOutsideThePalette) {
  AppearanceWindow w;
  AppearanceScreen* page = openAppearance(w);
  for (int index : {0, 3, 6}) {
    w.notifier().setAccent(index);
    w.settle();
    EXPECT_EQ(page->checkedAccent(), index);
  }
  // An index past the palette is accepted by the notifier, and the strip then marks no circle,
  // reported as -1, instead of falling back to a neighbour.
  w.notifier().setAccent(9);
  w.settle();
  EXPECT_EQ(page->checkedAccent(), -1);
  // A click on the sixth circle stores its index.
  w.tap(page->accentStrip(), page->accentRect(5).center());
  // Indexes count from 0, so the sixth circle is number 5.
  EXPECT_EQ(w.settings().accentIndex, 5);
  EXPECT_EQ(page->checkedAccent(), 5);
}

TEST(AppearanceScreen, ThemePickerStoresTheChoiceAgainAndADismissalNothing) {
  AppearanceWindow w;
  AppearanceScreen* page = openAppearance(w);
  SettingsRow* night = page->row(QStringLiteral("night_mode"));
  ASSERT_NE(night, nullptr);
  // Nothing has been stored yet, so this is the text of the default mode.
  EXPECT_EQ(night->trailingText(), w.t(u"theme_system"));
  w.tap(night);
  ASSERT_TRUE(w.navigator->topIsModal());
  // Taking the dialog's route away without pressing a button stands for a dismissal.
  w.navigator->removeRoute(w.navigator->top());
  w.settle();
  EXPECT_FALSE(w.prefs->contains(k::themeMode)) << "a dismissal changes nothing";
  // The current mode chosen again is stored again.
  const auto choose = [&](QStringView key) {
    w.tap(night);
    ASSERT_TRUE(w.navigator->topIsModal());
    w.tap(w.dialogButton(w.t(key)));
  };
  choose(u"theme_system");
  // The key was absent a moment ago, so finding 0 proves a write even though the mode did not
  // change. Skipping the write for an equal value would fail here.
  EXPECT_EQ(w.prefs->getInt(k::themeMode), 0);
  choose(u"theme_dark");
  EXPECT_EQ(w.settings().themeMode, ThemeMode::Dark);
  EXPECT_EQ(night->trailingText(), w.t(u"theme_dark"));
}

TEST(AppearanceScreen, SwitchesWriteTheirFieldsAndTheBackgroundRowOpensTheWallpaperPage) {
  AppearanceWindow w;
  AppearanceScreen* page = openAppearance(w);
  // Each row key is paired with a reader of the field it should flip. The loop compares with the
  // value before the tap, so it does not depend on the defaults.
  const std::pair<const char*, std::function<bool(const AppSettings&)>> switches[] = {
      {"send_by_enter", [](const AppSettings& s) { return s.sendByEnter; }},
      {"autoplay_gifs", [](const AppSettings& s) { return s.autoplayGifs; }},
      {"chat_type_tabs", [](const AppSettings& s) { return s.chatTypeTabs; }}};
  for (const auto& [key, value] : switches) {
    SettingsRow* row = page->row(QString::fromLatin1(key));
    ASSERT_NE(row, nullptr) << key;
    const bool before = value(w.settings());
    EXPECT_EQ(row->isOn(), before) << key;
    w.tap(row);
    EXPECT_EQ(value(w.settings()), !before) << key;
    EXPECT_EQ(row->isOn(), !before) << key;
  }
  // Earlier navigation is forgotten, so the list compared below holds only what the tap opened.
  w.opened.clear();
  w.tap(page->row(QStringLiteral("chat_background")));
  EXPECT_EQ(w.opened.names(), std::vector<QString>{QString::fromLatin1(routes::settings::Wallpaper::kName)});
}

TEST(AppearanceScreen, PreviewBubblesStayWithin260AndGrowWithTheScale) {
  AppearanceWindow w;
  AppearanceScreen* page = openAppearance(w);
  ChatPreview* preview = page->preview();
  // Both calls to `set()` use the same radius and texts and differ only in the scale, so any
  // growth measured afterwards comes from the scale. The outgoing text is long enough to wrap.
  preview->set(0.85, 18, QStringLiteral("short"),
               w.t(u"preview_outgoing") + QStringLiteral(" and some more words to wrap"));
  const std::vector<QRectF> small = preview->bubbles(600);
  const int smallHeight = preview->heightForWidth(600);
  preview->set(1.4, 18, QStringLiteral("short"),
               w.t(u"preview_outgoing") + QStringLiteral(" and some more words to wrap"));
  const std::vector<QRectF> large = preview->bubbles(600);
  // The preview is measured at a width of 600, far above 260, so it is the cap that limits the
  // bubbles and not the space available.
  for (const QRectF& b : large) EXPECT_LE(b.width(), 260.0);
  EXPECT_LT(large[0].left(), large[1].left()) << "incoming at the left, outgoing at the right";
  // The outgoing bubble ends 12 before the right edge, at 588, with half a unit allowed for
  // rounding.
  EXPECT_NEAR(large[1].right(), 600 - 12, 0.5);
  EXPECT_GT(large[1].height(), small[1].height());
  EXPECT_GT(preview->heightForWidth(600), smallHeight);
  EXPECT_LE(large[0].bottom(), large[1].top()) << "one under the other";
}

// ---- power saving ---------------------------------------------------------------------------------

struct PowerCase {
  // Shown in failure messages through `SCOPED_TRACE`, since all cases run through the same checks.
  const char* name;
  int level;
  std::optional<BatteryStatus> battery;  // nothing: not read yet
  bool offHighlighted;
  bool onHighlighted;
  QString levelText;  // empty: no percentage shown
  QString hint;
  // Whether power saving is expected to be active; it decides the badge and whether the switches
  // are enabled.
  bool saving;
  // Expected slider position, counted from 0; a level that is no stop, such as 50, gives 0.
  int position;
};

// Reads the name of the colour role from a dynamic property, so the checks hold whatever colours
// the theme uses. A widget without the property gives an empty string.
QString ink(QWidget* w) { return w->property("norvelInk").toString(); }

TEST(PowerSavingScreen, LabelsHintBadgeAndSwitchesFollowTheLevelAndTheBattery) {
  // Expected texts come from the English table, so the fixture's window has to be in English as
  // well.
  const Strings en(QStringLiteral("en"));
  const auto level = [&](int n) { return en.t(u"power_hint_level", {{QStringLiteral("n"), QString::number(n)}}); };
  // Levels 0 and 100 decide by themselves, even without a battery. In between, saving needs a
  // known battery at or below the level that is not charging: level 15 is off at 40 %, on at
  // exactly 15 %, and off again at 15 % while charging. A battery not read yet and a missing
  // battery both leave saving off, but only the missing one adds a sentence to the hint.
  const std::vector<PowerCase> cases = {
      {"never", 0, std::nullopt, true, false, {}, en.t(u"power_hint_off"), false, 0},
      {"always", 100, std::nullopt, false, true, {}, en.t(u"power_hint_on"), true, 6},
      {"15 before the battery is read", 15, std::nullopt, false, false, QStringLiteral("15% "), level(15), false, 3},
      {"15 without a battery", 15, BatteryStatus{}, false, false, QStringLiteral("15% "),
       level(15) + QStringLiteral(" ") + en.t(u"power_hint_no_battery"), false, 3},
      {"always without a battery", 100, BatteryStatus{}, false, true, {}, en.t(u"power_hint_on"), true, 6},
      {"50, not a stop", 50, std::nullopt, false, false, QStringLiteral("50% "), level(50), false, 0},
      {"15 at 40 %", 15, BatteryStatus{true, 40, false}, false, false, QStringLiteral("15% "), level(15), false, 3},
      {"15 at 15 %", 15, BatteryStatus{true, 15, false}, false, false, QStringLiteral("15% "), level(15), true, 3},
      {"15 at 15 %, charging", 15, BatteryStatus{true, 15, true}, false, false, QStringLiteral("15% "), level(15),
       false, 3},
  };
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(c.name);
    AppearanceWindowOptions options;
    // The reader captures its own copy, so it does not depend on the table entry.
    const std::optional<BatteryStatus> battery = c.battery;
    BatterySource source;
    source.read = [battery]() -> QCoro::Task<std::optional<BatteryStatus>> { co_return battery; };
    // The override goes into the options before the window is built from them, so the page never
    // sees the machine's real battery.
    options.overrides.push_back(batterySourceProvider.overrideWithValue(source));
    AppearanceWindow w(options);
    // One switch is turned off beforehand so that the rows differ. Otherwise a row showing a fixed
    // value would look the same as one showing what is stored.
    w.notifier().setAnimatedStickers(false);
    w.notifier().setPowerSaveLevel(c.level);
    auto* page = w.open<PowerSavingScreen>(routes::settings::PowerSaving{});
    ASSERT_NE(page, nullptr);
    w.settle();
    EXPECT_EQ(ink(page->offLabel()), c.offHighlighted ? "primary" : "hint");
    EXPECT_EQ(ink(page->onLabel()), c.onHighlighted ? "primary" : "hint");
    // `isVisibleTo(page)` asks only about hiding below the page, so the answer does not depend on
    // whether the page itself is on screen.
    EXPECT_EQ(page->levelLabel()->isVisibleTo(page), !c.levelText.isEmpty());
    if (!c.levelText.isEmpty()) {
      EXPECT_EQ(page->levelText()->text(), c.levelText);
    }
    EXPECT_EQ(page->hintText(), c.hint);
    EXPECT_EQ(page->badge()->text(), en.t(c.saving ? u"power_badge_on" : u"power_badge_off").toUpper());
    EXPECT_EQ(page->slider()->value(), c.position);
    for (const char* key : {"power_stickers", "power_videos", "power_gifs", "power_transitions"}) {
      SettingsRow* row = page->row(QString::fromLatin1(key));
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->isEnabled(), !c.saving) << key;
      // Disabled or not, each shows what is stored.
      EXPECT_EQ(row->isOn(), std::string(key) != "power_stickers") << key;
    }
  }
}

TEST(PowerSavingScreen, SliderWritesTheLevelOfEachStopAndSwitchesKeepTheirValuesThroughPowerSaving) {
  AppearanceWindow w;
  auto* page = w.open<PowerSavingScreen>(routes::settings::PowerSaving{});
  QSlider* slider = page->slider();
  std::vector<int> levels;
  for (int p = slider->minimum(); p <= slider->maximum(); ++p) {
    slider->setValue(p);
    w.settle();
    levels.push_back(w.settings().powerSaveLevel);
  }
  // Seven stops: steps of 5 up to 25, then a jump from position 5 to position 6, which is 100 and
  // means always.
  EXPECT_EQ(levels, (std::vector<int>{0, 5, 10, 15, 20, 25, 100}));
  EXPECT_EQ(w.prefs->getInt(k::powerSaveLevel), 100);

  slider->setValue(0);
  w.settle();
  SettingsRow* videos = page->row(QStringLiteral("power_videos"));
  w.tap(videos);
  EXPECT_FALSE(w.settings().autoplayVideos);
  // Position 6 is level 100, which saves power whatever the battery says, so no battery needs to
  // be set up here.
  slider->setValue(6);
  w.settle();
  EXPECT_FALSE(videos->isEnabled());
  EXPECT_FALSE(videos->isOn());
  w.tap(videos);
  EXPECT_FALSE(w.settings().autoplayVideos) << "a disabled switch does not change";
  // This test never touches the sticker setting, so the false comes from power saving alone; the
  // same value is true again once the level is back at 0.
  EXPECT_FALSE(w.container->read(motionProvider).stickers) << "power saving stops every animation";
  slider->setValue(0);
  w.settle();
  EXPECT_TRUE(videos->isEnabled());
  EXPECT_FALSE(videos->isOn());
  EXPECT_TRUE(w.container->read(motionProvider).stickers);
  EXPECT_FALSE(w.container->read(motionProvider).videos) << "the choice applies again after power saving";
}

TEST(AppearancePictures, ChatSettingsAndPowerSaving) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (double scale : {0.85, 1.4}) {
        // Every combination gets a fresh window: 3 languages, 2 themes and 2 scales make 12
        // windows with two pictures each.
        AppearanceWindowOptions options;
        options.language = language;
        options.dark = dark;
        options.size = QSize(360, 1100);
        AppearanceWindow w(options);
        w.notifier().setTextScale(scale);
        // Level 15 is neither never nor always, so the middle label is shown and its place between
        // the other two can be checked.
        w.notifier().setPowerSaveLevel(15);
        auto* appearance = w.open<AppearanceScreen>(routes::settings::Appearance{});
        ASSERT_NE(appearance, nullptr);
        // The first `arg()` fills the language and theme, the second the scale, giving for example
        // `uz_dark_0.85`, so no two combinations share a file name.
        const QString suffix =
            QStringLiteral("%1_%2_%3").arg(QString::fromLatin1(language), dark ? "dark" : "light").arg(scale);
        const QImage shot = renderPng(w.window.get(), w.window->size(), QStringLiteral("appearance_") + suffix);
        EXPECT_FALSE(shot.isNull());
        auto* power = w.open<PowerSavingScreen>(routes::settings::PowerSaving{});
        ASSERT_NE(power, nullptr);
        renderPng(w.window.get(), w.window->size(), QStringLiteral("power_saving_") + suffix);
        // The labels of the level row keep apart at the narrow width.
        const QRect off = power->offLabel()->geometry();
        // `geometry()` is relative to the parent widget, so these comparisons need the three
        // labels to share one parent.
        const QRect level = power->levelLabel()->geometry();
        const QRect on = power->onLabel()->geometry();
        EXPECT_LE(off.right(), level.left()) << language;
        EXPECT_LE(level.right(), on.left()) << language;
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
