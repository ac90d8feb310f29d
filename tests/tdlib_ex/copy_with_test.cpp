/*
 * Checks the copyWith functions, which build a new object from an existing one with some fields
 * replaced. Most tests decode a generated sample, copy it and compare the JSON forms of both, so a
 * field altered by mistake shows up as well as one that was not set. An option left out and a null
 * object pointer both keep the source's value, while false, 0, an empty string and an empty list
 * are real values that replace it. Some tests first assert what the sample holds, because a
 * replacement proves something only where the old value differs.
 */
#include "decode_support.h"
#include "sample_json.h"
#include "tdlib_ex/extensions/extensions.h"
#include "tdlib_ex/runtime/object_runtime.h"

#include <gtest/gtest.h>

namespace td_api {
namespace {

// Builds the JSON sample of T from its class info, decodes it and casts it to T. The objects are
// const, so a test can change a value only by making a copy.
template <class T>
std::shared_ptr<const T> sample(int salt = 0) {
  auto object = std::dynamic_pointer_cast<const T>(rt::decodeAny(testing::sampleOf(T::staticClassInfo(), salt)));
  EXPECT_TRUE(object);
  return object;
}

// The JSON form of `copy` must be that of `source` with exactly `changed` replaced.
void expectOnlyChanged(const TdObject& source, const TdObject& copy, const Json& changed) {
  // Starts from the whole source, so fields not named in `changed` are compared too and must be
  // the same in the copy.
  Json expected = source.toJson();
  for (const auto& [key, value] : changed.items()) {
    // Assigning to an absent key would add it to the expected map, so a misspelt key is caught
    // here by name.
    ASSERT_TRUE(expected.contains(key)) << key;
    expected[key] = value;
  }
  EXPECT_EQ(copy.toJson(), expected);
}

TEST(MessageCopy, KeepsWhatIsNotGiven) {
  const auto source = sample<Message>();
  const auto same = MessageExtensions::copyWith(*source);
  // Even with nothing to change the result is a new object, equal to the source but at another
  // address.
  EXPECT_NE(same.get(), source.get());
  EXPECT_TRUE(same->equals(*source));
  EXPECT_EQ(same->hashCode(), source->hashCode());
  // Nested values are shared, not duplicated.
  EXPECT_EQ(same->content.get(), source->content.get());
  // None for an object keeps the source's.
  EXPECT_TRUE(MessageExtensions::copyWith(*source, {.content = nullptr})->equals(*source));
}

TEST(MessageCopy, SetsEachGivenField) {
  const auto source = sample<Message>();
  // The sample must start unpinned; if it were pinned already, a copy that ignored the option
  // would pass the next check.
  ASSERT_FALSE(source->isPinned);
  const auto content = std::make_shared<const MessageChatChangeTitle>("new");
  const auto pinned = MessageExtensions::copyWith(*source, {.isPinned = true});
  expectOnlyChanged(*source, *pinned, {{"is_pinned", true}});
  // False counts as given: the pinned copy goes from true to false here, while the empty options
  // on the next line leave it true.
  expectOnlyChanged(*pinned, *MessageExtensions::copyWith(*pinned, {.isPinned = false}), {{"is_pinned", false}});
  EXPECT_TRUE(MessageExtensions::copyWith(*pinned, {})->isPinned);
  // Zero is a given value as well and has to reach the copy's edit_date.
  expectOnlyChanged(*source, *MessageExtensions::copyWith(*source, {.editDate = 0}), {{"edit_date", 0}});
  expectOnlyChanged(*source, *MessageExtensions::copyWith(*source, {.content = content}),
                    {{"content", content->toJson()}});
  EXPECT_FALSE(source->isPinned);
}

TEST(UserCopy, ReplacesTheStatusOnly) {
  const auto source = sample<User>();
  const auto status = std::make_shared<const UserStatusOffline>(123);
  const auto copy = UserExtensions::copyWith(*source, status);
  expectOnlyChanged(*source, *copy, {{"status", status->toJson()}});
  // The same pointer shows that nested objects the copy does not replace are shared with the
  // source.
  EXPECT_EQ(copy->usernames.get(), source->usernames.get());
}

TEST(ChatCopy, SetsEveryGivenFieldAndKeepsTheRest) {
  const auto source = sample<Chat>();
  // The copy below sets the unread count to 0, which would prove nothing if the sample already
  // held 0.
  ASSERT_NE(source->unreadCount, 0);
  EXPECT_TRUE(ChatExtensions::copyWith(*source)->equals(*source));
  EXPECT_TRUE(ChatExtensions::copyWith(*source, {.permissions = nullptr, .videoChat = nullptr})->equals(*source));

  const auto permissions = std::make_shared<ChatPermissions>();
  const auto settings = std::make_shared<ChatNotificationSettings>();
  const auto videoChat = std::make_shared<const VideoChat>(9, true, nullptr);
  const auto folder = std::make_shared<const ChatListFolder>(4);
  // All options are set in one call, some to empty values: "", 0 and an empty positions list must
  // replace what the sample has. Neighbouring fields of one type get different numbers, 11 and 12
  // for the two read marks and 1, 2 and 3 for the mention, poll vote and reaction counts, so a
  // mix-up between them shows.
  const auto copy = ChatExtensions::copyWith(*source, {.chatLists = std::vector<ChatList::Ptr>{folder},
                                                       .clientData = "",
                                                       .hasScheduledMessages = true,
                                                       .isMarkedAsUnread = true,
                                                       .isTranslatable = true,
                                                       .lastReadInboxMessageId = 11,
                                                       .lastReadOutboxMessageId = 12,
                                                       .notificationSettings = settings,
                                                       .permissions = permissions,
                                                       .positions = std::vector<ChatPosition::Ptr>{},
                                                       .replyMarkupMessageId = 0,
                                                       .title = "T",
                                                       .unreadCount = 0,
                                                       .unreadMentionCount = 1,
                                                       .unreadPollVoteCount = 2,
                                                       .unreadReactionCount = 3,
                                                       .videoChat = videoChat,
                                                       .viewAsTopics = true});
  // The keys here are the JSON names of the options above; an option added there needs its entry
  // here, or the comparison fails.
  expectOnlyChanged(*source, *copy,
                    {{"chat_lists", Json::array({folder->toJson()})},
                     {"client_data", ""},
                     {"has_scheduled_messages", true},
                     {"is_marked_as_unread", true},
                     {"is_translatable", true},
                     {"last_read_inbox_message_id", 11},
                     {"last_read_outbox_message_id", 12},
                     {"notification_settings", settings->toJson()},
                     {"permissions", permissions->toJson()},
                     {"positions", Json::array()},
                     {"reply_markup_message_id", 0},
                     {"title", "T"},
                     {"unread_count", 0},
                     {"unread_mention_count", 1},
                     {"unread_poll_vote_count", 2},
                     {"unread_reaction_count", 3},
                     {"video_chat", videoChat->toJson()},
                     {"view_as_topics", true}});
}

TEST(SendOptionsCopy, StartsFromTheDefaults) {
  const MessageSendOptions defaults;
  EXPECT_TRUE(MessageSendOptionsExtensions::copyWith(defaults)->equals(defaults));
  // Options that were not given stay null in the JSON form instead of turning into false. The
  // effect id has a default of zero, and it is written as the text "0".
  const Json silent = MessageSendOptionsExtensions::copyWith(defaults, {.disableNotification = true})->toJson();
  EXPECT_EQ(silent["disable_notification"], true);
  EXPECT_TRUE(silent["scheduling_state"].is_null());
  EXPECT_TRUE(silent["protect_content"].is_null());
  EXPECT_TRUE(silent["allow_paid_broadcast"].is_null());
  EXPECT_EQ(silent["effect_id"], "0");

  const auto at = std::make_shared<const MessageSchedulingStateSendAtDate>(1700000000, 0);
  const auto scheduled = MessageSendOptionsExtensions::copyWith(defaults, {.schedulingState = at});
  expectOnlyChanged(defaults, *scheduled, {{"scheduling_state", at->toJson()}});
}

TEST(FixedCopies, SetTheirFieldsAndTheirFixedValues) {
  auto chatSettings = sample<ChatNotificationSettings>();
  // The copy has to turn this flag off, which can be seen only if the sample has it on.
  ASSERT_TRUE(chatSettings->useDefaultMuteFor);
  // One argument changes two fields: giving a mute time, here the largest 32-bit value, also sets
  // use_default_mute_for to false.
  expectOnlyChanged(*chatSettings, *ChatNotificationSettingsExtensions::copyWith(*chatSettings, 2147483647),
                    {{"mute_for", 2147483647}, {"use_default_mute_for", false}});

  auto scope = sample<ScopeNotificationSettings>();
  // The sound id is passed as a number but appears in the JSON form as text, so -5 is expected as
  // "-5".
  expectOnlyChanged(*scope, *ScopeNotificationSettingsExtensions::copyWith(*scope, -5), {{"sound_id", "-5"}});

  auto download = sample<AutoDownloadSettings>();
  ASSERT_TRUE(download->isAutoDownloadEnabled);
  const auto off = AutoDownloadSettingsExtensions::copyWith(*download);
  expectOnlyChanged(*download, *off, {{"is_auto_download_enabled", false}});
  // Copying an object that is already switched off gives an equal one: the call sets the flag to
  // false and does not toggle it.
  EXPECT_TRUE(AutoDownloadSettingsExtensions::copyWith(*off)->equals(*off));

  auto pack = sample<LanguagePackInfo>();
  expectOnlyChanged(*pack, *LanguagePackInfoExtensions::copyWith(*pack, "Mine", "Mine"),
                    {{"name", "Mine"}, {"native_name", "Mine"}});

  auto results = sample<InlineQueryResults>();
  ASSERT_FALSE(results->results.empty());
  // The source is const, so the list is copied before it grows. The copied elements are pointers
  // to the same results.
  std::vector<InlineQueryResult::Ptr> merged = results->results;
  // The first result is appended a second time. The size must grow by exactly one, so copyWith may
  // not drop duplicates.
  merged.push_back(results->results.front());
  const auto next = InlineQueryResultsExtensions::copyWith(*results, merged);
  EXPECT_EQ(next->results.size(), results->results.size() + 1);
  EXPECT_EQ(next->inlineQueryId, results->inlineQueryId);
  EXPECT_EQ(next->nextOffset, results->nextOffset);

  auto found = sample<FoundMessages>();
  // Here the braces stand for an empty list of messages and replace the old one, unlike the empty
  // options given to MessageExtensions, which keep everything.
  const auto joined = FoundMessagesExtensions::copyWith(*found, {});
  expectOnlyChanged(*found, *joined, {{"messages", Json::array()}});
}

}  // namespace
}  // namespace td_api
