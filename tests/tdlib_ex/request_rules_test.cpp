// The request-side rules and the rules no class of the current schema exercises, on
// descriptors written here by hand the way the generator writes them.
#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/runtime/object_runtime.h"

#include <simdjson.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <limits>
#include <string>

namespace td_api {
namespace {

// A request with every kind of parameter: int64, a fixed value, an always-null parameter,
// a nullable text, an int64 list, a list of text lists and an optional object.
class SampleRequest final : public TdFunction {
 public:
  std::int64_t chatId{};
  std::optional<std::string> note;
  std::vector<std::int64_t> ids;
  std::vector<std::vector<std::string>> rows;
  std::shared_ptr<const TdObject> list;
  double ratio{};
  const rt::ClassInfo& classInfo() const override;
};

// A request made of fixed values only.
class FixedRequest final : public TdFunction {
 public:
  const rt::ClassInfo& classInfo() const override;
};

// An object that holds itself, for the nesting limit.
class Node final : public TdObject {
 public:
  std::int64_t value{};
  std::shared_ptr<const Node> next;
  const rt::ClassInfo& classInfo() const override;
};

void sampleSlots(const void* object, const void** s) {
  const auto& x = static_cast<const SampleRequest&>(*static_cast<const TdFunction*>(object));
  s[0] = &x.chatId;
  s[1] = &x.note;
  s[2] = &x.ids;
  s[3] = &x.rows;
  s[4] = &x.list;
  s[5] = &x.ratio;
}
void nodeSlots(const void* object, const void** s) {
  const auto& x = static_cast<const Node&>(*static_cast<const TdObject*>(object));
  s[0] = &x.value;
  s[1] = &x.next;
}

extern const rt::ClassInfo kNodeInfo;
constexpr rt::TypeDesc kInt64List{rt::Kind::List, &rt::kInt64Type, nullptr, &rt::ListSlot<std::int64_t>::ops};
constexpr rt::TypeDesc kTextList{rt::Kind::List, &rt::kStringType, nullptr, &rt::ListSlot<std::string>::ops};
constexpr rt::TypeDesc kTextRows{rt::Kind::List, &kTextList, nullptr, &rt::ListSlot<std::vector<std::string>>::ops};
constexpr rt::TypeDesc kNodeType{rt::Kind::Object, nullptr, &kNodeInfo, &rt::ObjectSlot<Node>::ops};

const rt::FieldInfo kSampleFields[] = {
    {"chat_id", "chatId", "int64", &rt::kInt64Type, 0, ""},
    {"mode", "", "string", &rt::kStringType, rt::kFixed, R"("fast")"},
    {"reserved", "", "null", nullptr, rt::kAlwaysNull, ""},
    {"note", "note", "string", &rt::kStringType, rt::kNullable, ""},
    {"ids", "ids", "vector<int64>", &kInt64List, 0, ""},
    {"rows", "rows", "vector<vector<string>>", &kTextRows, 0, ""},
    {"list", "list", "Node", &kNodeType, rt::kOptional, ""},
    {"ratio", "ratio", "double", &rt::kDoubleType, 0, ""},
};
const std::uint16_t kSampleKeys[] = {0, 4, 6, 1, 3, 7, 2, 5};
const rt::FieldInfo kFixedFields[] = {
    {"limit", "", "int32", &rt::kIntType, rt::kFixed, "100"},
    {"only_local", "", "Bool", &rt::kBoolType, rt::kFixed, "true"},
};
const std::uint16_t kFixedKeys[] = {0, 1};
const rt::FieldInfo kNodeFields[] = {
    {"value", "value", "int32", &rt::kIntType, 0, ""},
    {"next", "next", "Node", &kNodeType, rt::kOptional, ""},
};
const std::uint16_t kNodeKeys[] = {1, 0};

std::shared_ptr<TdFunction> createSample() { return std::make_shared<SampleRequest>(); }
std::shared_ptr<TdObject> createNode() { return std::make_shared<Node>(); }

const rt::ClassInfo kSampleInfo{"sampleRequest", "SampleRequest", "test", "test.tl", rt::ClassKind::Request,
                                nullptr, &kNodeInfo, kSampleFields, kSampleKeys, &sampleSlots, nullptr, nullptr,
                                &createSample};
const rt::ClassInfo kFixedInfo{"fixedRequest", "FixedRequest", "test", "test.tl", rt::ClassKind::Request, nullptr,
                               &kNodeInfo, kFixedFields, kFixedKeys, nullptr, nullptr, nullptr, nullptr};
const rt::ClassInfo kNodeInfo{"node", "Node", "test", "test.tl", rt::ClassKind::WithFields, nullptr, nullptr,
                              kNodeFields, kNodeKeys, &nodeSlots, &createNode, nullptr, nullptr};

const rt::ClassInfo& SampleRequest::classInfo() const { return kSampleInfo; }
const rt::ClassInfo& FixedRequest::classInfo() const { return kFixedInfo; }
const rt::ClassInfo& Node::classInfo() const { return kNodeInfo; }

TEST(RequestRules, EveryParameterIsWrittenInOrder) {
  SampleRequest r;
  r.chatId = -1001234567890123LL;
  r.ids = {std::numeric_limits<std::int64_t>::min(), 5};
  r.rows = {{"a"}, {}};
  r.ratio = 0.25;
  EXPECT_EQ(r.toJson().dump(),
            R"({"chat_id":"-1001234567890123","mode":"fast","reserved":null,"note":null,)"
            R"("ids":["-9223372036854775808","5"],"rows":[["a"],[]],"list":null,"ratio":0.25,"@type":"sampleRequest"})");
  r.note = "";
  EXPECT_EQ(r.toJson()["note"], "");
}

TEST(RequestRules, EqualityAndHashCoverMembersAndFixedValues) {
  SampleRequest a, b;
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hashCode(), b.hashCode());
  b.note = "";
  EXPECT_FALSE(a.equals(b));  // absent text is not the empty text
  b.note.reset();
  b.ratio = std::numeric_limits<double>::quiet_NaN();
  a.ratio = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(a.equals(b));  // NaN equals nothing
  EXPECT_TRUE(a.equals(a));   // but an instance is itself
  a.ratio = b.ratio = 0;
  b.rows = {{}};
  EXPECT_FALSE(a.equals(b));
  EXPECT_FALSE(a.equals(FixedRequest()));

  // A request of fixed values only hashes its class and those values, and is not cached:
  // the same value always gives the same hash.
  const FixedRequest f1, f2;
  EXPECT_TRUE(f1.equals(f2));
  EXPECT_EQ(f1.hashCode(), f2.hashCode());
  EXPECT_NE(f1.hashCode(), std::hash<std::string_view>{}("fixedRequest"));
  EXPECT_EQ(f1.toJson().dump(), R"({"limit":100,"only_local":true,"@type":"fixedRequest"})");
}

TEST(RequestRules, ReadingARequestSkipsFixedParameters) {
  const auto r = rt::requestFromJson(
      kSampleInfo, Json::parse(R"({"chat_id":"7","mode":"slow","reserved":5,"note":"n","ids":[1,"2"],"rows":[null,["x"]]})"));
  const auto& s = static_cast<const SampleRequest&>(*r);
  EXPECT_EQ(s.chatId, 7);
  EXPECT_EQ(s.note, "n");
  EXPECT_EQ(s.ids, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(s.rows, (std::vector<std::vector<std::string>>{{}, {"x"}}));
  EXPECT_EQ(r->toJson()["mode"], "fast");
}

Json chain(int depth) {
  Json node = Json::object();
  node["value"] = depth;
  for (int i = 0; i < depth; ++i) {
    Json outer = Json::object();
    outer["value"] = i;
    outer["next"] = std::move(node);
    node = std::move(outer);
  }
  return node;
}

TEST(NestingLimit, DeepJsonIsADecodeError) {
  EXPECT_NO_THROW(rt::decodeAs(kNodeInfo, chain(rt::kMaxDepth - 2)));
  EXPECT_THROW(rt::decodeAs(kNodeInfo, chain(rt::kMaxDepth + 1)), DecodeError);
  // Far deeper than any stack would take if it were followed.
  EXPECT_THROW(rt::decodeAs(kNodeInfo, chain(200000)), DecodeError);
}

// The text of a chain `depth` objects deep, written without a recursive writer, so that a
// text far deeper than any stack could write is cheap to make.
std::string chainText(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"@type":"node","value":)" + std::to_string(i) + R"(,"next":)";
  text += R"({"@type":"node","value":)" + std::to_string(depth) + "}";
  text.append(static_cast<std::size_t>(depth), '}');
  return text;
}

TdObjectPtr decodeText(const std::string& text, int parserDepth) {
  simdjson::dom::parser parser;
  if (parser.allocate(text.size() + 64, static_cast<std::size_t>(parserDepth)) != simdjson::SUCCESS) return nullptr;
  simdjson::dom::element root;
  if (parser.parse(text).get(root) != simdjson::SUCCESS) return nullptr;
  return rt::decodeDomAs(kNodeInfo, root);
}

TEST(NestingLimit, IsAlsoKeptOnTheSimdjsonPath) {
  EXPECT_THROW(decodeText(chainText(5000), 20000), DecodeError);
}

// Runs `work` on a thread of its own with a stack of `bytes`, far smaller than the UI thread's
// where the program decodes, so that a limit that only holds on a large stack shows here.
void onStackOf(std::size_t bytes, void (*work)()) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        reinterpret_cast<void (*)()>(argument)();
        return nullptr;
      },
      reinterpret_cast<void*>(work));
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(started, 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

void decodeAndWriteTheDeepestChains() {
  const std::string deepest = chainText(rt::kMaxDepth - 2);
  const TdObjectPtr fromJson = rt::decodeAs(kNodeInfo, Json::parse(deepest));
  const TdObjectPtr fromDom = decodeText(deepest, rt::kMaxDepth + 8);
  ASSERT_TRUE(fromJson);
  ASSERT_TRUE(fromDom);
  // Written back out and read again, the chain is the same one.
  const std::string written = fromDom->toJson().dump();
  EXPECT_EQ(rt::decodeAs(kNodeInfo, Json::parse(written))->toJson(), fromDom->toJson());
  EXPECT_EQ(fromJson->toJson(), fromDom->toJson());
  EXPECT_GT(written.size(), deepest.size() / 2);
  // A text deeper than the limit fails as a decode error, not as an overflow.
  EXPECT_THROW(rt::decodeAs(kNodeInfo, Json::parse(chainText(200000))), DecodeError);
  EXPECT_THROW(decodeText(chainText(200000), 200008), DecodeError);
}

TEST(NestingLimit, HoldsOnASmallStack) {
  // A quarter of the UI thread's usual 8 MiB. A chain at the limit takes between half a
  // megabyte and one in an optimised build; the sanitizers' larger frames must fit as well.
  onStackOf(std::size_t{2048} << 10, &decodeAndWriteTheDeepestChains);
}

TEST(Int64Text, ParsesOnlyWholeSignedDecimals) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {{"0", 0},
               {"-0", 0},
               {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
               {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
               {"9223372036854775808", std::nullopt},
               {"+1", std::nullopt},
               {"1 ", std::nullopt},
               {"0x10", std::nullopt},
               {"1e3", std::nullopt},
               {"", std::nullopt},
               {"-", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(rt::parseInt64(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace td_api
