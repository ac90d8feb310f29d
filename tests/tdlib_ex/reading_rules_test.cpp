// The reading and writing rules of every field kind, as one table of JSON inputs and what
// the written form of the decoded object must then hold (or that decoding must fail, or give
// nothing). Every case runs through both receive paths (nlohmann and simdjson).
#include "decode_support.h"

#include <gtest/gtest.h>

#include <string>

namespace td_api {
namespace {

using testing::decodeBoth;

// Nothing is not a failure: decoding ends without an error but gives a null object, as for a type
// name that is not known.
enum class Outcome { Writes, Fails, Nothing };

// One row of the table. The last two members matter only for Writes, so rows that fail or give
// nothing leave them out. An empty pointer means the whole written form, as a JSON pointer defines
// it.
struct RuleCase {
  const char* rule;
  std::string input;
  Outcome outcome;
  const char* pointer = "";   // JSON pointer into the written form
  const char* expected = "";  // the JSON value found there
};

// The smallest required parts of a file. A case replaces one of them and keeps the other valid, so
// that a failure has a single cause.
constexpr const char* kLocal = R"({"@type":"localFile"})";
constexpr const char* kRemote = R"({"@type":"remoteFile"})";

// An empty argument leaves the key out, while the text null writes the key with a null value. The
// table needs both, to show that a required object fails either way.
std::string fileWith(const std::string& local, const std::string& remote) {
  return std::string(R"({"@type":"file","id":1)") + (local.empty() ? "" : R"(,"local":)" + local) +
         (remote.empty() ? "" : R"(,"remote":)" + remote) + "}";
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of RuleCase. It
// prints the rule's name where a failing case would otherwise be shown as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.rule; }

class ReadingRules : public ::testing::TestWithParam<RuleCase> {};

// Judges a row in three steps when it decodes: the written value is right, its number kind is
// right, and the written form decodes to an equal object. The steps build on each other, so the
// ones that later steps need are asserted.
TEST_P(ReadingRules, Hold) {
  const RuleCase& c = GetParam();
  SCOPED_TRACE(c.rule);
  testing::Decoded d = decodeBoth(c.input);
  switch (c.outcome) {
    case Outcome::Fails:
      EXPECT_TRUE(d.failed) << c.input;
      // A failure has to come with a message, since callers have nothing else to tell them what
      // was wrong.
      EXPECT_FALSE(d.error.empty());
      return;
    case Outcome::Nothing:
      EXPECT_FALSE(d.failed) << d.error;
      EXPECT_EQ(d.object, nullptr);
      return;
    case Outcome::Writes: {
      ASSERT_FALSE(d.failed) << d.error;
      ASSERT_NE(d.object, nullptr);
      const Json written = d.object->toJson();
      const Json::json_pointer pointer(c.pointer);
      // at() throws for a path that is not there. Checking first turns a missing key into a plain
      // test failure that shows the written form.
      ASSERT_TRUE(written.contains(pointer)) << written.dump();
      // The expected value is parsed and not compared as text, so 5 and "5" in the table are
      // different results.
      const Json expected = Json::parse(c.expected);
      EXPECT_EQ(written.at(pointer), expected) << written.dump();
      // nlohmann compares 3 and 3.0 as equal; the kind of number is part of the rule.
      EXPECT_EQ(written.at(pointer).is_number_float(), expected.is_number_float()) << written.dump();
      // Decoding the written form again gives the same value.
      testing::Decoded again = decodeBoth(written.dump());
      ASSERT_TRUE(again.object);
      EXPECT_TRUE(again.object->equals(*d.object));
      // The hash is checked beside equality because the two must agree for objects that were built
      // from different inputs.
      EXPECT_EQ(again.object->hashCode(), d.object->hashCode());
      return;
    }
  }
}

// Integer kinds part ways on bad input. A plain integer is strict: text, a fraction, a boolean or
// a value above 64 bits fails the object. An int64 id is lenient: "12" reads as 12, while "abc",
// 1.5, " 7" and 9223372036854775808, one above the largest value, read as 0. Elements of an
// integer list are lenient too, so [1,"2",null,"x",2.5] becomes [1,2,0,0,0]. Missing and null
// scalars take their default, or stay null where the field is nullable. Text and Bool fields
// accept no other JSON kind.
const RuleCase kCases[] = {
    // integer
    {"integer from a JSON integer", R"({"@type":"count","count":5})", Outcome::Writes, "/count", "5"},
    {"integer missing is 0", R"({"@type":"count"})", Outcome::Writes, "/count", "0"},
    {"integer null is 0", R"({"@type":"count","count":null})", Outcome::Writes, "/count", "0"},
    {"integer from text fails", R"({"@type":"count","count":"5"})", Outcome::Fails},
    {"integer from a fraction fails", R"({"@type":"count","count":1.5})", Outcome::Fails},
    {"integer from a boolean fails", R"({"@type":"count","count":true})", Outcome::Fails},
    {"integer beyond 64 bits fails", R"({"@type":"count","count":18446744073709551615})", Outcome::Fails},
    {"integer keeps 64 bits", R"({"@type":"users","user_ids":[],"total_count":9007199254740993})", Outcome::Writes,
     "/total_count", "9007199254740993"},
    // int64
    {"int64 from a number", R"({"@type":"textEntityTypeCustomEmoji","custom_emoji_id":12})", Outcome::Writes,
     "/custom_emoji_id", R"("12")"},
    {"int64 from text", R"({"@type":"textEntityTypeCustomEmoji","custom_emoji_id":"12"})", Outcome::Writes,
     "/custom_emoji_id", R"("12")"},
    {"int64 from negative text", R"({"@type":"textEntityTypeCustomEmoji","custom_emoji_id":"-5"})", Outcome::Writes,
     "/custom_emoji_id", R"("-5")"},
    {"int64 missing is 0", R"({"@type":"textEntityTypeCustomEmoji"})", Outcome::Writes, "/custom_emoji_id", R"("0")"},
    {"int64 from letters is 0", R"({"@type":"textEntityTypeCustomEmoji","custom_emoji_id":"abc"})", Outcome::Writes,
     "/custom_emoji_id", R"("0")"},
    {"int64 from a fraction is 0", R"({"@type":"textEntityTypeCustomEmoji","custom_emoji_id":1.5})", Outcome::Writes,
     "/custom_emoji_id", R"("0")"},
    {"int64 from a boolean is 0", R"({"@type":"textEntityTypeCustomEmoji","custom_emoji_id":true})", Outcome::Writes,
     "/custom_emoji_id", R"("0")"},
    {"int64 from text with spaces is 0", R"({"@type":"textEntityTypeCustomEmoji","custom_emoji_id":" 7"})",
     Outcome::Writes, "/custom_emoji_id", R"("0")"},
    {"int64 overflowing text is 0", R"({"@type":"textEntityTypeCustomEmoji","custom_emoji_id":"9223372036854775808"})",
     Outcome::Writes, "/custom_emoji_id", R"("0")"},
    {"int64 largest value", R"({"@type":"textEntityTypeCustomEmoji","custom_emoji_id":"-9223372036854775808"})",
     Outcome::Writes, "/custom_emoji_id", R"("-9223372036854775808")"},
    {"int64 beyond 2^53 kept exactly",
     R"({"@type":"chatPosition","list":{"@type":"chatListMain"},"order":"9007199254740993"})", Outcome::Writes,
     "/order", R"("9007199254740993")"},
    {"int64 from an object is 0", R"({"@type":"textEntityTypeCustomEmoji","custom_emoji_id":{}})", Outcome::Writes,
     "/custom_emoji_id", R"("0")"},
    // double
    {"double from an integer", R"({"@type":"seconds","seconds":3})", Outcome::Writes, "/seconds", "3.0"},
    {"double from a fraction", R"({"@type":"seconds","seconds":2.25})", Outcome::Writes, "/seconds", "2.25"},
    {"double missing is 0", R"({"@type":"seconds"})", Outcome::Writes, "/seconds", "0.0"},
    {"double from text fails", R"({"@type":"seconds","seconds":"3"})", Outcome::Fails},
    // Bool
    {"Bool true", R"({"@type":"restrictionInfo","has_sensitive_content":true})", Outcome::Writes,
     "/has_sensitive_content", "true"},
    {"Bool missing is false", R"({"@type":"restrictionInfo"})", Outcome::Writes, "/has_sensitive_content", "false"},
    {"Bool from a number fails", R"({"@type":"restrictionInfo","has_sensitive_content":1})", Outcome::Fails},
    {"Bool from text fails", R"({"@type":"restrictionInfo","has_sensitive_content":"true"})", Outcome::Fails},
    // string and bytes
    {"string", R"({"@type":"text","text":"h\u00e9"})", Outcome::Writes, "/text", R"("h\u00e9")"},
    {"string missing is empty", R"({"@type":"text"})", Outcome::Writes, "/text", R"("")"},
    {"string from a number fails", R"({"@type":"text","text":5})", Outcome::Fails},
    {"bytes kept as the base64 text", R"({"@type":"data","data":"AAEC/w=="})", Outcome::Writes, "/data",
     R"("AAEC/w==")"},
    // objects
    {"required object", fileWith(kLocal, kRemote), Outcome::Writes, "/remote/@type", R"("remoteFile")"},
    {"required object missing fails", fileWith(kLocal, ""), Outcome::Fails},
    {"required object null fails", fileWith(kLocal, "null"), Outcome::Fails},
    {"required object of another JSON kind fails", fileWith(kLocal, "5"), Outcome::Fails},
    {"required abstract of an unknown kind fails", R"({"@type":"chatPosition","list":{"@type":"chatListNope"}})",
     Outcome::Fails},
    {"required abstract without a kind fails", R"({"@type":"chatPosition","list":{}})", Outcome::Fails},
    {"optional object missing is written null", R"({"@type":"chatPosition","list":{"@type":"chatListMain"}})",
     Outcome::Writes, "/source", "null"},
    {"optional abstract of an unknown kind is absent",
     R"({"@type":"chatPosition","list":{"@type":"chatListMain"},"source":{"@type":"chatSourceNope"}})", Outcome::Writes,
     "/source", "null"},
    {"optional object of another JSON kind fails",
     R"({"@type":"chatPosition","list":{"@type":"chatListMain"},"source":[]})", Outcome::Fails},
    {"a concrete field class ignores @type", fileWith(R"({"@type":"remoteFile","path":"/p"})", kRemote),
     Outcome::Writes, "/local/@type", R"("localFile")"},
    // lists
    {"integer list elements coerced", R"({"@type":"users","user_ids":[1,"2",null,"x",2.5]})", Outcome::Writes,
     "/user_ids", "[1,2,0,0,0]"},
    {"list missing is empty", R"({"@type":"users"})", Outcome::Writes, "/user_ids", "[]"},
    {"list of another JSON kind fails", R"({"@type":"users","user_ids":"1"})", Outcome::Fails},
    {"text list", R"({"@type":"usernames","active_usernames":["a","b"]})", Outcome::Writes, "/active_usernames",
     R"(["a","b"])"},
    {"text list with null fails", R"({"@type":"usernames","active_usernames":["a",null]})", Outcome::Fails},
    {"text list with a number fails", R"({"@type":"usernames","active_usernames":[5]})", Outcome::Fails},
    {"object list with null fails", R"({"@type":"messages","messages":[null]})", Outcome::Fails},
    {"object list with a number fails", R"({"@type":"chatLists","chat_lists":[1]})", Outcome::Fails},
    {"object list leaves out an unknown kind", R"({"@type":"chatLists","chat_lists":[{"@type":"chatListNope"}]})",
     Outcome::Writes, "/chat_lists", "[]"},
    {"object list with an element without a kind fails", R"({"@type":"chatLists","chat_lists":[{}]})", Outcome::Fails},
    {"object list in order",
     R"({"@type":"chatLists","chat_lists":[{"@type":"chatListArchive"},{"@type":"chatListFolder","chat_folder_id":3}]})",
     Outcome::Writes, "/chat_lists/1/chat_folder_id", "3"},
    {"null and empty inner lists read as empty rows", R"({"@type":"replyMarkupInlineKeyboard","rows":[[],null]})",
     Outcome::Writes, "/rows", "[[],[]]"},
    {"inner list of another JSON kind fails", R"({"@type":"replyMarkupInlineKeyboard","rows":[5]})", Outcome::Fails},
    // keys
    {"unknown keys are ignored", R"({"zz":{"deep":[1,2]},"@type":"count","count":2})", Outcome::Writes, "/count", "2"},
    {"@type is written last", R"({"@type":"restrictionInfo","has_sensitive_content":true,"restriction_reason":"r"})",
     Outcome::Writes, "", R"({"restriction_reason":"r","has_sensitive_content":true,"@type":"restrictionInfo"})"},
    // the decoder
    {"no @type fails", R"({"count":1})", Outcome::Fails},
    {"null @type fails", R"({"@type":null})", Outcome::Fails},
    {"a number in @type fails", R"({"@type":5})", Outcome::Fails},
    {"not an object fails", R"([{"@type":"ok"}])", Outcome::Fails},
    {"an abstract name gives nothing", R"({"@type":"chatList"})", Outcome::Nothing},
    {"an unknown name gives nothing", R"({"@type":"noSuchType"})", Outcome::Nothing},
    {"names match case-sensitively", R"({"@type":"Count"})", Outcome::Nothing},
    {"error is TdError", R"({"@type":"error","code":400,"message":"BAD"})", Outcome::Writes, "",
     R"({"code":400,"message":"BAD","@type":"error"})"},
    {"a class without fields writes only @type", R"({"@type":"chatListMain","x":1})", Outcome::Writes, "",
     R"({"@type":"chatListMain"})"},
    // nullable scalars
    {"nullable text missing is null", R"({"@type":"usernames"})", Outcome::Writes, "/secondary_username", "null"},
    {"nullable text empty is kept", R"({"@type":"usernames","secondary_username":""})", Outcome::Writes,
     "/secondary_username", R"("")"},
    {"nullable text of another JSON kind fails", R"({"@type":"usernames","secondary_username":1})", Outcome::Fails},
    {"nullable Bool missing is null", R"({"@type":"messageSendOptions"})", Outcome::Writes, "/protect_content", "null"},
    {"nullable Bool false is kept", R"({"@type":"messageSendOptions","protect_content":false})", Outcome::Writes,
     "/protect_content", "false"},
};

// Makes one test per row, numbered by its place in the table, so a row inserted in the middle
// renumbers those after it. The rule text, not the number, is the lasting name of a case.
INSTANTIATE_TEST_SUITE_P(Table, ReadingRules, ::testing::ValuesIn(kCases));

TEST(Decoder, FieldlessClassesAreSharedButOkIsNew) {
  auto first = ConvertExtensions::toTdObject(Json::parse(R"({"@type":"chatListMain"})"));
  auto second = ConvertExtensions::toTdObject(Json::parse(R"({"@type":"chatListMain"})"));
  // Compares addresses: decoding a class without fields hands out one shared object, the same one
  // that instance() returns.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first.get(), ChatListMain::instance().get());

  auto ok1 = ConvertExtensions::toTdObject(Json::parse(R"({"@type":"ok"})"));
  auto ok2 = ConvertExtensions::toTdObject(Json::parse(R"({"@type":"ok"})"));
  ASSERT_TRUE(std::dynamic_pointer_cast<const Ok>(ok1));
  // Both results are still held, so different addresses mean two objects. Callers may therefore
  // tell one ok answer from another by address, though the two are equal and hash alike.
  EXPECT_NE(ok1.get(), ok2.get());
  EXPECT_TRUE(ok1->equals(*ok2));
  EXPECT_EQ(ok1->hashCode(), ok2->hashCode());
}

TEST(Decoder, ErrorsNameWhereTheyHappened) {
  try {
    // The second element has no "@type", which is an error. With "@type":"chatListNope" it would
    // have been left out, and there would be no message to check.
    ConvertExtensions::toTdObject(
        Json::parse(R"({"@type":"chatLists","chat_lists":[{"@type":"chatListMain"},{"kind":"chatListNope"}]})"));
    // FAIL() returns from the test and throws nothing, so the handler below sees just what the
    // decoder threw.
    FAIL() << "decoded";
  } catch (const DecodeError& e) {
    // The path names the class, then the key, then the index counted from 0, so [1] is the second
    // element.
    EXPECT_STREQ(e.what(), "chatLists.chat_lists[1]: not a kind of ChatList");
  }
  try {
    // The order is given as a number and is accepted, so decoding gets as far as is_pinned and the
    // message must name that field. It also states the expected and the received JSON kind.
    ConvertExtensions::toTdObject(
        Json::parse(R"({"@type":"chatPosition","list":{"@type":"chatListMain"},"order":1,"is_pinned":"no"})"));
    FAIL() << "decoded";
  } catch (const DecodeError& e) {
    EXPECT_STREQ(e.what(), "chatPosition.is_pinned: expected a boolean, got a text");
  }
}

TEST(Decoder, AbstractBaseDispatchesOnlyToItsOwnKinds) {
  // A kind of another base is nothing to this one.
  EXPECT_EQ(UserStatus::fromJson(Json::parse(R"({"@type":"userTypeBot"})")), nullptr);
  // Called directly, the base answers null for a name that is not one of its kinds, for its own
  // abstract name, for a missing "@type" and for a null value. It is the enclosing field or list
  // that turns such a null into an error, an absent value or a skipped element.
  EXPECT_EQ(UserStatus::fromJson(Json::parse(R"({"@type":"userStatus"})")), nullptr);
  EXPECT_EQ(UserStatus::fromJson(Json::parse(R"({"expires":1})")), nullptr);
  EXPECT_EQ(UserStatus::fromJson(Json()), nullptr);
  // The counterpart to the nulls above: a kind of this base gives the derived class with its field
  // filled in.
  auto online = UserStatus::fromJson(Json::parse(R"({"@type":"userStatusOnline","expires":9})"));
  ASSERT_TRUE(std::dynamic_pointer_cast<const UserStatusOnline>(online));
  EXPECT_EQ(std::static_pointer_cast<const UserStatusOnline>(online)->expires, 9);
}

TEST(Encoding, InvalidUtf8IsReplacedNotThrown) {
  // Holds a lone 0xFF, a lead byte without its follower, and a surrogate encoded in three bytes.
  // The length is passed explicitly and must match: o, k, two bad bytes, the bracket, three bad
  // bytes and the exclamation mark make 9.
  const Text text(std::string("ok\xff\xc3(\xed\xa0\x80!", 9));
  Json written;
  ASSERT_NO_THROW(written = text.toJson());
  std::string dumped;
  // With its default settings, nlohmann's dump() throws on invalid UTF-8, so the replacement has
  // to be done earlier, in toJson().
  ASSERT_NO_THROW(dumped = written.dump());
  // Each of the five bad bytes becomes its own U+FFFD, so the surrogate gives three of them and
  // not one. The valid characters between them stay, the bracket after the broken lead byte
  // included.
  EXPECT_EQ(written["text"].get<std::string>(), "ok\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!");
}

TEST(Encoding, TheWrittenMapBelongsToTheCaller) {
  auto object = ConvertExtensions::toTdObject(Json::parse(R"({"@type":"count","count":4})"));
  Json written = object->toJson();
  // Callers may add keys such as "@extra" to the map before they send it. Neither that nor a
  // changed value may reach the object, and the next toJson() must start afresh.
  written["count"] = 99;
  written["@extra"] = 1;
  EXPECT_EQ(std::static_pointer_cast<const Count>(object)->count, 4);
  EXPECT_EQ(object->toJson().dump(), R"({"count":4,"@type":"count"})");
}

TEST(Equality, DoublesCompareByValue) {
  // NaN and the two zeros are where comparing values and comparing bits give different answers.
  const Seconds two(2.0), nan(std::numeric_limits<double>::quiet_NaN()), negativeZero(-0.0), zero(0.0);
  auto fromInteger = ConvertExtensions::toTdObject(Json::parse(R"({"@type":"seconds","seconds":2})"));
  EXPECT_TRUE(fromInteger->equals(two));
  // The integer 2 is stored as the double 2.0, so nothing of its original form may be left in the
  // hash.
  EXPECT_EQ(fromInteger->hashCode(), two.hashCode());
  // NaN differs from itself, so an object that holds it does not equal another built in the same
  // way.
  EXPECT_FALSE(nan.equals(Seconds(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(negativeZero.equals(zero));
  // -0.0 and 0.0 have different bits but are equal, so a hash over the raw bits would break the
  // rule that equal objects hash alike.
  EXPECT_EQ(negativeZero.hashCode(), zero.hashCode());
}

TEST(Equality, KindsOfOneBaseWithEqualFieldsDiffer) {
  // Both hold the id 5 and share a base, so the class is the one thing that can tell them apart.
  // Without that check, a user and a chat with the same number would be taken for the same sender.
  const MessageSenderUser user(5);
  const MessageSenderChat chat(5);
  EXPECT_FALSE(user.equals(chat));
  EXPECT_FALSE(chat.equals(user));
  EXPECT_TRUE(user.equals(MessageSenderUser(5)));
  EXPECT_EQ(user.hashCode(), MessageSenderUser(5).hashCode());
  // Neither class has a field to compare, so here the answer rests on the class alone.
  EXPECT_FALSE(ChatListMain().equals(ChatListArchive()));
  EXPECT_TRUE(ChatListFolder(2).equals(ChatListFolder(2)));
  EXPECT_FALSE(ChatListFolder(2).equals(ChatListFolder(3)));
}

}  // namespace
}  // namespace td_api
