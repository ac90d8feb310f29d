#include "app/core/theme.h"

#include "app/core/async/state_error.h"
#include "app/core/font_choice.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace norvel {

QColor mixColors(const QColor& a, const QColor& b, double t) {
  auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                channel(a.alpha(), b.alpha()));
}

QColor withOpacity(const QColor& color, double opacity) {
  QColor out = color;
  out.setAlpha(std::clamp(static_cast<int>(std::lround(255.0 * opacity)), 0, 255));
  return out;
}

// ---- colour science -------------------------------------------------------------------------

namespace {

constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;
// D65 white.
constexpr double kWhiteX = 0.95047;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.08883;

double linearized(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double delinearized(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }
double labF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }
double labFInverse(double f) {
  const double cube = f * f * f;
  return cube > kEpsilon ? cube : (116.0 * f - 16.0) / kKappa;
}

struct Rgb {
  double r, g, b;  // linear, 0..1 when in gamut
};

Rgb linearRgbOfLch(const Lch& lch) {
  const double hue = lch.h * std::numbers::pi / 180.0;
  const double a = lch.c * std::cos(hue);
  const double b = lch.c * std::sin(hue);
  const double fy = (lch.l + 16.0) / 116.0;
  const double fx = fy + a / 500.0;
  const double fz = fy - b / 200.0;
  const double x = labFInverse(fx) * kWhiteX;
  const double y = (lch.l > kKappa * kEpsilon ? fy * fy * fy : lch.l / kKappa) * kWhiteY;
  const double z = labFInverse(fz) * kWhiteZ;
  return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
          0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const Rgb& rgb) {
  constexpr double slack = 1e-7;
  auto ok = [](double c) { return c >= -slack && c <= 1.0 + slack; };
  return ok(rgb.r) && ok(rgb.g) && ok(rgb.b);
}

QColor colorOfLinear(const Rgb& rgb) {
  auto channel = [](double c) {
    return std::clamp(static_cast<int>(std::lround(delinearized(std::clamp(c, 0.0, 1.0)) * 255.0)), 0, 255);
  };
  return QColor(channel(rgb.r), channel(rgb.g), channel(rgb.b));
}

}  // namespace

Lch lchOf(const QColor& color) {
  const double r = linearized(color.redF());
  const double g = linearized(color.greenF());
  const double b = linearized(color.blueF());
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX;
  const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / kWhiteY;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhiteZ;
  const double fx = labF(x);
  const double fy = labF(y);
  const double fz = labF(z);
  const double l = 116.0 * fy - 16.0;
  const double a = 500.0 * (fx - fy);
  const double bb = 200.0 * (fy - fz);
  double h = std::atan2(bb, a) * 180.0 / std::numbers::pi;
  if (h < 0) h += 360.0;
  return {l, std::hypot(a, bb), h};
}

QColor colorOfLch(const Lch& lch) {
  if (lch.l <= 0.0) return QColor(0, 0, 0);
  if (lch.l >= 100.0) return QColor(255, 255, 255);
  Rgb rgb = linearRgbOfLch(lch);
  if (inGamut(rgb)) return colorOfLinear(rgb);
  // Keep lightness and hue; find the largest chroma that still fits.
  double low = 0.0;
  double high = lch.c;
  for (int i = 0; i < 32; ++i) {
    const double mid = (low + high) / 2.0;
    if (inGamut(linearRgbOfLch({lch.l, mid, lch.h}))) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return colorOfLinear(linearRgbOfLch({lch.l, low, lch.h}));
}

QColor TonalPalette::tone(double t) const { return colorOfLch({t, chroma_, hue_}); }

ColorScheme ColorScheme::fromSeed(const QColor& seed, Brightness brightness) {
  const Lch lch = lchOf(seed);
  // Chroma in L*a*b* units: a calm primary whatever the seed's own saturation, muted companions.
  const TonalPalette primaryTones(lch.h, 48);
  const TonalPalette secondaryTones(lch.h, 20);
  const TonalPalette tertiaryTones(std::fmod(lch.h + 60.0, 360.0), 32);
  const TonalPalette neutralTones(lch.h, 5);
  const TonalPalette neutralVariantTones(lch.h, 10);
  const TonalPalette errorTones(40.0, 80);

  const bool dark = brightness == Brightness::Dark;
  auto pick = [dark](const TonalPalette& p, double light, double darkTone) { return p.tone(dark ? darkTone : light); };

  ColorScheme s;
  s.brightness = brightness;
  s.primary = pick(primaryTones, 40, 80);
  s.onPrimary = pick(primaryTones, 100, 20);
  s.primaryContainer = pick(primaryTones, 90, 30);
  s.onPrimaryContainer = pick(primaryTones, 10, 90);
  s.secondary = pick(secondaryTones, 40, 80);
  s.onSecondary = pick(secondaryTones, 100, 20);
  s.secondaryContainer = pick(secondaryTones, 90, 30);
  s.onSecondaryContainer = pick(secondaryTones, 10, 90);
  s.tertiary = pick(tertiaryTones, 40, 80);
  s.onTertiary = pick(tertiaryTones, 100, 20);
  s.tertiaryContainer = pick(tertiaryTones, 90, 30);
  s.onTertiaryContainer = pick(tertiaryTones, 10, 90);
  s.error = pick(errorTones, 40, 80);
  s.onError = pick(errorTones, 100, 20);
  s.errorContainer = pick(errorTones, 90, 30);
  s.onErrorContainer = pick(errorTones, 10, 90);
  s.surface = pick(neutralTones, 98, 6);
  s.onSurface = pick(neutralTones, 10, 90);
  s.onSurfaceVariant = pick(neutralVariantTones, 30, 80);
  s.surfaceContainerLowest = pick(neutralTones, 100, 4);
  s.surfaceContainerLow = pick(neutralTones, 96, 10);
  s.surfaceContainer = pick(neutralTones, 94, 12);
  s.surfaceContainerHigh = pick(neutralTones, 92, 17);
  s.surfaceContainerHighest = pick(neutralTones, 90, 22);
  s.outline = pick(neutralVariantTones, 50, 60);
  s.outlineVariant = pick(neutralVariantTones, 80, 30);
  s.shadow = QColor(0, 0, 0);
  s.scrim = QColor(0, 0, 0);
  s.inverseSurface = pick(neutralTones, 20, 90);
  s.onInverseSurface = pick(neutralTones, 95, 20);
  s.inversePrimary = pick(primaryTones, 80, 40);
  return s;
}

// ---- chat colours ---------------------------------------------------------------------------

namespace {

QColor argb(QRgb value) { return QColor::fromRgba(value); }

}  // namespace

ChatColors ChatColors::of(Brightness brightness, const QColor& accent) {
  ChatColors c;
  if (brightness == Brightness::Light) {
    c.outgoingBubble = mixColors(accent, argb(0xFFFFFFFF), 0.86);
    c.incomingBubble = argb(0xFFFFFFFF);
    c.outgoingText = argb(0xFF0E1621);
    c.incomingText = argb(0xFF0E1621);
    c.outgoingMeta = mixColors(accent, argb(0xFF000000), 0.25);
    c.incomingMeta = argb(0xFF8A96A3);
    c.background = mixColors(accent, argb(0xFFE6EFEF), 0.9);
    c.mutedBadge = mixColors(accent, argb(0xFFB0BAC5), 0.7);
  } else {
    c.outgoingBubble = mixColors(accent, argb(0xFF000000), 0.35);
    c.incomingBubble = argb(0xFF222A35);
    c.outgoingText = argb(0xFFFFFFFF);
    c.incomingText = argb(0xFFFFFFFF);
    c.outgoingMeta = argb(0xB3FFFFFF);
    c.incomingMeta = argb(0x8AFFFFFF);
    c.background = argb(0xFF0E1218);
    c.mutedBadge = argb(0xFF4A5563);
  }
  c.online = argb(0xFF2EBD59);
  c.unreadBadge = accent;
  return c;
}

ChatColors ChatColors::lerp(const ChatColors& o, double t) const {
  ChatColors c;
  c.outgoingBubble = mixColors(outgoingBubble, o.outgoingBubble, t);
  c.incomingBubble = mixColors(incomingBubble, o.incomingBubble, t);
  c.outgoingText = mixColors(outgoingText, o.outgoingText, t);
  c.incomingText = mixColors(incomingText, o.incomingText, t);
  c.outgoingMeta = mixColors(outgoingMeta, o.outgoingMeta, t);
  c.incomingMeta = mixColors(incomingMeta, o.incomingMeta, t);
  c.background = mixColors(background, o.background, t);
  c.online = mixColors(online, o.online, t);
  c.unreadBadge = mixColors(unreadBadge, o.unreadBadge, t);
  c.mutedBadge = mixColors(mutedBadge, o.mutedBadge, t);
  return c;
}

bool ChatColors::operator==(const ChatColors& o) const {
  return outgoingBubble == o.outgoingBubble && incomingBubble == o.incomingBubble && outgoingText == o.outgoingText &&
         incomingText == o.incomingText && outgoingMeta == o.outgoingMeta && incomingMeta == o.incomingMeta &&
         background == o.background && online == o.online && unreadBadge == o.unreadBadge && mutedBadge == o.mutedBadge;
}

std::shared_ptr<const ThemeExtension> ChatColors::lerpWith(const ThemeExtension& other, double t) const {
  const auto* colors = dynamic_cast<const ChatColors*>(&other);
  if (colors == nullptr) return std::make_shared<ChatColors>(*this);
  return std::make_shared<ChatColors>(lerp(*colors, t));
}

// ---- theme ----------------------------------------------------------------------------------

QFont Theme::font(const TextStyle& style) const {
  QFont f;
  // Sizes are logical pixels; Qt's points are 1/72 inch at 96 logical pixels per inch.
  f.setPointSizeF(std::max(1.0, style.size * textScale * 0.75));
  f.setWeight(static_cast<QFont::Weight>(std::clamp(style.weight, 100, 900)));
  applyFontChoice(f, fontFamily);
  if (style.letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * textScale);
  return f;
}

QFont Theme::font(double size, int weight) const {
  TextStyle style;
  style.size = size;
  style.weight = weight;
  return font(style);
}

namespace {

TextStyle style(double size, int weight, const QColor& color, double letterSpacing = 0) {
  TextStyle s;
  s.size = size;
  s.weight = weight;
  s.color = color;
  s.letterSpacing = letterSpacing;
  return s;
}

TextStyle resized(TextStyle s, double size, int weight) {
  s.size = size;
  s.weight = weight;
  return s;
}

// The 2021 type scale, every style in `color` (the scheme's text colour on surfaces).
Typography typography2021(const QColor& color) {
  Typography t;
  t.displayLarge = style(57, 400, color, -0.25);
  t.displayMedium = style(45, 400, color);
  t.displaySmall = style(36, 400, color);
  t.headlineLarge = style(32, 400, color);
  t.headlineMedium = style(28, 400, color);
  t.headlineSmall = style(24, 400, color);
  t.titleLarge = style(22, 400, color);
  t.titleMedium = style(16, 500, color, 0.15);
  t.titleSmall = style(14, 500, color, 0.1);
  t.labelLarge = style(14, 500, color, 0.1);
  t.labelMedium = style(12, 500, color, 0.5);
  t.labelSmall = style(11, 500, color, 0.5);
  t.bodyLarge = style(16, 400, color, 0.5);
  t.bodyMedium = style(14, 400, color, 0.25);
  t.bodySmall = style(12, 400, color, 0.4);
  return t;
}

}  // namespace

Theme buildTheme(Brightness brightness, const QColor& accent, const QString& fontFamily, bool transitions) {
  const bool dark = brightness == Brightness::Dark;
  auto pick = [dark](QRgb light, QRgb darkValue) { return argb(dark ? darkValue : light); };

  Theme t;
  t.brightness = brightness;
  t.accent = accent;
  t.onAccent = lchOf(accent).l < 65 ? argb(0xFFFFFFFF) : argb(0xFF0E1621);
  t.page = pick(0xFFFFFFFF, 0xFF151A21);
  t.raised = pick(0xFFFFFFFF, 0xFF1C232D);

  t.scheme = ColorScheme::fromSeed(accent, brightness);
  t.scheme.surface = t.page;
  t.scheme.primary = accent;
  t.scheme.outline = pick(0xFFCBD3DB, 0x3DFFFFFF);

  t.fontFamily = fontFamily;
  t.typography = typography2021(t.scheme.onSurface);
  t.text = t.scheme.onSurface;
  t.secondaryText = t.scheme.onSurfaceVariant;
  t.hint = pick(0x99000000, 0x99FFFFFF);
  t.error = t.scheme.error;
  t.outline = t.scheme.outline;
  t.scrim = argb(0x8A000000);
  t.mediaViewer.page = argb(0xFF000000);
  t.mediaViewer.bar = argb(0x61000000);
  t.mediaViewer.ink = argb(0xFFFFFFFF);

  t.appBar.background = pick(0xFFFFFFFF, 0xFF1B222C);
  t.appBar.foreground = pick(0xFF0E1621, 0xFFFFFFFF);
  t.appBar.iconColor = pick(0xFF707A86, 0xFFFFFFFF);
  t.appBar.title = resized(t.typography.titleLarge, 17, 600);
  t.appBar.title.color = t.appBar.foreground;
  t.appBar.hairline = dark ? 0.0 : 0.5;
  t.appBar.hairlineColor = argb(0x1F000000);

  t.fab.background = accent;
  t.fab.foreground = argb(0xFFFFFFFF);

  t.divider.color = pick(0x1F000000, 0x1AFFFFFF);
  t.listTile.iconColor = pick(0xFF707A86, 0xFF8D99A6);

  t.snackBar.background = pick(0xFF262D36, 0xFF2A3340);
  t.snackBar.text = resized(t.typography.bodyMedium, 14.5, t.typography.bodyMedium.weight);
  t.snackBar.text.color = argb(0xFFFFFFFF);

  t.drawer.background = t.page;
  t.dialog.background = t.raised;
  t.dialog.title = resized(t.typography.titleLarge, 19, 600);
  t.bottomSheet.background = t.raised;
  t.bottomSheet.dragHandle = pick(0x42000000, 0x3DFFFFFF);
  t.popupMenu.background = t.raised;
  t.popupMenu.text = resized(t.typography.bodyLarge, 15.5, t.typography.bodyLarge.weight);
  t.menu.background = t.raised;
  t.card.background = t.raised;

  t.filledButton.label = resized(t.typography.labelLarge, 15.5, 600);
  t.outlinedButton.border = pick(0x1F000000, 0x3DFFFFFF);
  t.textButton.label = resized(t.typography.labelLarge, 15, 600);

  t.switchTheme.thumbSelected = argb(0xFFFFFFFF);
  t.switchTheme.thumbUnselected = pick(0xFFFFFFFF, 0xB3FFFFFF);
  t.switchTheme.trackSelected = accent;
  t.switchTheme.trackUnselected = pick(0xFFD5DBE1, 0x3DFFFFFF);
  t.checkbox.fillSelected = accent;
  t.radio.fillSelected = accent;
  t.progress.color = accent;
  t.progress.linearTrack = withOpacity(accent, 0.15);
  t.selection.cursor = accent;
  t.selection.handle = accent;
  t.selection.selection = withOpacity(accent, 0.30);
  t.tabBar.selectedLabel = resized(t.typography.titleSmall, 15, 600);
  t.tabBar.unselectedLabel = resized(t.typography.titleSmall, 15, 500);
  t.badge.background = accent;
  t.badge.text = argb(0xFFFFFFFF);
  t.tooltip.background = pick(0xE6262D36, 0xFF2A3340);
  t.pageTransitions = transitions ? PageTransitions::Default : PageTransitions::Instant;
  t.chatColors = std::make_shared<ChatColors>(ChatColors::of(brightness, accent));
  return t;
}

namespace {

// Every colour of a theme, in one fixed order.
template <typename ThemeRef, typename F>
void visitColors(ThemeRef& t, F&& f) {
  auto& s = t.scheme;
  for (auto* c : {&s.primary,
                  &s.onPrimary,
                  &s.primaryContainer,
                  &s.onPrimaryContainer,
                  &s.secondary,
                  &s.onSecondary,
                  &s.secondaryContainer,
                  &s.onSecondaryContainer,
                  &s.tertiary,
                  &s.onTertiary,
                  &s.tertiaryContainer,
                  &s.onTertiaryContainer,
                  &s.error,
                  &s.onError,
                  &s.errorContainer,
                  &s.onErrorContainer,
                  &s.surface,
                  &s.onSurface,
                  &s.onSurfaceVariant,
                  &s.surfaceContainerLowest,
                  &s.surfaceContainerLow,
                  &s.surfaceContainer,
                  &s.surfaceContainerHigh,
                  &s.surfaceContainerHighest,
                  &s.outline,
                  &s.outlineVariant,
                  &s.shadow,
                  &s.scrim,
                  &s.inverseSurface,
                  &s.onInverseSurface,
                  &s.inversePrimary}) {
    f(*c);
  }
  auto& y = t.typography;
  for (auto* style : {&y.displayLarge,
                      &y.displayMedium,
                      &y.displaySmall,
                      &y.headlineLarge,
                      &y.headlineMedium,
                      &y.headlineSmall,
                      &y.titleLarge,
                      &y.titleMedium,
                      &y.titleSmall,
                      &y.bodyLarge,
                      &y.bodyMedium,
                      &y.bodySmall,
                      &y.labelLarge,
                      &y.labelMedium,
                      &y.labelSmall,
                      &t.appBar.title,
                      &t.snackBar.text,
                      &t.dialog.title,
                      &t.popupMenu.text,
                      &t.filledButton.label,
                      &t.textButton.label,
                      &t.tabBar.selectedLabel,
                      &t.tabBar.unselectedLabel}) {
    f(style->color);
  }
  for (auto* c : {&t.accent,
                  &t.onAccent,
                  &t.page,
                  &t.raised,
                  &t.hint,
                  &t.text,
                  &t.secondaryText,
                  &t.error,
                  &t.outline,
                  &t.scrim,
                  &t.appBar.background,
                  &t.appBar.foreground,
                  &t.appBar.iconColor,
                  &t.appBar.hairlineColor,
                  &t.fab.background,
                  &t.fab.foreground,
                  &t.divider.color,
                  &t.listTile.iconColor,
                  &t.snackBar.background,
                  &t.drawer.background,
                  &t.dialog.background,
                  &t.bottomSheet.background,
                  &t.bottomSheet.dragHandle,
                  &t.popupMenu.background,
                  &t.menu.background,
                  &t.card.background,
                  &t.outlinedButton.border,
                  &t.switchTheme.thumbSelected,
                  &t.switchTheme.thumbUnselected,
                  &t.switchTheme.trackSelected,
                  &t.switchTheme.trackUnselected,
                  &t.checkbox.fillSelected,
                  &t.radio.fillSelected,
                  &t.progress.color,
                  &t.progress.linearTrack,
                  &t.selection.cursor,
                  &t.selection.handle,
                  &t.selection.selection,
                  &t.badge.background,
                  &t.badge.text,
                  &t.tooltip.background}) {
    f(*c);
  }
}

}  // namespace

Theme lerpTheme(const Theme& from, const Theme& to, double t) {
  Theme out = to;
  Theme start = from;
  std::vector<QColor*> starts;
  visitColors(start, [&starts](QColor& c) { starts.push_back(&c); });
  std::size_t i = 0;
  visitColors(out, [&](QColor& c) {
    const QColor& a = *starts[i++];
    if (a.isValid() && c.isValid()) c = mixColors(a, c, t);
  });
  if (from.chatColors && to.chatColors) {
    out.chatColors = std::static_pointer_cast<const ChatColors>(from.chatColors->lerpWith(*to.chatColors, t));
  }
  return out;
}

const ChatColors& chatColors(const Theme& theme) {
  if (!theme.chatColors) throw StateError("the theme carries no chat colours");
  return *theme.chatColors;
}

QColor onAppBar(const Theme& theme) {
  return theme.appBar.foreground.isValid() ? theme.appBar.foreground : argb(0xFFFFFFFF);
}

QColor onAppBarMuted(const Theme& theme) {
  const QColor base = onAppBar(theme);
  return withOpacity(base, base.rgba() == 0xFFFFFFFFu ? 0.70 : 0.55);
}

QLinearGradient brandGradient(const QColor& color, const QRectF& box, bool vertical) {
  QLinearGradient gradient = vertical ? QLinearGradient(box.center().x(), box.top(), box.center().x(), box.bottom())
                                      : QLinearGradient(box.left(), box.center().y(), box.right(), box.center().y());
  gradient.setColorAt(0.0, mixColors(color, argb(0xFF000000), 0.32));
  gradient.setColorAt(0.5, color);
  gradient.setColorAt(1.0, mixColors(color, argb(0xFFFFFFFF), 0.12));
  return gradient;
}

}  // namespace norvel
