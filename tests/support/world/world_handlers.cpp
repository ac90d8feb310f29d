// The world's answers: each request that reads or changes the account's data answered as TDLib
// answers it (its answer class, its updates in TDLib's order, TDLib's errors), over the data
// seeded from the fixture account.

#include "td_stand_in/td_json_builders.h"
#include "world/world_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <variant>

namespace norvel::world {

namespace si = stand_in;
using si::int64Of;

namespace {

// Distance between two neighbouring server message ids: 2^20, or 1,048,576. The 1,048,575 ids
// between them are free for messages still being sent or failed. isServerId, nextServerId and
// getMessageLink divide by this constant, while orderOf shifts an id right by a literal 20 bits,
// so a change here has to be made there too.
constexpr std::int64_t kServerStep = std::int64_t{1} << 20;
// Lowest order given to a pinned chat. An unpinned order carries a Unix date in its upper 32 bits
// (see orderOf), so with 2,100,000,000 in that place a pinned order stays above that of any chat
// whose newest message is dated earlier than that second. toggleChatIsPinned counts upwards from
// here.
constexpr std::int64_t kPinnedBase = std::int64_t{2'100'000'000} << 32;

// Gives 0 for a missing key, and also for a null value in place of an object, since find() on a
// non-object returns end(). Callers take 0 as "no id". The value goes through int64Of because
// 64-bit numbers stand in this JSON both as numbers and as decimal strings.
std::int64_t idOf(const Json& object, const char* key = "id") {
  const auto found = object.find(key);
  return found == object.end() ? 0 : int64Of(*found);
}

// The is_object() test has to come first: value() throws on a JSON value that is not an object,
// and many fields read here may be null. The empty string then stands for "no type" and matches
// none of the type names it is compared with.
std::string typeOf(const Json& object) {
  return object.is_object() ? object.value("@type", std::string()) : std::string();
}

// Tells ids the server gave from temporary ones by divisibility: 2,097,152 is twice the step and
// passes, 2,097,153 is a temporary id and does not. Zero, the "no id" value, is kept out by the
// first test, as 0 % kServerStep is 0 as well.
bool isServerId(std::int64_t id) { return id > 0 && id % kServerStep == 0; }

// A message the server has (not one still being sent, nor one that failed).
bool isSent(const Json& message) { return message.is_object() && message.value("sending_state", Json()).is_null(); }

// A message without the field counts as not scheduled, the same as one whose scheduling_state is
// null. Scheduled messages share the map with the ordinary ones, so the code that builds
// histories, counts and last messages has to filter them with this.
bool scheduled(const Json& message) { return !message.value("scheduling_state", Json()).is_null(); }

// Builds an update from its type and a list of fields. The fields are assigned one after another,
// so if a key is given twice the last value stays. The values are copied into the update, which
// therefore keeps its own snapshot when the chat or message it was made from changes later.
Json updateOf(const char* type, std::initializer_list<std::pair<const char*, Json>> fields) {
  Json u{{"@type", type}};
  for (const auto& [key, value] : fields) u[key] = value;
  return u;
}

// Splits a handler's answer into one JSON value for each non-empty line. A line that does not
// parse becomes null and keeps its place, so the objects after it do not shift: an ok object, a
// blank line and a broken line give two entries, the ok and a null. The first entry is read as the
// answer and the rest as updates.
std::vector<Json> linesOf(const std::string& text) {
  std::vector<Json> objects;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      // The last argument turns exceptions off, so a malformed line comes back as a discarded
      // value. It is stored as a plain null, which typeOf and idOf read as "no type" and 0.
      Json parsed = Json::parse(text.substr(start, end - start), nullptr, false);
      objects.push_back(parsed.is_discarded() ? Json() : std::move(parsed));
    }
    start = end + 1;
  }
  return objects;
}

// Case folding works on Unicode text, so Cyrillic and other scripts compare without regard to case
// as Latin does. Both sides of a comparison have to go through it; see matchesQuery.
QString folded(const std::string& text) { return QString::fromStdString(text).toCaseFolded(); }

// The text of a message that searches look at: its text or its caption.
std::string searchableText(const Json& message) {
  // operator[] on a const object needs the key to be there, so a message passed here must have a
  // content field. The two is_object() tests below matter because a content may hold a field of
  // the same name that is not a formatted text; a content with neither gives the empty string,
  // which matches the empty query alone.
  const Json& content = message["content"];
  if (content.contains("text") && content["text"].is_object()) return content["text"].value("text", "");
  if (content.contains("caption") && content["caption"].is_object()) return content["caption"].value("text", "");
  return {};
}

// Whether a message passes a searchMessagesFilter.
bool passes(const Json& message, const Json& filter) {
  // A missing or null filter gives an empty type and lets everything through, as the explicit
  // empty filter does. The other filters look either at the content's type or at a flag of the
  // message itself.
  const std::string f = typeOf(filter);
  const std::string c = typeOf(message["content"]);
  if (f.empty() || f == "searchMessagesFilterEmpty") return true;
  if (f == "searchMessagesFilterPhoto") return c == "messagePhoto";
  if (f == "searchMessagesFilterVideo") return c == "messageVideo";
  if (f == "searchMessagesFilterPhotoAndVideo") return c == "messagePhoto" || c == "messageVideo";
  if (f == "searchMessagesFilterDocument") return c == "messageDocument";
  if (f == "searchMessagesFilterAudio") return c == "messageAudio";
  if (f == "searchMessagesFilterAnimation") return c == "messageAnimation";
  if (f == "searchMessagesFilterVoiceNote") return c == "messageVoiceNote";
  if (f == "searchMessagesFilterVideoNote") return c == "messageVideoNote";
  if (f == "searchMessagesFilterVoiceAndVideoNote") return c == "messageVoiceNote" || c == "messageVideoNote";
  if (f == "searchMessagesFilterPinned") return message.value("is_pinned", false);
  if (f == "searchMessagesFilterMention" || f == "searchMessagesFilterUnreadMention") {
    return message.value("contains_unread_mention", false);
  }
  if (f == "searchMessagesFilterUrl") {
    // Both defaults keep the chain alive for contents without text: the missing text becomes an
    // empty object, its entities an empty array, and the loop does not run. The last value()
    // returns a temporary, which the range-for keeps alive for the length of the loop.
    for (const auto& e : message["content"].value("text", Json::object()).value("entities", Json::array())) {
      const std::string t = typeOf(e["type"]);
      if (t == "textEntityTypeUrl" || t == "textEntityTypeTextUrl") return true;
    }
    return false;
  }
  if (f == "searchMessagesFilterChatPhoto") return c == "messageChatChangePhoto";
  // A filter type not named above finds nothing, so a search or a count with it comes out empty
  // rather than returning the whole chat.
  return false;
}

// The text of a sent message as TDLib keeps it: the entities the client gave, and the
// "@username" mentions TDLib finds in the text itself (a client may not mark them), in UTF-16
// offsets, where no given entity covers them.
Json withFoundMentions(Json text) {
  // The text is turned into a QString because entity offsets count UTF-16 units, and QString
  // positions are such units. In "😀 @anna" the emoji takes two units and the space one, so the
  // mention gets offset 3 and length 5; counted in UTF-8 bytes the offset would have been 5.
  const QString plain = QString::fromStdString(text.value("text", std::string()));
  Json entities = text.value("entities", Json::array());
  // Overlap test of two half-open ranges. Against an entity at offset 2 with length 5, which is
  // [2, 7), a candidate [5, 10) is covered since 2 < 10 and 5 < 7. A candidate [7, 12) only
  // touches it and is not covered, as 7 < 7 is false.
  const auto covered = [&entities](qsizetype from, qsizetype length) {
    return std::any_of(entities.begin(), entities.end(), [&](const Json& e) {
      const qsizetype start = e.value("offset", 0);
      return start < from + length && from < start + e.value("length", 0);
    });
  };
  // A mention is an @ followed by 3 to 32 letters, digits or underscores. The look-behind rejects
  // an @ inside a word, as in an e-mail address, and the look-ahead rejects a longer run as a
  // whole instead of taking its first 32 characters. Being static, the expression is compiled once
  // and reused.
  static const QRegularExpression mention(QStringLiteral("(?<![\\w@])@[A-Za-z0-9_]{3,32}(?![\\w])"));
  Json found = Json::array();
  for (auto it = mention.globalMatch(plain); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (covered(m.capturedStart(), m.capturedLength())) continue;
    found.push_back({{"@type", "textEntity"},
                     {"offset", m.capturedStart()},
                     {"length", m.capturedLength()},
                     {"type", {{"@type", "textEntityTypeMention"}}}});
  }
  // With nothing found the text goes back exactly as it came, so an absent entities field stays
  // absent.
  if (found.empty()) return text;
  for (auto& e : found) entities.push_back(std::move(e));
  // The found mentions were appended behind the given entities; sorting by offset puts them in the
  // order in which they occur in the text. Given offsets 0 and 20 and a found mention at 8, the
  // list becomes 0, 8, 20.
  std::sort(entities.begin(), entities.end(),
            [](const Json& a, const Json& b) { return a.value("offset", 0) < b.value("offset", 0); });
  text["entities"] = entities;
  return text;
}

// The query must already have gone through folded(): the message's text is folded here, so a raw
// "Hello" would not be found in "hello world". The callers fold the query once before their loops
// instead of once for each message.
bool matchesQuery(const Json& message, const QString& query) {
  if (query.isEmpty()) return true;
  return folded(searchableText(message)).contains(query);
}

Json noCaption() { return si::formattedText(""); }

// Turns a missing or null caption into an empty formatted text. contentOf calls value() on the
// result at once, which would throw on null.
Json captionOf(const Json& input) {
  const Json caption = input.value("caption", Json());
  return caption.is_object() ? caption : noCaption();
}

// The TDLib error a chat's known rights give for sending there, or none.
std::optional<Json> writeRefusal(const Json& chat, const std::map<std::int64_t, Json>& supergroups,
                                 const std::map<std::int64_t, Json>& basicGroups) {
  // The checks run from the user's own standing to the chat's general permissions. A supergroup
  // that was not announced gives an empty status: that is neither left nor banned, so a plain
  // group goes on to the later checks, while a channel is refused below because an empty status
  // proves no posting right.
  const Json& type = chat["type"];
  const std::string t = typeOf(type);
  if (t == "chatTypeSupergroup") {
    const auto found = supergroups.find(idOf(type, "supergroup_id"));
    const std::string status = found == supergroups.end() ? "" : typeOf(found->second["status"]);
    if (status == "chatMemberStatusLeft" || status == "chatMemberStatusBanned") {
      return si::error(400, "Have no write access to the chat");
    }
    // A channel is settled entirely inside this block: the creator may post, an administrator
    // needs can_post_messages, and everyone else is refused. Its default permissions are therefore
    // not looked at.
    if (type.value("is_channel", false)) {
      if (status == "chatMemberStatusCreator") return std::nullopt;
      if (status == "chatMemberStatusAdministrator" &&
          found->second["status"]["rights"].value("can_post_messages", false)) {
        return std::nullopt;
      }
      return si::error(400, "Have no write access to the chat");
    }
    // The status test guards the access after it: status is non-empty only when the supergroup was
    // found, so found->second is not read through the end iterator. The administrator test above
    // relies on the same order. A restriction that does not mention can_send_basic_messages leaves
    // sending allowed.
    if (status == "chatMemberStatusRestricted" &&
        !found->second["status"]["permissions"].value("can_send_basic_messages", true)) {
      return si::error(400, "Have no write access to the chat");
    }
  }
  if (t == "chatTypeBasicGroup") {
    const auto found = basicGroups.find(idOf(type, "basic_group_id"));
    // A basic group the world has not heard of is not refused on membership; only the chat's own
    // permissions further down can still stop the message. A known one is refused once the user
    // has left, was banned, or the group is no longer active.
    if (found != basicGroups.end()) {
      const std::string status = typeOf(found->second["status"]);
      if (status == "chatMemberStatusLeft" || status == "chatMemberStatusBanned" ||
          !found->second.value("is_active", true)) {
        return si::error(400, "Have no write access to the chat");
      }
    }
  }
  if (t == "chatTypeSecret") return std::nullopt;
  const Json& permissions = chat["permissions"];
  // The default permissions bind ordinary members, so those they do not bind are sorted out first:
  // a private chat passes at once, and in a supergroup the creator and the administrators do. The
  // lambda is called where it is defined, which lets the result be const.
  const bool admin = [&] {
    if (t != "chatTypeSupergroup") return t == "chatTypePrivate";
    const auto found = supergroups.find(idOf(type, "supergroup_id"));
    const std::string status = found == supergroups.end() ? "" : typeOf(found->second["status"]);
    return status == "chatMemberStatusCreator" || status == "chatMemberStatusAdministrator";
  }();
  if (!admin && permissions.is_object() && !permissions.value("can_send_basic_messages", true)) {
    return si::error(400, "Have no write access to the chat");
  }
  return std::nullopt;
}

// The user's standing in a group chat: creator, administrator (with its rights), or neither.
struct Standing {
  bool creator = false;
  bool admin = false;
  // Filled from the group's status for administrators and left null otherwise, including for the
  // creator and for private chats. may() reads a null here, together with admin, as an
  // administrator without limits.
  Json rights;
};

}  // namespace

// answer() looks a request's type up in this list before any of its own branches runs. A type that
// is missing here is passed to the handler installed earlier or handed on, so a new branch in
// answer(), or in the helpers it calls, has no effect until its request name is added.
const std::vector<std::string>& worldRequestTypes() {
  static const std::vector<std::string> types = {
      "setTdlibParameters", "loadChats", "getChats", "getChat", "getMe", "getUser", "getUserFullInfo", "getChatHistory",
      "getMessage", "getMessages", "getMessageLocally", "getChatPinnedMessage", "getChatMessagePosition",
      "getRepliedMessage", "getSearchedForTags", "searchSecretMessages", "sendMessage", "sendMessageAlbum",
      "forwardMessages", "resendMessages", "editMessageText", "editMessageCaption", "editMessageMedia", "deleteMessages",
      "deleteChatHistory", "addMessageReaction", "removeMessageReaction", "viewMessages", "readAllChatMentions",
      "setChatDraftMessage", "pinChatMessage", "unpinChatMessage", "unpinAllChatMessages", "setPollAnswer", "stopPoll",
      "createNewBasicGroupChat", "createNewSupergroupChat", "setChatTitle", "setChatDescription", "addChatMember", "addChatMembers",
      "setChatMemberStatus", "banChatMember", "leaveChat", "getBasicGroupFullInfo", "searchChatMembers", "setChatNotificationSettings",
      "setScopeNotificationSettings", "getScopeNotificationSettings", "addChatToList", "toggleChatIsMarkedAsUnread",
      "toggleChatIsPinned", "sendChatAction", "setChatMessageAutoDeleteTime", "getMessageLink", "setName", "setBio",
      "setOption", "getOption", "getAutosaveSettings", "setUserPrivacySettingRules", "getUserPrivacySettingRules",
      "downloadFile", "cancelDownloadFile", "getFile", "searchChatMessages", "searchMessages", "openChat", "closeChat",
      "canSendMessageToUser", "getChatMessageCount", "getGreetingStickers", "getCustomEmojiStickers",
      "loadQuickReplyShortcuts", "sendMessageViewMetrics", "getChatSponsoredMessages", "getStickerOutline",
      "getPaidMessageRevenue", "getUserProfileAudios", "getStarTransactions", "getStarSubscriptions",
      "getStarPaymentOptions", "getStarGiveawayPaymentOptions", "getGiftChatThemes", "getInstalledBackgrounds",
      "getCurrencyExchangeRates", "getMessageProperties", "getMessageAvailableReactions",
      // world_handlers_live.cpp
      "createCall", "acceptCall", "sendCallSignalingData", "discardCall", "sendCallRating", "sendCallDebugInformation",
      "sendCallLog", "getGroupCall", "joinVideoChat", "loadGroupCallParticipants", "leaveGroupCall",
      "toggleGroupCallParticipantIsMuted", "setGroupCallParticipantIsSpeaking", "getStory", "openStory", "closeStory",
      // world_handlers_accounts.cpp
      "setAuthenticationPhoneNumber", "checkAuthenticationCode", "resendAuthenticationCode",

      // world_handlers_pay.cpp
      "openWebApp", "getWebAppUrl", "closeWebApp", "getPaymentForm", "sendPaymentForm", "getPaymentReceipt",
      "getAvailableGifts", "sendGift",
      // world_handlers_cards.cpp
      "validateOrderInfo", "getTemporaryPasswordState", "createTemporaryPassword"};
  return types;
}

// Walks any JSON and records each file object it meets. holder is the type of the nearest
// enclosing object that has one, and it decides the kind: a file in a photoSize is a "picture",
// one in a document is a "document", one in a voiceNote is "media". Objects without a type and
// arrays pass the holder on unchanged.
void World::State::learnFiles(const Json& object, const std::string& holder) {
  if (object.is_object()) {
    if (typeOf(object) == "file" && object.contains("id")) {
      const auto id = static_cast<std::int32_t>(idOf(object));
      // The first copy seen wins. Later answers repeat the same file as the fixture knows it, and
      // overwriting the entry would throw away what happened since, such as a finished download
      // with its local path.
      if (!fileIndex.contains(id)) {
        fileIndex.emplace(id, object);
        static const std::set<std::string, std::less<>> pictures = {
            "photoSize", "thumbnail", "chatPhotoInfo", "profilePhoto", "chatPhoto", "animatedChatPhoto"};
        // downloadFile acts on this kind: pictures are filled from the fixture's photos, documents
        // with zeros, and media starts to download but does not finish.
        fileKinds[id] = pictures.contains(holder) ? "picture" : holder == "document" ? "document" : "media";
      }
      return;
    }
    const std::string type = typeOf(object);
    for (const auto& [key, value] : object.items()) {
      if (value.is_structured()) learnFiles(value, type.empty() ? holder : type);
    }
  } else if (object.is_array()) {
    for (const auto& value : object) learnFiles(value, holder);
  }
}

// Copies the fixture account into the world's own maps. The user's own entry is written after the
// others, so users[myId] and me start out equal; setName later changes both together.
void World::State::seed() {
  const auto& script = home.script();
  me = script.me;
  myId = idOf(me);
  for (const auto& u : script.users) users[idOf(u)] = u;
  users[myId] = me;
  for (const auto& c : script.chats) chats[idOf(c)] = c;
  learnFiles(Json(script.chats));
  learnFiles(Json(script.users));
  learnFiles(script.me);
  // Only the files of the scripted messages are taken in here. The messages themselves stay in the
  // script until materialize() is asked for a chat, so a request for a file id works even when the
  // chat's history has not been read yet.
  for (const auto& [chatId, list] : script.messages) learnFiles(Json(list));
  seedUnreadCounts();
  // Starting values of the options. An updateOption in the fixture's answer to setTdlibParameters
  // replaces them, unless a setOption request changed that option before. The bio and pinned-chat
  // limits are read back from here by setBio and toggleChatIsPinned.
  optionValues["version"] = si::optionValueString("1.8.67");
  optionValues["my_id"] = si::optionValueInteger(myId);
  optionValues["pinned_chat_count_max"] = si::optionValueInteger(5);
  optionValues["pinned_archived_chat_count_max"] = si::optionValueInteger(100);
  optionValues["message_text_length_max"] = si::optionValueInteger(4096);
  optionValues["message_caption_length_max"] = si::optionValueInteger(1024);
  optionValues["bio_length_max"] = si::optionValueInteger(70);
  autosave = Json{{"@type", "autosaveSettings"},
                  {"private_chat_settings",
                   {{"@type", "scopeAutosaveSettings"},
                    {"autosave_photos", true},
                    {"autosave_videos", false},
                    {"max_video_file_size", 10'485'760}}},
                  {"group_settings",
                   {{"@type", "scopeAutosaveSettings"},
                    {"autosave_photos", false},
                    {"autosave_videos", false},
                    {"max_video_file_size", 10'485'760}}},
                  {"channel_settings",
                   {{"@type", "scopeAutosaveSettings"},
                    {"autosave_photos", false},
                    {"autosave_videos", false},
                    {"max_video_file_size", 10'485'760}}},
                  {"exceptions", Json::array()}};
  seedLive();
}

// Asks the handler that was installed before the world. There are three results: no handler, or
// one that declines, gives nullopt; an empty text gives nullopt with *held set, meaning the
// request is to stay unanswered; anything else gives a list with at least one object, so callers
// may use front() without a test.
std::optional<std::vector<Json>> World::State::askPrevious(int client, const std::string& type, const Json& request,
                                                           bool* held) {
  if (held) *held = false;
  const auto found = previous.find(type);
  if (found == previous.end()) return std::nullopt;
  std::optional<std::string> text = found->second(client, request);
  if (!text) return std::nullopt;
  if (text->empty()) {
    if (held) *held = true;
    return std::nullopt;
  }
  std::vector<Json> objects = linesOf(*text);
  // A text made of line breaks alone holds no object. It counts as "no answer" and not as held, so
  // the world goes on to answer by itself.
  if (objects.empty()) return std::nullopt;
  return objects;
}

// Turns the handler's lines into an Outcome: of three objects the first becomes the answer and the
// other two are sent after it, in their order. The files in all of them are learnt on the way, so
// a later downloadFile for an id the client saw there finds it.
std::optional<Outcome> World::State::previousAnswer(int client, const std::string& type, const Json& request,
                                                    bool* held) {
  std::optional<std::vector<Json>> objects = askPrevious(client, type, request, held);
  if (!objects) return std::nullopt;
  for (const auto& o : *objects) learnFiles(o);
  Outcome out = Outcome::of(objects->front());
  out.after.assign(objects->begin() + 1, objects->end());
  return out;
}

// Returns a pointer into the stored chat, so what a caller writes through it is the world's new
// state. It is null when neither the world nor the earlier handler knows the chat, and callers
// have to test for that before using it.
Json* World::State::chatOf(std::int64_t chatId, int client) {
  auto found = chats.find(chatId);
  if (found != chats.end()) return &found->second;
  // A chat another fixture plays: learnt from its answer to getChat.
  if (auto answer = askPrevious(client, "getChat", Json{{"@type", "getChat"}, {"chat_id", chatId}})) {
    // The learnt chat is stored, so the handler is asked once for it. It is not marked as changed
    // here: getChat keeps passing on the handler's own answer until some request alters the chat.
    if (typeOf(answer->front()) == "chat") return &chats.emplace(chatId, answer->front()).first->second;
  }
  return nullptr;
}

// Loads a chat's history into the world the first time it is needed. The map entry is created
// before loading, and its mere presence ends later calls at once. createNew...Chat makes use of
// that by creating an empty entry for a new group, so that no handler is asked about a chat it
// cannot know.
void World::State::materialize(std::int64_t chatId, int client) {
  if (messages.contains(chatId)) return;
  auto& held = messages[chatId];
  bool answered = false;
  std::int64_t from = 0;
  // Reads the history backwards in pages of 100, each starting from the oldest id of the page
  // before. The bound of 200 pages, 20,000 messages at most, ends the loop even with a handler
  // that keeps producing older messages.
  for (int page = 0; page < 200; ++page) {
    const Json request{{"@type", "getChatHistory"}, {"chat_id", chatId}, {"from_message_id", from},
                       {"offset", 0},               {"limit", 100},      {"only_local", false}};
    auto answer = askPrevious(client, "getChatHistory", request);
    if (!answer || typeOf(answer->front()) != "messages") break;
    answered = true;
    std::int64_t oldest = 0;
    std::size_t added = 0;
    for (const auto& m : answer->front().value("messages", Json::array())) {
      const std::int64_t id = idOf(m);
      if (id == 0) continue;
      // emplace() keeps the copy already held and reports whether the id was new. Pages may
      // overlap, since from_message_id can be part of the next page; the overlap is dropped here
      // and does not count as progress.
      if (held.emplace(id, m).second) ++added;
      oldest = oldest == 0 ? id : std::min(oldest, id);
    }
    // A page that brought nothing new is the end of the history. This also stops the loop for a
    // handler that ignores from_message_id and returns the same page again and again.
    if (added == 0 || oldest <= 1) break;
    from = oldest;
  }
  // The scripted messages are a fallback for a chat whose history no handler answers. A handler
  // that answered with an empty list has answered: the chat then stays empty and the script is not
  // consulted.
  if (!answered) {
    if (const auto f = home.script().messages.find(chatId); f != home.script().messages.end()) {
      for (const auto& m : f->second) held.emplace(idOf(m), m);
    }
  }
  for (const auto& [id, m] : held) learnFiles(m);
}

// Gives the live map, loaded on first use, with changes written straight into the world. It is
// ordered by message id, so walking it from rbegin() goes from the newest message to the oldest,
// which the history, search and pin code depend on.
std::map<std::int64_t, Json>& World::State::messagesOf(std::int64_t chatId, int client) {
  materialize(chatId, client);
  return messages[chatId];
}

// An order of 0 means the chat is not in that list, so such positions are left out. They remain in
// the stored chat; a chat with Main at "0" and a folder at "77" is reported with the folder alone.
Json World::State::positionsOf(const Json& chat) const {
  Json positions = Json::array();
  for (const auto& p : chat.value("positions", Json::array())) {
    if (int64Of(p["order"]) != 0) positions.push_back(p);
  }
  return positions;
}

namespace {

// The pieces of a world answer that several requests share; bound to one State.
struct Kit {
  World::State& s;
  // The client on whose behalf the earlier handler is asked when a chat or a history is not known
  // yet. It goes into chatOf and messagesOf and has no influence on what is found in the world's
  // own maps.
  int client;

  std::int32_t date() const { return s.dateLocked(); }

  Json* chat(std::int64_t id) { return s.chatOf(id, client); }

  std::map<std::int64_t, Json>& messages(std::int64_t chatId) { return s.messagesOf(chatId, client); }

  // Loads the chat's history if needed and returns a pointer into the map, or null for an unknown
  // id. std::map keeps its nodes in place, so the pointer outlives insertions, but not the erasing
  // of that message.
  Json* message(std::int64_t chatId, std::int64_t messageId) {
    auto& list = messages(chatId);
    const auto found = list.find(messageId);
    return found == list.end() ? nullptr : &found->second;
  }

  // In a private or secret chat the user counts as an administrator without a rights object, which
  // may() takes as full rights. A group that was never announced gives neither role, so only the
  // chat's default permissions can then allow something.
  Standing standing(const Json& chat) {
    Standing st;
    const Json& type = chat["type"];
    const std::string t = typeOf(type);
    if (t == "chatTypePrivate" || t == "chatTypeSecret") {
      st.admin = true;
      return st;
    }
    const Json* group = nullptr;
    if (t == "chatTypeSupergroup") {
      const auto f = s.supergroups.find(idOf(type, "supergroup_id"));
      if (f != s.supergroups.end()) group = &f->second;
    } else if (t == "chatTypeBasicGroup") {
      const auto f = s.basicGroups.find(idOf(type, "basic_group_id"));
      if (f != s.basicGroups.end()) group = &f->second;
    }
    if (group == nullptr) return st;
    const std::string status = typeOf((*group)["status"]);
    st.creator = status == "chatMemberStatusCreator";
    st.admin = st.creator || status == "chatMemberStatusAdministrator";
    if (status == "chatMemberStatusAdministrator") st.rights = (*group)["status"]["rights"];
    return st;
  }

  // `right` is the administrator right to look for and `permission` the chat permission that gives
  // the same to ordinary members; null says there is none, so a plain member is refused. An
  // administrator who lacks the right is not refused yet: he still has whatever the default
  // permissions give everybody.
  bool may(const Json& chat, const char* right, const char* permission) {
    const Standing st = standing(chat);
    if (st.creator) return true;
    const std::string t = typeOf(chat["type"]);
    if (t == "chatTypePrivate" || t == "chatTypeSecret") return true;
    if (st.admin && st.rights.is_object() && st.rights.value(right, false)) return true;
    if (st.admin && !st.rights.is_object()) return true;
    // Channels are left out since their subscribers do not act through the default permissions. A
    // permission missing from the chat's object counts as not given.
    if (permission != nullptr && !chat["type"].value("is_channel", false)) {
      return chat["permissions"].value(permission, false);
    }
    return false;
  }

  // The newest message id of a chat (server or not) and the newest server one.
  std::pair<std::int64_t, std::int64_t> newestIds(std::int64_t chatId) {
    // Looks at the held messages and at the chat's last_message, because the latter may be a
    // message the loaded history does not contain. With 2,097,152 and 2,097,153 held the pair is
    // {2,097,153, 2,097,152}. Both are 0 for an empty chat.
    auto& list = messages(chatId);
    std::int64_t newest = 0;
    std::int64_t server = 0;
    for (const auto& [id, m] : list) {
      newest = std::max(newest, id);
      if (isServerId(id)) server = std::max(server, id);
    }
    if (Json* c = chat(chatId); c != nullptr && (*c)["last_message"].is_object()) {
      const std::int64_t last = idOf((*c)["last_message"]);
      newest = std::max(newest, last);
      if (isServerId(last)) server = std::max(server, last);
    }
    return {newest, server};
  }

  // One above the newest id, which puts the message at the end of the chat without making it a
  // server id: after 2,097,152 comes 2,097,153. For several messages in a row the caller has to
  // insert each one before asking again, or they would get the same id.
  std::int64_t nextTemporaryId(std::int64_t chatId) {
    const auto [newest, server] = newestIds(chatId);
    return std::max(newest, server) + 1;
  }

  // Rounds up to the next free multiple of the step. With 2,097,155 as the newest id the division
  // gives 2, so the result is 3 × 1,048,576 = 3,145,728, above the temporary ids as well. An empty
  // chat starts at 1,048,576.
  std::int64_t nextServerId(std::int64_t chatId) {
    const auto [newest, server] = newestIds(chatId);
    return (std::max(newest, server) / kServerStep + 1) * kServerStep;
  }

  // The chat's order in a list once a message or draft of `date` is its newest.
  static std::int64_t orderOf(std::int32_t date, std::int64_t messageId) {
    // The date fills the upper 32 bits and the message's server number the lower ones, so a later
    // date wins and within one second the higher message id does. For date 5 and message id 3 ×
    // 2^20 the order is 5 × 2^32 + 3 = 21,474,836,483. The mask keeps the number from spilling
    // into the date.
    return (static_cast<std::int64_t>(date) << 32) | ((messageId >> 20) & 0x7fffffff);
  }

  // Moves the chat's unpinned positions to `order`; the positions as updateChatLastMessage lists
  // them.
  Json moveTo(Json& chat, std::int64_t order) {
    // Positions with order 0 are skipped, or the chat would reappear in a list it has left; pinned
    // ones keep their place whatever arrives. An order is raised and not lowered, so an older date
    // leaves the chat where it is. Orders are written back as decimal strings, the form int64Of
    // reads.
    for (auto& p : chat["positions"]) {
      if (int64Of(p["order"]) == 0 || p.value("is_pinned", false)) continue;
      if (int64Of(p["order"]) < order) p["order"] = std::to_string(order);
    }
    return s.positionsOf(chat);
  }

  // Makes `last` the chat's last message and returns the update that tells so. `move` is false
  // when the previous last message was deleted: the chat then keeps its place in the lists. `last`
  // may be null for an emptied chat, and then nothing moves either. The id is recorded in
  // addedMessages, which searchChatMessages uses to find what was written since the fixture.
  Json lastMessageUpdate(std::int64_t chatId, Json& chat, const Json& last, bool move) {
    chat["last_message"] = last;
    const Json positions = move && last.is_object()
                               ? moveTo(chat, orderOf(last.value("date", 0), idOf(last)))
                               : s.positionsOf(chat);
    s.rewrote(chatId);
    if (last.is_object()) s.addedMessages[chatId].insert(idOf(last));
    return si::updateChatLastMessage(chatId, last, positions);
  }

  // The newest message left in the chat, as its last message.
  Json newestMessage(std::int64_t chatId) {
    // Goes from the highest id down and skips scheduled messages, which are not part of the chat
    // yet. A chat with nothing else gives null, and lastMessageUpdate accepts that as "no last
    // message".
    auto& list = messages(chatId);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (!scheduled(it->second)) return it->second;
    }
    return nullptr;
  }

  // Makes a file with a fresh id and enters it in the index, so getFile and inputFileId find it at
  // once. A file to upload starts with an empty remote id and 0 bytes uploaded; one already on the
  // server, say with id 7, gets the remote id "world-7". It counts as downloaded when it has a
  // local path.
  Json fileOf(const std::string& path, std::int64_t size, bool uploading) {
    const std::int32_t id = s.nextFileId++;
    Json f = si::file({.id = id,
                       .size = size,
                       .localPath = path,
                       .downloadedSize = size,
                       .downloadCompleted = !path.empty(),
                       .remoteId = uploading ? std::string() : "world-" + std::to_string(id),
                       .uniqueId = "world-unique-" + std::to_string(id)});
    if (uploading) {
      f["remote"]["id"] = "";
      f["remote"]["is_uploading_active"] = true;
      f["remote"]["is_uploading_completed"] = false;
      f["remote"]["uploaded_size"] = 0;
    }
    s.fileIndex[id] = f;
    return f;
  }

  // The file an InputFile names: a local file (to upload), a known file id, or a remote id.
  std::optional<Json> inputFile(const Json& input, std::vector<Json>& uploads) {
    // Only a local file is added to `uploads`; a known id and a remote id need no upload steps.
    // The result is nullopt when the file cannot be used, which contentOf turns into the "Can't
    // use file of type ..." error of the media at hand.
    const std::string t = typeOf(input);
    if (t == "inputFileLocal") {
      const std::string path = input.value("path", "");
      const QFileInfo info(QString::fromStdString(path));
      // isFile() is false for a path that does not exist and also for a directory, so both are
      // refused before a file id is spent.
      if (!info.isFile()) return std::nullopt;
      Json f = fileOf(path, info.size(), true);
      uploads.push_back(f);
      return f;
    }
    if (t == "inputFileId") {
      const auto found = s.fileIndex.find(static_cast<std::int32_t>(input.value("id", 0)));
      if (found == s.fileIndex.end()) return std::nullopt;
      return found->second;
    }
    if (t == "inputFileRemote") {
      return fileOf("", 0, false);
    }
    return std::nullopt;
  }

  // The MIME type TDLib's content type detection gives a file by its name.
  static std::string mimeTypeOf(const std::string& name) {
    // MatchExtension judges by the name alone and does not open the file: "report.pdf" gives
    // application/pdf whatever it contains. A name with no known extension gives the general
    // binary type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
    return type.isDefault() ? "application/octet-stream" : type.name().toStdString();
  }

  // The last part of the local path, so "/tmp/a/report.pdf" becomes "report.pdf". A file known by
  // its remote id has no path and is called "file".
  std::string nameOf(const Json& file) {
    const std::string path = file["local"].value("path", "");
    return path.empty() ? "file" : QFileInfo(QString::fromStdString(path)).fileName().toStdString();
  }

  // The message content an InputMessageContent makes, or TDLib's error.
  std::variant<Json, Json> contentOf(const Json& input, std::vector<Json>& uploads) {
    using Result = std::variant<Json, Json>;
    const std::string t = typeOf(input);
    // Both alternatives of the variant are Json, so the index carries the meaning: 0 is a content,
    // 1 an error. in_place_index is needed because the type alone could not say which alternative
    // to build, and callers have to test index() before std::get.
    const auto bad = [](int code, const char* message) { return Result(std::in_place_index<1>, si::error(code, message)); };
    const auto ok = [](Json content) { return Result(std::in_place_index<0>, std::move(content)); };
    const auto caption = captionOf(input);
    if (caption.value("text", "").size() > 1024) return bad(400, "Message caption is too long");
    if (t == "inputMessageText") {
      const Json text = input.value("text", si::formattedText(""));
      const std::string plain = text.value("text", "");
      if (plain.empty()) return bad(400, "Message must be non-empty");
      // The length is taken from the QString and so counts UTF-16 units: 4,096 Latin letters are
      // accepted, while 2,049 emoji of two units each make 4,098 and are refused.
      if (QString::fromStdString(plain).size() > 4096) return bad(400, "Message is too long");
      return ok(Json{{"@type", "messageText"},
                     {"text", withFoundMentions(text)},
                     {"link_preview", nullptr},
                     {"link_preview_options", input.value("link_preview_options", Json())}});
    }
    // TDLib's media inputs hold the file in an object of their own (inputPhoto, inputVoiceNote,
    // ...) under the same key, with the media's sizes and length beside it.
    const auto partOf = [&](const char* key) {
      // Returns an empty object when the part is absent, so the value() calls on it below fall
      // back to their defaults instead of throwing on null.
      const Json part = input.value(key, Json());
      return part.is_object() ? part : Json::object();
    };
    const auto fileFrom = [&](const char* key) -> std::optional<Json> {
      // Looks for the file under the same key inside the part: for "photo" it reads
      // input.photo.photo. If either level is missing the InputFile is null, has no type, and ends
      // as nullopt.
      return inputFile(partOf(key).value(key, Json()), uploads);
    };
    if (t == "inputMessagePhoto") {
      auto f = fileFrom("photo");
      if (!f) return bad(400, "Can't use file of type photo");
      const Json part = partOf("photo");
      // Width and height are replaced separately when missing, zero or negative: 800 by 0 becomes
      // 800 by 960. The picture therefore has a usable shape even if the client did not measure
      // it.
      const int width = part.value("width", 0) > 0 ? part.value("width", 0) : 1280;
      const int height = part.value("height", 0) > 0 ? part.value("height", 0) : 960;
      return ok(Json{{"@type", "messagePhoto"},
                     {"photo",
                      {{"@type", "photo"},
                       {"has_stickers", false},
                       {"minithumbnail", nullptr},
                       {"sizes", Json::array({Json{{"@type", "photoSize"},
                                                   {"type", "y"},
                                                   {"photo", *f},
                                                   {"width", width},
                                                   {"height", height},
                                                   {"progressive_sizes", Json::array()}}})}}},
                     {"video", nullptr},
                     {"caption", caption},
                     {"show_caption_above_media", input.value("show_caption_above_media", false)},
                     {"has_spoiler", input.value("has_spoiler", false)},
                     {"is_secret", false}});
    }
    if (t == "inputMessageDocument") {
      auto f = fileFrom("document");
      if (!f) return bad(400, "Can't use file of type document");
      return ok(Json{{"@type", "messageDocument"},
                     {"document",
                      {{"@type", "document"},
                       {"file_name", nameOf(*f)},
                       {"mime_type", mimeTypeOf(nameOf(*f))},
                       {"minithumbnail", nullptr},
                       {"thumbnail", nullptr},
                       {"document", *f}}},
                     {"caption", caption}});
    }
    if (t == "inputMessageVoiceNote") {
      auto f = fileFrom("voice_note");
      if (!f) return bad(400, "Can't use file of type voice note");
      return ok(Json{{"@type", "messageVoiceNote"},
                     {"voice_note",
                      {{"@type", "voiceNote"},
                       {"duration", partOf("voice_note").value("duration", 0)},
                       {"waveform", partOf("voice_note").value("waveform", "")},
                       {"mime_type", "audio/ogg"},
                       {"speech_recognition_result", nullptr},
                       {"voice", *f}}},
                     {"caption", caption},
                     {"is_listened", false}});
    }
    if (t == "inputMessageVideo" || t == "inputMessageAnimation") {
      // Videos and animations share this branch. `video` selects the key names and adds the fields
      // only a video has: streaming, alternative videos, storyboards, cover and start time. The
      // media object is completed before it is put into the content, since that makes a copy.
      const bool video = t == "inputMessageVideo";
      auto f = fileFrom(video ? "video" : "animation");
      if (!f) return bad(400, video ? "Can't use file of type video" : "Can't use file of type animation");
      const Json part = partOf(video ? "video" : "animation");
      Json media{{"@type", video ? "video" : "animation"},
                 {"duration", part.value("duration", 0)},
                 {"width", part.value("width", 0)},
                 {"height", part.value("height", 0)},
                 {"file_name", nameOf(*f)},
                 {"mime_type", video ? "video/mp4" : "video/mp4"},
                 {"has_stickers", false}};
      if (video) media["supports_streaming"] = part.value("supports_streaming", false);
      media["minithumbnail"] = nullptr;
      media["thumbnail"] = nullptr;
      media[video ? "video" : "animation"] = *f;
      Json content{{"@type", video ? "messageVideo" : "messageAnimation"}, {video ? "video" : "animation", media}};
      if (video) {
        content["alternative_videos"] = Json::array();
        content["storyboards"] = Json::array();
        content["cover"] = nullptr;
        content["start_timestamp"] = 0;
      }
      content["caption"] = caption;
      content["show_caption_above_media"] = input.value("show_caption_above_media", false);
      content["has_spoiler"] = input.value("has_spoiler", false);
      content["is_secret"] = false;
      return ok(std::move(content));
    }
    if (t == "inputMessageAudio") {
      auto f = fileFrom("audio");
      if (!f) return bad(400, "Can't use file of type audio");
      return ok(Json{{"@type", "messageAudio"},
                     {"audio",
                      {{"@type", "audio"},
                       {"duration", partOf("audio").value("duration", 0)},
                       {"title", partOf("audio").value("title", "")},
                       {"performer", partOf("audio").value("performer", "")},
                       {"file_name", nameOf(*f)},
                       {"mime_type", "audio/mpeg"},
                       {"album_cover_minithumbnail", nullptr},
                       {"album_cover_thumbnail", nullptr},
                       {"external_album_covers", Json::array()},
                       {"audio", *f}}},
                     {"caption", caption}});
    }
    if (t == "inputMessagePoll") {
      const Json options = input.value("options", Json::array());
      // A poll takes from 2 to 12 options; 1 and 13 are refused here before a poll id is used up.
      if (options.size() < 2) return bad(400, "Poll must have at least 2 option");
      if (options.size() > 12) return bad(400, "Poll can't have more than 12 options");
      Json list = Json::array();
      // Each option starts without votes and gets its position as its id, "0", "1" and so on.
      // setPollAnswer addresses options by the same zero-based position, so the order built here
      // must be kept.
      for (std::size_t i = 0; i < options.size(); ++i) {
        list.push_back({{"@type", "pollOption"},
                        {"id", std::to_string(i)},
                        {"text", options[i].value("text", si::formattedText(""))},
                        {"media", nullptr},
                        {"voter_count", 0},
                        {"vote_percentage", 0},
                        {"recent_voter_ids", Json::array()},
                        {"is_chosen", false},
                        {"is_being_chosen", false},
                        {"author", nullptr},
                        {"addition_date", 0}});
      }
      // Only inputPollTypeQuiz makes a quiz. A missing type, or any other one, gives a regular
      // poll. The type matters later: setPollAnswer does not let a quiz be answered twice.
      Json type = input.value("type", Json{{"@type", "inputPollTypeRegular"}});
      Json pollType = typeOf(type) == "inputPollTypeQuiz"
                          ? Json{{"@type", "pollTypeQuiz"},
                                 {"correct_option_ids", type.value("correct_option_ids", Json::array())},
                                 {"explanation", type.value("explanation", si::formattedText(""))},
                                 {"explanation_media", nullptr}}
                          : Json{{"@type", "pollTypeRegular"}};
      // Poll ids and album ids come from one counter, so a poll and an album do not get the same
      // number.
      const std::int64_t pollId = s.nextAlbumId++;
      return ok(Json{{"@type", "messagePoll"},
                     {"poll",
                      {{"@type", "poll"},
                       {"id", std::to_string(pollId)},
                       {"question", input.value("question", si::formattedText(""))},
                       {"options", list},
                       {"total_voter_count", 0},
                       {"recent_voter_ids", Json::array()},
                       {"can_get_voters", false},
                       {"can_see_results", true},
                       {"is_anonymous", input.value("is_anonymous", true)},
                       {"allows_multiple_answers", input.value("allows_multiple_answers", false)},
                       {"allows_revoting", input.value("allows_revoting", true)},
                       {"members_only", false},
                       {"country_codes", Json::array()},
                       {"option_order", Json::array()},
                       {"type", pollType},
                       {"open_period", input.value("open_period", 0)},
                       {"close_date", input.value("close_date", 0)},
                       {"is_closed", input.value("is_closed", false)},
                       {"vote_restriction_reason", nullptr}}},
                     {"description", input.value("description", si::formattedText(""))},
                     {"media", nullptr},
                     {"can_add_option", false}});
    }
    if (t == "inputMessageLocation") {
      // A live location starts with its whole period still ahead, so expires_in is set to the same
      // value as live_period. Both are 0 for a location that is not live.
      return ok(Json{{"@type", "messageLocation"},
                     {"location", input.value("location", Json())},
                     {"live_period", input.value("live_period", 0)},
                     {"expires_in", input.value("live_period", 0)},
                     {"heading", input.value("heading", 0)},
                     {"proximity_alert_radius", input.value("proximity_alert_radius", 0)}});
    }
    if (t == "inputMessageContact") {
      return ok(Json{{"@type", "messageContact"}, {"contact", input.value("contact", Json())}});
    }
    if (t == "inputMessageSticker") {
      auto f = fileFrom("sticker");
      if (!f) return bad(400, "Can't use file of type sticker");
      return ok(Json{{"@type", "messageSticker"},
                     {"sticker",
                      {{"@type", "sticker"},
                       {"id", "0"},
                       {"set_id", "0"},
                       {"width", partOf("sticker").value("width", 512)},
                       {"height", partOf("sticker").value("height", 512)},
                       {"emoji", input.value("emoji", "")},
                       {"format", {{"@type", "stickerFormatWebp"}}},
                       {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
                       {"thumbnail", nullptr},
                       {"sticker", *f}}},
                     {"is_premium", false}});
    }
    if (t == "inputMessageVideoNote") {
      auto f = fileFrom("video_note");
      if (!f) return bad(400, "Can't use file of type video note");
      return ok(Json{{"@type", "messageVideoNote"},
                     {"video_note",
                      {{"@type", "videoNote"},
                       {"duration", partOf("video_note").value("duration", 0)},
                       {"waveform", ""},
                       {"length", partOf("video_note").value("length", 384)},
                       {"minithumbnail", nullptr},
                       {"thumbnail", nullptr},
                       {"speech_recognition_result", nullptr},
                       {"video", *f}}},
                     {"is_viewed", false},
                     {"is_secret", false}});
    }
    // Reached by content types that have no branch above. The callers pass the error on before
    // they touch the chat, so nothing appears in it.
    return bad(400, "Unsupported message content");
  }

  // Makes the message as it looks while it is being sent. The pending sending_state is what makes
  // isSent() false: searches, edits, pins and reactions leave it alone until the state is cleared.
  // A channel post is sent in the name of the channel, so the chat's own id becomes the sender.
  Json outgoing(std::int64_t chatId, std::int64_t id, Json content, const Json& replyTo, bool channelPost) {
    Json m = si::message({.id = id,
                          .chatId = chatId,
                          .senderUserId = s.myId,
                          .senderChatId = channelPost ? chatId : 0,
                          .date = date(),
                          .isOutgoing = true,
                          .isChannelPost = channelPost,
                          .content = std::move(content),
                          .sendingState = Json{{"@type", "messageSendingStatePending"}, {"sending_id", 0}}});
    // The reply is given in its "input" form and has to be kept in the form messages carry. The
    // replied message is taken to be in the same chat. A reply of another type, or none, leaves
    // reply_to as the builder made it.
    if (typeOf(replyTo) == "inputMessageReplyToMessage") {
      Json reply{{"@type", "messageReplyToMessage"},
                 {"chat_id", chatId},
                 {"message_id", int64Of(replyTo.value("message_id", Json(0)))},
                 {"quote", nullptr},
                 {"checklist_task_id", replyTo.value("checklist_task_id", 0)},
                 {"poll_option_id", replyTo.value("poll_option_id", "")},
                 {"origin", nullptr},
                 {"origin_send_date", 0},
                 {"content", nullptr}};
      // The quote stays null unless the client sent one, and a quote sent by the client is marked
      // as chosen by hand.
      const Json quote = replyTo.value("quote", Json());
      if (quote.is_object()) {
        reply["quote"] = Json{{"@type", "textQuote"},
                              {"text", quote.value("text", si::formattedText(""))},
                              {"position", quote.value("position", 0)},
                              {"is_manual", true}};
      }
      m["reply_to"] = std::move(reply);
    } else if (typeOf(replyTo) == "inputMessageReplyToStory") {
      m["reply_to"] = Json{{"@type", "messageReplyToStory"},
                           {"story_poster_chat_id", replyTo.value("story_poster_chat_id", Json(0))},
                           {"story_id", replyTo.value("story_id", 0)}};
    }
    return m;
  }

  // The type test comes first because only a supergroup's type has the is_channel field. Elsewhere
  // channels and plain supergroups share the supergroups map, so this is the test that tells them
  // apart.
  bool isChannel(const Json& chat) {
    return typeOf(chat["type"]) == "chatTypeSupergroup" && chat["type"].value("is_channel", false);
  }

  // Whether TDLib's edit time limit (the option edit_time_limit, 48 hours by default) has
  // passed for the message: never in Saved Messages, for scheduled messages, for channel posts
  // the user may edit, or in a supergroup where the user may pin; an edit itself gets five
  // minutes more, as TDLib gives.
  bool pastEditLimit(std::int64_t chatId, const Json& chat, const Json& m, bool editing) {
    if (chatId == s.myId || scheduled(m)) return false;
    const std::string t = typeOf(chat["type"]);
    if (isChannel(chat) && may(chat, "can_edit_messages", nullptr)) return false;
    if (t == "chatTypeSupergroup" && !isChannel(chat) && may(chat, "can_pin_messages", "can_pin_messages")) return false;
    // Two days are 172,800 seconds. The option, when it holds a value, replaces this default, so a
    // test can shorten the limit by setting edit_time_limit.
    std::int64_t limit = 2 * 86400;
    if (const auto o = s.optionValues.find("edit_time_limit"); o != s.optionValues.end() && o->second.contains("value")) {
      limit = int64Of(o->second["value"]);
    }
    // The five minutes are taken off the age. A message 172,900 seconds old is past the limit when
    // its properties are asked for, but for the edit itself its age counts as 172,600 and it still
    // passes. Someone who opened the editor in time can therefore finish.
    const std::int64_t age = static_cast<std::int64_t>(date()) - m.value("date", 0) - (editing ? 300 : 0);
    return age >= limit;
  }
};

// The uploads of a sent message: updateFile with a growing uploaded_size, four steps of
// `stepMs`, the last one complete; the updates as the steps' lists.
std::vector<Step> uploadSteps(const std::vector<Json>& uploads, int stepMs) {
  // For a file of 1,000 bytes and stepMs 50 the updates come at 50, 100, 150 and 200 ms with 250,
  // 500, 750 and 1,000 bytes. Multiplying before dividing makes the last step hit the size
  // exactly. An empty `uploads` still yields four steps without updates, which is why callers
  // clear the steps then.
  std::vector<Step> steps;
  for (int part = 1; part <= 4; ++part) {
    Step step;
    step.afterMs = static_cast<std::int64_t>(part) * stepMs;
    // The loop variable is a copy, so each step starts from the file as it was when the upload
    // began.
    for (Json f : uploads) {
      const std::int64_t size = f.value("size", std::int64_t{0});
      f["remote"]["uploaded_size"] = size * part / 4;
      if (part == 4) {
        f["remote"]["is_uploading_active"] = false;
        f["remote"]["is_uploading_completed"] = true;
        f["remote"]["id"] = "world-" + std::to_string(f.value("id", 0));
      }
      step.updates.push_back(si::updateFile(f));
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// Puts the new state of a file in place of each copy with the same id, however deep it lies in the
// object. A message carries whole file objects, not references, so without this the sent message
// would still show its file as uploading. Scalars are skipped.
void replaceFile(Json& object, const Json& file) {
  if (object.is_object()) {
    if (typeOf(object) == "file" && object.value("id", 0) == file.value("id", 0)) {
      object = file;
      return;
    }
    for (auto& [key, value] : object.items()) {
      if (value.is_structured()) replaceFile(value, file);
    }
  } else if (object.is_array()) {
    for (auto& value : object) replaceFile(value, file);
  }
}

// The same end state as the fourth step of uploadSteps. The two must agree, or the sent message
// would contradict the last updateFile the client received for that file.
Json sentFile(Json f) {
  f["remote"]["uploaded_size"] = f.value("size", std::int64_t{0});
  f["remote"]["is_uploading_active"] = false;
  f["remote"]["is_uploading_completed"] = true;
  f["remote"]["id"] = "world-" + std::to_string(f.value("id", 0));
  return f;
}

// Poll results as TDLib shows them: counts and percentages that add up to 100.
void recount(Json& poll) {
  int total = 0;
  for (const auto& o : poll["options"]) total += o.value("voter_count", 0);
  poll["total_voter_count"] = total;
  if (total == 0) {
    for (auto& o : poll["options"]) o["vote_percentage"] = 0;
    return;
  }
  // Holds each option's fraction lost by rounding down, with its index, because sorting loses the
  // original place.
  std::vector<std::pair<double, std::size_t>> remainders;
  int given = 0;
  for (std::size_t i = 0; i < poll["options"].size(); ++i) {
    // total is not 0 here, since that case has returned above. With votes 2 and 1 the exact shares
    // are 66.67 and 33.33; rounded down they make 66 and 33, together 99.
    const double exact = 100.0 * poll["options"][i].value("voter_count", 0) / total;
    const int whole = static_cast<int>(std::floor(exact));
    poll["options"][i]["vote_percentage"] = whole;
    given += whole;
    remainders.emplace_back(exact - whole, i);
  }
  // The missing points go to the largest fractions first. In the example with 2 and 1 votes one
  // point is missing and goes to the first option, whose fraction is .67, so the poll shows 67 and
  // 33.
  std::sort(remainders.begin(), remainders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t k = 0; given < 100 && k < remainders.size(); ++k, ++given) {
    // An option with no fraction left gets no extra point, which keeps an option without votes at
    // 0 percent. As the list is sorted, all options after it have none either.
    if (remainders[k].first <= 0) break;
    auto& o = poll["options"][remainders[k].second];
    o["vote_percentage"] = o.value("vote_percentage", 0) + 1;
  }
}

// The chat id of a basic group is its group id negated, so group 42 is chat -42.
// getBasicGroupFullInfo goes back the same way when it looks up the description by -groupId.
Json basicGroupChat(std::int64_t groupId, const std::string& title, std::int32_t autoDelete) {
  Json c = si::chat({.id = -groupId, .type = si::chatTypeBasicGroup(groupId), .title = title});
  c["permissions"]["can_change_info"] = true;
  c["permissions"]["can_pin_messages"] = true;
  c["message_auto_delete_time"] = autoDelete;
  c["can_be_deleted_for_all_users"] = true;
  return c;
}

Json creatorStatus() { return Json{{"@type", "chatMemberStatusCreator"}, {"is_anonymous", false}, {"is_member", true}}; }

}  // namespace

// Makes a message from someone else appear in a chat and returns the updates for it: the new
// message, the last message, the read state and the unread counts. An unknown chat gives an empty
// list and leaves *made untouched, so a caller who needs the message should look at the list
// first.
std::vector<Json> World::State::arrival(std::int64_t chatId, std::int64_t senderUserId, const std::string& text,
                                        const Json& entities, Json* made, const Json& content) {
  Kit kit{*this, lastClient};
  std::vector<Json> updates;
  Json* chat = kit.chat(chatId);
  if (chat == nullptr) return updates;
  const bool channel = kit.isChannel(*chat);
  Json m = si::message({.id = kit.nextServerId(chatId),
                        .chatId = chatId,
                        .senderUserId = senderUserId,
                        .senderChatId = channel ? chatId : 0,
                        .date = kit.date(),
                        .isChannelPost = channel,
                        .text = text});
  if (entities.is_array() && !entities.empty()) m["content"]["text"]["entities"] = entities;
  // A given content replaces the whole content built from `text`, its entities included. This has
  // to happen before the message is stored and put into the updates, since both take copies.
  if (content.is_object()) m["content"] = content;
  kit.messages(chatId)[idOf(m)] = m;
  // The chat's reads (its history, its search) are the world's from now, the arrival among them.
  rewrote(chatId);
  addedMessages[chatId].insert(idOf(m));
  updates.push_back(si::updateNewMessage(m));
  updates.push_back(kit.lastMessageUpdate(chatId, *chat, m, true));
  // The count rises by one while the last read message stays the same; the update carries both, so
  // the client sees one more unread message behind an unchanged mark.
  const int unread = (*chat).value("unread_count", 0) + 1;
  (*chat)["unread_count"] = unread;
  updates.push_back(si::updateChatReadInbox(chatId, idOf(*chat, "last_read_inbox_message_id"), unread));
  appendUnreadCounts(updates);
  if (made) *made = m;
  return updates;
}

// Adds a message of the user's own that the server already has, as if it were written on another
// device: it gets a server id at once, with no pending state and no uploads. The unread count is
// not raised, because the message is outgoing. An unknown chat gives no updates.
std::vector<Json> World::State::postOwn(int client, std::int64_t chatId, Json content) {
  Kit kit{*this, client};
  Json* chat = kit.chat(chatId);
  if (chat == nullptr) return {};
  Json m = si::message({.id = kit.nextServerId(chatId),
                        .chatId = chatId,
                        .senderUserId = myId,
                        .date = kit.date(),
                        .isOutgoing = true,
                        .content = std::move(content)});
  kit.messages(chatId)[idOf(m)] = m;
  return {si::updateNewMessage(m), kit.lastMessageUpdate(chatId, *chat, m, true)};
}

// A failed message is stored with the full wait it began with. For an answer the wait is worked
// out anew from the moment recorded in resendAt: with that moment at 12,500 ms and a request
// arriving at 10,000 ms, retry_after is 2.5 seconds. It does not go below 0, and the stored
// message is left as it is.
Json World::State::asHeldNow(std::int64_t chatId, const Json& message) const {
  const auto waits = resendAt.find({chatId, idOf(message)});
  if (waits == resendAt.end() || typeOf(message.value("sending_state", Json())) != "messageSendingStateFailed") {
    return message;
  }
  Json now = message;
  const std::int64_t leftMs = std::max<std::int64_t>(0, waits->second - arrivedAt);
  now["sending_state"]["retry_after"] = static_cast<double>(leftMs) / 1000;
  return now;
}

// Answers one request. The order decides who gets it: signing in, then types the world does not
// know, then a simulated failure, then the helpers for calls, replies, cards and payments, and
// last the branches below. In a typical branch the checks come first and return an error before
// anything changes, so a refused request leaves the account as it was.
Outcome World::State::answer(int client, const std::string& type, const Json& r, const Fault& fault) {
  if (auto signingIn = answerAccounts(client, type, r, fault)) return std::move(*signingIn);
  Kit kit{*this, client};
  const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
  // Built on demand, because the fault's code and message matter only when the request is to fail.
  const auto failed = [&fault] { return si::error(fault.code, fault.message); };
  // The request as the world's own, after the handler installed before it and the test's rules.
  const auto previousOrRules = [&]() -> std::optional<Outcome> {
    // Gives the earlier handler and the test's rules the first say. An Outcome means the request
    // is settled, even if that Outcome is "held" and no answer goes out; nullopt means the world
    // has to answer from its own data. When a rule takes the request the world holds too, so that
    // it adds no answer of its own.
    bool held = false;
    if (auto out = previousAnswer(client, type, r, &held)) return out;
    if (held) return Outcome::held();
    if (standIn->answerByRule(client, r)) return Outcome::held();
    return std::nullopt;
  };
  const bool worldType =
      std::find(worldRequestTypes().begin(), worldRequestTypes().end(), type) != worldRequestTypes().end();
  // For a type outside the list the world only listens. It passes the handler's answer on, and on
  // the way picks up files and what noteLive takes from the objects, so that the types it does
  // answer know about them. With no handler the request is handed on.
  if (!worldType) {
    if (fault.fails) return Outcome::of(failed());
    bool held = false;
    if (auto objects = askPrevious(client, type, r, &held)) {
      for (const auto& o : *objects) {
        learnFiles(o);
        noteLive(o);
      }
      Outcome out = Outcome::of(objects->front());
      out.after.assign(objects->begin() + 1, objects->end());
      return out;
    }
    if (held) return Outcome::held();
    return Outcome::handOn();
  }
  // A network request that fails fails before it changes anything (sent messages fail later,
  // below).
  const bool sending = sendsMessages(type);
  if (fault.fails && !sending) return Outcome::of(failed());
  // Each helper returns nullopt for a type that is not its own, and the first that does answer
  // ends the search. They stand after the fault check, so a request set to fail does so before any
  // of them can change something.
  if (auto live = answerLive(client, type, r)) return std::move(*live);
  if (auto out = answerReplies(client, type, r)) return std::move(*out);
  if (auto out = cardAnswer(client, type, r)) return std::move(*out);
  if (auto out = shopAnswer(client, type, r)) return std::move(*out);

  // ---- The account's start and its chat lists: the fixture's answers, with what changed since.
  if (type == "setTdlibParameters") {
    bool held = false;
    auto objects = askPrevious(client, type, r, &held);
    if (!objects) return held ? Outcome::held() : Outcome::handOn();
    // This loop only reads, and learns groups, options and users from the fixture's updates. It
    // must run before the one below, which moves the objects out of the list. An option the client
    // changed keeps its new value, and a user already known is not overwritten.
    for (const auto& o : *objects) {
      const std::string t = typeOf(o);
      if (t == "updateSupergroup") supergroups[idOf(o["supergroup"])] = o["supergroup"];
      if (t == "updateBasicGroup") basicGroups[idOf(o["basic_group"])] = o["basic_group"];
      if (t == "updateOption" && !changedOptions.contains(o.value("name", ""))) {
        optionValues[o.value("name", "")] = o["value"];
      }
      if (t == "updateUser" && idOf(o["user"]) != myId && !users.contains(idOf(o["user"]))) {
        users[idOf(o["user"])] = o["user"];
      }
    }
    Outcome out = Outcome::of(objects->front());
    for (std::size_t i = 1; i < objects->size(); ++i) {
      Json o = std::move((*objects)[i]);
      // The fixture repeats the user as he was at the start. After a setName the update has to
      // carry the current name, or a client starting again would see the old one.
      if (typeOf(o) == "updateUser" && idOf(o["user"]) == myId && meChanged) o["user"] = me;
      if (typeOf(o) == "updateBasicGroup" && changedGroups.contains(idOf(o["basic_group"]))) {
        o["basic_group"] = basicGroups[idOf(o["basic_group"])];
      }
      out.after.push_back(std::move(o));
    }
    // Sent behind the fixture's own updates, so that a client applying them in order ends up with
    // the changed value and not with the fixture's.
    for (const std::string& name : changedOptions) out.after.push_back(si::updateOption(name, optionValues[name]));
    // The fixture knows nothing of groups made since, so their basicGroup or supergroup objects
    // are announced here. The chats that refer to them follow when the client loads its main list.
    for (const std::int64_t id : createdChats) {
      const Json& c = chats[id];
      if (typeOf(c["type"]) == "chatTypeBasicGroup") {
        out.after.push_back(updateOf("updateBasicGroup", {{"basic_group", basicGroups[idOf(c["type"], "basic_group_id")]}}));
      } else {
        out.after.push_back(updateOf("updateSupergroup", {{"supergroup", supergroups[idOf(c["type"], "supergroup_id")]}}));
      }
    }
    return out;
  }
  if (type == "loadChats") {
    bool held = false;
    auto objects = askPrevious(client, type, r, &held);
    if (!objects) return held ? Outcome::held() : Outcome::handOn();
    Outcome out = Outcome::of(objects->front());
    // A request without a list means the main list.
    const bool main = !r["chat_list"].is_object() || typeOf(r["chat_list"]) == "chatListMain";
    // The insert is the last condition on purpose: a client is noted as knowing the created chats
    // only when it really gets them, with a successful load of the main list. The client that
    // created a group was noted at that moment and already has the chat, so it is not announced to
    // it again.
    if (main && typeOf(objects->front()) == "ok" && clientsKnowingCreated.insert(client).second) {
      for (const std::int64_t id : createdChats) {
        Json c = chats[id];
        const Json positions = positionsOf(c);
        // The chat is announced without positions, and each position follows as an update of its
        // own. They are taken out of the copy, so the stored chat keeps them.
        c["positions"] = Json::array();
        out.after.push_back(si::updateNewChat(c));
        for (const auto& p : positions) out.after.push_back(si::updateChatPosition(id, p));
      }
    }
    for (std::size_t i = 1; i < objects->size(); ++i) {
      Json o = std::move((*objects)[i]);
      const std::string t = typeOf(o);
      // For chats changed since the start the fixture's copy is replaced by the world's. Chats the
      // world has not touched pass through exactly as the fixture describes them.
      if (t == "updateNewChat" && changedChats.contains(idOf(o["chat"]))) o["chat"] = chats[idOf(o["chat"])];
      if (t == "updateChatPosition" && changedChats.contains(idOf(o, "chat_id"))) {
        const Json& c = chats[idOf(o, "chat_id")];
        Json position = o["position"];
        // Begins with "not in this list" and lets the chat's current position for the same list
        // replace it. A chat that was moved to the archive is therefore reported with order 0 in
        // the main list, though the fixture still places it there.
        position["order"] = "0";
        position["is_pinned"] = false;
        for (const auto& p : c.value("positions", Json::array())) {
          if (p["list"] == o["position"]["list"]) position = p;
        }
        o["position"] = position;
      }
      out.after.push_back(std::move(o));
    }
    return out;
  }

  if (type == "getChats") {
    // The first `limit` chats of the list in its order (pinned first, then by order), from what
    // the world holds: the chats it made and moved among them.
    const Json list = r["chat_list"].is_object() ? r["chat_list"] : si::chatListMain();
    const int limit = r.value("limit", 0);
    if (limit <= 0) return Outcome::of(si::error(400, "Parameter limit must be positive"));
    // One row for a chat in the requested list. The rows are collected first and sorted
    // afterwards, because the map of chats is not kept in list order.
    struct Ranked {
      bool pinned;
      std::int64_t order;
      std::int64_t id;
    };
    std::vector<Ranked> ranked;
    for (const auto& [id, chat] : chats) {
      for (const auto& p : chat.value("positions", Json::array())) {
        const std::int64_t order = int64Of(p["order"]);
        // Lists are compared as whole JSON objects, so a folder matches only with the same folder
        // id. An order of 0 means the chat has left the list.
        if (p["list"] == list && order != 0) ranked.push_back({p.value("is_pinned", false), order, id});
      }
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
      if (a.pinned != b.pinned) return a.pinned;
      return a.order > b.order;
    });
    Json ids = Json::array();
    for (const Ranked& one : ranked) {
      if (static_cast<int>(ids.size()) == limit) break;
      ids.push_back(one.id);
    }
    // total_count tells the size of the whole list and chat_ids holds at most `limit` of it: with
    // 7 chats and a limit of 3 the answer says 7 and lists 3.
    return Outcome::of(Json{{"@type", "chats"}, {"total_count", static_cast<int>(ranked.size())}, {"chat_ids", ids}});
  }

  // ---- Reads of what the world changed; the rest as the fixtures answer them.
  if (type == "getChat") {
    // A changed chat is answered from the world at once, since the fixture would still describe
    // the old state. An untouched one is left to the handler and the rules first, and the world's
    // copy serves when they say nothing. The contains() test keeps operator[] from creating an
    // empty chat.
    if (changedChats.contains(chatId) && chats.contains(chatId)) return Outcome::of(chats[chatId]);
    if (auto out = previousOrRules()) return std::move(*out);
    if (chats.contains(chatId)) return Outcome::of(chats[chatId]);
    return Outcome::of(si::error(400, "Chat not found"));
  }
  if (type == "getMe") {
    // Until setName has changed the user, the handler and the test's rules may answer this;
    // afterwards they would give the old name, so they are passed over.
    if (meChanged) return Outcome::of(me);
    if (auto out = previousOrRules()) return std::move(*out);
    return Outcome::of(me);
  }
  if (type == "getUser") {
    const std::int64_t userId = int64Of(r.value("user_id", Json(0)));
    if (userId == myId && meChanged) return Outcome::of(me);
    if (auto out = previousOrRules()) return std::move(*out);
    if (users.contains(userId)) return Outcome::of(users[userId]);
    return Outcome::of(si::error(400, "User not found"));
  }
  if (type == "getUserFullInfo") {
    const std::int64_t userId = int64Of(r.value("user_id", Json(0)));
    auto out = previousOrRules();
    // Here the handler's answer is corrected rather than replaced: it holds many fields the world
    // does not track, and the bio is the one that may have changed. `bio` stays unset until setBio
    // succeeds, so before that the fixture's own bio is shown.
    if (out && userId == myId && bio && typeOf(out->answer) == "userFullInfo") {
      out->answer["bio"] = si::formattedText(*bio);
    }
    if (out) return std::move(*out);
    if (!users.contains(userId)) return Outcome::of(si::error(400, "User not found"));
    const Json& user = users[userId];
    const bool bot = typeOf(user["type"]) == "userTypeBot";
    Json botInfo = nullptr;
    if (bot) {
      botInfo = {{"@type", "botInfo"},
                 {"short_description", ""},
                 {"description", ""},
                 {"photo", nullptr},
                 {"animation", nullptr},
                 {"manager_bot_user_id", 0},
                 {"menu_button", menuButtonOf(userId)},
                 {"commands", Json::array()},
                 {"privacy_policy_url", ""},
                 {"default_group_administrator_rights", nullptr},
                 {"default_channel_administrator_rights", nullptr},
                 {"affiliate_program", nullptr},
                 {"web_app_background_light_color", -1},
                 {"web_app_background_dark_color", -1},
                 {"web_app_header_light_color", -1},
                 {"web_app_header_dark_color", -1},
                 {"verification_parameters", nullptr},
                 {"can_get_revenue_statistics", false},
                 {"can_manage_emoji_status", false},
                 {"has_media_previews", false},
                 {"edit_commands_link", nullptr},
                 {"edit_description_link", nullptr},
                 {"edit_description_media_link", nullptr},
                 {"edit_settings_link", nullptr}};
    }
    // A profile for a known user nobody else describes: without photos, gifts or business data.
    // Bots and the user himself cannot be called, and only a bot gets a bot_info with its menu
    // button; for others that field is null.
    return Outcome::of(Json{
        {"@type", "userFullInfo"},
        {"personal_photo", nullptr},
        {"photo", nullptr},
        {"public_photo", nullptr},
        {"community_id", nullptr},
        {"block_list", nullptr},
        {"can_be_called", !bot && userId != myId},
        {"supports_video_calls", !bot && userId != myId},
        {"has_private_calls", false},
        {"has_private_forwards", false},
        {"has_restricted_voice_and_video_note_messages", false},
        {"has_posted_to_profile_stories", false},
        {"has_sponsored_messages_enabled", false},
        {"need_phone_number_privacy_exception", false},
        {"set_chat_background", false},
        {"uses_unofficial_app", false},
        {"bio", userId == myId && bio ? si::formattedText(*bio) : si::formattedText("")},
        {"birthdate", nullptr},
        {"personal_chat_id", 0},
        {"gift_count", 0},
        {"group_in_common_count", 0},
        {"incoming_paid_message_star_count", 0},
        {"outgoing_paid_message_star_count", 0},
        {"gift_settings",
         {{"@type", "giftSettings"},
          {"show_gift_button", false},
          {"accepted_gift_types",
           {{"@type", "acceptedGiftTypes"},
            {"unlimited_gifts", true},
            {"limited_gifts", true},
            {"upgraded_gifts", true},
            {"gifts_from_channels", true},
            {"premium_subscription", true}}}}},
        {"bot_verification", nullptr},
        {"main_profile_tab", nullptr},
        {"first_profile_audio", nullptr},
        {"rating", nullptr},
        {"pending_rating", nullptr},
        {"pending_rating_date", 0},
        {"note", nullptr},
        {"business_info", nullptr},
        {"bot_info", botInfo}});
  }
  if (type == "getChatHistory") {
    // An untouched history is answered by the handler as it stands. Once something in the chat has
    // changed, the page is cut from the world's own map, because the handler would miss new
    // messages and still show deleted ones.
    if (!changedHistories.contains(chatId)) {
      if (auto out = previousOrRules()) return std::move(*out);
      if (!chats.contains(chatId)) return Outcome::handOn();
    }
    auto& list = kit.messages(chatId);
    const std::int64_t from = int64Of(r.value("from_message_id", Json(0)));
    const int offset = r.value("offset", 0);
    const int limit = r.value("limit", 0);
    if (limit <= 0) return Outcome::of(si::error(400, "Parameter limit must be positive"));
    if (offset > 0) return Outcome::of(si::error(400, "Parameter offset must be non-positive"));
    // The offset may only reach back to newer messages, and by less than the page holds: with
    // limit 3 the values 0, -1 and -2 are accepted. This way the page can still contain the
    // message it was asked from.
    if (offset <= -limit) return Outcome::of(si::error(400, "Parameter offset must be greater than -limit"));
    // Pointers into the map, newest message first. The map is not changed while the page is built,
    // so they stay valid; scheduled messages are left out before positions are counted.
    std::vector<const Json*> newestFirst;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (!scheduled(it->second)) newestFirst.push_back(&it->second);
    }
    std::ptrdiff_t start = 0;
    if (from != 0) {
      // Finds the first message not newer than from_message_id, that message included. With ids
      // 50, 40, 30, 20, 10, from 30, offset -1 and limit 3, it gives index 2; the offset makes
      // that 1, and the page is 40, 30, 20. If all are newer the index is the size and the page is
      // empty.
      start = std::find_if(newestFirst.begin(), newestFirst.end(), [from](const Json* m) { return idOf(*m) <= from; }) -
              newestFirst.begin();
    }
    // A negative offset near the newest message could lead before the start of the list. It is cut
    // to 0, so the page then begins with the newest message.
    start = std::max<std::ptrdiff_t>(0, start + offset);
    std::vector<Json> page;
    for (auto i = start; i < static_cast<std::ptrdiff_t>(newestFirst.size()) && static_cast<int>(page.size()) < limit;
         ++i) {
      page.push_back(asHeldNow(chatId, *newestFirst[static_cast<std::size_t>(i)]));
    }
    return Outcome::of(si::messages(page));
  }
  if (type == "getMessage" || type == "getMessageLocally") {
    const std::int64_t messageId = int64Of(r.value("message_id", Json(0)));
    if (changedHistories.contains(chatId)) {
      if (Json* m = kit.message(chatId, messageId)) return Outcome::of(asHeldNow(chatId, *m));
      // A deleted message is refused before the handler is asked, since the fixture still has it
      // and would bring it back.
      if (deletedMessages[chatId].contains(messageId)) return Outcome::of(si::error(404, "Not Found"));
    }
    if (auto out = previousOrRules()) return std::move(*out);
    if (!chats.contains(chatId)) return Outcome::of(si::error(404, "Not Found"));
    if (Json* m = kit.message(chatId, messageId)) return Outcome::of(asHeldNow(chatId, *m));
    return Outcome::of(si::error(404, "Not Found"));
  }
  if (type == "getMessages") {
    if (!changedHistories.contains(chatId)) {
      if (auto out = previousOrRules()) return std::move(*out);
      if (!chats.contains(chatId)) return Outcome::handOn();
    }
    Json list = Json::array();
    for (const auto& id : r.value("message_ids", Json::array())) {
      Json* m = kit.message(chatId, int64Of(id));
      // An id that is not found gives a null in its place, so the answer has as many entries as
      // ids were asked for, and the n-th entry belongs to the n-th id.
      list.push_back(m ? asHeldNow(chatId, *m) : Json());
    }
    return Outcome::of(Json{{"@type", "messages"}, {"total_count", list.size()}, {"messages", list}});
  }
  if (type == "getChatPinnedMessage") {
    if (!changedHistories.contains(chatId)) {
      if (auto out = previousOrRules()) return std::move(*out);
      if (!kit.chat(chatId)) return Outcome::of(si::error(400, "Chat not found"));
    }
    auto& list = kit.messages(chatId);
    // Goes through the messages from the newest, so with several pinned ones the one with the
    // highest id is returned, whichever was pinned last.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->second.value("is_pinned", false)) return Outcome::of(it->second);
    }
    return Outcome::of(si::error(404, "Not Found"));
  }
  if (type == "searchChatMessages") {
    if (auto out = previousOrRules()) {
      // The fixture's results, with what was written since: deleted ones left out, changed ones
      // as they are now, and on the first page the new ones that match.
      if (!changedHistories.contains(chatId) || typeOf(out->answer) != "foundChatMessages") return std::move(*out);
      const QString query = folded(r.value("query", ""));
      Json kept = Json::array();
      // The highest id among the fixture's results, deleted ones included. New messages are taken
      // only from above it, so a message the fixture already listed cannot appear twice.
      std::int64_t newestListed = 0;
      for (const auto& m : out->answer.value("messages", Json::array())) {
        const std::int64_t id = idOf(m);
        newestListed = std::max(newestListed, id);
        if (deletedMessages[chatId].contains(id)) continue;
        Json* now = kit.message(chatId, id);
        // A message the world holds is shown as it is now, after edits or reactions; one it does
        // not hold keeps the fixture's copy.
        kept.push_back(now ? *now : m);
      }
      if (int64Of(r.value("from_message_id", Json(0))) == 0) {
        Json fresh = Json::array();
        auto& list = kit.messages(chatId);
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
          // All three tests are needed: the id keeps out what is already listed, isSent() keeps
          // out messages still on their way or failed, and addedMessages keeps out old messages
          // the fixture chose not to return.
          if (it->first <= newestListed || !isSent(it->second) || !addedMessages[chatId].contains(it->first)) continue;
          if (passes(it->second, r.value("filter", Json())) && matchesQuery(it->second, query)) fresh.push_back(it->second);
        }
        // The new messages have higher ids, so they go in front and the result stays ordered from
        // the newest.
        for (auto& m : kept) fresh.push_back(std::move(m));
        kept = std::move(fresh);
      }
      out->answer["messages"] = kept;
      return std::move(*out);
    }
    if (!kit.chat(chatId)) return Outcome::of(si::error(400, "Chat not found"));
    const int limit = r.value("limit", 0);
    if (limit <= 0) return Outcome::of(si::error(400, "Parameter limit must be positive"));
    const QString query = folded(r.value("query", ""));
    const std::int64_t from = int64Of(r.value("from_message_id", Json(0)));
    const int offset = r.value("offset", 0);
    std::vector<const Json*> found;
    auto& list = kit.messages(chatId);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (scheduled(it->second) || !isSent(it->second)) continue;
      if (!passes(it->second, r.value("filter", Json())) || !matchesQuery(it->second, query)) continue;
      found.push_back(&it->second);
    }
    std::ptrdiff_t start = 0;
    if (from != 0) {
      // Unlike in getChatHistory, from_message_id itself is not part of the page: with 50, 40, 30
      // found and from 40 the page starts with 30. That lets the next_from_message_id returned
      // below, the last id of a page, be used directly for the next one.
      start = std::find_if(found.begin(), found.end(), [from](const Json* m) { return idOf(*m) < from; }) - found.begin();
    }
    start = std::max<std::ptrdiff_t>(0, start + offset);
    Json page = Json::array();
    for (auto i = start; i < static_cast<std::ptrdiff_t>(found.size()) && static_cast<int>(page.size()) < limit; ++i) {
      page.push_back(*found[static_cast<std::size_t>(i)]);
    }
    // The last id on the page when more results follow, otherwise 0 for "no more". With five
    // results and a limit of 2, the first page ends at the second result and returns its id; a
    // page that reaches the end returns 0.
    const std::int64_t next =
        start + static_cast<std::ptrdiff_t>(page.size()) < static_cast<std::ptrdiff_t>(found.size()) && !page.empty()
            ? idOf(page.back())
            : 0;
    return Outcome::of(Json{{"@type", "foundChatMessages"},
                            {"total_count", found.size()},
                            {"messages", page},
                            {"next_from_message_id", next}});
  }
  if (type == "getChatMessagePosition") {
    // The 1-based place of the message among the chat's sent messages the filter finds, from
    // the newest; TDLib refuses the filters it keeps no counts of.
    if (auto out = previousOrRules()) return std::move(*out);
    if (!kit.chat(chatId)) return Outcome::of(si::error(400, "Chat not found"));
    const Json filter = r.value("filter", Json());
    // The empty string covers a request without a filter, for typeOf gives that for null.
    static const std::set<std::string, std::less<>> uncounted = {
        "", "searchMessagesFilterEmpty", "searchMessagesFilterMention", "searchMessagesFilterUnreadMention",
        "searchMessagesFilterFailedToSend", "searchMessagesFilterUnreadReaction", "searchMessagesFilterUnreadPollVote"};
    if (uncounted.contains(typeOf(filter))) return Outcome::of(si::error(400, "The filter is not supported"));
    const std::int64_t messageId = int64Of(r.value("message_id", Json(0)));
    const Json* m = kit.message(chatId, messageId);
    if (m == nullptr || !isServerId(messageId)) return Outcome::of(si::error(400, "Message not found"));
    int position = 0;
    for (const auto& [id, held] : kit.messages(chatId)) {
      // Counts the matching messages with the same or a higher id. If 50, 40 and 30 match the
      // filter, message 30 has position 3. The map runs from the oldest, which does not matter for
      // a count.
      if (id >= messageId && isSent(held) && !scheduled(held) && passes(held, filter)) ++position;
    }
    // The position is at least 1, also for a message that does not pass the filter and has no
    // newer match.
    return Outcome::of(Json{{"@type", "count"}, {"count", std::max(position, 1)}});
  }
  if (type == "searchMessages") {
    if (auto out = previousOrRules()) return std::move(*out);
    const QString query = folded(r.value("query", ""));
    const int limit = std::max(1, r.value("limit", 50));
    std::vector<Json> found;
    for (const auto& [id, chat] : chats) {
      // A chat already loaded is searched as the world holds it. For the others the scripted
      // messages are searched directly, without loading every history into the world and without
      // asking the handler for pages.
      if (messages.contains(id)) {
        for (const auto& [mid, m] : messages[id]) {
          if (isSent(m) && matchesQuery(m, query) && passes(m, r.value("filter", Json()))) found.push_back(m);
        }
      } else if (const auto f = home.script().messages.find(id); f != home.script().messages.end()) {
        for (const auto& m : f->second) {
          if (matchesQuery(m, query) && passes(m, r.value("filter", Json()))) found.push_back(m);
        }
      }
    }
    // Newest first across all chats. Ids are only comparable within one chat, so the date decides,
    // and the id settles messages of the same second.
    std::sort(found.begin(), found.end(), [](const Json& a, const Json& b) {
      return std::pair(a.value("date", 0), idOf(a)) > std::pair(b.value("date", 0), idOf(b));
    });
    // The offset is the number of results already given, written as a decimal string. With 120
    // results and a limit of 50 the client gets "50", then "100", then an empty string as the end.
    // std::stoul throws on text that is not a number, so it must be an offset this branch
    // returned.
    const std::size_t skip = r.value("offset", std::string()).empty() ? 0 : std::stoul(r.value("offset", "0"));
    Json page = Json::array();
    for (std::size_t i = skip; i < found.size() && static_cast<int>(page.size()) < limit; ++i) page.push_back(found[i]);
    const std::size_t end = skip + page.size();
    return Outcome::of(Json{{"@type", "foundMessages"},
                            {"total_count", found.size()},
                            {"messages", page},
                            {"next_offset", end < found.size() ? std::to_string(end) : std::string()}});
  }
  if (type == "getBasicGroupFullInfo") {
    const std::int64_t groupId = int64Of(r.value("basic_group_id", Json(0)));
    // groupMembers has an entry once the world made the group or changed its members; other groups
    // are described by the handler. In the list built here the user himself is the creator and has
    // no inviter, while everyone else is an ordinary member invited by him.
    if (groupMembers.contains(groupId)) {
      Json members = Json::array();
      for (const std::int64_t user : groupMembers[groupId]) {
        members.push_back({{"@type", "chatMember"},
                           {"member_id", si::messageSenderUser(user)},
                           {"tag", ""},
                           {"inviter_user_id", user == myId ? 0 : myId},
                           {"joined_chat_date", options.startDate},
                           {"status", user == myId ? creatorStatus()
                                                   : Json{{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}}});
      }
      return Outcome::of(Json{{"@type", "basicGroupFullInfo"},
                              {"photo", nullptr},
                              {"description", chatDescriptions[-groupId]},
                              {"creator_user_id", myId},
                              {"members", members},
                              {"can_hide_members", false},
                              {"can_toggle_aggressive_anti_spam", false},
                              {"invite_link", nullptr},
                              {"bot_commands", Json::array()}});
    }
    if (auto out = previousOrRules()) return std::move(*out);
    return Outcome::handOn();
  }
  if (type == "searchChatMembers") {
    // The members whose names or usernames have a word starting with the query (case ignored),
    // the user excluded: of a group the world made, its members; of a fixture group, the people
    // who wrote in it.
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    const std::string t = typeOf((*chat)["type"]);
    if (t == "chatTypePrivate" || t == "chatTypeSecret") return Outcome::of(si::error(400, "Chat members can't be searched"));
    std::set<std::int64_t> people;
    // 0 stands for "not a basic group". Supergroups, and basic groups without a member list in the
    // world, go to the second source: the senders of the messages held. A person who wrote ten
    // times appears once, as the ids are kept in a set.
    const std::int64_t groupId = t == "chatTypeBasicGroup" ? idOf((*chat)["type"], "basic_group_id") : 0;
    if (groupId != 0 && groupMembers.contains(groupId)) {
      people = groupMembers[groupId];
    } else {
      for (const auto& [id, m] : kit.messages(chatId)) {
        if (typeOf(m["sender_id"]) == "messageSenderUser") people.insert(idOf(m["sender_id"], "user_id"));
      }
    }
    const QString query = QString::fromStdString(r.value("query", std::string())).trimmed();
    const auto named = [&query](const Json& user) {
      if (query.isEmpty()) return true;
      // The name is split at spaces and the usernames are added as further words, and a word has
      // to begin with the query. "an" finds "Anna" but not "Joanna". An empty query, or one of
      // spaces only, matches everybody.
      QStringList words = QString::fromStdString(user.value("first_name", std::string()) + " " +
                                                 user.value("last_name", std::string()))
                              .split(u' ', Qt::SkipEmptyParts);
      if (user["usernames"].is_object()) {
        for (const auto& name : user["usernames"].value("active_usernames", Json::array()))
          words << QString::fromStdString(name.get<std::string>());
      }
      return std::any_of(words.begin(), words.end(),
                         [&](const QString& word) { return word.startsWith(query, Qt::CaseInsensitive); });
    };
    const int limit = std::max(1, r.value("limit", 200));
    Json members = Json::array();
    for (const std::int64_t id : people) {
      // Users the world does not know are dropped, since there is no name to compare. The filter
      // runs before the limit, so the limit counts matches and not people looked at. The set is
      // ordered, so members come by ascending user id.
      if (id == myId || !users.contains(id) || !named(users[id])) continue;
      if (static_cast<int>(members.size()) == limit) break;
      members.push_back({{"@type", "chatMember"},
                         {"member_id", si::messageSenderUser(id)},
                         {"tag", ""},
                         {"inviter_user_id", 0},
                         {"joined_chat_date", options.startDate},
                         {"status", Json{{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}}});
    }
    return Outcome::of(Json{{"@type", "chatMembers"}, {"total_count", members.size()}, {"members", members}});
  }
  if (type == "openChat" || type == "closeChat") {
    if (auto out = previousOrRules()) return std::move(*out);
    if (!kit.chat(chatId)) return Outcome::of(si::error(400, "Chat not found"));
    return Outcome::of(si::ok());
  }

  // ---- Sending.
  if (sending) {
    // Sending goes in stages: check the rights, turn the request into items, put each item into
    // the chat as a pending message, then plan the later steps with uploads and the final result.
    // Each return up to the end of the item stage happens before the chat's messages change.
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    if (auto refused = writeRefusal(*chat, supergroups, basicGroups)) return Outcome::of(*refused);
    // The common form of the four kinds of request. Once it is filled, single messages, albums,
    // forwards and repeated sends go through the same loop.
    struct Item {
      Json content;
      Json forwardInfo;
      Json replyTo = nullptr;  // a message's reply as it was (resent messages)
    };
    std::vector<Item> items;
    // One list for the whole request: the files of all messages in an album upload side by side,
    // and the messages are sent when all of them are done.
    std::vector<Json> uploads;
    Json replyTo = r.value("reply_to", Json());
    std::vector<std::int64_t> resent;
    if (type == "sendMessage") {
      auto made = kit.contentOf(r.value("input_message_content", Json()), uploads);
      if (made.index() == 1) return Outcome::of(std::get<1>(made));
      items.push_back({std::get<0>(made), nullptr});
    } else if (type == "sendMessageAlbum") {
      const Json contents = r.value("input_message_contents", Json::array());
      if (contents.empty() || contents.size() > 10) return Outcome::of(si::error(400, "Invalid number of messages to send"));
      for (const auto& c : contents) {
        auto made = kit.contentOf(c, uploads);
        if (made.index() == 1) return Outcome::of(std::get<1>(made));
        items.push_back({std::get<0>(made), nullptr});
      }
    } else if (type == "forwardMessages") {
      const std::int64_t fromChat = int64Of(r.value("from_chat_id", Json(0)));
      Json* source = kit.chat(fromChat);
      if (source == nullptr) return Outcome::of(si::error(400, "Chat to forward messages from not found"));
      if ((*source).value("has_protected_content", false)) {
        return Outcome::of(si::error(400, "Message has protected content and can't be forwarded"));
      }
      const bool copy = r.value("send_copy", false);
      const bool removeCaption = r.value("remove_caption", false);
      for (const auto& idJson : r.value("message_ids", Json::array())) {
        Json* m = kit.message(fromChat, int64Of(idJson));
        // One missing message does not spoil the rest: of three ids with one unknown, two messages
        // are forwarded. If none is left, the answer further down is an empty list and the chat
        // stays untouched.
        if (m == nullptr) continue;  // TDLib leaves out messages it can't forward (a null in its answer)
        Json content = (*m)["content"];
        if (removeCaption && content.contains("caption")) content["caption"] = noCaption();
        Json info = nullptr;
        if (!copy) {
          // A message that was itself forwarded keeps its first origin, so a chain of forwards
          // still names the original author. Otherwise the origin is made from the source: the
          // channel with the message id, the chat that sent it, or the user. With send_copy no
          // origin is attached at all.
          Json origin = (*m)["forward_info"].is_object() ? (*m)["forward_info"]["origin"] : Json();
          if (origin.is_null()) {
            if (kit.isChannel(*source)) {
              origin = {{"@type", "messageOriginChannel"},
                        {"chat_id", fromChat},
                        {"message_id", idOf(*m)},
                        {"author_signature", ""}};
            } else if (typeOf((*m)["sender_id"]) == "messageSenderChat") {
              origin = {{"@type", "messageOriginChat"},
                        {"sender_chat_id", idOf((*m)["sender_id"], "chat_id")},
                        {"author_signature", ""}};
            } else {
              origin = {{"@type", "messageOriginUser"}, {"sender_user_id", idOf((*m)["sender_id"], "user_id")}};
            }
          }
          info = {{"@type", "messageForwardInfo"},
                  {"origin", origin},
                  {"date", (*m).value("date", 0)},
                  {"source", nullptr},
                  {"public_service_announcement_type", ""}};
        }
        items.push_back({std::move(content), std::move(info)});
      }
      if (items.empty()) return Outcome::of(si::messages({}));
      // A forward does not answer anything, so a reply_to in the request is dropped.
      replyTo = nullptr;
    } else {  // resendMessages
      for (const auto& idJson : r.value("message_ids", Json::array())) {
        // TDLib's checks, in its order and words.
        Json* m = kit.message(chatId, int64Of(idJson));
        if (m == nullptr) return Outcome::of(si::error(400, "Message not found"));
        if (typeOf((*m)["sending_state"]) != "messageSendingStateFailed") {
          return Outcome::of(si::error(400, "Message is not failed to send"));
        }
        if (!(*m)["sending_state"].value("can_retry", false)) {
          return Outcome::of(si::error(400, "Message can't be re-sent"));
        }
        // Compares the request's arrival with the moment the wait ends. If that moment is 13,270
        // and the request arrives at 13,000, it is refused; at 13,270 it passes. A message without
        // an entry has no wait.
        const auto waits = resendAt.find({chatId, idOf(*m)});
        if (waits != resendAt.end() && waits->second > arrivedAt) {
          return Outcome::of(si::error(400, "Message can't be re-sent yet"));
        }
        // The failed message's content, forward information and reply are copied into the item,
        // because the old message is deleted below and a new one takes its place.
        items.push_back({(*m)["content"], (*m)["forward_info"], (*m).value("reply_to", Json())});
        // TDLib uploads again what the failed message had not uploaded.
        unsentFiles((*m)["content"], uploads);
        // The ids are only collected here and erased after the loop. If the second of two messages
        // fails a check, the first is still in the chat, unharmed.
        resent.push_back(idOf(*m));
      }
      if (items.empty()) return Outcome::of(si::messages({}));
    }
    const bool channelPost = kit.isChannel(*chat);
    // An album id marks messages that are shown together, so it needs at least two of them. An
    // album request with a single item is sent as a plain message, with 0 meaning "none".
    const std::int64_t albumId = items.size() > 1 && type == "sendMessageAlbum" ? nextAlbumId++ : 0;
    const Json sendOptions = r.value("options", Json());
    const Json scheduling = sendOptions.is_object() ? sendOptions.value("scheduling_state", Json()) : Json();
    auto& list = kit.messages(chatId);
    Outcome out;
    Json answers = Json::array();
    std::vector<Json> finals;
    std::vector<std::pair<Json, std::int64_t>> failures;  // the failed message and its old id
    // The request itself still succeeds in both cases; the failure comes with the last step. A
    // chat in `forbidden` passed the rights check above and yet refuses the message, which is how
    // a client learns of a ban it did not know about.
    const bool refusedLater = forbidden.contains(chatId) || fault.fails;
    // Taken before the pending messages are added and then raised by one step for each message.
    // After 2,097,152 the temporary ids are 2,097,153 and 2,097,154, and the final ones 3,145,728
    // and 4,194,304.
    std::int64_t serverId = kit.nextServerId(chatId);
    // A message sent again is a new message: the failed one is deleted first, in the updates and
    // in the map, and its waiting time is forgotten. The client therefore does not see both at
    // once.
    for (const std::int64_t id : resent) {
      out.before.push_back(si::updateDeleteMessages(chatId, {id}, true, false));
      list.erase(id);
      deletedMessages[chatId].insert(id);
      resendAt.erase({chatId, id});
    }
    for (auto& item : items) {
      // The new message is put into the list a few lines below, and the next round sees it there;
      // this is how the messages of an album get consecutive ids.
      const std::int64_t temporary = kit.nextTemporaryId(chatId);
      Json m = kit.outgoing(chatId, temporary, std::move(item.content), replyTo, channelPost);
      m["forward_info"] = std::move(item.forwardInfo);
      if (item.replyTo.is_object()) m["reply_to"] = std::move(item.replyTo);
      if (albumId != 0) m["media_album_id"] = std::to_string(albumId);
      m["scheduling_state"] = scheduling;
      list[temporary] = m;
      out.before.push_back(si::updateNewMessage(m));
      answers.push_back(m);
      // Checked for each message on its own, so one picture can be refused while the rest of an
      // album goes through.
      const std::optional<Json> unprocessable = pictureRefusal(m["content"]);
      if (refusedLater || unprocessable) {
        // When several reasons apply, the chat's ban comes first, then the simulated fault, then
        // the picture.
        Json error = forbidden.contains(chatId) ? si::error(403, "CHAT_WRITE_FORBIDDEN")
                     : refusedLater             ? failed()
                                                : *unprocessable;
        Json failedMessage = m;
        // A failed message gets a new id past all temporary ones of this request. With two
        // messages at 101 and 102 the failed ids are 104 and 105, so they collide neither with
        // each other nor with a message still pending.
        failedMessage["id"] = temporary + 1 + static_cast<std::int64_t>(items.size());
        // Only too many requests (429) and server errors (500 and above) can be tried again;
        // resendMessages reads can_retry and refuses the rest. A 403 for a forbidden chat is
        // final.
        failedMessage["sending_state"] = {{"@type", "messageSendingStateFailed"},
                                          {"error", error},
                                          {"can_retry", error.value("code", 0) == 429 || error.value("code", 0) >= 500},
                                          {"need_another_sender", false},
                                          {"need_another_reply_quote", false},
                                          {"need_drop_reply", false},
                                          {"required_paid_message_star_count", 0},
                                          {"retry_after", fault.retryAfter}};
        failures.emplace_back(std::move(failedMessage), temporary);
      } else {
        Json sent = m;
        sent["id"] = serverId;
        serverId += kServerStep;
        sent["sending_state"] = nullptr;
        sent["date"] = kit.date();
        // Swaps in the uploaded state of the files, since the content was built while they were
        // still waiting for their upload.
        for (const auto& f : uploads) replaceFile(sent, sentFile(f));
        finals.push_back(std::move(sent));
      }
    }
    // A scheduled message is not yet in the chat's history, so it changes neither the last message
    // nor the draft. What it may change is has_scheduled_messages, and that is announced only when
    // it turns true.
    if (scheduling.is_null()) {
      out.before.push_back(kit.lastMessageUpdate(chatId, *chat, answers.back(), true));
      // Only a text's clear_draft clears the draft (TDLib keeps it for every other content).
      const bool clearDraft = type == "sendMessage" &&
                              r.value("input_message_content", Json::object()).value("clear_draft", false);
      if ((*chat)["draft_message"].is_object() && clearDraft) {
        (*chat)["draft_message"] = nullptr;
        out.before.push_back(
            updateOf("updateChatDraftMessage", {{"chat_id", chatId}, {"draft_message", nullptr}, {"positions", positionsOf(*chat)}}));
      }
    } else if (!(*chat).value("has_scheduled_messages", false)) {
      (*chat)["has_scheduled_messages"] = true;
      touch(chatId);
      out.before.push_back(updateOf("updateChatHasScheduledMessages", {{"chat_id", chatId}, {"has_scheduled_messages", true}}));
    }
    // The answer holds the pending messages with their temporary ids. The client connects them
    // with the result through old_message_id in the update that follows.
    out.answer = type == "sendMessage" ? answers.front() : si::messages(std::vector<Json>(answers.begin(), answers.end()));
    out.steps = uploadSteps(uploads, options.fileStepMs);
    if (uploads.empty()) out.steps.clear();
    Step done;
    // The result comes one step after the last upload, or after the usual delay if that is longer.
    // With steps of 50 ms and a delay of 100 ms, a message with a file is done at 250 ms and one
    // without at 100 ms.
    done.afterMs = std::max<std::int64_t>(options.sendDelayMs,
                                          out.steps.empty() ? 0 : out.steps.back().afterMs + options.fileStepMs);
    // TDLib answers at once from its own database; a slow network shows in what follows.
    for (Step& step : out.steps) step.afterMs += fault.lateMs;
    done.afterMs += fault.lateMs;
    for (std::size_t i = 0; i < finals.size(); ++i) {
      const std::int64_t old = idOf(answers[i]);
      list.erase(old);
      // The map takes the sent message now, and only the update waits for its step. A request that
      // arrives in between already finds the message under its server id.
      list[idOf(finals[i])] = finals[i];
      addedMessages[chatId].insert(idOf(finals[i]));
      done.updates.push_back(updateOf("updateMessageSendSucceeded", {{"message", finals[i]}, {"old_message_id", old}}));
    }
    for (auto& [failedMessage, old] : failures) {
      list.erase(old);
      list[idOf(failedMessage)] = failedMessage;
      // TDLib's try_resend_at: the failure's wait counts from when the failure comes.
      const double wait = failedMessage["sending_state"].value("retry_after", 0.0);
      // The wait starts when the failure reaches the client. A request arriving at 10,000 ms with
      // an answer delay of 20, a failure after 250 and a wait of 3 seconds can be repeated from
      // 13,270 on. asHeldNow and resendMessages both read this moment.
      resendAt[{chatId, idOf(failedMessage)}] =
          arrivedAt + options.answerDelayMs + done.afterMs + static_cast<std::int64_t>(wait * 1000);
      done.updates.push_back(updateOf("updateMessageSendFailed", {{"message", failedMessage},
                                                                  {"old_message_id", old},
                                                                  {"error", failedMessage["sending_state"]["error"]}}));
    }
    if (scheduling.is_null()) {
      // Looked up again after the temporary messages were replaced, because the last message
      // announced before was one of them and its id no longer exists.
      const Json last = kit.newestMessage(chatId);
      done.updates.push_back(kit.lastMessageUpdate(chatId, *chat, last, true));
      if (!finals.empty() && (*chat).value("unread_count", 0) > 0) {
        // The server reads the chat for the sender: every incoming message is read now.
        std::int64_t lastIncoming = 0;
        // Finds the newest message of others. The read mark is then set to the larger of this id
        // and the old mark, so it does not go back when the history held here is shorter than what
        // was already read.
        for (const auto& [id, m] : list) {
          if (!m.is_null() && !m.value("is_outgoing", false)) lastIncoming = std::max(lastIncoming, id);
        }
        (*chat)["unread_count"] = 0;
        (*chat)["last_read_inbox_message_id"] = std::max(lastIncoming, idOf((*chat), "last_read_inbox_message_id"));
        done.updates.push_back(si::updateChatReadInbox(chatId, idOf((*chat), "last_read_inbox_message_id"), 0));
      }
    }
    // The result goes behind the upload steps, keeping the steps in the order of their times.
    out.steps.push_back(std::move(done));
    rewrote(chatId);
    return out;
  }

  // ---- Changing messages.
  if (type == "editMessageText" || type == "editMessageCaption" || type == "editMessageMedia") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    Json* m = kit.message(chatId, int64Of(r.value("message_id", Json(0))));
    if (m == nullptr) return Outcome::of(si::error(400, "Message not found"));
    // In a channel the posts belong to the channel, so an administrator with the right may edit
    // those of others. Elsewhere only the user's own messages can be edited.
    const bool mine = m->value("is_outgoing", false) || (kit.isChannel(*chat) && kit.may(*chat, "can_edit_messages", nullptr));
    // A message that is still being sent, or that failed, is refused as well. The `true` asks for
    // the limit with the extra minutes an edit in progress gets.
    if (!mine || !isSent(*m) || kit.pastEditLimit(chatId, *chat, *m, true)) {
      return Outcome::of(si::error(400, "Message can't be edited"));
    }
    // A copy: the checks and changes below work on it, and the message in the map is written only
    // when all of them passed.
    Json content = (*m)["content"];
    if (type == "editMessageMedia") {
      // TDLib answers once the new file is on the server: the upload's updateFile first, then
      // the changed content and the edit, then the message.
      static const std::set<std::string, std::less<>> media = {"messageAnimation", "messageAudio", "messageDocument",
                                                                "messagePhoto", "messageVideo"};
      static const std::set<std::string, std::less<>> inputs = {"inputMessageAnimation", "inputMessageAudio",
                                                                 "inputMessageDocument", "inputMessagePhoto",
                                                                 "inputMessageVideo"};
      const Json input = r.value("input_message_content", Json());
      if (!inputs.contains(typeOf(input))) return Outcome::of(si::error(400, "Unsupported input message content type"));
      if (!media.contains(typeOf(content))) return Outcome::of(si::error(400, "There is no media in the message to edit"));
      // A message outside an album may have no media_album_id, a null, or "0"; all three have to
      // count as "no album".
      const bool album = !(*m).value("media_album_id", Json("0")).is_null() &&
                         int64Of((*m).value("media_album_id", Json("0"))) != 0;
      // Turns the input's type into the type of the content it makes: "inputMessagePhoto" loses
      // its first 12 characters and becomes "messagePhoto".
      const std::string newType = "message" + typeOf(input).substr(std::string("inputMessage").size());
      const auto photoOrVideo = [](const std::string& t) { return t == "messagePhoto" || t == "messageVideo"; };
      // In an album a medium may be replaced by its own kind, and photos and videos by each other.
      // A document cannot take the place of a photo, as the two are not grouped together.
      if (album && newType != typeOf(content) && !(photoOrVideo(newType) && photoOrVideo(typeOf(content)))) {
        return Outcome::of(si::error(400, "Wrong type of the new message content in an album"));
      }
      std::vector<Json> uploads;
      auto made = kit.contentOf(input, uploads);
      if (made.index() == 1) return Outcome::of(std::get<1>(made));
      Json edited = *m;
      edited["content"] = std::get<0>(made);
      // The message is stored with the file already uploaded, while the client still watches the
      // upload through the steps below.
      for (const auto& f : uploads) replaceFile(edited, sentFile(f));
      edited["edit_date"] = kit.date();
      *m = edited;
      rewrote(chatId);
      // The chat keeps its last message as a separate copy. Without this line getChat would show
      // the old content next to a history with the new one.
      if ((*chat)["last_message"].is_object() && idOf((*chat)["last_message"]) == idOf(*m)) (*chat)["last_message"] = *m;
      touch(chatId);
      Outcome out;
      // No immediate answer: it comes with the last step. With upload steps of 50 ms the uploads
      // end at 200, the changed content is announced at 250, and the answer follows at 251.
      out.answer = nullptr;
      out.steps = uploadSteps(uploads, options.fileStepMs);
      if (uploads.empty()) out.steps.clear();
      Step done;
      done.afterMs = out.steps.empty() ? 0 : out.steps.back().afterMs + options.fileStepMs;
      done.updates.push_back(
          updateOf("updateMessageContent", {{"chat_id", chatId}, {"message_id", idOf(*m)}, {"new_content", (*m)["content"]}}));
      done.updates.push_back(updateOf("updateMessageEdited", {{"chat_id", chatId},
                                                              {"message_id", idOf(*m)},
                                                              {"edit_date", (*m)["edit_date"]},
                                                              {"reply_markup", (*m)["reply_markup"]}}));
      Step answered;  // a step's updates follow its answer: the answer goes a moment after
      answered.afterMs = done.afterMs + 1;
      answered.answer = *m;
      out.steps.push_back(std::move(done));
      out.steps.push_back(std::move(answered));
      return out;
    }
    if (type == "editMessageText") {
      if (typeOf(content) != "messageText") return Outcome::of(si::error(400, "There is no text in the message to edit"));
      const Json input = r.value("input_message_content", Json());
      if (typeOf(input) != "inputMessageText") return Outcome::of(si::error(400, "Input message content type must be InputMessageText"));
      const Json text = input.value("text", si::formattedText(""));
      if (text.value("text", "").empty()) return Outcome::of(si::error(400, "Message must be non-empty"));
      // The formatted texts are compared as a whole, entities included, so making a word bold is a
      // change although the letters stay the same.
      if (content["text"] == text) return Outcome::of(si::error(400, "MESSAGE_NOT_MODIFIED"));
      content["text"] = text;
      content["link_preview_options"] = input.value("link_preview_options", Json());
    } else {
      if (!content.contains("caption")) return Outcome::of(si::error(400, "There is no caption in the message to edit"));
      const Json caption = r.value("caption", si::formattedText(""));
      if (content["caption"] == caption) return Outcome::of(si::error(400, "MESSAGE_NOT_MODIFIED"));
      content["caption"] = caption;
      // Photos, videos and animations carry this flag and documents do not, so it is set only
      // where the content already has it.
      if (content.contains("show_caption_above_media")) {
        content["show_caption_above_media"] = r.value("show_caption_above_media", false);
      }
    }
    (*m)["content"] = content;
    (*m)["edit_date"] = kit.date();
    rewrote(chatId);
    if ((*chat)["last_message"].is_object() && idOf((*chat)["last_message"]) == idOf(*m)) (*chat)["last_message"] = *m;
    touch(chatId);
    Outcome out = Outcome::of(*m);
    // These updates go out before the answer, the content first and the edit date after it, so the
    // client has the new text when its request returns.
    out.before.push_back(updateOf("updateMessageContent", {{"chat_id", chatId}, {"message_id", idOf(*m)}, {"new_content", content}}));
    out.before.push_back(updateOf("updateMessageEdited", {{"chat_id", chatId},
                                                          {"message_id", idOf(*m)},
                                                          {"edit_date", (*m)["edit_date"]},
                                                          {"reply_markup", (*m)["reply_markup"]}}));
    return out;
  }
  if (type == "deleteMessages") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    const Json ids = r.value("message_ids", Json::array());
    if (ids.empty()) return Outcome::of(si::ok());
    const bool revoke = r.value("revoke", false);
    const std::string chatType = typeOf((*chat)["type"]);
    auto& list = kit.messages(chatId);
    std::vector<std::int64_t> gone;
    for (const auto& idJson : ids) {
      const std::int64_t id = int64Of(idJson);
      const auto found = list.find(id);
      // Ids that are not in the chat are passed over without an error. If none is left, the answer
      // is ok and no update is sent.
      if (found == list.end() || found->second.is_null()) continue;
      const bool own = found->second.value("is_outgoing", false);
      // In a supergroup or channel the right is needed for any message of others. In a basic group
      // it is needed only for deleting for everyone, the next test. Both return before the erasing
      // starts, so a list with one forbidden message deletes nothing.
      if (chatType == "chatTypeSupergroup" && !own && !kit.may(*chat, "can_delete_messages", nullptr)) {
        return Outcome::of(si::error(400, "Message can't be deleted"));
      }
      if (revoke && chatType == "chatTypeBasicGroup" && !own && !kit.may(*chat, "can_delete_messages", nullptr)) {
        return Outcome::of(si::error(400, "Message can't be deleted for everyone"));
      }
      gone.push_back(id);
    }
    if (gone.empty()) return Outcome::of(si::ok());
    // Tested against the chat's own copy of the last message. Only when that one is deleted does
    // the chat need a new last message and an update for it.
    const bool wasLast = (*chat)["last_message"].is_object() &&
                         std::find(gone.begin(), gone.end(), idOf((*chat)["last_message"])) != gone.end();
    for (const std::int64_t id : gone) {
      list.erase(id);
      // The id is remembered because the fixture still has the message: getMessage and
      // searchChatMessages use this set to keep it from coming back.
      deletedMessages[chatId].insert(id);
    }
    rewrote(chatId);
    Outcome out = Outcome::of(si::ok());
    out.before.push_back(si::updateDeleteMessages(chatId, gone, true, false));
    // The last argument keeps the chat in its place: the new last message is older, and the chat
    // does not sink in the list because of it.
    if (wasLast) out.before.push_back(kit.lastMessageUpdate(chatId, *chat, kit.newestMessage(chatId), false));
    touch(chatId);
    return out;
  }
  if (type == "deleteChatHistory") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    auto& list = kit.messages(chatId);
    // The ids are collected first, since clearing the map loses them and both the update and the
    // set of deleted messages need them.
    std::vector<std::int64_t> gone;
    for (const auto& [id, m] : list) {
      if (!m.is_null()) gone.push_back(id);
    }
    list.clear();
    for (const std::int64_t id : gone) deletedMessages[chatId].insert(id);
    rewrote(chatId);
    Outcome out = Outcome::of(si::ok());
    if (!gone.empty()) out.before.push_back(si::updateDeleteMessages(chatId, gone, true, false));
    (*chat)["last_message"] = nullptr;
    if (r.value("remove_from_chat_list", false)) {
      // Order 0 takes the chat out of each of its lists. The chat itself stays known, and a new
      // message does not bring it back into a list by itself, because moveTo skips positions with
      // order 0.
      for (auto& p : (*chat)["positions"]) {
        p["order"] = "0";
        out.before.push_back(si::updateChatPosition(chatId, p));
      }
    }
    out.before.push_back(si::updateChatLastMessage(chatId, nullptr, positionsOf(*chat)));
    touch(chatId);
    return out;
  }
  if (type == "addMessageReaction" || type == "removeMessageReaction") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    Json* m = kit.message(chatId, int64Of(r.value("message_id", Json(0))));
    if (m == nullptr) return Outcome::of(si::error(400, "Message not found"));
    if (!isSent(*m)) return Outcome::of(si::error(400, "Message can't have reactions"));
    const Json reaction = r.value("reaction_type", Json());
    const bool adding = type == "addMessageReaction";
    const Json available = (*chat)["available_reactions"];
    if (adding && typeOf(available) == "chatAvailableReactionsSome") {
      bool allowed = false;
      // Reactions are compared as whole objects, so type and emoji must both agree. Only a chat
      // with a fixed selection is checked here.
      for (const auto& a : available.value("reactions", Json::array())) allowed = allowed || a == reaction;
      if (!allowed) return Outcome::of(si::error(400, "REACTION_INVALID"));
    }
    Json info = (*m)["interaction_info"].is_object() ? (*m)["interaction_info"]
                                                     : Json{{"@type", "messageInteractionInfo"},
                                                            {"view_count", 0},
                                                            {"forward_count", 0},
                                                            {"reply_info", nullptr},
                                                            {"reactions", nullptr}};
    if (!info["reactions"].is_object()) {
      info["reactions"] = {{"@type", "messageReactions"},
                           {"reactions", Json::array()},
                           {"are_tags", false},
                           {"paid_reactors", Json::array()},
                           {"can_get_added_reactions", false}};
    }
    // A reference into the local copy `info`. Whatever is changed through it reaches the message
    // only when info is written back at the end, so the early returns leave the message as it was.
    Json& reactions = info["reactions"]["reactions"];
    auto entry = std::find_if(reactions.begin(), reactions.end(), [&](const Json& x) { return x["type"] == reaction; });
    const Json meSender = si::messageSenderUser(myId);
    if (adding) {
      // Adding a reaction the user has already chosen changes nothing and sends no update.
      if (entry != reactions.end() && (*entry).value("is_chosen", false)) return Outcome::of(si::ok());
      int chosen = 0;
      for (const auto& x : reactions) chosen += x.value("is_chosen", false) ? 1 : 0;
      // How many reactions the user may have on one message: the chat's max_reaction_count, but at
      // least 1. If the chat's setting is missing or of another type, it is 1.
      const int most = typeOf(available) == "chatAvailableReactionsAll" || typeOf(available) == "chatAvailableReactionsSome"
                           ? std::max(1, available.value("max_reaction_count", 1))
                           : 1;
      // Beyond the chat's limit, the oldest choice gives way, as TDLib replaces it.
      for (auto x = reactions.begin(); chosen >= most && x != reactions.end();) {
        // Room is made for one more: with a limit of 3 and 3 chosen, one choice is taken back and
        // the new one makes 3 again. A reaction nobody else chose disappears; erase() returns the
        // next position, so the loop must not advance a second time.
        if (!(*x).value("is_chosen", false)) {
          ++x;
          continue;
        }
        (*x)["is_chosen"] = false;
        (*x)["total_count"] = (*x).value("total_count", 1) - 1;
        auto& recent = (*x)["recent_sender_ids"];
        recent.erase(std::remove(recent.begin(), recent.end(), meSender), recent.end());
        --chosen;
        if ((*x).value("total_count", 0) <= 0) {
          x = reactions.erase(x);
        } else {
          ++x;
        }
      }
      // Searched again because erasing elements above makes the earlier iterator invalid.
      entry = std::find_if(reactions.begin(), reactions.end(), [&](const Json& x) { return x["type"] == reaction; });
      if (entry == reactions.end()) {
        reactions.push_back({{"@type", "messageReaction"},
                             {"type", reaction},
                             {"total_count", 0},
                             {"is_chosen", false},
                             {"used_sender_id", nullptr},
                             {"recent_sender_ids", Json::array()}});
        entry = reactions.end() - 1;
      }
      (*entry)["total_count"] = (*entry).value("total_count", 0) + 1;
      (*entry)["is_chosen"] = true;
      (*entry)["recent_sender_ids"].insert((*entry)["recent_sender_ids"].begin(), meSender);
    } else {
      if (entry == reactions.end() || !(*entry).value("is_chosen", false)) return Outcome::of(si::ok());
      (*entry)["total_count"] = (*entry).value("total_count", 1) - 1;
      (*entry)["is_chosen"] = false;
      auto& recent = (*entry)["recent_sender_ids"];
      // remove() only moves the user's entry behind the end, and erase() then cuts it off. If the
      // user is not in the list, nothing is removed.
      recent.erase(std::remove(recent.begin(), recent.end(), meSender), recent.end());
      if ((*entry).value("total_count", 0) <= 0) reactions.erase(entry);
    }
    // The most frequent reactions come first. The sort is stable, so reactions with equal counts
    // keep their order and do not jump about when another one changes.
    std::stable_sort(reactions.begin(), reactions.end(),
                     [](const Json& a, const Json& b) { return a.value("total_count", 0) > b.value("total_count", 0); });
    // When nothing is left to tell, with no reactions, views, forwards or replies, the information
    // is null again, as it is for a message nobody reacted to.
    if (reactions.empty() && info.value("view_count", 0) == 0 && info.value("forward_count", 0) == 0 &&
        info["reply_info"].is_null()) {
      info = nullptr;
    }
    (*m)["interaction_info"] = info;
    rewrote(chatId);
    Outcome out = Outcome::of(si::ok());
    out.before.push_back(
        updateOf("updateMessageInteractionInfo", {{"chat_id", chatId}, {"message_id", idOf(*m)}, {"interaction_info", info}}));
    return out;
  }
  if (type == "viewMessages") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    std::int64_t newest = 0;
    // Only the highest id counts for the read mark; the order of the ids in the request does not
    // matter. An empty list gives 0 and changes no mark.
    for (const auto& id : r.value("message_ids", Json::array())) newest = std::max(newest, int64Of(id));
    Outcome out = Outcome::of(si::ok());
    const std::int64_t lastRead = idOf(*chat, "last_read_inbox_message_id");
    // The mark only moves forward. Seeing an older message again leaves the mark and the counts
    // alone.
    if (newest > lastRead) {
      auto& list = kit.messages(chatId);
      int unread = 0;
      bool known = false;
      for (const auto& [id, m] : list) {
        if (m.is_null()) continue;
        known = true;
        if (id > newest && !m.value("is_outgoing", false)) ++unread;
      }
      const std::int64_t lastId = (*chat)["last_message"].is_object() ? idOf((*chat)["last_message"]) : 0;
      // Normally the incoming messages after the newest viewed one are counted: of 10, 20 and 30,
      // seeing 20 leaves one. Seeing the last message leaves 0. If the world holds no message of
      // the chat there is nothing to count, and the old number goes down by one.
      if (!known || newest >= lastId) unread = newest >= lastId ? 0 : std::max(0, (*chat).value("unread_count", 0) - 1);
      (*chat)["last_read_inbox_message_id"] = newest;
      (*chat)["unread_count"] = unread;
      out.before.push_back(si::updateChatReadInbox(chatId, newest, unread));
      int mentions = (*chat).value("unread_mention_count", 0);
      for (const auto& id : r.value("message_ids", Json::array())) {
        Json* m = kit.message(chatId, int64Of(id));
        // Each viewed message that still holds an unread mention lowers the count by one and is
        // announced with the count that remains; two such messages after a count of 3 are
        // announced with 2 and 1.
        if (m == nullptr || !m->value("contains_unread_mention", false)) continue;
        (*m)["contains_unread_mention"] = false;
        mentions = std::max(0, mentions - 1);
        out.before.push_back(
            updateOf("updateMessageMentionRead", {{"chat_id", chatId}, {"message_id", idOf(*m)}, {"unread_mention_count", mentions}}));
      }
      (*chat)["unread_mention_count"] = mentions;
      touch(chatId);
    }
    if ((*chat).value("is_marked_as_unread", false) && r.value("force_read", false)) {
      (*chat)["is_marked_as_unread"] = false;
      out.before.push_back(updateOf("updateChatIsMarkedAsUnread", {{"chat_id", chatId}, {"is_marked_as_unread", false}}));
    }
    return out;
  }
  if (type == "readAllChatMentions") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    Outcome out = Outcome::of(si::ok());
    if ((*chat).value("unread_mention_count", 0) != 0) {
      (*chat)["unread_mention_count"] = 0;
      for (auto& [id, m] : kit.messages(chatId)) {
        if (!m.is_null()) m["contains_unread_mention"] = false;
      }
      out.before.push_back(updateOf("updateChatUnreadMentionCount", {{"chat_id", chatId}, {"unread_mention_count", 0}}));
      touch(chatId);
    }
    return out;
  }
  if (type == "setChatDraftMessage") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    if (r.value("topic_id", Json()).is_object()) return Outcome::of(si::ok());  // a topic's draft: not the chat's
    Json draft = r.value("draft_message", Json());
    if (draft.is_object()) {
      const Json content = draft.value("content", Json());
      // A text draft counts as empty only if it has no reply either: a chosen reply without text
      // is still worth keeping.
      if (typeOf(content) == "draftMessageContentText" && content["text"].value("text", "").empty() &&
          draft["reply_to"].is_null()) {
        draft = nullptr;  // an empty draft is no draft
      } else {
        draft["date"] = kit.date();
      }
    }
    Outcome out = Outcome::of(si::ok());
    const Json old = (*chat)["draft_message"];
    // The date is left out of the comparison on purpose. It was just set to the present, so with
    // it an unchanged draft would look new each time, and the chat would move up and send an
    // update for nothing.
    const auto sameDraft = [](const Json& a, const Json& b) {
      if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
      return a.value("content", Json()) == b.value("content", Json()) && a.value("reply_to", Json()) == b.value("reply_to", Json());
    };
    if (sameDraft(old, draft)) return out;
    (*chat)["draft_message"] = draft;
    Json positions = positionsOf(*chat);
    // A new draft lifts the chat in its lists like a message would, with 0 in place of a message
    // id. Clearing a draft leaves the order as it is.
    if (draft.is_object()) positions = kit.moveTo(*chat, Kit::orderOf(draft.value("date", 0), 0));
    out.before.push_back(updateOf("updateChatDraftMessage", {{"chat_id", chatId}, {"draft_message", draft}, {"positions", positions}}));
    touch(chatId);
    return out;
  }
  if (type == "pinChatMessage" || type == "unpinChatMessage" || type == "unpinAllChatMessages") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    if (!kit.may(*chat, "can_pin_messages", "can_pin_messages")) {
      return Outcome::of(si::error(400, "Not enough rights to manage pinned messages in the chat"));
    }
    Outcome out = Outcome::of(si::ok());
    if (type == "unpinAllChatMessages") {
      for (auto& [id, m] : kit.messages(chatId)) {
        if (m.is_null() || !m.value("is_pinned", false)) continue;
        m["is_pinned"] = false;
        // Called for a message that was really unpinned, so a chat without pinned messages goes on
        // being answered by the fixture.
        rewrote(chatId);
        out.before.push_back(updateOf("updateMessageIsPinned", {{"chat_id", chatId}, {"message_id", id}, {"is_pinned", false}}));
      }
      touch(chatId);
      return out;
    }
    Json* m = kit.message(chatId, int64Of(r.value("message_id", Json(0))));
    if (m == nullptr) return Outcome::of(si::error(400, "Message not found"));
    if (!isSent(*m)) return Outcome::of(si::error(400, "Message can't be pinned"));
    const bool pin = type == "pinChatMessage";
    // Pinning a pinned message, or unpinning one that is not, succeeds without an update and
    // without a service message.
    if ((*m).value("is_pinned", false) == pin) return Outcome::of(si::ok());
    (*m)["is_pinned"] = pin;
    rewrote(chatId);
    out.before.push_back(updateOf("updateMessageIsPinned", {{"chat_id", chatId}, {"message_id", idOf(*m)}, {"is_pinned", pin}}));
    if (pin && !r.value("only_for_self", false)) {
      // The server's note of the pin: a service message from the user.
      Json note = si::message({.id = kit.nextServerId(chatId),
                               .chatId = chatId,
                               .senderUserId = myId,
                               .date = kit.date(),
                               .isOutgoing = true,
                               .content = Json{{"@type", "messagePinMessage"}, {"message_id", idOf(*m)}}});
      kit.messages(chatId)[idOf(note)] = note;
      out.before.push_back(si::updateNewMessage(note));
      out.before.push_back(kit.lastMessageUpdate(chatId, *chat, note, true));
    }
    touch(chatId);
    return out;
  }
  if (type == "setPollAnswer" || type == "stopPoll") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    Json* m = kit.message(chatId, int64Of(r.value("message_id", Json(0))));
    if (m == nullptr) return Outcome::of(si::error(400, "Message not found"));
    if (typeOf((*m)["content"]) != "messagePoll") return Outcome::of(si::error(400, "Message is not a poll"));
    // The vote is worked out on a copy, with `poll` pointing into it. The checks below can return
    // at any point without leaving a half-counted poll in the chat.
    Json content = (*m)["content"];
    Json& poll = content["poll"];
    if (poll.value("is_closed", false)) {
      return Outcome::of(si::error(400, type == "stopPoll" ? "Poll has already been closed" : "Can't answer closed poll"));
    }
    Outcome out = Outcome::of(si::ok());
    if (type == "stopPoll") {
      if (!(*m).value("is_outgoing", false) && !kit.may(*chat, "can_edit_messages", nullptr)) {
        return Outcome::of(si::error(400, "Poll can't be stopped"));
      }
      poll["is_closed"] = true;
    } else {
      const Json chosen = r.value("option_ids", Json::array());
      const int count = static_cast<int>(poll["options"].size());
      for (const auto& id : chosen) {
        // The ids are zero-based positions in the list of options, so with 3 options 0 to 2 are
        // valid. The check must come before the loops below, which use them as indexes.
        if (!id.is_number_integer() || id.get<int>() < 0 || id.get<int>() >= count) {
          return Outcome::of(si::error(400, "Invalid option identifier specified"));
        }
      }
      if (chosen.size() > 1 && !poll.value("allows_multiple_answers", false)) {
        return Outcome::of(si::error(400, "Can't choose more than 1 option in the poll"));
      }
      bool voted = false;
      for (const auto& o : poll["options"]) voted = voted || o.value("is_chosen", false);
      const bool quiz = typeOf(poll["type"]) == "pollTypeQuiz";
      // A first answer is always possible. A second one is not in a quiz, nor in a poll that does
      // not allow it; taking an answer back with an empty list counts as a second one.
      if (voted && (quiz || !poll.value("allows_revoting", true))) {
        return Outcome::of(si::error(400, quiz ? "Can't revote in a quiz" : "Can't revote in the poll"));
      }
      if (chosen.empty() && !voted) return Outcome::of(si::ok());
      // While the server counts, the options chosen show as being chosen.
      Json pending = content;
      for (const auto& id : chosen) pending["poll"]["options"][id.get<std::size_t>()]["is_being_chosen"] = true;
      out.before.push_back(updateOf("updateMessageContent", {{"chat_id", chatId}, {"message_id", idOf(*m)}, {"new_content", pending}}));
      // The old choice is taken out completely before the new one is counted. Moving from an
      // option with 3 votes to one with 1 leaves 2 and 2, and choosing the same option again ends
      // with the count it had.
      for (auto& o : poll["options"]) {
        if (o.value("is_chosen", false)) o["voter_count"] = std::max(0, o.value("voter_count", 1) - 1);
        o["is_chosen"] = false;
        o["is_being_chosen"] = false;
      }
      for (const auto& id : chosen) {
        auto& o = poll["options"][id.get<std::size_t>()];
        o["is_chosen"] = true;
        o["voter_count"] = o.value("voter_count", 0) + 1;
      }
      recount(poll);
    }
    (*m)["content"] = content;
    rewrote(chatId);
    // The answer and the counted result come after the delay, while the message in the map already
    // holds the new counts. Until then the client has the pending content sent just before, or,
    // for stopPoll, nothing new.
    Step counted;
    counted.afterMs = options.sendDelayMs;
    counted.updates.push_back(updateOf("updateMessageContent", {{"chat_id", chatId}, {"message_id", idOf(*m)}, {"new_content", content}}));
    counted.answer = si::ok();
    out.answer = nullptr;
    out.steps.push_back(std::move(counted));
    return out;
  }

  // ---- Groups and channels.
  if (type == "createNewBasicGroupChat" || type == "createNewSupergroupChat") {
    const std::string title = r.value("title", "");
    if (QString::fromStdString(title).trimmed().isEmpty()) return Outcome::of(si::error(400, "Title must be non-empty"));
    const bool basic = type == "createNewBasicGroupChat";
    // Basic groups and supergroups take their ids from the same counter, so an id is used by one
    // group only.
    const std::int64_t groupId = nextGroupId++;
    const std::int32_t autoDelete = r.value("message_auto_delete_time", 0);
    Json chat;
    Outcome out;
    Json failedToAdd = Json::array();
    std::vector<std::int64_t> members;
    if (basic) {
      for (const auto& u : r.value("user_ids", Json::array())) {
        const std::int64_t id = int64Of(u);
        // People the world does not know, and the user himself, do not stop the creation. They are
        // reported in the answer as not added, and the group is made with the rest.
        if (!users.contains(id) || id == myId) {
          failedToAdd.push_back({{"@type", "failedToAddMember"},
                                 {"user_id", id},
                                 {"premium_would_allow_invite", false},
                                 {"premium_required_to_send_messages", false}});
        } else {
          members.push_back(id);
        }
      }
      chat = basicGroupChat(groupId, title, autoDelete);
      // The members are kept in a set, so a user named twice counts once: for user ids 5 and 5 the
      // group has 2 members, that user and the creator.
      groupMembers[groupId].insert(myId);
      for (const std::int64_t id : members) groupMembers[groupId].insert(id);
      basicGroups[groupId] = {{"@type", "basicGroup"},
                              {"id", groupId},
                              {"member_count", static_cast<int>(groupMembers[groupId].size())},
                              {"status", creatorStatus()},
                              {"is_active", true},
                              {"upgraded_to_supergroup_id", 0}};
      out.before.push_back(updateOf("updateBasicGroup", {{"basic_group", basicGroups[groupId]}}));
    } else {
      const bool channel = r.value("is_channel", true);
      // The chat id of a supergroup or channel is -1,000,000,000,000 minus its group id: group 42
      // becomes chat -1,000,000,000,042. This keeps it apart from basic groups, whose chat id is
      // just the negated group id.
      chat = si::chat({.id = -1'000'000'000'000 - groupId, .type = si::chatTypeSupergroup(groupId, channel), .title = title});
      chat["message_auto_delete_time"] = autoDelete;
      chat["can_be_deleted_for_all_users"] = true;
      supergroups[groupId] = {{"@type", "supergroup"},
                              {"id", groupId},
                              {"usernames", nullptr},
                              {"date", kit.date()},
                              {"status", creatorStatus()},
                              {"member_count", 1},
                              {"boost_level", 0},
                              {"has_automatic_translation", false},
                              {"has_linked_chat", false},
                              {"has_location", false},
                              {"sign_messages", false},
                              {"show_message_sender", false},
                              {"join_to_send_messages", false},
                              {"join_by_request", false},
                              {"is_slow_mode_enabled", false},
                              {"is_channel", channel},
                              {"is_broadcast_group", false},
                              {"is_forum", r.value("is_forum", false)},
                              {"is_direct_messages_group", false},
                              {"is_administered_direct_messages_group", false},
                              {"verification_status", nullptr},
                              {"has_direct_messages_group", false},
                              {"has_forum_tabs", false},
                              {"restriction_info", nullptr},
                              {"paid_message_star_count", 0},
                              {"active_story_state", nullptr}};
      out.before.push_back(updateOf("updateSupergroup", {{"supergroup", supergroups[groupId]}}));
    }
    const std::int64_t newChatId = idOf(chat);
    // The chat is announced without a place in any list. It is then stored with order 0 in the
    // main list, and gets a real order below, once its first message exists.
    chat["positions"] = Json::array();
    out.before.push_back(si::updateNewChat(chat));
    chat["positions"] = Json::array({si::chatPosition(si::chatListMain(), 0)});
    chats[newChatId] = chat;
    createdChats.push_back(newChatId);
    // From the start the history counts as changed, so reads are answered from the world. Together
    // with the empty entry in `messages` created two lines below, it keeps the earlier handler
    // from being asked about a chat it has never seen.
    changedHistories.insert(newChatId);
    clientsKnowingCreated.insert(client);
    messages[newChatId];
    // The first message of the new chat reports its creation. Its id is the lowest one a server
    // message can have, which is why nextServerId goes on with 2,097,152.
    Json note = si::message({.id = kServerStep,
                             .chatId = newChatId,
                             .senderUserId = myId,
                             .date = kit.date(),
                             .isOutgoing = true,
                             .content = basic ? Json{{"@type", "messageBasicGroupChatCreate"},
                                                     {"title", title},
                                                     {"member_user_ids", Json(members)}}
                                              : Json{{"@type", "messageSupergroupChatCreate"}, {"title", title}}});
    if (!basic && chat["type"].value("is_channel", false)) {
      // In a channel the service message comes from the channel itself and not from the user, like
      // any other post there.
      note["sender_id"] = si::messageSenderChat(newChatId);
      note["is_channel_post"] = true;
    }
    messages[newChatId][kServerStep] = note;
    out.before.push_back(si::updateNewMessage(note));
    Json& held = chats[newChatId];
    // The order comes from the creation message, so the new chat stands on top of the unpinned
    // chats. The update below carries this position, and that is how the client learns that the
    // chat is in the main list.
    held["positions"] = Json::array({si::chatPosition(si::chatListMain(), Kit::orderOf(kit.date(), kServerStep))});
    held["last_message"] = note;
    out.before.push_back(si::updateChatLastMessage(newChatId, note, positionsOf(held)));
    touch(newChatId);
    out.answer = basic ? Json{{"@type", "createdBasicGroupChat"},
                              {"chat_id", newChatId},
                              {"failed_to_add_members", {{"@type", "failedToAddMembers"}, {"failed_to_add_members", failedToAdd}}}}
                       : held;
    return out;
  }
  if (type == "setChatDescription") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    const std::string t = typeOf((*chat)["type"]);
    if (t == "chatTypePrivate" || t == "chatTypeSecret") return Outcome::of(si::error(400, "Chat description can't be changed"));
    if (!kit.may(*chat, "can_change_info", "can_change_info")) {
      return Outcome::of(si::error(400, "Not enough rights to change chat description"));
    }
    const std::string description = r.value("description", "");
    if (QString::fromStdString(description).size() > 255) return Outcome::of(si::error(400, "Chat description is too long"));
    // Stored by chat id and not in the chat object, because a description belongs to the full
    // information of a group. getBasicGroupFullInfo reads it from here; an empty text removes it.
    chatDescriptions[chatId] = description;
    return Outcome::of(si::ok());
  }
  if (type == "setChatTitle") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    const std::string t = typeOf((*chat)["type"]);
    if (t == "chatTypePrivate" || t == "chatTypeSecret") return Outcome::of(si::error(400, "Chat title can't be changed"));
    if (!kit.may(*chat, "can_change_info", "can_change_info")) {
      return Outcome::of(si::error(400, "Not enough rights to change chat title"));
    }
    const std::string title = r.value("title", "");
    if (QString::fromStdString(title).trimmed().isEmpty()) return Outcome::of(si::error(400, "Title must be non-empty"));
    if ((*chat).value("title", "") == title) return Outcome::of(si::error(400, "CHAT_NOT_MODIFIED"));
    (*chat)["title"] = title;
    Outcome out = Outcome::of(si::ok());
    out.before.push_back(updateOf("updateChatTitle", {{"chat_id", chatId}, {"title", title}}));
    Json note = si::message({.id = kit.nextServerId(chatId),
                             .chatId = chatId,
                             .senderUserId = myId,
                             .date = kit.date(),
                             .isOutgoing = true,
                             .content = Json{{"@type", "messageChatChangeTitle"}, {"title", title}}});
    // A changed title is also a service message in the chat. It therefore moves the chat up and
    // becomes its last message, like a message the user wrote.
    kit.messages(chatId)[idOf(note)] = note;
    out.before.push_back(si::updateNewMessage(note));
    out.before.push_back(kit.lastMessageUpdate(chatId, *chat, note, true));
    touch(chatId);
    return out;
  }
  if (type == "addChatMember" || type == "addChatMembers" || type == "setChatMemberStatus" || type == "banChatMember") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    const std::string t = typeOf((*chat)["type"]);
    if (t == "chatTypePrivate" || t == "chatTypeSecret") return Outcome::of(si::error(400, "Chat member status can't be changed in private chats"));
    const bool adding = type == "addChatMember" || type == "addChatMembers";
    std::vector<std::int64_t> targets;
    if (type == "addChatMember") targets.push_back(int64Of(r.value("user_id", Json(0))));
    if (type == "addChatMembers") {
      for (const auto& u : r.value("user_ids", Json::array())) targets.push_back(int64Of(u));
    }
    std::string newStatus = adding ? "chatMemberStatusMember" : "";
    if (!adding) {
      const Json member = r.value("member_id", Json());
      if (typeOf(member) != "messageSenderUser") return Outcome::of(si::error(400, "Member not found"));
      targets.push_back(idOf(member, "user_id"));
      newStatus = type == "banChatMember" ? "chatMemberStatusBanned" : typeOf(r.value("status", Json()));
    }
    // All users are checked before anyone is added, so one unknown id leaves the group unchanged.
    for (const std::int64_t u : targets) {
      if (!users.contains(u)) return Outcome::of(si::error(400, "User not found"));
    }
    if (adding && !kit.may(*chat, "can_invite_users", "can_invite_users")) {
      return Outcome::of(si::error(400, "Not enough rights to invite members to the chat"));
    }
    // Leaving by oneself is a change of one's own status and needs no right. Any other change of a
    // member's status needs can_restrict_members, for which ordinary members have no permission.
    const bool selfLeaving = !adding && targets.size() == 1 && targets.front() == myId && newStatus == "chatMemberStatusLeft";
    if (!adding && !selfLeaving && !kit.may(*chat, "can_restrict_members", nullptr)) {
      return Outcome::of(si::error(400, "Not enough rights to restrict/unrestrict chat member"));
    }
    Outcome out = Outcome::of(adding ? Json{{"@type", "failedToAddMembers"}, {"failed_to_add_members", Json::array()}} : si::ok());
    const std::int64_t groupId = t == "chatTypeBasicGroup" ? idOf((*chat)["type"], "basic_group_id") : 0;
    auto& set = groupMembers[groupId];
    Json note;
    if (adding) {
      note = {{"@type", "messageChatAddMembers"}, {"member_user_ids", Json(targets)}};
      for (const std::int64_t u : targets) set.insert(u);
    } else if (newStatus == "chatMemberStatusBanned" || newStatus == "chatMemberStatusLeft") {
      note = {{"@type", "messageChatDeleteMember"}, {"user_id", targets.front()}};
      set.erase(targets.front());
    }
    if (groupId != 0 && basicGroups.contains(groupId)) {
      Json& group = basicGroups[groupId];
      // The count is taken from the set after the change and does not drop below 1.
      group["member_count"] = std::max<int>(1, static_cast<int>(set.size()));
      if (selfLeaving) {
        group["status"] = {{"@type", "chatMemberStatusLeft"}};
        group["is_active"] = true;
      }
      changedGroups.insert(groupId);
      out.before.push_back(updateOf("updateBasicGroup", {{"basic_group", group}}));
    }
    if (!note.is_null()) {
      Json m = si::message({.id = kit.nextServerId(chatId),
                            .chatId = chatId,
                            .senderUserId = myId,
                            .date = kit.date(),
                            .isOutgoing = true,
                            .content = note});
      kit.messages(chatId)[idOf(m)] = m;
      out.before.push_back(si::updateNewMessage(m));
      out.before.push_back(kit.lastMessageUpdate(chatId, *chat, m, true));
    }
    touch(chatId);
    return out;
  }
  if (type == "leaveChat") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    const std::string t = typeOf((*chat)["type"]);
    if (t == "chatTypePrivate" || t == "chatTypeSecret") return Outcome::of(si::error(400, "Can't leave private chats"));
    Outcome out = Outcome::of(si::ok());
    if (t == "chatTypeSupergroup") {
      const std::int64_t groupId = idOf((*chat)["type"], "supergroup_id");
      if (supergroups.contains(groupId)) {
        supergroups[groupId]["status"] = {{"@type", "chatMemberStatusLeft"}};
        out.before.push_back(updateOf("updateSupergroup", {{"supergroup", supergroups[groupId]}}));
      }
    } else if (t == "chatTypeBasicGroup") {
      const std::int64_t groupId = idOf((*chat)["type"], "basic_group_id");
      if (basicGroups.contains(groupId)) {
        basicGroups[groupId]["status"] = {{"@type", "chatMemberStatusLeft"}};
        changedGroups.insert(groupId);
        out.before.push_back(updateOf("updateBasicGroup", {{"basic_group", basicGroups[groupId]}}));
      }
    }
    for (auto& p : (*chat)["positions"]) {
      // Positions already at 0 are skipped, so the client hears only of lists the chat really
      // leaves. The chat and its messages stay in the world; just its places and the user's status
      // change.
      if (int64Of(p["order"]) == 0) continue;
      p["order"] = "0";
      p["is_pinned"] = false;
      out.before.push_back(si::updateChatPosition(chatId, p));
    }
    touch(chatId);
    return out;
  }

  // ---- Chat settings and places.
  if (type == "setChatNotificationSettings") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    if (chatId == myId) return Outcome::of(si::error(400, "Notification settings of the Saved Messages chat can't be changed"));
    Json settings = r.value("notification_settings", Json());
    if (typeOf(settings) != "chatNotificationSettings") return Outcome::of(si::error(400, "New notification settings must be non-empty"));
    // Equal settings succeed without an update. The comparison covers the whole object, so a
    // change in any single field counts.
    if ((*chat)["notification_settings"] == settings) return Outcome::of(si::ok());
    (*chat)["notification_settings"] = settings;
    touch(chatId);
    Outcome out = Outcome::of(si::ok());
    out.before.push_back(updateOf("updateChatNotificationSettings", {{"chat_id", chatId}, {"notification_settings", settings}}));
    return out;
  }
  if (type == "setScopeNotificationSettings" || type == "getScopeNotificationSettings") {
    const std::string scope = typeOf(r.value("scope", Json()));
    if (scope.empty()) return Outcome::of(si::error(400, "Scope must be non-empty"));
    if (type == "getScopeNotificationSettings") {
      if (scopeSettings.contains(scope)) return Outcome::of(scopeSettings[scope]);
      if (auto out = previousOrRules()) return std::move(*out);
      // Settings for a scope nobody has set. Channels start muted, with the largest 32-bit number
      // of seconds, and the other scopes start with sound.
      return Outcome::of(Json{{"@type", "scopeNotificationSettings"},
                              {"mute_for", scope == "notificationSettingsScopeChannelChats" ? 2'147'483'647 : 0},
                              {"sound_id", "0"},
                              {"show_preview", true},
                              {"use_default_mute_stories", true},
                              {"mute_stories", false},
                              {"story_sound_id", "0"},
                              {"show_story_poster", true},
                              {"disable_pinned_message_notifications", false},
                              {"disable_mention_notifications", false}});
    }
    Json settings = r.value("notification_settings", Json());
    if (typeOf(settings) != "scopeNotificationSettings") return Outcome::of(si::error(400, "New notification settings must be non-empty"));
    scopeSettings[scope] = settings;
    Outcome out = Outcome::of(si::ok());
    out.before.push_back(updateOf("updateScopeNotificationSettings", {{"scope", r["scope"]}, {"notification_settings", settings}}));
    return out;
  }
  if (type == "addChatToList") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    const Json list = r.value("chat_list", Json());
    const std::string to = typeOf(list);
    if (to != "chatListMain" && to != "chatListArchive" && to != "chatListFolder") {
      return Outcome::of(si::error(400, "Chat list must be non-empty"));
    }
    if (chatId == myId || chatId == fixtures::HomeAccount::serviceChatId) {
      if (to == "chatListArchive") return Outcome::of(si::error(400, "Chat can't be archived"));
    }
    Outcome out = Outcome::of(si::ok());
    std::int64_t order = 0;
    for (const auto& p : (*chat)["positions"]) {
      // The chat keeps its place by date in the new list. Pinned positions are passed over,
      // because their orders are far higher and would put the unpinned chat on top of the list.
      if (!p.value("is_pinned", false)) order = std::max(order, int64Of(p["order"]));
    }
    // A chat that was in no list has no order to keep, so it gets the one of the present moment.
    if (order == 0) order = Kit::orderOf(kit.date(), 0);
    if (to == "chatListFolder") {
      // A folder is an additional place: the chat stays in the main list or the archive. If it is
      // in the folder already, nothing is added and no update is sent.
      bool there = false;
      for (const auto& p : (*chat)["positions"]) there = there || p["list"] == list;
      if (!there) {
        Json p = si::chatPosition(list, order);
        (*chat)["positions"].push_back(p);
        out.before.push_back(si::updateChatPosition(chatId, p));
      }
    } else {
      // The main list and the archive exclude each other, so entering one means leaving the other,
      // with an update of order 0 for the old place. Positions in folders are kept.
      const std::string from = to == "chatListMain" ? "chatListArchive" : "chatListMain";
      Json kept = Json::array();
      // p is a copy, and the new positions are written back after the loop. Returning early
      // because the chat is already in the requested list therefore leaves the chat unchanged.
      for (auto p : (*chat)["positions"]) {
        const std::string here = typeOf(p["list"]);
        if (here == from) {
          p["order"] = "0";
          p["is_pinned"] = false;
          out.before.push_back(si::updateChatPosition(chatId, p));
          continue;
        }
        if (here == to) return Outcome::of(si::ok());
        kept.push_back(p);
      }
      Json p = si::chatPosition(list, order);
      kept.push_back(p);
      (*chat)["positions"] = kept;
      (*chat)["chat_lists"] = Json::array({list});
      out.before.push_back(si::updateChatPosition(chatId, p));
    }
    touch(chatId);
    return out;
  }
  if (type == "toggleChatIsPinned") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    const Json list = r.value("chat_list", Json());
    const bool pin = r.value("is_pinned", false);
    Json* position = nullptr;
    for (auto& p : (*chat)["positions"]) {
      // The chat has to be in the list to be pinned there, so a position with order 0 does not
      // count. The pointer leads into the chat's own array, which is not resized below, and the
      // new order is written through it.
      if (p["list"] == list && int64Of(p["order"]) != 0) position = &p;
    }
    if (position == nullptr) return Outcome::of(si::error(400, "The chat can't be pinned"));
    if ((*position).value("is_pinned", false) == pin) return Outcome::of(si::ok());
    int pinned = 0;
    std::int64_t lowest = kPinnedBase;
    for (const auto& [id, c] : chats) {
      for (const auto& p : c.value("positions", Json::array())) {
        if (p["list"] == list && p.value("is_pinned", false) && int64Of(p["order"]) != 0) {
          ++pinned;
          lowest = std::min(lowest, int64Of(p["order"]));
        }
      }
    }
    const std::string listType = typeOf(list);
    // The main list and the archive have limits of their own, taken from the options. With a limit
    // of 5 and 5 chats pinned, the sixth is refused. Folders are not checked here.
    const auto most = optionValues[listType == "chatListArchive" ? "pinned_archived_chat_count_max" : "pinned_chat_count_max"]
                          .value("value", 5);
    if (pin && listType != "chatListFolder" && pinned >= most) {
      return Outcome::of(si::error(400, "The maximum number of pinned chats exceeded"));
    }
    if (pin) {
      // Newly pinned chats go first.
      std::int64_t highest = 0;
      // The first pinned chat gets kPinnedBase and the next one base + 1. As higher orders come
      // first, the chat pinned last stands on top.
      for (const auto& [id, c] : chats) {
        for (const auto& p : c.value("positions", Json::array())) {
          if (p["list"] == list && p.value("is_pinned", false)) highest = std::max(highest, int64Of(p["order"]));
        }
      }
      (*position)["order"] = std::to_string(std::max(highest + 1, kPinnedBase));
    } else {
      // An unpinned chat goes back to the place its last message gives it. Without a last message
      // the order is 1, the lowest that still keeps it in the list, as 0 would remove it.
      const Json last = (*chat)["last_message"];
      (*position)["order"] = std::to_string(last.is_object() ? Kit::orderOf(last.value("date", 0), idOf(last)) : 1);
    }
    (*position)["is_pinned"] = pin;
    touch(chatId);
    Outcome out = Outcome::of(si::ok());
    out.before.push_back(si::updateChatPosition(chatId, *position));
    return out;
  }
  if (type == "toggleChatIsMarkedAsUnread") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    const bool marked = r.value("is_marked_as_unread", false);
    if ((*chat).value("is_marked_as_unread", false) == marked) return Outcome::of(si::ok());
    (*chat)["is_marked_as_unread"] = marked;
    touch(chatId);
    Outcome out = Outcome::of(si::ok());
    out.before.push_back(updateOf("updateChatIsMarkedAsUnread", {{"chat_id", chatId}, {"is_marked_as_unread", marked}}));
    return out;
  }
  if (type == "sendChatAction") {
    if (!kit.chat(chatId)) return Outcome::of(si::error(400, "Chat not found"));
    return Outcome::of(si::ok());
  }
  if (type == "setChatMessageAutoDeleteTime") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    const std::int32_t time = r.value("message_auto_delete_time", 0);
    if (time < 0) return Outcome::of(si::error(400, "Invalid message auto-delete time specified"));
    if (!kit.may(*chat, "can_change_info", "can_change_info")) {
      return Outcome::of(si::error(400, "Not enough rights to change message auto-delete time in the chat"));
    }
    if ((*chat).value("message_auto_delete_time", 0) == time) return Outcome::of(si::ok());
    (*chat)["message_auto_delete_time"] = time;
    touch(chatId);
    Outcome out = Outcome::of(si::ok());
    out.before.push_back(updateOf("updateChatMessageAutoDeleteTime", {{"chat_id", chatId}, {"message_auto_delete_time", time}}));
    return out;
  }
  if (type == "getMessageLink") {
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    if (typeOf((*chat)["type"]) != "chatTypeSupergroup") {
      return Outcome::of(si::error(400, "Message links are available only for messages in supergroups and channel chats"));
    }
    const std::int64_t messageId = int64Of(r.value("message_id", Json(0)));
    if (!changedHistories.contains(chatId)) {
      if (auto out = previousOrRules()) return std::move(*out);
    }
    Json* m = kit.message(chatId, messageId);
    if (m == nullptr) return Outcome::of(si::error(400, "Message not found"));
    if (!isSent(*m)) return Outcome::of(si::error(400, "Message is local"));
    const std::int64_t groupId = idOf((*chat)["type"], "supergroup_id");
    std::string username;
    // The first active username makes the link public. A group without one, or one that was never
    // announced, gets the private form with the group's id.
    if (const auto g = supergroups.find(groupId); g != supergroups.end() && g->second["usernames"].is_object()) {
      const Json active = g->second["usernames"].value("active_usernames", Json::array());
      if (!active.empty()) username = active.front().get<std::string>();
    }
    // A link carries the server's own number of the message, which is the id without its lower 20
    // bits: 3,145,728 becomes 3.
    const std::string serverId = std::to_string(messageId / kServerStep);
    return Outcome::of(Json{{"@type", "messageLink"},
                            {"link", username.empty() ? "https://t.me/c/" + std::to_string(groupId) + "/" + serverId
                                                      : "https://t.me/" + username + "/" + serverId},
                            {"is_public", !username.empty()}});
  }

  // ---- The user and the options.
  if (type == "setName") {
    if (auto out = previousOrRules()) return std::move(*out);
    const std::string first = QString::fromStdString(r.value("first_name", "")).trimmed().toStdString();
    if (first.empty()) return Outcome::of(si::error(400, "First name must be non-empty"));
    if (QString::fromStdString(first).size() > 64) return Outcome::of(si::error(400, "FIRSTNAME_INVALID"));
    me["first_name"] = first;
    me["last_name"] = QString::fromStdString(r.value("last_name", "")).trimmed().toStdString();
    meChanged = true;
    // The user is held twice, as `me` and among the users; both have to change, or getUser and
    // searches for members would still use the old name.
    users[myId] = me;
    Outcome out = Outcome::of(si::ok());
    out.before.push_back(si::updateUser(me));
    return out;
  }
  if (type == "setBio") {
    if (auto out = previousOrRules()) return std::move(*out);
    const std::string text = r.value("bio", "");
    const int most = optionValues["bio_length_max"].value("value", 70);
    if (QString::fromStdString(text).size() > most) return Outcome::of(si::error(400, "Bio is too long"));
    bio = text;
    Outcome out = Outcome::of(si::ok());
    bool held = false;
    // The update has to carry a complete userFullInfo, and the world keeps only the bio. The rest
    // is fetched from the earlier handler; if it has none, the bio is stored all the same and no
    // update is sent.
    if (auto full = askPrevious(client, "getUserFullInfo", Json{{"@type", "getUserFullInfo"}, {"user_id", myId}}, &held);
        full && typeOf(full->front()) == "userFullInfo") {
      Json info = full->front();
      info["bio"] = si::formattedText(text);
      out.before.push_back(updateOf("updateUserFullInfo", {{"user_id", myId}, {"user_full_info", info}}));
    }
    return out;
  }
  if (type == "setOption") {
    const std::string name = r.value("name", "");
    static const std::set<std::string, std::less<>> readOnly = {"my_id", "version", "unix_time", "commit_hash",
                                                                 "authorization_date", "is_premium"};
    if (readOnly.contains(name)) return Outcome::of(si::error(400, "Option can't be set"));
    // An earlier handler's "ok" is still noted here with the new value, so that getOption, and a
    // later start of the client, see the change. Its refusal is passed on and nothing is stored.
    if (auto out = previousOrRules()) {
      if (typeOf(out->answer) == "ok") {
        optionValues[name] = r.value("value", Json());
        changedOptions.insert(name);
      }
      return std::move(*out);
    }
    Json value = r.value("value", Json());
    // A null value removes the option and is stored as optionValueEmpty, the form in which
    // getOption reports a missing option.
    if (value.is_null()) value = Json{{"@type", "optionValueEmpty"}};
    Outcome out = Outcome::of(si::ok());
    // The update is sent only for a real change. For a name not seen before, operator[] creates a
    // null, which differs from any value given, so its first setting is announced.
    if (optionValues[name] != value) out.before.push_back(si::updateOption(name, value));
    optionValues[name] = value;
    changedOptions.insert(name);
    return out;
  }
  if (type == "getOption") {
    const std::string name = r.value("name", "");
    if (changedOptions.contains(name)) return Outcome::of(optionValues[name]);
    if (auto out = previousOrRules()) return std::move(*out);
    if (optionValues.contains(name)) return Outcome::of(optionValues[name]);
    return Outcome::of(Json{{"@type", "optionValueEmpty"}});
  }
  if (type == "getAutosaveSettings") {
    if (auto out = previousOrRules()) return std::move(*out);
    return Outcome::of(autosave);
  }
  if (type == "setUserPrivacySettingRules" || type == "getUserPrivacySettingRules") {
    if (auto out = previousOrRules()) return std::move(*out);
    const std::string setting = typeOf(r.value("setting", Json()));
    if (setting.empty()) return Outcome::of(si::error(400, "Setting must be non-empty"));
    if (type == "getUserPrivacySettingRules") {
      // A setting stored by an earlier request is returned as it was given. One nobody has set
      // allows everybody.
      if (privacyRules.contains(setting)) return Outcome::of(privacyRules[setting]);
      return Outcome::of(Json{{"@type", "userPrivacySettingRules"},
                              {"rules", Json::array({Json{{"@type", "userPrivacySettingRuleAllowAll"}}})}});
    }
    Json rules = r.value("rules", Json());
    if (typeOf(rules) != "userPrivacySettingRules") return Outcome::of(si::error(400, "Rules must be non-empty"));
    privacyRules[setting] = rules;
    Outcome out = Outcome::of(si::ok());
    out.before.push_back(updateOf("updateUserPrivacySettingRules", {{"setting", r["setting"]}, {"rules", rules}}));
    return out;
  }

  // ---- Files.
  if (type == "downloadFile" || type == "getFile" || type == "cancelDownloadFile") {
    if (auto out = previousOrRules()) return std::move(*out);
    const auto fileId = static_cast<std::int32_t>(r.value("file_id", 0));
    const auto found = fileIndex.find(fileId);
    if (found == fileIndex.end()) return Outcome::of(si::error(400, "Invalid file identifier"));
    // A reference into the index, so the progress written below is what later getFile requests
    // report.
    Json& f = found->second;
    if (type == "getFile") return Outcome::of(f);
    if (type == "cancelDownloadFile") {
      if (!f["local"].value("is_downloading_active", false)) return Outcome::of(si::ok());
      f["local"]["is_downloading_active"] = false;
      Outcome out = Outcome::of(si::ok());
      out.before.push_back(si::updateFile(f));
      return out;
    }
    const int priority = r.value("priority", 0);
    if (priority <= 0 || priority > 32) return Outcome::of(si::error(400, "Parameter priority must be between 1 and 32"));
    // A file that is already here is returned at once, without steps, so repeating a download
    // costs nothing and does not write the file again.
    if (f["local"].value("is_downloading_completed", false)) return Outcome::of(f);
    if (fileKinds[fileId] == "media") {
      // Bytes the world cannot make: the download starts and stalls, as on a network that
      // never answers (a cancelDownloadFile stops it).
      f["local"]["is_downloading_active"] = true;
      // A synchronous download answers only when it is finished. As this one does not finish, the
      // request stays without an answer.
      if (r.value("synchronous", false)) return Outcome::held();
      return Outcome::of(f);
    }
    // The bytes: one of the fixture's pictures (zeros for a document), padded to the file's size.
    const int pool = std::abs(fileId) % 16;
    QFile picture(QDir(QString::fromStdString(home.photoFolder())).filePath(QStringLiteral("photo_%1.jpg").arg(pool)));
    QByteArray bytes;
    if (fileKinds[fileId] == "picture" && picture.open(QIODevice::ReadOnly)) bytes = picture.readAll();
    // The file gets the larger of its declared size and the picture's, so the picture is not cut.
    // A declared 100,000 bytes and a picture of 60,000 give the picture followed by 40,000 zeros;
    // if the picture is larger, the file's size is corrected below.
    const std::int64_t size = std::max<std::int64_t>(f.value("size", std::int64_t{0}), bytes.size());
    if (bytes.size() < size) bytes.append(QByteArray(static_cast<qsizetype>(size - bytes.size()), '\0'));
    const QString path = QDir(this->files.path())
                             .filePath(QStringLiteral("file_%1%2").arg(fileId).arg(
                                 fileKinds[fileId] == "picture" ? QStringLiteral(".jpg") : QString()));
    QFile out(path);
    // A failure to open or to write completely ends the request before the index is changed, so
    // the file still counts as not downloaded and can be asked for again.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
      return Outcome::of(si::error(400, "Can't write the downloaded file"));
    }
    // Closed before any update names the path, so that a client opening the file finds all of its
    // bytes written.
    out.close();
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f["size"] = size;
    f["expected_size"] = size;
    f["local"]["is_downloading_active"] = true;
    Outcome result = Outcome::of(f);
    const bool synchronous = r.value("synchronous", false);
    for (int part = 1; part <= 4; ++part) {
      Step step;
      step.afterMs = static_cast<std::int64_t>(part) * options.fileStepMs;
      // Each step reports from the same starting state with a quarter more: for 1,000 bytes 250,
      // 500, 750 and 1,000. The path is given only with the last one, when the client may open the
      // file.
      Json progress = f;
      progress["local"]["downloaded_size"] = size * part / 4;
      progress["local"]["downloaded_prefix_size"] = size * part / 4;
      if (part == 4) {
        progress["local"]["path"] = path.toStdString();
        progress["local"]["is_downloading_active"] = false;
        progress["local"]["is_downloading_completed"] = true;
        progress["local"]["can_be_deleted"] = true;
        // The index takes the finished state while the steps are still being planned. A getFile
        // during the download therefore already shows it as complete; the updates alone follow the
        // timetable.
        f = progress;
        if (synchronous) step.answer = progress;
      }
      step.updates.push_back(si::updateFile(progress));
      result.steps.push_back(std::move(step));
    }
    // For a synchronous request the immediate answer is withdrawn, and the finished file in the
    // fourth step takes its place. Otherwise the answer is the file with its download just begun.
    if (synchronous) result.answer = nullptr;
    return result;
  }

  // ---- What a message allows, as TDLib works it out from the chat, the user's rights and the
  // message.
  if (type == "getMessageProperties" || type == "getMessageAvailableReactions") {
    if (auto out = previousOrRules()) return std::move(*out);
    Json* chat = kit.chat(chatId);
    if (chat == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    Json* m = kit.message(chatId, int64Of(r.value("message_id", Json(0))));
    if (m == nullptr) return Outcome::of(si::error(400, "Message not found"));
    const std::string contentType = typeOf((*m)["content"]);
    static const std::set<std::string, std::less<>> ordinary = {
        "messageText", "messagePhoto", "messageVideo", "messageDocument", "messageAudio", "messageAnimation",
        "messageVoiceNote", "messageVideoNote", "messageSticker", "messagePoll", "messageLocation", "messageContact",
        "messageVenue", "messageDice", "messageChecklist", "messageStory"};
    // Everything outside the list above counts as a service message, which cannot be copied,
    // forwarded, edited, pinned or reacted to. A new kind of ordinary message has to be added
    // there to allow these.
    const bool service = !ordinary.contains(contentType);
    const bool sent = isSent(*m);
    const bool outgoing = m->value("is_outgoing", false);
    const std::string t = typeOf((*chat)["type"]);
    const bool isPrivate = t == "chatTypePrivate" || t == "chatTypeSecret";
    const bool channel = kit.isChannel(*chat);
    if (type == "getMessageAvailableReactions") {
      Json top = Json::array();
      const Json available = (*chat)["available_reactions"];
      // Messages still on their way and service messages offer no reactions, so the list stays
      // empty for them. The same holds when the chat's setting is missing.
      if (sent && !service && typeOf(available) == "chatAvailableReactionsAll") {
        for (const char* emoji : {"👍", "❤", "🔥", "🥰", "👏", "😁", "🤔", "🤯", "😱", "🎉", "🙏", "👌"}) {
          top.push_back({{"@type", "availableReaction"},
                         {"type", {{"@type", "reactionTypeEmoji"}, {"emoji", emoji}}},
                         {"needs_premium", false}});
        }
      } else if (sent && !service && typeOf(available) == "chatAvailableReactionsSome") {
        for (const auto& reaction : available.value("reactions", Json::array())) {
          top.push_back({{"@type", "availableReaction"}, {"type", reaction}, {"needs_premium", false}});
        }
      }
      return Outcome::of(Json{{"@type", "availableReactions"},
                              {"top_reactions", top},
                              {"recent_reactions", Json::array()},
                              {"popular_reactions", Json::array()},
                              {"allow_custom_emoji", false},
                              {"are_tags", false},
                              {"unavailability_reason", nullptr}});
    }
    const bool protectedContent = (*chat).value("has_protected_content", false);
    const bool saved = chatId == myId;
    const bool mayDelete = kit.may(*chat, "can_delete_messages", nullptr);
    // Agrees with the edit requests in its main conditions, but asks for the time limit without
    // the extra five minutes. In that last span an edit already begun still succeeds, though a new
    // one is no longer offered.
    const bool editable = sent && !service && contentType != "messagePoll" && contentType != "messageSticker" &&
                          contentType != "messageLocation" && contentType != "messageContact" &&
                          (outgoing || saved || (channel && kit.may(*chat, "can_edit_messages", nullptr))) &&
                          !kit.pastEditLimit(chatId, *chat, *m, false);
    // Uses the same check as sending does, so a reply is offered only where the message would also
    // be accepted.
    const bool writable = !writeRefusal(*chat, supergroups, basicGroups).has_value();
    const bool pinnable = sent && !service && kit.may(*chat, "can_pin_messages", "can_pin_messages");
    const bool supergroupChat = t == "chatTypeSupergroup";
    // Deleting for everyone depends on the chat: in a private one any sent message qualifies,
    // except in Saved Messages; in groups one's own messages or the right to delete are needed,
    // and in channels the right alone. Deleting only for oneself exists in private chats and basic
    // groups.
    return Outcome::of(Json{{"@type", "messageProperties"},
                            {"can_add_offer", false},
                            {"can_add_tasks", false},
                            {"can_be_approved", false},
                            {"can_be_copied", !protectedContent && !service},
                            {"can_be_copied_to_secret_chat", !protectedContent && !service},
                            {"can_be_declined", false},
                            {"can_be_deleted_only_for_self", !supergroupChat && t != "chatTypeSecret"},
                            {"can_be_deleted_for_all_users",
                             sent && (isPrivate ? !saved : (outgoing && !channel) || mayDelete)},
                            {"can_be_edited", editable},
                            {"can_be_forwarded", sent && !protectedContent && !service},
                            {"can_be_paid", false},
                            {"can_be_pinned", pinnable},
                            {"can_be_replied", sent && writable},
                            {"can_be_replied_in_another_chat", sent && !protectedContent && !service},
                            {"can_be_saved", !protectedContent},
                            {"can_be_shared_in_story", sent && channel && !protectedContent},
                            {"can_delete_reactions", false},
                            {"can_edit_media", editable && (contentType == "messagePhoto" || contentType == "messageVideo" ||
                                                            contentType == "messageDocument" || contentType == "messageAudio" ||
                                                            contentType == "messageAnimation")},
                            {"can_edit_scheduling_state", outgoing && scheduled(*m)},
                            {"can_edit_suggested_post_info", false},
                            {"can_get_author", false},
                            {"can_get_embedding_code", sent && channel},
                            {"can_get_link", sent && supergroupChat},
                            {"can_get_media_timestamp_links", sent && supergroupChat &&
                                                                  (contentType == "messageVideo" || contentType == "messageAudio")},
                            {"can_get_message_thread", false},
                            {"can_get_poll_vote_statistics", false},
                            {"can_get_read_date", false},
                            {"can_get_statistics", false},
                            {"can_get_video_advertisements", false},
                            {"can_get_viewers", false},
                            {"can_mark_tasks_as_done", false},
                            {"can_recognize_speech", false},
                            {"can_report_chat", !isPrivate && !outgoing && sent},
                            {"can_report_reactions", false},
                            {"can_report_supergroup_spam", supergroupChat && !channel && !outgoing && mayDelete},
                            {"can_set_fact_check", false},
                            {"custom_emoji_ids", Json::array()},
                            {"has_protected_content_by_current_user", false},
                            {"has_protected_content_by_other_user", protectedContent},
                            {"need_show_statistics", false}});
  }

  // ---- What the account has none of, as TDLib answers for such an account, unless a fixture
  // or a rule gives more.
  if (auto out = previousOrRules()) return std::move(*out);
  if (type == "canSendMessageToUser") {
    const std::int64_t userId = int64Of(r.value("user_id", Json(0)));
    if (!users.contains(userId)) return Outcome::of(si::error(400, "User not found"));
    const Json& user = users[userId];
    // The order of the tests decides when several apply: a deleted account comes before paid
    // messages, and these before the restriction on new chats. That restriction does not concern
    // contacts.
    if (typeOf(user["type"]) == "userTypeDeleted") return Outcome::of(Json{{"@type", "canSendMessageToUserResultUserIsDeleted"}});
    if (user.value("paid_message_star_count", 0) > 0) {
      return Outcome::of(Json{{"@type", "canSendMessageToUserResultUserHasPaidMessages"},
                              {"outgoing_paid_message_star_count", user.value("paid_message_star_count", 0)}});
    }
    if (user.value("restricts_new_chats", false) && !user.value("is_contact", false)) {
      return Outcome::of(Json{{"@type", "canSendMessageToUserResultUserRestrictsNewChats"}});
    }
    return Outcome::of(Json{{"@type", "canSendMessageToUserResultOk"}});
  }
  if (type == "getChatMessageCount") {
    if (!kit.chat(chatId)) return Outcome::of(si::error(400, "Chat not found"));
    int count = 0;
    for (const auto& [id, m] : kit.messages(chatId)) {
      // Counts what a search with the same filter would find: sent messages that are not
      // scheduled. A request without a filter counts them all.
      if (isSent(m) && !scheduled(m) && passes(m, r.value("filter", Json()))) ++count;
    }
    return Outcome::of(Json{{"@type", "count"}, {"count", count}});
  }
  if (type == "getGreetingStickers" || type == "getCustomEmojiStickers") {
    return Outcome::of(Json{{"@type", "stickers"}, {"stickers", Json::array()}});
  }
  if (type == "loadQuickReplyShortcuts" || type == "sendMessageViewMetrics") return Outcome::of(si::ok());
  if (type == "getChatSponsoredMessages") {
    if (!kit.chat(chatId)) return Outcome::of(si::error(400, "Chat not found"));
    return Outcome::of(Json{{"@type", "sponsoredMessages"}, {"messages", Json::array()}, {"messages_between", 0}});
  }
  if (type == "getStickerOutline") return Outcome::of(Json{{"@type", "outline"}, {"paths", Json::array()}});
  if (type == "getPaidMessageRevenue") return Outcome::of(Json{{"@type", "starCount"}, {"star_count", 0}});
  if (type == "getUserProfileAudios") {
    return Outcome::of(Json{{"@type", "audios"}, {"total_count", 0}, {"audios", Json::array()}});
  }
  // The same empty amount serves both Stars answers below.
  const Json noStars{{"@type", "starAmount"}, {"star_count", 0}, {"nanostar_count", 0}};
  if (type == "getStarTransactions") {
    return Outcome::of(Json{{"@type", "starTransactions"}, {"star_amount", noStars}, {"transactions", Json::array()}, {"next_offset", ""}});
  }
  if (type == "getStarSubscriptions") {
    return Outcome::of(Json{{"@type", "starSubscriptions"},
                            {"star_amount", noStars},
                            {"subscriptions", Json::array()},
                            {"required_star_count", 0},
                            {"next_offset", ""}});
  }
  if (type == "getStarPaymentOptions") return Outcome::of(Json{{"@type", "starPaymentOptions"}, {"options", Json::array()}});
  if (type == "getStarGiveawayPaymentOptions") {
    return Outcome::of(Json{{"@type", "starGiveawayPaymentOptions"}, {"options", Json::array()}});
  }
  if (type == "getGiftChatThemes") {
    return Outcome::of(Json{{"@type", "giftChatThemes"}, {"themes", Json::array()}, {"next_offset", ""}});
  }
  if (type == "getCurrencyExchangeRates") {
    // The rates TDLib lists for Stars and the common currencies, against the US dollar.
    Json rates = Json::array();
    for (const auto& [currency, rate] : std::vector<std::pair<const char*, double>>{
             {"USD", 1.0}, {"EUR", 0.92}, {"RUB", 92.5}, {"UZS", 12'650.0}, {"XTR", 0.013}}) {
      rates.push_back({{"@type", "currencyExchangeRate"}, {"currency", currency}, {"rate", rate}});
    }
    return Outcome::of(Json{{"@type", "currencyExchangeRates"}, {"rates", rates}});
  }
  if (type == "getInstalledBackgrounds") return Outcome::of(Json{{"@type", "backgrounds"}, {"backgrounds", Json::array()}});
  // Reached by a type that is in worldRequestTypes() but that neither a helper nor a branch here
  // answered. It is handed on like a type the world does not know.
  return Outcome::handOn();
}

}  // namespace norvel::world
