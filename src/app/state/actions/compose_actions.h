#pragma once

#include "app/state/actions/chat_actions.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel {

class TelegramAccount;

// What the composer and the sticker screens send: stickers and sticker sets (regular ones
// only), saved GIFs, inline bots and mention suggestions. Built like ChatActions: failures
// pass on unchanged unless an operation says otherwise. UI thread only.
struct ComposeActions {
  using OkPtr = std::shared_ptr<const td_api::Ok>;
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  using SetInfos = std::vector<std::shared_ptr<const td_api::StickerSetInfo>>;
  using StickerList = std::vector<std::shared_ptr<const td_api::Sticker>>;

  static QCoro::Task<std::shared_ptr<const td_api::InlineQueryResults>> inlineResults(
      TelegramAccount& account, std::int64_t botUserId, std::int64_t chatId, std::string query, std::string offset = {},
      std::shared_ptr<const td_api::Location> userLocation = nullptr);
  // The user behind a public username when it is a bot with inline mode; null for anyone
  // else, for a group or channel and for a name TDLib does not know.
  static QCoro::Task<std::shared_ptr<const td_api::User>> inlineBot(TelegramAccount& account, std::string username);
  // The members of the chat (of `topic` in it, when not null) whose names begin with `query`.
  static QCoro::Task<std::vector<std::shared_ptr<const td_api::ChatMember>>> mentionCandidates(TelegramAccount& account,
                                                                                               std::int64_t chatId,
                                                                                               MessageTopicPtr topic,
                                                                                               std::string query);
  static QCoro::Task<std::shared_ptr<const td_api::StickerSet>> stickerSet(TelegramAccount& account,
                                                                           std::int64_t setId);
  static QCoro::Task<std::shared_ptr<const td_api::StickerSet>> stickerSetByName(TelegramAccount& account,
                                                                                 std::string name);
  static QCoro::Task<StickerList> favoriteStickers(TelegramAccount& account);
  static QCoro::Task<StickerList> recentStickers(TelegramAccount& account);
  static QCoro::Task<OkPtr> clearRecentStickers(TelegramAccount& account);
  static QCoro::Task<OkPtr> removeRecentSticker(TelegramAccount& account,
                                                std::shared_ptr<const td_api::Sticker> sticker);
  static QCoro::Task<OkPtr> setFavoriteSticker(TelegramAccount& account, std::shared_ptr<const td_api::Sticker> sticker,
                                               bool favorite);
  static QCoro::Task<SetInfos> installedStickerSets(TelegramAccount& account);
  // The installed sets of one kind (regular, mask or custom emoji).
  static QCoro::Task<SetInfos> installedStickerSets(TelegramAccount& account,
                                                    std::shared_ptr<const td_api::StickerType> type);
  // The first 100 archived sets; there is no paging.
  static QCoro::Task<SetInfos> archivedStickerSets(TelegramAccount& account);
  // Marks the sets not yet viewed as viewed, and fails when that fails.
  static QCoro::Task<SetInfos> trendingStickerSets(TelegramAccount& account);
  // Installed matches first, then the general search's; a set both find is listed twice.
  static QCoro::Task<SetInfos> searchStickerSets(TelegramAccount& account, std::string query);
  static QCoro::Task<OkPtr> setStickerSetState(TelegramAccount& account, std::int64_t setId, bool installed,
                                               bool archived = false);
  static QCoro::Task<OkPtr> reorderStickerSets(TelegramAccount& account, std::vector<std::int64_t> setIds);
  static QCoro::Task<std::vector<std::shared_ptr<const td_api::Animation>>> savedAnimations(TelegramAccount& account);
  static QCoro::Task<OkPtr> removeSavedGif(TelegramAccount& account,
                                           std::shared_ptr<const td_api::Animation> animation);
  // Into `topic` of the chat (null: the chat itself).
  static QCoro::Task<MessagePtr> sendSticker(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                             std::shared_ptr<const td_api::Sticker> sticker,
                                             std::optional<ReplyTarget> replyTo = std::nullopt);
  static QCoro::Task<MessagePtr> sendAnimation(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                               std::shared_ptr<const td_api::Animation> animation,
                                               std::optional<ReplyTarget> replyTo);
  static QCoro::Task<MessagePtr> sendInlineResult(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                                  std::int64_t queryId, std::string resultId,
                                                  std::optional<ReplyTarget> replyTo);
};

// The download list and albums.
struct MediaActions {
  using OkPtr = std::shared_ptr<const td_api::Ok>;
  // Adds the file at priority 32 and keeps TDLib's answer in the account's file cache.
  static QCoro::Task<void> addToDownloads(TelegramAccount& account, std::shared_ptr<const td_api::Message> message,
                                          std::int64_t fileId);
  static QCoro::Task<std::shared_ptr<const td_api::FoundFileDownloads>> fileDownloads(TelegramAccount& account);
  static QCoro::Task<OkPtr> setDownloadPaused(TelegramAccount& account, std::int64_t fileId, bool paused);
  static QCoro::Task<OkPtr> removeDownload(TelegramAccount& account, std::int64_t fileId);
  static QCoro::Task<OkPtr> clearDownloads(TelegramAccount& account);
  // One content goes as a plain message, more as an album.
  static QCoro::Task<void> sendAlbum(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                     std::vector<std::shared_ptr<const td_api::InputMessageContent>> contents,
                                     std::optional<ReplyTarget> replyTo, bool silent);
  // The file a message's media consists of (for a photo its widest size); null for others.
  static std::shared_ptr<const td_api::File> mediaFileOf(const td_api::Message& message);
  // The file of a static map picture of a point that the network renders, width and height
  // each clamped to 16..1024 (download it with TelegramAccount::downloadFile).
  static QCoro::Task<std::shared_ptr<const td_api::File>> mapThumbnailFile(TelegramAccount& account, double latitude,
                                                                           double longitude, std::int32_t zoom,
                                                                           std::int32_t width, std::int32_t height);
};

struct PostStoryArgs {
  std::string path;
  std::int64_t activePeriod = 0;  // seconds
  std::string caption;
  std::int64_t chatId = 0;
  bool contactsOnly = false;
  bool isVideo = false;
};

// Stories and live locations.
struct LiveActions {
  static QCoro::Task<std::shared_ptr<const td_api::Story>> postStory(TelegramAccount& account, PostStoryArgs args);
  static QCoro::Task<std::shared_ptr<const td_api::CanPostStoryResult>> canPostStory(TelegramAccount& account,
                                                                                     std::int64_t chatId);
  // No emoji takes the reaction back.
  static QCoro::Task<std::shared_ptr<const td_api::Ok>> reactToStory(TelegramAccount& account,
                                                                     std::int64_t posterChatId, std::int64_t storyId,
                                                                     std::optional<std::string> emoji);
  static QCoro::Task<std::shared_ptr<const td_api::Message>> replyToStory(TelegramAccount& account,
                                                                          std::int64_t posterChatId,
                                                                          std::int64_t storyId, std::string text);
  // Without coordinates the live location ends. A latitude without a longitude (or the
  // reverse) fails before any request.
  static QCoro::Task<std::shared_ptr<const td_api::Message>> updateLiveLocation(
      TelegramAccount& account, std::int64_t chatId, std::int64_t messageId,
      std::optional<double> latitude = std::nullopt, std::optional<double> longitude = std::nullopt);
};

}  // namespace norvel
