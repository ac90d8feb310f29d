#pragma once

#include "app/core/file_guard_settings.h"
#include "app/core/link_safety.h"
#include "app/state/link_policy.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace norvel {

class ContentViews;
class MediaHost;

// The width limit of a bubble and of its media on a screen `screenWidth` wide: × 0.6 above 600
// logical pixels, else × 0.78 (600 itself included), then at most 480.
double bubbleMaxWidth(double screenWidth);

// The parts of a bubble, in the order they stack from top to bottom.
enum class BubbleSection {
  RiskChip,
  SenderName,
  ForwardHeader,
  ReplyHeader,
  Media,
  FoldedText,  // a hidden risky text: its note and the button that reveals it
  Text,
  LinkPreview,
  PhoneButtons,
  Translation,
  FactCheck,
  FooterRow,  // the footer on a line of its own
  Reactions,
  CommentsBar,
  FooterBelow,  // bare contents other than video notes: the footer under the sticker
};

struct BubbleInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  friend bool operator==(const BubbleInsets&, const BubbleInsets&) = default;
};

// Radii of the four corners, clockwise from the top left.
struct BubbleCorners {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;
  friend bool operator==(const BubbleCorners&, const BubbleCorners&) = default;
};

// What the footer shows beside the message's own fields, in the interface language.
struct FooterTexts {
  QString time;          // formatTime of the message's date
  QString edited;        // "edited"
  QString deletedLabel;  // "deleted_label"
  QString effectEmoji;   // the message effect's emoji once loaded; empty before and without one
};

// The marks the message archive keeps for the message.
struct FooterMarks {
  bool isDeleted = false;
  bool hasEditHistory = false;
};

// Everything a bubble's look depends on, gathered by the bubble from its message, the account,
// the settings and the shared state.
struct BubbleInputs {
  std::shared_ptr<const td_api::Message> message;  // for an album, its newest message
  std::shared_ptr<const td_api::Chat> chat;
  std::vector<std::shared_ptr<const td_api::Message>> album;  // oldest first; empty for one message
  bool showSender = false;
  bool isLastInGroup = false;
  bool isSavedMessages = false;  // the account's own chat
  bool hasTranslation = false;
  bool revealed = false;  // the user revealed this message's risky text
  FooterMarks marks;
  FooterTexts footer;
  double screenWidth = 0;
  double bubbleRadius = 18;
  double textScale = 1.0;
  QString fontFamily;  // the theme's; empty: the toolkit's
  LinkPolicy policy;
  // The user's file guard and who the user is: a blocked file is shown as a card, not as media.
  FileGuardSettings fileGuard;
  std::int64_t myId = 0;
  // The list's media state, which a few views measure by (the audio player's current item):
  // none outside a list.
  const MediaHost* media = nullptr;
  // Whether the program registered a destination (the media offer only the entries it has).
  std::function<bool(const QString& name)> hasDestination = {};
  // The views of the content kinds that features above the messages draw; none: their preview
  // line.
  std::shared_ptr<const ContentViews> contentViews;
};

// The derived values of one bubble: its side, kind, text and risk, the sections it stacks and
// their insets, its corners, its row and the room its footer takes at the end of the text. Pure:
// computed from the inputs alone (fonts measure the footer), so the tests check it headless.
// UI thread (fonts).
class BubbleLayout {
 public:
  static constexpr double kMinWidth = 80;
  static constexpr double kTailFactor = 3.5;
  static constexpr double kFooterTextSize = 11.5;
  static constexpr double kAvatarColumn = 40;
  static constexpr double kAvatarSize = 34;

  explicit BubbleLayout(const BubbleInputs& inputs);

  bool outgoing() const { return outgoing_; }
  bool channel() const { return channel_; }
  bool group() const { return group_; }
  bool bare() const { return bare_; }
  bool visual() const { return visual_; }
  bool hasText() const { return hasText_; }
  // The message's text or caption; for an album the first caption that is not empty.
  const std::shared_ptr<const td_api::FormattedText>& text() const { return text_; }
  const LinkRisk& risk() const { return risk_; }
  bool risky() const { return risk_.level == LinkRiskLevel::danger || risk_.level == LinkRiskLevel::blocked; }
  bool hidden() const { return hidden_; }
  bool textWithFooter() const { return textWithFooter_; }
  bool footerOnMedia() const { return footerOnMedia_; }
  bool hasKeyboard() const { return hasKeyboard_; }
  // The file guard blocks the message's file: its card stands in a plain section.
  bool mediaBlocked() const { return mediaBlocked_; }

  double maxWidth() const { return maxWidth_; }
  const std::vector<BubbleSection>& sections() const { return sections_; }
  bool has(BubbleSection section) const;
  BubbleInsets insets(BubbleSection section) const;

  // The frame's corners; the tail corner is the smaller one of the last bubble of a run.
  BubbleCorners corners() const { return corners_; }
  // Whether the media is clipped to the bubble's shape, and with which corners.
  bool mediaClipped() const { return mediaClipped_; }
  BubbleCorners mediaCorners() const { return mediaCorners_; }

  // The row: the 40 px avatar column of incoming group messages, the avatar on the last of a
  // run sent by a user, the row's insets and side.
  bool avatarColumn() const { return avatarColumn_; }
  bool showsAvatar() const { return showsAvatar_; }
  BubbleInsets rowInsets() const { return rowInsets_; }

  // The sender whose name colour is used: a user id or a chat id, 0 for none.
  std::int64_t senderId() const { return senderId_; }
  QColor senderNameColour() const;
  // Whether the footer ends with the sending-status icon (own messages outside channels).
  bool showsStatus() const;

  // The room the footer takes after the text's last line, text scale applied: the fixed
  // reservation or, where the footer's own texts, icons and emoji are wider (longer words in
  // some languages, the effect emoji), their measured width.
  double footerWidth() const { return footerWidth_; }

 private:
  bool ownMessage_ = false;
  bool outgoing_ = false;
  bool channel_ = false;
  bool group_ = false;
  bool bare_ = false;
  bool visual_ = false;
  std::shared_ptr<const td_api::FormattedText> text_;
  LinkRisk risk_;
  bool hasText_ = false;
  bool hidden_ = false;
  bool textWithFooter_ = false;
  bool footerOnMedia_ = false;
  bool hasKeyboard_ = false;
  bool mediaBlocked_ = false;
  bool hasTranslation_ = false;
  double maxWidth_ = 0;
  std::vector<BubbleSection> sections_;
  BubbleCorners corners_;
  bool mediaClipped_ = false;
  BubbleCorners mediaCorners_;
  bool avatarColumn_ = false;
  bool showsAvatar_ = false;
  BubbleInsets rowInsets_;
  std::int64_t senderId_ = 0;
  double footerWidth_ = 0;
};

// The footer's fixed reservation in logical pixels before text scaling: 58 for own messages
// outside channels, else 40; 52 more when edited, 14 with an edit history, 82 when deleted, 15
// when pinned; in a channel with views, 7 per character of the count and 24.
double footerBaseWidth(const td_api::Message& message, FooterMarks marks, bool channel);
// The width the footer's row needs when drawn with `texts` at `textScale`: its texts at 11.5 px
// in `family`, its icons and gaps, and a gap before it so that it never touches the last word.
double footerMeasuredWidth(const td_api::Message& message, FooterMarks marks, bool channel, const FooterTexts& texts,
                           const QString& family, double textScale);

// The sending status an own message shows at the end of its footer.
enum class FooterStatus { Failed, Pending, Read, Sent };

// One piece of the footer's row, left to right: an icon, a text or the effect emoji, and the
// space after it; widths with the text scale applied. The status is the last piece of own
// messages outside channels; its icon is chosen when painting (it changes with the read mark).
struct FooterItem {
  enum class Kind : std::uint8_t { Pin, Views, Deleted, History, Effect, Edited, Time, Status };
  Kind kind;
  QString text;         // views, the deleted label, the effect emoji, "edited", the time
  double iconSize = 0;  // of the icon before the text; 0: none
  double width = 0;     // icon and text
  double gapBefore = 0;
  double gapAfter = 0;
};
// The footer's row drawn with `texts` at `textScale` in `family`.
std::vector<FooterItem> footerItems(const td_api::Message& message, FooterMarks marks, bool channel,
                                    const FooterTexts& texts, const QString& family, double textScale);
// The font of the footer's texts and of its effect emoji.
QFont footerFont(const QString& family, double textScale);
QFont footerEmojiFont(const QString& family, double textScale);
// Between the text's last word and the footer, before scaling.
inline constexpr double kFooterLead = 6;
// Failed or pending by the sending state; else read (double check) in the account's own chat or
// once the chat's read mark of outgoing messages reached the message, sent (single check) before.
FooterStatus footerStatus(const td_api::Message& message, const td_api::Chat& chat, bool isSavedMessages);

// The seven colours of sender names, by avatarPaletteIndex of the sender.
QColor senderNameColour(int index);

}  // namespace norvel
