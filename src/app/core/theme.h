#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

// The look of the whole interface: one immutable Theme per brightness, built by buildTheme from
// the user's accent colour, font family and motion choice. Every view reads its colours, shapes
// and fonts from the Theme of its window (themeOf in app/widgets/app_scope.h); none holds a
// literal of its own. Sizes are logical pixels; font sizes too (Theme::font turns them into
// points and applies the family and the text scale).
namespace norvel {

enum class Brightness { Light, Dark };

// mix(a, b, t): per-channel linear interpolation (alpha included) from a (t = 0) to b (t = 1).
QColor mixColors(const QColor& a, const QColor& b, double t);
// `color` with its alpha replaced by `opacity` (0..1).
QColor withOpacity(const QColor& color, double opacity);

// ---- colour science -------------------------------------------------------------------------

// A colour in CIE L*C*h (from L*a*b*, D65): l the lightness 0..100 (the "tone"), c the chroma,
// h the hue in degrees 0..360.
struct Lch {
  double l = 0;
  double c = 0;
  double h = 0;
};
Lch lchOf(const QColor& color);
// The sRGB colour of that lightness and hue whose chroma is as close to `c` as the sRGB gamut
// allows (chroma is given up, never lightness or hue).
QColor colorOfLch(const Lch& lch);

// All tones of one hue at one chroma: tone 0 is black, 100 white, and tone t has lightness t.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  QColor tone(double t) const;
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

 private:
  double hue_;
  double chroma_;
};

// The colour roles of the controls, generated from a seed colour: a primary palette of the
// seed's hue, a quieter secondary one, a tertiary one turned 60 degrees, neutral greys tinted
// with the hue, and a fixed red for errors; each role takes the tone of its palette that the
// brightness calls for.
struct ColorScheme {
  Brightness brightness = Brightness::Light;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, onSurfaceVariant;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
  QColor outline, outlineVariant, shadow, scrim;
  QColor inverseSurface, onInverseSurface, inversePrimary;

  static ColorScheme fromSeed(const QColor& seed, Brightness brightness);
};

// ---- chat colours ---------------------------------------------------------------------------

// Colours a theme carries besides the controls' own. Interpolated when the theme animates.
class ThemeExtension {
 public:
  virtual ~ThemeExtension() = default;
  // This extension on its way to `other` at t; this one unchanged when `other` is another kind.
  virtual std::shared_ptr<const ThemeExtension> lerpWith(const ThemeExtension& other, double t) const = 0;
};

// The colours of chat bubbles, their texts and times, the chat background, the online dot and
// the unread badges.
class ChatColors final : public ThemeExtension {
 public:
  QColor outgoingBubble, incomingBubble, outgoingText, incomingText, outgoingMeta, incomingMeta, background, online,
      unreadBadge, mutedBadge;

  static ChatColors of(Brightness brightness, const QColor& accent);
  ChatColors lerp(const ChatColors& other, double t) const;
  std::shared_ptr<const ThemeExtension> lerpWith(const ThemeExtension& other, double t) const override;
  bool operator==(const ChatColors& o) const;
};

// ---- theme sections -------------------------------------------------------------------------

struct TextStyle {
  double size = 14;  // logical pixels
  int weight = 400;  // 100 .. 900
  QColor color;
  double letterSpacing = 0;  // logical pixels
  double lineHeight = 0;     // factor of the size; 0: the font's own
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The fifteen styles of the type scale.
struct Typography {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

enum class PageTransitions { Default, Instant };

struct Theme {
  Brightness brightness = Brightness::Light;
  bool isDark() const { return brightness == Brightness::Dark; }

  QColor accent;
  // Text and icons on fills of the accent colour: white unless the accent is light.
  QColor onAccent;
  ColorScheme scheme;
  QColor page;    // surface, page background, drawer
  QColor raised;  // cards, dialogs, bottom sheets, popup menus and menus
  QColor hint;    // hints and secondary texts
  QColor text;    // the body text colour
  QColor secondaryText;
  QColor error;
  QColor outline;
  QColor scrim;  // behind modal routes
  Typography typography;
  QString fontFamily;  // empty: the platform's default
  double textScale = 1.0;

  struct AppBar {
    QColor background, foreground, iconColor;
    TextStyle title;
    bool centerTitle = false;
    double elevation = 0;
    double hairline = 0;  // bottom line width; 0: none
    QColor hairlineColor;
  } appBar;
  struct Fab {
    QColor background, foreground;
  } fab;
  struct Divider {
    QColor color;
    double thickness = 0.5;
    double space = 0.5;
  } divider;
  struct ListTile {
    QColor iconColor;
    int insetHorizontal = 16;
    int insetVertical = 0;
    int minLeadingWidth = 28;
  } listTile;
  struct Input {
    int radius = 12;
    int padding = 14;
    bool filled = false;
    bool dense = false;
  } input;
  struct SnackBar {
    QColor background;
    TextStyle text;
    int radius = 12;
    int inset = 12;
  } snackBar;
  struct Drawer {
    QColor background;
    int width = 300;
  } drawer;
  struct Dialog {
    QColor background;
    int radius = 20;
    TextStyle title;
    int padding = 24;
    int minWidth = 280;
    int maxWidth = 560;
  } dialog;
  struct BottomSheet {
    QColor background;
    int topRadius = 20;
    bool showDragHandle = true;
    QSize dragHandleSize{36, 4};
    QColor dragHandle;
  } bottomSheet;
  struct PopupMenu {
    QColor background;
    int radius = 14;
    double elevation = 6;
    TextStyle text;
  } popupMenu;
  struct Menu {
    QColor background;
    int radius = 14;
  } menu;
  struct Card {
    QColor background;
    double elevation = 0;
    int radius = 16;
  } card;
  struct FilledButton {
    QSize minimumSize{64, 46};
    int radius = 12;
    TextStyle label;
  } filledButton;
  struct OutlinedButton {
    QSize minimumSize{64, 44};
    int radius = 12;
    QColor border;
  } outlinedButton;
  struct TextButton {
    TextStyle label;
  } textButton;
  struct Switch {
    QColor thumbSelected, thumbUnselected, trackSelected, trackUnselected;
    bool trackOutline = false;
  } switchTheme;
  struct Checkbox {
    QColor fillSelected;
    int radius = 5;
  } checkbox;
  struct Radio {
    QColor fillSelected;
  } radio;
  struct Progress {
    QColor color, linearTrack;
  } progress;
  struct Selection {
    QColor cursor, handle, selection;
  } selection;
  struct TabBar {
    bool indicatorAsWideAsLabel = true;
    TextStyle selectedLabel, unselectedLabel;
  } tabBar;
  struct Badge {
    QColor background, text;
  } badge;
  struct Tooltip {
    QColor background;
    int radius = 8;
  } tooltip;
  // The full-screen media viewers, alike in both brightnesses: the picture on black, a bar of
  // black at 38 % over it, and white controls and spinners.
  struct MediaViewer {
    QColor page, bar, ink;
  } mediaViewer;
  PageTransitions pageTransitions = PageTransitions::Default;
  std::shared_ptr<const ChatColors> chatColors;

  // Layout of the shared dialogs, panels and controls.
  int panelWidth = 500;
  int panelMaxHeight = 780;
  int panelMargin = 24;
  int panelBreakpoint = 720;  // window widths from here on open panels as floating panels
  int controlHeight = 44;
  int controlRadius = 12;

  // A font of `style` in the theme's family at the theme's text scale.
  QFont font(const TextStyle& style) const;
  // The same for a size and weight of their own.
  QFont font(double size, int weight = 400) const;
};

// The theme of one brightness. `fontFamily` empty: the toolkit's default font. `transitions`
// is the motion choice: false shows new pages at once.
Theme buildTheme(Brightness brightness, const QColor& accent, const QString& fontFamily, bool transitions);

// The theme on its way from `from` to `to` at t (0 .. 1): every colour mixed, the chat colours
// interpolated by their own lerp, everything else (sizes, fonts, flags) as in `to`.
Theme lerpTheme(const Theme& from, const Theme& to, double t);

// The chat colours of `theme`; every theme built here carries them (reading a theme without
// them fails with a StateError).
const ChatColors& chatColors(const Theme& theme);
// The app bar's foreground, or white when the theme sets none.
QColor onAppBar(const Theme& theme);
// onAppBar at 70 % opacity when it is exactly white, else at 55 %: subtitles and secondary
// icons of app bars.
QColor onAppBarMuted(const Theme& theme);

// Three even stops: `color` 32 % toward black, `color`, `color` 12 % toward white; from the
// left centre to the right centre of `box`, or top to bottom when `vertical`.
QLinearGradient brandGradient(const QColor& color, const QRectF& box, bool vertical = false);

}  // namespace norvel
