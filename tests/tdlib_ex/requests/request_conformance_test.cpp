#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/runtime/object_runtime.h"
#include "tdlib_ex/td_api.h"

#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every request class, built from its descriptors with sample parameters, is handed to the
// real TDLib's td_execute: TDLib parses a request completely before it answers that the
// method cannot run synchronously, so whatever it fails to parse is a request (or a kind
// inside it) that the installed TDLib does not know in that form.
namespace {

namespace rt = td_api::rt;
using td_api::Json;

// Requests that the installed TDLib (1.8.67) does not parse, with the reason. The sweep
// fails both when another request fails and when one of these starts to parse.
const std::map<std::string, std::string, std::less<>> kKnownExceptions = {
    {"deleteCommunity", "communities are newer than TDLib 1.8.67"},
    {"getCommunityFullInfo", "communities are newer than TDLib 1.8.67"},
    {"setCommunityPermissions", "communities are newer than TDLib 1.8.67"},
    {"setCommunityPhoto", "communities are newer than TDLib 1.8.67"},
    {"getCurrencyExchangeRates", "currency exchange rates are newer than TDLib 1.8.67"},
};

constexpr std::string_view kParseFailure = "Failed to parse JSON object as TDLib request";

// Top-level int53 parameters get a value beyond the int32 range, so an int32 that TDLib
// expects but the schema calls int53 shows up as a parse failure.
constexpr std::int64_t kSampleInt32 = 7;
constexpr std::int64_t kSampleInt53 = (std::int64_t{1} << 40) + 5;
constexpr std::int64_t kSampleInt64 = (std::int64_t{1} << 60) + 7;
constexpr const char* kSampleBytes = "c2FtcGxl";  // base64, as TDLib reads bytes
// Nested objects belong to the object classes' own checks; they stay shallow here.
constexpr int kMaxNesting = 3;

// The innermost kind of a schema kind text ("vector<vector<int53>>" gives "int53").
std::string_view innermost(std::string_view kind) {
  while (kind.starts_with("vector<") && kind.ends_with(">")) kind = kind.substr(7, kind.size() - 8);
  return kind;
}

class Samples {
 public:
  Samples() {
    for (const rt::ClassInfo* cls : rt::allClasses()) {
      if (cls->base) kinds_[cls->base].push_back(cls);
    }
  }

  // The kind of an abstract base with the fewest fields (then the first by name): the one
  // least likely to drag in classes of other areas.
  const rt::ClassInfo* simplestKind(const rt::ClassInfo& base) const {
    auto it = kinds_.find(&base);
    if (it == kinds_.end() || it->second.empty()) return nullptr;
    return *std::min_element(it->second.begin(), it->second.end(), [](const rt::ClassInfo* a, const rt::ClassInfo* b) {
      if (a->fields.size() != b->fields.size()) return a->fields.size() < b->fields.size();
      return a->typeName < b->typeName;
    });
  }

  Json object(const rt::ClassInfo& cls, int depth) const {
    const rt::ClassInfo* concrete = &cls;
    if (cls.kind == rt::ClassKind::Abstract) concrete = simplestKind(cls);
    if (!concrete) return nullptr;
    // A field-less borrowed class stands in for a class not transcribed yet.
    if (concrete->area == "borrowed" && concrete->kind == rt::ClassKind::WithoutFields) usesStandIn_ = true;
    Json json = Json::object();
    for (const rt::FieldInfo& field : concrete->fields) {
      if (field.has(rt::kOptional) && depth >= kMaxNesting) {
        json[std::string(field.key)] = nullptr;
      } else {
        json[std::string(field.key)] = value(*field.type, innermost(field.schemaKind), depth + 1, kSampleInt32);
      }
    }
    json["@type"] = std::string(concrete->typeName);
    return json;
  }

  Json value(const rt::TypeDesc& type, std::string_view scalarKind, int depth, std::int64_t int53) const {
    switch (type.kind) {
      case rt::Kind::Int:
        return scalarKind == "int53" ? int53 : kSampleInt32;
      case rt::Kind::Int64:
        return std::to_string(kSampleInt64);
      case rt::Kind::Double:
        return 1.5;
      case rt::Kind::Bool:
        return true;
      case rt::Kind::String:
        return scalarKind == "bytes" ? kSampleBytes : "sample";
      case rt::Kind::Object:
        return object(*type.cls, depth);
      case rt::Kind::List: {
        Json list = Json::array();
        if (depth < kMaxNesting) list.push_back(value(*type.element, scalarKind, depth + 1, int53));
        return list;
      }
    }
    return nullptr;
  }

  // Writes a sample into one member slot of a request under construction.
  void fill(const rt::TypeDesc& type, bool nullable, std::string_view scalarKind, void* slot, int depth) const {
    const Json sample = value(type, scalarKind, depth, kSampleInt53);
    switch (type.kind) {
      case rt::Kind::Int:
      case rt::Kind::Int64: {
        const std::int64_t v = type.kind == rt::Kind::Int ? sample.get<std::int64_t>() : kSampleInt64;
        nullable ? void(*static_cast<std::optional<std::int64_t>*>(slot) = v)
                 : void(*static_cast<std::int64_t*>(slot) = v);
        return;
      }
      case rt::Kind::Double:
        nullable ? void(*static_cast<std::optional<double>*>(slot) = 1.5) : void(*static_cast<double*>(slot) = 1.5);
        return;
      case rt::Kind::Bool:
        nullable ? void(*static_cast<std::optional<bool>*>(slot) = true) : void(*static_cast<bool*>(slot) = true);
        return;
      case rt::Kind::String: {
        std::string v = sample.get<std::string>();
        nullable ? void(*static_cast<std::optional<std::string>*>(slot) = std::move(v))
                 : void(*static_cast<std::string*>(slot) = std::move(v));
        return;
      }
      case rt::Kind::Object:
        type.ops->assign(slot, rt::decodeAs(*type.cls, sample));
        return;
      case rt::Kind::List:
        type.ops->resize(slot, 1);
        fill(*type.element, false, scalarKind, type.ops->at(slot, 0), depth + 1);
        return;
    }
  }

  td_api::TdFunctionPtr request(const rt::ClassInfo& cls) const {
    usesStandIn_ = false;
    std::shared_ptr<td_api::TdFunction> made = cls.createRequest();
    if (cls.slots) {
      std::vector<const void*> slots(cls.memberCount());
      cls.slots(static_cast<const td_api::TdFunction*>(made.get()), slots.data());
      std::size_t member = 0;
      for (const rt::FieldInfo& field : cls.fields) {
        if (!field.isMember()) continue;
        // The instance is still ours alone: filling it is its construction.
        fill(*field.type, field.has(rt::kNullable), innermost(field.schemaKind), const_cast<void*>(slots[member++]), 0);
      }
    }
    return made;
  }

  // Whether the last request built holds a stand-in: its JSON cannot be TDLib's yet.
  bool usedStandIn() const { return usesStandIn_; }

 private:
  std::map<const rt::ClassInfo*, std::vector<const rt::ClassInfo*>> kinds_;
  mutable bool usesStandIn_ = false;
};

class Tdjson {
 public:
  Tdjson() {
    const char* path = std::getenv("TDJSON_PATH");
    if (!path) return;
    lib_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib_) execute_ = reinterpret_cast<const char* (*)(const char*)>(dlsym(lib_, "td_execute"));
  }
  // TDLib stays loaded for the rest of the process: its threads outlive any unloading.
  Tdjson(const Tdjson&) = delete;
  Tdjson& operator=(const Tdjson&) = delete;

  bool loaded() const { return execute_ != nullptr; }

  Json execute(const Json& request) const {
    const char* answer = execute_(request.dump().c_str());
    return answer ? Json::parse(answer, nullptr, false) : Json();
  }

 private:
  void* lib_ = nullptr;
  const char* (*execute_)(const char*) = nullptr;
};

// TDLib writes every synchronous request it runs to its log; the sweep keeps it quiet and
// leaves the level as it found it.
class QuietLog {
 public:
  explicit QuietLog(const Tdjson& td) : td_(td) {
    const Json level = td_.execute({{"@type", "getLogVerbosityLevel"}});
    previous_ = level.value("verbosity_level", 1);
    silence();
  }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
  ~QuietLog() { td_.execute({{"new_verbosity_level", previous_}, {"@type", "setLogVerbosityLevel"}}); }

  void silence() const { td_.execute({{"new_verbosity_level", 0}, {"@type", "setLogVerbosityLevel"}}); }

 private:
  const Tdjson& td_;
  int previous_ = 1;
};

TEST(RequestConformance, DescriptorsBuildEveryRequest) {
  const Samples samples;
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (cls->kind != rt::ClassKind::Request) continue;
    SCOPED_TRACE(std::string(cls->typeName));
    ASSERT_NE(cls->createRequest, nullptr);
    const td_api::TdFunctionPtr request = samples.request(*cls);
    EXPECT_EQ(&request->classInfo(), cls);
    EXPECT_EQ(request->toJson().value("@type", ""), cls->typeName);
  }
}

TEST(RequestConformance, RealTdlibParsesEveryRequest) {
  const Tdjson td;
  ASSERT_TRUE(td.loaded()) << "TDJSON_PATH does not name a loadable TDLib";
  const QuietLog quiet(td);
  // The one synchronous request of the set that writes a file: its database goes here.
  QTemporaryDir sandbox;
  ASSERT_TRUE(sandbox.isValid());
  const std::string languagePackDatabase = sandbox.filePath("langpack.db").toStdString();

  const Samples samples;
  std::map<std::string, std::string> failures;  // type name -> TDLib's message
  std::vector<std::string> unchecked;           // failed, but hold stand-ins
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (cls->kind != rt::ClassKind::Request) continue;
    Json json = samples.request(*cls)->toJson();
    const bool standIn = samples.usedStandIn();
    if (cls->typeName == "getLanguagePackString") json["language_pack_database_path"] = languagePackDatabase;
    const Json answer = td.execute(json);
    // setLogVerbosityLevel really runs; the level goes back at once.
    if (cls->typeName == "setLogVerbosityLevel") quiet.silence();
    ASSERT_TRUE(answer.is_object()) << cls->typeName << ": TDLib gave no JSON answer";
    const std::string message = answer.value("message", "");
    if (answer.value("@type", "") == "error" && std::string_view(message).starts_with(kParseFailure)) {
      if (standIn && !kKnownExceptions.contains(cls->typeName)) {
        unchecked.emplace_back(cls->typeName);
      } else {
        failures[std::string(cls->typeName)] = message;
      }
    }
  }
  if (!unchecked.empty()) {
    std::string names;
    for (const std::string& name : unchecked) names += " " + name;
    RecordProperty("unchecked", names);
    std::cout << "not checked until their parameters' classes are transcribed:" << names << "\n";
  }

  for (const auto& [name, message] : failures) {
    EXPECT_TRUE(kKnownExceptions.contains(name)) << name << ": " << message;
  }
  for (const auto& [name, reason] : kKnownExceptions) {
    EXPECT_TRUE(failures.contains(name)) << name << " parses now (listed as: " << reason << ")";
  }
}

}  // namespace
