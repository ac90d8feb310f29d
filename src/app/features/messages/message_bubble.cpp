/*
 * Lays one message out as a bubble, paints it and tells which part a point hits. The constructor
 * builds the parts (text layouts, media view, cards, buttons), then layOutBubble or layOutBare
 * turns them into boxes: the blocks, the footer, the avatar, the frame and the height. Painting,
 * hit tests and media taps read those boxes in the bubble's own coordinates and do not compute
 * them again. Layout and painting build the same fonts and use the same paddings, so a size
 * changed in one must change in the other. At the end, a warm-up paints two sample bubbles so that
 * the fonts of a look are loaded early.
 */
#include "app/features/messages/message_bubble.h"

#include "app/core/formatters/value_formatters.h"
#include "app/core/theme.h"
#include "app/features/messages/content_text.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/media_painting.h"
#include "app/features/messages/message_media.h"
#include "app/features/messages/photo_view.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/banded_fill.h"
#include "app/widgets/icons.h"
#include "app/widgets/painted_avatars.h"
#include "app/widgets/shaped_line_cache.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace norvel {
namespace {

// Sizes of the bubble's own texts and boxes, in logical pixels before the text scale.
constexpr double kBubbleBodySize = 15.5;
constexpr double kTranslationSize = 15;
constexpr double kFactCheckSize = 14;
constexpr double kFactTitleSize = 12.5;
constexpr double kBubbleNameSize = 14;
constexpr double kHeaderSize = 13.5;
constexpr double kBubbleChipTextSize = 12;
constexpr double kReactionSize = 13;
constexpr double kNoteSize = 14;
// The two bar widths enter both the measured widths and the painted boxes, so a change here moves
// both together.
constexpr double kReplyBorder = 3;
constexpr double kBoxBorder = 2;
constexpr double kReplyRadius = 6;
// An upper bound, as are the reaction and overlay radii below: painting holds them to half the
// box's height, so a chip 21 high gets 10.5 and fully round ends.
constexpr double kBubbleChipRadius = 20;
constexpr double kReactionRadius = 14;
constexpr double kReactionGap = 4;
constexpr double kOverlayRadius = 10;
constexpr double kOverlayOpacity = 0.38;
constexpr double kKeyboardGap = 2;
// The paid reaction's star colours.
constexpr QRgb kPaidFill = 0xFFF5A623;
// Written as AARRGGBB, so it is read with QColor::fromRgba, which keeps the alpha byte.
constexpr QRgb kPaidText = 0xFFB7791F;
constexpr double kPaidIdleOpacity = 0.18;

// The icons (icons.h) this file draws, by their role here.
constexpr Icon kDeleteGlyph = Icon::Delete;
constexpr Icon kHistoryGlyph = Icon::History;

// The box a picture gets: its width is held between 120 and `maxWidth` (which wins when it is
// smaller), its height follows the ratio and is then held between 80 and 1.25 times `maxWidth`. At
// a `maxWidth` of 300, 1000 × 500 gives 300 × 150, 50 × 50 grows to 120 × 120, and 400 × 2000 is
// cut from 1500 to 375 high. Sides of zero or less count as unknown and give a 4:3 box.
QSizeF fitted(double width, double height, double maxWidth) {
  if (width <= 0 || height <= 0) return {maxWidth, maxWidth * 0.75};
  const double w = std::min(maxWidth, std::max(width, 120.0));
  const double h = std::clamp(height * w / width, 80.0, maxWidth * 1.25);
  return {w, h};
}

// Takes the ratio of the widest of the photo's sizes; null entries are passed over, and of equal
// widths the first stays. A null photo or one without a usable size leaves 0 × 0, which fitted
// turns into its 4:3 box.
QSizeF photoSize(const td_api::Photo* photo, double maxWidth) {
  double w = 0;
  double h = 0;
  if (photo != nullptr) {
    for (const auto& size : photo->sizes) {
      if (size != nullptr && size->width > w) {
        w = size->width;
        h = size->height;
      }
    }
  }
  return fitted(w, h, maxWidth);
}

// The radii of `c` as they fit a box of `r`'s size.
BubbleCorners fittedCorners(const QRectF& r, const BubbleCorners& c) {
  // A corner may take half the shorter side at most, or neighbouring arcs would overlap: a radius
  // of 20 on a 100 × 30 box becomes 15. Negative radii become 0.
  const auto clampRadius = [&](double radius) { return std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2); };
  return {clampRadius(c.topLeft), clampRadius(c.topRight), clampRadius(c.bottomRight), clampRadius(c.bottomLeft)};
}

// Filled by position, clockwise from the top left; the literal radii in paintFrame follow the same
// order.
CornerRadii radiiOf(const BubbleCorners& c) { return {c.topLeft, c.topRight, c.bottomRight, c.bottomLeft}; }

// The outline of `r` with corners of the radii `c`, which fit it.
QPainterPath outline(const QRectF& r, const BubbleCorners& c) { return roundedOutline(r, radiiOf(c)); }

// For radii that may be too large for `r`; outline expects them fitted already.
QPainterPath roundedPath(const QRectF& r, const BubbleCorners& c) { return outline(r, fittedCorners(r, c)); }

QFont italic(QFont font) {
  font.setItalic(true);
  return font;
}

// The advance of a short line in `font`: names, labels and the emoji of reaction chips repeat
// from bubble to bubble, and measuring an emoji anew decodes its colour bitmap.
double advanceOf(const QFont& font, const QString& text) { return ShapedLineCache::forUiThread().advance(font, text); }

// A reaction chip's label: its emoji measured on its own, so that a new count costs only digits.
// The emoji is measured as the line its picture is drawn from (one shaping, one decoding).
double chipAdvance(const QFont& font, const ReactionChip& chip) {
  // The split needs a label that begins with its emoji; a paid chip or another label is measured
  // whole. mid() keeps the space after the emoji, so in a label of emoji, space and 12 the second
  // part is the space and 12.
  if (chip.kind != ReactionChip::Kind::Emoji || chip.emoji.isEmpty() || !chip.text.startsWith(chip.emoji)) {
    return advanceOf(font, chip.text);
  }
  return ShapedLineCache::forUiThread().lineAdvance(font, chip.emoji) +
         advanceOf(font, chip.text.mid(chip.emoji.size()));
}

// Draws a chip's label centred in its chip, in the painter's font and pen. An emoji chip's emoji
// and count are drawn as two lines on the baseline the whole label would have, so that a new
// count shapes only its digits; the emoji from its picture.
void paintChipLabel(QPainter& p, const QFont& font, const ReactionChip& chip) {
  ShapedLineCache& lines = ShapedLineCache::forUiThread();
  const QPointF centre = chip.rect.center();
  // The same test as in chipAdvance: a label drawn in another way than it was measured might not
  // fit its chip.
  if (chip.kind != ReactionChip::Kind::Emoji || chip.emoji.isEmpty() || !chip.text.startsWith(chip.emoji)) {
    const ShapedLine label = lines.line(font, chip.text);
    p.drawStaticText(QPointF(centre.x() - label.text.size().width() / 2, centre.y() - label.height / 2), label.text);
    return;
  }
  const QString count = chip.text.mid(chip.emoji.size());
  const ShapedLine rest = lines.line(font, count);
  const double emojiWidth = lines.lineAdvance(font, chip.emoji);
  // Both parts are centred as one label: with an emoji 16 wide, a count 14 wide and the chip's
  // centre at 50, the emoji starts at 35 and the count at 51.
  const double left = centre.x() - (emojiWidth + lines.advance(font, count)) / 2;
  const double emojiAscent = lines.lineAscent(font, chip.emoji);
  const double countAscent = lines.lineAscent(font, count);
  // The larger ascent sets the shared baseline, and each part is then drawn from its own top, the
  // baseline less its own ascent. Drawn from a common top instead, emoji and digits would stand at
  // different heights.
  const double baseline = centre.y() - rest.height / 2 + std::max(emojiAscent, countAscent);
  lines.drawPicture(p, font, chip.emoji, QPointF(left, baseline - emojiAscent));
  p.drawStaticText(QPointF(left + emojiWidth, baseline - countAscent), rest.text);
}

// Custom emoji reactions have no chip.
bool shownReaction(const td_api::MessageReaction& reaction) {
  // reactionChipsOf treats whatever passes here and is not an emoji as a paid reaction, so a type
  // let in here needs a branch there too.
  return td_api::as<td_api::ReactionTypeEmoji>(reaction.type.get()) ||
         td_api::as<td_api::ReactionTypePaid>(reaction.type.get());
}

}  // namespace

// The chips follow the order of the message's reactions; layOutBubble sets their rects later. Null
// reactions and those without a chip are skipped, so an index into the result, such as
// Hit::reaction, is not an index into the message's own list.
std::vector<ReactionChip> reactionChipsOf(const td_api::Message& message) {
  std::vector<ReactionChip> chips;
  const auto& info = message.interactionInfo;
  if (!info || !info->reactions) return chips;
  for (const auto& reaction : info->reactions->reactions) {
    if (reaction == nullptr || !shownReaction(*reaction)) continue;
    ReactionChip chip;
    chip.chosen = reaction->isChosen;
    const QString count = formatCount(reaction->totalCount);
    if (const auto* emoji = td_api::as<td_api::ReactionTypeEmoji>(reaction->type.get())) {
      chip.kind = ReactionChip::Kind::Emoji;
      chip.emoji = QString::fromStdString(emoji->emoji);
      // chipAdvance and paintChipLabel split the label only if it starts with exactly this emoji;
      // with any other form each new count would shape the emoji again too.
      chip.text = chip.emoji + QLatin1Char(' ') + count;
    } else {
      chip.kind = ReactionChip::Kind::Paid;
      chip.text = QStringLiteral("\u2B50 ") + count;
    }
    chips.push_back(std::move(chip));
  }
  return chips;
}

// A chosen chip is filled solid, an idle one with a light tint. Paid chips have fixed colours and
// depend on neither the theme nor the bubble, so `bubble` matters only for an idle chip of another
// kind.
ChipColours reactionChipColours(const ReactionChip& chip, const Theme& theme, const QColor& bubble) {
  if (chip.kind == ReactionChip::Kind::Paid) {
    if (chip.chosen) return {QColor::fromRgba(kPaidFill), QColor(Qt::white)};
    return {withOpacity(QColor::fromRgba(kPaidFill), kPaidIdleOpacity), QColor::fromRgba(kPaidText)};
  }
  const QColor primary = theme.scheme.primary;
  if (chip.chosen) return {primary, theme.scheme.onPrimary};
  // The label sits on its own tint over the bubble. 3:1 is the least a short bold label needs;
  // below it the accent is taken to 4.5:1 on the bubble.
  constexpr double kIdleTint = 0.14;
  const bool reads = contrastRatio(primary, mixColors(bubble, primary, kIdleTint)) >= 3.0;
  // The fill below is made from the ink chosen here, so the tint follows when the accent has to be
  // replaced.
  const QColor ink = reads ? primary : readableAccent(theme, bubble);
  return {withOpacity(ink, kIdleTint), ink};
}

// The box of media whose view gives no size: layOutBare takes it for a missing or empty view,
// layOutBubble only when there is no view at all. The album case comes first because it does not
// depend on the content; null content gets a small box 48 high.
QSizeF mediaPlaceholderSize(const td_api::Message& message, bool album, double maxWidth) {
  const td_api::MessageContent* content = message.content.get();
  if (album) return {maxWidth, maxWidth * 0.75};
  if (content == nullptr) return {std::min(maxWidth, 220.0), 48};
  // Each case casts to the type whose id it has just matched, so a case label and its cast must
  // name the same type.
  switch (content->getId()) {
    case td_api::MessagePhoto::ID:
      return photoSize(static_cast<const td_api::MessagePhoto*>(content)->photo.get(), maxWidth);
    case td_api::MessageVideo::ID: {
      const auto& video = static_cast<const td_api::MessageVideo*>(content)->video;
      return video ? fitted(video->width, video->height, maxWidth) : fitted(0, 0, maxWidth);
    }
    case td_api::MessageAnimation::ID: {
      const auto& animation = static_cast<const td_api::MessageAnimation*>(content)->animation;
      return animation ? fitted(animation->width, animation->height, maxWidth) : fitted(0, 0, maxWidth);
    }
    case td_api::MessageSticker::ID: {
      const auto& sticker = static_cast<const td_api::MessageSticker*>(content)->sticker;
      if (sticker && sticker->width > 0 && sticker->height > 0) {
        // Scales up as well as down until the longer side is 180: 512 × 256 becomes 180 × 90, and
        // 90 × 90 becomes 180 × 180.
        const double scale = std::min(180.0 / sticker->width, 180.0 / sticker->height);
        return {sticker->width * scale, sticker->height * scale};
      }
      return {180, 180};
    }
    case td_api::MessageVideoNote::ID:
      return {200, 200};
    case td_api::MessageDice::ID:
    case td_api::MessageAnimatedEmoji::ID:
      return {120, 120};
    default:
      return {std::min(maxWidth - 20, 220.0), 48};
  }
}

// One placed section, in the bubble's coordinates. The blocks are kept from top to bottom and
// painted in that order; sectionRect hands out their content boxes.
struct MessageBubble::Block {
  BubbleSection section;
  QRectF outer = {};    // the section with its insets, as wide as the bubble
  QRectF content = {};  // inside the insets
};

// These are defaulted here because Block, which blocks_ holds, is complete only from this point
// on.
MessageBubble::MessageBubble(MessageBubble&&) noexcept = default;
MessageBubble& MessageBubble::operator=(MessageBubble&&) noexcept = default;
MessageBubble::~MessageBubble() = default;

// Builds the parts first and lays them out last, because both layout methods read the sizes of the
// finished parts. The text layouts, cards and buttons are made only when the layout lists their
// section, and layOutBubble relies on it: apart from the media view and the phone buttons, it uses
// the part of a listed section without a null check. `rowWidth` is the whole row, with its insets
// and the avatar column.
MessageBubble::MessageBubble(const BubbleInputs& inputs, const BubbleTexts& texts, const Theme& theme,
                             double rowWidth, std::set<int> revealedSpoilers)
    : inputs_(inputs),
      texts_(texts),
      rowWidth_(rowWidth),
      layout_(inputs),
      family_(theme.fontFamily),
      scale_(theme.textScale) {
  const BubbleInsets row = layout_.rowInsets();
  const double column = layout_.avatarColumn() ? BubbleLayout::kAvatarColumn : 0;
  // What the bubble may take of the row: a row of 360 with insets of 8 on both sides and an avatar
  // column of 40 leaves 304, unless the layout's own maximum is less. kMinWidth wins over both.
  const double room =
      std::max(BubbleLayout::kMinWidth, std::min(layout_.maxWidth(), rowWidth - row.left - row.right - column));
  // Needed before either layout method runs, as both size the footer by summing these items.
  if (inputs_.message != nullptr) {
    footerItems_ = footerItems(*inputs_.message, inputs_.marks, layout_.channel(), inputs_.footer, family_, scale_);
  }
  const ChatColors& colours = chatColors(theme);
  const QColor ink = layout_.outgoing() ? colours.outgoingText : colours.incomingText;
  // What the message's text, its translation and its fact check have in common. The caller gives
  // the style; the trailing gap and the revealed spoilers are set afterwards, for the message's
  // text alone.
  const auto textInputs = [&](const td_api::FormattedText* text, FormattedTextStyle style) {
    FormattedTextLayout::Inputs in = FormattedTextLayout::inputsOf(text);
    in.style = style;
    in.family = theme.fontFamily;
    in.textScale = theme.textScale;
    in.ambientSize = theme.typography.bodyMedium.size;
    in.textColour = ink;
    in.linkColour = theme.scheme.primary;
    in.errorColour = theme.error;
    in.policy = inputs_.policy;
    // Custom emoji whose picture this list has painted are laid out hidden under it.
    if (inputs_.media != nullptr) {
      for (const auto& entity : in.entities) {
        const auto* custom =
            entity != nullptr ? td_api::as<td_api::TextEntityTypeCustomEmoji>(entity->type.get()) : nullptr;
        // Until the host has shown a picture of this emoji, its glyphs stay visible. emojiPictures
        // asks for a rebuild when it gets the first one, and the new bubble then passes this test.
        if (custom != nullptr && inputs_.media->customEmojiPictured(custom->customEmojiId)) {
          in.picturedEmoji.insert(custom->customEmojiId);
        }
      }
    }
    return in;
  };
  if (layout_.hasText() && layout_.has(BubbleSection::Text)) {
    FormattedTextLayout::Inputs in = textInputs(layout_.text().get(), {.size = kBubbleBodySize, .colour = ink});
    // The footer shares the text's last line, so its width is asked for as a gap at the end of the
    // text; layOutBubble puts the footer at the text's bottom.
    if (layout_.textWithFooter()) in.trailingGap = layout_.footerWidth();
    // All of `in` must be set by here, since the next line moves it into the layout.
    in.revealedSpoilers = std::move(revealedSpoilers);
    text_ = std::make_unique<FormattedTextLayout>(std::move(in));
  }
  if (texts_.translation != nullptr && layout_.has(BubbleSection::Translation)) {
    translation_ = std::make_unique<FormattedTextLayout>(
        textInputs(texts_.translation.get(), {.size = kTranslationSize, .italic = true, .colour = ink}));
  }
  if (inputs_.message != nullptr && inputs_.message->factCheck && layout_.has(BubbleSection::FactCheck)) {
    factCheck_ = std::make_unique<FormattedTextLayout>(
        textInputs(inputs_.message->factCheck->text.get(), {.size = kFactCheckSize, .colour = ink}));
  }
  if (inputs_.message != nullptr) chips_ = reactionChipsOf(*inputs_.message);
  if (inputs_.message != nullptr && layout_.has(BubbleSection::Media)) {
    // Filled by position, in the order MediaContext declares its fields: the row's width goes in
    // as screenWidth, and the host may be null outside a list.
    const MediaContext context{texts_.strings, inputs_.fileGuard,      inputs_.myId,        inputs_.media,
                               rowWidth_,      inputs_.hasDestination, inputs_.contentViews};
    const BubbleInsets in = layout_.insets(BubbleSection::Media);
    // Visual and bare media may use the whole room. Other media loses the section's insets, with
    // at least 1 left so that a view is not built for a width of zero or less.
    const bool edgeToEdge = layout_.visual() || layout_.bare();
    const double mediaRoom = edgeToEdge ? room : std::max(1.0, room - in.left - in.right);
    // An album's grid replaces the single view. Both are held in media_, so painting, taps and
    // holds need not tell them apart.
    if (!inputs_.album.empty()) {
      media_ = std::make_unique<AlbumGrid>(inputs_.album, mediaRoom, context, theme);
    } else {
      media_ = std::make_unique<MessageMedia>(inputs_.message, mediaRoom, context, theme);
    }
  }
  // The preview is a field of the text content, so a message of another kind gets no card here.
  if (const auto* content =
          inputs_.message != nullptr ? td_api::as<td_api::MessageText>(inputs_.message->content.get()) : nullptr;
      content != nullptr && content->linkPreview != nullptr && layout_.has(BubbleSection::LinkPreview)) {
    preview_ = std::make_unique<LinkPreviewCard>(content->linkPreview, ink, texts_.instantView, theme);
  }
  // An empty list leaves phones_ null although the section is listed; layOutBubble then skips the
  // section and makes no block for it.
  if (layout_.has(BubbleSection::PhoneButtons) && !texts_.phoneButtons.empty()) {
    phones_ = std::make_unique<PhoneChatButtons>(texts_.phoneButtons, ink, theme);
  }
  if (layout_.has(BubbleSection::CommentsBar)) {
    // interactionInfo is read without a check, so the layout may list CommentsBar only for a
    // message that has it.
    comments_ = std::make_unique<CommentsBar>(inputs_.message, inputs_.message->interactionInfo->replyInfo,
                                              texts_.comments, theme);
  }
  // A bare message has no bubble around it: layOutBare places just a reply header, the media and
  // the footer, so any other section needs layOutBubble.
  if (layout_.bare()) {
    layOutBare(theme, room);
  } else {
    layOutBubble(theme, room);
  }
}

// Sets footer_ with its bottom right corner at `bottomRight`, growing up and to the left. An
// overlay gets 6 of padding at the sides and 2 above and below, which paintFooter takes off again:
// items 40 wide in a font 14 high make 52 × 18, so for a corner at (300, 200) the box starts at
// (248, 182).
void MessageBubble::layOutFooter(QPointF bottomRight, bool overlay) {
  footerOverlay_ = overlay;
  const QFontMetricsF metrics(footerFont(family_, scale_));
  double width = 0;
  for (const FooterItem& item : footerItems_) width += item.gapBefore + item.width + item.gapAfter;
  double height = metrics.height();
  if (overlay) {
    width += 2 * 6;
    height += 2 * 2;
  }
  footer_ = QRectF(bottomRight.x() - width, bottomRight.y() - height, width, height);
}

// Works in two passes. The first measures each section at the most width it could get; the widest
// result, held between kMinWidth and `room`, becomes the bubble's width. The second stacks the
// sections from the top at that width and sets the rects that painting and hit tests use. It
// appends to blocks_, so it must run only once per bubble.
void MessageBubble::layOutBubble(const Theme& theme, double room) {
  const BubbleInsets row = layout_.rowInsets();
  const double column = layout_.avatarColumn() ? BubbleLayout::kAvatarColumn : 0;
  const td_api::Message& message = *inputs_.message;
  const QFont nameFont = theme.font(kBubbleNameSize, 600);
  const QFont headerFont = theme.font(kHeaderSize);
  const QFont headerBoldFont = theme.font(kHeaderSize, 600);
  const QFontMetricsF name(nameFont);
  const QFontMetricsF header(headerFont);
  const QFontMetricsF headerBold(headerBoldFont);
  // paint builds this font again with the same size, weight and spacing; if the two differ, the
  // label no longer fits the chip measured here.
  QFont chipFont = theme.font(kBubbleChipTextSize, 700);
  chipFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3 * scale_);
  const QFontMetricsF chip(chipFont);
  const QFontMetricsF note(italic(theme.font(kNoteSize)));
  const QFontMetricsF button(theme.font(kNoteSize, 600));
  const QFontMetricsF title(theme.font(kFactTitleSize, 700));
  const QFont reactionFont = theme.font(kReactionSize, 600);
  const QFontMetricsF reaction(reactionFont);
  const QFontMetricsF footer(footerFont(family_, scale_));
  double footerWidth = 0;
  for (const FooterItem& item : footerItems_) footerWidth += item.gapBefore + item.width + item.gapAfter;
  const QSizeF media = media_ != nullptr ? media_->size() : mediaPlaceholderSize(message, !inputs_.album.empty(), room);

  // Each section's natural width (insets included) and height (without its vertical insets).
  struct Measured {
    BubbleSection section;
    double width = 0;
    double height = 0;
  };
  std::vector<Measured> measured;
  for (const BubbleSection section : layout_.sections()) {
    const BubbleInsets in = layout_.insets(section);
    // At least 1, so that the layouts below get a positive width even when the insets use up the
    // room.
    const double avail = std::max(1.0, room - in.left - in.right);
    Measured m{section};
    switch (section) {
      case BubbleSection::RiskChip:
        // Padding, icon, gap, label and padding: at a text scale of 1 a label 60 wide makes a chip
        // of 97. paint repeats the same sum.
        m.width = 9 + 15 * scale_ + 4 + chip.horizontalAdvance(texts_.riskLabel) + 9;
        m.height = 3 + std::max(15 * scale_, chip.height()) + 3;
        break;
      case BubbleSection::SenderName:
        m.width = advanceOf(nameFont, texts_.senderName);
        m.height = name.height();
        break;
      case BubbleSection::ForwardHeader:
        // The two lines are stacked: the wider one sets the width, and their heights add up.
        m.width = std::max(advanceOf(headerFont, texts_.forwardedFrom), advanceOf(headerBoldFont, texts_.forwardName));
        m.height = header.height() + headerBold.height();
        break;
      case BubbleSection::ReplyHeader:
        m.width = kReplyBorder + 8 +
                  std::max(advanceOf(headerBoldFont, texts_.replyName), advanceOf(headerFont, texts_.replyText)) + 8;
        m.height = 4 + (texts_.replyName.isEmpty() ? 0 : headerBold.height()) + header.height() + 4;
        break;
      case BubbleSection::Media:
        // Visual media and albums keep the width they were built with. Other media is held to
        // `avail`, so that it does not reach into the insets.
        m.width = layout_.visual() || !inputs_.album.empty() ? media.width() : std::min(media.width(), avail);
        m.height = media.height();
        break;
      case BubbleSection::Text:
        // This first layout serves to learn the natural width and height; the lines are set again
        // once the bubble's width is known.
        text_->layout(avail);
        m.width = text_->naturalWidth();
        m.height = text_->height();
        break;
      case BubbleSection::FoldedText:
        m.width = std::max(note.horizontalAdvance(texts_.hiddenNote), button.horizontalAdvance(texts_.showMessage));
        m.height = note.height() + 4 + button.height();
        break;
      case BubbleSection::Translation:
        // The text loses the bar and the gap after it, and the width adds both back: an `avail` of
        // 300 leaves it 290.
        translation_->layout(std::max(1.0, avail - kBoxBorder - 8));
        m.width = kBoxBorder + 8 + translation_->naturalWidth();
        m.height = translation_->height();
        break;
      case BubbleSection::FactCheck:
        // With 8 of padding on both sides besides the bar, an `avail` of 300 leaves 282 for the
        // text.
        factCheck_->layout(std::max(1.0, avail - kBoxBorder - 16));
        m.width =
            kBoxBorder + 8 + std::max(title.horizontalAdvance(texts_.factCheckTitle), factCheck_->naturalWidth()) + 8;
        m.height = 4 + title.height() + factCheck_->height() + 6;
        break;
      case BubbleSection::FooterRow:
        m.width = footerWidth;
        m.height = footer.height();
        break;
      case BubbleSection::Reactions: {
        // Wrapped at the room; the widest line is what the section asks for.
        double x = 0;
        double widest = 0;
        int lines = chips_.empty() ? 0 : 1;
        for (const ReactionChip& c : chips_) {
          const double w = 8 + chipAdvance(reactionFont, c) + 8;
          // `x` is the width used on the line so far; the test against 0 keeps a chip wider than
          // the room from opening an empty line before itself. With an `avail` of 200 and chips 60
          // wide the line grows to 60, 124 and 188; a fourth would reach 252 and starts the second
          // line.
          if (x > 0 && x + kReactionGap + w > avail) {
            ++lines;
            x = 0;
          }
          x += (x > 0 ? kReactionGap : 0) + w;
          widest = std::max(widest, x);
        }
        const double h = 3 + reaction.height() + 3;
        m.width = widest;
        // Two lines of chips 22 high take 48 with the gap between them; without chips the height
        // is 0.
        m.height = lines * h + std::max(0, lines - 1) * kReactionGap;
        break;
      }
      case BubbleSection::LinkPreview:
        // Laid again at the bubble's own width below.
        m.width = preview_->naturalWidth(avail);
        preview_->layout(avail);
        m.height = preview_->size().height();
        break;
      case BubbleSection::PhoneButtons:
        if (phones_ == nullptr) continue;  // no number with a known user: no room
        m.width = phones_->naturalWidth(avail);
        m.height = phones_->size(avail).height();
        break;
      case BubbleSection::CommentsBar:
        m.width = std::min(avail, comments_->naturalWidth());
        m.height = CommentsBar::kHeight;
        break;
      // This layout places the footer through Text, FooterRow or Media; a footer standing below
      // the media is the case of layOutBare.
      case BubbleSection::FooterBelow:
        continue;
    }
    // Visual media ignores the side insets when it is placed below, so adding them here would make
    // the bubble wider than its picture.
    if (section != BubbleSection::Media || !layout_.visual()) m.width += in.left + in.right;
    measured.push_back(m);
  }
  double width = BubbleLayout::kMinWidth;
  // Rounding up keeps a section from getting less than its natural width unless the cap below cuts
  // it: widths of 151.3 and 210.6 in a room of 304 give 211. The cap comes last, so rounding
  // cannot push the bubble past the room.
  for (const Measured& m : measured) width = std::max(width, std::ceil(m.width));
  width = std::min(width, std::max(room, BubbleLayout::kMinWidth));

  // An outgoing bubble ends at the right inset, another starts after the left inset and the avatar
  // column, which is 0 when there is none.
  const double left = layout_.outgoing() ? rowWidth() - row.right - width : row.left + column;
  double y = row.top;
  for (Measured& m : measured) {
    const BubbleInsets in = layout_.insets(m.section);
    // The card's height depends on its width, so it is measured anew before the sections below it
    // are placed. The text layouts are set again further down too, but their blocks keep the
    // height of the first pass.
    if (m.section == BubbleSection::LinkPreview) {
      preview_->layout(width - in.left - in.right);
      m.height = preview_->size().height();
    }
    Block block{m.section};
    // `outer` takes in the insets and `content` leaves them out: from y 10, with insets of 4 above
    // and 6 below and a height of 20, `outer` runs from 10 to 40 and `content` from 14 to 34; the
    // next section starts at 40.
    const double top = y;
    y += in.top;
    block.content = QRectF(left + in.left, y, width - in.left - in.right, m.height);
    if (m.section == BubbleSection::Media && layout_.visual()) block.content = QRectF(left, y, width, m.height);
    // m.width had the insets added, so they come off again here. Narrow media thus keeps its own
    // width instead of being stretched to a bubble that another section made wide.
    if (m.section == BubbleSection::Media && !layout_.visual())
      block.content.setWidth(std::min(block.content.width(), m.width - in.left - in.right));
    y += m.height + in.bottom;
    block.outer = QRectF(left, top, width, y - top);
    switch (m.section) {
      case BubbleSection::Text:
        // Laid again at the bubble's own width: lines of right-to-left text align to its edge.
        text_->layout(block.content.width());
        textOrigin_ = block.content.topLeft();
        // The footer ends at the bubble's right inset, not where the text ends, so it stays at the
        // edge when another section has made the bubble wider.
        if (layout_.textWithFooter())
          layOutFooter(QPointF(left + width - in.right, textOrigin_.y() + text_->height()), false);
        break;
      case BubbleSection::Translation:
        translation_->layout(std::max(1.0, block.content.width() - kBoxBorder - 8));
        // Past the bar and its gap, the same 10 taken off the width. hitAt subtracts this origin
        // to find the span under a point.
        translationOrigin_ = QPointF(block.content.left() + kBoxBorder + 8, block.content.top());
        break;
      case BubbleSection::FactCheck:
        factCheck_->layout(std::max(1.0, block.content.width() - kBoxBorder - 16));
        // Below the upper padding and the title's line; the height measured above counts both, and
        // the last 6 under the text.
        factCheckOrigin_ = QPointF(block.content.left() + kBoxBorder + 8, block.content.top() + 4 + title.height());
        break;
      case BubbleSection::FooterRow:
        layOutFooter(QPointF(left + width - in.right, block.content.bottom()), false);
        break;
      case BubbleSection::Media:
        // Six in from the corner of the media, as an overlay with a dark ground of its own, since
        // the picture under it can have any colour.
        if (layout_.footerOnMedia()) layOutFooter(block.content.bottomRight() - QPointF(6, 6), true);
        break;
      case BubbleSection::FoldedText:
        // Only as wide as its label: a point beside it in the section does not count as a tap on
        // it.
        reveal_ = QRectF(block.content.left(), block.content.top() + note.height() + 4,
                         button.horizontalAdvance(texts_.showMessage), button.height());
        break;
      case BubbleSection::Reactions: {
        double x = block.content.left();
        double cy = block.content.top();
        const double h = 3 + reaction.height() + 3;
        for (ReactionChip& c : chips_) {
          const double w = 8 + chipAdvance(reactionFont, c) + 8;
          // The breaks must fall where the measuring pass had them, or the chips would outgrow the
          // height set aside for them. The content has room for the widest line measured, and the
          // half pixel takes up rounding.
          if (x > block.content.left() && x + w > block.content.right() + 0.5) {
            x = block.content.left();
            cy += h + kReactionGap;
          }
          c.rect = QRectF(x, cy, w, h);
          x += w + kReactionGap;
        }
        break;
      }
      default:
        break;
    }
    blocks_.push_back(block);
  }
  frame_ = QRectF(left, row.top, width, y - row.top);
  if (layout_.showsAvatar()) {
    const double side = BubbleLayout::kAvatarSize;
    // The avatar stands on the level of the bubble's bottom edge, so beside a bubble lower than
    // itself it reaches above the bubble's top.
    avatar_ = QRectF(row.left, frame_.bottom() - side, side, side);
  }
  // Rounded up to a whole height for the row: a frame ending at 120.4 with a bottom inset of 2
  // gives 123, or 125 when a keyboard follows.
  height_ = std::ceil(frame_.bottom() + row.bottom + (layout_.hasKeyboard() ? kKeyboardGap : 0));
}

// Stacks the reply header, the media and the footer without a bubble around them. The wider of
// header and media sets the width, and the narrower one keeps to the sender's side. frame_ is set
// although paint does not fill it here, because the avatar and the height are derived from it.
void MessageBubble::layOutBare(const Theme& theme, double room) {
  const BubbleInsets row = layout_.rowInsets();
  const double column = layout_.avatarColumn() ? BubbleLayout::kAvatarColumn : 0;
  const td_api::Message& message = *inputs_.message;
  const QFontMetricsF header(theme.font(kHeaderSize));
  const QFontMetricsF headerBold(theme.font(kHeaderSize, 600));
  const QSizeF media =
      media_ != nullptr && !media_->size().isEmpty() ? media_->size() : mediaPlaceholderSize(message, false, room);
  double width = media.width();
  double replyWidth = 0;
  double replyHeight = 0;
  if (layout_.has(BubbleSection::ReplyHeader)) {
    replyWidth = std::min(
        room, 6 + kReplyBorder + 8 +
                  std::max(headerBold.horizontalAdvance(texts_.replyName), header.horizontalAdvance(texts_.replyText)) +
                  8 + 6);
    replyHeight = 6 + 4 + (texts_.replyName.isEmpty() ? 0 : headerBold.height()) + header.height() + 4;
    width = std::max(width, replyWidth);
  }
  const double left = layout_.outgoing() ? rowWidth() - row.right - width : row.left + column;
  const double right = left + width;
  double y = row.top;
  if (replyHeight > 0) {
    // For an outgoing message that ends at 360, a header 131 wide starts at 229 and media 180 wide
    // at 180.
    const double x = layout_.outgoing() ? right - replyWidth : left;
    Block block{BubbleSection::ReplyHeader};
    block.outer = QRectF(x, y, replyWidth, replyHeight);
    // The space of 6 lies above the box and at its sides but not below, where `y` adds 4 before
    // the media.
    block.content = QRectF(x + 6, y + 6, replyWidth - 12, replyHeight - 6);
    blocks_.push_back(block);
    y += replyHeight + 4;
  }
  Block mediaBlock{BubbleSection::Media};
  const double mx = layout_.outgoing() ? right - media.width() : left;
  mediaBlock.content = QRectF(mx, y, media.width(), media.height());
  mediaBlock.outer = mediaBlock.content;
  blocks_.push_back(mediaBlock);
  y = mediaBlock.content.bottom();
  if (layout_.footerOnMedia()) {
    layOutFooter(mediaBlock.content.bottomRight() - QPointF(6, 6), true);
  } else {
    // Only the size and the right edge matter in this call: moveTop replaces the vertical place
    // with 4 below the media. It stays an overlay, white on its dark ground, because no bubble is
    // painted behind it.
    layOutFooter(QPointF(mediaBlock.content.right(), 0), true);
    footer_.moveTop(y + 4);
    y = footer_.bottom();
  }
  frame_ = QRectF(left, row.top, width, y - row.top);
  if (layout_.showsAvatar()) {
    const double side = BubbleLayout::kAvatarSize;
    avatar_ = QRectF(row.left, frame_.bottom() - side, side, side);
  }
  height_ = std::ceil(frame_.bottom() + row.bottom + (layout_.hasKeyboard() ? kKeyboardGap : 0));
}

double MessageBubble::rowWidth() const { return rowWidth_; }

// The content box of the first block of `section`, or an empty rect when there is none. An empty
// rect contains no point, so hit tests can use the result without a check.
QRectF MessageBubble::sectionRect(BubbleSection section) const {
  for (const Block& block : blocks_) {
    if (block.section == section) return block.content;
  }
  return {};
}

// `point` is in the bubble's coordinates, before paint's `origin` is added. The first match wins,
// so the order decides where boxes overlap: the chips come first, the tappable spans after the
// other parts, and the row takes what is left. The footer has no kind of its own; a point on it
// goes to what lies there, such as the media or the row.
MessageBubble::Hit MessageBubble::hitAt(QPointF point) const {
  Hit hit;
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    if (chips_[i].rect.contains(point)) {
      hit.kind = Hit::Kind::Reaction;
      hit.reaction = static_cast<int>(i);
      return hit;
    }
  }
  for (const Block& block : blocks_) {
    if (block.section == BubbleSection::ReplyHeader && block.content.contains(point)) {
      hit.kind = Hit::Kind::ReplyHeader;
      return hit;
    }
  }
  if (!reveal_.isEmpty() && reveal_.contains(point)) {
    hit.kind = Hit::Kind::Reveal;
    return hit;
  }
  if (media_ != nullptr && sectionRect(BubbleSection::Media).contains(point)) {
    hit.kind = Hit::Kind::Media;
    return hit;
  }
  if (preview_ != nullptr) {
    const QRectF box = sectionRect(BubbleSection::LinkPreview);
    if (preview_->card().translated(box.topLeft()).contains(point)) {
      hit.kind = Hit::Kind::LinkPreview;
      return hit;
    }
  }
  if (phones_ != nullptr) {
    const QRectF box = sectionRect(BubbleSection::PhoneButtons);
    // The test is whether a button was found, not its number, so the first one, index 0, counts as
    // a hit.
    if (const auto index = phones_->buttonAt(point - box.topLeft(), box.width())) {
      hit.kind = Hit::Kind::PhoneButton;
      hit.button = static_cast<int>(*index);
      return hit;
    }
  }
  if (comments_ != nullptr && sectionRect(BubbleSection::CommentsBar).contains(point)) {
    hit.kind = Hit::Kind::Comments;
    return hit;
  }
  const auto spanOf = [&](const FormattedTextLayout* text, QPointF origin) -> const TextSpan* {
    return text != nullptr ? text->tappableAt(point - origin) : nullptr;
  };
  // Each text is asked in its own coordinates, the point less the origin its layout was given. A
  // text that was not built is null and is passed over.
  for (const auto& [text, origin] :
       {std::pair{text_.get(), textOrigin_}, std::pair{translation_.get(), translationOrigin_},
        std::pair{factCheck_.get(), factCheckOrigin_}}) {
    if (const TextSpan* span = spanOf(text, origin)) {
      hit.kind = Hit::Kind::Span;
      hit.span = span;
      return hit;
    }
  }
  // Only the height counts here, so a point beside the bubble still belongs to its row. Above or
  // below the row the hit keeps its default kind.
  if (point.y() >= 0 && point.y() < height_) hit.kind = Hit::Kind::Row;
  return hit;
}

void MessageBubble::drawLine(QPainter& p, const QFont& font, const QColor& colour, const QRectF& box,
                             const QString& text) const {
  const ShapedLine line = ShapedLineCache::forUiThread().line(font, text, box.width());
  p.setFont(font);
  p.setPen(colour);
  p.drawStaticText(QPointF(box.left(), box.top() + (box.height() - line.height) / 2), line.text);
}

// Draws the items from left to right at `x`, which the drawing lambdas read by reference. The
// widths and gaps are those layOutFooter summed, so the row fills footer_ exactly. An empty footer
// draws nothing.
void MessageBubble::paintFooter(QPainter& p, const td_api::Chat* chat, const Theme& theme) const {
  if (footer_.isEmpty() || inputs_.message == nullptr) return;
  const ChatColors& colours = chatColors(theme);
  const QColor ink =
      footerOverlay_ ? QColor(Qt::white) : (layout_.outgoing() ? colours.outgoingMeta : colours.incomingMeta);
  QRectF line = footer_;
  if (footerOverlay_) {
    p.setPen(Qt::NoPen);
    // 0.38 of 255 is 96.9, so the alpha is 97. The ink is white on it whatever the theme.
    p.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(255 * kOverlayOpacity))));
    p.drawRoundedRect(footer_, std::min(kOverlayRadius, footer_.height() / 2),
                      std::min(kOverlayRadius, footer_.height() / 2));
    // Takes off the padding that layOutFooter added for an overlay.
    line = footer_.adjusted(6, 2, -6, -2);
  }
  const QFont font = footerFont(family_, scale_);
  const QFontMetricsF metrics(font);
  const double baseline = line.top() + (line.height() - metrics.height()) / 2 + metrics.ascent();
  const double middle = line.center().y();
  double x = line.left();
  const auto drawIcon = [&](Icon icon, double size, const QColor& colour) {
    paintIcon(p, icon, QRectF(x, middle - size / 2, size, size), colour);
  };
  const auto drawGlyph = [&](Icon glyph, double size, const QColor& colour) {
    paintContentGlyph(p, glyph, QRectF(x, middle - size / 2, size, size), colour);
  };
  const auto drawText = [&](const QString& text, const QFont& f, const QColor& colour) {
    p.setFont(f);
    p.setPen(colour);
    const ShapedLine line = ShapedLineCache::forUiThread().line(f, text);
    p.drawStaticText(QPointF(x, baseline - line.ascent), line.text);
  };
  for (const FooterItem& item : footerItems_) {
    x += item.gapBefore;
    switch (item.kind) {
      case FooterItem::Kind::Pin:
        drawIcon(Icon::PushPin, item.iconSize, ink);
        break;
      case FooterItem::Kind::Views: {
        drawIcon(Icon::Eye, item.iconSize, ink);
        // `x` steps past the icon for the count and then goes back, because the end of the loop
        // adds item.width for both. Without the way back the next item would land too far right.
        const double save = x;
        x += item.iconSize + 2 * scale_;
        drawText(item.text, font, ink);
        x = save;
        break;
      }
      case FooterItem::Kind::Deleted: {
        // On the overlay's dark ground the mark is white like the other items; elsewhere it takes
        // the error colour.
        const QColor red = footerOverlay_ ? QColor(Qt::white) : theme.error;
        drawGlyph(kDeleteGlyph, item.iconSize, red);
        const double save = x;
        x += item.iconSize;
        drawText(item.text, font, red);
        x = save;
        break;
      }
      case FooterItem::Kind::History:
        drawGlyph(kHistoryGlyph, item.iconSize, ink);
        break;
      case FooterItem::Kind::Effect:
        drawText(item.text, footerEmojiFont(family_, scale_), ink);
        break;
      case FooterItem::Kind::Edited:
      case FooterItem::Kind::Time:
        drawText(item.text, font, ink);
        break;
      case FooterItem::Kind::Status: {
        // Worked out at each painting from the chat passed in, so a change from sent to read needs
        // a repaint but no new layout. Without a chat the message shows as sent.
        const FooterStatus status =
            chat != nullptr ? footerStatus(*inputs_.message, *chat, inputs_.isSavedMessages) : FooterStatus::Sent;
        switch (status) {
          case FooterStatus::Failed:
            // This size and the one for a pending message apply to the drawing only: `x` still
            // moves on by item.width, so the items after it keep their place when the status
            // changes.
            drawIcon(Icon::Error, 14 * scale_, theme.error);
            break;
          case FooterStatus::Pending:
            drawIcon(Icon::Schedule, 13 * scale_, ink);
            break;
          case FooterStatus::Read:
            drawIcon(Icon::DoneAll, item.iconSize, ink);
            break;
          case FooterStatus::Sent:
            drawIcon(Icon::Done, item.iconSize, ink);
            break;
        }
        break;
      }
    }
    x += item.width + item.gapAfter;
  }
}

// Where the view paints: the top left of its section with the view's own size, which can be
// narrower than the section. Empty without a view or for a view of empty size.
QRectF MessageBubble::mediaRect() const {
  if (media_ == nullptr || media_->size().isEmpty()) return {};
  const QRectF section = sectionRect(BubbleSection::Media);
  return section.isEmpty() ? QRectF() : QRectF(section.topLeft(), media_->size());
}

// Collects the pictures drawn over the custom emoji of one text, one per emoji id however often it
// occurs, at the size of the first span that has a box. Asking the host is also what gets a
// missing picture loaded; until it comes the id is left out, and the text shows its glyphs.
MessageBubble::EmojiPictures MessageBubble::emojiPictures(const FormattedTextLayout& text, const QPainter& p,
                                                          MediaHost& host) const {
  EmojiPictures pictures;
  const double dpr = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
  for (const TextSpan& span : text.spans()) {
    if (span.kind != TextSpanKind::CustomEmoji || pictures.contains(span.id)) continue;
    const QRectF box = text.emojiRect(span);
    if (box.isEmpty()) continue;
    // Rounded up, so a box 18.2 wide at a ratio of 1.5 asks for 28 pixels, not 27.
    const QSize device(static_cast<int>(std::ceil(box.width() * dpr)), static_cast<int>(std::ceil(box.height() * dpr)));
    QImage picture = host.customEmoji(inputs_.message->id, span.id, device);
    if (picture.isNull()) continue;
    // Laid out before the picture was there: the glyphs still show under it.
    if (!text.inputs().picturedEmoji.contains(span.id)) host.rebuildLater(inputs_.message->id);
    pictures.emplace(span.id, std::move(picture));
  }
  return pictures;
}

// The outline of what the media covers, in the bubble's coordinates; empty when no view shows.
// Clipped media is cut with the same corners that paint clips to, so the shape matches what is
// seen.
QPainterPath MessageBubble::mediaShape() const {
  QPainterPath shape;
  const QRectF box = mediaRect();
  if (box.isEmpty()) return shape;
  shape.addRect(box);
  if (layout_.mediaClipped())
    return roundedPath(sectionRect(BubbleSection::Media), layout_.mediaCorners()).intersected(shape);
  return shape;
}

// False when the point misses the media or the view leaves the tap, so the caller can go on with
// its own. `point` and `box` share the bubble's coordinates, and `box` begins where paint places
// the view.
bool MessageBubble::tapMedia(QPointF point, MediaHost& host, QWidget* context) const {
  const QRectF box = sectionRect(BubbleSection::Media);
  if (media_ == nullptr || !box.contains(point)) return false;
  return media_->tap(point, box, host, context);
}

// Works like tapMedia, but asks the view's hold.
bool MessageBubble::holdMedia(QPointF point, MediaHost& host, QWidget* context) const {
  const QRectF box = sectionRect(BubbleSection::Media);
  if (media_ == nullptr || !box.contains(point)) return false;
  return media_->hold(point, box, host, context);
}

// The shadow is the bubble's outline one pixel lower. It is drawn first, since the other way round
// it would darken the bubble.
void MessageBubble::paintFrame(QPainter& p, const QColor& fill) const {
  const BubbleCorners corners = fittedCorners(frame_, layout_.corners());
  const QColor shadowColour(0, 0, 0, static_cast<int>(std::lround(255 * kShadowAlpha)));
  const QRectF shadow = frame_.translated(0, 1);
  // Between the rows of the corners both outlines run straight down, and an opaque bubble hides
  // its shadow there: the shadow is drawn only in the rows of the corners and below the bottom
  // edge (pieces that meet the bubble's on whole rows). Outlined whole, the bubble and its shadow
  // cost more than the rest of its painting.
  const double topEnd = std::ceil(frame_.top() + std::max(corners.topLeft, corners.topRight)) + 1;
  // With a frame from 8 to 208 and radii of 18, the top piece ends at 27 and the bottom one starts
  // at 189. The extra pixel makes up for the shadow's shift.
  const double bottomStart = std::floor(frame_.bottom() - std::max(corners.bottomLeft, corners.bottomRight)) - 1;
  // A fill that is not opaque lets the shadow show through, so it must be drawn whole. In a low
  // bubble the two pieces would meet or overlap, and the shadow would be blended twice there.
  if (fill.alpha() != 255 || bottomStart <= topEnd) {
    fillRoundedRect(p, shadow, radiiOf(corners), shadowColour);
    fillRoundedRect(p, frame_, radiiOf(corners), fill);
    return;
  }
  // Zero radii keep the inner edge of each piece straight; the bubble drawn last covers that edge.
  fillRoundedRect(p, QRectF(shadow.topLeft(), QPointF(shadow.right(), topEnd)),
                  {corners.topLeft, corners.topRight, 0, 0}, shadowColour);
  fillRoundedRect(p, QRectF(QPointF(shadow.left(), bottomStart), shadow.bottomRight()),
                  {0, 0, corners.bottomRight, corners.bottomLeft}, shadowColour);
  fillRoundedRect(p, frame_, radiiOf(corners), fill);
}

// Paints the avatar, the frame, the sections and at last the footer, so that a footer on the media
// ends up over it. `origin` is where the bubble's own (0, 0) goes, and the boxes are used as laid
// out. Without a host no avatar photo or emoji picture is asked for; `chat` serves only the
// footer's status.
void MessageBubble::paint(QPainter& p, QPointF origin, const td_api::Chat* chat, const Theme& theme,
                          MediaHost* host) const {
  if (inputs_.message == nullptr) return;
  p.save();
  p.translate(origin);
  p.setRenderHint(QPainter::Antialiasing);
  const ChatColors& colours = chatColors(theme);
  const bool outgoing = layout_.outgoing();
  const QColor ink = outgoing ? colours.outgoingText : colours.incomingText;
  const QColor primary = theme.scheme.primary;
  const QColor placeholder = withOpacity(outgoing ? colours.outgoingMeta : colours.incomingMeta, 0.18);

  // The account is fetched only when there is an avatar box to fill and the sender is a user.
  const auto* senderUser = td_api::as<td_api::MessageSenderUser>(inputs_.message->senderId.get());
  const std::shared_ptr<TelegramAccount> account =
      host != nullptr && senderUser != nullptr && !avatar_.isEmpty() ? host->account() : nullptr;
  if (account != nullptr && host->avatars() != nullptr) {
    host->avatars()->paintUser(p, avatar_, senderUser->userId, account, theme, dynamic_cast<const QWidget*>(p.device()),
                               false, QColor());
  } else if (!avatar_.isEmpty()) {
    // For senders that are not users, or when there is no host or account: drawn from the name and
    // the sender's id, without a photo.
    Avatar::Data data;
    data.name = texts_.senderName;
    data.seed = layout_.senderId();
    data.size = avatar_.width();
    paintAvatarBase(p, avatar_, data, theme.font(theme.typography.bodyMedium), scale_);
  }
  if (!layout_.bare()) paintFrame(p, outgoing ? colours.outgoingBubble : colours.incomingBubble);
  QFont chipFont = theme.font(kBubbleChipTextSize, 700);
  chipFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3 * scale_);
  for (const Block& block : blocks_) {
    const QRectF& r = block.content;
    switch (block.section) {
      case BubbleSection::RiskChip: {
        const QFontMetricsF metrics(chipFont);
        // The section can be wider than the chip when another one sets the bubble's width, so the
        // chip's own width is summed again, just as layOutBubble measured it.
        const QRectF box(r.left(), r.top(), 9 + 15 * scale_ + 4 + metrics.horizontalAdvance(texts_.riskLabel) + 9,
                         r.height());
        const double radius = std::min(kBubbleChipRadius, box.height() / 2);
        p.setPen(QPen(withOpacity(theme.error, 0.5), 1));
        p.setBrush(withOpacity(theme.error, 0.10));
        p.drawRoundedRect(box, radius, radius);
        paintIcon(p, Icon::Warning, QRectF(box.left() + 9, box.center().y() - 7.5 * scale_, 15 * scale_, 15 * scale_),
                  theme.error);
        drawLine(p, chipFont, theme.error,
                 QRectF(box.left() + 9 + 15 * scale_ + 4, box.top(), box.width(), box.height()), texts_.riskLabel);
        break;
      }
      case BubbleSection::SenderName:
        drawLine(p, theme.font(kBubbleNameSize, 600), layout_.senderNameColour(), r, texts_.senderName);
        break;
      case BubbleSection::ForwardHeader: {
        const QFont regular = theme.font(kHeaderSize);
        const QFont bold = theme.font(kHeaderSize, 600);
        const double first = QFontMetricsF(regular).height();
        drawLine(p, regular, primary, QRectF(r.left(), r.top(), r.width(), first), texts_.forwardedFrom);
        drawLine(p, bold, primary, QRectF(r.left(), r.top() + first, r.width(), r.height() - first),
                 texts_.forwardName);
        break;
      }
      case BubbleSection::ReplyHeader: {
        QPainterPath box;
        box.addRoundedRect(r, kReplyRadius, kReplyRadius);
        p.save();
        // The clip makes the square bar follow the rounded left corners. It is dropped again at
        // once, or it would cut off the sections painted after this one.
        p.setClipPath(box);
        p.fillRect(r, withOpacity(primary, 0.10));
        p.fillRect(QRectF(r.left(), r.top(), kReplyBorder, r.height()), primary);
        p.restore();
        const QFont regular = theme.font(kHeaderSize);
        const QFont bold = theme.font(kHeaderSize, 600);
        // The paddings both layouts measured with: 8 after the bar, 8 at the right, 4 above and
        // below.
        const QRectF inner = r.adjusted(kReplyBorder + 8, 4, -8, -4);
        double y = inner.top();
        if (!texts_.replyName.isEmpty()) {
          const double h = QFontMetricsF(bold).height();
          drawLine(p, bold, primary, QRectF(inner.left(), y, inner.width(), h), texts_.replyName);
          y += h;
        }
        drawLine(p, regular, ink, QRectF(inner.left(), y, inner.width(), QFontMetricsF(regular).height()),
                 texts_.replyText);
        break;
      }
      case BubbleSection::Media: {
        if (media_ != nullptr && !media_->size().isEmpty()) {
          p.save();
          // Edge-to-edge media follows the bubble's corners.
          if (layout_.mediaClipped()) p.setClipPath(roundedPath(r, layout_.mediaCorners()), Qt::IntersectClip);
          media_->paint(p, QRectF(r.topLeft(), media_->size()), host, theme);
          p.restore();
          break;
        }
        if (media_ != nullptr) break;  // a kind without a view: an empty box
        // Without a view the block is a flat tint: with the bubble's corners, as a plain rectangle
        // for other visual media, or with corners of 8.
        if (layout_.mediaClipped()) {
          fillRoundedRect(p, r, radiiOf(fittedCorners(r, layout_.mediaCorners())), placeholder);
        } else if (layout_.visual()) {
          fillRectInBands(p, r, placeholder);
        } else {
          fillRoundedRect(p, r, radiiOf(fittedCorners(r, {8, 8, 8, 8})), placeholder);
        }
        break;
      }
      case BubbleSection::Text:
        // Without a host there are no pictures, and custom emoji show as glyphs.
        text_->paint(p, textOrigin_, host != nullptr ? emojiPictures(*text_, p, *host) : EmojiPictures());
        break;
      case BubbleSection::FoldedText: {
        const QFont noteFont = italic(theme.font(kNoteSize));
        const double h = QFontMetricsF(noteFont).height();
        drawLine(p, noteFont, theme.hint, QRectF(r.left(), r.top(), r.width(), h), texts_.hiddenNote);
        drawLine(p, theme.font(kNoteSize, 600), primary, reveal_, texts_.showMessage);
        break;
      }
      case BubbleSection::Translation:
        p.fillRect(QRectF(r.left(), r.top(), kBoxBorder, r.height()), primary);
        translation_->paint(p, translationOrigin_,
                            host != nullptr ? emojiPictures(*translation_, p, *host) : EmojiPictures());
        break;
      case BubbleSection::FactCheck: {
        p.fillRect(r, withOpacity(theme.error, 0.08));
        p.fillRect(QRectF(r.left(), r.top(), kBoxBorder, r.height()), theme.error);
        const QFont titleFont = theme.font(kFactTitleSize, 700);
        drawLine(p, titleFont, theme.error,
                 QRectF(r.left() + kBoxBorder + 8, r.top() + 4, r.width() - kBoxBorder - 16,
                        QFontMetricsF(titleFont).height()),
                 texts_.factCheckTitle);
        factCheck_->paint(p, factCheckOrigin_,
                          host != nullptr ? emojiPictures(*factCheck_, p, *host) : EmojiPictures());
        break;
      }
      case BubbleSection::LinkPreview:
        preview_->paint(p, block.outer.topLeft(), host, theme, inputs_.message->id);
        break;
      case BubbleSection::PhoneButtons:
        if (phones_ != nullptr) phones_->paint(p, block.outer);
        break;
      case BubbleSection::CommentsBar:
        comments_->paint(p, block.outer, theme, outgoing ? colours.outgoingBubble : colours.incomingBubble, host);
        break;
      case BubbleSection::Reactions: {
        const QFont font = theme.font(kReactionSize, 600);
        // The contrast of the labels is judged on this colour, so it must be the one paintFrame
        // has filled the bubble with.
        const QColor bubble = outgoing ? colours.outgoingBubble : colours.incomingBubble;
        for (const ReactionChip& c : chips_) {
          const auto [fill, text] = reactionChipColours(c, theme, bubble);
          const double radius = std::min(kReactionRadius, c.rect.height() / 2);
          QPainterPath chipBox;
          chipBox.addRoundedRect(c.rect, radius, radius);
          fillPathInBands(p, chipBox, fill);
          // paintChipLabel draws in the painter's font and pen and sets neither itself.
          p.setFont(font);
          p.setPen(text);
          paintChipLabel(p, font, c);
        }
        break;
      }
      default:
        break;
    }
  }
  paintFooter(p, chat, theme);
  p.restore();
}

// Loads the fonts of a look before the first real bubble needs them, by laying out and painting
// two made-up messages into an image that is thrown away. Must run on the UI thread, whose line
// cache it uses. Only the last look is remembered: a call with the same look returns at once,
// while going back to an earlier one runs it again.
void prepareBubbleFonts(const Theme& theme) {
  // Once per look: a new text scale or font family loads fonts of its own.
  static QString prepared;
  // A family Sans at a scale of 1.25 gives Sans/1.25. Colours are not part of the key, so a change
  // of colours alone prepares nothing anew.
  const QString key = theme.fontFamily + QLatin1Char('/') + QString::number(theme.textScale);
  if (prepared == key) return;
  prepared = key;

  // The chat and its messages exist only in this function, so the ids need just to agree: both
  // messages carry the group's id, and the reply names a message in the same group that is not
  // built.
  auto group = std::make_shared<td_api::Chat>();
  group->id = -1;
  group->type = std::make_shared<td_api::ChatTypeBasicGroup>(1);
  auto incoming = std::make_shared<td_api::Message>();
  incoming->id = 2;
  incoming->chatId = group->id;
  incoming->senderId = std::make_shared<td_api::MessageSenderUser>(2);
  // The edit date, the pin and, further down, the reply, forward and reaction are set so that the
  // parts of a bubble that depend on them can appear as well.
  incoming->editDate = 1;
  incoming->isPinned = true;
  // Digits only: the point is the fonts, not the glyphs of any language. The message's text has
  // a span of each look that has a font of its own (bold, italic, code, bold code, a link) and a
  // custom emoji, whose stand-in emoji is drawn larger than the text until its picture comes.
  const QString sample = QStringLiteral("00 11 22 33 44");
  const QString text = sample + QStringLiteral(" 55 \U0001F642");
  using Entities = std::vector<std::shared_ptr<const td_api::TextEntity>>;
  // Offsets and lengths count UTF-16 units, as TDLib does: the pairs of the sample start at 0, 3,
  // 6, 9 and 12, the added 55 at 15 and the emoji, two units long, at 18. Two entities cover the
  // pair at 15, which makes the bold code. Another sample text would shift them all.
  Entities entities{
      std::make_shared<td_api::TextEntity>(3, 2, std::make_shared<td_api::TextEntityTypeBold>()),
      std::make_shared<td_api::TextEntity>(6, 2, std::make_shared<td_api::TextEntityTypeItalic>()),
      std::make_shared<td_api::TextEntity>(9, 2, std::make_shared<td_api::TextEntityTypeCode>()),
      std::make_shared<td_api::TextEntity>(12, 2, std::make_shared<td_api::TextEntityTypeTextUrl>("https://a.b/")),
      std::make_shared<td_api::TextEntity>(15, 2, std::make_shared<td_api::TextEntityTypeBold>()),
      std::make_shared<td_api::TextEntity>(15, 2, std::make_shared<td_api::TextEntityTypeCode>()),
      std::make_shared<td_api::TextEntity>(18, 2, std::make_shared<td_api::TextEntityTypeCustomEmoji>(1)),
  };
  auto content = std::make_shared<td_api::MessageText>();
  content->text = std::make_shared<td_api::FormattedText>(text.toStdString(), std::move(entities));
  incoming->content = content;
  auto reply = std::make_shared<td_api::MessageReplyToMessage>();
  reply->chatId = group->id;
  reply->messageId = 1;
  incoming->replyTo = reply;
  auto forward = std::make_shared<td_api::MessageForwardInfo>();
  forward->origin = std::make_shared<td_api::MessageOriginHiddenUser>("0");
  incoming->forwardInfo = forward;
  auto reactions = std::make_shared<td_api::MessageReactions>();
  auto reaction = std::make_shared<td_api::MessageReaction>();
  reaction->type = std::make_shared<td_api::ReactionTypeEmoji>("\xF0\x9F\x99\x82");
  reaction->totalCount = 1;
  reactions->reactions.push_back(reaction);
  auto info = std::make_shared<td_api::MessageInteractionInfo>();
  info->reactions = reactions;
  incoming->interactionInfo = info;
  // Copied once the other fields are set. The copy shares the content, reply, forward and
  // reactions with `incoming`, so a change inside one of those would show in both messages.
  auto outgoing = std::make_shared<td_api::Message>(*incoming);
  outgoing->isOutgoing = true;

  BubbleTexts texts;
  texts.senderName = texts.forwardName = texts.replyName = QStringLiteral("0");
  texts.forwardedFrom = texts.replyText = sample;
  // Its width serves as the row's and the screen's below. What falls outside the image is merely
  // cut off, as the text is shaped all the same.
  QImage scratch(480, 200, QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  QPainter painter(&scratch);
  for (const auto& message : {incoming, outgoing}) {
    BubbleInputs inputs;
    inputs.message = message;
    inputs.chat = group;
    inputs.showSender = true;
    inputs.isLastInGroup = true;
    inputs.screenWidth = scratch.width();
    inputs.textScale = theme.textScale;
    inputs.fontFamily = theme.fontFamily;
    inputs.footer.time = QStringLiteral("00:00");
    inputs.footer.edited = QStringLiteral("0");
    const MessageBubble bubble(inputs, texts, theme, scratch.width());
    // No host is passed, so painting asks for no files, avatars or emoji pictures. The chat is
    // passed so that a status in the footer is worked out as in a real list.
    bubble.paint(painter, QPointF(), group.get(), theme);
  }
}

}  // namespace norvel
