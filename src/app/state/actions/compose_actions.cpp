/*
 * Turns what the composer, the media screens and the story and live-location screens do into TDLib
 * requests. The operations are stateless coroutines: they build a request object from their
 * arguments, pass it through sent() and either return the answer or unwrap the list inside it.
 * Stickers and GIFs are named by the id of a file TDLib already knows, so nothing is uploaded for
 * them, while a story starts from a local path. Stickers, GIFs and single-item albums go out
 * through ChatActions::sendContent; inline results, larger albums and story replies build their
 * own requests. The one write to account state is the file cache entry made by addToDownloads.
 */
#include "app/state/actions/compose_actions.h"

#include "app/core/async/state_error.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/actions/action_support.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/text_conversion.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>

namespace norvel {
namespace {

using actions_detail::sent;
using namespace td_api;

// The type is a shared singleton, so calling this allocates nothing.
std::shared_ptr<const StickerType> regular() { return StickerTypeRegular::instance(); }

// Refers to a file by its TDLib id instead of by its data. Such ids belong to one TDLib client, so
// the file must come from the same account the request is sent to. The pointer is read at once and
// must not be null.
std::shared_ptr<const InputFileId> fileOf(const std::shared_ptr<const File>& file) {
  return std::make_shared<InputFileId>(file->id);
}

}  // namespace

// ---- Composing ----

QCoro::Task<std::shared_ptr<const InlineQueryResults>> ComposeActions::inlineResults(
    TelegramAccount& account, std::int64_t botUserId, std::int64_t chatId, std::string query, std::string offset,
    std::shared_ptr<const Location> userLocation) {
  // The inline query id in this answer, together with the id of one of its results, is what
  // sendInlineResult needs later.
  co_return co_await sent(account, GetInlineQueryResults(botUserId, chatId, std::move(userLocation), query, offset));
}

QCoro::Task<std::shared_ptr<const User>> ComposeActions::inlineBot(TelegramAccount& account, std::string username) {
  // The block covers both the name lookup and the user fetch, so a TdException from either one
  // becomes null. The caller therefore cannot tell an unknown name from a failed request; other
  // exception types still pass through.
  try {
    const auto chat = co_await sent(account, SearchPublicChat(username));
    // A public username can also belong to a group or channel. Only a private chat type carries
    // the user id needed below, so the cast both filters and gives access to it.
    const auto* type = dynamic_cast<const ChatTypePrivate*>(chat->type.get());
    if (!type) co_return std::shared_ptr<const User>();
    auto user = co_await guarded(&account, account.getUser(UserId(type->userId)));
    // A missing user leaves bot null as well, so the next test covers three cases at once: no
    // user, a user who is not a bot, and a bot without inline mode.
    const auto* bot = user ? dynamic_cast<const UserTypeBot*>(user->type.get()) : nullptr;
    if (!bot || !bot->isInline) co_return std::shared_ptr<const User>();
    co_return user;
  } catch (const TdException&) {
    co_return std::shared_ptr<const User>();
  }
}

QCoro::Task<std::vector<std::shared_ptr<const ChatMember>>> ComposeActions::mentionCandidates(TelegramAccount& account,
                                                                                              std::int64_t chatId,
                                                                                              MessageTopicPtr topic,
                                                                                              std::string query) {
  // The filter ties the search to the topic; topic is moved into it and must not be read
  // afterwards.
  auto filter = std::make_shared<ChatMembersFilterMention>(std::move(topic));
  co_return (co_await sent(account, SearchChatMembers(chatId, query, filter)))->members;
}

QCoro::Task<std::shared_ptr<const StickerSet>> ComposeActions::stickerSet(TelegramAccount& account,
                                                                          std::int64_t setId) {
  co_return co_await sent(account, GetStickerSet(setId));
}

QCoro::Task<std::shared_ptr<const StickerSet>> ComposeActions::stickerSetByName(TelegramAccount& account,
                                                                                std::string name) {
  co_return co_await sent(account, SearchStickerSet(name));
}

QCoro::Task<ComposeActions::StickerList> ComposeActions::favoriteStickers(TelegramAccount& account) {
  co_return (co_await sent(account, GetFavoriteStickers()))->stickers;
}

QCoro::Task<ComposeActions::StickerList> ComposeActions::recentStickers(TelegramAccount& account) {
  co_return (co_await sent(account, GetRecentStickers()))->stickers;
}

QCoro::Task<ComposeActions::OkPtr> ComposeActions::clearRecentStickers(TelegramAccount& account) {
  co_return co_await sent(account, ClearRecentStickers());
}

QCoro::Task<ComposeActions::OkPtr> ComposeActions::removeRecentSticker(TelegramAccount& account,
                                                                       std::shared_ptr<const Sticker> sticker) {
  co_return co_await sent(account, RemoveRecentSticker(fileOf(sticker->sticker)));
}

QCoro::Task<ComposeActions::OkPtr> ComposeActions::setFavoriteSticker(TelegramAccount& account,
                                                                      std::shared_ptr<const Sticker> sticker,
                                                                      bool favorite) {
  // One flag chooses between two separate requests, and both identify the sticker by its file, not
  // by its set or emoji.
  if (favorite) co_return co_await sent(account, AddFavoriteSticker(fileOf(sticker->sticker)));
  co_return co_await sent(account, RemoveFavoriteSticker(fileOf(sticker->sticker)));
}

QCoro::Task<ComposeActions::SetInfos> ComposeActions::installedStickerSets(TelegramAccount& account) {
  // Delegates to the overload below, so both return the same kind of list and differ only in the
  // sticker type asked for.
  co_return co_await installedStickerSets(account, regular());
}

QCoro::Task<ComposeActions::SetInfos> ComposeActions::installedStickerSets(TelegramAccount& account,
                                                                           std::shared_ptr<const StickerType> type) {
  co_return (co_await sent(account, GetInstalledStickerSets(std::move(type))))->sets;
}

QCoro::Task<ComposeActions::SetInfos> ComposeActions::archivedStickerSets(TelegramAccount& account) {
  co_return (co_await sent(account, GetArchivedStickerSets()))->sets;
}

QCoro::Task<ComposeActions::SetInfos> ComposeActions::trendingStickerSets(TelegramAccount& account) {
  // This answer is both the source of the ids to mark and the value returned. It is a snapshot
  // from before the marking, so sets that were new still have isViewed false and the caller can
  // show them as new.
  const auto trending = co_await sent(account, GetTrendingStickerSets());
  std::vector<std::int64_t> unseen;
  for (const auto& set : trending->sets) {
    // Null entries are skipped here only to avoid reading through them; they stay in the returned
    // list. With A viewed and B and C not, unseen becomes {B, C} while all three sets are
    // returned.
    if (set && !set->isViewed) unseen.push_back(set->id);
  }
  // When nothing is new the second request is left out. Otherwise it is awaited before returning,
  // so its failure replaces the list already fetched.
  if (!unseen.empty()) co_await sent(account, ViewTrendingStickerSets(unseen));
  co_return trending->sets;
}

QCoro::Task<ComposeActions::SetInfos> ComposeActions::searchStickerSets(TelegramAccount& account, std::string query) {
  // Both are under way before either answer is awaited.
  auto installed = sent(account, SearchInstalledStickerSets(query));
  auto general = sent(account, SearchStickerSets(query));
  // Since both requests are already running, the wait is about as long as the slower one, not the
  // sum. The await order does not affect the order of the result, but if this one throws, the
  // general answer is never read.
  const auto mine = co_await installed;
  const auto found = co_await general;
  // The answers are const, so the list is copied before it is extended. Installed {A, B} and
  // general {B, C} give {A, B, B, C}: nothing is sorted or merged, and a caller using set ids as
  // unique keys has to allow for the repeat.
  SetInfos sets = mine->sets;
  sets.insert(sets.end(), found->sets.begin(), found->sets.end());
  co_return sets;
}

QCoro::Task<ComposeActions::OkPtr> ComposeActions::setStickerSetState(TelegramAccount& account, std::int64_t setId,
                                                                      bool installed, bool archived) {
  co_return co_await sent(account, ChangeStickerSet(setId, installed, archived));
}

QCoro::Task<ComposeActions::OkPtr> ComposeActions::reorderStickerSets(TelegramAccount& account,
                                                                      std::vector<std::int64_t> setIds) {
  // The order of setIds is the message here: it goes out exactly as passed, with no check against
  // the sets currently installed.
  co_return co_await sent(account, ReorderInstalledStickerSets(setIds));
}

QCoro::Task<std::vector<std::shared_ptr<const Animation>>> ComposeActions::savedAnimations(TelegramAccount& account) {
  co_return (co_await sent(account, GetSavedAnimations()))->animations;
}

QCoro::Task<ComposeActions::OkPtr> ComposeActions::removeSavedGif(TelegramAccount& account,
                                                                  std::shared_ptr<const Animation> animation) {
  // A saved GIF is identified by its animation file, so the entry's animation object must hold
  // one.
  co_return co_await sent(account, RemoveSavedAnimation(fileOf(animation->animation)));
}

QCoro::Task<ComposeActions::MessagePtr> ComposeActions::sendSticker(TelegramAccount& account, std::int64_t chatId,
                                                                    MessageTopicPtr topic,
                                                                    std::shared_ptr<const Sticker> sticker,
                                                                    std::optional<ReplyTarget> replyTo) {
  // No thumbnail is supplied because the sticker file already exists in TDLib. Its dimensions are
  // copied from the sticker.
  auto input = std::make_shared<InputSticker>(fileOf(sticker->sticker), nullptr, sticker->width, sticker->height);
  // The emoji travels beside the sticker, in the message content. Only the reply target is set in
  // the options; the rest keep their defaults. topic and replyTo are moved from and are spent
  // after this call.
  auto sending = ChatActions::sendContent(account, chatId, std::move(topic),
                                          std::make_shared<InputMessageSticker>(input, sticker->emoji),
                                          {.replyTo = std::move(replyTo)});
  co_return co_await sending;
}

QCoro::Task<ComposeActions::MessagePtr> ComposeActions::sendAnimation(TelegramAccount& account, std::int64_t chatId,
                                                                      MessageTopicPtr topic,
                                                                      std::shared_ptr<const Animation> animation,
                                                                      std::optional<ReplyTarget> replyTo) {
  // As with stickers, the existing file is reused without a thumbnail. The empty vector says that
  // no stickers were added onto the animation.
  auto input = std::make_shared<InputAnimation>(fileOf(animation->animation), nullptr, std::vector<std::int64_t>{},
                                                animation->duration, animation->width, animation->height);
  // The GIF is sent without a caption, and the two flags keep the caption-above-media and spoiler
  // settings off.
  auto sending = ChatActions::sendContent(account, chatId, std::move(topic),
                                          std::make_shared<InputMessageAnimation>(input, nullptr, false, false),
                                          {.replyTo = std::move(replyTo)});
  co_return co_await sending;
}

QCoro::Task<ComposeActions::MessagePtr> ComposeActions::sendInlineResult(TelegramAccount& account, std::int64_t chatId,
                                                                         MessageTopicPtr topic, std::int64_t queryId,
                                                                         std::string resultId,
                                                                         std::optional<ReplyTarget> replyTo) {
  // The namespace qualifier is needed because the parameter replyTo hides the function of the same
  // name. queryId and resultId must come from the same inlineResults answer, since TDLib builds
  // the message content from that pair and nothing is composed here.
  const SendInlineQueryResultMessage request(chatId, std::move(topic), norvel::replyTo(replyTo), queryId, resultId);
  auto sending = sent(account, request);
  co_return co_await sending;
}

// ---- Media ----

QCoro::Task<void> MediaActions::addToDownloads(TelegramAccount& account, std::shared_ptr<const Message> message,
                                               std::int64_t fileId) {
  // The chat and message ids record which message the download belongs to, so the message passed
  // in should be the one that holds the file.
  const auto file = co_await sent(account, AddFileToDownloads(fileId, message->chatId, message->id));
  // Reached only after success, so a failed request leaves the cache untouched. The account is
  // used here after the wait and therefore has to live until the operation ends, not just until it
  // starts.
  account.caches_.files.put(file->id, file);
}

QCoro::Task<std::shared_ptr<const File>> MediaActions::mapThumbnailFile(TelegramAccount& account, double latitude,
                                                                        double longitude, std::int32_t zoom,
                                                                        std::int32_t width, std::int32_t height) {
  // Width and height are clamped separately, so the aspect ratio can change: 2000 x 500 becomes
  // 1024 x 500, and a width of 5 becomes 16. The zoom is passed on as given, so the caller must
  // choose one TDLib accepts.
  const GetMapThumbnailFile request(std::make_shared<const Location>(latitude, longitude, 0.0), zoom,
                                    std::clamp(width, 16, 1024), std::clamp(height, 16, 1024));
  auto answer = sent(account, request);
  co_return co_await answer;
}

QCoro::Task<std::shared_ptr<const FoundFileDownloads>> MediaActions::fileDownloads(TelegramAccount& account) {
  co_return co_await sent(account, SearchFileDownloads());
}

QCoro::Task<MediaActions::OkPtr> MediaActions::setDownloadPaused(TelegramAccount& account, std::int64_t fileId,
                                                                 bool paused) {
  // The same request serves both directions: true pauses the download and false resumes it.
  co_return co_await sent(account, ToggleDownloadIsPaused(fileId, paused));
}

QCoro::Task<MediaActions::OkPtr> MediaActions::removeDownload(TelegramAccount& account, std::int64_t fileId) {
  co_return co_await sent(account, RemoveFileFromDownloads(fileId));
}

QCoro::Task<MediaActions::OkPtr> MediaActions::clearDownloads(TelegramAccount& account) {
  co_return co_await sent(account, RemoveAllFilesFromDownloads());
}

QCoro::Task<void> MediaActions::sendAlbum(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                          std::vector<std::shared_ptr<const InputMessageContent>> contents,
                                          std::optional<ReplyTarget> replyTo, bool silent) {
  // TDLib albums are for groups of items, so a single content takes the ordinary message path with
  // the same topic, reply target and silent flag. An empty list does not match this test and goes
  // on to the album request.
  if (contents.size() == 1) {
    auto sending = ChatActions::sendContent(account, chatId, std::move(topic), contents.front(),
                                            {.replyTo = std::move(replyTo), .silent = silent});
    co_await sending;
    co_return;
  }
  // The reply target and the silent flag are given once for the whole album, not per item. The
  // qualifier again reaches the function that the parameter hides.
  const SendMessageAlbum request(chatId, std::move(topic), norvel::replyTo(replyTo), sendOptions({.silent = silent}),
                                 contents);
  auto sending = sent(account, request);
  // The sent messages in the answer are dropped; the caller learns only that the request
  // succeeded, or gets its exception.
  co_await sending;
}

std::shared_ptr<const File> MediaActions::mediaFileOf(const Message& message) {
  // A borrowed pointer, valid while the message lives. If the content is null, every cast below
  // gives null too and the function ends at the last return.
  const MessageContent* content = message.content.get();
  if (const auto* voice = dynamic_cast<const MessageVoiceNote*>(content)) {
    // The media object inside the content may be missing, so it is tested before its file is read.
    // The other kinds below follow the same pattern.
    return voice->voiceNote ? voice->voiceNote->voice : nullptr;
  }
  if (const auto* document = dynamic_cast<const MessageDocument*>(content)) {
    // The three equal names are three levels: the message content, the document it describes, and
    // that document's file.
    return document->document ? document->document->document : nullptr;
  }
  if (const auto* note = dynamic_cast<const MessageVideoNote*>(content)) {
    return note->videoNote ? note->videoNote->video : nullptr;
  }
  if (const auto* video = dynamic_cast<const MessageVideo*>(content))
    return video->video ? video->video->video : nullptr;
  if (const auto* audio = dynamic_cast<const MessageAudio*>(content))
    return audio->audio ? audio->audio->audio : nullptr;
  if (const auto* animation = dynamic_cast<const MessageAnimation*>(content)) {
    return animation->animation ? animation->animation->animation : nullptr;
  }
  if (const auto* photo = dynamic_cast<const MessagePhoto*>(content)) {
    // The empty check is required because back() on an empty vector is undefined behaviour.
    if (!photo->photo || photo->photo->sizes.empty()) return nullptr;
    // The message is const, so a copy is sorted; only the vector of shared pointers is duplicated,
    // not the sizes themselves.
    auto sizes = photo->photo->sizes;
    // Ascending by width, so the widest ends up last: 320, 1280, 800 becomes 320, 800, 1280. The
    // stable sort keeps equal widths in their original order, which means the later one of a tie
    // is returned. Height plays no part.
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a->width < b->width; });
    return sizes.back()->photo;
  }
  // Content outside the kinds tested above ends here, stickers and plain text among it.
  return nullptr;
}

// ---- Stories and live locations ----

QCoro::Task<std::shared_ptr<const Story>> LiveActions::postStory(TelegramAccount& account, PostStoryArgs args) {
  std::shared_ptr<const InputStoryContent> content;
  // Only the path is handed over and nothing is read here, so the file must stay in place until
  // TDLib has uploaded it.
  auto file = std::make_shared<InputFileLocal>(args.path);
  if (args.isVideo) {
    // No properties are worked out from the video: duration and cover position go out as 0.0, and
    // it is not marked as an animation.
    content = std::make_shared<InputStoryContentVideo>(file, std::vector<std::int64_t>{}, 0.0, 0.0, false);
  } else {
    content = std::make_shared<InputStoryContentPhoto>(file, std::vector<std::int64_t>{});
  }
  std::shared_ptr<const StoryPrivacySettings> privacy;
  if (args.contactsOnly) {
    // The empty list holds the users to leave out, so this means all contacts without exception;
    // the branch below does the same for everyone.
    privacy = std::make_shared<StoryPrivacySettingsContacts>(std::vector<std::int64_t>{});
  } else {
    privacy = std::make_shared<StoryPrivacySettingsEveryone>(std::vector<std::int64_t>{});
  }
  // The active period is passed on in seconds without a check, for example 86400 for one day.
  co_return co_await sent(account,
                          PostStory(args.chatId, content, formattedText(args.caption), privacy, args.activePeriod));
}

QCoro::Task<std::shared_ptr<const CanPostStoryResult>> LiveActions::canPostStory(TelegramAccount& account,
                                                                                 std::int64_t chatId) {
  co_return co_await sent(account, CanPostStory(chatId));
}

QCoro::Task<std::shared_ptr<const Ok>> LiveActions::reactToStory(TelegramAccount& account, std::int64_t posterChatId,
                                                                 std::int64_t storyId,
                                                                 std::optional<std::string> emoji) {
  // Stays null when no emoji is given, and null is what asks TDLib to remove the reaction. Only an
  // absent optional does this; a present string, whatever it holds, is sent as a reaction.
  std::shared_ptr<const ReactionTypeEmoji> reaction;
  if (emoji) reaction = std::make_shared<ReactionTypeEmoji>(*emoji);
  co_return co_await sent(account, SetStoryReaction(posterChatId, storyId, reaction));
}

QCoro::Task<std::shared_ptr<const Message>> LiveActions::replyToStory(TelegramAccount& account,
                                                                      std::int64_t posterChatId, std::int64_t storyId,
                                                                      std::string text) {
  // No link preview options are set, and the final false leaves the chat's draft alone.
  auto content = std::make_shared<InputMessageText>(formattedText(text), nullptr, false);
  // posterChatId is used twice: as the chat that receives the message and, with storyId, as the
  // address of the story it answers. No topic is given.
  co_return co_await sent(
      account, SendMessage(posterChatId, nullptr, std::make_shared<InputMessageReplyToStory>(posterChatId, storyId),
                           defaultSendOptions(), content));
}

QCoro::Task<std::shared_ptr<const Message>> LiveActions::updateLiveLocation(TelegramAccount& account,
                                                                            std::int64_t chatId, std::int64_t messageId,
                                                                            std::optional<double> latitude,
                                                                            std::optional<double> longitude) {
  // True when exactly one coordinate is present. As this is a coroutine, the exception reaches the
  // caller when the task is awaited.
  if (latitude.has_value() != longitude.has_value()) {
    throw StateError("a live location needs both coordinates or neither");
  }
  std::shared_ptr<const LiveLocation> location;
  // Testing latitude alone is enough, because the check above guarantees that longitude is then
  // set too.
  if (latitude) {
    // Only the coordinates carry information; the accuracy and the other numeric settings go out
    // as 0.
    location = std::make_shared<LiveLocation>(std::make_shared<Location>(*latitude, *longitude, 0.0), 0, 0, 0);
  }
  // A null location, left when neither coordinate was given, is what ends the sharing.
  co_return co_await sent(account, EditMessageLiveLocation(chatId, messageId, location));
}

}  // namespace norvel
