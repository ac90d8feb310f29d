// The system objects whose use goes beyond the generic rules: suggested actions are told apart
// by their JSON text, JSON values are trees as deep as TDLib makes them, and the objects that
// travel to and from the real TDLib must be what TDLib reads and writes.
#include "../decode_support.h"
#include "tdlib_ex/runtime/object_runtime.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace td_api {
namespace {

using testing::decodeBoth;

// The account keeps suggested actions by the text of their encoding, so equal actions must
// always write the same text, whatever order their keys arrived in.
struct ActionTextCase {
  const char* what;
  std::string a;
  std::string b;
  bool sameText;
};

void PrintTo(const ActionTextCase& c, std::ostream* out) { *out << c.what; }

class SuggestedActionText : public ::testing::TestWithParam<ActionTextCase> {};

TEST_P(SuggestedActionText, EqualActionsWriteTheSameText) {
  const ActionTextCase& c = GetParam();
  const testing::Decoded a = decodeBoth(c.a);
  const testing::Decoded b = decodeBoth(c.b);
  ASSERT_NE(a.object, nullptr) << a.error;
  ASSERT_NE(b.object, nullptr) << b.error;
  const std::string textA = a.object->toJson().dump();
  const std::string textB = b.object->toJson().dump();
  EXPECT_EQ(textA == textB, c.sameText) << textA << "\n" << textB;
  EXPECT_EQ(a.object->equals(*b.object), c.sameText);
  // The text survives a round trip unchanged.
  const testing::Decoded again = decodeBoth(textA);
  ASSERT_NE(again.object, nullptr);
  EXPECT_EQ(again.object->toJson().dump(), textA);
}

constexpr const char* kTitle = R"({"@type":"formattedText","text":"Ünïcode ✓","entities":[]})";

INSTANTIATE_TEST_SUITE_P(
    Table, SuggestedActionText,
    ::testing::Values(ActionTextCase{"keys in another order",
                                     R"({"can_be_hidden":true,"@type":"suggestedActionSetLoginEmailAddress"})",
                                     R"({"@type":"suggestedActionSetLoginEmailAddress","can_be_hidden":true})", true},
                      ActionTextCase{"a missing key and its default", R"({"@type":"suggestedActionSetPassword"})",
                                     R"({"@type":"suggestedActionSetPassword","authorization_delay":0})", true},
                      ActionTextCase{"unknown keys are not written",
                                     R"({"@type":"suggestedActionCheckPassword","extra":1})",
                                     R"({"@type":"suggestedActionCheckPassword"})", true},
                      ActionTextCase{"different values",
                                     R"({"@type":"suggestedActionSetPassword","authorization_delay":1})",
                                     R"({"@type":"suggestedActionSetPassword","authorization_delay":2})", false},
                      ActionTextCase{"different kinds without fields", R"({"@type":"suggestedActionCheckPassword"})",
                                     R"({"@type":"suggestedActionCheckPhoneNumber"})", false},
                      ActionTextCase{"nested texts in another key order",
                                     std::string(R"({"@type":"suggestedActionCustom","name":"n","url":"u","title":)") +
                                         kTitle + R"(,"description":)" + kTitle + "}",
                                     std::string(R"({"description":)") + kTitle + R"(,"title":)" + kTitle +
                                         R"(,"url":"u","name":"n","@type":"suggestedActionCustom"})",
                                     true}));

// A chain of `levels` JSON arrays as TDLib writes it in a JsonValue.
std::string nestedArrays(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"@type":"jsonValueArray","values":[)";
  text += R"({"@type":"jsonValueNull"})";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

// A chain of `levels` JSON objects with one member each.
std::string nestedObjects(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) {
    text += R"({"@type":"jsonValueObject","members":[{"@type":"jsonObjectMember","key":"k","value":)";
  }
  text += R"({"@type":"jsonValueNumber","value":1})";
  for (int i = 0; i < levels; ++i) text += "}]}";
  return text;
}

// TDLib accepts JSON of up to about a hundred levels and answers it with a JsonValue tree
// of two or three object levels per JSON level; such a tree must decode, and only far deeper
// input is refused.
TEST(JsonValueDepth, TreesAsDeepAsTdlibMakesThemDecode) {
  for (const std::string& tree : {nestedArrays(110), nestedObjects(110)}) {
    const testing::Decoded d = decodeBoth(tree);
    ASSERT_FALSE(d.failed) << d.error;
    ASSERT_NE(d.object, nullptr);
    const testing::Decoded again = decodeBoth(d.object->toJson().dump());
    ASSERT_NE(again.object, nullptr) << again.error;
    EXPECT_TRUE(again.object->equals(*d.object));
    EXPECT_EQ(again.object->hashCode(), d.object->hashCode());
  }
}

TEST(JsonValueDepth, DeeperTreesFailAsDecodeErrors) {
  // An array level nests two objects of the model, an object level three.
  for (const std::string& tree : {nestedArrays(rt::kMaxDepth / 2 + 5), nestedObjects(rt::kMaxDepth / 3 + 5)}) {
    const testing::Decoded d = decodeBoth(tree);
    EXPECT_TRUE(d.failed);
    EXPECT_NE(d.error.find("deeper"), std::string::npos) << d.error.substr(d.error.size() - 60);
  }
}

// The real TDLib, through its synchronous entry point.
class RealTdlib : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* path = std::getenv("TDJSON_PATH");
    ASSERT_NE(path, nullptr) << "TDJSON_PATH is not set";
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    execute_ = reinterpret_cast<Execute>(dlsym(lib, "td_execute"));
    ASSERT_NE(execute_, nullptr);
    execute(Json{{"@type", "setLogVerbosityLevel"}, {"new_verbosity_level", 0}});
  }

  static Json execute(const Json& request) {
    const char* answer = execute_(request.dump().c_str());
    return answer ? Json::parse(answer) : Json();
  }

  // TDLib parses a request fully before it says that it cannot run it synchronously, so
  // this answer means that every object in the request was read.
  static bool parsed(const Json& request) {
    const Json answer = execute(request);
    return answer.value("@type", "") == "error" &&
           answer.value("message", "").find("can't be executed synchronously") != std::string::npos;
  }

  static Json withObject(const char* type, const char* key, const TdObject& object) {
    Json request;
    request["@type"] = type;
    request[key] = object.toJson();
    return request;
  }

  using Execute = const char* (*)(const char*);
  static inline Execute execute_ = nullptr;
};

TEST_F(RealTdlib, AnswersDecodeIntoTheirClasses) {
  struct Answer {
    Json request;
    const char* typeName;
  };
  const Answer answers[] = {
      {{{"@type", "getLogStream"}}, "logStreamDefault"},
      {{{"@type", "getLogVerbosityLevel"}}, "logVerbosityLevel"},
      {{{"@type", "getLogTags"}}, "logTags"},
      {{{"@type", "getOption"}, {"name", "version"}}, "optionValueString"},
      {{{"@type", "getPhoneNumberInfoSync"}, {"language_code", "en"}, {"phone_number_prefix", "998901234567"}},
       "phoneNumberInfo"},
      {{{"@type", "getJsonValue"}, {"json", R"({"a":[1,2.5,true,null,"x",{"b":{}}],"c":-3})"}}, "jsonValueObject"},
  };
  for (const Answer& a : answers) {
    const std::string text = execute(a.request).dump();
    const testing::Decoded d = decodeBoth(text);
    ASSERT_FALSE(d.failed) << text << "\n" << d.error;
    ASSERT_NE(d.object, nullptr) << text;
    EXPECT_EQ(d.object->getConstructor(), a.typeName);
    const testing::Decoded again = decodeBoth(d.object->toJson().dump());
    ASSERT_NE(again.object, nullptr);
    EXPECT_TRUE(again.object->equals(*d.object)) << text;
  }
  auto info =
      std::dynamic_pointer_cast<const PhoneNumberInfo>(decodeBoth(execute({{"@type", "getPhoneNumberInfoSync"},
                                                                           {"language_code", "en"},
                                                                           {"phone_number_prefix", "998901234567"}})
                                                                      .dump())
                                                           .object);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->country, nullptr);
  EXPECT_EQ(info->country->countryCode, "UZ");
  EXPECT_EQ(info->countryCallingCode, "998");
}

// A JSON document through TDLib and back: TDLib's tree, decoded and written again by this
// model, makes TDLib write the same document as its own tree does.
TEST_F(RealTdlib, JsonValueWrittenBackGivesTheSameDocument) {
  const std::string document = R"({"k":[1,-2.5,true,false,null,"t",{"n":{"m":[]}}],"k":"dup","e":{}})";
  const Json tree = execute({{"@type", "getJsonValue"}, {"json", document}});
  const testing::Decoded d = decodeBoth(tree.dump());
  ASSERT_NE(d.object, nullptr) << d.error;
  const Json fromTdlibTree = execute({{"@type", "getJsonString"}, {"json_value", tree}});
  const Json fromOurTree = execute({{"@type", "getJsonString"}, {"json_value", d.object->toJson()}});
  ASSERT_EQ(fromTdlibTree.value("@type", ""), "text") << fromTdlibTree.dump();
  EXPECT_EQ(fromOurTree, fromTdlibTree);

  // The deepest documents TDLib reads.
  std::string objects;
  for (int i = 0; i < 100; ++i) objects += R"({"a":)";
  objects += "1" + std::string(100, '}');
  for (const std::string& json : {std::string(100, '[') + std::string(100, ']'), objects}) {
    const Json deep = execute({{"@type", "getJsonValue"}, {"json", json}});
    ASSERT_NE(deep.value("@type", ""), "error") << deep.dump();
    EXPECT_FALSE(decodeBoth(deep.dump()).failed);
  }
}

TEST_F(RealTdlib, ReadsTheObjectsThisModelWrites) {
  constexpr std::int64_t kBigId = (std::int64_t{1} << 53) - 1;
  const auto rules = std::make_shared<UserPrivacySettingRules>(std::vector<UserPrivacySettingRule::Ptr>{
      UserPrivacySettingRuleAllowContacts::instance(),
      std::make_shared<UserPrivacySettingRuleAllowUsers>(std::vector<std::int64_t>{1, kBigId}),
      std::make_shared<UserPrivacySettingRuleRestrictChatMembers>(std::vector<std::int64_t>{-1001234567890}),
      UserPrivacySettingRuleRestrictAll::instance()});
  Json privacy = withObject("setUserPrivacySettingRules", "rules", *rules);
  privacy["setting"] = UserPrivacySettingShowStatus::instance()->toJson();
  EXPECT_TRUE(parsed(privacy)) << privacy.dump();

  const OptionValue::Ptr options[] = {
      std::make_shared<OptionValueBoolean>(true), std::make_shared<OptionValueString>("x"),
      std::make_shared<OptionValueInteger>(std::numeric_limits<std::int64_t>::min()), OptionValueEmpty::instance()};
  for (const auto& value : options) {
    Json request = withObject("setOption", "value", *value);
    request["name"] = "norvel_probe";
    EXPECT_TRUE(parsed(request)) << request.dump();
  }

  const ProxyType::Ptr proxyTypes[] = {std::make_shared<ProxyTypeHttp>("u", "p", true),
                                       std::make_shared<ProxyTypeMtproto>("dd00"),
                                       std::make_shared<ProxyTypeSocks5>("u", "p")};
  for (const auto& type : proxyTypes) {
    Json request = withObject("addProxy", "proxy", Proxy("127.0.0.1", 1080, type));
    request["enable"] = false;
    request["comment"] = "";
    EXPECT_TRUE(parsed(request)) << request.dump();
  }

  const Json others[] = {
      withObject("hideSuggestedAction", "action", SuggestedActionSetPassword(7)),
      withObject("hideSuggestedAction", "action", SuggestedActionConvertToBroadcastGroup(kBigId)),
      withObject("setNetworkType", "type", *NetworkTypeMobileRoaming::instance()),
      withObject("checkAuthenticationEmailCode", "code", EmailAddressAuthenticationCode("12345")),
      withObject("setAccountTtl", "ttl", AccountTtl(365)),
      withObject("setNewChatPrivacySettings", "settings", NewChatPrivacySettings(false, kBigId)),
      withObject("setReadDatePrivacySettings", "settings", ReadDatePrivacySettings(true)),
      withObject("resendAuthenticationCode", "reason", ResendCodeReasonVerificationFailed("x")),
  };
  for (const Json& request : others) EXPECT_TRUE(parsed(request)) << request.dump();

  Json phone = withObject("setAuthenticationPhoneNumber", "settings",
                          PhoneNumberAuthenticationSettings(false, false, false, false, false, nullptr, {}));
  phone["phone_number"] = "+998901234567";
  EXPECT_TRUE(parsed(phone)) << phone.dump();
}

}  // namespace
}  // namespace td_api
