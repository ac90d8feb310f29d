#include "app/features/calls/call_colors.h"

#include "app/core/theme.h"

#include <optional>

namespace norvel {

namespace {

// The amber of the rating stars: the hue of gold, as light and as saturated as sRGB allows.
constexpr Lch kStarGold{78.0, 80.0, 78.0};
// The blue of a microphone that is off: clearly apart from the green of one that is on.
constexpr Lch kMicOffBlue{58.0, 70.0, 268.0};

}  // namespace

CallColors CallColors::of(const Theme& theme) {
  // Every control of the page asks at each paint; the scheme behind the red is costly to make.
  // UI thread only, as the views that ask.
  struct Key {
    QRgb accent, online, page, ink;
    bool operator==(const Key&) const = default;
  };
  static std::optional<Key> lastKey;
  static CallColors last;
  const Key key{theme.accent.rgba(), chatColors(theme).online.rgba(), theme.mediaViewer.page.rgba(),
                theme.mediaViewer.ink.rgba()};
  if (lastKey == key) return last;
  CallColors colors;
  const QColor& black = theme.mediaViewer.page;
  const QColor& white = theme.mediaViewer.ink;
  colors.accept = chatColors(theme).online;
  // The light scheme's error red: the dark scheme's is a pale pink, too weak behind white.
  colors.decline = ColorScheme::fromSeed(theme.accent, Brightness::Light).error;
  colors.star = colorOfLch(kStarGold);
  colors.gradientTop = mixColors(theme.accent, black, 0.55);
  colors.gradientBottom = mixColors(theme.accent, black, 0.88);
  colors.ink = white;
  colors.inkMuted = withOpacity(white, 0.78);
  colors.buttonIdle = withOpacity(white, 0.24);
  colors.inkOnButton = withOpacity(black, 0.87);
  colors.shade = withOpacity(black, 0.45);
  colors.handRaised = colors.star;
  colors.micMuted = colorOfLch(kMicOffBlue);
  colors.groupPage = mixColors(theme.accent, black, 0.92);
  colors.inkDim = withOpacity(white, 0.5);
  lastKey = key;
  last = colors;
  return colors;
}

QLinearGradient CallColors::gradient(const QRectF& box) const {
  QLinearGradient gradient(box.topLeft(), box.bottomLeft());
  gradient.setColorAt(0, gradientTop);
  gradient.setColorAt(1, gradientBottom);
  return gradient;
}

}  // namespace norvel
