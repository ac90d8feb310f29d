/*
 * Tests a rich-text layout and the widget around it by laying text out, painting it into images
 * and counting pixels of known colours inside the rectangles that the layout reports. The layout
 * tests build their inputs by hand, call layout() with a width and only then read spans, lines or
 * pixels. The view tests go through a fixture that shows the widget in a window, sends mouse
 * events to it and records what the replaced services receive. Replies from TDLib are scripted per
 * request name. The last test renders a sample message of many entity kinds in several languages,
 * themes, text scales and widths, and checks where the shield and the time land.
 */
#include "app/widgets/formatted_text_view.h"

#include "app/state/link_risk.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"
#include "tdlib_ex/td_api.h"
#include "views_account.h"
#include "widget_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using Entities = std::vector<std::shared_ptr<const td_api::TextEntity>>;
using TypePtr = std::shared_ptr<const td_api::TextEntityType>;

// Offset and length are handed on unchecked, so the tests can describe ranges that are negative,
// empty or past the end of the text. Both count UTF-16 code units, the same units as QString
// positions.
std::shared_ptr<const td_api::TextEntity> entity(std::int64_t offset, std::int64_t length, TypePtr type) {
  return std::make_shared<td_api::TextEntity>(offset, length, std::move(type));
}
TypePtr bold() { return std::make_shared<td_api::TextEntityTypeBold>(); }
TypePtr italic() { return std::make_shared<td_api::TextEntityTypeItalic>(); }
TypePtr spoiler() { return std::make_shared<td_api::TextEntityTypeSpoiler>(); }
TypePtr code() { return std::make_shared<td_api::TextEntityTypeCode>(); }
TypePtr url() { return std::make_shared<td_api::TextEntityTypeUrl>(); }
TypePtr textUrl(const char* address) { return std::make_shared<td_api::TextEntityTypeTextUrl>(address); }
TypePtr customEmoji(std::int64_t id) { return std::make_shared<td_api::TextEntityTypeCustomEmoji>(id); }

// The text becomes UTF-8 here while the entity offsets stay in UTF-16 units. Offsets are therefore
// worked out on the QString, before this call.
std::shared_ptr<const td_api::FormattedText> formatted(const QString& text, Entities entities) {
  return std::make_shared<td_api::FormattedText>(text.toStdString(), std::move(entities));
}

// The three colours lie far enough apart for pixelsNear to separate them. Summed over the
// channels, text and error differ by 176 + 16 + 16 = 208 and text and link by 16 + 48 + 192 = 256,
// against a default tolerance of 40.
const QColor kText(0x20, 0x20, 0x20);
const QColor kLink(0x10, 0x50, 0xE0);
const QColor kError(0xD0, 0x10, 0x10);

// Passing std::nullopt as the size leaves the style without a base size, which is a case of its
// own. Fields not set here, such as textScale and trailingGap, keep their defaults until a test
// changes them.
FormattedTextLayout::Inputs inputs(const QString& text, Entities entities, std::optional<double> size = 15) {
  FormattedTextLayout::Inputs in;
  in.text = text;
  in.entities = std::move(entities);
  in.style.size = size;
  in.textColour = kText;
  in.linkColour = kLink;
  in.errorColour = kError;
  return in;
}

// The font Qt draws the character at `position` of the laid-out string in.
QRawFont fontAt(const FormattedTextLayout& layout, int position) {
  // The position counts in the laid-out string, so for a span it should come from layoutStart.
  // With no glyph there the result is an invalid QRawFont, so check isValid() before trusting a
  // "not bold" answer.
  const auto runs = layout.textLayout().glyphRuns(position, 1);
  return runs.isEmpty() ? QRawFont() : runs.front().rawFont();
}

// Heavier weights than Bold pass as well, because the font that Qt picks may not have exactly the
// weight asked for.
bool isBold(const QRawFont& font) { return font.weight() >= QFont::Bold; }
// Oblique counts as italic too, since some families have a slanted face and no true italic one.
bool isItalic(const QRawFont& font) { return font.style() != QFont::StyleNormal; }

// Call layout() first, as the image takes its size from the result. Painting starts at (0, 0), so
// rectangles from the layout can be used as image coordinates without a shift. The 4 extra pixels
// keep ink at the right and bottom edges in the picture.
QImage painted(const FormattedTextLayout& layout, const std::map<std::int64_t, QImage>& pictures = {}) {
  QImage image(static_cast<int>(std::ceil(layout.width())) + 4, static_cast<int>(std::ceil(layout.height())) + 4,
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  layout.paint(p, QPointF(0, 0), pictures);
  return image;
}

// Pixels inside `box` within a small distance of `colour` (anti-aliased edges aside).
int pixelsNear(const QImage& image, const QRectF& box, const QColor& colour, int tolerance = 40) {
  int count = 0;
  // The box grows to whole pixels and is then cut to the image. A box that lies fully outside
  // leaves an empty rectangle, and the count is 0.
  const QRect r = box.toAlignedRect().intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The distance is the sum of the three channel differences. Against (32, 32, 32) a pixel of
      // (40, 45, 50) gives 8 + 13 + 18 = 39 and counts at a tolerance of 40, while (40, 45, 52)
      // gives 41 and does not.
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <=
          tolerance) {
        ++count;
      }
    }
  }
  return count;
}

// Returns the first match in span order. The reference points into the layout, so look the span up
// again after the text has been replaced. A missing kind throws, which fails the test at once
// instead of letting it go on with a wrong span.
const TextSpan& spanOfKind(const FormattedTextLayout& layout, TextSpanKind kind) {
  for (const TextSpan& span : layout.spans()) {
    if (span.kind == kind) return span;
  }
  throw std::runtime_error("no span of that kind");
}

// Takes the first rectangle, so for a span that wraps this is the middle of its first piece and
// not of the whole. A span without rectangles gives (-1, -1), a point outside the text.
QPointF centreOf(const FormattedTextLayout& layout, const TextSpan& span) {
  const auto rects = layout.spanRects(span);
  return rects.empty() ? QPointF(-1, -1) : rects.front().center();
}

// ---- the layout ---------------------------------------------------------------------------

TEST(FormattedTextLayout, OverlappingStylesEachStyleTheirOwnRange) {
  FormattedTextLayout layout(
      inputs(QStringLiteral("abcdefghijklmnopqrst"), {entity(0, 10, bold()), entity(5, 10, italic())}));
  layout.layout(400);
  struct Case {
    int position;
    bool bold;
    bool italic;
  };
  // Bold covers 0 to 9 and italic 5 to 14. The positions sit on both sides of each border (4 and
  // 5, 9 and 10, 14 and 15), so a range that is off by one unit fails here.
  for (const Case c : {Case{0, true, false}, Case{4, true, false}, Case{5, true, true}, Case{9, true, true},
                       Case{10, false, true}, Case{14, false, true}, Case{15, false, false}}) {
    const QRawFont font = fontAt(layout, c.position);
    ASSERT_TRUE(font.isValid()) << c.position;
    EXPECT_EQ(isBold(font), c.bold) << c.position;
    EXPECT_EQ(isItalic(font), c.italic) << c.position;
  }
}

// The end is offset + length taken from the raw offset, and then both ends are clamped. So -3 with
// length 5 covers 0 to 2 and not 0 to 5, 12 with length 4 collapses to 10..10, and a negative
// length gives an empty span at its start. In the last case the sum does not fit in 64 bits, yet
// the span has to end at 10.
TEST(FormattedTextLayout, OffsetsAreClampedToTheText) {
  struct Case {
    std::int64_t offset;
    std::int64_t length;
    int start;
    int end;
  };
  // "0123456789": 10 code units.
  for (const Case c : {Case{2, 3, 2, 5}, Case{8, 10, 8, 10}, Case{12, 4, 10, 10}, Case{-3, 5, 0, 2}, Case{4, -2, 4, 4},
                       Case{3, std::numeric_limits<std::int64_t>::max() - 1, 3, 10}}) {
    FormattedTextLayout layout(inputs(QStringLiteral("0123456789"), {entity(c.offset, c.length, bold())}));
    layout.layout(300);
    // The span stays in the list even when clamping leaves it empty, so spans can still be matched
    // with the entities they came from.
    ASSERT_EQ(layout.spans().size(), 1u);
    EXPECT_EQ(layout.spans()[0].start, c.start) << c.offset << "+" << c.length;
    EXPECT_EQ(layout.spans()[0].end, c.end) << c.offset << "+" << c.length;
    // Painting has to cope with the empty spans as well, not just the clamping.
    EXPECT_FALSE(painted(layout).isNull());
  }
}

// Both entities start at 6, so code that walks the ranges in order must step past the empty bold
// one without dropping the italic. The word fills 6 to 11, and 12 is the space after it.
TEST(FormattedTextLayout, AZeroLengthEntityDoesNotBlockTheNextOne) {
  FormattedTextLayout layout(
      inputs(QStringLiteral("plain italic text"), {entity(6, 0, bold()), entity(6, 6, italic())}));
  layout.layout(400);
  EXPECT_TRUE(isItalic(fontAt(layout, 6)));
  EXPECT_TRUE(isItalic(fontAt(layout, 11)));
  EXPECT_FALSE(isBold(fontAt(layout, 6)));
  EXPECT_FALSE(isItalic(fontAt(layout, 12)));
}

TEST(FormattedTextLayout, ASurrogatePairBeforeAnEntityKeepsTheOffsetsAligned) {
  // The emoji counts two UTF-16 code units, as TDLib counts it.
  const QString text = QStringLiteral("\U0001F600 bold tail");
  // The emoji takes units 0 and 1 and the space is 2, so "bold" starts at 3. Counted in code
  // points it would start at 2, and the style would slip by one character.
  FormattedTextLayout layout(inputs(text, {entity(3, 4, bold())}));
  layout.layout(400);
  EXPECT_EQ(layout.spans()[0].text, QStringLiteral("bold"));
  EXPECT_TRUE(isBold(fontAt(layout, 3)));
  EXPECT_TRUE(isBold(fontAt(layout, 6)));
  EXPECT_FALSE(isBold(fontAt(layout, 8)));
}

TEST(FormattedTextLayout, WithoutABaseSizeCodeIsFourteenAndCustomEmojiNineteenAndAHalf) {
  struct Case {
    std::optional<double> size;
    double code;
    double emoji;
  };
  // With a size of 20, code gets 20 - 1 = 19 and the emoji 20 x 1.3 = 26. The values without a
  // size fit the same steps from 15 (15 - 1 = 14 and 15 x 1.3 = 19.5), while the plain text around
  // them falls back to 14. That is why the three defaults have to be checked separately.
  for (const Case c : {Case{std::nullopt, 14, 19.5}, Case{20, 19, 26}}) {
    FormattedTextLayout layout(inputs(QStringLiteral("run x() and \u2b50 done"),
                                      {entity(4, 3, code()), entity(12, 1, customEmoji(7))}, c.size));
    layout.layout(400);
    EXPECT_NEAR(fontAt(layout, 4).pixelSize(), c.code, 0.01);
    // The font engine may round the emoji's size to whole pixels.
    EXPECT_NEAR(fontAt(layout, 12).pixelSize(), c.emoji, 0.5);
    // Size alone would not prove that code has its own typeface: without a base size, code and
    // plain text are both 14 px.
    EXPECT_NE(fontAt(layout, 4).familyName(), fontAt(layout, 0).familyName());
    EXPECT_NEAR(fontAt(layout, 0).pixelSize(), c.size.value_or(14), 0.01);
  }
}

// Pixels inside `box` of a strong colour (an emoji's, not the grey of text, covers or paper).
int colourfulPixels(const QImage& image, const QRectF& box) {
  int count = 0;
  const QRect r = box.toAlignedRect().intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The gap between the strongest and the weakest channel tells a strong colour from a grey
      // one. Any grey gives 0, as does kText, while (240, 180, 40) gives 200 and counts.
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80) ++count;
    }
  }
  return count;
}

// A custom emoji's fallback takes the room and looks of its glyphs in the emoji's size (a colour
// emoji in its colours, the heart too, a text symbol in the text's colour, bold under a bold span, an underline
// under it, a strike through a colour emoji), at every text scale and colour the text is laid out
// with, and hides under a hidden spoiler.
TEST(FormattedTextLayout, ACustomEmojiFallbackTakesTheRoomAndLookOfItsGlyphs) {
  struct Case {
    const char* fallback;
    double scale;
    QColor colour;
    bool bold;
    bool colourful;  // a colour emoji, not a symbol drawn in the text's colour
  };
  // It differs from kText by 16 + 128 + 16 = 160, more than the tolerance of 60 used below, so ink
  // in one colour is not counted as the other.
  const QColor green(0x10, 0xA0, 0x30);
  for (const Case c : {Case{"\u2b50", 1.0, kText, false, true}, Case{"\u2b50", 1.5, kText, true, true},
                       Case{"\xF0\x9F\x91\x8D", 1.0, kText, false, true}, Case{"\u2764", 1.0, kText, false, true},
                       Case{"\u266A", 1.0, kText, false, false}, Case{"\u266A", 1.0, green, false, false},
                       Case{"\u266A", 1.5, green, true, false}}) {
    const QString fallback = QString::fromUtf8(c.fallback);
    const QString text = QStringLiteral("ab ") + fallback + QStringLiteral(" cd");
    // The length comes from the QString because the thumbs-up takes two UTF-16 units and the star,
    // heart and note take one each.
    Entities entities{entity(3, fallback.size(), customEmoji(7))};
    // The bold range covers the whole text and is added after the emoji, so the emoji's own style
    // has to merge with a later entity that overlaps it.
    if (c.bold) entities.push_back(entity(0, text.size(), bold()));
    FormattedTextLayout::Inputs in = inputs(text, entities);
    in.textScale = c.scale;
    in.textColour = c.colour;
    FormattedTextLayout layout(in);
    layout.layout(400);
    const TextSpan& emoji = spanOfKind(layout, TextSpanKind::CustomEmoji);
    SCOPED_TRACE(fallback.toStdString() + " at " + std::to_string(c.scale));

    // The glyphs as Qt draws them: the fallback in the emoji's size, a fallback font merged in.
    QFont font = layout.baseFont();
    // Qt takes the size in points here. At 96 dpi a pixel is 72 / 96 = 0.75 points, hence the
    // factor. The 15 is the base size that inputs() sets by default.
    font.setPointSizeF(15 * FormattedTextLayout::kEmojiScale * c.scale * 0.75);
    if (c.bold) font.setWeight(QFont::Bold);
    QTextLayout glyphs(fallback, font);
    // QTextLayout accepts createLine() only between beginLayout() and endLayout(). The width of
    // 400 is far more than one glyph needs, so the natural width is that of the unbroken glyphs.
    glyphs.beginLayout();
    QTextLine line = glyphs.createLine();
    line.setLineWidth(400);
    glyphs.endLayout();
    const std::vector<QRectF> room = layout.spanRects(emoji);
    // One rectangle means that the emoji was not split over two lines, which the comparison of
    // widths depends on.
    ASSERT_EQ(room.size(), 1u);
    EXPECT_NEAR(room.front().width(), line.naturalTextWidth(), 1.0 / 32);

    // This reference picture has a margin of 4 px on each side, so ink that reaches outside the
    // line's box is still counted.
    QImage drawn(static_cast<int>(std::ceil(line.naturalTextWidth())) + 8,
                 static_cast<int>(std::ceil(line.height())) + 8, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    {
      // The extra scope ends the painter before the image is read below.
      QPainter p(&drawn);
      p.setPen(c.colour);
      glyphs.draw(&p, QPointF(4, 4));
    }
    const QImage image = painted(layout);
    // Glyph ink can reach a little past its advance width, so the box grows by 3 px on each side
    // before counting.
    const QRectF box = room.front().adjusted(-3, -3, 3, 3);
    if (c.colourful) {
      const int expected = colourfulPixels(drawn, drawn.rect());
      // Without a colour emoji font both counts could be 0 and the comparison would pass while
      // proving nothing. This stops the test in that case.
      ASSERT_GT(expected, 20);
      // Pixel counts are compared rather than pixels, since the glyph may land on another fraction
      // of a pixel in the two pictures. The division is on integers: an expected count of 205
      // allows a difference of 20.
      EXPECT_NEAR(colourfulPixels(image, box), expected, expected / 10);
    } else {
      const int expected = pixelsNear(drawn, drawn.rect(), c.colour, 60);
      ASSERT_GT(expected, 10);
      // A thin symbol has few solid pixels and many edge ones, so the margin is wider here than
      // for a colour emoji: a fifth, plus 2 for very small counts.
      EXPECT_NEAR(pixelsNear(image, box, c.colour, 60), expected, expected / 5 + 2);
      // Nothing of another colour the same text was painted in before.
      const QColor other = c.colour == kText ? green : kText;
      EXPECT_EQ(pixelsNear(image, box, other, 60), 0);
    }

    // An underline runs under it and a strike through it in the text's colour.
    for (const TypePtr& line :
         std::initializer_list<TypePtr>{std::make_shared<td_api::TextEntityTypeUnderline>(),
                                        std::make_shared<td_api::TextEntityTypeStrikethrough>()}) {
      // A strike through a symbol of the text's colour hides in its ink.
      if (!c.colourful && line->getId() == td_api::TextEntityTypeStrikethrough::ID) continue;
      // Each line kind starts from a fresh copy of the inputs, so the underline is gone when the
      // strike is tried.
      FormattedTextLayout::Inputs lined = in;
      lined.entities.push_back(entity(0, text.size(), line));
      FormattedTextLayout withLine(lined);
      withLine.layout(400);
      // Counting the gain over the picture without a line leaves out ink that was there before. A
      // stroke one pixel high across the whole room would add about its width, and half of that is
      // enough, as the glyph may already cover part of it. The tolerance of 120 also lets in a
      // thin stroke blurred over two rows.
      EXPECT_GE(pixelsNear(painted(withLine), box, c.colour, 120) - pixelsNear(image, box, c.colour, 120),
                static_cast<int>(room.front().width() / 2));
    }

    // Under a hidden spoiler nothing of it shows.
    FormattedTextLayout::Inputs hidden = in;
    hidden.entities.push_back(entity(0, text.size(), spoiler()));
    FormattedTextLayout covered(hidden);
    covered.layout(400);
    const QImage under = painted(covered);
    // A cover in a grey tone counts as 0 here, so any pixel found would be the emoji showing
    // through.
    EXPECT_EQ(colourfulPixels(under, box), 0);
    if (!c.colourful) {
      EXPECT_EQ(pixelsNear(under, box, c.colour, 30), 0);
    }
  }
}

TEST(FormattedTextLayout, ABoldTextLinkKeepsItsColourAndItsTap) {
  // TDLib lists the bold first at the same offset; the link must survive it.
  FormattedTextLayout layout(inputs(QStringLiteral("see the docs now"),
                                    {entity(8, 4, bold()), entity(8, 4, textUrl("https://docs.example.org/a"))}));
  layout.layout(400);
  const TextSpan& link = spanOfKind(layout, TextSpanKind::TextUrl);
  const TextSpan* tapped = layout.tappableAt(centreOf(layout, link));
  ASSERT_NE(tapped, nullptr);
  EXPECT_EQ(tapped->kind, TextSpanKind::TextUrl);
  // layoutStart is the index in the laid-out string. It can differ from start, since that string
  // may also hold room for a shield that the message text does not have.
  EXPECT_TRUE(isBold(fontAt(layout, link.layoutStart)));
  const QImage image = painted(layout);
  EXPECT_GT(pixelsNear(image, layout.spanRects(link).front(), kLink), 5);
  // Link ink fades towards white at its edges and not towards the dark text colour, so even one
  // pixel near kText would mean that the bold entity had reset the colour.
  EXPECT_EQ(pixelsNear(image, layout.spanRects(link).front(), kText, 20), 0);
}

TEST(FormattedTextLayout, TheInnermostTappableEntityTakesTheTap) {
  // A mention inside a text link: the mention's characters open the mention.
  const QString text = QStringLiteral("ask @ann about it");
  FormattedTextLayout layout(inputs(text, {entity(0, 17, textUrl("https://example.org")),
                                           entity(4, 4, std::make_shared<td_api::TextEntityTypeMention>())}));
  layout.layout(400);
  const TextSpan* onMention = layout.tappableAt(centreOf(layout, spanOfKind(layout, TextSpanKind::Mention)));
  ASSERT_NE(onMention, nullptr);
  EXPECT_EQ(onMention->kind, TextSpanKind::Mention);
  // The link covers all 17 units, including the mention, so its centre could fall on the mention.
  // The second probe is therefore 3 px from the left edge, inside "ask".
  const QRectF whole = layout.spanRects(spanOfKind(layout, TextSpanKind::TextUrl)).front();
  const TextSpan* onLink = layout.tappableAt(QPointF(whole.left() + 3, whole.center().y()));
  ASSERT_NE(onLink, nullptr);
  EXPECT_EQ(onLink->kind, TextSpanKind::TextUrl);
}

TEST(FormattedTextLayout, ADangerousLinkHasAShieldItsRoomAndTheErrorColour) {
  const QString text = QStringLiteral("pay at bank.com today");
  // Both inputs share the text and the entity range and differ in the address alone, so a
  // difference in position or colour has to come from the risk rating.
  const auto safe = inputs(text, {entity(7, 8, textUrl("https://bank.com/"))});
  const auto danger = inputs(text, {entity(7, 8, textUrl("https://evil.example/login"))});
  // Checks the premise first. If the rating rules changed so that this pair was no longer
  // dangerous, the failure would show here and not in the geometry below.
  ASSERT_GE(assessLink(QStringLiteral("https://evil.example/login"), LinkPolicy{}, QStringLiteral("bank.com")).level,
            LinkRiskLevel::danger);
  FormattedTextLayout plain(safe);
  FormattedTextLayout marked(danger);
  plain.layout(400);
  marked.layout(400);
  const TextSpan& plainLink = spanOfKind(plain, TextSpanKind::TextUrl);
  const TextSpan& link = spanOfKind(marked, TextSpanKind::TextUrl);
  EXPECT_FALSE(plainLink.risky);
  EXPECT_TRUE(plainLink.tappable());
  ASSERT_TRUE(link.risky);
  // The room for the shield must not leak into the span's text, which is still exactly the words
  // of the message.
  EXPECT_EQ(link.text, QStringLiteral("bank.com"));
  // The shield's room lies before the link: the link starts 18 px further right.
  const double shift = marked.spanRects(link).front().left() - plain.spanRects(plainLink).front().left();
  EXPECT_NEAR(shift, FormattedTextLayout::kShieldSize + FormattedTextLayout::kShieldGap, 1.0);
  const QRectF shield = marked.shieldRect(link);
  ASSERT_FALSE(shield.isEmpty());
  EXPECT_LE(shield.right(), marked.spanRects(link).front().left() + 0.5);
  const QImage image = painted(marked);
  // The shield and the link text are counted in separate boxes, because the red of one could
  // otherwise hide that the other is missing.
  EXPECT_GT(pixelsNear(image, shield, kError), 20);
  EXPECT_GT(pixelsNear(image, marked.spanRects(link).front(), kError), 5);
  EXPECT_EQ(pixelsNear(painted(plain), plain.spanRects(plainLink).front(), kError), 0);
  // The tap is the same link tap as for a safe one.
  const TextSpan* tapped = marked.tappableAt(centreOf(marked, link));
  ASSERT_NE(tapped, nullptr);
  // The tap carries the real address and not the words "bank.com", so whatever opens the link can
  // still judge it.
  EXPECT_EQ(tapped->url, QStringLiteral("https://evil.example/login"));
}

TEST(FormattedTextLayout, UnknownKindsArePlainAndNotTappable) {
  const QString text = QStringLiteral("/start at 1:05 please");
  FormattedTextLayout layout(inputs(text, {entity(0, 6, std::make_shared<td_api::TextEntityTypeBotCommand>()),
                                           entity(10, 4, std::make_shared<td_api::TextEntityTypeMediaTimestamp>(65))}));
  FormattedTextLayout bare(inputs(text, {}));
  layout.layout(400);
  bare.layout(400);
  for (const TextSpan& span : layout.spans()) {
    EXPECT_EQ(span.kind, TextSpanKind::Plain);
    EXPECT_EQ(layout.tappableAt(centreOf(layout, span)), nullptr);
  }
  // Comparing with a layout that has no entities at all also catches changes that the span kind
  // would not show, such as another font, weight or spacing.
  EXPECT_EQ(differingPixels(painted(layout), painted(bare)), 0);
}

TEST(FormattedTextLayout, TheTrailingGapTakesALineOnlyWhenTheLastLineIsTooLong) {
  const QString text = QStringLiteral("short");
  FormattedTextLayout bare(inputs(text, {}));
  bare.layout(200);
  // The width is measured and not written down, as it depends on the installed font.
  const double lineWidth = bare.naturalWidth();
  struct Case {
    double gap;
    bool ownLine;
  };
  // The two gaps lie 2 px on either side of the limit. With a line of 35 px they are 163 and 167:
  // 35 + 163 = 198 still fits in 200, while 35 + 167 = 202 does not and needs a line of its own.
  for (const Case c : {Case{200 - lineWidth - 2, false}, Case{200 - lineWidth + 2, true}}) {
    auto in = inputs(text, {});
    in.trailingGap = c.gap;
    FormattedTextLayout layout(in);
    layout.layout(200);
    EXPECT_EQ(layout.gapOnOwnLine(), c.ownLine) << c.gap;
    if (c.ownLine) {
      EXPECT_GT(layout.height(), bare.height() + 10);
    } else {
      EXPECT_EQ(layout.height(), bare.height());
      // A gap that shares the last line counts towards the natural width, so a bubble sized from
      // that width has room for the gap too.
      EXPECT_NEAR(layout.naturalWidth(), lineWidth + c.gap, 0.01);
    }
  }
}

// Laying out a second time may reuse earlier results, so the outcome is held against a layout that
// has only seen the final width. Line breaks, positions, sizes and pixels all have to agree, or
// the text would depend on the history of resizes.
TEST(FormattedTextLayout, ALayoutAtANewWidthBreaksAsAFreshOne) {
  const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
  struct Case {
    QString text;
    double from;
    double to;
  };
  const std::vector<Case> cases{
      {QStringLiteral("short"), 300, 200},                                              // one line, narrower
      {QStringLiteral("short"), 200, 400},                                              // one line, wider
      {QStringLiteral("short"), 200, 20},                                               // one line that must wrap now
      {words, 200, 190},                                                                // lines that may still fit
      {words, 200, 120},                                                                // lines that no longer fit
      {words, 200, 260},                                                                // wider: words move up
      {words + QChar('\n') + words, 2000, 1500},                                        // hard breaks only, narrower
      {words + QChar('\n') + words, 1500, 2000},                                        // hard breaks only, wider
      {QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"), 400, 300},  // right to left
  };
  for (const Case& c : cases) {
    for (const double gap : {0.0, 40.0}) {
      // In "short" the range 4 to 10 is clamped to its last letter. In the word list it runs from
      // "two" into "three", so a style border also falls inside a word.
      auto in = inputs(c.text, {entity(4, 6, bold())});
      in.trailingGap = gap;
      FormattedTextLayout moved(in);
      moved.layout(c.from);
      moved.layout(c.to);
      FormattedTextLayout fresh(in);
      fresh.layout(c.to);
      const std::string what = c.text.left(12).toStdString() + " " + std::to_string(c.from) + "->" +
                               std::to_string(c.to) + " gap " + std::to_string(gap);
      ASSERT_EQ(moved.lineCount(), fresh.lineCount()) << what;
      for (int i = 0; i < fresh.lineCount(); ++i) {
        const QTextLine a = moved.textLayout().lineAt(i);
        const QTextLine b = fresh.textLayout().lineAt(i);
        EXPECT_EQ(a.textStart(), b.textStart()) << what;
        EXPECT_EQ(a.textLength(), b.textLength()) << what;
        EXPECT_DOUBLE_EQ(a.y(), b.y()) << what;
        // Compares where each line starts horizontally. This matters most for right-to-left text,
        // whose start depends on the width even when the breaks stay the same.
        EXPECT_DOUBLE_EQ(a.cursorToX(a.textStart()), b.cursorToX(b.textStart())) << what;
      }
      EXPECT_DOUBLE_EQ(moved.height(), fresh.height()) << what;
      EXPECT_DOUBLE_EQ(moved.naturalWidth(), fresh.naturalWidth()) << what;
      EXPECT_EQ(moved.gapOnOwnLine(), fresh.gapOnOwnLine()) << what;
      EXPECT_EQ(differingPixels(painted(moved), painted(fresh)), 0) << what;
    }
  }
}

TEST(FormattedTextLayout, HandOffAddressesAreBuiltFromParts) {
  struct Case {
    const char* scheme;
    const char* text;
  };
  // The text must end up wholly in the path. If the address were parsed from one string,
  // "?bcc=..." would turn into a query and add a recipient, and "#x" into a fragment. Likewise
  // "javascript:alert(1)" stays the path of a tel address and cannot replace the scheme.
  for (const Case c : {Case{"tel", "+998 (90) 123-45-67"}, Case{"mailto", "ann@example.org"},
                       Case{"mailto", "ann@example.org?bcc=eve@example.org#x"}, Case{"tel", "javascript:alert(1)"}}) {
    const QUrl address = handOffAddress(QString::fromLatin1(c.scheme), QString::fromUtf8(c.text));
    EXPECT_EQ(address.scheme(), QString::fromLatin1(c.scheme)) << c.text;
    EXPECT_EQ(address.path(), QString::fromUtf8(c.text)) << c.text;
    EXPECT_FALSE(address.hasQuery()) << c.text;
    EXPECT_FALSE(address.hasFragment()) << c.text;
    EXPECT_TRUE(address.host().isEmpty()) << c.text;
  }
}

// ---- the view -----------------------------------------------------------------------------

struct Taps {
  // Each pair holds the address first and then the words shown for it. The second part is empty
  // when the link is its own text.
  std::vector<std::pair<QString, QString>> links;
  std::vector<QString> usernames;
  std::vector<QUrl> addresses;
  std::vector<std::int64_t> chats;
  std::vector<QString> searches;
  std::vector<QString> cards;
};

// The hooks keep a reference to taps, so it has to outlive the container that uses this override.
Override watchedServices(Taps& taps) {
  return formattedTextServicesProvider.overrideWith([&taps](Ref&) {
    FormattedTextServices s;
    s.openLink = [&taps](QWidget*, const QString& url, const QString& shown) { taps.links.emplace_back(url, shown); };
    s.openUsernameChat = [&taps](QWidget*, const QString& name) { taps.usernames.push_back(name); };
    s.openAddress = [&taps](QWidget*, const QUrl& address) { taps.addresses.push_back(address); };
    s.openChat = [&taps](QWidget*, std::int64_t id) { taps.chats.push_back(id); };
    s.openSearch = [&taps](QWidget*, const QString& query) { taps.searches.push_back(query); };
    s.showBankCardInfo = [&taps](QWidget*, const QString& card) { taps.cards.push_back(card); };
    // This hook writes to the real clipboard and shows no notice, so a notice after a copy would
    // have to come from the view itself.
    s.copyText = [](QWidget*, const QString& text) { QGuiApplication::clipboard()->setText(text); };
    return s;
  });
}

// Counts the presses that reach it from the text.
class PressCounter final : public QWidget {
 public:
  // Qt passes a mouse press on to the parent when the child ignores it. The count therefore rises
  // only for presses that the view did not take.
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The order of the members matters. taps comes before account because the initialiser of account
// already refers to it, and because members are destroyed in reverse order, so the hooks never
// outlive the lists they write to. The raw pointers belong to the widget tree under the window and
// must not be deleted here.
struct ViewFixture {
  Taps taps;
  ViewsAccount account{{watchedServices(taps)}};
  PressCounter* parent = nullptr;
  FormattedTextView* view = nullptr;
  SnackBarHost* snacks = nullptr;

  ViewFixture() {
    QWidget* window = account.window.get();
    snacks = new SnackBarHost(window, account.td.clock);
    AppScope::of(window)->setSnackBarHost(snacks);
    parent = new PressCounter;
    auto* column = new QVBoxLayout(window);
    // Adding the widget to the window's layout also makes the window its parent, which is what
    // gives it an owner.
    column->addWidget(parent);
    view = new FormattedTextView(*account.container, parent);
    window->resize(420, 200);
    window->show();
    spinEvents();
  }
  // The height is asked for after the text is set, since it follows from the text at that width.
  // No layout manages the view inside its parent, so its geometry has to be set by hand.
  void show(const QString& text, Entities entities) {
    view->setText(formatted(text, std::move(entities)));
    view->setGeometry(0, 0, 400, view->heightForWidth(400));
    spinEvents();
  }
  void tap(TextSpanKind kind) {
    const TextSpan& span = spanOfKind(view->textLayout(), kind);
    // The layout is drawn at the view's origin, so a point in layout coordinates can be clicked
    // without a shift.
    QTest::mouseClick(view, Qt::LeftButton, {}, centreOf(view->textLayout(), span).toPoint());
    spinEvents();
  }
  QImage grab() { return view->grab().toImage(); }
};

TEST(FormattedTextView, TapsReachTheirServices) {
  ViewFixture f;
  const QString text = QStringLiteral(
      "@ann call +998901234567 mail ann@example.org #news $USD 4111111111111111 "
      "https://example.org");
  // The ranges follow directly from the text: the phone number, for example, starts at 10 and has
  // 13 units, the plus sign and 12 digits. An edit to the text means counting all later offsets
  // again.
  f.show(text, {entity(0, 4, std::make_shared<td_api::TextEntityTypeMention>()),
                entity(10, 13, std::make_shared<td_api::TextEntityTypePhoneNumber>()),
                entity(29, 15, std::make_shared<td_api::TextEntityTypeEmailAddress>()),
                entity(45, 5, std::make_shared<td_api::TextEntityTypeHashtag>()),
                entity(51, 4, std::make_shared<td_api::TextEntityTypeCashtag>()),
                entity(56, 16, std::make_shared<td_api::TextEntityTypeBankCardNumber>()), entity(73, 19, url())});
  for (const TextSpanKind kind :
       {TextSpanKind::Mention, TextSpanKind::PhoneNumber, TextSpanKind::EmailAddress, TextSpanKind::Hashtag,
        TextSpanKind::Cashtag, TextSpanKind::BankCardNumber, TextSpanKind::Url}) {
    f.tap(kind);
  }
  // The username arrives without its @ sign, whereas hashtags and cashtags below keep their sign
  // for the search.
  EXPECT_EQ(f.taps.usernames, std::vector<QString>{QStringLiteral("ann")});
  ASSERT_EQ(f.taps.addresses.size(), 2u);
  EXPECT_EQ(f.taps.addresses[0], handOffAddress(QStringLiteral("tel"), QStringLiteral("+998901234567")));
  EXPECT_EQ(f.taps.addresses[1], handOffAddress(QStringLiteral("mailto"), QStringLiteral("ann@example.org")));
  EXPECT_EQ(f.taps.searches, (std::vector<QString>{QStringLiteral("#news"), QStringLiteral("$USD")}));
  EXPECT_EQ(f.taps.cards, std::vector<QString>{QStringLiteral("4111111111111111")});
  ASSERT_EQ(f.taps.links.size(), 1u);
  EXPECT_EQ(f.taps.links[0].first, QStringLiteral("https://example.org"));
  EXPECT_TRUE(f.taps.links[0].second.isEmpty());
  // A press on a tappable span ends in the view. If it also reached the parent, one tap would do
  // two things.
  EXPECT_EQ(f.parent->presses, 0);
}

TEST(FormattedTextView, ADangerousTextLinkStillGoesThroughTheLinkOpener) {
  ViewFixture f;
  f.show(QStringLiteral("pay at bank.com today"), {entity(7, 8, textUrl("https://evil.example/login"))});
  ASSERT_TRUE(spanOfKind(f.view->textLayout(), TextSpanKind::TextUrl).risky);
  f.tap(TextSpanKind::TextUrl);
  ASSERT_EQ(f.taps.links.size(), 1u);
  EXPECT_EQ(f.taps.links[0], std::make_pair(QStringLiteral("https://evil.example/login"), QStringLiteral("bank.com")));
}

TEST(FormattedTextView, PlainTextAndUnknownKindsPassTheClickToTheParent) {
  ViewFixture f;
  f.show(QStringLiteral("/start at 1:05 please"),
         {entity(0, 6, std::make_shared<td_api::TextEntityTypeBotCommand>()),
          entity(10, 4, std::make_shared<td_api::TextEntityTypeMediaTimestamp>(65))});
  const FormattedTextLayout& layout = f.view->textLayout();
  for (const TextSpan& span : layout.spans()) {
    QTest::mouseClick(f.view, Qt::LeftButton, {}, centreOf(layout, span).toPoint());
  }
  // Far right of the only line: no character there.
  QTest::mouseClick(f.view, Qt::LeftButton, {}, QPoint(395, 5));
  spinEvents();
  // Two presses come from the two spans and one from the empty space beside the text. Each must
  // reach the parent, so that a message can still react to clicks on its words.
  EXPECT_EQ(f.parent->presses, 3);
  EXPECT_TRUE(f.taps.links.empty());
  EXPECT_TRUE(f.taps.searches.empty());
}

TEST(FormattedTextView, ACodeTapCopiesTheCodeWithoutANotice) {
  ViewFixture f;
  // Puts known text on the clipboard first, so that content left by an earlier test cannot make
  // the check below pass.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  f.show(QStringLiteral("run git status now"), {entity(4, 10, code())});
  f.tap(TextSpanKind::Code);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("git status"));
  EXPECT_TRUE(f.snacks->currentText().isEmpty());
}

TEST(FormattedTextView, ASpoilerInsideBoldIsCoveredUntilTappedAndHiddenAgainAfterAnEdit) {
  ViewFixture f;
  const QString text = QStringLiteral("abcdesecretklmnopqrst");
  const Entities entities{entity(0, 20, bold()), entity(5, 6, spoiler())};
  f.show(text, entities);
  const QColor ink = themeOf(f.view).text;
  // The span is looked up on each call and not stored, because every tap and every new text may
  // rebuild the layout that owns it.
  const auto coverRect = [&] {
    return f.view->textLayout().spanRects(spanOfKind(f.view->textLayout(), TextSpanKind::Spoiler)).front();
  };
  // The box shrinks by 2 px on each side to keep out ink from the neighbouring letters that leans
  // over the border.
  EXPECT_EQ(pixelsNear(f.grab(), coverRect().adjusted(2, 2, -2, -2), ink, 30), 0);
  // Shows that the letters before the cover are visible in the same colour. Otherwise an empty
  // picture would also pass the check above.
  EXPECT_GT(pixelsNear(f.grab(), QRectF(0, 0, coverRect().left(), coverRect().height()), ink, 30), 5);
  f.tap(TextSpanKind::Spoiler);
  // The number is the spoiler's index in the entity list, where the bold range is 0. It is not a
  // position in the text.
  EXPECT_EQ(f.view->revealedSpoilers(), std::set<int>{1});
  EXPECT_GT(pixelsNear(f.grab(), coverRect(), ink, 30), 5);
  // The same text again (a re-delivered message) keeps it open ...
  f.show(text, entities);
  EXPECT_EQ(f.view->revealedSpoilers(), std::set<int>{1});
  // ... an edit hides it again.
  f.show(text + QStringLiteral("!"), entities);
  EXPECT_TRUE(f.view->revealedSpoilers().empty());
  EXPECT_TRUE(spanOfKind(f.view->textLayout(), TextSpanKind::Spoiler).hidden);
  EXPECT_EQ(pixelsNear(f.grab(), coverRect().adjusted(2, 2, -2, -2), ink, 30), 0);
  // The spoiler has to be open again before the last edit, or the empty set at the end would prove
  // nothing.
  f.tap(TextSpanKind::Spoiler);
  // The text stays the same here and only the spoiler's range moves, from 5..11 to 7..10. Its
  // index is still 1, so comparing the text or the index alone would wrongly keep the new words
  // uncovered.
  f.show(text + QStringLiteral("!"), {entity(0, 20, bold()), entity(7, 3, spoiler())});
  EXPECT_TRUE(f.view->revealedSpoilers().empty());
}

TEST(FormattedTextView, AHiddenSpoilerOverALinkRevealsInsteadOfOpening) {
  ViewFixture f;
  f.show(QStringLiteral("go https://example.org now"), {entity(3, 19, url()), entity(3, 19, spoiler())});
  // The cover wins over the link's colour and underline.
  const QRectF link = f.view->textLayout().spanRects(spanOfKind(f.view->textLayout(), TextSpanKind::Url)).front();
  const QColor linkColour = themeOf(f.view).scheme.primary;
  EXPECT_EQ(pixelsNear(f.grab(), link, linkColour, 30), 0);
  // The same place is tapped twice. The first tap only lifts the cover, and the second one opens
  // the link, so a reader cannot follow an address that has not been shown yet.
  f.tap(TextSpanKind::Url);
  EXPECT_GT(pixelsNear(f.grab(), link, linkColour, 30), 5);
  EXPECT_TRUE(f.taps.links.empty());
  EXPECT_EQ(f.view->revealedSpoilers(), std::set<int>{1});
  f.tap(TextSpanKind::Url);
  EXPECT_EQ(f.taps.links.size(), 1u);
}

TEST(FormattedTextView, AMentionByIdOpensThePrivateChatOrShowsTheFailure) {
  struct Case {
    bool fails;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    ViewFixture f;
    auto& standIn = si::TdStandIn::instance();
    if (c.fails) {
      standIn.on("createPrivateChat").fail(400, "USER_ID_INVALID");
    } else {
      standIn.on("createPrivateChat").answer(si::chat({.id = 2, .type = si::chatTypePrivate(2), .title = "Ann Lee"}));
    }
    f.show(QStringLiteral("thanks Ann!"), {entity(7, 3, std::make_shared<td_api::TextEntityTypeMentionName>(2))});
    f.tap(TextSpanKind::MentionName);
    // The reply arrives through the event loop after the tap, so the wait ends on either outcome,
    // and the checks below then decide whether it was the right one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.snacks->currentText().isEmpty() || !f.taps.chats.empty(); }, 5000));
    const auto sent = standIn.requests(0, "createPrivateChat");
    ASSERT_FALSE(sent.empty());
    // The tap sends the user id from the entity, because the words "Ann" alone do not name an
    // account.
    EXPECT_EQ(sent.back().request["user_id"], 2);
    if (c.fails) {
      EXPECT_TRUE(f.taps.chats.empty());
      EXPECT_FALSE(f.snacks->currentText().isEmpty());
    } else {
      EXPECT_EQ(f.taps.chats, std::vector<std::int64_t>{2});
      EXPECT_TRUE(f.snacks->currentText().isEmpty());
    }
  }
}

TEST(FormattedTextView, ACustomEmojiShowsItsFallbackThenItsPictureAtTheSameHeight) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString picturePath = dir.filePath(QStringLiteral("emoji.png"));
  QImage green(64, 64, QImage::Format_ARGB32);
  green.fill(QColor(0, 200, 0));
  ASSERT_TRUE(green.save(picturePath));
  ViewFixture f;
  auto& standIn = si::TdStandIn::instance();
  // Holding the reply keeps the view in its first state, so the fallback can be looked at before
  // the picture arrives.
  standIn.on("getCustomEmojiStickers").hold();
  f.show(QStringLiteral("nice \u2b50 one"), {entity(5, 1, customEmoji(42))});
  const int before = f.view->heightForWidth(400);
  EXPECT_TRUE(f.view->picturedEmoji().empty());
  // The box is taken while the fallback is shown and used again for the picture, so the test also
  // fails if the swap moves the emoji.
  const QRectF box = f.view->textLayout().emojiRect(spanOfKind(f.view->textLayout(), TextSpanKind::CustomEmoji));
  EXPECT_EQ(pixelsNear(f.grab(), box, QColor(0, 200, 0), 10), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return standIn.lastRequest("getCustomEmojiStickers").has_value(); }, 5000));
  // TDLib's JSON carries 64-bit ids as strings, hence "42", which has to equal the id in the
  // entity for the sticker to be matched. The file is described as fully downloaded at the path of
  // the saved PNG, so the picture can be read from disk.
  const si::Json sticker = {
      {"@type", "sticker"},
      {"id", "420"},
      {"set_id", "1"},
      {"width", 100},
      {"height", 100},
      {"emoji", "\u2b50"},
      {"format", {{"@type", "stickerFormatWebp"}}},
      {"full_type", {{"@type", "stickerFullTypeCustomEmoji"}, {"custom_emoji_id", "42"}, {"needs_repainting", false}}},
      {"sticker", si::file({.id = 4200,
                            .size = 100,
                            .localPath = picturePath.toStdString(),
                            .downloadedSize = 100,
                            .downloadCompleted = true})}};
  standIn.reply(*standIn.lastRequest("getCustomEmojiStickers"), {{"@type", "stickers"}, {"stickers", {sticker}}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view->picturedEmoji().empty(); }, 5000));
  EXPECT_EQ(f.view->heightForWidth(400), before);
  const QImage image = f.grab();
  // More than half of the box has to be green. That leaves room for a margin around the picture
  // but not for a fallback glyph still standing there.
  EXPECT_GT(pixelsNear(image, box, QColor(0, 200, 0), 10), static_cast<int>(box.width() * box.height() / 2));
  // Centred on its line.
  const QTextLine line = f.view->textLayout().textLayout().lineAt(0);
  EXPECT_NEAR(box.center().y(), line.y() + line.height() / 2, 0.5);
}

// Qt does not support exceptions that leave an event handler, so the view has to stop one thrown
// by a service. The account is built by hand here, because ViewFixture has its own recording
// services.
TEST(FormattedTextView, AHookThatFailsDoesNotReachTheEventLoop) {
  ViewsAccount account{{formattedTextServicesProvider.overrideWith([](Ref&) {
    FormattedTextServices s = defaultFormattedTextServices();
    s.openLink = [](QWidget*, const QString&, const QString&) { throw std::runtime_error("router failed"); };
    return s;
  })}};
  auto* view = new FormattedTextView(*account.container, account.window.get());
  view->setText(formatted(QStringLiteral("https://example.org"), {entity(0, 19, url())}));
  view->setGeometry(0, 0, 300, view->heightForWidth(300));
  account.window->resize(320, 100);
  account.window->show();
  spinEvents();
  // The point is kept from before the click, so the last check asks about the same place once the
  // hook has thrown.
  const QPointF at = centreOf(view->textLayout(), spanOfKind(view->textLayout(), TextSpanKind::Url));
  QTest::mouseClick(view, Qt::LeftButton, {}, at.toPoint());
  spinEvents();
  // Still alive and still tappable.
  EXPECT_NE(view->textLayout().tappableAt(at), nullptr);
}

TEST(FormattedTextView, ItsSizeFollowsTheTextAndItsWidth) {
  ViewFixture f;
  f.show(QStringLiteral("short"), {});
  const QSize small = f.view->sizeHint();
  f.show(QStringLiteral("a much longer text than the one before it, on one line"), {});
  const QSize wide = f.view->sizeHint();
  EXPECT_GT(wide.width(), small.width() * 3);
  EXPECT_EQ(wide.height(), small.height());
  // Narrower than its natural width, it wraps and grows in height.
  EXPECT_GT(f.view->heightForWidth(wide.width() / 3), wide.height() * 2);
  // The extra 10 px rule out a wrap caused by rounding the natural width to whole pixels.
  EXPECT_EQ(f.view->heightForWidth(wide.width() + 10), wide.height());
}

TEST(FormattedTextView, TheCursorPointsOverTappableSpansOnly) {
  ViewFixture f;
  f.show(QStringLiteral("open https://example.org here"), {entity(5, 19, url())});
  QTest::mouseMove(f.view,
                   centreOf(f.view->textLayout(), spanOfKind(f.view->textLayout(), TextSpanKind::Url)).toPoint());
  EXPECT_EQ(f.view->cursor().shape(), Qt::PointingHandCursor);
  // This point lies on the word "open", so it shows that plain text, and not just empty space,
  // keeps the ordinary cursor.
  QTest::mouseMove(f.view, QPoint(2, 5));
  EXPECT_NE(f.view->cursor().shape(), Qt::PointingHandCursor);
}

// ---- how it looks -------------------------------------------------------------------------

// One message of every kind in a language: the words each entity covers, in order.
struct Sample {
  // The language code becomes part of the name of the rendered picture.
  const char* language;
  const char* text;
  std::vector<const char*> covered;  // bold, italic, code, spoiler, url, mention, mention by id, hashtag,
                                     // cashtag, phone, e-mail, card, emoji, command, underline, strike, danger
};

// Pairs the n-th covered words with the n-th type, so both lists have to stay in the same order.
// Offsets are found by searching, which spares counting UTF-16 units by hand in three languages.
std::shared_ptr<const td_api::FormattedText> everyKind(const Sample& sample) {
  const QString text = QString::fromUtf8(sample.text);
  const std::vector<TypePtr> types{bold(),
                                   italic(),
                                   code(),
                                   spoiler(),
                                   url(),
                                   std::make_shared<td_api::TextEntityTypeMention>(),
                                   std::make_shared<td_api::TextEntityTypeMentionName>(2),
                                   std::make_shared<td_api::TextEntityTypeHashtag>(),
                                   std::make_shared<td_api::TextEntityTypeCashtag>(),
                                   std::make_shared<td_api::TextEntityTypePhoneNumber>(),
                                   std::make_shared<td_api::TextEntityTypeEmailAddress>(),
                                   std::make_shared<td_api::TextEntityTypeBankCardNumber>(),
                                   customEmoji(42),
                                   std::make_shared<td_api::TextEntityTypeBotCommand>(),
                                   std::make_shared<td_api::TextEntityTypeUnderline>(),
                                   std::make_shared<td_api::TextEntityTypeStrikethrough>(),
                                   textUrl("https://evil.example/login")};
  Entities entities;
  int from = 0;
  for (std::size_t i = 0; i < sample.covered.size() && i < types.size(); ++i) {
    const QString part = QString::fromUtf8(sample.covered[i]);
    // Each search starts where the previous part ended, so the covered words must be listed in
    // text order. Words that occur only before that point throw here, so a typing error in a
    // sample does not go unnoticed.
    const int at = static_cast<int>(text.indexOf(part, from));
    if (at < 0) throw std::runtime_error("sample part not found");
    entities.push_back(entity(at, part.size(), types[i]));
    from = at + static_cast<int>(part.size());
  }
  // Bold over a link, as TDLib nests them.
  const int link = static_cast<int>(text.indexOf(QStringLiteral("https://")));
  entities.push_back(entity(link, 8, bold()));
  return formatted(text, std::move(entities));
}

// The samples are built once, on the first call. Every covered part has to appear letter for
// letter in its text, or everyKind throws.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> list{
      {"en",
       "Bold start, then italic words, code git status, a hidden word, see https://example.org, ask @ann_lee or "
       "thank Ann, #news $USD, call +998901234567, mail ann@example.org, card 4111 1111 1111 1111, \u2b50 here, "
       "/start it, underlined, struck and bank.com at the end",
       {"Bold", "italic", "git status", "hidden", "https://example.org", "@ann_lee", "Ann", "#news", "$USD",
        "+998901234567", "ann@example.org", "4111 1111 1111 1111", "\u2b50", "/start", "underlined", "struck",
        "bank.com"}},
      {"ru",
       "Жирное начало, потом курсив, код git status, скрытое слово, сайт https://example.org, пишите @ann_lee или "
       "Анне, #новости $USD, звоните +998901234567, почта ann@example.org, карта 4111 1111 1111 1111, \u2b50 тут, "
       "/start это, подчёркнуто, зачёркнуто и bank.com в конце",
       {"Жирное", "курсив", "git status", "скрытое", "https://example.org", "@ann_lee", "Анне", "#новости", "$USD",
        "+998901234567", "ann@example.org", "4111 1111 1111 1111", "\u2b50", "/start", "подчёркнуто", "зачёркнуто",
        "bank.com"}},
      {"uz",
       "Qalin boshlanish, keyin qiya so'zlar, kod git status, yashirin so'z, sayt https://example.org, @ann_lee yoki "
       "Annaga yozing, #yangiliklar $USD, qo'ng'iroq +998901234567, pochta ann@example.org, karta 4111 1111 1111 "
       "1111, \u2b50 shu, /start buyruq, tagiga chizilgan, o'chirilgan va bank.com oxirida",
       {"Qalin", "qiya", "git status", "yashirin", "https://example.org", "@ann_lee", "Annaga", "#yangiliklar", "$USD",
        "+998901234567", "ann@example.org", "4111 1111 1111 1111", "\u2b50", "/start", "tagiga chizilgan",
        "o'chirilgan", "bank.com"}},
  };
  return list;
}

// A bubble around the text, with the time drawn in the text's trailing gap as a bubble does.
class SampleBubble final : public QWidget {
 public:
  static constexpr int kPadding = 10;
  // The room kept free at the end of the text. footer() uses the same value, so the time sits
  // exactly where the layout left space for it.
  static constexpr double kGap = 52;
  SampleBubble(ProviderContainer& container, QWidget* parent) : QWidget(parent) {
    text = new FormattedTextView(container, this);
    text->setTrailingGap(kGap);
  }
  FormattedTextView* text = nullptr;
  // Call this after the text and its style are set, because the height is measured here. The
  // padding comes off both sides: a bubble of 304 px leaves 304 - 20 = 284 px for the text.
  void place(int width) {
    text->setGeometry(kPadding, kPadding, width - 2 * kPadding, text->heightForWidth(width - 2 * kPadding));
    resize(width, text->height() + 2 * kPadding);
  }
  QRectF footer() const {
    const FormattedTextLayout& layout = text->textLayout();
    const double lineHeight = QFontMetricsF(layout.baseFont()).height();
    // In bubble coordinates, the strip ends at the text's right edge and starts 6 px into the gap,
    // so it is 52 - 6 = 46 px wide. It hangs from the bottom of the layout, so it moves down by
    // itself when the gap gets a line of its own.
    return QRectF(text->x() + text->width() - kGap + 6, text->y() + layout.height() - lineHeight, kGap - 6, lineHeight);
  }

 protected:
  // Qt paints a parent before its children, so the bubble and the time lie below the text widget
  // and the text is drawn over them.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(chatColors(themeOf(this)).incomingBubble);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    p.setPen(chatColors(themeOf(this)).incomingMeta);
    QFont font = themeOf(this).font(12);
    p.setFont(font);
    p.drawText(footer(), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("12:30"));
  }
};

TEST(FormattedTextView, EveryKindInEachLanguageThemeScaleAndWidth) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString picturePath = dir.filePath(QStringLiteral("star.png"));
  {
    QImage star(64, 64, QImage::Format_ARGB32);
    star.fill(Qt::transparent);
    QPainter p(&star);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xF5, 0xA6, 0x23));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(4, 4, 56, 56));
    ASSERT_TRUE(star.save(picturePath));
  }
  for (const Sample& sample : samples()) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
      for (const double scale : {0.85, 1.2}) {
        for (const int width : {320, 480}) {
          // Each combination gets a new window and account, so no theme, picture or reply carries
          // over from the previous one.
          ViewFixture f;
          auto& standIn = si::TdStandIn::instance();
          const si::Json sticker = {
              {"@type", "sticker"},
              {"id", "420"},
              {"set_id", "1"},
              {"width", 100},
              {"height", 100},
              {"emoji", "\u2b50"},
              {"format", {{"@type", "stickerFormatWebp"}}},
              {"full_type",
               {{"@type", "stickerFullTypeCustomEmoji"}, {"custom_emoji_id", "42"}, {"needs_repainting", false}}},
              {"sticker", si::file({.id = 4200,
                                    .size = 100,
                                    .localPath = picturePath.toStdString(),
                                    .downloadedSize = 100,
                                    .downloadCompleted = true})}};
          // The answer is set up before the text, since showing the text is what leads the view to
          // ask for its emoji.
          standIn.on("getCustomEmojiStickers").answer({{"@type", "stickers"}, {"stickers", {sticker}}});
          QWidget* window = f.account.window.get();
          Theme theme = buildTheme(brightness, QColor::fromRgb(0x0B7A75), QString(), true);
          // The scale has to be in the theme before it is handed out below, as the text size and
          // the bubble height depend on it.
          theme.textScale = scale;
          AppScope::of(window)->setTheme(theme);
          applyTheme(theme, window);
          auto* page = new QWidget(window);
          page->setAutoFillBackground(true);
          QPalette palette = page->palette();
          palette.setColor(QPalette::Window, chatColors(theme).background);
          page->setPalette(palette);
          auto* bubble = new SampleBubble(*f.account.container, page);
          FormattedTextStyle style;
          style.size = 15;
          style.colour = chatColors(theme).incomingText;
          bubble->text->setTextStyle(style);
          bubble->text->setText(everyKind(sample));
          bubble->move(8, 8);
          // The 16 px are the margins of 8 px on either side of the bubble, so pages of 320 and
          // 480 px hold bubbles of 304 and 464.
          bubble->place(width - 16);
          // Waits for the emoji's picture, because a page rendered too early would show the
          // fallback glyph.
          ASSERT_TRUE(QTest::qWaitFor([&] { return !bubble->text->picturedEmoji().empty(); }, 5000));
          // The page can only get its height now, after the bubble has measured the text.
          page->resize(width, bubble->height() + 16);
          const QString name =
              QStringLiteral("formatted_text_%1_%2_%3_%4")
                  .arg(QString::fromLatin1(sample.language),
                       brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
                  .arg(qRound(scale * 100))
                  .arg(width);
          // The name keeps the pictures apart: Russian, dark, at a scale of 1.2 and 320 px wide
          // gives "formatted_text_ru_dark_120_320".
          const QImage image = renderPng(page, page->size(), name);
          ASSERT_FALSE(image.isNull()) << name.toStdString();
          const FormattedTextLayout& layout = bubble->text->textLayout();
          // The shield of the dangerous link is drawn in the error colour.
          const TextSpan& danger = layout.spans().back().risky ? layout.spans().back() : [&]() -> const TextSpan& {
            for (const TextSpan& s : layout.spans()) {
              if (s.risky) return s;
            }
            throw std::runtime_error("no risky span");
          }();
          // The rectangle is in text coordinates and the picture in page coordinates. The text
          // sits at (10, 10) in the bubble and the bubble at (8, 8) on the page, so the shift is
          // 18 px each way.
          const QRectF shield = layout.shieldRect(danger).translated(bubble->pos() + bubble->text->pos());
          EXPECT_GT(pixelsNear(image, shield, theme.error, 60), 10) << name.toStdString();
          // The time never sits over the last line's words.
          const QTextLine last = layout.textLayout().lineAt(layout.lineCount() - 1);
          // footer() already includes the text's place in the bubble, so only the bubble's own
          // position is added, unlike for the shield above.
          const QRectF footer = bubble->footer().translated(bubble->pos());
          // Uses the natural width of the last line and not the full width of the view, since the
          // time may share that line as long as it starts after the words.
          const QRectF lastWords(bubble->pos() + bubble->text->pos() + QPointF(0, last.y()),
                                 QSizeF(last.naturalTextWidth(), last.height()));
          EXPECT_FALSE(footer.intersects(lastWords)) << name.toStdString();
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
