#include "td_stand_in/td_json_builders.h"

#include <string>

namespace norvel::stand_in {

namespace {

// TDLib writes its int64 fields as strings, since a JSON reader that keeps numbers as doubles
// loses digits above 2^53.
std::string int64Text(std::int64_t value) { return std::to_string(value); }

Json typed(const char* type) { return Json{{"@type", type}}; }

}  // namespace

Json ok() { return typed("ok"); }

Json error(int code, std::string message) {
  return Json{{"@type", "error"}, {"code", code}, {"message", std::move(message)}};
}

Json optionValueString(std::string value) { return Json{{"@type", "optionValueString"}, {"value", std::move(value)}}; }
// Reads an id in either of TDLib's forms, so 42 and "42" both give 42. Null, a boolean, an object
// or an array gives 0, which callers treat as not set. Text that does not start with a number
// makes stoll throw, as does one out of range.
std::int64_t int64Of(const Json& value) {
  if (value.is_string()) return std::stoll(value.get<std::string>());
  return value.is_number() ? value.get<std::int64_t>() : 0;
}

// The value goes out as text, so 42 becomes "42"; int64Of turns it back into a number.
Json optionValueInteger(std::int64_t value) {
  return Json{{"@type", "optionValueInteger"}, {"value", int64Text(value)}};
}
Json optionValueBoolean(bool value) { return Json{{"@type", "optionValueBoolean"}, {"value", value}}; }

Json formattedText(std::string text, Json entities) {
  return Json{{"@type", "formattedText"}, {"text", std::move(text)}, {"entities", std::move(entities)}};
}

// The content that message() falls back on and that sponsoredMessage() uses. Both link preview
// fields are null, so the text carries no preview.
Json messageText(std::string text) {
  return Json{{"@type", "messageText"},
              {"text", formattedText(std::move(text))},
              {"link_preview", nullptr},
              {"link_preview_options", nullptr}};
}

Json messageSenderUser(std::int64_t userId) { return Json{{"@type", "messageSenderUser"}, {"user_id", userId}}; }
Json messageSenderChat(std::int64_t chatId) { return Json{{"@type", "messageSenderChat"}, {"chat_id", chatId}}; }

Json chatTypePrivate(std::int64_t userId) { return Json{{"@type", "chatTypePrivate"}, {"user_id", userId}}; }
Json chatTypeBasicGroup(std::int64_t id) { return Json{{"@type", "chatTypeBasicGroup"}, {"basic_group_id", id}}; }
// Channels use this type too, told apart by `isChannel`. The id is the supergroup's own: chat()
// does not derive the chat id from it or check one against the other, so a test picks both.
Json chatTypeSupergroup(std::int64_t id, bool isChannel) {
  return Json{{"@type", "chatTypeSupergroup"}, {"supergroup_id", id}, {"is_channel", isChannel}};
}
Json chatListMain() { return typed("chatListMain"); }
Json chatListArchive() { return typed("chatListArchive"); }
Json chatListFolder(std::int32_t folderId) { return Json{{"@type", "chatListFolder"}, {"chat_folder_id", folderId}}; }

// The order is an int64 and so goes out as text. In TDLib a greater order stands higher in the
// list, and an order of 0 sent in an update takes the chat off it.
Json chatPosition(Json list, std::int64_t order, bool isPinned) {
  return Json{{"@type", "chatPosition"},
              {"list", std::move(list)},
              {"order", int64Text(order)},
              {"is_pinned", isPinned},
              {"source", nullptr}};
}

// Only what UserSpec names can vary; a test that needs another field sets it on the returned
// object.
Json user(const UserSpec& s) {
  Json usernames = nullptr;
  // Without a username the whole object stays null instead of holding empty lists. With one, the
  // name is both the single active username and the editable one.
  if (!s.username.empty()) {
    usernames = Json{{"@type", "usernames"},
                     {"active_usernames", Json::array({s.username})},
                     {"disabled_usernames", Json::array()},
                     {"editable_username", s.username},
                     {"collectible_usernames", Json::array()}};
  }
  // Both times are constants, so the same spec gives the same user whatever the wall clock says.
  Json status = s.online ? Json{{"@type", "userStatusOnline"}, {"expires", 1'700'000'300}}
                         : Json{{"@type", "userStatusOffline"}, {"was_online", 1'699'999'000}};
  // Only the bot type has fields of its own; a regular user's type is just its name.
  Json type = s.isBot ? Json{{"@type", "userTypeBot"},
                             {"can_be_edited", false},
                             {"can_join_groups", true},
                             {"can_read_all_group_messages", false},
                             {"has_main_web_app", false},
                             {"is_inline", false},
                             {"inline_query_placeholder", ""},
                             {"need_location", false},
                             {"can_connect_to_business", false},
                             {"can_be_added_to_attachment_menu", false},
                             {"active_user_count", 0}}
                      : typed("userTypeRegular");
  // The accent color comes from the id, so it is stable for a user and differs between neighbors:
  // id 10 gives 3 and id 11 gives 4. A contact is also marked as mutual, since the spec has one
  // flag for both.
  return Json{{"@type", "user"},
              {"id", s.id},
              {"first_name", s.firstName},
              {"last_name", s.lastName},
              {"usernames", usernames},
              {"phone_number", s.phoneNumber},
              {"status", status},
              {"profile_photo", nullptr},
              {"accent_color_id", static_cast<int>(s.id % 7)},
              {"background_custom_emoji_id", "0"},
              {"profile_accent_color_id", -1},
              {"profile_background_custom_emoji_id", "0"},
              {"emoji_status", nullptr},
              {"is_contact", s.isContact},
              {"is_mutual_contact", s.isContact},
              {"is_close_friend", false},
              {"verification_status", nullptr},
              {"is_premium", s.isPremium},
              {"is_support", false},
              {"restriction_info", nullptr},
              {"active_story_state", nullptr},
              {"restricts_new_chats", false},
              {"paid_message_star_count", 0},
              {"have_access", true},
              {"type", type},
              {"language_code", s.languageCode},
              {"added_to_attachment_menu", false}};
}

// A `muteFor` of 0 means that the chat follows the default of its scope. Another value turns that
// off, so 3600 gives use_default_mute_for false and mute_for 3600. The other settings keep their
// use_default flags on, so the values beside them do not count.
Json chatNotificationSettings(std::int32_t muteFor) {
  return {{"@type", "chatNotificationSettings"},
          {"use_default_mute_for", muteFor == 0},
          {"mute_for", muteFor},
          {"use_default_sound", true},
          {"sound_id", "0"},
          {"use_default_show_preview", true},
          {"show_preview", true},
          {"use_default_mute_stories", true},
          {"mute_stories", false},
          {"use_default_story_sound", true},
          {"story_sound_id", "0"},
          {"use_default_show_story_poster", true},
          {"show_story_poster", true},
          {"use_default_disable_pinned_message_notifications", true},
          {"disable_pinned_message_notifications", false},
          {"use_default_disable_mention_notifications", true},
          {"disable_mention_notifications", false}};
}

// Takes the spec by value so that its JSON parts can be moved into the result instead of copied.
Json chat(ChatSpec s) {
  // Json::array() keeps these as [] when nothing is added; a default Json would stay null.
  Json positions = Json::array();
  Json chatLists = Json::array();
  // An order of 0 leaves the chat outside every list, and loadChats of a scripted account then
  // passes it over. Otherwise the position and chat_lists name the main list together, so the two
  // agree; other lists have to be added to the result.
  if (s.order != 0) {
    positions.push_back(chatPosition(chatListMain(), s.order, s.isPinned));
    chatLists.push_back(chatListMain());
  }
  Json permissions = {
      {"@type", "chatPermissions"},      {"can_send_basic_messages", true}, {"can_send_audios", true},
      {"can_send_documents", true},      {"can_send_photos", true},         {"can_send_videos", true},
      {"can_send_video_notes", true},    {"can_send_voice_notes", true},    {"can_send_polls", true},
      {"can_send_other_messages", true}, {"can_add_link_previews", true},   {"can_change_info", false},
      {"can_invite_users", true},        {"can_pin_messages", false},       {"can_create_topics", false}};
  Json notifications = chatNotificationSettings(s.muteFor);
  Json reactions = {{"@type", "chatAvailableReactionsAll"}, {"max_reaction_count", 11}};
  Json videoChat = {
      {"@type", "videoChat"}, {"group_call_id", 0}, {"has_participants", false}, {"default_participant_id", nullptr}};
  // Must be read before s.type is moved from below. The type has to be an object, since value()
  // throws on null.
  const bool isPrivate = s.type.value("@type", "") == "chatTypePrivate";
  // The accent color takes the id without its sign, because % keeps the sign in C++ and group ids
  // are negative: -1003 gives 1003 % 7 = 2, not -2. Private chats can be deleted for everyone but
  // not reported, and the others the reverse.
  return Json{{"@type", "chat"},
              {"id", s.id},
              {"type", std::move(s.type)},
              {"title", std::move(s.title)},
              {"photo", nullptr},
              {"accent_color_id", static_cast<int>((s.id < 0 ? -s.id : s.id) % 7)},
              {"background_custom_emoji_id", "0"},
              {"profile_accent_color_id", -1},
              {"profile_background_custom_emoji_id", "0"},
              {"permissions", std::move(permissions)},
              {"last_message", std::move(s.lastMessage)},
              {"positions", std::move(positions)},
              {"chat_lists", std::move(chatLists)},
              {"message_sender_id", nullptr},
              {"block_list", nullptr},
              {"has_protected_content", false},
              {"is_translatable", false},
              {"is_marked_as_unread", false},
              {"view_as_topics", false},
              {"has_scheduled_messages", false},
              {"can_be_deleted_only_for_self", true},
              {"can_be_deleted_for_all_users", isPrivate},
              {"can_be_reported", !isPrivate},
              {"default_disable_notification", false},
              {"unread_count", s.unreadCount},
              {"last_read_inbox_message_id", s.lastReadInboxMessageId},
              {"last_read_outbox_message_id", s.lastReadOutboxMessageId},
              {"unread_mention_count", s.unreadMentionCount},
              {"unread_reaction_count", 0},
              {"notification_settings", std::move(notifications)},
              {"available_reactions", std::move(reactions)},
              {"message_auto_delete_time", 0},
              {"emoji_status", nullptr},
              {"background", nullptr},
              {"theme", nullptr},
              {"action_bar", nullptr},
              {"business_bot_manage_bar", nullptr},
              {"video_chat", std::move(videoChat)},
              {"pending_join_requests", nullptr},
              {"reply_markup_message_id", 0},
              {"draft_message", nullptr},
              {"client_data", s.clientData}};
}

// A sender chat wins over a sender user, so the user id counts only while senderChatId is 0.
Json message(MessageSpec s) {
  Json sender = s.senderChatId != 0 ? messageSenderChat(s.senderChatId) : messageSenderUser(s.senderUserId);
  Json replyTo = nullptr;
  // A reply always points into the message's own chat. With a replyToMessageId of 0, reply_to
  // stays null.
  if (s.replyToMessageId != 0) {
    replyTo = Json{{"@type", "messageReplyToMessage"},
                   {"chat_id", s.chatId},
                   {"message_id", s.replyToMessageId},
                   {"quote", nullptr},
                   {"checklist_task_id", 0},
                   {"origin", nullptr},
                   {"origin_send_date", 0},
                   {"content", nullptr}};
  }
  // `text` is used only when `content` is null; a spec with both sends the content and drops the
  // text. The album id is an int64 and goes out as text, so a message without an album has "0".
  // topic_id is null, so thread and topic histories list the message only after a test sets it.
  return Json{{"@type", "message"},
              {"id", s.id},
              {"sender_id", std::move(sender)},
              {"chat_id", s.chatId},
              {"sending_state", std::move(s.sendingState)},
              {"scheduling_state", nullptr},
              {"is_outgoing", s.isOutgoing},
              {"is_pinned", s.isPinned},
              {"is_from_offline", false},
              {"can_be_saved", true},
              {"has_timestamped_media", true},
              {"is_channel_post", s.isChannelPost},
              {"contains_unread_mention", false},
              {"date", s.date},
              {"edit_date", s.editDate},
              {"forward_info", nullptr},
              {"import_info", nullptr},
              {"interaction_info", nullptr},
              {"unread_reactions", Json::array()},
              {"fact_check", nullptr},
              {"suggested_post_info", nullptr},
              {"reply_to", std::move(replyTo)},
              {"topic_id", nullptr},
              {"self_destruct_type", nullptr},
              {"self_destruct_in", 0.0},
              {"auto_delete_in", 0.0},
              {"via_bot_user_id", 0},
              {"sender_business_bot_user_id", 0},
              {"sender_boost_count", 0},
              {"paid_message_star_count", 0},
              {"author_signature", ""},
              {"media_album_id", int64Text(s.mediaAlbumId)},
              {"effect_id", "0"},
              {"restriction_info", nullptr},
              {"content", s.content.is_null() ? messageText(s.text) : std::move(s.content)},
              {"reply_markup", nullptr}};
}

// A negative count stands for the size of the list: three messages and -1 give a total_count of 3.
// A count of 0 or more is sent as given, so a page of 3 can report 50 messages in all.
Json messages(const std::vector<Json>& list, std::int32_t totalCount) {
  return Json{{"@type", "messages"},
              {"total_count", totalCount < 0 ? static_cast<std::int32_t>(list.size()) : totalCount},
              {"messages", Json(list)}};
}

// A local path only makes the file deletable. It does not make the download complete:
// `downloadCompleted` and `downloadedSize` are taken from the spec as they are, so a test has to
// set them to match.
Json file(const FileSpec& s) {
  const bool onDisk = !s.localPath.empty();
  // The download offset is 0, so the downloaded part is one piece from the start and the prefix
  // has the same size. Empty remote ids are derived from the file id, as "remote-7" and "unique-7"
  // for 7, which keeps files of different ids apart.
  return Json{{"@type", "file"},
              {"id", s.id},
              {"size", s.size},
              {"expected_size", s.size},
              {"local",
               {{"@type", "localFile"},
                {"path", s.localPath},
                {"can_be_downloaded", true},
                {"can_be_deleted", onDisk},
                {"is_downloading_active", s.downloadingActive},
                {"is_downloading_completed", s.downloadCompleted},
                {"download_offset", 0},
                {"downloaded_prefix_size", s.downloadedSize},
                {"downloaded_size", s.downloadedSize}}},
              {"remote",
               {{"@type", "remoteFile"},
                {"id", s.remoteId.empty() ? "remote-" + std::to_string(s.id) : s.remoteId},
                {"unique_id", s.uniqueId.empty() ? "unique-" + std::to_string(s.id) : s.uniqueId},
                {"is_uploading_active", false},
                {"is_uploading_completed", true},
                {"uploaded_size", s.size}}}};
}

// Sends the state with nothing but its type, which suits states without fields; one with fields
// needs them added to authorization_state.
Json updateAuthorizationState(const std::string& stateType) {
  return Json{{"@type", "updateAuthorizationState"}, {"authorization_state", {{"@type", stateType}}}};
}
// `value` is a whole optionValue object from one of the builders above, not a bare number or
// string.
Json updateOption(const std::string& name, Json value) {
  return Json{{"@type", "updateOption"}, {"name", name}, {"value", std::move(value)}};
}
Json updateUser(Json user) { return Json{{"@type", "updateUser"}, {"user", std::move(user)}}; }
Json updateNewChat(Json chat) { return Json{{"@type", "updateNewChat"}, {"chat", std::move(chat)}}; }
// Carries a single position and so concerns only the list named in it; `position` comes from
// chatPosition().
Json updateChatPosition(std::int64_t chatId, Json position) {
  return Json{{"@type", "updateChatPosition"}, {"chat_id", chatId}, {"position", std::move(position)}};
}
// `positions` is an array of chatPosition() objects, sent along because a new last message usually
// moves the chat within its lists.
Json updateChatLastMessage(std::int64_t chatId, Json lastMessage, Json positions) {
  return Json{{"@type", "updateChatLastMessage"},
              {"chat_id", chatId},
              {"last_message", std::move(lastMessage)},
              {"positions", std::move(positions)}};
}
Json updateNewMessage(Json message) { return Json{{"@type", "updateNewMessage"}, {"message", std::move(message)}}; }
// In TDLib, `fromCache` means that the messages were only unloaded from memory and still exist, so
// a test of real deletion passes false there and true for `isPermanent`.
Json updateDeleteMessages(std::int64_t chatId, std::vector<std::int64_t> ids, bool isPermanent, bool fromCache) {
  return Json{{"@type", "updateDeleteMessages"},
              {"chat_id", chatId},
              {"message_ids", Json(ids)},
              {"is_permanent", isPermanent},
              {"from_cache", fromCache}};
}
Json updateFile(Json file) { return Json{{"@type", "updateFile"}, {"file", std::move(file)}}; }
// As with the authorization state, only the type name is sent, such as "connectionStateReady".
Json updateConnectionState(const std::string& stateType) {
  return Json{{"@type", "updateConnectionState"}, {"state", {{"@type", stateType}}}};
}
// The unread count is sent as given and not worked out from `lastRead`, so the caller keeps the
// two consistent.
Json updateChatReadInbox(std::int64_t chatId, std::int64_t lastRead, std::int32_t unreadCount) {
  return Json{{"@type", "updateChatReadInbox"},
              {"chat_id", chatId},
              {"last_read_inbox_message_id", lastRead},
              {"unread_count", unreadCount}};
}

}  // namespace norvel::stand_in
