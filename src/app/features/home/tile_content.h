#pragma once

#include "app/core/ids.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace norvel {

class AlbumThumbnails;
class Clock;
class Strings;
class TelegramAccount;

// The colours a chat row uses, by role; the delegate turns them into the theme's colours at
// paint time, so the content itself holds no theme.
enum class TileInk {
  Text,
  Hint,
  Primary,
  Error,
  RedAccent,
  Tertiary,
  SenderLabel,
  SecretGreen,
  UnreadBadge,
  MutedBadge
};

// The tick after the title: the sending state of the last outgoing message.
enum class TileTick { None, Failed, Pending, Sent, Read };

// What the second line shows: the first that applies of a chat action, the text draft and
// the last message; else nothing.
enum class TileLine { Empty, Action, Draft, Message };

// The story ring around the avatar: none, all stories seen, or at least one not seen.
enum class TileRing { None, Seen, Unseen };

// An 18 px thumbnail before the preview text: the minithumbnail of a photo, video or GIF,
// named so that it is decoded once per message (the key stays while the message does).
struct TileThumbnail {
  QString key;
  std::shared_ptr<const td_api::Minithumbnail> image;
  bool operator==(const TileThumbnail& other) const { return key == other.key; }
};

struct TileBadge {
  QString label;  // empty: a plain dot
  TileInk ink = TileInk::UnreadBadge;
  bool operator==(const TileBadge&) const = default;
};

// The album a last message belongs to, when it has its own thumbnail: the key of its
// thumbnails lookup.
struct AlbumKey {
  ChatId chatId;
  MessageId messageId;
  std::int64_t albumId = 0;
  bool operator==(const AlbumKey&) const = default;
};

// Everything one chat row shows, worked out from the account's caches: a plain value, so a
// test reads what a row would paint without painting it.
struct TileContent {
  // Top line.
  std::optional<Icon> kindIcon;  // campaign, group or lock
  double kindSize = 17;
  TileInk kindInk = TileInk::Hint;
  QString title;
  bool verified = false;
  std::int64_t emojiStatusId = 0;  // 0: none
  bool muted = false;
  TileTick tick = TileTick::None;
  QString time;  // empty without a last message
  TileInk timeInk = TileInk::Hint;

  // Second line: `label` (the draft label or the sender) in `labelInk`, the thumbnails, then
  // `text` in `textInk`. Line breaks are spaces and long texts are cut to kMaxLineText.
  TileLine line = TileLine::Empty;
  QString label;
  TileInk labelInk = TileInk::Hint;
  std::vector<TileThumbnail> thumbnails;
  QString text;
  TileInk textInk = TileInk::Hint;
  std::optional<AlbumKey> album;  // asked for when set; the thumbnails hold its answer once in

  // Counters, in the order they stand: "@", "❤", "📊", the unread badge; the pin when pinned
  // in the row's list and nothing is unread.
  std::vector<TileBadge> badges;
  bool pinned = false;
  std::int64_t unreadCount = 0;
  bool hasUnread = false;

  // Avatar.
  TileRing ring = TileRing::None;

  // What a screen reader says for the row: title, preview and unread count.
  QString accessibleText;
};

// The time texts of the rows, kept while the clock's minute lasts, one per minute of the dates
// shown: dates within one minute read the same, and working a date out in local time for every
// row of every frame is most of what a row's content costs. UI thread.
class ChatTimeTexts {
 public:
  QString text(std::int64_t seconds, const QString& language, const Clock& clock);

 private:
  std::int64_t minute_ = -1;
  QString language_;
  std::unordered_map<std::int64_t, QString> texts_;
};

// Where the row stands and what else it reads besides the account: the list it belongs to
// (null: the main list), the story feed of the main story list, the album thumbnails found so
// far (null: none are looked up).
struct TileContext {
  const td_api::ChatList* list = nullptr;
  const std::vector<std::shared_ptr<const td_api::ChatActiveStories>>* stories = nullptr;
  const AlbumThumbnails* albums = nullptr;
  ChatTimeTexts* times = nullptr;  // null: each time is worked out afresh
  bool spoken = true;              // false: accessibleText is left empty (a painter reads none)
};

// At most this many UTF-16 units of a preview or draft are laid out; a row never shows more.
inline constexpr int kMaxLineText = 300;

// The row of `chat`. Pure: reads the account's caches and the clock, changes nothing.
TileContent tileContent(const td_api::Chat& chat, TelegramAccount& account, const Strings& strings, const Clock& clock,
                        const TileContext& context = {});

// `text` on one line: each line break (\n, \r, \r\n, U+2028, U+2029) one space, cut to
// `limit` units without splitting a surrogate pair.
QString oneLineText(QString text, int limit = kMaxLineText);

// The verification mark rule: the private chat's user, else the supergroup.
bool isVerifiedChat(const TelegramAccount& account, const td_api::Chat& chat);

// The minithumbnail of a photo, video or animation content; null for any other.
std::shared_ptr<const td_api::Minithumbnail> ownThumbnailOf(const td_api::MessageContent* content);

}  // namespace norvel
