/*
 * Builds small JSON maps, decodes them into typed objects and checks the fields, equals() and the
 * map that toJson() writes back. Most maps grow from the class tables in rt, so a case names just
 * a type and the key under test, and the required objects are filled in for it. Malformed input
 * shows up as a DecodeError thrown through decode(). The last tests take ready-made option objects
 * and pin their written text, key order included.
 */
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/extensions/shared_values.h"
#include "tdlib_ex/generated/td_api_info.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <string>

namespace td_api {
namespace {

// The smallest map of a class that decodes: "@type" and, recursively, every required object
// (an abstract one as its first kind).
Json minimal(const rt::ClassInfo& info) {
  // Bases are compared by pointer, so only a direct child of the abstract class matches, and which
  // child is taken follows the order of rt::allClasses().
  const rt::ClassInfo* cls = &info;
  if (cls->kind == rt::ClassKind::Abstract) {
    for (const rt::ClassInfo* kind : rt::allClasses()) {
      if (kind->base == cls) {
        cls = kind;
        break;
      }
    }
  }
  Json json = Json::object();
  for (const rt::FieldInfo& field : cls->fields) {
    // Fields of other kinds and optional objects stay missing, which leaves the decoder to supply
    // their defaults. There is no depth limit: a class that required itself, directly or through
    // others, would recurse without end.
    if (field.type->kind == rt::Kind::Object && !field.has(rt::kOptional)) {
      json[std::string(field.key)] = minimal(*field.type->cls);
    }
  }
  // The name comes from cls, not info: for an abstract class it must be the chosen kind's name,
  // since the abstract name is no kind.
  json["@type"] = std::string(cls->typeName);
  return json;
}

Json minimal(std::string_view typeName) {
  const rt::ClassInfo* info = rt::findObjectClass(typeName);
  // ASSERT_NE cannot be used in a function that returns a value, so a wrong name is recorded here
  // and the empty map goes on to the decoder.
  EXPECT_NE(info, nullptr) << typeName;
  return info ? minimal(*info) : Json::object();
}

TdObjectPtr decode(const Json& json) { return ConvertExtensions::toTdObject(json); }

struct NullableCase {
  std::string_view typeName;
  std::string_view key;
  Json value;  // a present value of the field's kind; its default is given too
  Json defaultValue;
};

// These scalars keep "absent" apart from the kind's default: a missing key and null read as
// absent, are written back as null, and absent, the default and another value all differ.
TEST(InputObjects, NullableScalarsKeepAbsentApart) {
  const NullableCase cases[] = {
      {"inputMessageInvoice", "photo_url", "https://a.example/p.png", ""},
      {"inputMessagePoll", "is_closed", true, false},
      {"messageSendOptions", "protect_content", true, false},
      {"messageSendOptions", "allow_paid_broadcast", true, false},
      {"reportStoryResultTextRequired", "is_optional", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typeName) + "." + std::string(c.key));
    // The four inputs differ in this one key: left out, null, the default, and another value.
    // Whatever differs between the decoded objects therefore comes from that key.
    Json missing = minimal(c.typeName);
    Json null = missing;
    null[std::string(c.key)] = nullptr;
    Json defaulted = missing;
    defaulted[std::string(c.key)] = c.defaultValue;
    Json given = missing;
    given[std::string(c.key)] = c.value;

    const TdObjectPtr absent = decode(missing);
    ASSERT_TRUE(absent);
    EXPECT_TRUE(absent->equals(*decode(null)));
    EXPECT_TRUE(absent->toJson().at(std::string(c.key)).is_null());
    // Absent is written as null, so this also shows that the written null reads back as absent and
    // not as the default.
    EXPECT_TRUE(absent->equals(*decode(absent->toJson())));

    const TdObjectPtr zero = decode(defaulted);
    const TdObjectPtr other = decode(given);
    // For is_closed, a missing key must differ from false although both may look like "not
    // closed"; a plain bool field could not pass this.
    EXPECT_FALSE(absent->equals(*zero));
    EXPECT_FALSE(zero->equals(*other));
    EXPECT_EQ(zero->toJson().at(std::string(c.key)), c.defaultValue);
    EXPECT_EQ(other->toJson().at(std::string(c.key)), c.value);
    EXPECT_TRUE(zero->equals(*decode(zero->toJson())));
  }
}

// A keyboard row that arrives as null is an empty row in its place; a null button is not a
// button and fails the whole markup.
TEST(InputObjects, NullKeyboardRowReadsAsEmptyRow) {
  const Json button = Json::parse(R"({"text":"Go","icon_custom_emoji_id":"5",
      "style":{"@type":"buttonStylePrimary"},"type":{"@type":"keyboardButtonTypeText"},
      "@type":"keyboardButton"})");
  Json markup = {{"@type", "replyMarkupShowKeyboard"}, {"rows", Json::array()}};
  markup["rows"].push_back(nullptr);
  markup["rows"].push_back(Json::array({button}));
  markup["rows"].push_back(Json::array());

  const auto keyboard = std::dynamic_pointer_cast<const ReplyMarkupShowKeyboard>(decode(markup));
  ASSERT_TRUE(keyboard);
  // The null row must hold its place: if it were dropped, the button's row would move from index 1
  // to 0.
  ASSERT_EQ(keyboard->rows.size(), 3u);
  EXPECT_TRUE(keyboard->rows[0].empty());
  ASSERT_EQ(keyboard->rows[1].size(), 1u);
  EXPECT_EQ(keyboard->rows[1][0]->iconCustomEmojiId, 5);
  EXPECT_TRUE(keyboard->rows[2].empty());

  const Json written = keyboard->toJson();
  // Once decoded, a null row and an empty row look the same: null, [button], [] is written as [],
  // [button], [].
  EXPECT_EQ(written.at("rows").dump(), "[[],[" + keyboard->rows[1][0]->toJson().dump() + "],[]]");
  EXPECT_TRUE(keyboard->equals(*decode(written)));

  // The first row repeats the permitted null row, so the failure has to come from the null button
  // inside the second row.
  Json inlineMarkup = {{"@type", "replyMarkupInlineKeyboard"},
                       {"rows", Json::array({nullptr, Json::array({nullptr})})}};
  EXPECT_THROW(decode(inlineMarkup), DecodeError);
}

// Ids that TDLib sends as int64 text keep every digit, beyond what a double holds.
TEST(InputObjects, Int64IdsSurviveExactly) {
  struct Case {
    std::string_view typeName;
    std::string_view key;
  };
  const Case cases[] = {{"pushReceiverId", "id"}, {"groupCall", "unique_id"}, {"call", "unique_id"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typeName));
    Json asText = minimal(c.typeName);
    // This is 2^53 + 1. A detour through a double would round it to 9007199254740992, and the
    // comparison below would fail.
    asText[std::string(c.key)] = "9007199254740993";
    Json asNumber = minimal(c.typeName);
    asNumber[std::string(c.key)] = std::int64_t{9007199254740993};
    Json junk = minimal(c.typeName);
    junk[std::string(c.key)] = "12abc";

    const TdObjectPtr fromText = decode(asText);
    EXPECT_EQ(fromText->toJson().at(std::string(c.key)), "9007199254740993");
    EXPECT_TRUE(fromText->equals(*decode(asNumber)));
    // The text must be a number as a whole: "12abc" reads as 0, not 12, and so cannot be told from
    // a missing id.
    EXPECT_EQ(decode(junk)->toJson().at(std::string(c.key)), "0");
    EXPECT_EQ(decode(minimal(c.typeName))->toJson().at(std::string(c.key)), "0");
  }
}

TEST(InputObjects, DefaultSendOptions) {
  const auto options = defaultSendOptions();
  // Both calls must return the same object, not just equal ones.
  EXPECT_EQ(options.get(), defaultSendOptions().get());
  EXPECT_EQ(options->toJson().dump(),
            R"({"suggested_post_info":null,"disable_notification":false,"from_background":false,)"
            R"("protect_content":null,"allow_paid_broadcast":null,"paid_message_star_count":0,)"
            R"("update_order_of_installed_sticker_sets":false,"scheduling_state":null,)"
            R"("effect_id":"0","sending_id":0,"only_preview":false,"@type":"messageSendOptions"})");
  EXPECT_TRUE(options->equals(*decode(options->toJson())));
  EXPECT_TRUE(options->equals(*decode(Json{{"@type", "messageSendOptions"}})));
  // An explicit false is a choice of its own here, so it must not equal the defaults, where
  // protect_content is null.
  EXPECT_FALSE(options->equals(*decode(Json{{"@type", "messageSendOptions"}, {"protect_content", false}})));
}

TEST(InputObjects, DisabledLinkPreviewOptions) {
  const auto options = disabledLinkPreviewOptions();
  EXPECT_EQ(options.get(), disabledLinkPreviewOptions().get());
  // The dump is compared as text, so a changed default, a new key or another key order fails it.
  EXPECT_EQ(options->toJson().dump(),
            R"({"is_disabled":true,"url":"","force_small_media":false,"force_large_media":false,)"
            R"("show_above_text":false,"@type":"linkPreviewOptions"})");
}

TEST(InputObjects, OfferedCallProtocol) {
  const auto protocol = offeredCallProtocol();
  EXPECT_EQ(protocol.get(), offeredCallProtocol().get());
  EXPECT_EQ(protocol->toJson().dump(), R"({"udp_p2p":true,"udp_reflector":true,"min_layer":65,"max_layer":92,)"
                                       R"("library_versions":["10.0.0"],"@type":"callProtocol"})");
}

}  // namespace
}  // namespace td_api
