/*
 * Keeps the user's settings as one record backed by a key-value store, and derives from it the
 * power-saving flag, the allowed motion and the shell's settings. SettingsNotifier::build reads
 * the whole record; each setter stores its value and passes the changed field to change(). Text
 * scale, bubble radius and power-saving level go through write(), which can hold back the newest
 * value for a while, and flushWrites() stores what is held when the timer fires, before a rebuild
 * and at destruction. The derived providers watch the record, and the battery is polled only while
 * something watches its stream.
 */
#include "app/state/settings_notifier.h"

#include "app/core/async/clock.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/l10n/strings_delegate.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace norvel {

namespace k = settings_keys;

namespace {

// Clamps where a plain cast would wrap: a stored 3000000000 becomes 2147483647 with a 32-bit int,
// not a negative number.
int toInt(std::int64_t v) {
  return static_cast<int>(
      std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A list read as a set: repeats dropped, first places kept.
QStringList uniqueTexts(QStringList list) {
  list.removeDuplicates();
  return list;
}

// The store holds ids as decimal texts; readAppSettings parses them back.
QStringList idTexts(const std::vector<std::int64_t>& ids) {
  QStringList out;
  for (std::int64_t id : ids) out.append(QString::number(id));
  return out;
}

}  // namespace

// Reading the store without an override fails at once, so settings are not silently kept nowhere.
const Provider<std::shared_ptr<Preferences>> sharedPreferencesProvider("sharedPreferencesProvider",
                                                                       [](Ref&) -> std::shared_ptr<Preferences> {
                                                                         throw StateError("overridden in main()");
                                                                       });

// write() catches the failure of this read and then stores without delay.
const Provider<Clock*> clockProvider("clockProvider",
                                     [](Ref&) -> Clock* { throw StateError("clockProvider is overridden in main()"); });

QString SettingsNotifier::defaultLocale() { return StringsDelegate::defaultLanguage(QLocale::system()); }

// An absent key leaves the field as AppSettings initializes it, so the defaults are kept there and
// not here. The language is the exception, as it depends on the system. Nothing is written back to
// the store.
AppSettings readAppSettings(const Preferences& p, const QString& defaultLocale) {
  AppSettings s;
  auto flag = [&](const QString& key, bool& field) {
    if (auto v = p.getBool(key)) field = *v;
  };
  auto integer = [&](const QString& key, int& field) {
    if (auto v = p.getInt(key)) field = toInt(*v);
  };
  auto real = [&](const QString& key, double& field) {
    if (auto v = p.getDouble(key)) field = *v;
  };
  auto text = [&](const QString& key, QString& field) {
    if (auto v = p.getString(key)) field = *v;
  };
  auto texts = [&](const QString& key, QStringList& field) {
    // Repeats in a stored list are dropped on reading, so the record's lists can be used as sets.
    if (auto v = p.getStringList(key)) field = uniqueTexts(*v);
  };

  // A stored index outside the three modes is treated as absent.
  if (auto v = p.getInt(k::themeMode); v && *v >= 0 && *v <= 2) s.themeMode = static_cast<ThemeMode>(*v);
  integer(k::accentIndex, s.accentIndex);
  const std::optional<QString> locale = p.getString(k::locale);
  s.localeCode = locale.value_or(defaultLocale);
  real(k::textScale, s.textScale);
  flag(k::ghostMode, s.ghostMode);
  flag(k::sendByEnter, s.sendByEnter);
  text(k::quickReaction, s.quickReaction);
  // Must follow the line that sets localeCode, its fallback: a stored locale "de" without a stored
  // translation language gives "de" for both.
  s.translateTo = p.getString(k::translateTo).value_or(s.localeCode);
  flag(k::notifications, s.notificationsEnabled);
  flag(k::messagePreview, s.messagePreview);
  flag(k::keepAlive, s.keepAlive);
  real(k::bubbleRadius, s.bubbleRadius);
  flag(k::showTranslateButton, s.showTranslateButton);
  flag(k::chatTypeTabs, s.chatTypeTabs);
  integer(k::keepMediaDays, s.keepMediaDays);
  flag(k::autoDownloadPhotos, s.autoDownloadPhotos);
  flag(k::autoplayGifs, s.autoplayGifs);
  // Entries that are not whole numbers are skipped and repeats dropped, in stored order: "5", "x",
  // "5", "-7" gives 5 and -7.
  if (auto v = p.getStringList(k::hiddenChats)) {
    for (const QString& entry : *v) {
      bool ok = false;
      const qlonglong id = entry.toLongLong(&ok);
      if (ok && std::find(s.hiddenChatIds.begin(), s.hiddenChatIds.end(), id) == s.hiddenChatIds.end()) {
        s.hiddenChatIds.push_back(id);
      }
    }
  }
  text(k::wallpaper, s.wallpaper);
  flag(k::wallpaperPattern, s.wallpaperPattern);
  flag(k::fileGuard, s.fileGuard.enabled);
  flag(k::fileGuardDelete, s.fileGuard.autoDelete);
  texts(k::fileGuardCategories, s.fileGuard.categories);
  texts(k::fileGuardCustom, s.fileGuard.customExtensions);
  flag(k::keepDeleted, s.keepDeleted);
  flag(k::keepEditHistory, s.keepEditHistory);
  flag(k::confirmSticker, s.confirmSticker);
  flag(k::confirmVoice, s.confirmVoice);
  flag(k::confirmGif, s.confirmGif);
  flag(k::showGhostButton, s.showGhostButton);
  flag(k::avatarOpensProfile, s.avatarOpensProfile);
  integer(k::powerSaveLevel, s.powerSaveLevel);
  flag(k::animatedStickers, s.animatedStickers);
  flag(k::autoplayVideos, s.autoplayVideos);
  flag(k::smoothTransitions, s.smoothTransitions);
  text(k::fontFamily, s.fontFamily);
  integer(k::maxCacheGb, s.maxCacheGb);
  texts(k::saveToGallery, s.saveToGallery);
  flag(k::chatSounds, s.chatSounds);
  text(k::sendSound, s.sendSound);
  text(k::receiveSound, s.receiveSound);
  return s;
}

// Values still waiting for the timer would be lost with the notifier.
SettingsNotifier::~SettingsNotifier() { flushWrites(); }

// Write::Now stores at once; otherwise the value waits in pending_, where a newer one for the same
// key replaces it. `put` may therefore run after the caller has returned, so it must hold its
// value by copy.
void SettingsNotifier::write(const QString& key, Write write, std::function<void(Preferences&)> put) {
  if (write == Write::Now) {
    // A coalesced older value must not land over this one later.
    pending_.erase(key);
    put(*store_);
    return;
  }
  pending_[key] = std::move(put);
  Clock* clock = nullptr;
  try {
    clock = ref().read(clockProvider);
  } catch (const std::exception&) {
    // No clock in this container (a test of the record alone): nothing to wait on.
    clock = nullptr;
  }
  if (clock == nullptr) {
    flushWrites();
    return;
  }
  // One timer serves all keys: when it fires, everything waiting is stored, not just this key.
  flushTimer_ = clock->singleShot(kCoalesceDelay, nullptr, [this] { flushWrites(); });
}

void SettingsNotifier::flushWrites() {
  // A flush may come from a rebuild or the destructor while the timer is still set, so the timer
  // is dropped here.
  flushTimer_.reset();
  // Before the first build there is no store yet.
  if (!store_) return;
  std::map<QString, std::function<void(Preferences&)>> writes;
  // The map is emptied before the writes run, so a write that adds a new value does not change the
  // map being walked.
  writes.swap(pending_);
  for (auto& [key, put] : writes) put(*store_);
}

// Runs again when the watched store is replaced. The flush must come before store_ changes: held
// values belong to the old store, and reading first would bring back their older versions.
AppSettings SettingsNotifier::build(Ref& ref) {
  // What was read before the store was read again reaches it first.
  flushWrites();
  store_ = ref.watch(sharedPreferencesProvider);
  return readAppSettings(*store_, defaultLocale());
}

// The setters share this pattern: the store is written first, then change() gets a record naming
// only the changed field. The mode is stored as its number, and readAppSettings accepts 0 to 2, so
// reordering the enumerators would change the meaning of stored values.
void SettingsNotifier::setThemeMode(ThemeMode mode) {
  store_->setInt(k::themeMode, static_cast<int>(mode));
  change({.themeMode = mode});
}

void SettingsNotifier::setGhostMode(bool on) {
  store_->setBool(k::ghostMode, on);
  change({.ghostMode = on});
}

// Works on the current list, so the other kinds keep their places. Switching on a kind that is
// already there adds no second entry.
void SettingsNotifier::setSaveToGallery(const QString& kind, bool on) {
  QStringList kinds = state().saveToGallery;
  if (on) {
    if (!kinds.contains(kind)) kinds.append(kind);
  } else {
    kinds.removeAll(kind);
  }
  store_->setStringList(k::saveToGallery, kinds);
  change({.saveToGallery = kinds});
}

void SettingsNotifier::setAutoDownloadPhotos(bool on) {
  store_->setBool(k::autoDownloadPhotos, on);
  change({.autoDownloadPhotos = on});
}

void SettingsNotifier::setReceiveSound(const QString& name) {
  store_->setString(k::receiveSound, name);
  change({.receiveSound = name});
}

void SettingsNotifier::setSendSound(const QString& name) {
  store_->setString(k::sendSound, name);
  change({.sendSound = name});
}

// SessionScopeState checks this one switch before both the send and the receive sound.
void SettingsNotifier::setChatSounds(bool on) {
  store_->setBool(k::chatSounds, on);
  change({.chatSounds = on});
}

void SettingsNotifier::setMessagePreview(bool on) {
  store_->setBool(k::messagePreview, on);
  change({.messagePreview = on});
}

void SettingsNotifier::setNotifications(bool on) {
  store_->setBool(k::notifications, on);
  change({.notificationsEnabled = on});
}

// Only records the limit; no cleanup is started from here.
void SettingsNotifier::setMaxCacheGb(int gb) {
  store_->setInt(k::maxCacheGb, gb);
  change({.maxCacheGb = gb});
}

void SettingsNotifier::setKeepMediaDays(int days) {
  store_->setInt(k::keepMediaDays, days);
  change({.keepMediaDays = days});
}

// Repeating a call has no further effect: an id already hidden is not added twice, and one that is
// not hidden is not searched for again. A new id goes to the end.
void SettingsNotifier::setHidden(std::int64_t chatId, bool hidden) {
  std::vector<std::int64_t> ids = state().hiddenChatIds;
  const auto at = std::find(ids.begin(), ids.end(), chatId);
  if (hidden && at == ids.end()) ids.push_back(chatId);
  // `at` may be invalid after the push_back above. Testing `!hidden` first keeps it from being
  // used in that case.
  if (!hidden && at != ids.end()) ids.erase(at);
  store_->setStringList(k::hiddenChats, idTexts(ids));
  change({.hiddenChatIds = ids});
}

// Four keys are stored but the record changes once, so watchers do not see a half-updated guard.
void SettingsNotifier::setFileGuard(const FileGuardSettings& settings) {
  store_->setBool(k::fileGuard, settings.enabled);
  store_->setBool(k::fileGuardDelete, settings.autoDelete);
  store_->setStringList(k::fileGuardCategories, settings.categories);
  store_->setStringList(k::fileGuardCustom, settings.customExtensions);
  change({.fileGuard = settings});
}

void SettingsNotifier::setLocale(const QString& code) {
  store_->setString(k::locale, code);
  change({.localeCode = code});
}

void SettingsNotifier::setTranslateTo(const QString& code) {
  store_->setString(k::translateTo, code);
  change({.translateTo = code});
}

void SettingsNotifier::setShowTranslateButton(bool on) {
  store_->setBool(k::showTranslateButton, on);
  change({.showTranslateButton = on});
}

void SettingsNotifier::setSmoothTransitions(bool on) {
  store_->setBool(k::smoothTransitions, on);
  change({.smoothTransitions = on});
}

void SettingsNotifier::setAutoplayGifs(bool on) {
  store_->setBool(k::autoplayGifs, on);
  change({.autoplayGifs = on});
}

void SettingsNotifier::setAutoplayVideos(bool on) {
  store_->setBool(k::autoplayVideos, on);
  change({.autoplayVideos = on});
}

void SettingsNotifier::setAnimatedStickers(bool on) {
  store_->setBool(k::animatedStickers, on);
  change({.animatedStickers = on});
}

// The record changes at once even when the store is written later, so what watches the level does
// not wait for the delay.
void SettingsNotifier::setPowerSaveLevel(int level, Write w) {
  write(k::powerSaveLevel, w, [level](Preferences& p) { p.setInt(k::powerSaveLevel, level); });
  change({.powerSaveLevel = level});
}

void SettingsNotifier::setQuickReaction(const QString& emoji) {
  store_->setString(k::quickReaction, emoji);
  change({.quickReaction = emoji});
}

// The lambda copies the radius, as it may run long after this call.
void SettingsNotifier::setBubbleRadius(double radius, Write w) {
  write(k::bubbleRadius, w, [radius](Preferences& p) { p.setDouble(k::bubbleRadius, radius); });
  change({.bubbleRadius = radius});
}

void SettingsNotifier::setAccent(int index) {
  store_->setInt(k::accentIndex, index);
  change({.accentIndex = index});
}

// When a drag passes 1.0, 1.1 and 1.2 as coalesced writes within the delay, the record takes each
// value but only 1.2 is stored.
void SettingsNotifier::setTextScale(double scale, Write w) {
  write(k::textScale, w, [scale](Preferences& p) { p.setDouble(k::textScale, scale); });
  change({.textScale = scale});
}

void SettingsNotifier::setChatTypeTabs(bool on) {
  store_->setBool(k::chatTypeTabs, on);
  change({.chatTypeTabs = on});
}

void SettingsNotifier::setSendByEnter(bool on) {
  store_->setBool(k::sendByEnter, on);
  change({.sendByEnter = on});
}

void SettingsNotifier::setAvatarOpensProfile(bool on) {
  store_->setBool(k::avatarOpensProfile, on);
  change({.avatarOpensProfile = on});
}

// SessionScopeState listens to the settings and passes this flag on to the account's archive.
void SettingsNotifier::setKeepDeleted(bool on) {
  store_->setBool(k::keepDeleted, on);
  change({.keepDeleted = on});
}

void SettingsNotifier::setKeepEditHistory(bool on) {
  store_->setBool(k::keepEditHistory, on);
  change({.keepEditHistory = on});
}

void SettingsNotifier::setShowGhostButton(bool on) {
  store_->setBool(k::showGhostButton, on);
  change({.showGhostButton = on});
}

void SettingsNotifier::setFontFamily(const QString& family) {
  store_->setString(k::fontFamily, family);
  change({.fontFamily = family});
}

void SettingsNotifier::setConfirmGif(bool on) {
  store_->setBool(k::confirmGif, on);
  change({.confirmGif = on});
}

void SettingsNotifier::setConfirmVoice(bool on) {
  store_->setBool(k::confirmVoice, on);
  change({.confirmVoice = on});
}

void SettingsNotifier::setConfirmSticker(bool on) {
  store_->setBool(k::confirmSticker, on);
  change({.confirmSticker = on});
}

void SettingsNotifier::setWallpaperPattern(bool on) {
  store_->setBool(k::wallpaperPattern, on);
  change({.wallpaperPattern = on});
}

void SettingsNotifier::setWallpaper(const QString& wallpaper) {
  store_->setString(k::wallpaper, wallpaper);
  change({.wallpaper = wallpaper});
}

// Removes keys rather than storing defaults, so the rebuild falls back to the values in
// AppSettings. Only the listed keys are reset; theme, language, wallpaper and file guard, among
// others, stay. None of the listed keys is set through write(), so no held value can bring one
// back.
QCoro::Task<void> SettingsNotifier::resetNorvelSettings() {
  for (const QString* key : {&k::confirmSticker, &k::confirmVoice, &k::confirmGif, &k::showGhostButton,
                             &k::avatarOpensProfile, &k::keepDeleted, &k::keepEditHistory, &k::ghostMode,
                             &k::quickReaction, &k::chatTypeTabs, &k::sendByEnter, &k::fontFamily}) {
    store_->remove(*key);
  }
  // Removals are kept in memory at once; the file follows before the reset completes.
  store_->sync();
  // Comes after the removals, because the rebuild reads the record from the store again.
  ref().invalidateSelf();
  co_return;
}

const NotifierProvider<SettingsNotifier> settingsProvider("settingsProvider");

// ---- motion and power saving --------------------------------------------------------------

bool powerSavingFor(int level, std::optional<BatteryStatus> battery) {
  // The ends of the range need no battery: 100 and above always saves, 0 and below never does.
  if (level >= 100) return true;
  if (level <= 0) return false;
  // The limit itself is included: at level 20 an uncharged battery at 20 percent saves and one at
  // 21 does not. An unknown or absent battery, or one being charged, does not save.
  return battery && battery->present && !battery->charging && battery->percent <= level;
}

namespace {

// Only the power-saving level, so other fields of the record do not recompute the flag.
const Provider<int> powerSaveLevelProvider("powerSaveLevelProvider",
                                           [](Ref& ref) { return ref.watch(settingsProvider).powerSaveLevel; });

}  // namespace

const Provider<bool> powerSavingProvider("powerSavingProvider", [](Ref& ref) {
  const int level = ref.watch(powerSaveLevelProvider);
  // At the fixed ends the battery is not watched, so this provider does not start the polling.
  if (level >= 100 || level <= 0) return powerSavingFor(level, std::nullopt);
  const AsyncValue<std::optional<BatteryStatus>> battery = ref.watch(batteryProvider);
  // Until the stream has a value, the battery counts as unknown and saving stays off.
  return powerSavingFor(level, battery.hasValue() ? battery.value() : std::nullopt);
});

// Power saving masks the user's choices without changing them, so they apply again as soon as
// saving ends.
const Provider<Motion> motionProvider("motionProvider", [](Ref& ref) {
  const AppSettings s = ref.watch(settingsProvider);
  const bool saving = ref.watch(powerSavingProvider);
  return Motion{s.autoplayGifs && !saving, s.animatedStickers && !saving, s.smoothTransitions && !saving,
                s.autoplayVideos && !saving};
});

// This default answers "unknown" and leaves `follow` empty, so levels between the two ends do not
// switch saving on.
const Provider<BatterySource> batterySourceProvider("batterySourceProvider", [](Ref&) {
  BatterySource none;
  none.read = []() -> QCoro::Task<std::optional<BatteryStatus>> { co_return std::nullopt; };
  return none;
});

namespace {

// One poll loop of the battery stream, with the source's change reports in between; ends when
// the stream is cancelled.
struct BatteryPoll : std::enable_shared_from_this<BatteryPoll> {
  Clock* clock = nullptr;
  BatterySource source;
  StreamSink<std::optional<BatteryStatus>> sink;
  Clock::TimerHandle timer;
  // Keeps the source's change reports going; released on dispose.
  std::shared_ptr<void> following;
  bool cancelled = false;

  // The coroutine gets shared ownership, so the object outlives a dispose that happens while a
  // read is waiting. It must therefore be held by a shared_ptr.
  void poll() { spawn(run(shared_from_this()), "battery level"); }
  static QCoro::Task<void> run(std::shared_ptr<BatteryPoll> self) {
    auto asking = self->source.read();
    const std::optional<BatteryStatus> status = co_await asking;
    // The stream may have been disposed during the wait. Returning here sends nothing more and
    // sets no new timer.
    if (self->cancelled) co_return;
    // A source that cannot ask leaves the status unknown.
    if (status) self->sink(status);
    // This object owns the timer, so a strong reference in the callback would form a cycle and
    // keep it alive.
    std::weak_ptr<BatteryPoll> weak = self;
    // The minute starts after the answer, so timed reads do not overlap: a read that takes 5
    // seconds puts 65 seconds between two starts.
    self->timer = self->clock->singleShot(std::chrono::seconds(60), nullptr, [weak] {
      if (auto p = weak.lock(); p && !p->cancelled) p->poll();
    });
  }
};

}  // namespace

const StreamProvider<std::optional<BatteryStatus>> batteryProvider(
    "batteryProvider",
    [](Ref& ref, StreamSink<std::optional<BatteryStatus>> sink) {
      auto poll = std::make_shared<BatteryPoll>();
      poll->clock = ref.read(clockProvider);
      poll->source = ref.read(batterySourceProvider);
      poll->sink = sink;
      // Change reports are optional; without them the polling alone supplies the level.
      if (poll->source.follow) {
        // Weak for the same reason as in the timer: `following` is held by the object its callback
        // would otherwise own.
        std::weak_ptr<BatteryPoll> weak = poll;
        poll->following = poll->source.follow([weak](const BatteryStatus& status) {
          if (auto p = weak.lock(); p && !p->cancelled) p->sink(status);
        });
      }
      // This callback also holds the only lasting strong reference: between two reads the timer
      // and the source have just weak ones, so without it the polling would stop after the first
      // round.
      ref.onDispose([poll] {
        poll->cancelled = true;
        poll->timer.reset();
        poll->following.reset();
      });
      // Watchers get "unknown" at once and do not wait for the first read.
      sink(std::nullopt);
      poll->poll();
    },
    {.autoDispose = true});

// ---- the shell's settings -----------------------------------------------------------------

ShellSettings shellSettingsFrom(Ref& ref) {
  // The watches are made on the caller's `ref`, so it is the calling provider that is recomputed
  // when the settings or the motion change.
  const AppSettings s = ref.watch(settingsProvider);
  ShellSettings out;
  // Mapped name by name, so the two enums need not agree in order or numbering.
  switch (s.themeMode) {
    case ThemeMode::System:
      out.themeMode = ShellSettings::ThemeMode::System;
      break;
    case ThemeMode::Light:
      out.themeMode = ShellSettings::ThemeMode::Light;
      break;
    case ThemeMode::Dark:
      out.themeMode = ShellSettings::ThemeMode::Dark;
      break;
  }
  out.accent = s.accent();
  out.fontFamily = s.fontFamily;
  out.localeCode = s.localeCode;
  out.textScale = s.textScale;
  // Taken from the motion and not from smoothTransitions directly, so power saving stops the
  // shell's transitions too.
  out.transitions = ref.watch(motionProvider).transitions;
  out.hiddenChatIds = s.hiddenChatIds;
  return out;
}

}  // namespace norvel
