// Chats, members, folders, message contents and message metadata: the properties that the
// account state, the chat history and the administration and folder screens rely on when
// they edit these objects through their JSON form.
#include "sample_json.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace td_api::chats_schema_test {
namespace {

TdObjectPtr decode(const Json& json) { return ConvertExtensions::toTdObject(json); }

template <class X>
std::shared_ptr<const X> decodeAs(const Json& json) {
  auto object = std::dynamic_pointer_cast<const X>(decode(json));
  EXPECT_TRUE(object) << json.dump();
  return object;
}

using testing::kindsOf;

// The written form of a sample of `cls`, every field set. Nothing when a required part has
// no kind to build it from.
std::optional<Json> sample(const rt::ClassInfo& cls) {
  try {
    return testing::sampleOf(cls);
  } catch (const std::logic_error&) {
    return std::nullopt;
  }
}

// Writing an object and reading the result gives an equal object with the same hash, and
// writing that gives the same map.
void expectRoundTrip(const TdObjectPtr& object) {
  ASSERT_TRUE(object);
  const Json written = object->toJson();
  const TdObjectPtr again = decode(written);
  ASSERT_TRUE(again) << written.dump();
  EXPECT_TRUE(*again == *object) << written.dump();
  EXPECT_EQ(again->hashCode(), object->hashCode());
  EXPECT_EQ(again->toJson(), written);
}

// The folder editor keys its preview by the JSON text of a folder and decodes that text to
// ask for the chat count: equal folders must give one text, and the text must decode to an
// equal folder.
TEST(ChatFolderJson, TextIsStableAcrossEncodeAndDecode) {
  const Json folder = Json::parse(R"({
    "@type": "chatFolder",
    "name": {"@type": "chatFolderName", "animate_custom_emoji": true,
             "text": {"@type": "formattedText", "text": "Work \u2728", "entities": [
               {"@type": "textEntity", "offset": 5, "length": 1,
                "type": {"@type": "textEntityTypeCustomEmoji",
                         "custom_emoji_id": "5368324170671202286"}}]}},
    "icon": {"@type": "chatFolderIcon", "name": "Work"},
    "color_id": -1,
    "is_shareable": true,
    "pinned_chat_ids": [-1001234567890, 777000],
    "included_chat_ids": [-1009876543210, "-1001111111111", 42],
    "excluded_chat_ids": [],
    "exclude_muted": true,
    "include_groups": true
  })");
  const auto decoded = decodeAs<ChatFolder>(folder);
  ASSERT_TRUE(decoded);
  const std::string text = decoded->toJson().dump();

  const auto fromText = decodeAs<ChatFolder>(Json::parse(text));
  ASSERT_TRUE(fromText);
  EXPECT_TRUE(*fromText == *decoded);
  EXPECT_EQ(fromText->hashCode(), decoded->hashCode());
  EXPECT_EQ(fromText->toJson().dump(), text);
  EXPECT_EQ(fromText->includedChatIds, (std::vector<std::int64_t>{-1009876543210, -1001111111111, 42}));

  // The same folder arriving with its keys in another order keys the same preview.
  Json reordered = Json::object();
  for (auto it = folder.rbegin(); it != folder.rend(); ++it) reordered[it.key()] = it.value();
  EXPECT_EQ(decodeAs<ChatFolder>(reordered)->toJson().dump(), text);
}

// The account state puts a new action bar (or null) under "action_bar" of a stored chat's
// JSON form and decodes the chat again.
TEST(ChatActionBarMerge, EveryBarKindReplacesTheChatsBar) {
  const auto chatJson = sample(Chat::staticClassInfo());
  ASSERT_TRUE(chatJson) << "no sample of chat";
  const auto chat = decodeAs<Chat>(*chatJson);
  ASSERT_TRUE(chat);

  std::vector<Json> bars{Json(nullptr)};
  for (const rt::ClassInfo* kind : kindsOf(ChatActionBar::staticClassInfo())) {
    auto bar = sample(*kind);
    ASSERT_TRUE(bar) << kind->typeName;
    bars.push_back(*bar);
  }
  bars.push_back(Json::parse(R"({"@type":"chatActionBarReportAddBlock","can_unarchive":true})"));

  for (const Json& bar : bars) {
    SCOPED_TRACE(bar.dump());
    Json merged = chat->toJson();
    merged["action_bar"] = bar.is_null() ? Json(nullptr) : decode(bar)->toJson();
    const auto updated = decodeAs<Chat>(merged);
    ASSERT_TRUE(updated);
    if (bar.is_null()) {
      EXPECT_EQ(updated->actionBar, nullptr);
    } else {
      ASSERT_TRUE(updated->actionBar);
      EXPECT_EQ(updated->actionBar->getConstructor(), bar["@type"].get<std::string>());
      EXPECT_TRUE(*updated->actionBar == *decode(bar));
    }
    EXPECT_EQ(updated->toJson(), merged);
    EXPECT_EQ(updated->title, chat->title);
    EXPECT_EQ(updated->positions.size(), chat->positions.size());
  }
}

// The chat history applies an interaction-info update by writing the new info under
// "interaction_info" of the message's JSON form and decoding the message again.
TEST(MessageInteractionInfoMerge, NewInfoReplacesTheMessagesInfo) {
  const auto messageJson = sample(Message::staticClassInfo());
  ASSERT_TRUE(messageJson) << "no sample of message";
  const auto message = decodeAs<Message>(*messageJson);
  ASSERT_TRUE(message);

  const Json info = Json::parse(R"({
    "@type": "messageInteractionInfo", "view_count": 1500, "forward_count": 12,
    "reply_info": {"@type": "messageReplyInfo", "reply_count": 3,
      "recent_replier_ids": [{"@type": "messageSenderUser", "user_id": 5000000001},
                             {"@type": "messageSenderChat", "chat_id": -1001234567890}],
      "last_read_inbox_message_id": 3145728, "last_read_outbox_message_id": 2097152,
      "last_message_id": 4194304},
    "reactions": {"@type": "messageReactions", "are_tags": false, "can_get_added_reactions": true,
      "reactions": [
        {"@type": "messageReaction", "type": {"@type": "reactionTypeEmoji", "emoji": "\ud83d\udc4d"},
         "total_count": 7, "is_chosen": true,
         "used_sender_id": {"@type": "messageSenderUser", "user_id": 5000000001},
         "recent_sender_ids": [{"@type": "messageSenderUser", "user_id": 5000000002}]},
        {"@type": "messageReaction",
         "type": {"@type": "reactionTypeCustomEmoji", "custom_emoji_id": "5368324170671202286"},
         "total_count": 2, "recent_sender_ids": []},
        {"@type": "messageReaction", "type": {"@type": "reactionTypePaid"}, "total_count": 50}],
      "paid_reactors": [
        {"@type": "paidReactor", "sender_id": {"@type": "messageSenderChat", "chat_id": -100555},
         "star_count": 40, "is_top": true},
        {"@type": "paidReactor", "star_count": 10, "is_anonymous": true}]}
  })");
  const auto decodedInfo = decodeAs<MessageInteractionInfo>(info);
  ASSERT_TRUE(decodedInfo);

  Json merged = message->toJson();
  merged["interaction_info"] = decodedInfo->toJson();
  const auto updated = decodeAs<Message>(merged);
  ASSERT_TRUE(updated);
  ASSERT_TRUE(updated->interactionInfo);
  EXPECT_TRUE(*updated->interactionInfo == *decodedInfo);
  EXPECT_EQ(updated->toJson(), merged);
  EXPECT_TRUE(*updated->content == *message->content);
  EXPECT_EQ(updated->mediaAlbumId, message->mediaAlbumId);

  // A later update with only a new view count replaces the whole info.
  merged["interaction_info"] = Json::parse(R"({"@type":"messageInteractionInfo","view_count":1501})");
  const auto later = decodeAs<Message>(merged);
  ASSERT_TRUE(later && later->interactionInfo);
  EXPECT_EQ(later->interactionInfo->viewCount, 1501);
  EXPECT_EQ(later->interactionInfo->replyInfo, nullptr);
  EXPECT_EQ(later->interactionInfo->reactions, nullptr);
  EXPECT_FALSE(*later == *updated);
}

// The administration screens write permissions and rights to JSON, set flags by key and
// decode the edited map again.
TEST(RightsEditedByKey, EveryFlagSurvivesTheEdit) {
  for (const rt::ClassInfo* cls : {&ChatPermissions::staticClassInfo(), &ChatAdministratorRights::staticClassInfo()}) {
    const TdObjectPtr none = decode(Json{{"@type", std::string(cls->typeName)}});
    ASSERT_TRUE(none);
    Json all = none->toJson();
    for (const rt::FieldInfo& field : cls->fields) {
      SCOPED_TRACE(std::string(cls->typeName) + "." + std::string(field.key));
      ASSERT_EQ(field.type->kind, rt::Kind::Bool);
      Json edited = none->toJson();
      edited[std::string(field.key)] = true;
      const TdObjectPtr granted = decode(edited);
      EXPECT_FALSE(*granted == *none);
      EXPECT_EQ(granted->toJson(), edited);
      expectRoundTrip(granted);

      edited[std::string(field.key)] = false;
      const TdObjectPtr revoked = decode(edited);
      EXPECT_TRUE(*revoked == *none);
      EXPECT_EQ(revoked->hashCode(), none->hashCode());
      all[std::string(field.key)] = true;
    }
    const TdObjectPtr everything = decode(all);
    EXPECT_EQ(everything->toJson(), all);
  }

  // Restricting a member: the permissions travel inside a restricted status.
  Json status = Json::parse(R"({"@type":"chatMemberStatusRestricted","is_member":true,
                                 "restricted_until_date":0,"permissions":{"@type":"chatPermissions"}})");
  status = decode(status)->toJson();
  status["permissions"]["can_send_basic_messages"] = true;
  status["permissions"]["can_react_to_messages"] = true;
  const auto restricted = decodeAs<ChatMemberStatusRestricted>(status);
  ASSERT_TRUE(restricted && restricted->permissions);
  EXPECT_TRUE(restricted->permissions->canSendBasicMessages);
  EXPECT_TRUE(restricted->permissions->canReactToMessages);
  EXPECT_FALSE(restricted->permissions->canSendPolls);
  EXPECT_EQ(restricted->toJson(), status);
}

// A message decodes with every kind of content, and comes back equal from its JSON form.
TEST(MessageContents, MessageDecodesWithEveryContentKind) {
  const auto messageJson = sample(Message::staticClassInfo());
  ASSERT_TRUE(messageJson) << "no sample of message";
  const auto kinds = kindsOf(MessageContent::staticClassInfo());
  EXPECT_EQ(kinds.size(), 107u);

  std::vector<std::string> unbuildable;
  for (const rt::ClassInfo* kind : kinds) {
    SCOPED_TRACE(std::string(kind->typeName));
    const auto content = sample(*kind);
    if (!content) {
      unbuildable.emplace_back(kind->typeName);
      continue;
    }
    Json json = *messageJson;
    json["content"] = *content;
    const auto message = decodeAs<Message>(json);
    ASSERT_TRUE(message);
    ASSERT_TRUE(message->content);
    EXPECT_EQ(message->content->getConstructor(), kind->typeName);
    EXPECT_EQ(message->toJson()["content"], decode(*content)->toJson());
    expectRoundTrip(message);
  }
  if (!unbuildable.empty()) {
    std::string names;
    for (const auto& name : unbuildable) names += " " + name;
    GTEST_SKIP() << "content kinds without a sample:" << names;
  }
}

}  // namespace
}  // namespace td_api::chats_schema_test
