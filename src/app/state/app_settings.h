#pragma once

#include "app/core/file_guard_settings.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

namespace norvel {

enum class ThemeMode { System, Light, Dark };

// The system's own settings, one immutable value. Every field has its own preference key
// (the file guard four); SettingsNotifier reads them with their defaults and replaces the
// record on every change. Sets are kept in insertion order without repeats.
struct AppSettings {
  ThemeMode themeMode = ThemeMode::System;
  int accentIndex = 0;
  QString localeCode = QStringLiteral("uz");
  double textScale = 1.0;
  bool ghostMode = false;
  bool sendByEnter = true;
  QString quickReaction = QStringLiteral("\U0001F44D");
  QString translateTo = QStringLiteral("uz");
  bool notificationsEnabled = true;
  bool messagePreview = true;
  bool keepAlive = false;
  double bubbleRadius = 18.0;
  bool showTranslateButton = true;
  bool chatTypeTabs = false;
  int keepMediaDays = 0;
  bool autoDownloadPhotos = true;
  bool autoplayGifs = true;
  std::vector<std::int64_t> hiddenChatIds;
  QString wallpaper;
  bool wallpaperPattern = true;
  FileGuardSettings fileGuard;
  bool keepDeleted = true;
  bool keepEditHistory = true;
  bool confirmSticker = false;
  bool confirmVoice = false;
  bool confirmGif = false;
  bool showGhostButton = true;
  bool avatarOpensProfile = false;
  int powerSaveLevel = 10;
  bool animatedStickers = true;
  bool autoplayVideos = true;
  bool smoothTransitions = true;
  QString fontFamily;
  int maxCacheGb = 0;
  QStringList saveToGallery;
  bool chatSounds = true;
  QString sendSound = QStringLiteral("swoosh");
  QString receiveSound = QStringLiteral("pop");

  // The palette colour at accentIndex, the index clamped to the palette.
  QColor accent() const;

  // One optional argument per field except keepAlive, which is always kept.
  struct Changes {
    std::optional<ThemeMode> themeMode{};
    std::optional<int> accentIndex{};
    std::optional<QString> localeCode{};
    std::optional<double> textScale{};
    std::optional<bool> ghostMode{};
    std::optional<bool> sendByEnter{};
    std::optional<QString> quickReaction{};
    std::optional<QString> translateTo{};
    std::optional<bool> notificationsEnabled{};
    std::optional<bool> messagePreview{};
    std::optional<double> bubbleRadius{};
    std::optional<bool> showTranslateButton{};
    std::optional<bool> chatTypeTabs{};
    std::optional<int> keepMediaDays{};
    std::optional<bool> autoDownloadPhotos{};
    std::optional<bool> autoplayGifs{};
    std::optional<std::vector<std::int64_t>> hiddenChatIds{};
    std::optional<QString> wallpaper{};
    std::optional<bool> wallpaperPattern{};
    std::optional<FileGuardSettings> fileGuard{};
    std::optional<bool> keepDeleted{};
    std::optional<bool> keepEditHistory{};
    std::optional<bool> confirmSticker{};
    std::optional<bool> confirmVoice{};
    std::optional<bool> confirmGif{};
    std::optional<bool> showGhostButton{};
    std::optional<bool> avatarOpensProfile{};
    std::optional<int> powerSaveLevel{};
    std::optional<bool> animatedStickers{};
    std::optional<bool> autoplayVideos{};
    std::optional<bool> smoothTransitions{};
    std::optional<QString> fontFamily{};
    std::optional<int> maxCacheGb{};
    std::optional<QStringList> saveToGallery{};
    std::optional<bool> chatSounds{};
    std::optional<QString> sendSound{};
    std::optional<QString> receiveSound{};
  };
  // settings.copyWith({.ghostMode = true})
  AppSettings copyWith(const Changes& changes) const;

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The accent palette, in index order.
inline constexpr unsigned kAccentPalette[] = {0xFF0B7A75u, 0xFF0A6CFFu, 0xFF7C4DFFu, 0xFFE5486Au,
                                              0xFFFF8A1Fu, 0xFF2EAD5Bu, 0xFF5A6B7Fu};
static_assert(std::size(kAccentPalette) == 7);

}  // namespace norvel
