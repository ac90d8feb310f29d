/*
 * Turns chats, messages and current actions into short display texts, choosing the wording by the
 * dynamic type of the TDLib object. Names and counts come from AccountLookup and translated words
 * from Strings, so nothing is stored here between calls. A message goes through contentPreview
 * first, then serviceMessageText, then a general "unsupported" text. An empty optional means "not
 * my kind" and passes control on, while an engaged but empty string is a final answer. The service
 * kinds are listed twice, in serviceMessageText and in isServiceMessage, and the two lists have to
 * stay equal.
 */
#include "app/core/formatters/message_formatters.h"

#include "app/core/async/clock.h"
#include "app/core/formatters/account_lookup.h"
#include "app/core/formatters/value_formatters.h"
#include "app/l10n/strings.h"

#include <nlohmann/json.hpp>

namespace norvel {

namespace {

using namespace td_api;

// A null object gives null, as a dynamic_cast of null does, so one test covers both "missing" and
// "another kind". Callers rely on this when they pass pointers they have not checked.
template <class T>
const T* as(const TdObject* object) {
  return dynamic_cast<const T*>(object);
}

QString utf8(const std::string& text) { return QString::fromStdString(text); }

QString textOf(const FormattedText::Ptr& text) { return text ? utf8(text->text) : QString(); }

bool isPrivateOrSecret(const Chat& chat) {
  return as<ChatTypePrivate>(chat.type.get()) || as<ChatTypeSecret>(chat.type.get());
}

// Takes a pointer because a chat looked up by id may be absent; an absent chat counts as no
// channel.
bool isChannel(const Chat* chat) {
  const auto* supergroup = chat ? as<ChatTypeSupergroup>(chat->type.get()) : nullptr;
  return supergroup && supergroup->isChannel;
}

// The marker, a blank, then the trimmed caption, or the fallback when the caption is blank.
QString captioned(QStringView marker, const FormattedText::Ptr& caption, const QString& fallback) {
  const QString text = textOf(caption).trimmed();
  return marker + u' ' + (text.isEmpty() ? fallback : text);
}

// Flattens nested rich text by recursion: styled kinds and links give way to their inner text, and
// a list joins its parts with nothing between them. Bold "Hel" followed by plain "lo" gives
// "Hello". Kinds not handled here, and null, add nothing, so they vanish from the joined text
// without a trace.
QString plainText(const RichText* text) {
  if (text == nullptr) return QString();
  if (const auto* plain = as<RichTextPlain>(text)) return utf8(plain->text);
  if (const auto* bold = as<RichTextBold>(text)) return plainText(bold->text.get());
  if (const auto* italic = as<RichTextItalic>(text)) return plainText(italic->text.get());
  if (const auto* underline = as<RichTextUnderline>(text)) return plainText(underline->text.get());
  if (const auto* url = as<RichTextUrl>(text)) return plainText(url->text.get());
  if (const auto* texts = as<RichTexts>(text)) {
    QString joined;
    for (const auto& part : texts->texts) joined += plainText(part.get());
    return joined;
  }
  return QString();
}

// Blocks other than titles, paragraphs and headers give an empty string, which contentPreview
// takes as a sign to try the next block.
QString blockText(const PageBlock* block) {
  if (const auto* title = as<PageBlockTitle>(block)) return plainText(title->title.get());
  if (const auto* paragraph = as<PageBlockParagraph>(block)) return plainText(paragraph->text.get());
  if (const auto* header = as<PageBlockHeader>(block)) return plainText(header->header.get());
  return QString();
}

// Joins what is known, so a missing performer or title leaves no stray dash: "A" and "B" give "A —
// B", "B" alone gives "B". With neither, the translated word stands in.
QString audioFallback(const Audio* audio, const Strings& strings) {
  QStringList parts;
  if (audio && !audio->performer.empty()) parts.append(utf8(audio->performer));
  if (audio && !audio->title.empty()) parts.append(utf8(audio->title));
  return parts.isEmpty() ? strings.t(u"audio") : parts.join(u" — ");
}

// User and chat ids come back as one plain number, and 0 stands for a missing or unknown sender.
// serviceMessageText compares the result with member ids to tell someone acting on themselves from
// someone acting on others.
std::int64_t senderIdOf(const MessageSender* sender) {
  if (const auto* user = as<MessageSenderUser>(sender)) return user->userId;
  if (const auto* chat = as<MessageSenderChat>(sender)) return chat->chatId;
  return 0;
}

// Kinds without a key of their own, and a null action, read as typing. The returned views point at
// string literals, so they stay valid after the call.
QStringView actionKey(const ChatAction* action) {
  if (as<ChatActionUploadingVideo>(action) || as<ChatActionRecordingVideo>(action)) return u"action_video";
  if (as<ChatActionUploadingPhoto>(action)) return u"action_photo";
  if (as<ChatActionUploadingDocument>(action)) return u"action_file";
  if (as<ChatActionRecordingVoiceNote>(action)) return u"action_recording";
  if (as<ChatActionChoosingSticker>(action)) return u"action_sticker";
  return u"action_typing";
}

}  // namespace

std::optional<QString> localChatName(const Chat& chat) {
  if (chat.clientData.empty()) return std::nullopt;
  // With exceptions off, malformed JSON yields a discarded value, which is not an object and so
  // leaves by the next check. Client data that is damaged or of another shape therefore means "no
  // local name".
  const auto data = nlohmann::json::parse(chat.clientData, nullptr, /*allow_exceptions=*/false);
  if (!data.is_object()) return std::nullopt;
  const auto name = data.find("name");
  if (name == data.end() || !name->is_string()) return std::nullopt;
  QString trimmed = utf8(name->get<std::string>()).trimmed();
  // A name of blanks alone counts as none, so chatTitle goes on to the chat's real title instead
  // of showing an empty one.
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// The order of the checks sets the priority: Saved Messages comes before anything else, and a
// deleted user hides even a local name given to the chat. If the user is not in the cache, the
// deletion check is passed over and the names decide.
QString chatTitle(const Chat& chat, const AccountLookup& account, const Strings& strings) {
  if (account.isSavedMessages(chat)) return strings.t(u"saved_messages");
  if (isPrivateOrSecret(chat)) {
    const User::Ptr user = account.privateUser(chat);
    if (user && as<UserTypeDeleted>(user->type.get())) return strings.t(u"deleted_account");
  }
  if (std::optional<QString> local = localChatName(chat)) return *local;
  if (!chat.title.empty()) return utf8(chat.title);
  // Reached when neither a local name nor a title exists, whatever the kind of chat.
  return strings.t(u"deleted_account");
}

// Saved Messages has no subtitle, and a private chat whose user is not cached gets an empty one.
// Channels count subscribers and stop there; the remaining kinds count members and may add the
// number online.
QString chatSubtitle(const Chat& chat, const AccountLookup& account, const Strings& strings, const Clock& clock) {
  if (account.isSavedMessages(chat)) return QString();
  if (isPrivateOrSecret(chat)) {
    const User::Ptr user = account.privateUser(chat);
    return user ? formatUserStatus(*user, strings, clock) : QString();
  }
  if (isChannel(&chat)) return strings.count(u"subscribers", account.memberCount(chat));
  QString text = strings.count(u"members", account.memberCount(chat));
  const std::int64_t online = account.onlineMemberCount(chat.id);
  // The online part appears from 2 upwards: with 1 online the text ends after the member count,
  // with 2 it goes on with a comma and the translated phrase.
  if (online >= 2) text += u", " + strings.t(u"n_online", {{QStringLiteral("n"), QString::number(online)}});
  return text;
}

// Each branch yields a marker or a bare text for one kind of content, and nested objects are
// tested for null before they are read. A recognised kind returns an engaged optional even when
// its text is empty, which keeps messagePreview from calling it unsupported. A kind added here
// also takes precedence over any service text for it.
std::optional<QString> contentPreview(const MessageContent* content, const Strings& strings) {
  if (content == nullptr) return std::nullopt;
  if (const auto* text = as<MessageText>(content)) return textOf(text->text);
  if (const auto* emoji = as<MessageAnimatedEmoji>(content)) return utf8(emoji->emoji);
  if (const auto* dice = as<MessageDice>(content)) return utf8(dice->emoji);
  if (const auto* voice = as<MessageVoiceNote>(content)) {
    // A message without its voice note object reads as a duration of 0 rather than failing.
    const std::int64_t seconds = voice->voiceNote ? voice->voiceNote->duration : 0;
    return u"🎤 " + strings.t(u"voice_message") + u' ' + formatDuration(std::chrono::seconds(seconds));
  }
  if (as<MessageVideoNote>(content)) return u"⏺ " + strings.t(u"video_message");
  if (const auto* video = as<MessageVideo>(content)) return captioned(u"🎬", video->caption, strings.t(u"video"));
  if (const auto* photo = as<MessagePhoto>(content)) return captioned(u"🖼", photo->caption, strings.t(u"photo"));
  if (const auto* document = as<MessageDocument>(content)) {
    // The fallback has two levels: a caption wins, then the file name, then the translated word
    // for a file.
    const QString name = document->document ? utf8(document->document->fileName) : QString();
    return captioned(u"📎", document->caption, name.isEmpty() ? strings.t(u"file") : name);
  }
  if (const auto* audio = as<MessageAudio>(content)) {
    return captioned(u"🎵", audio->caption, audioFallback(audio->audio.get(), strings));
  }
  if (const auto* animation = as<MessageAnimation>(content)) {
    return captioned(u"🎞", animation->caption, QStringLiteral("GIF"));
  }
  if (const auto* sticker = as<MessageSticker>(content)) {
    return (sticker->sticker ? utf8(sticker->sticker->emoji) : QString()) + u' ' + strings.t(u"sticker");
  }
  if (as<MessageStory>(content)) return strings.t(u"story");
  if (const auto* venue = as<MessageVenue>(content)) {
    return u"📍 " + (venue->venue ? utf8(venue->venue->title) : QString());
  }
  if (as<MessageLocation>(content) || as<MessageLiveLocation>(content)) return u"📍 " + strings.t(u"location");
  if (const auto* poll = as<MessagePoll>(content)) {
    return u"📊 " + (poll->poll ? textOf(poll->poll->question) : QString());
  }
  if (const auto* invoice = as<MessageInvoice>(content)) {
    return u"🧾 " + (invoice->productInfo ? utf8(invoice->productInfo->title) : QString());
  }
  if (const auto* game = as<MessageGame>(content)) return u"🎮 " + (game->game ? utf8(game->game->title) : QString());
  if (const auto* contact = as<MessageContact>(content)) {
    const Contact* person = contact->contact.get();
    // Trimming removes the blank left over when the first or the last name is empty.
    const QString name =
        person ? QString(utf8(person->firstName) + u' ' + utf8(person->lastName)).trimmed() : QString();
    return u"👤 " + name;
  }
  if (const auto* checklist = as<MessageChecklist>(content)) {
    return u"☑️ " + (checklist->list ? textOf(checklist->list->title) : QString());
  }
  if (const auto* call = as<MessageCall>(content)) {
    QString text = u"📞 " + strings.t(call->isVideo ? u"video_call" : u"voice_call");
    // A call with a duration of 0 gets no brackets, so the text ends after the word for the call.
    if (call->duration >= 1) text += u" (" + formatDuration(std::chrono::seconds(call->duration)) + u')';
    return text;
  }
  if (const auto* call = as<MessageGroupCall>(content)) {
    // Two bare literals cannot be added in C++, so the blank is wrapped in a QStringView to give +
    // a class operand.
    return (call->isVideo ? u"📹" : u"👥") + QStringView(u" ") + strings.t(u"conference_call");
  }
  if (const auto* rich = as<MessageRichMessage>(content)) {
    QString first;
    if (rich->message) {
      // Takes the first block that yields text: an unhandled block, then an empty paragraph, then
      // a header "News" gives "News". If no block yields text, the marker stands alone.
      for (const auto& block : rich->message->blocks) {
        first = blockText(block.get());
        if (!first.isEmpty()) break;
      }
    }
    return u"📰 " + first;
  }
  return std::nullopt;
}

// Resolves the actor's name and id once, then matches the content kind and fills the translated
// template. The lambdas hold references to locals of this call, so they must not outlive it.
std::optional<QString> serviceMessageText(const Message& message, const AccountLookup& account,
                                          const Strings& strings) {
  const MessageContent* content = message.content.get();
  if (content == nullptr) return std::nullopt;
  const QString actor = account.senderName(message.senderId.get());
  const std::int64_t senderId = senderIdOf(message.senderId.get());
  const auto withActor = [&](QStringView key) { return strings.t(key, {{QStringLiteral("actor"), actor}}); };
  const auto withTitle = [&](QStringView key, const std::string& title) {
    return strings.t(key, {{QStringLiteral("actor"), actor}, {QStringLiteral("title"), utf8(title)}});
  };
  const auto withUsers = [&](QStringView key, const QString& users) {
    return strings.t(key, {{QStringLiteral("actor"), actor}, {QStringLiteral("users"), users}});
  };

  if (const auto* create = as<MessageBasicGroupChatCreate>(content)) {
    return withTitle(u"sys_group_created", create->title);
  }
  if (const auto* create = as<MessageSupergroupChatCreate>(content)) {
    // Channels and groups are created by the same content kind, so the chat itself decides the
    // wording. If the chat is not cached, the group text is used.
    if (isChannel(account.chat(message.chatId).get())) return strings.t(u"sys_channel_created");
    return withTitle(u"sys_group_created", create->title);
  }
  if (const auto* title = as<MessageChatChangeTitle>(content)) return withTitle(u"sys_title_changed", title->title);
  if (as<MessageChatChangePhoto>(content)) return withActor(u"sys_photo_changed");
  if (as<MessageChatDeletePhoto>(content)) return withActor(u"sys_photo_removed");
  if (const auto* add = as<MessageChatAddMembers>(content)) {
    // Someone who adds exactly themselves has joined. With sender 7, the list [7] reads as joined,
    // while [8] and [7, 8] read as members added by 7.
    if (add->memberUserIds.size() == 1 && add->memberUserIds.front() == senderId) {
      return withActor(u"sys_member_joined");
    }
    QStringList names;
    for (std::int64_t userId : add->memberUserIds) {
      const QString name = account.userName(userId);
      // Users without a known name are left out, so the list has no empty entries between commas.
      if (!name.isEmpty()) names.append(name);
    }
    return withUsers(u"sys_members_added", names.join(u", "));
  }
  if (as<MessageChatJoinByLink>(content)) return withActor(u"sys_member_joined_link");
  if (as<MessageChatJoinByRequest>(content)) return withActor(u"sys_member_joined");
  if (const auto* removed = as<MessageChatDeleteMember>(content)) {
    // The same idea as for added members: removing oneself is leaving, removing another id names
    // the removed user.
    if (removed->userId == senderId) return withActor(u"sys_member_left");
    return withUsers(u"sys_member_removed", account.userName(removed->userId));
  }
  if (as<MessageChatUpgradeTo>(content) || as<MessageChatUpgradeFrom>(content)) return strings.t(u"sys_upgraded");
  if (as<MessagePinMessage>(content)) return withActor(u"sys_message_pinned");
  if (as<MessageScreenshotTaken>(content)) return withActor(u"sys_screenshot");
  if (const auto* timer = as<MessageChatSetMessageAutoDeleteTime>(content)) {
    // A time of 0 means the timer was switched off; other values read as on, without naming the
    // length.
    return withActor(timer->messageAutoDeleteTime != 0 ? u"sys_autodelete_on" : u"sys_autodelete_off");
  }
  if (const auto* toggled = as<MessageChatHasProtectedContentToggled>(content)) {
    // A toggle that changes nothing but refers to a request is the answer "no" to that request.
    // Old on, new on and request 55 reads as declined; old off and new on reads as switched on.
    // This test has to come first, since the line below looks at the new value alone and would
    // report it as switched on.
    if (toggled->oldHasProtectedContent == toggled->newHasProtectedContent && toggled->requestMessageId != 0) {
      return withActor(u"sys_protect_request_declined");
    }
    return withActor(toggled->newHasProtectedContent ? u"sys_protect_on" : u"sys_protect_off");
  }
  if (const auto* request = as<MessageChatHasProtectedContentDisableRequested>(content)) {
    return withActor(request->isExpired ? u"sys_protect_request_expired" : u"sys_protect_request");
  }
  if (as<MessageContactRegistered>(content)) return withActor(u"sys_joined_telegram");
  if (as<MessageGiftedPremium>(content)) return strings.t(u"sys_gift");
  if (const auto* gift = as<MessageGift>(content)) {
    // Without gift data the template still gets a number, 0.
    const std::int64_t stars = gift->gift ? gift->gift->starCount : 0;
    return strings.t(u"sys_gift_stars", {{QStringLiteral("actor"), actor}, {QStringLiteral("count"), QString::number(stars)}});
  }
  // The line of a payment, which opens its receipt.
  if (as<MessagePaymentSuccessful>(content)) return strings.t(u"payment_done");
  // This text comes with the message and is shown as it stands, with no translation or actor.
  if (const auto* custom = as<MessageCustomServiceAction>(content)) return utf8(custom->text);
  return std::nullopt;
}

// Answers by kind alone, without building a text or needing the account. Its kinds match those
// serviceMessageText handles; a kind added to one belongs in the other too, or a message with a
// service text would be denied here, or the reverse.
bool isServiceMessage(const Message& message) {
  const MessageContent* c = message.content.get();
  return as<MessageBasicGroupChatCreate>(c) || as<MessageSupergroupChatCreate>(c) || as<MessageChatChangeTitle>(c) ||
         as<MessageChatChangePhoto>(c) || as<MessageChatDeletePhoto>(c) || as<MessageChatAddMembers>(c) ||
         as<MessageChatJoinByLink>(c) || as<MessageChatJoinByRequest>(c) || as<MessageChatDeleteMember>(c) ||
         as<MessageChatUpgradeTo>(c) || as<MessageChatUpgradeFrom>(c) || as<MessagePinMessage>(c) ||
         as<MessageScreenshotTaken>(c) || as<MessageChatSetMessageAutoDeleteTime>(c) ||
         as<MessageChatHasProtectedContentToggled>(c) || as<MessageChatHasProtectedContentDisableRequested>(c) ||
         as<MessageContactRegistered>(c) || as<MessageGiftedPremium>(c) || as<MessageCustomServiceAction>(c) ||
         as<MessagePaymentSuccessful>(c) || as<MessageGift>(c);
}

// Returns the words as they were sent, untrimmed and without the markers contentPreview adds. Some
// kinds with a preview are empty here, such as an animated emoji, a poll or a contact, so an empty
// result does not mean there is nothing to show.
QString messageText(const Message& message) {
  const MessageContent* c = message.content.get();
  if (const auto* text = as<MessageText>(c)) return textOf(text->text);
  if (const auto* voice = as<MessageVoiceNote>(c)) return textOf(voice->caption);
  if (const auto* video = as<MessageVideo>(c)) return textOf(video->caption);
  if (const auto* photo = as<MessagePhoto>(c)) return textOf(photo->caption);
  if (const auto* document = as<MessageDocument>(c)) return textOf(document->caption);
  if (const auto* audio = as<MessageAudio>(c)) return textOf(audio->caption);
  if (const auto* animation = as<MessageAnimation>(c)) return textOf(animation->caption);
  return QString();
}

QString messagePreview(const Message& message, const AccountLookup& account, const Strings& strings) {
  // The test is whether a value exists, not whether it is empty: a text message with empty text
  // ends here with an empty preview.
  if (std::optional<QString> preview = contentPreview(message.content.get(), strings)) return *preview;
  if (std::optional<QString> service = serviceMessageText(message, account, strings)) return *service;
  return strings.t(u"unsupported_message");
}

// Describes the first action when the chat is private or just one is running, and otherwise gives
// a count.
std::optional<QString> chatActionText(const Chat& chat, const AccountLookup& account, const Strings& strings) {
  const std::vector<CurrentChatAction> actions = account.chatActions(chat.id);
  if (actions.empty()) return std::nullopt;
  const CurrentChatAction& first = actions.front();
  const QString text = strings.t(actionKey(first.action.get()));
  // Leaves before the count is looked at: the other side of a private chat needs no name, and even
  // several actions there show the first one.
  if (isPrivateOrSecret(chat)) return text;
  if (actions.size() < 2) {
    const User::Ptr user = account.user(first.senderId);
    return (user ? utf8(user->firstName) : QString()) + u' ' + text;
  }
  // The number is that of the actions in the list, and their kinds are not told apart: one typing
  // and one recording give n = 2.
  return strings.t(u"action_several", {{QStringLiteral("n"), QString::number(actions.size())}});
}

}  // namespace norvel
