/*
 * Tests the schema parser and the C++ writer that takes its result. Small schema texts go through
 * parse(), which gathers the success flag, the definitions and the error messages in one Parsed.
 * The parser tests then look up definitions or search the messages, while the writer tests pass
 * the schema to writeCpp and search the generated text by file path. Expected positions count the
 * lines of each source text, so inserting a line into one shifts them.
 */
#include "tdlib_ex/generator/schema_parser.h"

#include "tdlib_ex/generator/cpp_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace norvel::tdgen {
namespace {

struct Parsed {
  bool ok = false;
  Schema schema;
  std::vector<std::string> errors;

  // Looks up by the schema name, which may differ from the C++ class name: "error" finds the
  // definition whose className is TdError. The pointer refers into this object's schema and is
  // valid only as long as that is; an unknown name gives null.
  const Definition* find(const std::string& typeName) const {
    for (const Definition& d : schema.definitions) {
      if (d.typeName == typeName) return &d;
    }
    return nullptr;
  }
  // Matches any part of a message, so a test can give just the piece it cares about, such as the
  // position.
  bool hasError(const std::string& part) const {
    return std::any_of(errors.begin(), errors.end(),
                       [&](const std::string& e) { return e.find(part) != std::string::npos; });
  }
};

Parsed parse(std::vector<SchemaSource> sources) {
  Parsed p;
  p.ok = parseSchema(sources, p.schema, p.errors);
  return p;
}

const char* kBase = R"(# the base of the tests
abstract ChatList
chatListMain : ChatList
chatListFolder : ChatList chat_folder_id:int32
error : Object code:int32 message:string
ok : Object
)";

TEST(SchemaParser, ReadsEveryFormOfLine) {
  const Parsed p = parse({{"schema/objects_01.tl", kBase}, {"schema/functions_06.tl", R"(
getChats -> Chats chat_list:ChatList? limit:int32
chats : Object total_count:int32 chat_ids:vector<int53> \
  rows:vector<vector<string>> note:string?   # a continued line
setOption -> Ok name:string value:null count:int64=5 flag:Bool=true label:string="a#b" obj:ChatList={"@type":"chatListMain"}
reportError -> Error error:Error
)"}});
  ASSERT_TRUE(p.ok) << ::testing::PrintToString(p.errors);
  const Definition* chats = p.find("chats");
  ASSERT_TRUE(chats);
  // The area comes from the name of the source file, functions_06.tl, even for an object defined
  // there.
  EXPECT_EQ(chats->area, "06");
  ASSERT_EQ(chats->fields.size(), 4u);
  EXPECT_EQ(chats->fields[1].name, "chatIds");
  // listDepth counts the nested vectors: vector<int53> gives 1 and vector<vector<string>> gives 2,
  // with the innermost type kept as the scalar.
  EXPECT_EQ(chats->fields[1].type.listDepth, 1);
  EXPECT_EQ(chats->fields[2].type.listDepth, 2);
  EXPECT_EQ(chats->fields[2].type.scalar, Scalar::String);
  EXPECT_TRUE(chats->fields[3].nullable);

  const Definition* get = p.find("getChats");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->kind, DefKind::Request);
  EXPECT_EQ(get->result, "Chats");
  // The question mark sets `optional` on this request parameter, while on the object field `note`
  // above it sets `nullable`.
  EXPECT_TRUE(get->fields[0].optional);
  EXPECT_EQ(get->fields[0].type.className, "ChatList");

  const Definition* set = p.find("setOption");
  ASSERT_TRUE(set);
  // A parameter written as `value:null` is marked alwaysNull, whereas one with `=` is marked fixed
  // and keeps its value as JSON text.
  EXPECT_TRUE(set->fields[1].alwaysNull);
  EXPECT_TRUE(set->fields[2].fixed);
  EXPECT_EQ(set->fields[2].fixedValue, R"("5")");  // int64 travels as text
  EXPECT_EQ(set->fields[3].fixedValue, "true");
  // A # inside quotes belongs to the value; only outside them does it start a comment.
  EXPECT_EQ(set->fields[4].fixedValue, R"("a#b")");
  EXPECT_EQ(set->fields[5].fixedValue, R"({"@type":"chatListMain"})");
  EXPECT_EQ(p.find("reportError")->result, "TdError");
  EXPECT_EQ(p.find("error")->className, "TdError");
  // The schema declares `ChatList`, but the definition is found under the name with a small first
  // letter.
  EXPECT_EQ(p.find("chatList")->kind, DefKind::Abstract);
}

TEST(SchemaParser, ReportsEveryFaultWithItsPlace) {
  const Parsed p = parse({{"schema/objects_01.tl", kBase}, {"schema/borrowed.tl", R"(
chatListMain : ChatList
count : Object count:int32 count:int32
user : Object status:UserStatus
kind : NoSuchBase
list : Object ids:vector<int32>?
get -> Nothing
bad : Object x:int32=5
stray line
)"}});
  EXPECT_FALSE(p.ok);
  EXPECT_TRUE(p.hasError("schema/borrowed.tl:2: `chatListMain` is defined twice (first at schema/objects_01.tl:3)"));
  EXPECT_TRUE(p.hasError("schema/borrowed.tl:3: `count.count`: the field is defined twice"));
  EXPECT_TRUE(p.hasError("schema/borrowed.tl:4: `user.status`: unknown kind `UserStatus`"));
  EXPECT_TRUE(p.hasError("schema/borrowed.tl:5: `kind`: the base `NoSuchBase` is no abstract class"));
  EXPECT_TRUE(p.hasError("schema/borrowed.tl:6: `list.ids`: a list is never optional"));
  EXPECT_TRUE(p.hasError("schema/borrowed.tl:7: `get`: unknown result class `Nothing`"));
  EXPECT_TRUE(p.hasError("schema/borrowed.tl:8: `x`: fixed and null parameters are for requests only"));
  // For the stray line only the position is checked, so the wording of that message is free.
  EXPECT_TRUE(p.hasError("schema/borrowed.tl:9:"));
}

// The number is the CRC-32 read as a signed 32-bit value, so a result with the top bit set is
// negative: 0xCBF43926 is 3421780262, and subtracting 4294967296 gives -873187034.
TEST(SchemaParser, NumbersEachClassByTheCrcOfItsName) {
  // The standard CRC-32 check value.
  EXPECT_EQ(typeId("123456789"), static_cast<std::int32_t>(0xCBF43926u));
  const Parsed p = parse({{"schema/objects_01.tl", kBase}});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.find("chatListMain")->id, typeId("chatListMain"));
  EXPECT_NE(p.find("chatListMain")->id, p.find("chatListFolder")->id);
  EXPECT_EQ(p.find("chatList")->id, 0);  // abstract bases have no number
}

TEST(SchemaParser, RefusesTwoClassesOfOneNumber) {
  // Two words with the same CRC-32.
  ASSERT_EQ(typeId("plumless"), typeId("buckeroo"));
  // Both names are new and valid in themselves, so the equal numbers are the only reason to refuse
  // the schema.
  const Parsed p = parse({{"schema/objects_01.tl", std::string(kBase) + "plumless : Object\nbuckeroo : Object\n"}});
  EXPECT_FALSE(p.ok);
  EXPECT_TRUE(p.hasError("has the same number as the class at schema/objects_01.tl:"));
}

// The generated text is searched for exact pieces, so a change of spacing or parameter names in
// the writer needs the same change here.
TEST(CppWriter, DeclaresTheNumbersAndTheVisitorOverEachBase) {
  const Parsed p = parse({{"objects_01.tl", kBase}});
  ASSERT_TRUE(p.ok);
  const auto files = writeCpp(p.schema);
  const std::string& h = files.at("tdlib_ex/td_api.h");
  EXPECT_NE(h.find("static constexpr std::int32_t ID = " + std::to_string(typeId("chatListFolder")) + ";"),
            std::string::npos);
  EXPECT_NE(h.find("static bool isKind(std::int32_t id);"), std::string::npos);
  const std::string& visit = files.at("tdlib_ex/td_api_downcast.h");
  EXPECT_NE(visit.find("bool downcast_call(const ChatList& object, F&& f)"), std::string::npos);
  EXPECT_NE(visit.find("case ChatListFolder::ID: f(static_cast<const ChatListFolder&>(object)); return true;"),
            std::string::npos);
  // The kinds' cases live in the dispatch file, not in the cheap declarations.
  EXPECT_EQ(h.find("case ChatListMain::ID"), std::string::npos);
  EXPECT_NE(files.at("tdlib_ex/generated/td_api_dispatch.cpp").find("case ChatListMain::ID:"), std::string::npos);
}

TEST(CppWriter, AFixedParameterIsAMemberThatStartsAsItsValue) {
  const Parsed p = parse({{"objects_01.tl", kBase}, {"functions_06.tl", R"(
setOption -> Ok name:string value:null count:int64=5 flag:Bool=true label:string="a\"b" obj:ChatList={"@type":"chatListMain"}
getChats -> Ok chat_list:ChatList={"@type":"chatListMain"}
)"}});
  ASSERT_TRUE(p.ok) << ::testing::PrintToString(p.errors);
  const auto files = writeCpp(p.schema);
  const std::string& h = files.at("tdlib_ex/td_api.h");
  // These lines must appear as written, indentation included. The quote in the label is escaped in
  // the schema and must be escaped again in the C++ literal, both in the member and in the
  // constructor's default.
  for (const char* line : {
           "  std::int64_t count = std::int64_t{5};",
           "  bool flag = true;",
           R"(  std::string label = std::string("a\"b");)",
           "  std::shared_ptr<const ChatList> obj = objDefault();",
           "  static const std::shared_ptr<const ChatList>& objDefault();",
           // The ordinary parameters first; the fixed ones may be left out after them.
           "  explicit SetOption(std::string name, std::int64_t count = std::int64_t{5}, bool flag = true, "
           "std::string label = std::string(\"a\\\"b\"), std::shared_ptr<const ChatList> obj = objDefault());",
           // With nothing else to pass, leaving them out is the default constructor's job.
           "  explicit GetChats(std::shared_ptr<const ChatList> chatList);",
       }) {
    EXPECT_NE(h.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(h.find(" value;"), std::string::npos);  // an always-null parameter has no member
}

// Each underscore is dropped and the letter after it raised; a digit stays as it is, so
// is_2fa_enabled gives is2faEnabled. The C++ keyword `default` gets a trailing underscore, and so
// does `instance`. A class name only has its first letter raised.
TEST(SchemaParser, MemberNames) {
  EXPECT_EQ(memberName("sender_id"), "senderId");
  EXPECT_EQ(memberName("is_2fa_enabled"), "is2faEnabled");
  EXPECT_EQ(memberName("default"), "default_");
  EXPECT_EQ(memberName("type"), "type");
  EXPECT_EQ(memberName("instance"), "instance_");
  EXPECT_EQ(classNameOf("textParseModeHTML"), "TextParseModeHTML");
}

TEST(CppWriter, WritesTheSameFilesWhateverTheSchema) {
  const Parsed small = parse({{"objects_01.tl", kBase}});
  // The larger schema brings a further area and class, which may change the contents of the files
  // but not their names.
  const Parsed larger = parse({{"objects_01.tl", kBase}, {"objects_02.tl", "text : Object text:string\n"}});
  ASSERT_TRUE(small.ok && larger.ok);
  const auto a = writeCpp(small.schema);
  const auto b = writeCpp(larger.schema);
  std::vector<std::string> namesA, namesB;
  for (const auto& [name, text] : a) namesA.push_back(name);
  for (const auto& [name, text] : b) namesB.push_back(name);
  EXPECT_EQ(namesA, namesB);
  // Five files plus kChunkCount chunks are written, even when the schema has only a handful of
  // classes.
  EXPECT_EQ(namesA.size(), 5u + kChunkCount);
  // The same schema gives the same text, so unchanged files are never rewritten.
  EXPECT_EQ(writeCpp(small.schema), a);
}

}  // namespace
}  // namespace norvel::tdgen
