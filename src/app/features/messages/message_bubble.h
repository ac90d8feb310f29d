#pragma once

#include "app/features/messages/bubble_layout.h"
#include "app/features/messages/comments_bar.h"
#include "app/features/messages/link_preview_card.h"
#include "app/features/messages/media_view.h"
#include "app/features/messages/phone_chat_buttons.h"
#include "app/l10n/strings.h"
#include "app/widgets/formatted_text_view.h"
#include "app/widgets/ui_theme.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QPainter;
class QWidget;

namespace norvel {

class MediaHost;

// The texts a bubble shows beside its message's own, looked up by its owner in the account,
// the interface language and the shared state.
struct BubbleTexts {
  QString senderName = {};
  QString forwardedFrom = {};   // "forwarded_from"
  QString forwardName = {};     // the forward's origin
  QString replyName = {};       // the replied-to sender, or the reply's origin; may be empty
  QString replyText = {};       // quote, preview, "…" or "deleted_message"; line breaks as blanks
  QString riskLabel = {};       // "link_dangerous_label"
  QString hiddenNote = {};      // "link_hidden_message"
  QString showMessage = {};     // "link_show_message"
  QString factCheckTitle = {};  // "fact_check"
  // The translation with the entities found in it, when the message has one.
  std::shared_ptr<const td_api::FormattedText> translation = {};
  // Under the text: the link preview's "instant_view", the chat buttons of the phone numbers
  // whose users are known, and the comments bar's label and repliers.
  QString instantView = {};
  std::vector<PhoneChatButton> phoneButtons = {};
  CommentsBarTexts comments = {};
  // The interface language's texts, for the media's own (a blocked file's card, a preview line).
  Strings strings = Strings(QStringLiteral("en"));
};

// A reaction chip as shown: emoji or paid, its text and whether the user chose it.
struct ReactionChip {
  enum class Kind : std::uint8_t { Emoji, Paid };
  Kind kind = Kind::Emoji;
  QString emoji = {};  // of an emoji reaction
  QString text = {};   // "⭐ 12", "👍 3"
  bool chosen = false;
  QRectF rect;  // in the bubble's row
};
// The chips of a message's reactions in their order; custom emoji reactions are not shown.
std::vector<ReactionChip> reactionChipsOf(const td_api::Message& message);

// A chip's fill and text on a bubble of colour `bubble`. An idle emoji chip's text is the
// primary colour, or, where that does not reach 3:1 on the bubble (the dark theme's outgoing
// bubble, nearly that colour), the accent lightened or darkened until it reads.
struct ChipColours {
  QColor fill;
  QColor text;
};
ChipColours reactionChipColours(const ReactionChip& chip, const Theme& theme, const QColor& bubble);

// The size of the box a message's media takes until its own view draws it, at `maxWidth`.
QSizeF mediaPlaceholderSize(const td_api::Message& message, bool album, double maxWidth);

// Lays out and paints, into an image nobody sees, one bubble of each section kind, so that the
// fonts a chat's bubbles use (their sizes and weights, the icon font at the footer's sizes) are
// loaded before the first chat opens. Loading them takes about as long as the rest of a first
// screen; the home calls this once it is idle. UI thread; cheap after its first call per theme.
void prepareBubbleFonts(const Theme& theme);

// One message (or album) of the chat list as painted: the row with its avatar column, the
// bubble with its sections stacked from the layout's rules (risk chip, name, forward and reply
// headers, the media's box, the text with the footer in its last line, link preview, phone chat
// buttons, translation, fact check, footer row, reactions, comments bar) or the bare column of a sticker or video note. Built for one row width
// from its inputs; its owner (the list's delegate) keeps it while nothing it shows changed.
// Painting takes the colours of the theme it was built with; the sending status is painted
// from the chat as it is now. Plain value, no widget; UI thread (fonts).
class MessageBubble {
 public:
  // What a point of the row lands on.
  struct Hit {
    enum class Kind : std::uint8_t {
      None,
      Row,
      ReplyHeader,
      Reaction,
      Span,
      Reveal,
      Media,
      LinkPreview,
      PhoneButton,
      Comments
    };
    Kind kind = Kind::None;
    int reaction = -1;               // the chip's index
    int button = -1;                 // the phone button's index
    const TextSpan* span = nullptr;  // a tappable span of the text, translation or fact check
  };
  static constexpr double kShadowAlpha = 0x14 / 255.0;
  static constexpr double kHighlightOpacity = 0.18;

  MessageBubble(const BubbleInputs& inputs, const BubbleTexts& texts, const Theme& theme, double rowWidth,
                std::set<int> revealedSpoilers = {});
  MessageBubble(MessageBubble&&) noexcept;
  MessageBubble& operator=(MessageBubble&&) noexcept;
  ~MessageBubble();

  const BubbleLayout& layout() const { return layout_; }
  const BubbleInputs& inputs() const { return inputs_; }
  const BubbleTexts& texts() const { return texts_; }
  const std::vector<FooterItem>& footer() const { return footerItems_; }
  // The row's height, its insets included.
  double height() const { return height_; }
  // The bubble's box (or the bare column's) in the row.
  QRectF frame() const { return frame_; }
  // Where a section was laid, in the row; empty when the bubble has none.
  QRectF sectionRect(BubbleSection section) const;
  // The footer's box, wherever it sits (over the text, the media, on its own row, below).
  QRectF footerRect() const { return footer_; }
  QRectF avatarRect() const { return avatar_; }
  const std::vector<ReactionChip>& reactions() const { return chips_; }
  // The message's text as laid out (null without a visible text), and the translation's.
  const FormattedTextLayout* text() const { return text_.get(); }
  const FormattedTextLayout* translation() const { return translation_.get(); }
  // The views under the text, null when the bubble has none.
  const LinkPreviewCard* linkPreview() const { return preview_.get(); }
  const PhoneChatButtons* phoneButtons() const { return phones_.get(); }
  const CommentsBar* commentsBar() const { return comments_.get(); }
  // Where the text's first line starts, in the row.
  QPointF textOrigin() const { return textOrigin_; }

  Hit hitAt(QPointF point) const;

  // The view of the message's media (or album), null without one.
  const MediaView* media() const { return media_.get(); }
  // Where the media's view is drawn in the row (empty without one), and the shape it is clipped
  // to there: the bubble's corners for edge-to-edge media, else the box itself.
  QRectF mediaRect() const;
  QPainterPath mediaShape() const;
  // A tap at `point` (in the row) given to the media's view; true when the view took it.
  bool tapMedia(QPointF point, MediaHost& host, QWidget* context) const;
  // A long press or right click at `point` given to the media's view; true when it took it.
  bool holdMedia(QPointF point, MediaHost& host, QWidget* context) const;

  // Paints the row at `origin`. `chat`: the chat now (its read mark decides the ticks).
  // `media`: the list's media state; without it pictures show their placeholders.
  void paint(QPainter& painter, QPointF origin, const td_api::Chat* chat, const Theme& theme,
             MediaHost* media = nullptr) const;

 private:
  struct Block;
  void layOutBubble(const Theme& theme, double room);
  void layOutBare(const Theme& theme, double room);
  void layOutFooter(QPointF bottomRight, bool overlay);
  void paintFooter(QPainter& p, const td_api::Chat* chat, const Theme& theme) const;
  // The bubble's drop shadow and its box filled with `fill`.
  void paintFrame(QPainter& p, const QColor& fill) const;
  void drawLine(QPainter& p, const QFont& font, const QColor& colour, const QRectF& box, const QString& text) const;

  double rowWidth() const;
  using EmojiPictures = std::map<std::int64_t, QImage>;
  // The pictures of the custom emoji of `text` that `host` has now, at the painter's pixels.
  EmojiPictures emojiPictures(const FormattedTextLayout& text, const QPainter& p, MediaHost& host) const;

  BubbleInputs inputs_;
  BubbleTexts texts_;
  double rowWidth_ = 0;
  BubbleLayout layout_;
  QString family_;
  double scale_ = 1;
  double height_ = 0;
  QRectF frame_;
  QRectF avatar_;
  QRectF footer_;
  bool footerOverlay_ = false;
  std::vector<FooterItem> footerItems_;
  std::vector<Block> blocks_;
  std::unique_ptr<FormattedTextLayout> text_;
  std::unique_ptr<FormattedTextLayout> translation_;
  std::unique_ptr<FormattedTextLayout> factCheck_;
  QPointF textOrigin_;
  QPointF translationOrigin_;
  QPointF factCheckOrigin_;
  std::vector<ReactionChip> chips_;
  QRectF reveal_;
  std::unique_ptr<MediaView> media_;
  std::unique_ptr<LinkPreviewCard> preview_;
  std::unique_ptr<PhoneChatButtons> phones_;
  std::unique_ptr<CommentsBar> comments_;
};

}  // namespace norvel
