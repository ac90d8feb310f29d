// The behaviours that the core classes (messages, users, chats, files, formatted text) add
// to the general rules, and the decoding failures that pass up through them.
#include "decode_support.h"

#include <gtest/gtest.h>

namespace td_api {
namespace {

using testing::decodeBoth;

// These two objects are what a message cannot be decoded without; the other fields may be missing.
constexpr const char* kUserSender = R"({"@type":"messageSenderUser","user_id":7})";
constexpr const char* kTextContent = R"({"@type":"messageText","text":{"@type":"formattedText","text":"hi"}})";

// Takes extra as raw JSON members without a leading comma, such as "chat_instance":77, and adds
// the comma itself. An empty extra gives the smallest message that decodes.
std::string message(const std::string& extra) {
  return std::string(R"({"@type":"message","sender_id":)") + kUserSender + R"(,"content":)" + kTextContent +
         (extra.empty() ? "" : "," + extra) + "}";
}

// Gives null when decoding failed or gave another class. The failure is recorded here but does not
// stop the caller, so a test has to check the pointer before it reads fields.
Message::Ptr decodeMessage(const std::string& text) {
  testing::Decoded d = decodeBoth(text);
  EXPECT_FALSE(d.failed) << d.error;
  return std::dynamic_pointer_cast<const Message>(d.object);
}

// Covers both directions: missing keys become defaults in the object, and the written map names
// them again. Nullable fields are the exception among the scalars, since they stay without a value
// instead of becoming 0 or empty text.
TEST(MessageObject, MinimalMapReadsDefaultsAndWritesAllKeys) {
  auto m = decodeMessage(message(""));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id, 0);
  EXPECT_EQ(m->selfDestructIn, 0.0);
  EXPECT_FALSE(m->isPinned);
  EXPECT_EQ(m->senderTag, "");
  EXPECT_TRUE(m->unreadReactions.empty());
  EXPECT_EQ(m->replyMarkup, nullptr);
  EXPECT_FALSE(m->authorSignature.has_value());
  EXPECT_FALSE(m->ephemeralMessageId.has_value());
  EXPECT_FALSE(m->chatInstance.has_value());

  const Json written = m->toJson();
  // The count includes "@type". A field added to the class has to change this number too.
  ASSERT_EQ(written.size(), 46u);
  EXPECT_EQ(written.items().begin().key(), "id");
  // The keys keep the order in which they were written, so the last item is the one before end().
  EXPECT_EQ((--written.end()).key(), "@type");
  EXPECT_EQ(written["@type"], "message");
  EXPECT_TRUE(written["author_signature"].is_null());
  EXPECT_TRUE(written["ephemeral_message_id"].is_null());
  EXPECT_TRUE(written["chat_instance"].is_null());
  // Ids of the int64 kind are written as text even when they are 0, unlike id, which is a plain
  // integer.
  EXPECT_EQ(written["media_album_id"], "0");
  EXPECT_EQ(written["effect_id"], "0");
  // 0 and 0.0 compare as equal, so the kind of number is checked and not just the value.
  EXPECT_TRUE(written["self_destruct_in"].is_number_float());
}

TEST(MessageObject, NullableFieldsDifferFromTheirDefaults) {
  const auto absent = decodeMessage(message(""));
  // The present column holds raw JSON, so R"("")" is an empty JSON text and 0 a JSON number. They
  // are the values a field without a separate absent state would fall back to.
  const struct {
    const char* key;
    const char* present;
  } cases[] = {{"author_signature", R"("")"}, {"ephemeral_message_id", "0"}, {"chat_instance", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto present = decodeMessage(message(std::string("\"") + c.key + "\":" + c.present));
    ASSERT_TRUE(present && absent);
    EXPECT_FALSE(present->equals(*absent));
    // Checked from both sides, because a comparison that looks only at the values its own side
    // holds could pass one way and fail the other.
    EXPECT_FALSE(absent->equals(*present));
    // Written and read back, each keeps its state.
    const auto again = decodeMessage(present->toJson().dump());
    EXPECT_TRUE(again->equals(*present));
    // Equal objects must have equal hashes, or a hashed container would treat the copy that was
    // read back as a different message.
    EXPECT_EQ(again->hashCode(), present->hashCode());
  }
}

// This field follows neither of the usual integer rules. Unusable input does not fail the message,
// as it does for a plain integer, and does not become 0, as it does for an int64 id; it reads as
// absent.
TEST(MessageObject, ChatInstanceHasItsOwnRule) {
  const struct {
    const char* value;
    // Whole numbers are accepted both as JSON numbers and as text. Letters, a fraction, a boolean
    // and text too large for 64 bits all give no value.
    std::optional<std::int64_t> reads;
  } cases[] = {
      {"77", 77},
      {R"("77")", 77},
      {R"("-3")", -3},
      {R"("abc")", std::nullopt},
      {R"("null")", std::nullopt},
      {"null", std::nullopt},
      {"1.5", std::nullopt},
      {"true", std::nullopt},
      {R"("99999999999999999999")", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto m = decodeMessage(message(std::string(R"("chat_instance":)") + c.value));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->chatInstance, c.reads);
    const Json written = m->toJson()["chat_instance"];
    // Tests whether there is a value, not whether it is nonzero, so a case that reads as 0 would
    // take this branch as well.
    if (c.reads) {
      // The written form is text whichever form came in: the number 77 and the text "77" both come
      // out as "77".
      EXPECT_EQ(written, std::to_string(*c.reads));
    } else {
      EXPECT_TRUE(written.is_null());
    }
  }
}

// An unknown kind is treated by the field that holds it. In a required field it fails the message,
// because nothing could fill the field; in an optional one it reads as absent and the rest of the
// message survives.
TEST(MessageObject, RequiredAndOptionalFieldsOfUnknownKinds) {
  const struct {
    const char* what;
    std::string input;
    bool decodes;
  } cases[] = {
      {"unknown content kind",
       std::string(R"({"@type":"message","sender_id":)") + kUserSender + R"(,"content":{"@type":"messageNope"}})",
       false},
      {"content missing", std::string(R"({"@type":"message","sender_id":)") + kUserSender + "}", false},
      {"sender missing", std::string(R"({"@type":"message","content":)") + kTextContent + "}", false},
      {"sender of an unknown kind",
       std::string(R"({"@type":"message","sender_id":{"@type":"messageSenderNope"},"content":)") + kTextContent + "}",
       false},
      {"unknown reply markup kind", message(R"("reply_markup":{"@type":"replyMarkupNope"})"), true},
      {"unknown reply kind", message(R"("reply_to":{"@type":"messageReplyToNope"})"), true},
      {"unknown receiver kind", message(R"("receiver_id":{"@type":"nope"})"), true},
      {"undecodable unread reaction", message(R"("unread_reactions":[{"@type":"unreadReaction"}])"), false},
      {"null unread reaction", message(R"("unread_reactions":[null])"), false},
      // A failure inside an optional object is still a failure of the whole message.
      {"broken text inside a reply",
       message(
           R"("reply_to":{"@type":"messageReplyToMessage","quote":{"@type":"textQuote","text":{"@type":"formattedText","entities":[{"@type":"textEntity"}]}}})"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Decoded d = decodeBoth(c.input);
    // On a mismatch the decoder's own error text is printed, which tells an unexpected failure
    // from an unexpected success.
    EXPECT_EQ(!d.failed, c.decodes) << d.error;
    if (c.decodes) {
      ASSERT_TRUE(d.object);
      const Json written = d.object->toJson();
      for (const char* key : {"reply_markup", "reply_to", "receiver_id"}) {
        // Searching the raw input finds out which optional key the case is about, so the table
        // needs no column for it. The key must then be written as null, which shows that the
        // unknown object was dropped and not passed on.
        if (c.input.find(key) != std::string::npos) {
          EXPECT_TRUE(written[key].is_null());
        }
      }
    }
  }
}

TEST(MessageObject, ListsOfMessagesAndSenders) {
  // A missing list reads as an empty one, but a null inside a list is an error, because skipping
  // it would hide a malformed answer.
  testing::Decoded empty = decodeBoth(R"({"@type":"messages"})");
  auto messages = std::dynamic_pointer_cast<const Messages>(empty.object);
  ASSERT_TRUE(messages);
  EXPECT_EQ(messages->totalCount, 0);
  EXPECT_TRUE(messages->messages.empty());
  EXPECT_TRUE(decodeBoth(R"({"@type":"messages","messages":[null]})").failed);

  // The two senders are of different kinds, so the list has to choose a class per element and keep
  // the order: the chat stays at index 0.
  testing::Decoded senders = decodeBoth(
      R"({"@type":"messageSenders","total_count":2,"senders":[{"@type":"messageSenderChat","chat_id":-100},{"@type":"messageSenderUser","user_id":5}]})");
  auto list = std::dynamic_pointer_cast<const MessageSenders>(senders.object);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->senders.size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<const MessageSenderChat>(list->senders[0]));
  // The abstract name is no kind, and no newer TDLib's kind either: the answer is malformed.
  EXPECT_TRUE(decodeBoth(R"({"@type":"messageSenders","senders":[{"@type":"messageSender"}]})").failed);
  // A missing "@type" is malformed too. This differs from an unknown name, which could be a kind
  // that was added later.
  EXPECT_TRUE(decodeBoth(R"({"@type":"messageSenders","senders":[{"chat_id":1}]})").failed);
}

TEST(UserObject, MinimalUserAndItsParts) {
  testing::Decoded d =
      decodeBoth(R"({"@type":"user","id":3,"status":{"@type":"userStatusEmpty"},"type":{"@type":"userTypeRegular"}})");
  auto user = std::dynamic_pointer_cast<const User>(d.object);
  ASSERT_TRUE(user);
  const Json written = user->toJson();
  // Counts the written keys with "@type" included, although the input gave just four of them.
  EXPECT_EQ(written.size(), 28u);
  EXPECT_TRUE(written["usernames"].is_null());
  EXPECT_EQ(written["background_custom_emoji_id"], "0");
  EXPECT_EQ(written["profile_background_custom_emoji_id"], "0");
  // A kind without fields is decoded to its shared instance, so the addresses match and no new
  // object is made.
  EXPECT_EQ(user->type.get(), UserTypeRegular::instance().get());

  // Three separate ways to fail: a required status is missing, the type is named by its abstract
  // base, and a list of texts two levels down holds a null. The last shows that an error inside an
  // optional object reaches the user.
  for (
      const char* broken : {
          R"({"@type":"user","type":{"@type":"userTypeRegular"}})",
          R"({"@type":"user","status":{"@type":"userStatusEmpty"},"type":{"@type":"userType"}})",
          R"({"@type":"user","status":{"@type":"userStatusEmpty"},"type":{"@type":"userTypeRegular"},"usernames":{"@type":"usernames","active_usernames":[null]}})",
      }) {
    EXPECT_TRUE(decodeBoth(broken).failed) << broken;
  }
  // An unknown story state is only absent.
  testing::Decoded story = decodeBoth(
      R"({"@type":"user","status":{"@type":"userStatusEmpty"},"type":{"@type":"userTypeDeleted"},"active_story_state":{"@type":"activeStoryStateNope"}})");
  // The static cast below does no checking, so the test must stop here if nothing was decoded.
  ASSERT_TRUE(story.object);
  EXPECT_EQ(std::static_pointer_cast<const User>(story.object)->activeStoryState, nullptr);
}

TEST(UserObject, StatusesAndTypesCompareByKindAndValue) {
  // Both hold 5, so a comparison of the fields alone would call them equal; the class has to take
  // part.
  EXPECT_FALSE(UserStatusOnline(5).equals(UserStatusOffline(5)));
  EXPECT_FALSE(UserStatusOnline(5).equals(UserStatusOnline(6)));
  EXPECT_FALSE(UserTypeDeleted().equals(UserTypeRegular()));
  // An object built directly equals the shared instance, since equality goes by class and fields
  // and not by address.
  EXPECT_TRUE(UserTypeDeleted().equals(*UserTypeDeleted::instance()));
  EXPECT_EQ(UserTypeDeleted().hashCode(), UserTypeDeleted::instance()->hashCode());
}

TEST(ChatObject, MinimalChatAndItsFailures) {
  // The members that a chat must have, without braces, so that a case can append its own after a
  // comma and still fail only for what it adds.
  const std::string required =
      R"("type":{"@type":"chatTypePrivate","user_id":1},"permissions":{"@type":"chatPermissions"},)"
      R"("notification_settings":{"@type":"chatNotificationSettings"},)"
      R"("available_reactions":{"@type":"chatAvailableReactionsAll"},"video_chat":{"@type":"videoChat"})";
  testing::Decoded d = decodeBoth("{\"@type\":\"chat\"," + required + "}");
  auto chat = std::dynamic_pointer_cast<const Chat>(d.object);
  ASSERT_TRUE(chat) << d.error;
  EXPECT_EQ(chat->title, "");
  EXPECT_EQ(chat->clientData, "");
  EXPECT_TRUE(chat->positions.empty());
  EXPECT_EQ(chat->lastMessage, nullptr);

  // An optional field with an unknown kind reads as none, and a list drops such an element. A
  // known class that lacks a required part still fails the chat, as the position without a list
  // does.
  const struct {
    const char* what;
    std::string extra;
    bool decodes;
  } cases[] = {
      {"unknown optional kinds read as none",
       R"("message_sender_id":{"@type":"x"},"block_list":{"@type":"x"},"theme":{"@type":"x"},"action_bar":{"@type":"x"})",
       true},
      {"a chat list of an unknown kind is left out",
       R"("chat_lists":[{"@type":"chatListMain"},{"@type":"chatListNope"}])", true},
      {"a position without a list", R"("positions":[{"@type":"chatPosition","order":"5"}])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Decoded r = decodeBoth("{\"@type\":\"chat\"," + required + "," + c.extra + "}");
    EXPECT_EQ(!r.failed, c.decodes) << r.error;
  }
  EXPECT_TRUE(decodeBoth(R"({"@type":"chat","type":{"@type":"chatTypeNope"}})").failed);

  // Only the order of the positions differs.
  const std::string a =
      "{\"@type\":\"chat\"," + required +
      R"(,"positions":[{"@type":"chatPosition","list":{"@type":"chatListMain"},"order":"1"},{"@type":"chatPosition","list":{"@type":"chatListArchive"},"order":"2"}]})";
  const std::string b =
      "{\"@type\":\"chat\"," + required +
      R"(,"positions":[{"@type":"chatPosition","list":{"@type":"chatListArchive"},"order":"2"},{"@type":"chatPosition","list":{"@type":"chatListMain"},"order":"1"}]})";
  // Positions are compared as a sequence, not as a set: the same two entries swapped make a
  // different chat.
  EXPECT_FALSE(decodeBoth(a).object->equals(*decodeBoth(b).object));
}

TEST(FileObject, DecodesWithEmptyPartsAndComparesEveryField) {
  // local and remote may be empty objects but must both be there. With bare objects in place, the
  // nested texts read as empty.
  testing::Decoded d = decodeBoth(R"({"@type":"file","local":{"@type":"localFile"},"remote":{"@type":"remoteFile"}})");
  auto file = std::dynamic_pointer_cast<const File>(d.object);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->id, 0);
  EXPECT_EQ(file->local->path, "");
  EXPECT_EQ(file->remote->uniqueId, "");
  // A finished local copy does not make up for the missing remote part.
  EXPECT_TRUE(
      decodeBoth(R"({"@type":"file","local":{"@type":"localFile","path":"/a","is_downloading_completed":true}})")
          .failed);

  // Builds the same file with a different downloaded size, so the two objects compared below
  // differ in one nested number.
  auto progress = [](int downloaded) {
    return decodeBoth(R"({"@type":"file","id":4,"local":{"@type":"localFile","downloaded_size":)" +
                      std::to_string(downloaded) + R"(},"remote":{"@type":"remoteFile"}})")
        .object;
  };
  EXPECT_FALSE(progress(10)->equals(*progress(11)));
  // Unequal objects are allowed to share a hash in general; this pins that the nested size feeds
  // into the file's hash.
  EXPECT_NE(progress(10)->hashCode(), progress(11)->hashCode());
}

TEST(FormattedTextObject, EntitiesAndTheirKinds) {
  testing::Decoded plain = decodeBoth(R"({"@type":"formattedText","text":"abc"})");
  ASSERT_TRUE(plain.object);
  // Text without entities is written with an empty list, not with null or a missing key.
  EXPECT_EQ(plain.object->toJson().dump(), R"({"text":"abc","entities":[],"@type":"formattedText"})");

  // Ranges are kept as sent, never checked against the text.
  testing::Decoded outside = decodeBoth(
      R"({"@type":"formattedText","text":"a","entities":[{"@type":"textEntity","offset":-2,"length":50,"type":{"@type":"textEntityTypeBold"}}]})");
  ASSERT_TRUE(outside.object) << outside.error;
  // The offset comes back as -2, so code that uses a range has to check it against the text
  // itself.
  EXPECT_EQ(outside.object->toJson()["entities"][0]["offset"], -2);

  // Only an unknown name leaves an entity out. The abstract name, a class of another family or a
  // missing kind fails the whole text, and so does a bad plain field such as an offset sent as
  // text. Inside a date, the formatting is optional, but an absolute formatting with a precision
  // missing is malformed.
  const struct {
    const char* what;
    const char* entity;
    bool decodes;
    bool kept = true;  // when it decodes: the entity is in the list
  } cases[] = {
      {"unknown kind is left out", R"({"@type":"textEntity","type":{"@type":"textEntityTypeNope"}})", true, false},
      {"the abstract name is malformed", R"({"@type":"textEntity","type":{"@type":"textEntityType"}})", false},
      {"a known class of another family is malformed", R"({"@type":"textEntity","type":{"@type":"textEntity"}})",
       false},
      {"no kind", R"({"@type":"textEntity","offset":1})", false},
      {"offset as text", R"({"@type":"textEntity","offset":"1","type":{"@type":"textEntityTypeBold"}})", false},
      {"date without formatting", R"({"@type":"textEntity","type":{"@type":"textEntityTypeDateTime","unix_time":5}})",
       true},
      {"date with an unknown formatting",
       R"({"@type":"textEntity","type":{"@type":"textEntityTypeDateTime","unix_time":5,"formatting_type":{"@type":"nope"}}})",
       true},
      {"absolute date without a precision",
       R"({"@type":"textEntity","type":{"@type":"textEntityTypeDateTime","formatting_type":{"@type":"dateTimeFormattingTypeAbsolute","time_precision":{"@type":"dateTimePartPrecisionShort"}}}})",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A valid italic entity comes first, so that leaving out the tested one shows as a list of 1
    // instead of 2, and a kept one is found at index 1.
    const std::string text =
        std::string(
            R"({"@type":"formattedText","text":"x","entities":[{"@type":"textEntity","type":{"@type":"textEntityTypeItalic"}},)") +
        c.entity + "]}";
    testing::Decoded d = decodeBoth(text);
    EXPECT_EQ(!d.failed, c.decodes) << d.error;
    if (c.decodes) {
      EXPECT_EQ(d.object->toJson()["entities"].size(), c.kept ? 2u : 1u);
    }
    // The checks below fit the date cases, which are the ones kept at present. A new kept case of
    // another kind would need checks of its own.
    if (c.decodes && c.kept) {
      const Json type = d.object->toJson()["entities"][1]["type"];
      EXPECT_EQ(type["unix_time"], 5);
      EXPECT_TRUE(type["formatting_type"].is_null());
    }
  }

  const auto bold1 = TextEntityType::fromJson(Json::parse(R"({"@type":"textEntityTypeBold"})"));
  const auto bold2 = TextEntityType::fromJson(Json::parse(R"({"@type":"textEntityTypeBold"})"));
  // Two separate parses give the same address, since this kind has no fields and is shared.
  EXPECT_EQ(bold1.get(), bold2.get());
  EXPECT_FALSE(bold1->equals(*TextEntityType::fromJson(Json::parse(R"({"@type":"textEntityTypeItalic"})"))));

  // Gives each entity the same range, 0 to 1, so that the two differ in their kind alone.
  auto entity = [](const char* kind) {
    return std::make_shared<const TextEntity>(0, 1, TextEntityType::fromJson(Json::parse(kind)));
  };
  const auto bold = entity(R"({"@type":"textEntityTypeBold"})");
  const auto italic = entity(R"({"@type":"textEntityTypeItalic"})");
  // The order of entities counts even when their ranges are the same.
  EXPECT_FALSE(FormattedText("ab", {bold, italic}).equals(FormattedText("ab", {italic, bold})));
  EXPECT_TRUE(FormattedText("ab", {bold, italic}).equals(FormattedText("ab", {bold, italic})));
}

TEST(SmallResults, ReadAsTheirRulesSay) {
  EXPECT_EQ(std::static_pointer_cast<const Text>(decodeBoth(R"({"@type":"text"})").object)->text, "");
  // The field is a double, so 2 and 2.0 are one value once decoded, and either is written as 2.0.
  auto s1 = decodeBoth(R"({"@type":"seconds","seconds":2})").object;
  auto s2 = decodeBoth(R"({"@type":"seconds","seconds":2.0})").object;
  EXPECT_TRUE(s1->equals(*s2));
  EXPECT_EQ(s1->toJson().dump(), R"({"seconds":2.0,"@type":"seconds"})");
  auto info = decodeBoth(R"({"@type":"restrictionInfo","restriction_reason":"x"})").object;
  EXPECT_EQ(info->toJson().dump(),
            R"({"restriction_reason":"x","has_sensitive_content":false,"@type":"restrictionInfo"})");
  // An error answer is an ordinary decoded object of class TdError, not an exception; DecodeError
  // is kept for input that cannot be read.
  auto error = std::dynamic_pointer_cast<const TdError>(
      decodeBoth(R"({"@type":"error","code":429,"message":"FLOOD_WAIT_3"})").object);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 429);
  EXPECT_EQ(error->message, "FLOOD_WAIT_3");
}

}  // namespace
}  // namespace td_api
