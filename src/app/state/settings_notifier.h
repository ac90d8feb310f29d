#pragma once

#include "app/core/async/clock.h"
#include "app/core/battery_status.h"
#include "app/state/app_settings.h"
#include "app/state/holder_container.h"
#include "app/state/preferences.h"
#include "app/state/shell_inputs.h"

#include <QCoro/QCoroTask>
#include <QLocale>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace norvel {

// The preference store main opened before the first screen. It has no value of its own:
// reading it without the root override fails with the StateError "overridden in main()".
extern const Provider<std::shared_ptr<Preferences>> sharedPreferencesProvider;
// The clock of timers the holders run (the battery poll); overridden in main() and by tests.
extern const Provider<Clock*> clockProvider;

// The preference keys of the settings record.
namespace settings_keys {
inline const QString themeMode = QStringLiteral("themeMode");
inline const QString accentIndex = QStringLiteral("accentIndex");
inline const QString locale = QStringLiteral("locale");
inline const QString textScale = QStringLiteral("textScale");
inline const QString ghostMode = QStringLiteral("ghostMode");
inline const QString sendByEnter = QStringLiteral("sendByEnter");
inline const QString quickReaction = QStringLiteral("quickReaction");
inline const QString translateTo = QStringLiteral("translateTo");
inline const QString notifications = QStringLiteral("notifications");
inline const QString messagePreview = QStringLiteral("messagePreview");
inline const QString keepAlive = QStringLiteral("keepAlive");
inline const QString bubbleRadius = QStringLiteral("bubbleRadius");
inline const QString showTranslateButton = QStringLiteral("showTranslateButton");
inline const QString chatTypeTabs = QStringLiteral("chatTypeTabs");
inline const QString keepMediaDays = QStringLiteral("keepMediaDays");
inline const QString autoDownloadPhotos = QStringLiteral("autoDownloadPhotos");
inline const QString autoplayGifs = QStringLiteral("autoplayGifs");
inline const QString hiddenChats = QStringLiteral("hiddenChats");
inline const QString wallpaper = QStringLiteral("wallpaper");
inline const QString wallpaperPattern = QStringLiteral("wallpaperPattern");
inline const QString fileGuard = QStringLiteral("fileGuard");
inline const QString fileGuardDelete = QStringLiteral("fileGuardDelete");
inline const QString fileGuardCategories = QStringLiteral("fileGuardCategories");
inline const QString fileGuardCustom = QStringLiteral("fileGuardCustom");
inline const QString keepDeleted = QStringLiteral("keepDeleted");
inline const QString keepEditHistory = QStringLiteral("keepEditHistory");
inline const QString confirmSticker = QStringLiteral("confirmSticker");
inline const QString confirmVoice = QStringLiteral("confirmVoice");
inline const QString confirmGif = QStringLiteral("confirmGif");
inline const QString showGhostButton = QStringLiteral("showGhostButton");
inline const QString avatarOpensProfile = QStringLiteral("avatarOpensProfile");
inline const QString powerSaveLevel = QStringLiteral("powerSaveLevel");
inline const QString animatedStickers = QStringLiteral("animatedStickers");
inline const QString autoplayVideos = QStringLiteral("autoplayVideos");
inline const QString smoothTransitions = QStringLiteral("smoothTransitions");
inline const QString fontFamily = QStringLiteral("fontFamily");
inline const QString maxCacheGb = QStringLiteral("maxCacheGb");
inline const QString saveToGallery = QStringLiteral("saveToGallery");
inline const QString chatSounds = QStringLiteral("chatSounds");
inline const QString sendSound = QStringLiteral("sendSound");
inline const QString receiveSound = QStringLiteral("receiveSound");
}  // namespace settings_keys

// Reads the settings record from a preference store, every absent key (or one holding a value
// of another kind) taking its default; `defaultLocale` stands in for "locale" and, after it,
// "translateTo".
AppSettings readAppSettings(const Preferences& store, const QString& defaultLocale);

// The notifier of settingsProvider: its state is the current record. Each setter writes its
// key without waiting for the file and replaces the record at once. UI thread only.
class SettingsNotifier : public Notifier<AppSettings> {
 public:
  // How a setter reaches the preference file. A slider being dragged passes Coalesced: the
  // record changes at once (every view follows), and the key is written once the value has
  // rested for kCoalesceDelay on the clock of clockProvider, or when the notifier ends, so a drag
  // writes the file once and its last value always lands. Without a clock it writes at once.
  enum class Write { Now, Coalesced };
  static constexpr std::chrono::milliseconds kCoalesceDelay{300};

  ~SettingsNotifier() override;

  // The default interface language, from the system's locale.
  static QString defaultLocale();

  void setThemeMode(ThemeMode mode);
  void setGhostMode(bool on);
  // Adds the chat kind ("private", "groups", "channels") when on, else removes it.
  void setSaveToGallery(const QString& kind, bool on);
  void setAutoDownloadPhotos(bool on);
  void setReceiveSound(const QString& name);
  void setSendSound(const QString& name);
  void setChatSounds(bool on);
  void setMessagePreview(bool on);
  void setNotifications(bool on);
  void setMaxCacheGb(int gb);
  void setKeepMediaDays(int days);
  void setHidden(std::int64_t chatId, bool hidden);
  void setFileGuard(const FileGuardSettings& settings);
  void setLocale(const QString& code);
  void setTranslateTo(const QString& code);
  void setShowTranslateButton(bool on);
  void setSmoothTransitions(bool on);
  void setAutoplayGifs(bool on);
  void setAutoplayVideos(bool on);
  void setAnimatedStickers(bool on);
  void setPowerSaveLevel(int level, Write write = Write::Now);
  void setQuickReaction(const QString& emoji);
  void setBubbleRadius(double radius, Write write = Write::Now);
  void setAccent(int index);
  void setTextScale(double scale, Write write = Write::Now);
  void setChatTypeTabs(bool on);
  void setSendByEnter(bool on);
  void setAvatarOpensProfile(bool on);
  void setKeepDeleted(bool on);
  void setKeepEditHistory(bool on);
  void setShowGhostButton(bool on);
  void setFontFamily(const QString& family);
  void setConfirmGif(bool on);
  void setConfirmVoice(bool on);
  void setConfirmSticker(bool on);
  void setWallpaperPattern(bool on);
  void setWallpaper(const QString& wallpaper);

  // Removes the twelve keys of the system's own chat options one by one, then reads the
  // record again, so those fields take their defaults and every other keeps its stored value.
  QCoro::Task<void> resetNorvelSettings();
  // Writes the coalesced values that have not reached the store yet.
  void flushWrites();

 protected:
  AppSettings build(Ref& ref) override;

 private:
  void change(const AppSettings::Changes& changes) { setState(state().copyWith(changes)); }
  void write(const QString& key, Write write, std::function<void(Preferences&)> put);

  std::shared_ptr<Preferences> store_;
  // Coalesced writes by key, waiting for flushTimer_.
  std::map<QString, std::function<void(Preferences&)>> pending_;
  std::unique_ptr<Clock::Timer> flushTimer_;
};
extern const NotifierProvider<SettingsNotifier> settingsProvider;

// What views animate, after power saving.
struct Motion {
  bool gifs = true;
  bool stickers = true;
  bool transitions = true;
  bool videos = true;
  friend bool operator==(const Motion&, const Motion&) = default;
};
extern const Provider<Motion> motionProvider;
// True while power saving is on: level 100 or more always, 0 or less never, otherwise while
// the machine runs on a battery whose charge is at most the level. On external power
// (charging, full) a low charge saves nothing, and without a battery only "always" saves.
extern const Provider<bool> powerSavingProvider;
bool powerSavingFor(int level, std::optional<BatteryStatus> battery);

// The machine's battery source; by default it has no way to ask (read answers nothing). The
// program's composition puts UPower's in its place (upowerBatterySource).
extern const Provider<BatterySource> batterySourceProvider;
// The battery's status, nothing until the source first answered: read when first watched, again
// every 60 s and at every change the source reports, while the holder is watched.
extern const StreamProvider<std::optional<BatteryStatus>> batteryProvider;

// The settings the shell reads (theme, accent, font, language, text scale, transitions after
// power saving, hidden chats), derived from settingsProvider and motionProvider. main()
// installs it as shellSettingsProvider's computation.
ShellSettings shellSettingsFrom(Ref& ref);

}  // namespace norvel
