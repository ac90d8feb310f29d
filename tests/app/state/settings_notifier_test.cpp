/*
 * Drives the settings record through its whole round trip: setters change it through the notifier,
 * the store writes it to a JSON file in a temporary directory, and a later start reads it back.
 * The fixture plays the running program, with a provider container over a real store, a
 * hand-driven clock and a scripted battery; building a second container stands for a restart.
 * Tests that write keys straight to the store must call open() before they look at the record.
 * Tests that wait for watchers or for the battery must pump the event loop first. The remaining
 * tests check pure rules directly, such as the clamped accent index, the system language and when
 * power saving starts.
 */
#include "app/state/settings_notifier.h"

#include "app/core/async/clock.h"
#include "app/l10n/strings_delegate.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace norvel::settings_notifier_test {
namespace {

namespace k = settings_keys;

// Ten passes rather than one, so that work queued while one pass runs, such as a resumed coroutine
// or a notification that triggers another, still gets its turn before the test looks at the
// result.
void spin() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// Shared ground for the tests that need a store. The constructor body runs after all members are
// built, so open() may use the directory, clock and battery although they are declared below it.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() { open(); }

  // Plays a program start: a new store object and a new container over the same file. The old
  // container goes first, so no provider is left working on the store being replaced. The new
  // store is opened before the assignment releases the old one, so a value set just before open()
  // has to be visible to the new object while the old one still exists.
  void open() {
    container.reset();
    store = Preferences::open(dir.filePath("prefs.json"));
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(store),
        clockProvider.overrideWithValue(&clock),
        batterySourceProvider.overrideWithValue(batterySource()),
    });
  }
  // The record as the next start of the program reads it from the file.
  AppSettings reread() {
    // Pending writes must reach the file before it is opened a second time. The separate
    // Preferences object bypasses the record held in the container, so a setter that changed
    // memory but not the file shows up as a difference.
    store->sync();
    auto fresh = Preferences::open(dir.filePath("prefs.json"));
    return readAppSettings(*fresh, SettingsNotifier::defaultLocale());
  }
  // Fetched anew on each call because open() replaces the container; a reference kept across
  // open() would dangle.
  SettingsNotifier& notifier() { return container->notifier(settingsProvider); }
  AppSettings settings() { return container->read(settingsProvider); }

  QTemporaryDir dir;
  ManualClock clock;
  // The battery as the source reads it; `announce` reports a change as the system would.
  BatterySource batterySource() {
    // Both callbacks capture the fixture, so they may run only while it lives. The task has
    // nothing to wait for and returns whatever `battery` holds at the moment of the query, which
    // lets a test change the charge between two polls.
    BatterySource source;
    source.read = [this]() -> QCoro::Task<std::optional<BatteryStatus>> {
      ++batteryQueries;
      co_return battery;
    };
    source.follow = [this](std::function<void(const BatteryStatus&)> listener) {
      // There is room for one listener: a second follow() would replace the first, and releasing
      // either handle would clear it.
      batteryListener = std::move(listener);
      // A shared_ptr built from a null pointer still runs its deleter when the last owner lets go.
      // That clears the listener, so an empty batteryListener tells a test that nobody follows the
      // battery any more.
      return std::shared_ptr<void>(nullptr, [this](void*) { batteryListener = nullptr; });
    };
    return source;
  }
  void announce(BatteryStatus status) {
    // Stored before the listener is called, so a poll that comes later agrees with what was
    // announced. Without a listener only that poll can notice the change.
    battery = status;
    if (batteryListener) batteryListener(status);
  }
  // A discharging battery: the last flag is the charging one, and it decides whether a low charge
  // counts.
  static BatteryStatus onBattery(int percent) { return BatteryStatus{true, percent, false}; }

  // Empty until a test sets it, which stands for a battery that could not be read.
  std::optional<BatteryStatus> battery;
  std::function<void(const BatteryStatus&)> batteryListener;
  // Counts reads only, not announcements, so tests can tell a poll from an event.
  int batteryQueries = 0;
  std::shared_ptr<Preferences> store;
  // Declared last and therefore destroyed first, while the store, the clock and the battery
  // members its providers refer to are still alive.
  std::unique_ptr<ProviderContainer> container;
};

// The record expected from a store without a translateTo key: the reader then takes the locale for
// it, so both fields carry the same code.
AppSettings defaultsWithLocale(const QString& locale) {
  AppSettings d;
  d.localeCode = locale;
  d.translateTo = locale;
  return d;
}

// The settings file damaged on the disk (here its final brace gone): ghost mode and the hidden
// chats come back as the user set them, not silently off.
TEST_F(SettingsTest, ADamagedFileLeavesGhostModeAndHiddenChatsAsTheUserSetThem) {
  notifier().setGhostMode(true);
  notifier().setHidden(42, true);
  notifier().setHidden(-1001, true);
  // The values must be on the disk before the file is cut, or the test would damage a file that
  // never held them; hence ASSERT and not EXPECT.
  ASSERT_TRUE(store->sync());
  // Container and store are both released before the file is touched, so the fixture holds no open
  // store over it while it is being cut.
  container.reset();
  store.reset();
  QFile file(dir.filePath("prefs.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QByteArray whole = file.readAll();
  // The index of the last brace becomes the new length, which drops the brace and whatever follows
  // it. In a seven-byte {"a":1} the brace is at index 6, so the first six bytes remain.
  file.resize(whole.lastIndexOf('}'));
  file.close();
  open();
  EXPECT_TRUE(settings().ghostMode);
  EXPECT_EQ(settings().hiddenChatIds.size(), 2u);
  // Shows where the values came from: the backup copy, not a lenient reading of the damaged file.
  EXPECT_EQ(store->opened(), Preferences::Opened::FromBackup);
}

TEST_F(SettingsTest, AnEmptyStoreGivesTheDefaults) {
  const AppSettings s = settings();
  // Both sides start from the defaults in the code, so this catches a wrong read but would not
  // notice a changed default. The literal values below do that.
  EXPECT_EQ(s, defaultsWithLocale(SettingsNotifier::defaultLocale()));
  // The defaults of the record, spelled out once.
  const AppSettings d;
  EXPECT_EQ(d.themeMode, ThemeMode::System);
  EXPECT_EQ(d.quickReaction, QString::fromUtf8("\xF0\x9F\x91\x8D"));
  EXPECT_EQ(d.bubbleRadius, 18.0);
  EXPECT_EQ(d.powerSaveLevel, 10);
  EXPECT_EQ(d.sendSound, "swoosh");
  EXPECT_EQ(d.receiveSound, "pop");
  EXPECT_TRUE(d.fileGuard.enabled);
  EXPECT_TRUE(d.fileGuard.autoDelete);
  EXPECT_EQ(d.fileGuard.categories, (QStringList{"android", "windows", "apple", "linux", "macros"}));
  EXPECT_TRUE(d.fileGuard.customExtensions.isEmpty());
  EXPECT_FALSE(store->contains(k::ghostMode));  // reading writes nothing
}

// Writes through the store and not the notifier, so the reader is tested without help from the
// setters. Each value has the kind its key expects.
TEST_F(SettingsTest, StoredValuesOfEveryKindAreRead) {
  store->setInt(k::themeMode, 2);
  store->setInt(k::accentIndex, 3);
  store->setString(k::locale, "ru");
  store->setDouble(k::textScale, 1.15);
  store->setBool(k::ghostMode, true);
  store->setString(k::quickReaction, "x");
  store->setBool(k::keepAlive, true);
  store->setDouble(k::bubbleRadius, 6.0);
  store->setInt(k::keepMediaDays, 7);
  // Ids are kept as text. "x" is not a number and is skipped, the second "12" is a duplicate and
  // is dropped, and the order of first appearance stays, giving 12, -100.
  store->setStringList(k::hiddenChats, {"12", "x", "-100", "12"});
  store->setString(k::wallpaper, "color:ff112233");
  store->setBool(k::fileGuard, false);
  store->setBool(k::fileGuardDelete, false);
  store->setStringList(k::fileGuardCategories, {"scripts"});
  // The repeated extension collapses to a single "js" in the record.
  store->setStringList(k::fileGuardCustom, {"js", "js"});
  store->setInt(k::powerSaveLevel, 100);
  store->setStringList(k::saveToGallery, {"groups"});
  store->setString(k::receiveSound, "ding");
  open();
  const AppSettings s = settings();
  EXPECT_EQ(s.themeMode, ThemeMode::Dark);
  EXPECT_EQ(s.accentIndex, 3);
  EXPECT_EQ(s.localeCode, "ru");
  EXPECT_EQ(s.translateTo, "ru");  // falls back to the stored locale
  EXPECT_EQ(s.textScale, 1.15);
  EXPECT_TRUE(s.ghostMode);
  EXPECT_EQ(s.quickReaction, "x");
  EXPECT_TRUE(s.keepAlive);
  EXPECT_EQ(s.bubbleRadius, 6.0);
  EXPECT_EQ(s.keepMediaDays, 7);
  EXPECT_EQ(s.hiddenChatIds, (std::vector<std::int64_t>{12, -100}));
  EXPECT_EQ(s.wallpaper, "color:ff112233");
  // Positional: enabled, autoDelete, categories, customExtensions. Reordering the struct would
  // change what this line means.
  EXPECT_EQ(s.fileGuard, (FileGuardSettings{false, false, {"scripts"}, {"js"}}));
  EXPECT_EQ(s.powerSaveLevel, 100);
  EXPECT_EQ(s.saveToGallery, QStringList{"groups"});
  EXPECT_EQ(s.receiveSound, "ding");
  // Its key was not stored, so the default stands beside the stored receiveSound: the fallback
  // works key by key, not for the record as a whole.
  EXPECT_EQ(s.sendSound, "swoosh");
}

// With only the locale stored, "en" serves for both fields. Once translateTo has a key of its own
// the two part: "ru" for translation, "en" for the interface. The last step, with neither key
// stored, is covered by the empty store test.
TEST_F(SettingsTest, TranslateToFallsBackToLocaleThenToTheDefault) {
  store->setString(k::locale, "en");
  open();
  EXPECT_EQ(settings().translateTo, "en");
  store->setString(k::translateTo, "ru");
  open();
  EXPECT_EQ(settings().translateTo, "ru");
  EXPECT_EQ(settings().localeCode, "en");
}

// Russian, English and Uzbek are recognised whatever the territory or script; German, French and
// the neutral "C" locale all end at "uz".
TEST(DefaultLocale, OnlyTheThreeLanguagesAreTakenFromTheSystem) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"de_DE", "uz"}, {"ru_RU", "ru"}, {"en_US", "en"}, {"uz_Latn_UZ", "uz"}, {"C", "uz"}, {"fr", "uz"}};
  for (const auto& [system, expected] : cases) {
    EXPECT_EQ(StringsDelegate::defaultLanguage(QLocale(QString::fromLatin1(system))), QString::fromLatin1(expected))
        << system;
  }
}

// A stored value of the wrong kind must neither be converted nor stop the rest from loading: the
// text "3" does not become accent 3, and the text "true" does not switch ghost mode on.
TEST_F(SettingsTest, WrongTypedValuesFallBackToTheDefaultsAndAreLoggedOnce) {
  // What a plain text store would give back: every value a text.
  store->setString(k::ghostMode, "true");
  store->setString(k::accentIndex, "3");
  store->setString(k::textScale, "1.2");
  store->setString(k::hiddenChats, "12");
  store->setBool(k::locale, true);
  store->setInt(k::themeMode, 7);  // not a mode
  // Created after the writes and before open(), so it collects what the reading logs.
  test::LogCapture log;
  open();
  const AppSettings s = settings();
  // Throws the built record away, so the next settings() reads the same mistyped keys from the
  // same store again. The count below must not grow from it.
  container->invalidate(settingsProvider);
  (void)settings();
  EXPECT_FALSE(s.ghostMode);
  EXPECT_EQ(s.accentIndex, 0);
  EXPECT_EQ(s.textScale, 1.0);
  EXPECT_TRUE(s.hiddenChatIds.empty());
  EXPECT_EQ(s.localeCode, SettingsNotifier::defaultLocale());
  EXPECT_EQ(s.themeMode, ThemeMode::System);
  // Five: ghostMode, accentIndex, textScale, hiddenChats and locale. The themeMode of 7 has the
  // right kind and is only out of range, so it falls back to System without a line.
  EXPECT_EQ(log.lines.size(), 5u);  // one per mistyped key, not per read
  // rfind with position 0 can match only at the start, so this is a test for the prefix.
  for (const std::string& line : log.lines) EXPECT_EQ(line.rfind("preferences: ", 0), 0u) << line;
}

// One table runs against one fixture without a reset between rows, so changes pile up and order
// matters. A new row must pick a value that differs from the default and from what earlier rows
// left, or the check that the record changed fails.
TEST_F(SettingsTest, EverySetterChangesItsFieldAndWritesItsKey) {
  // `name` labels a failure, `set` makes the change, and `changed` looks at the one field the row
  // is about.
  struct Case {
    const char* name;
    std::function<void(SettingsNotifier&)> set;
    std::function<bool(const AppSettings&)> changed;
  };
  const FileGuardSettings guard{false, true, {"scripts", "archives"}, {"js"}};
  const std::vector<Case> cases = {
      {"themeMode", [](auto& n) { n.setThemeMode(ThemeMode::Light); },
       [](auto& s) { return s.themeMode == ThemeMode::Light; }},
      {"ghostMode", [](auto& n) { n.setGhostMode(true); }, [](auto& s) { return s.ghostMode; }},
      {"saveToGallery",
       [](auto& n) {
         // Adds two kinds and removes the first again, so the row covers both directions and ends
         // with "channels" alone.
         n.setSaveToGallery("private", true);
         n.setSaveToGallery("channels", true);
         n.setSaveToGallery("private", false);
       },
       [](auto& s) { return s.saveToGallery == QStringList{"channels"}; }},
      {"autoDownloadPhotos", [](auto& n) { n.setAutoDownloadPhotos(false); },
       [](auto& s) { return !s.autoDownloadPhotos; }},
      {"receiveSound", [](auto& n) { n.setReceiveSound("chime"); }, [](auto& s) { return s.receiveSound == "chime"; }},
      {"sendSound", [](auto& n) { n.setSendSound("none"); }, [](auto& s) { return s.sendSound == "none"; }},
      {"chatSounds", [](auto& n) { n.setChatSounds(false); }, [](auto& s) { return !s.chatSounds; }},
      {"messagePreview", [](auto& n) { n.setMessagePreview(false); }, [](auto& s) { return !s.messagePreview; }},
      {"notifications", [](auto& n) { n.setNotifications(false); }, [](auto& s) { return !s.notificationsEnabled; }},
      {"maxCacheGb", [](auto& n) { n.setMaxCacheGb(16); }, [](auto& s) { return s.maxCacheGb == 16; }},
      {"keepMediaDays", [](auto& n) { n.setKeepMediaDays(3); }, [](auto& s) { return s.keepMediaDays == 3; }},
      {"hidden",
       [](auto& n) {
         n.setHidden(-1001, true);
         n.setHidden(5, true);
       },
       [](auto& s) {
         return s.hiddenChatIds == std::vector<std::int64_t>{-1001, 5};
       }},
      {"fileGuard", [guard](auto& n) { n.setFileGuard(guard); }, [guard](auto& s) { return s.fileGuard == guard; }},
      {"translateTo", [](auto& n) { n.setTranslateTo("ru"); }, [](auto& s) { return s.translateTo == "ru"; }},
      // After translateTo is stored: without it the next start takes the new locale for it.
      {"locale", [](auto& n) { n.setLocale("en"); }, [](auto& s) { return s.localeCode == "en"; }},
      {"showTranslateButton", [](auto& n) { n.setShowTranslateButton(false); },
       [](auto& s) { return !s.showTranslateButton; }},
      {"smoothTransitions", [](auto& n) { n.setSmoothTransitions(false); },
       [](auto& s) { return !s.smoothTransitions; }},
      {"autoplayGifs", [](auto& n) { n.setAutoplayGifs(false); }, [](auto& s) { return !s.autoplayGifs; }},
      {"autoplayVideos", [](auto& n) { n.setAutoplayVideos(false); }, [](auto& s) { return !s.autoplayVideos; }},
      {"animatedStickers", [](auto& n) { n.setAnimatedStickers(false); }, [](auto& s) { return !s.animatedStickers; }},
      {"powerSaveLevel", [](auto& n) { n.setPowerSaveLevel(25); }, [](auto& s) { return s.powerSaveLevel == 25; }},
      {"quickReaction", [](auto& n) { n.setQuickReaction("x"); }, [](auto& s) { return s.quickReaction == "x"; }},
      {"bubbleRadius", [](auto& n) { n.setBubbleRadius(12.0); }, [](auto& s) { return s.bubbleRadius == 12.0; }},
      {"accent", [](auto& n) { n.setAccent(4); }, [](auto& s) { return s.accentIndex == 4; }},
      {"textScale",
       [](auto& n) {
         // The default scale is set first, then a new one, so a call that changes nothing must not
         // get in the way of the next.
         n.setTextScale(1.0);
         n.setTextScale(0.85);
       },
       [](auto& s) { return s.textScale == 0.85; }},
      {"chatTypeTabs", [](auto& n) { n.setChatTypeTabs(true); }, [](auto& s) { return s.chatTypeTabs; }},
      {"sendByEnter", [](auto& n) { n.setSendByEnter(false); }, [](auto& s) { return !s.sendByEnter; }},
      {"avatarOpensProfile", [](auto& n) { n.setAvatarOpensProfile(true); },
       [](auto& s) { return s.avatarOpensProfile; }},
      {"keepDeleted", [](auto& n) { n.setKeepDeleted(false); }, [](auto& s) { return !s.keepDeleted; }},
      {"keepEditHistory", [](auto& n) { n.setKeepEditHistory(false); }, [](auto& s) { return !s.keepEditHistory; }},
      {"showGhostButton", [](auto& n) { n.setShowGhostButton(false); }, [](auto& s) { return !s.showGhostButton; }},
      {"fontFamily", [](auto& n) { n.setFontFamily("Serif"); }, [](auto& s) { return s.fontFamily == "Serif"; }},
      {"confirmGif", [](auto& n) { n.setConfirmGif(true); }, [](auto& s) { return s.confirmGif; }},
      {"confirmVoice", [](auto& n) { n.setConfirmVoice(true); }, [](auto& s) { return s.confirmVoice; }},
      {"confirmSticker", [](auto& n) { n.setConfirmSticker(true); }, [](auto& s) { return s.confirmSticker; }},
      {"wallpaperPattern", [](auto& n) { n.setWallpaperPattern(false); }, [](auto& s) { return !s.wallpaperPattern; }},
      {"wallpaper", [](auto& n) { n.setWallpaper("gradient:2"); }, [](auto& s) { return s.wallpaper == "gradient:2"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AppSettings before = settings();
    c.set(notifier());
    const AppSettings after = settings();
    EXPECT_TRUE(c.changed(after));
    // Guards the row itself: without it, a value equal to the one already there would pass
    // although the setter did nothing.
    EXPECT_NE(after, before);
    // The file holds the same record: the key was written in its stored kind.
    EXPECT_EQ(reread(), after);
  }
}

// Adding 5 twice leaves one entry, and 3 comes after 5 because ids are not sorted. Removing 7,
// which was never hidden, changes nothing. The stored list is checked as decimal text, the form in
// which the reader expects it.
TEST_F(SettingsTest, SetHiddenKeepsASetInInsertionOrder) {
  notifier().setHidden(5, true);
  notifier().setHidden(5, true);
  notifier().setHidden(3, true);
  EXPECT_EQ(settings().hiddenChatIds, (std::vector<std::int64_t>{5, 3}));
  notifier().setHidden(7, false);
  EXPECT_EQ(store->getStringList(k::hiddenChats), (QStringList{"5", "3"}));
  notifier().setHidden(5, false);
  EXPECT_EQ(store->getStringList(k::hiddenChats), QStringList{"3"});
}

TEST_F(SettingsTest, SettersNotifyWatchers) {
  int changes = 0;
  // The handle is held in a variable for the length of the test, so the subscription is not
  // dropped at once.
  auto keep = container->listen(settingsProvider, [&](const AppSettings&, const AppSettings&) { ++changes; });
  notifier().setGhostMode(true);
  // Watchers may be told from the event loop, so it is pumped before counting. Exactly one call is
  // expected for one change.
  spin();
  EXPECT_EQ(changes, 1);
}

// Index 9 gives the colour of index 6 and -1 gives that of index 0, so a stored index outside the
// palette still yields a colour.
TEST(AppSettingsAccent, TheIndexIsClampedToThePalette) {
  const std::vector<std::pair<int, unsigned>> cases = {
      {0, 0xFF0B7A75u}, {1, 0xFF0A6CFFu}, {6, 0xFF5A6B7Fu}, {9, 0xFF5A6B7Fu}, {-1, 0xFF0B7A75u}};
  for (const auto& [index, rgba] : cases) {
    AppSettings s;
    s.accentIndex = index;
    EXPECT_EQ(s.accent().rgba(), rgba) << index;
  }
}

TEST(AppSettingsCopyWith, KeepsWhatIsNotGivenAndAlwaysKeepsKeepAlive) {
  AppSettings s;
  s.keepAlive = true;
  s.wallpaper = "file:/a.png";
  // Names only the fields to change; the others come from `s`. C++ wants these designators in the
  // order the fields are declared.
  const AppSettings t = s.copyWith({.ghostMode = true, .maxCacheGb = 5});
  EXPECT_TRUE(t.ghostMode);
  EXPECT_EQ(t.maxCacheGb, 5);
  EXPECT_TRUE(t.keepAlive);
  EXPECT_EQ(t.wallpaper, "file:/a.png");
  // With nothing given, the result is an exact copy.
  EXPECT_EQ(s.copyWith({}), s);
}

// The twelve options the reset covers are moved off their defaults first, then theme, wallpaper,
// file guard and locale as well, to show that these four survive.
TEST_F(SettingsTest, ResetRestoresTheTwelveChatOptionsOnly) {
  auto& n = notifier();
  n.setConfirmSticker(true);
  n.setConfirmVoice(true);
  n.setConfirmGif(true);
  n.setShowGhostButton(false);
  n.setAvatarOpensProfile(true);
  n.setKeepDeleted(false);
  n.setKeepEditHistory(false);
  n.setGhostMode(true);
  n.setQuickReaction("x");
  n.setChatTypeTabs(true);
  n.setSendByEnter(false);
  n.setFontFamily("Serif");
  n.setThemeMode(ThemeMode::Dark);
  n.setWallpaper("gradient:1");
  n.setFileGuard({false, false, {"scripts"}, {"exe"}});
  n.setLocale("ru");
  const AppSettings before = settings();
  // The reset is a task, so the record is read only once it has finished.
  test::awaitTask(n.resetNorvelSettings());
  const AppSettings after = settings();
  // Starts from the state before the reset, so a field not assigned below is expected to be
  // unchanged. An option added to the reset needs its line here too.
  AppSettings expected = before.copyWith({});
  const AppSettings d;
  expected.confirmSticker = d.confirmSticker;
  expected.confirmVoice = d.confirmVoice;
  expected.confirmGif = d.confirmGif;
  expected.showGhostButton = d.showGhostButton;
  expected.avatarOpensProfile = d.avatarOpensProfile;
  expected.keepDeleted = d.keepDeleted;
  expected.keepEditHistory = d.keepEditHistory;
  expected.ghostMode = d.ghostMode;
  expected.quickReaction = d.quickReaction;
  expected.chatTypeTabs = d.chatTypeTabs;
  expected.sendByEnter = d.sendByEnter;
  expected.fontFamily = d.fontFamily;
  // Read again, translateTo (never stored) follows the stored locale.
  expected.translateTo = "ru";
  EXPECT_EQ(after, expected);
  // Memory and file must agree; a reset that only changed the running record would pass the line
  // above and fail here.
  EXPECT_EQ(reread(), expected);
  EXPECT_EQ(after.themeMode, ThemeMode::Dark);
}

// The level is an inclusive threshold: at 10, a charge of 10 saves and 11 does not. From 100 up
// saving is on even without a reading, and from 0 down it is off even with an empty battery.
TEST(PowerSaving, FollowsTheLevelAndTheBattery) {
  struct Case {
    int level;
    std::optional<BatteryStatus> battery;
    bool on;
  };
  // A reading that reports no battery, as opposed to nullopt, where there is no reading at all.
  // Both come out the same: only level 100 saves.
  const BatteryStatus none{};
  const auto discharging = [](int percent) { return BatteryStatus{true, percent, false}; };
  const auto charging = [](int percent) { return BatteryStatus{true, percent, true}; };
  const std::vector<Case> cases = {{10, discharging(10), true},
                                   {10, discharging(11), false},
                                   {10, std::nullopt, false},
                                   {100, std::nullopt, true},
                                   {150, discharging(90), true},
                                   {0, discharging(1), false},
                                   {-5, discharging(0), false},
                                   {25, discharging(0), true},
                                   // On external power a low charge saves nothing; "always" still does.
                                   {25, charging(5), false},
                                   {100, charging(100), true},
                                   // Without a battery only "always" saves.
                                   {25, none, false},
                                   {100, none, true}};
  for (const Case& c : cases) {
    // A charge of -1 in the message means there was no reading.
    EXPECT_EQ(powerSavingFor(c.level, c.battery), c.on)
        << c.level << " " << (c.battery ? c.battery->percent : -1) << (c.battery && c.battery->charging ? " charging" : "");
  }
}

TEST_F(SettingsTest, MotionTurnsOffWhilePowerSaving) {
  notifier().setAutoplayVideos(false);
  Motion m = container->read(motionProvider);
  // Only the last flag is false, so the fourth position is the one for videos.
  EXPECT_EQ(m, (Motion{true, true, true, false}));
  // Level 100 needs no battery, so motion stops although `battery` is empty here. All four flags
  // go down, including the three the user left on.
  notifier().setPowerSaveLevel(100);
  spin();
  m = container->read(motionProvider);
  EXPECT_EQ(m, (Motion{false, false, false, false}));
}

TEST_F(SettingsTest, TheBatteryIsPolledEveryMinuteWhileWatched) {
  battery = onBattery(30);
  notifier().setPowerSaveLevel(20);
  std::vector<bool> seen;
  // Watching the provider is what starts the polling; the first query happens at once, not after a
  // minute.
  auto keep = container->listen(powerSavingProvider, [&](const bool&, const bool& on) { seen.push_back(on); });
  spin();
  EXPECT_FALSE(container->read(powerSavingProvider));
  EXPECT_EQ(batteryQueries, 1);
  // Changed without announce(), so only a poll can find it. At 59 seconds the count is still 1;
  // one second later the second query reads 15, which is under the level of 20, and saving turns
  // on.
  battery = onBattery(15);
  clock.advance(std::chrono::seconds(59));
  spin();
  EXPECT_EQ(batteryQueries, 1);
  clock.advance(std::chrono::seconds(1));
  spin();
  EXPECT_EQ(batteryQueries, 2);
  EXPECT_TRUE(container->read(powerSavingProvider));
  // Levels that need no battery stop the poll.
  notifier().setPowerSaveLevel(0);
  spin();
  EXPECT_FALSE(container->read(powerSavingProvider));
  // Two full poll intervals, yet the count stays at 2.
  clock.advance(std::chrono::seconds(120));
  spin();
  EXPECT_EQ(batteryQueries, 2);
  EXPECT_FALSE(batteryListener) << "nothing follows the battery while no level needs it";
}

// A change the system announces counts at once, without waiting for the next poll: the charge
// falling below the level, the charger plugged in, and the charger pulled out again.
TEST_F(SettingsTest, AnnouncedBatteryChangesCountAtOnce) {
  battery = onBattery(40);
  notifier().setPowerSaveLevel(20);
  auto keep = container->listen(powerSavingProvider, [](const bool&, const bool&) {});
  spin();
  EXPECT_FALSE(container->read(powerSavingProvider));
  // With no listener announce() would only store the status, and the checks after it would fail
  // for a misleading reason, so the test stops here.
  ASSERT_TRUE(batteryListener);
  announce(onBattery(18));
  spin();
  EXPECT_TRUE(container->read(powerSavingProvider));
  EXPECT_EQ(container->read(motionProvider), (Motion{false, false, false, false}));
  // Same charge of 18, now on the charger: the charging flag alone turns saving off.
  announce(BatteryStatus{true, 18, true});
  spin();
  EXPECT_FALSE(container->read(powerSavingProvider));
  announce(onBattery(17));
  spin();
  EXPECT_TRUE(container->read(powerSavingProvider));
  // The clock was never advanced, so the single query is the one made when watching began and the
  // changes above came from the announcements.
  EXPECT_EQ(batteryQueries, 1);
}

TEST_F(SettingsTest, TheShellSettingsFollowTheRecord) {
  // A provider made on the spot from the mapping function, read in the fixture's container so that
  // it sees the same settings record.
  const Provider<ShellSettings> shell("shell", shellSettingsFrom);
  notifier().setThemeMode(ThemeMode::Dark);
  notifier().setAccent(2);
  notifier().setLocale("ru");
  notifier().setTextScale(1.1);
  notifier().setFontFamily("Serif");
  notifier().setHidden(9, true);
  notifier().setSmoothTransitions(false);
  const ShellSettings s = container->read(shell);
  // The shell has its own ThemeMode enum, so this checks the mapping between the two.
  EXPECT_EQ(s.themeMode, ShellSettings::ThemeMode::Dark);
  // The shell receives the resolved colour, not the index 2.
  EXPECT_EQ(s.accent.rgba(), 0xFF7C4DFFu);
  EXPECT_EQ(s.localeCode, "ru");
  EXPECT_EQ(s.textScale, 1.1);
  EXPECT_EQ(s.fontFamily, "Serif");
  EXPECT_EQ(s.hiddenChatIds, std::vector<std::int64_t>{9});
  EXPECT_FALSE(s.transitions);
}

// Without an override the provider must fail loudly, and its message has to come through the
// container unchanged.
TEST(SharedPreferences, ReadingWithoutTheOverrideFails) {
  ProviderContainer container;
  try {
    (void)container.read(sharedPreferencesProvider);
    // FAIL() records the failure and returns from the test, so the catch below does not swallow
    // it.
    FAIL() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "overridden in main()");
  }
}

}  // namespace
}  // namespace norvel::settings_notifier_test
