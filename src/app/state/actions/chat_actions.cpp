/*
 * Sends, edits and deletes messages, manages chats and offers text tools, all as TDLib requests
 * made through `sent`. The send methods each build a content object and meet in `sendContent`,
 * which adds the reply target and the send options. Methods that delete messages mark the deletion
 * in the account's archive before the request, and those that clear a chat, a date range or a
 * sender then close the mark as done or failed. ContextGone is the exception: it is rethrown with
 * neither the account nor the archive touched. Failures reach the caller unless a method catches
 * them, as typing and drafts do.
 */
#include "app/state/actions/chat_actions.h"

#include "app/core/async/debug_log.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/actions/action_support.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/history/message_archive.h"
#include "tdlib_ex/extensions/extensions.h"
#include "tdlib_ex/td_api.h"

#include <QString>

namespace norvel {
namespace {

using actions_detail::sent;
using namespace td_api;

// Names a file on disk by its path. Nothing is opened here, so a missing or unreadable file shows
// up only as a failed request.
std::shared_ptr<const InputFile> localFile(const std::string& path) { return std::make_shared<InputFileLocal>(path); }

// The first true is what disables the preview. The object is const and built once, so every
// message sent without a preview can share it.
std::shared_ptr<const LinkPreviewOptions> linkPreviewOff() {
  static const auto off = std::make_shared<const LinkPreviewOptions>(true, std::string(), false, false, false);
  return off;
}

// Goes through QString so that Unicode white space counts too: a text of spaces, line breaks and
// no-break spaces is blank, where a test for ASCII spaces would miss some of them.
bool isBlank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

}  // namespace

// No target gives null, which TDLib reads as a message that replies to nothing. With a target, the
// message id and the optional quote are carried over and the remaining fields stay empty.
std::shared_ptr<const InputMessageReplyToMessage> replyTo(const std::optional<ReplyTarget>& target) {
  if (!target) return nullptr;
  return std::make_shared<InputMessageReplyToMessage>(target->messageId, target->quote, 0, std::string());
}

// One immutable instance serves all plain sends and is also the base that `sendOptions` copies
// from, so a default changed here changes both.
std::shared_ptr<const MessageSendOptions> defaultSendOptions() {
  static const auto defaults = std::make_shared<const MessageSendOptions>(nullptr, false, false, std::nullopt,
                                                                          std::nullopt, 0, false, nullptr, 0, 0, false);
  return defaults;
}

// Without silence or a date the shared defaults are returned and nothing is allocated. Otherwise a
// changed copy is made, since the shared object must stay as it is. For example, silent with no
// date gives a copy with notifications disabled and no scheduling state, while a date without
// silence writes false, the default, and adds the state.
std::shared_ptr<const MessageSendOptions> sendOptions(SendOptionsArgs args) {
  if (!args.silent && !args.scheduleAt) return defaultSendOptions();
  MessageSendOptionsExtensions::Changes changes;
  changes.disableNotification = args.silent;
  // Tests whether a date is present, not its value, so a date of 0 would still ask for a scheduled
  // message. The 0 after the date means that the message doesn't repeat.
  if (args.scheduleAt)
    changes.schedulingState = std::make_shared<MessageSchedulingStateSendAtDate>(*args.scheduleAt, 0);
  return MessageSendOptionsExtensions::copyWith(*defaultSendOptions(), changes);
}

// The caption comes inside `args` and goes through `formattedText`. The size is passed as given,
// without looking into the file, so the caller has to supply it when it matters.
std::shared_ptr<const InputMessageContent> photoContent(const std::string& path, const MediaSize& args) {
  auto photo = std::make_shared<InputPhoto>(localFile(path), nullptr, nullptr, std::vector<std::int64_t>{}, args.width,
                                            args.height);
  return std::make_shared<InputMessagePhoto>(photo, formattedText(args.caption), false, nullptr, false);
}

// The caption is a parameter of its own here; one set in `args` is not read. The final true of the
// input video says that it can be streamed.
std::shared_ptr<const InputMessageContent> videoContent(const std::string& path, const std::string& caption,
                                                        const MediaSize& args) {
  auto video = std::make_shared<InputVideo>(localFile(path), nullptr, nullptr, 0, std::vector<std::int64_t>{},
                                            args.duration, args.width, args.height, true);
  return std::make_shared<InputMessageVideo>(video, formattedText(caption), false, nullptr, false);
}

// ---- Sending ----

QCoro::Task<ChatActions::MessagePtr> ChatActions::sendContent(TelegramAccount& account, std::int64_t chatId,
                                                              MessageTopicPtr topic,
                                                              std::shared_ptr<const InputMessageContent> content,
                                                              SendArgs args) {
  // Built apart from the co_await: GCC 12 destroys the temporaries of an awaited call twice.
  const SendMessage request(chatId, std::move(topic), replyTo(args.replyTo),
                            sendOptions({.scheduleAt = args.scheduleAt, .silent = args.silent}), std::move(content));
  // `request` is a local of the coroutine, so it stays alive in the frame until the awaited answer
  // has come.
  auto sending = sent(account, request);
  co_return co_await sending;
}

// The text goes through `formattedText`, so markup in it may become entities. Callers that already
// hold entities use the other overload.
QCoro::Task<ChatActions::MessagePtr> ChatActions::sendText(TelegramAccount& account, std::int64_t chatId,
                                                           MessageTopicPtr topic, std::string text, SendTextArgs args) {
  // Conditional expressions over class temporaries are kept out of coroutines: GCC 12
  // destroys both arms of them.
  std::shared_ptr<const LinkPreviewOptions> preview;
  // Left null, the options mean TDLib's default preview behaviour; they are set only to switch the
  // preview off.
  if (args.disablePreview) preview = linkPreviewOff();
  // The true clears the chat's draft as the message goes out. `editText` passes false, because an
  // edit must leave a half-written draft alone.
  auto content = std::make_shared<InputMessageText>(formattedText(text), preview, true);
  auto sending = sendContent(account, chatId, std::move(topic), std::move(content),
                             {.replyTo = args.replyTo, .scheduleAt = args.scheduleAt, .silent = args.silent});
  co_return co_await sending;
}

// Sends text whose entities are already settled: it is moved into the content without parsing, so
// characters that look like markup stay as they are. The rest follows the string overload.
QCoro::Task<ChatActions::MessagePtr> ChatActions::sendText(TelegramAccount& account, std::int64_t chatId,
                                                           MessageTopicPtr topic,
                                                           std::shared_ptr<const FormattedText> text,
                                                           SendTextArgs args) {
  std::shared_ptr<const LinkPreviewOptions> preview;
  if (args.disablePreview) preview = linkPreviewOff();
  auto content = std::make_shared<InputMessageText>(std::move(text), preview, true);
  auto sending = sendContent(account, chatId, std::move(topic), std::move(content),
                             {.replyTo = args.replyTo, .scheduleAt = args.scheduleAt, .silent = args.silent});
  co_return co_await sending;
}

// The false leaves TDLib free to detect the kind of file, so a document may come back with another
// content type than the one sent. There is no scheduling here: only the reply target and the
// silent flag are passed on.
QCoro::Task<ChatActions::MessagePtr> ChatActions::sendDocument(TelegramAccount& account, std::int64_t chatId,
                                                               MessageTopicPtr topic, std::string path,
                                                               std::optional<ReplyTarget> replyTo, CaptionArgs args) {
  auto content = std::make_shared<InputMessageDocument>(
      std::make_shared<InputDocument>(localFile(path), nullptr, false), formattedText(args.caption));
  auto sending = sendContent(account, chatId, std::move(topic), std::move(content),
                             {.replyTo = std::move(replyTo), .silent = args.silent});
  co_return co_await sending;
}

// The samples are packed by `encodeWaveform` into the form TDLib stores. The duration is taken
// from the caller and not measured, so it has to match the recording.
QCoro::Task<ChatActions::MessagePtr> ChatActions::sendVoice(TelegramAccount& account, std::int64_t chatId,
                                                            MessageTopicPtr topic, std::string path,
                                                            std::int64_t duration, std::optional<ReplyTarget> replyTo,
                                                            std::vector<std::int64_t> samples) {
  auto voice = std::make_shared<InputVoiceNote>(localFile(path), duration, encodeWaveform(samples));
  auto sending =
      sendContent(account, chatId, std::move(topic), std::make_shared<InputMessageVoiceNote>(voice, nullptr, nullptr),
                  {.replyTo = std::move(replyTo)});
  co_return co_await sending;
}

QCoro::Task<ChatActions::MessagePtr> ChatActions::sendVideoNote(TelegramAccount& account, std::int64_t chatId,
                                                                MessageTopicPtr topic, std::string path,
                                                                std::int64_t duration,
                                                                std::optional<ReplyTarget> replyTo) {
  // The length of the video note is sent as a fixed 480 whatever the file holds, so the recorder
  // and this value have to agree.
  auto note = std::make_shared<InputVideoNote>(localFile(path), nullptr, duration, 480);
  auto sending = sendContent(account, chatId, std::move(topic), std::make_shared<InputMessageVideoNote>(note, nullptr),
                             {.replyTo = std::move(replyTo)});
  co_return co_await sending;
}

// Chooses between two kinds of message by `livePeriod`: 900 sends a live location that is updated
// for 900 seconds, while 0 or a negative value sends a fixed point. Neither form takes a reply
// target or send options.
QCoro::Task<ChatActions::MessagePtr> ChatActions::sendLocation(TelegramAccount& account, std::int64_t chatId,
                                                               MessageTopicPtr topic, double latitude, double longitude,
                                                               std::int64_t livePeriod) {
  auto point = std::make_shared<Location>(latitude, longitude, 0.0);
  if (livePeriod > 0) {
    auto sending = sendContent(
        account, chatId, std::move(topic),
        std::make_shared<InputMessageLiveLocation>(std::make_shared<LiveLocation>(std::move(point), livePeriod, 0, 0)));
    co_return co_await sending;
  }
  auto sending =
      sendContent(account, chatId, std::move(topic), std::make_shared<InputMessageLocation>(std::move(point)));
  co_return co_await sending;
}

// Builds the card from the cached user, so the phone number is whatever that object holds and may
// be empty. The user id ties the card to the account. `user` must not be null.
QCoro::Task<ChatActions::MessagePtr> ChatActions::sendContactCard(TelegramAccount& account, std::int64_t chatId,
                                                                  MessageTopicPtr topic,
                                                                  std::shared_ptr<const User> user) {
  auto contact = std::make_shared<Contact>(user->phoneNumber, user->firstName, user->lastName, std::string(), user->id);
  auto sending = sendContent(account, chatId, std::move(topic), std::make_shared<InputMessageContact>(contact));
  co_return co_await sending;
}

// ---- Messages ----

QCoro::Task<ChatActions::MessagePtr> ChatActions::localMessage(TelegramAccount& account, std::int64_t chatId,
                                                               std::int64_t messageId) {
  co_return co_await sent(account, GetMessageLocally(chatId, messageId));
}

// Fetches the message that carries the chat's reply keyboard and puts it in the account's cache.
// TDLib's local store is asked first, then the server. Null means that there was nothing to load,
// that it couldn't be loaded or that the chat changed meanwhile; a TdException is not passed on.
QCoro::Task<ChatActions::MessagePtr> ChatActions::loadReplyMarkup(TelegramAccount& account, std::int64_t chatId) {
  const ChatPtr chat = account.chats.value(chatId);
  // Stops before any request when the chat is unknown, has no keyboard message (id 0) or already
  // has a cached one.
  if (!chat || chat->replyMarkupMessageId == 0 || account.replyMarkupMessages.contains(chatId)) co_return MessagePtr();
  const std::int64_t messageId = chat->replyMarkupMessageId;
  MessagePtr message;
  // C++ forbids co_await inside a catch handler, so the handler only records the miss and the
  // second request is made after it.
  bool local = true;
  try {
    auto asking = sent(account, GetMessageLocally(chatId, messageId));
    message = co_await asking;
  } catch (const TdException&) {
    local = false;
  }
  // Reached only when the local request failed. A null answer without an exception doesn't lead
  // here and ends in the check below.
  if (!local) {
    try {
      auto asking = sent(account, GetMessage(chatId, messageId));
      message = co_await asking;
    } catch (const TdException& error) {
      debugLog("reply markup unavailable: " + error.toString());
      co_return MessagePtr();
    }
  }
  // An update may have brought another keyboard (or none) meanwhile: it stays.
  const ChatPtr now = account.chats.value(chatId);
  // The state is read again because updates run while the coroutine is suspended. For example, if
  // message 10 was requested and the chat's keyboard is now message 12, storing 10 would bring
  // back an outdated keyboard, so the result is dropped.
  if (!message || account.replyMarkupMessages.contains(chatId) || !now || now->replyMarkupMessageId != messageId) {
    co_return MessagePtr();
  }
  account.caches_.replyMarkupMessages.put(chatId, message);
  co_return message;
}

// Parses the text and leaves the choice between text and caption to the other overload.
QCoro::Task<ChatActions::MessagePtr> ChatActions::editText(TelegramAccount& account, MessagePtr message,
                                                           std::string text) {
  co_return co_await editText(account, std::move(message), formattedText(text));
}

// TDLib has separate requests for the two cases, so the content type decides: a text message has
// its text replaced, and any other message, such as a photo, has its caption replaced. The message
// and its content must not be null.
QCoro::Task<ChatActions::MessagePtr> ChatActions::editText(TelegramAccount& account, MessagePtr message,
                                                           std::shared_ptr<const FormattedText> text) {
  if (dynamic_cast<const MessageText*>(message->content.get())) {
    auto content = std::make_shared<InputMessageText>(text, nullptr, false);
    co_return co_await sent(account, EditMessageText(message->chatId, message->id, content));
  }
  co_return co_await sent(account, EditMessageCaption(message->chatId, message->id, text));
}

// The ids are used twice, for the archive's mark and for the request, so both must see the same
// list. `revoke` asks for deletion on the other side as well.
QCoro::Task<ChatActions::OkPtr> ChatActions::deleteMessages(TelegramAccount& account, std::int64_t chatId,
                                                            std::vector<std::int64_t> messageIds, bool revoke) {
  // Marked before the request: TDLib's deletion updates can come before its answer.
  account.archive().markOwnDelete(ChatId(chatId), idsOf<MessageId>(messageIds));
  co_return co_await sent(account, DeleteMessages(chatId, messageIds, revoke));
}

// TDLib takes a list and answers with one; a list of one id is sent here. It is meant for messages
// whose sending failed.
QCoro::Task<std::shared_ptr<const Messages>> ChatActions::resend(TelegramAccount& account, MessagePtr message) {
  const std::vector<std::int64_t> ids{message->id};
  co_return co_await sent(account, ResendMessages(message->chatId, ids));
}

QCoro::Task<ChatActions::OkPtr> ChatActions::setPinned(TelegramAccount& account, MessagePtr message, bool pinned) {
  if (pinned) co_return co_await sent(account, PinChatMessage(message->chatId, message->id));
  co_return co_await sent(account, UnpinChatMessage(message->chatId, message->id));
}

// TDLib reports a chat without a pinned message as an error, so a TdException becomes null. A
// request refused for another reason looks the same to the caller.
QCoro::Task<ChatActions::MessagePtr> ChatActions::pinnedMessage(TelegramAccount& account, std::int64_t chatId) {
  try {
    co_return co_await sent(account, GetChatPinnedMessage(chatId));
  } catch (const TdException&) {
    co_return MessagePtr();
  }
}

// The string is copied into the task's result before the answer is released, so the caller isn't
// tied to TDLib's object.
QCoro::Task<std::string> ChatActions::messageLink(TelegramAccount& account, MessagePtr message) {
  co_return (co_await sent(account, GetMessageLink(message->chatId, message->id)))->link;
}

QCoro::Task<std::shared_ptr<const MessageReadDate>> ChatActions::messageReadDate(TelegramAccount& account,
                                                                                 MessagePtr message) {
  co_return co_await sent(account, GetMessageReadDate(message->chatId, message->id));
}

QCoro::Task<std::vector<std::shared_ptr<const MessageViewer>>> ChatActions::messageViewers(TelegramAccount& account,
                                                                                           MessagePtr message) {
  co_return (co_await sent(account, GetMessageViewers(message->chatId, message->id)))->viewers;
}

// Whether to add or remove is decided from the `message` object passed in, not from a fresh
// request, so callers should pass the newest copy: with an outdated one the request may repeat the
// present state instead of flipping it.
QCoro::Task<void> ChatActions::toggleReaction(TelegramAccount& account, MessagePtr message, std::string emoji) {
  bool chosen = false;
  if (message->interactionInfo && message->interactionInfo->reactions) {
    for (const auto& reaction : message->interactionInfo->reactions->reactions) {
      if (!reaction || !reaction->isChosen) continue;
      // Only plain emoji reactions are compared. A chosen reaction of another type fails the cast
      // and never counts, even if it looks alike on screen.
      const auto* type = dynamic_cast<const ReactionTypeEmoji*>(reaction->type.get());
      if (type && type->emoji == emoji) chosen = true;
    }
  }
  auto type = std::make_shared<ReactionTypeEmoji>(emoji);
  if (chosen) {
    co_await sent(account, RemoveMessageReaction(message->chatId, message->id, type));
  } else {
    co_await sent(account, AddMessageReaction(message->chatId, message->id, type));
  }
}

QCoro::Task<ChatActions::OkPtr> ChatActions::stopPoll(TelegramAccount& account, MessagePtr message) {
  co_return co_await sent(account, StopPoll(message->chatId, message->id));
}

// The ids are the full choice, not an addition to an earlier vote: to go from option 1 to options
// 1 and 2, pass both.
QCoro::Task<ChatActions::OkPtr> ChatActions::vote(TelegramAccount& account, MessagePtr message,
                                                  std::vector<std::int64_t> optionIds) {
  co_return co_await sent(account, SetPollAnswer(message->chatId, message->id, optionIds));
}

// The request holds two lists, tasks to mark as done and tasks to mark as not done. It is built
// for the first case and the lists are swapped for the second: task 7 with `done` false ends as {}
// and {7}.
QCoro::Task<ChatActions::OkPtr> ChatActions::markChecklistTask(TelegramAccount& account, MessagePtr message,
                                                               std::int64_t taskId, bool done) {
  std::vector<std::int64_t> one{taskId};
  std::vector<std::int64_t> none;
  MarkChecklistTasksAsDone request(message->chatId, message->id, one, none);
  if (!done) std::swap(request.markedAsDoneTaskIds, request.markedAsNotDoneTaskIds);
  co_return co_await sent(account, request);
}

// Ok means only that recognition was requested. The recognized text isn't part of this answer.
QCoro::Task<ChatActions::OkPtr> ChatActions::recognizeSpeech(TelegramAccount& account, MessagePtr message) {
  co_return co_await sent(account, RecognizeSpeech(message->chatId, message->id));
}

// Replaces the file and the caption together, so a caption that should survive has to be passed
// again. No size or duration is given, so the defaults of `MediaSize` are sent.
QCoro::Task<ChatActions::MessagePtr> ChatActions::replaceMedia(TelegramAccount& account, MessagePtr message,
                                                               std::string path, std::string caption, bool isVideo) {
  std::shared_ptr<const InputMessageContent> content;
  if (isVideo) {
    content = videoContent(path, caption);
  } else {
    content = photoContent(path, {.caption = caption});
  }
  co_return co_await sent(account, EditMessageMedia(message->chatId, message->id, content));
}

// Refers to the animation by the id of a file TDLib already knows, so nothing is uploaded. The
// nested `animation` is that file.
QCoro::Task<ChatActions::OkPtr> ChatActions::saveGif(TelegramAccount& account,
                                                     std::shared_ptr<const Animation> animation) {
  co_return co_await sent(account, AddSavedAnimation(std::make_shared<InputFileId>(animation->animation->id)));
}

// Returns only the characters of the summary; entities in the answer are dropped.
QCoro::Task<std::string> ChatActions::summarize(TelegramAccount& account, MessagePtr message,
                                                std::string languageCode) {
  co_return (co_await sent(account, SummarizeMessage(message->chatId, message->id, languageCode)))->text;
}

// TDLib reads the text from the message itself, so this works by id. `translate` is the one for
// text that isn't in a message.
QCoro::Task<std::string> ChatActions::translateMessage(TelegramAccount& account, MessagePtr message,
                                                       std::string languageCode) {
  co_return (co_await sent(account, TranslateMessageText(message->chatId, message->id, languageCode)))->text;
}

// Unlike `localMessage`, this may ask the server, so it can find messages that TDLib hasn't stored
// yet.
QCoro::Task<ChatActions::MessagePtr> ChatActions::message(TelegramAccount& account, std::int64_t chatId,
                                                          std::int64_t messageId) {
  co_return co_await sent(account, GetMessage(chatId, messageId));
}

// ---- Chats ----

QCoro::Task<ChatActions::ChatPtr> ChatActions::openPrivateChat(TelegramAccount& account, std::int64_t userId) {
  co_return co_await sent(account, CreatePrivateChat(userId));
}

QCoro::Task<std::shared_ptr<const UserFullInfo>> ChatActions::userFullInfo(TelegramAccount& account,
                                                                           std::int64_t userId) {
  co_return co_await sent(account, GetUserFullInfo(userId));
}

QCoro::Task<ChatActions::OkPtr> ChatActions::leave(TelegramAccount& account, std::int64_t chatId) {
  co_return co_await sent(account, LeaveChat(chatId));
}

QCoro::Task<ChatActions::OkPtr> ChatActions::addToFolder(TelegramAccount& account, std::int64_t chatId,
                                                         std::int64_t folderId) {
  co_return co_await sent(account, AddChatToList(chatId, std::make_shared<const ChatListFolder>(folderId)));
}

// Saved Messages is the private chat of the account with itself, so opening it with the account's
// own id is enough.
QCoro::Task<ChatActions::ChatPtr> ChatActions::savedMessages(TelegramAccount& account) {
  co_return co_await openPrivateChat(account, account.myId().value());
}

// Clears the different kinds of unread state one after another. Each step runs only if the `chat`
// passed in shows something to clear, which saves needless requests. That object isn't read again
// between the awaits, and a failing step throws, leaving the later ones undone.
QCoro::Task<void> ChatActions::markRead(TelegramAccount& account, ChatPtr chat) {
  if (chat->lastMessage) {
    // Viewing the newest message also moves the read mark past the older ones, so one id is
    // enough. The true makes it count even when the chat isn't open.
    const std::vector<std::int64_t> last{chat->lastMessage->id};
    co_await sent(account, ViewMessages(chat->id, last, true));
  }
  // The unread mark set by hand is separate from the message counters and would survive the view
  // request.
  if (chat->isMarkedAsUnread) co_await sent(account, ToggleChatIsMarkedAsUnread(chat->id, false));
  if (chat->unreadMentionCount > 0) co_await sent(account, ReadAllChatMentions(chat->id));
  if (chat->unreadReactionCount > 0) co_await sent(account, ReadAllChatReactions(chat->id));
  if (chat->unreadPollVoteCount > 0) co_await sent(account, ReadAllChatPollVotes(chat->id));
}

// Sends no view request, so the read mark on the server is not moved from here. Only the mark set
// by hand is cleared through TDLib; the rest is done in the local state. If that request fails,
// the local step is skipped.
QCoro::Task<void> ChatActions::markReadQuietly(TelegramAccount& account, ChatPtr chat) {
  if (chat->isMarkedAsUnread) co_await sent(account, ToggleChatIsMarkedAsUnread(chat->id, false));
  account.markReadLocally(ChatId(chat->id));
}

QCoro::Task<ChatActions::OkPtr> ChatActions::markUnread(TelegramAccount& account, ChatPtr chat) {
  co_return co_await sent(account, ToggleChatIsMarkedAsUnread(chat->id, true));
}

// Adding a chat to the archive or the main list takes it out of the other, so no request to remove
// it is needed.
QCoro::Task<ChatActions::OkPtr> ChatActions::setArchived(TelegramAccount& account, ChatPtr chat, bool archived) {
  std::shared_ptr<const ChatList> list = ChatListMain::instance();
  if (archived) list = ChatListArchive::instance();
  co_return co_await sent(account, AddChatToList(chat->id, list));
}

// A chat belongs to the archive exactly when it has a position in that list, so no separate flag
// is consulted.
bool ChatActions::isArchived(const TelegramAccount& account, const Chat& chat) {
  return account.positionIn(chat, *ChatListArchive::instance()) != nullptr;
}

// Pinning is kept per list: a chat pinned in a folder may be unpinned in the main list, so the
// state is read for `list`. A chat with no position there counts as unpinned and the request asks
// to pin it.
QCoro::Task<ChatActions::OkPtr> ChatActions::togglePinned(TelegramAccount& account, ChatPtr chat,
                                                          std::shared_ptr<const ChatList> list) {
  const auto position = account.positionIn(*chat, *list);
  const bool pinned = position && position->isPinned;
  co_return co_await sent(account, ToggleChatIsPinned(list, chat->id, !pinned));
}

// The request replaces the whole settings object, so the chat's present settings are copied with
// the mute time changed. Sending an object with the mute time alone would reset the others.
// `notificationSettings` must not be null.
QCoro::Task<ChatActions::OkPtr> ChatActions::setMuted(TelegramAccount& account, ChatPtr chat, std::int64_t muteFor) {
  auto settings = ChatNotificationSettingsExtensions::copyWith(*chat->notificationSettings, muteFor);
  co_return co_await sent(account, SetChatNotificationSettings(chat->id, settings));
}

// Empties the chat but keeps it in the chat list, which is what the false asks for; `deleteChat`
// passes true.
QCoro::Task<ChatActions::OkPtr> ChatActions::clearHistory(TelegramAccount& account, ChatPtr chat) {
  const std::int64_t chatId = chat->id;
  // Set before the request, because the deletion updates may arrive ahead of the answer. The value
  // returned identifies this clearing and must go back to `chatClearFinished`.
  const std::uint64_t clearMark = account.archive().markChatCleared(ChatId(chatId));
  try {
    auto answer = co_await sent(account, DeleteChatHistory(chatId, false));
    account.archive().chatClearFinished(ChatId(chatId), clearMark, true);
    co_return answer;
  } catch (const ContextGone&) {
    // This handler must stay ahead of the general one, which uses `account`.
    throw;
  } catch (...) {
    // Tells the archive that the announced clearing failed, so that the mark doesn't stay open.
    account.archive().chatClearFinished(ChatId(chatId), clearMark, false);
    throw;
  }
}

namespace {

// Sends `request` with the archive told first that the deletions it causes in the chat are the
// user's own: `ownIds` of the chat, and every message of `sender` (when given).
template <typename Request>
QCoro::Task<ChatActions::OkPtr> sentAsOwnDeletion(TelegramAccount& account, std::int64_t chatId,
                                                  std::shared_ptr<const MessageSender> sender,
                                                  std::vector<std::int64_t> ownIds, Request request) {
  // The archive may be null, in which case the request is sent without any marking.
  MessageArchive* archive = messageArchiveOf(account);
  // 0 stands for no sender mark, so the closing calls below are skipped when no sender was given.
  std::uint64_t mark = 0;
  if (archive != nullptr) {
    // Ids known beforehand are marked one by one. The messages of a sender can't be listed in
    // advance, so they are covered by a single mark that is closed later.
    if (!ownIds.empty()) archive->markOwnDelete(ChatId(chatId), idsOf<MessageId>(ownIds));
    if (sender) mark = archive->markSenderDeleted(ChatId(chatId), *sender);
  }
  try {
    auto answer = co_await sent(account, request);
    if (archive != nullptr && mark != 0) archive->senderDeleteFinished(mark, true);
    co_return answer;
  } catch (const ContextGone&) {
    throw;
  } catch (...) {
    // Closes the sender's mark as failed with the same number that opened it, then lets the caller
    // see the original exception.
    if (archive != nullptr && mark != 0) archive->senderDeleteFinished(mark, false);
    throw;
  }
}

}  // namespace

// The sender is used twice, for the archive's mark and inside the request. No ids are given,
// because the mark on the sender already covers every message concerned.
QCoro::Task<ChatActions::OkPtr> ChatActions::deleteAllFromSender(TelegramAccount& account, std::int64_t chatId,
                                                                 std::shared_ptr<const MessageSender> sender) {
  co_return co_await sentAsOwnDeletion(account, chatId, sender, {}, DeleteChatMessagesBySender(chatId, sender));
}

QCoro::Task<ChatActions::OkPtr> ChatActions::blockFromReplies(TelegramAccount& account, MessagePtr message,
                                                              bool deleteMessage, bool deleteAllMessages,
                                                              bool reportSpam) {
  std::vector<std::int64_t> own;
  // Deleting all of the sender's messages includes this one, so its id is marked in both cases.
  if (deleteMessage || deleteAllMessages) own.push_back(message->id);
  // The sender is handed over only when everything of theirs goes. With `deleteMessage` alone,
  // just the one id is marked; with neither flag the archive is told nothing and the request only
  // blocks or reports.
  std::shared_ptr<const MessageSender> sender = deleteAllMessages ? message->senderId : nullptr;
  co_return co_await sentAsOwnDeletion(
      account, message->chatId, std::move(sender), std::move(own),
      BlockMessageSenderFromReplies(message->id, deleteMessage, deleteAllMessages, reportSpam));
}

QCoro::Task<ChatActions::OkPtr> ChatActions::clearHistoryByDate(TelegramAccount& account, ChatPtr chat,
                                                                std::int64_t minDate, std::int64_t maxDate) {
  const std::int64_t chatId = chat->id;
  // Only the program's own archive keeps deletions; any other keeps nothing to protect.
  MessageArchive* archive = messageArchiveOf(account);
  // The mark covers only the given dates, so deletions outside them are still treated as usual.
  // Without an archive it is 0 and never used.
  const std::uint64_t clearMark = archive ? archive->markRangeCleared(ChatId(chatId), minDate, maxDate) : 0;
  try {
    // The false limits the deletion to this account's side of the chat.
    auto answer = co_await sent(account, DeleteChatMessagesByDate(chatId, minDate, maxDate, false));
    if (archive) archive->chatClearFinished(ChatId(chatId), clearMark, true);
    co_return answer;
  } catch (const ContextGone&) {
    throw;
  } catch (...) {
    if (archive) archive->chatClearFinished(ChatId(chatId), clearMark, false);
    throw;
  }
}

// Agrees with the branches of `deleteChat`: the one refused case, a supergroup the account isn't
// in and can't delete for itself, is the one where that method sends nothing. Channels count as
// supergroups in TDLib.
bool ChatActions::canDelete(const TelegramAccount& account, const td_api::Chat& chat) {
  if (!dynamic_cast<const ChatTypeSupergroup*>(chat.type.get())) return true;
  return account.isMember(chat) || chat.canBeDeletedOnlyForSelf;
}

QCoro::Task<void> ChatActions::deleteChat(TelegramAccount& account, ChatPtr chat) {
  const std::int64_t chatId = chat->id;
  // Marked before the first request: TDLib's deletion updates can come before its answer.
  const std::uint64_t clearMark = account.archive().markChatCleared(ChatId(chatId));
  // Stays true unless no request was sent, so that the archive isn't told of a clearing that never
  // took place.
  bool cleared = true;
  try {
    // Decided by the chat's kind, never by what the caches hold: a private chat whose user is
    // not cached is still no group to leave.
    const ChatType* type = chat->type.get();
    if (const auto* secret = dynamic_cast<const ChatTypeSecret*>(type)) {
      // An open secret chat is closed first, or its partner's device would keep it going.
      const auto state = account.secretChatOf(*chat);
      // A secret chat whose state isn't known counts as open, so the closing request is sent in
      // doubt.
      const bool closed = state && dynamic_cast<const SecretChatStateClosed*>(state->state.get());
      if (!closed) co_await sent(account, CloseSecretChat(secret->secretChatId));
      co_await sent(account, DeleteChatHistory(chatId, true));
    } else if (dynamic_cast<const ChatTypeBasicGroup*>(type)) {
      // Leaving comes before deleting the history, since the account would otherwise remain in a
      // group it can no longer see in its list. A member sends both requests, a former member only
      // the second.
      if (account.isMember(*chat)) co_await sent(account, LeaveChat(chatId));
      co_await sent(account, DeleteChatHistory(chatId, true));
    } else if (dynamic_cast<const ChatTypeSupergroup*>(type)) {
      // TDLib takes a supergroup the account left out of the lists itself and refuses to
      // delete the history of one it is still in.
      if (account.isMember(*chat)) {
        co_await sent(account, LeaveChat(chatId));
      } else if (chat->canBeDeletedOnlyForSelf) {
        co_await sent(account, DeleteChatHistory(chatId, true));
      } else {
        // Nothing can be deleted here. The task still ends normally, but the mark is closed as not
        // cleared.
        cleared = false;
      }
    } else {
      co_await sent(account, DeleteChatHistory(chatId, true));
    }
    account.archive().chatClearFinished(ChatId(chatId), clearMark, cleared);
  } catch (const ContextGone&) {
    throw;
  } catch (...) {
    // Any failure closes the mark as failed, even when an earlier step, such as leaving the group,
    // had gone through.
    account.archive().chatClearFinished(ChatId(chatId), clearMark, false);
    throw;
  }
}

// The typing notice is a courtesy that must not disturb the caller, so every exception,
// ContextGone included, becomes an Ok made here. The result therefore doesn't show whether the
// notice was sent.
QCoro::Task<ChatActions::OkPtr> ChatActions::sendTyping(TelegramAccount& account, std::int64_t chatId,
                                                        MessageTopicPtr topic,
                                                        std::shared_ptr<const ChatAction> action) {
  try {
    const SendChatAction request(chatId, std::move(topic), action);
    auto sending = sent(account, request);
    co_return co_await sending;
  } catch (...) {
    co_return std::make_shared<Ok>();
  }
}

// Stores the draft, or removes it when the text is blank. Failures are swallowed as in
// `sendTyping`, so a caller can't learn from the result whether the draft was kept.
QCoro::Task<ChatActions::OkPtr> ChatActions::saveDraft(TelegramAccount& account, std::int64_t chatId,
                                                       MessageTopicPtr topic, std::string text,
                                                       std::optional<ReplyTarget> replyTo) {
  try {
    std::shared_ptr<const DraftMessage> draft;
    // A blank text leaves `draft` null, which makes TDLib delete the stored draft; the reply
    // target goes with it. So two spaces remove the draft, while "hi " is stored with its trailing
    // space.
    if (!isBlank(text)) {
      // Drafts keep the text as typed: never parsed, white space included.
      auto content = std::make_shared<DraftMessageContentText>(plainText(text), nullptr);
      // The namespace is spelled out because the parameter `replyTo` hides the function of the
      // same name.
      draft = std::make_shared<DraftMessage>(norvel::replyTo(replyTo), 0, content, 0, nullptr);
    }
    const SetChatDraftMessage request(chatId, std::move(topic), draft);
    auto saving = sent(account, request);
    co_return co_await saving;
  } catch (...) {
    co_return std::make_shared<Ok>();
  }
}

// ---- Text tools ----

QCoro::Task<std::string> ChatActions::composeWithAi(TelegramAccount& account, std::string text, ComposeAiArgs args) {
  co_return (co_await sent(account, ComposeTextWithAi(plainText(text), args.styleName, args.addEmojis)))->text;
}

QCoro::Task<std::string> ChatActions::translate(TelegramAccount& account, std::string text, std::string languageCode) {
  co_return (co_await sent(account, TranslateText(plainText(text), languageCode)))->text;
}

// The answer wraps a formatted text, hence the two steps: the first `text` is that object, the
// second its string.
QCoro::Task<std::string> ChatActions::fixWithAi(TelegramAccount& account, std::string text) {
  co_return (co_await sent(account, FixTextWithAi(plainText(text))))->text->text;
}

// ---- Scheduled messages ----

QCoro::Task<std::vector<ScheduledActions::MessagePtr>> ScheduledActions::scheduledMessages(TelegramAccount& account,
                                                                                           std::int64_t chatId) {
  co_return (co_await sent(account, GetChatScheduledMessages(chatId)))->messages;
}

// Replaces the scheduling state as a whole. The 0 means no repetition, so a message that repeated
// before goes out once after this.
QCoro::Task<std::shared_ptr<const Ok>> ScheduledActions::reschedule(TelegramAccount& account, MessagePtr message,
                                                                    std::int64_t date) {
  co_return co_await sent(account,
                          EditMessageSchedulingState(message->chatId, message->id,
                                                     std::make_shared<MessageSchedulingStateSendAtDate>(date, 0)));
}

// A null scheduling state is TDLib's way to say that the message should go out at once.
QCoro::Task<std::shared_ptr<const Ok>> ScheduledActions::sendScheduledNow(TelegramAccount& account,
                                                                          MessagePtr message) {
  co_return co_await sent(account, EditMessageSchedulingState(message->chatId, message->id, nullptr));
}

}  // namespace norvel
