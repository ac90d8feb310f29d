/*
 * Decides how a message bubble is put together, without painting it. The constructor reads the
 * message, chat and settings into flags, then lists the sections from top to bottom and derives
 * corners, insets and footer width from them. The flags build on each other, so the order of its
 * statements matters: text before link risk, risk before folding, folding before the footer's
 * place. The free functions measure the footer with the fonts and items it is made of.
 */
#include "app/features/messages/bubble_layout.h"

#include "app/core/font_choice.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/messages/message_media.h"
#include "app/state/link_risk.h"
#include "app/state/telegram/object_queries.h"
#include "app/widgets/avatar.h"
#include "app/widgets/shaped_line_cache.h"
#include "tdlib_ex/td_api.h"

#include <QFont>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace norvel {
namespace {

// A point is 1/72 inch and a logical pixel 1/96, so 12 pixels become 9 points.
constexpr double kPointsPerPixel = 0.75;

// The caption of the media kinds that carry one, or the text of a text message.
std::shared_ptr<const td_api::FormattedText> textOf(const td_api::MessageContent* content) {
  // Null means the kind has no text at all. A caption that is present but empty is still returned,
  // so callers must test its text too.
  if (content == nullptr) return nullptr;
  switch (content->getId()) {
    case td_api::MessageText::ID:
      return static_cast<const td_api::MessageText*>(content)->text;
    case td_api::MessagePhoto::ID:
      return static_cast<const td_api::MessagePhoto*>(content)->caption;
    case td_api::MessageVideo::ID:
      return static_cast<const td_api::MessageVideo*>(content)->caption;
    case td_api::MessageAnimation::ID:
      return static_cast<const td_api::MessageAnimation*>(content)->caption;
    case td_api::MessageDocument::ID:
      return static_cast<const td_api::MessageDocument*>(content)->caption;
    case td_api::MessageAudio::ID:
      return static_cast<const td_api::MessageAudio*>(content)->caption;
    case td_api::MessageVoiceNote::ID:
      return static_cast<const td_api::MessageVoiceNote*>(content)->caption;
    default:
      return nullptr;
  }
}

// The kinds the constructor gives the short section list: an optional reply header, the media and
// a footer.
bool isBare(const td_api::MessageContent* content) {
  if (content == nullptr) return false;
  const auto id = content->getId();
  return id == td_api::MessageVideoNote::ID || id == td_api::MessageSticker::ID || id == td_api::MessageDice::ID ||
         id == td_api::MessageAnimatedEmoji::ID;
}

// The kinds that may run edge to edge. The constructor withdraws this for blocked media and
// decides it anew for albums.
bool isVisual(const td_api::MessageContent* content) {
  if (content == nullptr) return false;
  const auto id = content->getId();
  return id == td_api::MessageVideo::ID || id == td_api::MessagePhoto::ID || id == td_api::MessageAnimation::ID;
}

// The links of a text for the risk verdict: web addresses as written, text links with the text
// they show, in the stored order.
std::vector<std::pair<QString, std::optional<QString>>> linksOf(const td_api::FormattedText& text) {
  // Telegram counts entity offsets in UTF-16 units, as QString does. Cutting the UTF-8 string
  // instead would miss the link after any non-ASCII character.
  const QString string = QString::fromStdString(text.text);
  const auto length = static_cast<std::int64_t>(string.size());
  std::vector<std::pair<QString, std::optional<QString>>> links;
  for (const auto& entity : text.entities) {
    if (entity == nullptr || entity->type == nullptr) continue;
    // Offsets are forced into the text. With 10 characters, an entity at 8 of length 5 sums to 13,
    // is cut to 10 and yields the last 2 characters.
    const std::int64_t start = std::clamp<std::int64_t>(entity->offset, 0, length);
    const std::int64_t extent = std::max<std::int64_t>(entity->length, 0);
    // Saturated: a length near the limit must not wrap the sum round into the text.
    const std::int64_t sum = entity->offset > 0 && extent > std::numeric_limits<std::int64_t>::max() - entity->offset
                                 ? std::numeric_limits<std::int64_t>::max()
                                 : entity->offset + extent;
    const std::int64_t end = std::clamp<std::int64_t>(sum, start, length);
    const QString part = string.mid(static_cast<int>(start), static_cast<int>(end - start));
    if (entity->type->getId() == td_api::TextEntityTypeUrl::ID) {
      // A plain address shows exactly where it leads, so there is no separate shown text to
      // compare it with.
      links.emplace_back(part, std::nullopt);
    } else if (const auto* textUrl = td_api::as<td_api::TextEntityTypeTextUrl>(entity->type.get())) {
      links.emplace_back(QString::fromStdString(textUrl->url), part);
    }
  }
  return links;
}

std::int64_t viewCountOf(const td_api::Message& message) {
  return message.interactionInfo ? message.interactionInfo->viewCount : 0;
}

}  // namespace

// The share drops above 600, so the width is not steadily rising: 500 gives 390, 600 gives 468,
// 700 gives 420. From 800 on the cap of 480 holds.
double bubbleMaxWidth(double screenWidth) {
  const double width = screenWidth > 600 ? screenWidth * 0.6 : screenWidth * 0.78;
  return std::clamp(width, 0.0, 480.0);
}

QColor senderNameColour(int index) {
  static constexpr std::array<QRgb, 7> kColours{0xFFE17076, 0xFFF39C3D, 0xFF9B6CE0, 0xFF4FAD4F,
                                                0xFF3FB3C7, 0xFF3D8AD8, 0xFFD46BA4};
  // The clamp keeps at() from throwing: an index below 0 takes the first colour and one above 6
  // the last.
  return QColor::fromRgba(kColours.at(static_cast<std::size_t>(std::clamp(index, 0, 6))));
}

// An estimate at text scale 1, which the constructor multiplies by the scale and uses as a lower
// bound. An edited outgoing message gives 58 + 52 = 110; in a channel, a view count of four
// characters adds 7 * 4 + 24 = 52.
double footerBaseWidth(const td_api::Message& message, FooterMarks marks, bool channel) {
  double width = message.isOutgoing && !channel ? 58 : 40;
  if (message.editDate > 0) width += 52;
  if (marks.hasEditHistory) width += 14;
  if (marks.isDeleted) width += 82;
  if (message.isPinned) width += 15;
  const std::int64_t views = viewCountOf(message);
  if (channel && views > 0) width += 7.0 * static_cast<double>(formatCount(views).size()) + 24;
  return width;
}

QFont footerFont(const QString& family, double textScale) {
  QFont font;
  applyFontChoice(font, family);
  // Set in points after the family has been applied, with the pixel size scaled first and
  // converted last.
  font.setPointSizeF(BubbleLayout::kFooterTextSize * textScale * kPointsPerPixel);
  return font;
}

QFont footerEmojiFont(const QString& family, double textScale) {
  QFont font = footerFont(family, textScale);
  font.setPointSizeF(12 * textScale * kPointsPerPixel);
  return font;
}

// Lists the footer's parts in order, each with its width and gaps already scaled.
// footerMeasuredWidth adds up this same list, so a new mark added here is counted there as well.
std::vector<FooterItem> footerItems(const td_api::Message& message, FooterMarks marks, bool channel,
                                    const FooterTexts& texts, const QString& family, double textScale) {
  // The same times and labels on every bubble: measured once per font and text.
  ShapedLineCache& lines = ShapedLineCache::forUiThread();
  const QFont font = footerFont(family, textScale);
  const auto text = [&](const QString& s) { return lines.advance(font, s); };
  const double k = textScale;
  std::vector<FooterItem> items;
  using Kind = FooterItem::Kind;
  if (message.isPinned) items.push_back({Kind::Pin, {}, 12 * k, 12 * k, 0, 3 * k});
  const std::int64_t views = viewCountOf(message);
  if (channel && views > 0) {
    const QString count = formatCount(views);
    items.push_back({Kind::Views, count, 13 * k, 13 * k + 2 * k + text(count), 0, 6 * k});
  }
  if (marks.isDeleted) {
    // The space belongs to the label and is measured with it, which is why this item needs no gap
    // of its own.
    const QString label = texts.deletedLabel + QLatin1Char(' ');
    items.push_back({Kind::Deleted, label, 13 * k, 13 * k + text(label), 0, 0});
  }
  if (marks.hasEditHistory) items.push_back({Kind::History, {}, 12 * k, 12 * k, 0, 2 * k});
  // An effect whose emoji is not known yet takes no room.
  if (message.effectId != 0 && !texts.effectEmoji.isEmpty()) {
    // Measured with the emoji's own font, whose size differs from the footer text's.
    const double width = lines.advance(footerEmojiFont(family, textScale), texts.effectEmoji);
    items.push_back({Kind::Effect, texts.effectEmoji, 0, width, 0, 3 * k});
  }
  if (message.editDate > 0) {
    const QString edited = texts.edited + QLatin1Char(' ');
    items.push_back({Kind::Edited, edited, 0, text(edited), 0, 0});
  }
  // The one item that every footer has.
  items.push_back({Kind::Time, texts.time, 0, text(texts.time), 0, 0});
  // The same condition that picks 58 over 40 in footerBaseWidth; the two must change together.
  if (message.isOutgoing && !channel) items.push_back({Kind::Status, {}, 15 * k, 15 * k, 3 * k, 0});
  return items;
}

double footerMeasuredWidth(const td_api::Message& message, FooterMarks marks, bool channel, const FooterTexts& texts,
                           const QString& family, double textScale) {
  double width = kFooterLead * textScale;
  for (const FooterItem& item : footerItems(message, marks, channel, texts, family, textScale)) {
    width += item.gapBefore + item.width + item.gapAfter;
  }
  return width;
}

// The sending state is asked first, so a message that failed or is still on its way is never
// judged by its id. After that, with the last read id at 500, message 480 is Read and 520 is Sent.
// In Saved Messages, whatever was sent counts as read.
FooterStatus footerStatus(const td_api::Message& message, const td_api::Chat& chat, bool isSavedMessages) {
  if (td_api::as<td_api::MessageSendingStateFailed>(message.sendingState.get())) return FooterStatus::Failed;
  if (td_api::as<td_api::MessageSendingStatePending>(message.sendingState.get())) return FooterStatus::Pending;
  if (isSavedMessages || chat.lastReadOutboxMessageId >= message.id) return FooterStatus::Read;
  return FooterStatus::Sent;
}

// Message, chat and content may each be null, and the flags then fall back to false or empty.
// Nothing is kept from the inputs except the shared text.
BubbleLayout::BubbleLayout(const BubbleInputs& in) {
  const td_api::Message* message = in.message.get();
  const td_api::Chat* chat = in.chat.get();
  const td_api::MessageContent* content = message != nullptr ? message->content.get() : nullptr;
  const td_api::ChatType* type = chat != nullptr ? chat->type.get() : nullptr;
  const auto* supergroup = td_api::as<td_api::ChatTypeSupergroup>(type);

  ownMessage_ = message != nullptr && message->isOutgoing;
  // An own post in a channel is not laid out as outgoing, so this differs from ownMessage_, which
  // showsStatus uses.
  outgoing_ = ownMessage_ && !message->isChannelPost;
  channel_ = supergroup != nullptr && supergroup->isChannel;
  group_ = td_api::as<td_api::ChatTypeBasicGroup>(type) != nullptr || (supergroup != nullptr && !supergroup->isChannel);
  maxWidth_ = bubbleMaxWidth(in.screenWidth);
  bare_ = isBare(content);
  // The verdict here is for a single message; with an album this flag stays false.
  mediaBlocked_ = message != nullptr && in.album.empty() && mediaVerdict(*message, in.fileGuard, in.myId).has_value();
  visual_ = isVisual(content) && !mediaBlocked_;
  if (!in.album.empty()) {
    // An album is drawn edge to edge only as a grid of photos and videos.
    visual_ = std::all_of(in.album.begin(), in.album.end(), [](const auto& item) {
      // A null item or content yields 0, which matches neither kind, so one such item makes the
      // whole album non-visual.
      const std::int32_t kind = item != nullptr && item->content != nullptr ? item->content->getId() : 0;
      return kind == td_api::MessagePhoto::ID || kind == td_api::MessageVideo::ID;
    });
  }
  hasTranslation_ = in.hasTranslation;
  senderId_ = message != nullptr ? senderIdOf(message->senderId.get()) : 0;

  if (in.album.empty()) {
    text_ = textOf(content);
  } else {
    // The first caption that is not empty speaks for the whole album; later ones are ignored.
    for (const auto& item : in.album) {
      auto caption = item != nullptr ? textOf(item->content.get()) : nullptr;
      if (caption != nullptr && !caption->text.empty()) {
        text_ = std::move(caption);
        break;
      }
    }
  }
  hasText_ = text_ != nullptr && !text_->text.empty();
  risk_ = text_ != nullptr ? worstLinkRisk(linksOf(*text_), in.policy) : LinkRisk::safeLink();
  // Folded only while all three hold: a risky link, the policy to hide, and no reveal by the user
  // yet.
  hidden_ = risky() && in.policy.hideMessages && !in.revealed;
  // The footer has three places. It shares the text's block when the text is shown with no
  // translation under it, lies on visual media without text, and otherwise gets a row of its own.
  // A captioned photo takes the first, an uncaptioned one the second, a translated one the third.
  textWithFooter_ = hasText() && !in.hasTranslation && !hidden_;
  footerOnMedia_ = visual_ && !hasText() && !in.hasTranslation;

  if (message != nullptr) {
    if (const auto* keyboard = td_api::as<td_api::ReplyMarkupInlineKeyboard>(message->replyMarkup.get())) {
      hasKeyboard_ = !keyboard->rows.empty();
    }
  }
  // Replies to anything other than a message get no header, though they still prevent the clipping
  // of media below.
  const bool replyToMessage = message != nullptr && td_api::as<td_api::MessageReplyToMessage>(message->replyTo.get());

  if (bare_) {
    if (replyToMessage) sections_.push_back(BubbleSection::ReplyHeader);
    sections_.push_back(BubbleSection::Media);
    // A video note carries the footer over its corner; the others have it below.
    if (content->getId() != td_api::MessageVideoNote::ID) sections_.push_back(BubbleSection::FooterBelow);
    // Replaces the values worked out above, which assume an ordinary bubble. bare_ implies that
    // content is not null, so reading its id needs no check.
    footerOnMedia_ = content->getId() == td_api::MessageVideoNote::ID;
    textWithFooter_ = false;
  } else if (message != nullptr) {
    if (risky()) sections_.push_back(BubbleSection::RiskChip);
    // Groups name the sender of each incoming message that asks for it, while channels do so only
    // for a post with a signature.
    const bool senderLine =
        in.showSender && !outgoing_ &&
        (group_ || (channel_ && message->authorSignature.has_value() && !message->authorSignature->empty()));
    if (senderLine) sections_.push_back(BubbleSection::SenderName);
    if (message->forwardInfo) sections_.push_back(BubbleSection::ForwardHeader);
    if (replyToMessage) sections_.push_back(BubbleSection::ReplyHeader);
    if (content != nullptr && content->getId() != td_api::MessageText::ID) {
      sections_.push_back(BubbleSection::Media);
      if (visual_ && !senderLine && message->replyTo == nullptr && message->forwardInfo == nullptr) {
        mediaClipped_ = true;
        // With a radius of 16, an uncaptioned picture is rounded by 16 at all four corners. With a
        // caption the lower two are 0, because the text continues the bubble there.
        const double bottom = hasText() ? 0 : in.bubbleRadius;
        mediaCorners_ = {in.bubbleRadius, in.bubbleRadius, bottom, bottom};
      }
    }
    if (hasText()) sections_.push_back(hidden_ ? BubbleSection::FoldedText : BubbleSection::Text);
    // Left out while the text is folded, since the preview would reveal the link that the fold
    // hides.
    if (const auto* textContent = td_api::as<td_api::MessageText>(content);
        textContent && textContent->linkPreview && !hidden_) {
      sections_.push_back(BubbleSection::LinkPreview);
    }
    if (hasText() && !hidden_ && in.isSavedMessages) sections_.push_back(BubbleSection::PhoneButtons);
    if (in.hasTranslation) sections_.push_back(BubbleSection::Translation);
    if (message->factCheck) sections_.push_back(BubbleSection::FactCheck);
    // The third place for the footer, taken when neither of the other two applies, so it is never
    // missing and never doubled.
    if (!textWithFooter_ && !footerOnMedia_) sections_.push_back(BubbleSection::FooterRow);
    const auto& info = message->interactionInfo;
    if (info && info->reactions && !info->reactions->reactions.empty()) sections_.push_back(BubbleSection::Reactions);
    if (info && info->replyInfo && channel_) sections_.push_back(BubbleSection::CommentsBar);
  }

  const double r = in.bubbleRadius;
  // All corners are equal at first; the last bubble of a group then gets a smaller one on its
  // sender's side as the tail.
  corners_ = {r, r, r, r};
  if (in.isLastInGroup) {
    if (outgoing_) {
      corners_.bottomRight = r / kTailFactor;
    } else {
      corners_.bottomLeft = r / kTailFactor;
    }
  }
  // Media at the bottom of the bubble follows its corners there, the tail's included, so that
  // no sliver of the bubble shows past the picture.
  if (mediaClipped_ && mediaCorners_.bottomLeft > 0) {
    // The test for a positive corner leaves captioned media alone, whose lower corners must stay
    // square.
    mediaCorners_.bottomLeft = corners_.bottomLeft;
    mediaCorners_.bottomRight = corners_.bottomRight;
  }

  // Every incoming group bubble keeps the column, so the bubbles line up, while the picture itself
  // appears only beside the last one and only for a user, not for a chat that sends.
  avatarColumn_ = group_ && !outgoing_;
  showsAvatar_ = avatarColumn_ && in.isLastInGroup && message != nullptr &&
                 td_api::as<td_api::MessageSenderUser>(message->senderId.get()) != nullptr;
  rowInsets_ = {avatarColumn_ ? 6.0 : 8.0, in.isLastInGroup ? 2.0 : 1.0, 8, in.isLastInGroup ? 4.0 : 1.0};

  if (message != nullptr) {
    // The larger of the scaled estimate and the measured width. At scale 1.25 a plain outgoing
    // footer has an estimate of 72.5; if its texts measure 80, then 80 is reserved, so a wide font
    // or a long label does not run over the text.
    footerWidth_ = std::max(footerBaseWidth(*message, in.marks, channel_) * in.textScale,
                            footerMeasuredWidth(*message, in.marks, channel_, in.footer, in.fontFamily, in.textScale));
  }
}

bool BubbleLayout::has(BubbleSection section) const {
  return std::find(sections_.begin(), sections_.end(), section) != sections_.end();
}

// The space around a section inside the bubble. It depends on the flags as well as on the section,
// so it holds only for the layout it is asked of.
BubbleInsets BubbleLayout::insets(BubbleSection section) const {
  switch (section) {
    case BubbleSection::RiskChip:
      return {10, 8, 10, 0};
    case BubbleSection::SenderName:
    case BubbleSection::ForwardHeader:
    case BubbleSection::FoldedText:
    case BubbleSection::Translation:
    case BubbleSection::FactCheck:
      return {10, 6, 10, 0};
    case BubbleSection::ReplyHeader:
      return {6, 6, 6, 0};
    case BubbleSection::Media:
      // Visual media gets no space and reaches the bubble's edges; other media is set in like
      // text.
      return visual_ ? BubbleInsets{} : BubbleInsets{10, 8, 10, 0};
    case BubbleSection::Text:
      // When the text carries the footer it takes the 8 and 5 of FooterRow, so the footer keeps
      // the same distance from the bubble's edge in both places.
      return textWithFooter_ ? BubbleInsets{10, 6, 8, 5} : BubbleInsets{10, 6, 10, 0};
    case BubbleSection::FooterRow:
      return {10, 2, 8, 5};
    case BubbleSection::Reactions:
      return {8, 0, 8, 6};
    case BubbleSection::LinkPreview:
    case BubbleSection::PhoneButtons:
    case BubbleSection::CommentsBar:
    case BubbleSection::FooterBelow:
      return {};
  }
  return {};
}

// The namespace is spelled out because this member hides the free function of the same name. The
// index comes from the avatar's palette, so it depends on the sender's id alone.
QColor BubbleLayout::senderNameColour() const { return norvel::senderNameColour(avatarPaletteIndex(senderId_)); }

// Uses ownMessage_ and the kind of chat, as footerItems does for its status item, and not
// outgoing_, which goes by whether the message is a channel post.
bool BubbleLayout::showsStatus() const { return ownMessage_ && !channel_; }

}  // namespace norvel
