#include "app/state/app_settings.h"

#include <algorithm>

namespace norvel {

QColor AppSettings::accent() const {
  const int last = static_cast<int>(std::size(kAccentPalette)) - 1;
  return QColor::fromRgba(kAccentPalette[std::clamp(accentIndex, 0, last)]);
}

AppSettings AppSettings::copyWith(const Changes& c) const {
  AppSettings s = *this;
  auto take = [](auto& field, const auto& change) {
    if (change) field = *change;
  };
  take(s.themeMode, c.themeMode);
  take(s.accentIndex, c.accentIndex);
  take(s.localeCode, c.localeCode);
  take(s.textScale, c.textScale);
  take(s.ghostMode, c.ghostMode);
  take(s.sendByEnter, c.sendByEnter);
  take(s.quickReaction, c.quickReaction);
  take(s.translateTo, c.translateTo);
  take(s.notificationsEnabled, c.notificationsEnabled);
  take(s.messagePreview, c.messagePreview);
  take(s.bubbleRadius, c.bubbleRadius);
  take(s.showTranslateButton, c.showTranslateButton);
  take(s.chatTypeTabs, c.chatTypeTabs);
  take(s.keepMediaDays, c.keepMediaDays);
  take(s.autoDownloadPhotos, c.autoDownloadPhotos);
  take(s.autoplayGifs, c.autoplayGifs);
  take(s.hiddenChatIds, c.hiddenChatIds);
  take(s.wallpaper, c.wallpaper);
  take(s.wallpaperPattern, c.wallpaperPattern);
  take(s.fileGuard, c.fileGuard);
  take(s.keepDeleted, c.keepDeleted);
  take(s.keepEditHistory, c.keepEditHistory);
  take(s.confirmSticker, c.confirmSticker);
  take(s.confirmVoice, c.confirmVoice);
  take(s.confirmGif, c.confirmGif);
  take(s.showGhostButton, c.showGhostButton);
  take(s.avatarOpensProfile, c.avatarOpensProfile);
  take(s.powerSaveLevel, c.powerSaveLevel);
  take(s.animatedStickers, c.animatedStickers);
  take(s.autoplayVideos, c.autoplayVideos);
  take(s.smoothTransitions, c.smoothTransitions);
  take(s.fontFamily, c.fontFamily);
  take(s.maxCacheGb, c.maxCacheGb);
  take(s.saveToGallery, c.saveToGallery);
  take(s.chatSounds, c.chatSounds);
  take(s.sendSound, c.sendSound);
  take(s.receiveSound, c.receiveSound);
  return s;
}

}  // namespace norvel
