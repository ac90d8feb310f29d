/*
 * Checks the theme from its colour arithmetic up to a whole built theme. A seed is split into
 * lightness, chroma and hue, a tonal palette varies the lightness at that hue, and a scheme picks
 * tones from palettes for its roles. buildTheme then replaces some of those roles with fixed
 * colours or the accent and fills the sections that widgets read, with the chat colours carried as
 * an extension. The last tests blend two themes or two sets of chat colours. Expected values are
 * mostly exact, while lightness and hue get a tolerance because channels are rounded to 8 bits.
 */
#include "app/core/theme.h"

#include "app/core/async/state_error.h"
#include "app/core/colour_emoji.h"

#include <gtest/gtest.h>

#include <cmath>

namespace norvel {
namespace {

// fromRgba keeps the top byte as alpha. The QColor(QRgb) constructor ignores it, which would turn
// a translucent 0x1F000000 into opaque black.
QColor argb(QRgb v) { return QColor::fromRgba(v); }

// Hue is an angle, so the shorter way round counts: 350 and 10 differ by 340 one way, and 360 -
// 340 = 20 is returned. Both hues must lie within one turn of each other.
double hueDistance(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d, 360.0 - d);
}

// Shared by the palette and scheme tests, so a colour added here is checked for tones, hue and
// contrast in both.
const QRgb kSeeds[] = {0xFF0B7A75, 0xFF2AABEE, 0xFFE53935, 0xFF7E57C2, 0xFFFFC107};

TEST(TonalPalette, EveryToneHasItsLightnessAndKeepsTheHue) {
  for (const QRgb seed : kSeeds) {
    const Lch lch = lchOf(argb(seed));
    const TonalPalette palette(lch.h, 48);
    // Starts below any lightness so that the first tone passes the rising check. The tones in the
    // loop must stay in ascending order for that check to hold.
    double previous = -1;
    for (const double tone : {5.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 95.0, 99.0}) {
      const Lch got = lchOf(palette.tone(tone));
      // 8-bit channels cost a little lightness.
      EXPECT_NEAR(got.l, tone, 0.6) << std::hex << seed << " tone " << tone;
      EXPECT_GT(got.l, previous);
      previous = got.l;
      // Close to grey, rounding one channel by a single step can swing the hue widely, so hue is
      // compared only where enough chroma is left to define it.
      if (got.c > 8) {
        EXPECT_LT(hueDistance(got.h, lch.h), 4.0) << std::hex << seed << " tone " << tone;
      }
    }
    // The two ends are exact, without the tolerance used above: whatever the hue, tone 0 is pure
    // black and tone 100 pure white.
    EXPECT_EQ(palette.tone(0).rgba(), 0xFF000000u);
    EXPECT_EQ(palette.tone(100).rgba(), 0xFFFFFFFFu);
  }
}

// When lightness, chroma and hue cannot all be met, chroma is what gives way. Clipping the
// channels instead would shift the lightness and the hue, which the two checks on them would
// catch.
TEST(TonalPalette, GivesUpChromaNotLightnessOutsideTheGamut) {
  // A chroma no sRGB colour reaches at this lightness.
  const QColor c = TonalPalette(140, 400).tone(50);
  const Lch got = lchOf(c);
  EXPECT_NEAR(got.l, 50, 0.6);
  EXPECT_LT(hueDistance(got.h, 140), 4.0);
  EXPECT_GT(got.c, 40);  // as much chroma as fits, not a grey
}

// With equal channels the chroma is practically zero and the hue carries no information, yet the
// way back must still give the same grey. Comparing rgb() looks at 8-bit channels, whereas
// QColor's own equality also sees the finer 16-bit values it stores.
TEST(TonalPalette, AGreySeedRoundTripsThroughLch) {
  const Lch grey = lchOf(argb(0xFF808080));
  EXPECT_LT(grey.c, 0.01);
  EXPECT_EQ(colorOfLch(grey).rgb(), argb(0xFF808080).rgb());
}

// Light and dark draw the same roles from opposite ends of the scale: primary is tone 40 in light
// and 80 in dark, text on surfaces 10 and 90, the surface itself 98 and 6.
TEST(ColorScheme, RolesTakeTheirTonesForTheBrightness) {
  for (const QRgb seed : kSeeds) {
    const ColorScheme light = ColorScheme::fromSeed(argb(seed), Brightness::Light);
    const ColorScheme dark = ColorScheme::fromSeed(argb(seed), Brightness::Dark);
    EXPECT_NEAR(lchOf(light.primary).l, 40, 0.6);
    EXPECT_NEAR(lchOf(dark.primary).l, 80, 0.6);
    EXPECT_NEAR(lchOf(light.onSurface).l, 10, 0.6);
    EXPECT_NEAR(lchOf(dark.onSurface).l, 90, 0.6);
    EXPECT_NEAR(lchOf(light.surface).l, 98, 0.6);
    EXPECT_NEAR(lchOf(dark.surface).l, 6, 0.6);
    EXPECT_EQ(light.onPrimary.rgba(), 0xFFFFFFFFu);
    // Text on the primary colour and on surfaces stays readable: 50 tones apart or more.
    EXPECT_GE(lchOf(light.onPrimary).l - lchOf(light.primary).l, 50);
    // The subtraction is turned round for dark, where the text on primary is the darker of the
    // two: with primary at 80 it can be no lighter than about 30. In light it is white, 100 - 40 =
    // 60 apart.
    EXPECT_GE(lchOf(dark.primary).l - lchOf(dark.onPrimary).l, 50);
    EXPECT_LT(hueDistance(lchOf(light.primary).h, lchOf(argb(seed)).h), 4.0);
    // The tertiary palette is turned away from the seed.
    EXPECT_GT(hueDistance(lchOf(light.tertiary).h, lchOf(light.primary).h), 40.0);
  }
}

// Runs the same checks for both brightnesses with one accent. Values that depend on the brightness
// come from the case table; those written out in the loop must be the same in light and dark.
TEST(BuildTheme, ReplacesTheGeneratedRolesAndSetsTheSections) {
  const QColor accent = argb(0xFF2AABEE);
  // The rows below fill these members by position and nearly all of them are QRgb, so swapping two
  // members, or two values in a row, still compiles and merely compares the wrong colours.
  struct Case {
    Brightness brightness;
    QRgb page, raised, outline, appBarBg, appBarFg, appBarIcons, divider, listIcon, snack, tooltip, sheetHandle,
        outlinedBorder, switchUnselectedThumb, switchUnselectedTrack, hint;
    double hairline;
  };
  // The top byte of each colour is its alpha. The light divider 0x1F000000 is black at 31/255,
  // about 12 %, and the dark one 0x1AFFFFFF is white at 26/255, about 10 %.
  const Case cases[] = {
      {Brightness::Light, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFCBD3DB, 0xFFFFFFFF, 0xFF0E1621, 0xFF707A86, 0x1F000000,
       0xFF707A86, 0xFF262D36, 0xE6262D36, 0x42000000, 0x1F000000, 0xFFFFFFFF, 0xFFD5DBE1, 0x99000000, 0.5},
      {Brightness::Dark, 0xFF151A21, 0xFF1C232D, 0x3DFFFFFF, 0xFF1B222C, 0xFFFFFFFF, 0xFFFFFFFF, 0x1AFFFFFF, 0xFF8D99A6,
       0xFF2A3340, 0xFF2A3340, 0x3DFFFFFF, 0x3DFFFFFF, 0xB3FFFFFF, 0x3DFFFFFF, 0x99FFFFFF, 0.0},
  };
  for (const Case& c : cases) {
    const Theme t = buildTheme(c.brightness, accent, QString(), true);
    SCOPED_TRACE(c.brightness == Brightness::Dark ? "dark" : "light");
    // The accent is used as given in both brightnesses, not moved to tone 40 or 80 as
    // ColorScheme::fromSeed does with its seed.
    EXPECT_EQ(t.scheme.primary, accent);
    EXPECT_EQ(t.scheme.surface.rgba(), c.page);
    EXPECT_EQ(t.scheme.outline.rgba(), c.outline);
    EXPECT_EQ(t.page.rgba(), c.page);
    EXPECT_EQ(t.raised.rgba(), c.raised);
    EXPECT_EQ(t.drawer.background.rgba(), c.page);
    // In light the page and the raised surfaces are both white, so only the dark case, 0xFF1C232D
    // against 0xFF151A21, can tell a section that took the page colour by mistake.
    for (const QColor& raised : {t.dialog.background, t.bottomSheet.background, t.popupMenu.background,
                                 t.menu.background, t.card.background}) {
      EXPECT_EQ(raised.rgba(), c.raised);
    }
    EXPECT_EQ(t.appBar.background.rgba(), c.appBarBg);
    EXPECT_EQ(t.appBar.foreground.rgba(), c.appBarFg);
    EXPECT_EQ(t.appBar.title.color.rgba(), c.appBarFg);
    EXPECT_EQ(t.appBar.iconColor.rgba(), c.appBarIcons);
    EXPECT_EQ(t.appBar.hairline, c.hairline);
    EXPECT_EQ(t.divider.color.rgba(), c.divider);
    EXPECT_EQ(t.listTile.iconColor.rgba(), c.listIcon);
    EXPECT_EQ(t.snackBar.background.rgba(), c.snack);
    EXPECT_EQ(t.snackBar.text.color.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(t.tooltip.background.rgba(), c.tooltip);
    EXPECT_EQ(t.bottomSheet.dragHandle.rgba(), c.sheetHandle);
    EXPECT_EQ(t.outlinedButton.border.rgba(), c.outlinedBorder);
    EXPECT_EQ(t.switchTheme.thumbSelected.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(t.switchTheme.thumbUnselected.rgba(), c.switchUnselectedThumb);
    EXPECT_EQ(t.switchTheme.trackUnselected.rgba(), c.switchUnselectedTrack);
    EXPECT_EQ(t.hint.rgba(), c.hint);
    for (const QColor& a : {t.fab.background, t.switchTheme.trackSelected, t.checkbox.fillSelected,
                            t.radio.fillSelected, t.progress.color, t.selection.cursor, t.badge.background}) {
      EXPECT_EQ(a, accent);
    }
    EXPECT_EQ(t.progress.linearTrack, withOpacity(accent, 0.15));
    // 0.3 x 255 = 76.5, which rounds up to 77.
    EXPECT_EQ(t.selection.selection.alpha(), 77);  // 30 %
    EXPECT_EQ(t.appBar.title.size, 17);
    EXPECT_EQ(t.appBar.title.weight, 600);
    EXPECT_EQ(t.dialog.title.size, 19);
    EXPECT_EQ(t.snackBar.text.size, 14.5);
    EXPECT_EQ(t.popupMenu.text.size, 15.5);
    EXPECT_EQ(t.filledButton.label.size, 15.5);
    EXPECT_EQ(t.textButton.label.size, 15);
    EXPECT_EQ(t.tabBar.selectedLabel.weight, 600);
    EXPECT_EQ(t.tabBar.unselectedLabel.weight, 500);
    EXPECT_EQ(t.dialog.radius, 20);
    EXPECT_EQ(t.popupMenu.radius, 14);
    EXPECT_EQ(t.card.radius, 16);
    EXPECT_EQ(t.checkbox.radius, 5);
    EXPECT_EQ(t.tooltip.radius, 8);
    EXPECT_EQ(t.drawer.width, 300);
    // Text sits on the page in the scheme's text colour.
    EXPECT_EQ(t.typography.bodyMedium.color, t.scheme.onSurface);
  }
}

// Light mode derives its bubble, meta and badge colours from the accent, so each is pinned as a
// mix, as a literal, or both. The literals also catch a change in mixColors itself, which a
// comparison of two mixes would miss.
TEST(BuildTheme, ChatColorsFollowTheAccent) {
  const QColor accent = argb(0xFF2AABEE);
  const ChatColors& light = chatColors(buildTheme(Brightness::Light, accent, QString(), true));
  // The last argument is the share of the second colour. For red, 42 + 0.86 x (255 - 42) = 225,
  // the 0xE1 in the literal on the next line.
  EXPECT_EQ(light.outgoingBubble, mixColors(accent, argb(0xFFFFFFFF), 0.86));
  EXPECT_EQ(light.outgoingBubble.rgba(), 0xFFE1F3FDu);
  // Each channel is three quarters of the accent's: 42 becomes 32, 171 becomes 128 and 238 becomes
  // 179.
  EXPECT_EQ(light.outgoingMeta.rgba(), 0xFF2080B3u);
  EXPECT_EQ(light.background.rgba(), 0xFFD3E8EFu);
  EXPECT_EQ(light.mutedBadge, mixColors(accent, argb(0xFFB0BAC5), 0.7));
  EXPECT_EQ(light.incomingMeta.rgba(), 0xFF8A96A3u);
  EXPECT_EQ(light.unreadBadge, accent);
  const ChatColors& dark = chatColors(buildTheme(Brightness::Dark, accent, QString(), true));
  EXPECT_EQ(dark.outgoingBubble.rgba(), 0xFF1B6F9Bu);
  EXPECT_EQ(dark.outgoingMeta.rgba(), 0xB3FFFFFFu);
  EXPECT_EQ(dark.incomingMeta.rgba(), 0x8AFFFFFFu);
  EXPECT_EQ(dark.background.rgba(), 0xFF0E1218u);
  EXPECT_EQ(dark.mutedBadge.rgba(), 0xFF4A5563u);
  EXPECT_EQ(dark.online.rgba(), 0xFF2EBD59u);
}

// A default Theme carries no chat colours, and reading them throws instead of giving a fallback,
// so a theme put together by hand must add them before chat widgets use it.
TEST(BuildTheme, AThemeWithoutChatColorsFailsToReadThem) {
  Theme bare;
  EXPECT_THROW(chatColors(bare), StateError);
}

TEST(BuildTheme, FontFamilyAndTransitions) {
  const Theme plain = buildTheme(Brightness::Light, argb(0xFF0B7A75), QString(), true);
  // The desktop's family, through its copy without emoji; the colour emoji family after it.
  EXPECT_EQ(plain.font(plain.typography.bodyMedium).family(), textFamilyFor(QFont().family()));
  if (!colourEmojiFamily().isEmpty()) {
    EXPECT_EQ(plain.font(plain.typography.bodyMedium).families().back(), colourEmojiFamily());
  }
  // The last argument of buildTheme chooses the transitions: true gives the default ones, false
  // makes pages change instantly.
  EXPECT_EQ(plain.pageTransitions, PageTransitions::Default);
  Theme named = buildTheme(Brightness::Light, argb(0xFF0B7A75), QStringLiteral("Serif Test"), false);
  EXPECT_EQ(named.pageTransitions, PageTransitions::Instant);
  for (const TextStyle* s : {&named.typography.bodySmall, &named.appBar.title, &named.dialog.title,
                             &named.snackBar.text, &named.tabBar.selectedLabel}) {
    EXPECT_EQ(named.font(*s).family(), QStringLiteral("Serif Test"));
    // A family that is not installed gets no colour emoji family after it: Qt would skip the
    // missing family and draw every character with the emoji font.
    EXPECT_EQ(named.font(*s).families(), QStringList{QStringLiteral("Serif Test")});
  }
  // The text scale multiplies every size.
  const double base = named.font(named.dialog.title).pointSizeF();
  // The scale is applied when font() is called, not when the theme is built, so changing it on a
  // finished theme takes effect at once.
  named.textScale = 1.2;
  EXPECT_NEAR(named.font(named.dialog.title).pointSizeF(), base * 1.2, 1e-9);
}

TEST(AppBarColors, MutedIsSeventyPercentOfWhiteElseFiftyFive) {
  const Theme dark = buildTheme(Brightness::Dark, argb(0xFF0B7A75), QString(), true);
  // The muted colour keeps the foreground's channels and lowers only the alpha: 0.7 x 255 = 178.5
  // gives 0xB3 on white, and 0.55 x 255 = 140.25 gives 0x8C on the dark text of the light bar.
  EXPECT_EQ(onAppBarMuted(dark).rgba(), 0xB3FFFFFFu);
  const Theme light = buildTheme(Brightness::Light, argb(0xFF0B7A75), QString(), true);
  EXPECT_EQ(onAppBar(light).rgba(), 0xFF0E1621u);
  EXPECT_EQ(onAppBarMuted(light).rgba(), 0x8C0E1621u);
  Theme none = light;
  // A default QColor is invalid, which stands for a bar with no foreground set; onAppBar then
  // falls back to opaque white.
  none.appBar.foreground = QColor();
  EXPECT_EQ(onAppBar(none).rgba(), 0xFFFFFFFFu);
}

// An extension of a foreign kind for the test below. Its own lerpWith returns null, so a result
// taken from it instead of from ChatColors would be noticed.
class OtherExtension final : public ThemeExtension {
 public:
  std::shared_ptr<const ThemeExtension> lerpWith(const ThemeExtension&, double) const override { return nullptr; }
};

TEST(ChatColorsLerp, InterpolatesEachColourAndIgnoresOtherKinds) {
  const ChatColors a = ChatColors::of(Brightness::Light, argb(0xFF000000));
  const ChatColors b = ChatColors::of(Brightness::Dark, argb(0xFFFFFFFF));
  EXPECT_EQ(a.lerp(b, 0), a);
  EXPECT_EQ(a.lerp(b, 1), b);
  const ChatColors half = a.lerp(b, 0.5);
  EXPECT_EQ(half.incomingBubble, mixColors(a.incomingBubble, b.incomingBubble, 0.5));
  // The unread badge is the accent itself, so black and white meet at 127.5, rounded up to 128, or
  // 0x80.
  EXPECT_EQ(half.unreadBadge.rgba(), 0xFF808080u);
  const auto same = a.lerpWith(OtherExtension(), 0.5);
  ASSERT_NE(dynamic_cast<const ChatColors*>(same.get()), nullptr);
  EXPECT_EQ(*dynamic_cast<const ChatColors*>(same.get()), a);
}

TEST(BrandGradient, ThreeEvenStopsAlongTheAxis) {
  const QRectF box(0, 0, 100, 40);
  // Mixing black toward black changes nothing, so here only the last stop differs: 0.12 x 255 =
  // 30.6 rounds to 31, or 0x1F. The coloured gradient below shows the darkening of the first stop.
  const QLinearGradient black = brandGradient(argb(0xFF000000), box);
  ASSERT_EQ(black.stops().size(), 3);
  EXPECT_EQ(black.stops()[0].second.rgba(), 0xFF000000u);
  EXPECT_EQ(black.stops()[1].second.rgba(), 0xFF000000u);
  EXPECT_EQ(black.stops()[2].second.rgba(), 0xFF1F1F1Fu);  // 12 % toward white
  const QLinearGradient g = brandGradient(argb(0xFF2AABEE), box, true);
  EXPECT_EQ(g.stops()[0].second, mixColors(argb(0xFF2AABEE), argb(0xFF000000), 0.32));
  EXPECT_EQ(g.stops()[1].first, 0.5);
  EXPECT_EQ(g.stops()[2].second, mixColors(argb(0xFF2AABEE), argb(0xFFFFFFFF), 0.12));
  // The axis runs through the middle of the box: for 100 by 40 the vertical one lies at x = 50,
  // and the horizontal one, used when the flag is left out, at y = 20.
  EXPECT_EQ(g.start(), QPointF(50, 0));
  EXPECT_EQ(g.finalStop(), QPointF(50, 40));
  const QLinearGradient h = brandGradient(argb(0xFF2AABEE), box);
  EXPECT_EQ(h.start(), QPointF(0, 20));
  EXPECT_EQ(h.finalStop(), QPointF(100, 20));
}

}  // namespace
}  // namespace norvel

namespace norvel {
namespace {

// The two themes differ in font, text scale and transitions as well as in colours, so the halfway
// theme shows which members are mixed and which are taken over whole.
TEST(LerpTheme, MixesEveryColourAndTakesTheRestFromTheTarget) {
  // fromRgb ignores the alpha byte and makes an opaque colour, so six digits are enough here,
  // unlike with argb above.
  const Theme light = buildTheme(Brightness::Light, QColor::fromRgb(0x0B7A75), QString(), true);
  Theme dark = buildTheme(Brightness::Dark, QColor::fromRgb(0xE53935), QStringLiteral("Serif Test"), false);
  dark.textScale = 1.2;
  const Theme start = lerpTheme(light, dark, 0);
  const Theme end = lerpTheme(light, dark, 1);
  const Theme half = lerpTheme(light, dark, 0.5);
  EXPECT_EQ(start.page, light.page);
  EXPECT_EQ(start.scheme.primary, light.scheme.primary);
  EXPECT_EQ(start.typography.bodyMedium.color, light.typography.bodyMedium.color);
  EXPECT_EQ(end.page, dark.page);
  EXPECT_EQ(end.tooltip.background, dark.tooltip.background);
  EXPECT_EQ(half.page, mixColors(light.page, dark.page, 0.5));
  EXPECT_EQ(half.switchTheme.trackSelected, mixColors(light.accent, dark.accent, 0.5));
  EXPECT_EQ(half.appBar.title.color, mixColors(light.appBar.title.color, dark.appBar.title.color, 0.5));
  EXPECT_EQ(chatColors(half), chatColors(light).lerp(chatColors(dark), 0.5));
  // Everything that is not a colour is the target's at once.
  EXPECT_EQ(half.brightness, Brightness::Dark);
  EXPECT_EQ(half.fontFamily, QStringLiteral("Serif Test"));
  EXPECT_EQ(half.textScale, 1.2);
  EXPECT_EQ(half.pageTransitions, PageTransitions::Instant);
}

}  // namespace
}  // namespace norvel
