#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace norvel {

class TelegramAccount;

// The forum topic or message thread of a chat that a message, a draft or a chat action belongs
// to; null: the chat itself. The caller says it with every request: nothing of the account
// chooses it.
using MessageTopicPtr = std::shared_ptr<const td_api::MessageTopic>;

// The message a new message or a draft answers, and the part of its text the user quoted
// (null: the whole message). A message id alone answers the whole message.
struct ReplyTarget {
  ReplyTarget(std::int64_t messageId, std::shared_ptr<const td_api::InputTextQuote> quote = nullptr)
      : messageId(messageId), quote(std::move(quote)) {}
  std::int64_t messageId;
  std::shared_ptr<const td_api::InputTextQuote> quote;
};

// The reply to `target` (null for none) as TDLib takes it.
std::shared_ptr<const td_api::InputMessageReplyToMessage> replyTo(const std::optional<ReplyTarget>& target);

struct SendOptionsArgs {
  std::optional<std::int64_t> scheduleAt;  // Unix time
  bool silent = false;
};
// The default send options (every flag off, nothing scheduled), or a copy with
// disable_notification = silent and a send-at-date state when a time is given.
std::shared_ptr<const td_api::MessageSendOptions> sendOptions(SendOptionsArgs args = {});
std::shared_ptr<const td_api::MessageSendOptions> defaultSendOptions();

struct MediaSize {
  std::string caption;
  std::int64_t height = 0;
  std::int64_t width = 0;
  std::int64_t duration = 0;  // videos only
};
std::shared_ptr<const td_api::InputMessageContent> photoContent(const std::string& path, const MediaSize& args = {});
std::shared_ptr<const td_api::InputMessageContent> videoContent(const std::string& path, const std::string& caption,
                                                                const MediaSize& args = {});

struct SendArgs {
  std::optional<ReplyTarget> replyTo;
  std::optional<std::int64_t> scheduleAt;
  bool silent = false;
};
struct SendTextArgs {
  bool disablePreview = false;
  std::optional<ReplyTarget> replyTo;
  std::optional<std::int64_t> scheduleAt;
  bool silent = false;
};
struct CaptionArgs {
  std::string caption;
  bool silent = false;
};
struct ComposeAiArgs {
  bool addEmojis = false;
  std::string styleName;
};

// What the screens do to one chat or one message. Each operation sends the account's
// requests with fixed parameters and gives back the answer (or one value of it); a failed
// request passes its failure on unchanged unless the operation says otherwise. Operations
// with several requests wait for each answer before the next and stop at the first failure.
// UI thread only; the account must outlive the operation's start.
struct ChatActions {
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  using ChatPtr = std::shared_ptr<const td_api::Chat>;
  using OkPtr = std::shared_ptr<const td_api::Ok>;

  // Sending into `topic` of the chat (null: the chat itself): the answer is the new message in
  // its pending state.
  static QCoro::Task<MessagePtr> sendContent(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                             std::shared_ptr<const td_api::InputMessageContent> content,
                                             SendArgs args = {});
  static QCoro::Task<MessagePtr> sendText(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                          std::string text, SendTextArgs args = {});
  // The text as given, already parsed (its entities go out unchanged).
  static QCoro::Task<MessagePtr> sendText(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                          std::shared_ptr<const td_api::FormattedText> text, SendTextArgs args = {});
  static QCoro::Task<MessagePtr> sendDocument(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                              std::string path, std::optional<ReplyTarget> replyTo,
                                              CaptionArgs args = {});
  static QCoro::Task<MessagePtr> sendVoice(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                           std::string path, std::int64_t duration, std::optional<ReplyTarget> replyTo,
                                           std::vector<std::int64_t> samples);
  static QCoro::Task<MessagePtr> sendVideoNote(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                               std::string path, std::int64_t duration,
                                               std::optional<ReplyTarget> replyTo);
  // A point; with a live period (seconds, 0: none) a live location that runs that long.
  static QCoro::Task<MessagePtr> sendLocation(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                              double latitude, double longitude, std::int64_t livePeriod = 0);
  static QCoro::Task<MessagePtr> sendContactCard(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                                 std::shared_ptr<const td_api::User> user);

  // Messages.
  static QCoro::Task<MessagePtr> editText(TelegramAccount& account, MessagePtr message, std::string text);
  // The same with the text already formatted (the composer keeps formatting Markdown cannot hold).
  static QCoro::Task<MessagePtr> editText(TelegramAccount& account, MessagePtr message,
                                          std::shared_ptr<const td_api::FormattedText> text);
  static QCoro::Task<OkPtr> deleteMessages(TelegramAccount& account, std::int64_t chatId,
                                           std::vector<std::int64_t> messageIds, bool revoke);
  static QCoro::Task<std::shared_ptr<const td_api::Messages>> resend(TelegramAccount& account, MessagePtr message);
  static QCoro::Task<OkPtr> setPinned(TelegramAccount& account, MessagePtr message, bool pinned);
  // Null when the chat has no pinned message (TDLib answers with an error).
  static QCoro::Task<MessagePtr> pinnedMessage(TelegramAccount& account, std::int64_t chatId);
  static QCoro::Task<std::string> messageLink(TelegramAccount& account, MessagePtr message);
  static QCoro::Task<std::shared_ptr<const td_api::MessageReadDate>> messageReadDate(TelegramAccount& account,
                                                                                     MessagePtr message);
  static QCoro::Task<std::vector<std::shared_ptr<const td_api::MessageViewer>>> messageViewers(TelegramAccount& account,
                                                                                               MessagePtr message);
  // Removes the emoji when the account already chose it, else adds it.
  static QCoro::Task<void> toggleReaction(TelegramAccount& account, MessagePtr message, std::string emoji);
  static QCoro::Task<OkPtr> stopPoll(TelegramAccount& account, MessagePtr message);
  static QCoro::Task<OkPtr> vote(TelegramAccount& account, MessagePtr message, std::vector<std::int64_t> optionIds);
  static QCoro::Task<OkPtr> markChecklistTask(TelegramAccount& account, MessagePtr message, std::int64_t taskId,
                                              bool done);
  static QCoro::Task<OkPtr> recognizeSpeech(TelegramAccount& account, MessagePtr message);
  static QCoro::Task<MessagePtr> replaceMedia(TelegramAccount& account, MessagePtr message, std::string path,
                                              std::string caption, bool isVideo);
  static QCoro::Task<OkPtr> saveGif(TelegramAccount& account, std::shared_ptr<const td_api::Animation> animation);
  static QCoro::Task<std::string> summarize(TelegramAccount& account, MessagePtr message, std::string languageCode);
  static QCoro::Task<std::string> translateMessage(TelegramAccount& account, MessagePtr message,
                                                   std::string languageCode);

  // The message with the chat's reply keyboard, kept in the account's cache: from TDLib's
  // local copy, else from the server. Null, and nothing kept, when the chat shows none, the
  // cache holds it already, an update brought another (or none) meanwhile, or the message
  // cannot be had (written to the debug log).
  static QCoro::Task<MessagePtr> loadReplyMarkup(TelegramAccount& account, std::int64_t chatId);

  // A message of the chat: TDLib's local copy, else the server's.
  static QCoro::Task<MessagePtr> message(TelegramAccount& account, std::int64_t chatId, std::int64_t messageId);
  // TDLib's local copy of a message as it is now (a failed send's wait counted down); TDLib's
  // error when it holds none.
  static QCoro::Task<MessagePtr> localMessage(TelegramAccount& account, std::int64_t chatId, std::int64_t messageId);

  // Chats.
  static QCoro::Task<ChatPtr> openPrivateChat(TelegramAccount& account, std::int64_t userId);
  // What the user's profile shows beyond the user (bio, birthdate, whether they can be called,
  // their personal channel, ...).
  static QCoro::Task<std::shared_ptr<const td_api::UserFullInfo>> userFullInfo(TelegramAccount& account,
                                                                               std::int64_t userId);
  static QCoro::Task<OkPtr> leave(TelegramAccount& account, std::int64_t chatId);
  // Adds the chat to the user's folder (a chat folder's id).
  static QCoro::Task<OkPtr> addToFolder(TelegramAccount& account, std::int64_t chatId, std::int64_t folderId);
  static QCoro::Task<ChatPtr> savedMessages(TelegramAccount& account);
  static QCoro::Task<void> markRead(TelegramAccount& account, ChatPtr chat);
  // Reads the chat without telling anyone (ghost mode): only the unread mark goes to TDLib
  // (when the chat has one); the unread messages stop counting here (markReadLocally). No
  // message is viewed, so no read receipt leaves the client.
  static QCoro::Task<void> markReadQuietly(TelegramAccount& account, ChatPtr chat);
  static QCoro::Task<OkPtr> markUnread(TelegramAccount& account, ChatPtr chat);
  static QCoro::Task<OkPtr> setArchived(TelegramAccount& account, ChatPtr chat, bool archived);
  static bool isArchived(const TelegramAccount& account, const td_api::Chat& chat);
  static QCoro::Task<OkPtr> togglePinned(TelegramAccount& account, ChatPtr chat,
                                         std::shared_ptr<const td_api::ChatList> list);
  // 0 unmutes, 2147483647 mutes for good.
  static QCoro::Task<OkPtr> setMuted(TelegramAccount& account, ChatPtr chat, std::int64_t muteFor);
  static QCoro::Task<OkPtr> clearHistory(TelegramAccount& account, ChatPtr chat);
  // Deletes every message of `sender` in the chat (a moderator's cleaning). The program's own
  // archive is told first: the sender's messages it saw in the chat, and the sender's deletions
  // in the chat for the next 30 s, are the user's own; a refusal withdraws that.
  static QCoro::Task<OkPtr> deleteAllFromSender(TelegramAccount& account, std::int64_t chatId,
                                                std::shared_ptr<const td_api::MessageSender> sender);
  // Blocks the sender of a message of the replies chat, deleting this message, all of the
  // sender's messages and reporting spam as chosen; the deletions are marked in the archive
  // first as for deleteAllFromSender (this message as the user's own deletion).
  static QCoro::Task<OkPtr> blockFromReplies(TelegramAccount& account, MessagePtr message, bool deleteMessage,
                                             bool deleteAllMessages, bool reportSpam);
  // Deletes the user's copy of the messages sent from `minDate` to `maxDate` (Unix seconds,
  // both included). The message archive (when the account keeps the program's own) marks
  // that range of the chat as cleared before the request and learns the outcome, as for
  // clearHistory.
  static QCoro::Task<OkPtr> clearHistoryByDate(TelegramAccount& account, ChatPtr chat, std::int64_t minDate,
                                               std::int64_t maxDate);
  // Deletes the chat from the user's lists, by its kind: a private chat (bots and Saved
  // Messages too) loses its history; a secret chat is closed unless it already is, then loses
  // its history; a basic group is left while the account is in it, then loses its history; a
  // supergroup or channel is left while the account is in it (TDLib drops it from the lists),
  // else loses its history when TDLib allows that for the user alone. The message archive
  // marks the chat as cleared before the first request and learns the outcome.
  static QCoro::Task<void> deleteChat(TelegramAccount& account, ChatPtr chat);
  // Whether deleteChat takes `chat` out of the lists: false only for a supergroup or channel
  // the account is no longer in and whose history TDLib keeps for everyone (it cannot be left,
  // and its history cannot be deleted for the user alone).
  static bool canDelete(const TelegramAccount& account, const td_api::Chat& chat);
  // The action in `topic` of the chat; never fails.
  static QCoro::Task<OkPtr> sendTyping(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                       std::shared_ptr<const td_api::ChatAction> action);
  // The draft of `topic` of the chat; text of white space only clears it. Never fails.
  static QCoro::Task<OkPtr> saveDraft(TelegramAccount& account, std::int64_t chatId, MessageTopicPtr topic,
                                      std::string text, std::optional<ReplyTarget> replyTo = std::nullopt);

  // Text tools; the text is sent without entities.
  static QCoro::Task<std::string> composeWithAi(TelegramAccount& account, std::string text, ComposeAiArgs args = {});
  static QCoro::Task<std::string> translate(TelegramAccount& account, std::string text, std::string languageCode);
  static QCoro::Task<std::string> fixWithAi(TelegramAccount& account, std::string text);
};

// Scheduled messages of a chat: list, move, send now. Built like ChatActions.
struct ScheduledActions {
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  static QCoro::Task<std::vector<MessagePtr>> scheduledMessages(TelegramAccount& account, std::int64_t chatId);
  static QCoro::Task<std::shared_ptr<const td_api::Ok>> reschedule(TelegramAccount& account, MessagePtr message,
                                                                   std::int64_t date);
  static QCoro::Task<std::shared_ptr<const td_api::Ok>> sendScheduledNow(TelegramAccount& account, MessagePtr message);
};

}  // namespace norvel
