#pragma once

// Realistic TDLib JSON for scripting the stand-in: objects with every key TDLib writes,
// int64 values as decimal text, "@type" first as TDLib sends it. Fill the field structs with
// designated initializers and leave the rest at their defaults:
//   user({.id = 7, .firstName = "Ann", .username = "ann"})
//   chat({.id = 7, .type = chatTypePrivate(7), .title = "Ann", .order = 100})
//   message({.id = 1 << 20, .chatId = 7, .senderUserId = 7, .text = "hi"})

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvel::stand_in {

using Json = nlohmann::ordered_json;

// An integer field as TDLib writes it: decimal text for 64-bit values, a number otherwise; 0 for
// anything else.
std::int64_t int64Of(const Json& value);

Json ok();
Json error(int code, std::string message);
Json optionValueString(std::string value);
Json optionValueInteger(std::int64_t value);
Json optionValueBoolean(bool value);

Json formattedText(std::string text, Json entities = Json::array());
Json messageText(std::string text);
Json messageSenderUser(std::int64_t userId);
Json messageSenderChat(std::int64_t chatId);

Json chatTypePrivate(std::int64_t userId);
Json chatTypeBasicGroup(std::int64_t basicGroupId);
Json chatTypeSupergroup(std::int64_t supergroupId, bool isChannel);
Json chatListMain();
Json chatListArchive();
Json chatListFolder(std::int32_t folderId);
Json chatPosition(Json list, std::int64_t order, bool isPinned = false);

struct UserSpec {
  std::int64_t id = 0;
  std::string firstName;
  std::string lastName;
  std::string username;  // empty: no usernames object
  std::string phoneNumber;
  bool isContact = false;
  bool isBot = false;
  bool online = false;
  bool isPremium = false;
  std::string languageCode = "en";
};
Json user(const UserSpec& fields);

struct ChatSpec {
  std::int64_t id = 0;
  Json type;  // chatTypePrivate(...) and friends; required
  std::string title;
  std::int64_t order = 0;  // position in the main list; 0: not in a list
  bool isPinned = false;
  Json lastMessage;  // null or a message()
  std::int32_t unreadCount = 0;
  std::int64_t lastReadInboxMessageId = 0;
  std::int64_t lastReadOutboxMessageId = 0;
  std::int32_t unreadMentionCount = 0;
  std::int32_t muteFor = 0;
  std::string clientData;
};
Json chat(ChatSpec fields);
// A chat's or a topic's chatNotificationSettings: the defaults, muted for `muteFor` seconds.
Json chatNotificationSettings(std::int32_t muteFor);

struct MessageSpec {
  std::int64_t id = 0;
  std::int64_t chatId = 0;
  std::int64_t senderUserId = 0;  // used unless senderChatId is set
  std::int64_t senderChatId = 0;
  std::int32_t date = 1'700'000'000;
  std::int32_t editDate = 0;
  bool isOutgoing = false;
  bool isPinned = false;
  bool isChannelPost = false;
  std::string text;  // a messageText content unless `content` is given
  Json content;
  std::int64_t replyToMessageId = 0;
  std::int64_t mediaAlbumId = 0;
  Json sendingState;  // null, or {"@type":"messageSendingStatePending", ...}
};
Json message(MessageSpec fields);
Json messages(const std::vector<Json>& list, std::int32_t totalCount = -1);

struct FileSpec {
  std::int32_t id = 0;
  std::int64_t size = 0;
  std::string localPath;  // set: the file is (partly) on disk
  std::int64_t downloadedSize = 0;
  bool downloadingActive = false;
  bool downloadCompleted = false;
  std::string remoteId;
  std::string uniqueId;
};
Json file(const FileSpec& fields);

Json updateAuthorizationState(const std::string& stateType);
Json updateOption(const std::string& name, Json value);
Json updateUser(Json user);
Json updateNewChat(Json chat);
Json updateChatPosition(std::int64_t chatId, Json position);
Json updateChatLastMessage(std::int64_t chatId, Json lastMessage, Json positions = Json::array());
Json updateNewMessage(Json message);
Json updateDeleteMessages(std::int64_t chatId, std::vector<std::int64_t> messageIds, bool isPermanent = true,
                          bool fromCache = false);
Json updateFile(Json file);
Json updateConnectionState(const std::string& stateType);
Json updateChatReadInbox(std::int64_t chatId, std::int64_t lastReadInboxMessageId, std::int32_t unreadCount);

}  // namespace norvel::stand_in
