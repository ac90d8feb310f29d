/*
 * Works out what one chat row shows, as plain values, from the chat and the account's caches.
 * tileContent is the entry: it fills the title line, picks one source for the second line, then
 * adds counters, story ring and spoken text; fillLastMessage does the part for a last message.
 * Later steps read fields set earlier, so the order counts: the time's colour and the badges need
 * hasUnread and muted, and the spoken text needs title, label and text. ChatTimeTexts keeps its
 * texts from one row to the next and comes in through the context.
 */
#include "app/features/home/tile_content.h"

#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/home/album_thumbnails.h"
#include "app/l10n/strings.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/custom_emoji_view.h"
#include "tdlib_ex/td_api.h"

#include <QRegularExpression>

#include <algorithm>

namespace norvel {

QString oneLineText(QString text, int limit) {
  // A negative limit means no cut. The cut comes before the line breaks are folded, so a text with
  // \r\n pairs can come out shorter than the limit.
  if (limit >= 0 && text.size() > limit) {
    int cut = limit;
    // When the last unit kept is the first half of a surrogate pair, the cut moves back by one.
    // With limit 300 and an emoji at indexes 299 and 300, the cut becomes 299 and the whole emoji
    // goes.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;
    text.truncate(cut);
  }
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r')) {
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      out.append(QLatin1Char(' '));
    } else if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
      out.append(QLatin1Char(' '));
    } else {
      out.append(c);
    }
  }
  return out;
}

// A private user without a verification status does not end the search: the supergroup is tried
// next, and a chat with neither status gives false.
bool isVerifiedChat(const TelegramAccount& account, const td_api::Chat& chat) {
  if (const auto user = account.privateUser(chat); user && user->verificationStatus) {
    return user->verificationStatus->isVerified;
  }
  if (const auto supergroup = account.supergroupOf(chat); supergroup && supergroup->verificationStatus) {
    return supergroup->verificationStatus->isVerified;
  }
  return false;
}

// Content of a known kind whose media object is null gives null too, so a caller needs to test
// only the result.
std::shared_ptr<const td_api::Minithumbnail> ownThumbnailOf(const td_api::MessageContent* content) {
  if (const auto* photo = td_api::as<td_api::MessagePhoto>(content)) {
    return photo->photo ? photo->photo->minithumbnail : nullptr;
  }
  if (const auto* video = td_api::as<td_api::MessageVideo>(content)) {
    return video->video ? video->video->minithumbnail : nullptr;
  }
  if (const auto* animation = td_api::as<td_api::MessageAnimation>(content)) {
    return animation->animation ? animation->animation->minithumbnail : nullptr;
  }
  return nullptr;
}

namespace {

// The sending state is tested before the ids, so a failed or pending message never shows as read.
// Otherwise the read mark is inclusive: with lastReadOutboxMessageId 50, message 50 is Read and 51
// is Sent.
TileTick tickOf(const td_api::Message& last, const td_api::Chat& chat) {
  const auto* state = last.sendingState.get();
  if (td_api::is<td_api::MessageSendingStateFailed>(state)) return TileTick::Failed;
  if (td_api::is<td_api::MessageSendingStatePending>(state)) return TileTick::Pending;
  return last.id <= chat.lastReadOutboxMessageId ? TileTick::Read : TileTick::Sent;
}

TileRing ringOf(const td_api::Chat& chat, const TileContext& context) {
  if (context.stories == nullptr) return TileRing::None;
  for (const auto& entry : *context.stories) {
    if (!entry || entry->chatId != chat.id) continue;
    // The feed is the main story list's; an entry that says it is archived has no ring.
    if (td_api::is<td_api::StoryListArchive>(entry->list.get())) return TileRing::None;
    // The first entry of the chat decides. With maxReadStoryId 7, stories 6 and 7 give Seen and a
    // story 8 gives Unseen; an entry without stories gives Seen.
    const bool unseen = std::any_of(entry->stories.begin(), entry->stories.end(),
                                    [&](const auto& story) { return story && story->storyId > entry->maxReadStoryId; });
    return unseen ? TileRing::Unseen : TileRing::Seen;
  }
  return TileRing::None;
}

void fillLastMessage(TileContent& out, const td_api::Chat& chat, const td_api::Message& last, TelegramAccount& account,
                     const TelegramAccountLookup& lookup, const Strings& strings, const TileContext& context) {
  out.line = TileLine::Message;
  QString text = oneLineText(messagePreview(last, lookup, strings));
  if (account.isGroup(chat) && !isServiceMessage(last)) {
    QString label;
    if (last.isOutgoing) {
      label = strings.t(u"you");
    } else {
      // Only the first word of the name is kept, so "Ann Lee" becomes "Ann: ". An empty name gives
      // an empty word, and then the row gets no label at all.
      label = oneLineText(lookup.senderName(last.senderId.get()), 64).split(QLatin1Char(' ')).value(0);
    }
    if (!label.isEmpty()) {
      out.label = label + QStringLiteral(": ");
      out.labelInk = TileInk::SenderLabel;
    }
  }
  const auto own = ownThumbnailOf(last.content.get());
  if (own) {
    // The thumbnail takes the place of the preview's leading media emoji, so the emoji and its
    // space are dropped. The ^ leaves the same emoji alone further on in a caption.
    static const QRegularExpression marker(QStringLiteral("^(🖼|🎬|🎞) "));
    text.remove(marker);
    // Thumbnails compare by key alone, so each image needs its own: message 9 of chat 5 has "5:9",
    // and the first image of its album 3 has "5:9:3:0".
    const QString ownKey = QStringLiteral("%1:%2").arg(chat.id).arg(last.id);
    if (last.mediaAlbumId != 0) {
      const AlbumKey key{ChatId(chat.id), MessageId(last.id), last.mediaAlbumId};
      // Set even when the context has no album thumbnails, so the caller can see which album to
      // ask for.
      out.album = key;
      if (context.albums != nullptr) {
        if (const std::vector<td_api::Minithumbnail::Ptr>* found = context.albums->find(key)) {
          for (std::size_t i = 0; i < found->size(); ++i) {
            out.thumbnails.push_back(
                {QStringLiteral("%1:%2:%3").arg(ownKey).arg(last.mediaAlbumId).arg(i), (*found)[i]});
          }
        }
      }
    }
    // Until the album's images are found, or when the list found is empty, the message's own
    // thumbnail stands in for them.
    if (out.thumbnails.empty()) out.thumbnails.push_back({ownKey, own});
  }
  out.text = text;
}

}  // namespace

QString ChatTimeTexts::text(std::int64_t seconds, const QString& language, const Clock& clock) {
  const std::int64_t minute = clock.wallMs() / 60'000;
  // The texts depend on the current minute and the language, so a change of either empties the
  // map. The size test keeps the map from growing without end while neither changes.
  if (minute != minute_ || language != language_ || texts_.size() > 4096) {
    minute_ = minute;
    language_ = language;
    texts_.clear();
  }
  // A time reads the same through its minute (no text shows seconds, and the local offsets of
  // the dates a chat list shows are whole minutes): a stream of messages formats once a minute.
  const std::int64_t start = seconds - ((seconds % 60) + 60) % 60;
  // The key is rounded down to its minute below zero too, where % gives a negative rest: 125
  // becomes 120, and -5 becomes -60.
  auto found = texts_.find(start);
  if (found == texts_.end()) found = texts_.emplace(start, formatChatTime(start, language, clock)).first;
  return found->second;
}

TileContent tileContent(const td_api::Chat& chat, TelegramAccount& account, const Strings& strings, const Clock& clock,
                        const TileContext& context) {
  TileContent out;
  const TelegramAccountLookup lookup(account);
  const auto mainList = td_api::ChatListMain::instance();
  const auto position = account.positionIn(chat, context.list != nullptr ? *context.list : *mainList);
  out.muted = account.isMuted(chat);
  out.unreadCount = account.unreadFor(chat);
  out.hasUnread = out.unreadCount > 0 || chat.isMarkedAsUnread;
  const bool saved = account.isSavedMessages(chat);

  // Top line.
  if (isChannel(chat)) {
    out.kindIcon = Icon::Campaign;
  } else if (account.isGroup(chat)) {
    out.kindIcon = Icon::Group;
  } else if (td_api::is<td_api::ChatTypeSecret>(chat.type.get())) {
    out.kindIcon = Icon::Lock;
    out.kindSize = 15;
    out.kindInk = TileInk::SecretGreen;
  }
  out.title = oneLineText(chatTitle(chat, lookup, strings), 256);
  out.verified = isVerifiedChat(account, chat);
  out.emojiStatusId = emojiStatusId(chat.emojiStatus.get());
  const td_api::Message* last = chat.lastMessage.get();
  if (last) {
    // Incoming messages and the Saved Messages chat keep TileTick::None.
    if (last->isOutgoing && !saved) out.tick = tickOf(*last, chat);
    out.time = context.times != nullptr ? context.times->text(last->date, strings.languageCode(), clock)
                                        : formatChatTime(last->date, strings.languageCode(), clock);
    out.timeInk = out.hasUnread && !out.muted ? TileInk::Primary : TileInk::Hint;
  }

  // Second line, the first that applies.
  const auto* draft =
      chat.draftMessage ? td_api::as<td_api::DraftMessageContentText>(chat.draftMessage->content.get()) : nullptr;
  // A missing or empty action falls through to the draft, and a draft without text to the last
  // message. With none of the three, the line stays Empty.
  if (const std::optional<QString> action = chatActionText(chat, lookup, strings); action && !action->isEmpty()) {
    out.line = TileLine::Action;
    out.text = oneLineText(*action);
    out.textInk = TileInk::Primary;
  } else if (draft && draft->text && !draft->text->text.empty()) {
    out.line = TileLine::Draft;
    out.label = strings.t(u"draft") + QStringLiteral(": ");
    out.labelInk = TileInk::Error;
    // Only the first units are ever shown: the rest is not even converted.
    const std::string& raw = draft->text->text;
    // One UTF-16 unit takes at most 3 bytes of UTF-8, so 1200 bytes of valid text give about 400
    // units or more. A character split at the byte cut therefore lies beyond the 300 units that
    // oneLineText keeps.
    out.text = oneLineText(QString::fromUtf8(
        raw.data(), static_cast<qsizetype>(std::min<std::size_t>(raw.size(), std::size_t{kMaxLineText} * 4))));
  } else if (last) {
    fillLastMessage(out, chat, *last, account, lookup, strings, context);
  }

  // Counters.
  if (chat.unreadMentionCount > 0) out.badges.push_back({QStringLiteral("@"), TileInk::Primary});
  if (chat.unreadReactionCount > 0) out.badges.push_back({QStringLiteral("❤"), TileInk::RedAccent});
  if (chat.unreadPollVoteCount > 0) out.badges.push_back({QStringLiteral("📊"), TileInk::Tertiary});
  if (out.hasUnread) {
    // A chat that is only marked as unread has count 0 and gets an empty label, which stands for a
    // plain dot.
    out.badges.push_back({out.unreadCount > 0 ? formatCount(out.unreadCount) : QString(),
                          out.muted ? TileInk::MutedBadge : TileInk::UnreadBadge});
  } else if (position && position->isPinned) {
    out.pinned = true;
  }

  out.ring = ringOf(chat, context);

  if (context.spoken) {
    QStringList spoken{out.title};
    // The label already ends in ": ", so label and text join without a separator: "Ann, You:
    // hello, 3".
    if (!out.label.isEmpty() || !out.text.isEmpty()) spoken.push_back(out.label + out.text);
    if (out.unreadCount > 0) spoken.push_back(formatCount(out.unreadCount));
    out.accessibleText = spoken.join(QStringLiteral(", "));
  }
  return out;
}

}  // namespace norvel
