// The request-side rules and the rules no class of the current schema exercises, on
// descriptors written here by hand the way the generator writes them.
#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/runtime/object_runtime.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <simdjson.h>

#include <limits>

namespace td_api {
namespace {

// A request with every kind of parameter: int64, a fixed one, an always-null parameter,
// a nullable text, an int64 list, a list of text lists and an optional object.
class SampleRequest final : public TdFunction {
 public:
  std::int64_t chatId{};
  std::string mode = "fast";
  std::optional<std::string> note;
  std::vector<std::int64_t> ids;
  std::vector<std::vector<std::string>> rows;
  std::shared_ptr<const TdObject> list;
  double ratio{};
  const rt::ClassInfo& classInfo() const override;
  std::int32_t getId() const override { return 0; }
};

// A request made of fixed parameters only.
class FixedRequest final : public TdFunction {
 public:
  std::int64_t limit = 100;
  bool onlyLocal = true;
  const rt::ClassInfo& classInfo() const override;
  std::int32_t getId() const override { return 0; }
};

// An object that holds itself, for the nesting limit.
class Node final : public TdObject {
 public:
  std::int64_t value{};
  std::shared_ptr<const Node> next;
  const rt::ClassInfo& classInfo() const override;
  std::int32_t getId() const override { return 0; }
};

void sampleSlots(const void* object, const void** s) {
  const auto& x = static_cast<const SampleRequest&>(*static_cast<const TdFunction*>(object));
  s[0] = &x.chatId;
  s[1] = &x.mode;
  s[2] = &x.note;
  s[3] = &x.ids;
  s[4] = &x.rows;
  s[5] = &x.list;
  s[6] = &x.ratio;
}
void fixedSlots(const void* object, const void** s) {
  const auto& x = static_cast<const FixedRequest&>(*static_cast<const TdFunction*>(object));
  s[0] = &x.limit;
  s[1] = &x.onlyLocal;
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
    {"mode", "mode", "string", &rt::kStringType, rt::kFixed, R"("fast")"},
    {"reserved", "", "null", nullptr, rt::kAlwaysNull, ""},
    {"note", "note", "string", &rt::kStringType, rt::kNullable, ""},
    {"ids", "ids", "vector<int64>", &kInt64List, 0, ""},
    {"rows", "rows", "vector<vector<string>>", &kTextRows, 0, ""},
    {"list", "list", "Node", &kNodeType, rt::kOptional, ""},
    {"ratio", "ratio", "double", &rt::kDoubleType, 0, ""},
};
const std::uint16_t kSampleKeys[] = {0, 4, 6, 1, 3, 7, 2, 5};
const rt::FieldInfo kFixedFields[] = {
    {"limit", "limit", "int32", &rt::kIntType, rt::kFixed, "100"},
    {"only_local", "onlyLocal", "Bool", &rt::kBoolType, rt::kFixed, "true"},
};
const std::uint16_t kFixedKeys[] = {0, 1};
const rt::FieldInfo kNodeFields[] = {
    {"value", "value", "int32", &rt::kIntType, 0, ""},
    {"next", "next", "Node", &kNodeType, rt::kOptional, ""},
};
const std::uint16_t kNodeKeys[] = {1, 0};

std::shared_ptr<TdFunction> createSample() { return std::make_shared<SampleRequest>(); }
std::shared_ptr<TdFunction> createFixed() { return std::make_shared<FixedRequest>(); }
std::shared_ptr<TdObject> createNode() { return std::make_shared<Node>(); }

const rt::ClassInfo kSampleInfo{"sampleRequest", "SampleRequest", "test",        "test.tl",   rt::ClassKind::Request,
                                nullptr,         &kNodeInfo,      kSampleFields, kSampleKeys, &sampleSlots,
                                nullptr,         nullptr,         &createSample};
const rt::ClassInfo kFixedInfo{"fixedRequest", "FixedRequest", "test",       "test.tl",  rt::ClassKind::Request,
                               nullptr,        &kNodeInfo,     kFixedFields, kFixedKeys, &fixedSlots,
                               nullptr,        nullptr,        &createFixed};
const rt::ClassInfo kNodeInfo{"node",      "Node",  "test",      "test.tl", rt::ClassKind::WithFields,
                              nullptr,     nullptr, kNodeFields, kNodeKeys, &nodeSlots,
                              &createNode, nullptr, nullptr};

const rt::ClassInfo& SampleRequest::classInfo() const { return kSampleInfo; }
const rt::ClassInfo& FixedRequest::classInfo() const { return kFixedInfo; }
const rt::ClassInfo& Node::classInfo() const { return kNodeInfo; }

TEST(RequestRules, EveryParameterIsWrittenInOrder) {
  SampleRequest r;
  r.chatId = -1001234567890123LL;
  r.ids = {std::numeric_limits<std::int64_t>::min(), 5};
  r.rows = {{"a"}, {}};
  r.ratio = 0.25;
  EXPECT_EQ(
      r.toJson().dump(),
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

  // A request of fixed parameters only hashes its class and their values, and is not cached:
  // the same value always gives the same hash.
  FixedRequest f1, f2;
  EXPECT_TRUE(f1.equals(f2));
  EXPECT_EQ(f1.hashCode(), f2.hashCode());
  EXPECT_NE(f1.hashCode(), std::hash<std::string_view>{}("fixedRequest"));
  EXPECT_EQ(f1.toJson().dump(), R"({"limit":100,"only_local":true,"@type":"fixedRequest"})");
  // A fixed parameter is the first value of a member that the caller may set.
  f2.limit = 5;
  EXPECT_FALSE(f1.equals(f2));
  EXPECT_NE(f1.hashCode(), f2.hashCode());
  EXPECT_EQ(f2.toJson().dump(), R"({"limit":5,"only_local":true,"@type":"fixedRequest"})");
}

TEST(RequestRules, ReadingARequestTakesFixedParametersAndSkipsNullOnes) {
  const auto r = rt::requestFromJson(
      kSampleInfo,
      Json::parse(R"({"chat_id":"7","mode":"slow","reserved":5,"note":"n","ids":[1,"2"],"rows":[null,["x"]]})"));
  const auto& s = static_cast<const SampleRequest&>(*r);
  EXPECT_EQ(s.chatId, 7);
  EXPECT_EQ(s.note, "n");
  EXPECT_EQ(s.ids, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(s.rows, (std::vector<std::vector<std::string>>{{}, {"x"}}));
  EXPECT_EQ(s.mode, "slow");
  EXPECT_EQ(r->toJson()["reserved"], nullptr);
  const auto defaults = rt::requestFromJson(kSampleInfo, Json::parse(R"({"chat_id":"7"})"));
  EXPECT_EQ(defaults->toJson()["mode"], "fast");
}

TEST(RequestRules, AFixedValueIsReadIntoItsMemberByTheFieldsRules) {
  std::string mode;
  rt::readFixedValue(kSampleFields[1], &mode);
  EXPECT_EQ(mode, "fast");
  std::int64_t limit = 0;
  rt::readFixedValue(kFixedFields[0], &limit);
  EXPECT_EQ(limit, 100);
  const rt::FieldInfo wrongKind{"limit", "limit", "int32", &rt::kIntType, rt::kFixed, R"("many")"};
  EXPECT_THROW(rt::readFixedValue(wrongKind, &limit), DecodeError);
  const rt::FieldInfo noJson{"limit", "limit", "int32", &rt::kIntType, rt::kFixed, "{"};
  EXPECT_THROW(rt::readFixedValue(noJson, &limit), DecodeError);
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

// The same chain as text, written without recursion: nlohmann's dump would follow the nesting
// on the stack.
std::string chainText(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"value":)" + std::to_string(i) + R"(,"next":)";
  text += R"({"value":)" + std::to_string(depth) + "}";
  text.append(depth, '}');
  return text;
}

TEST(NestingLimit, IsAlsoKeptOnTheSimdjsonPath) {
  const std::string text = chainText(5000);
  simdjson::dom::parser parser;
  ASSERT_EQ(parser.allocate(text.size() + 64, 20000), simdjson::SUCCESS);
  simdjson::dom::element root;
  ASSERT_EQ(parser.parse(text).get(root), simdjson::SUCCESS);
  EXPECT_THROW(rt::decodeDomAs(kNodeInfo, root), DecodeError);
}

// Runs `f` on a thread of `stackBytes` of stack, as a decoder or writer on a worker would.
template <class F>
void onSmallStack(std::size_t stackBytes, F f) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<F*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Rich texts nest through an object, a list and an object again per level, the deepest kind
// of frame the reader has: `levels` of them.
std::string richTextText(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"@type":"richTexts","texts":[{"@type":"richTextBold","text":)";
  text += R"({"@type":"richTextPlain","text":"x"})";
  for (int i = 0; i < levels; ++i) text += "}]}";
  return text;
}

// The receive thread and Qt's pool threads have the platform's 8 MiB. An eighth of that holds
// the deepest accepted object through both readers, the writer and the JSON text; with
// AddressSanitizer's frames the DOM reader alone needs 3 to 4 MiB for it, so there the test
// asks for three quarters of the real stack.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSmallestStack = 6 * 1024 * 1024;
#else
constexpr std::size_t kSmallestStack = 1024 * 1024;
#endif

TEST(NestingLimit, HoldsOnASmallStack) {
  const int accepted = (rt::kMaxDepth - 1) / 3;
  const std::string deepest = richTextText(accepted);
  const std::string tooDeep = richTextText(accepted + 2);
  struct Outcome {
    bool nlohmannDecoded = false, simdjsonDecoded = false, rewritten = false;
    bool nlohmannRefused = false, simdjsonRefused = false;
  } outcome;
  onSmallStack(kSmallestStack, [&] {
    auto viaSimdjson = [](const std::string& text) {
      simdjson::dom::parser parser;
      simdjson::dom::element root;
      if (parser.parse(text).get(root) != simdjson::SUCCESS) return TdObjectPtr();
      return rt::decodeDomAny(root);
    };
    try {
      const TdObjectPtr a = rt::decodeAny(Json::parse(deepest));
      outcome.nlohmannDecoded = a != nullptr;
      const TdObjectPtr b = viaSimdjson(deepest);
      outcome.simdjsonDecoded = b != nullptr;
      if (a) {
        const TdObjectPtr again = rt::decodeAny(Json::parse(a->toJson().dump()));
        outcome.rewritten = again && again->equals(*a);
      }
    } catch (const DecodeError&) {
    }
    try {
      rt::decodeAny(Json::parse(tooDeep));
    } catch (const DecodeError&) {
      outcome.nlohmannRefused = true;
    }
    try {
      viaSimdjson(tooDeep);
    } catch (const DecodeError&) {
      outcome.simdjsonRefused = true;
    }
  });
  EXPECT_TRUE(outcome.nlohmannDecoded);
  EXPECT_TRUE(outcome.simdjsonDecoded);
  EXPECT_TRUE(outcome.rewritten);
  EXPECT_TRUE(outcome.nlohmannRefused);
  EXPECT_TRUE(outcome.simdjsonRefused);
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
