// The object side of the schema as a whole: once every area's file is in, the classes and
// their fields must add up to TDLib's schema, kind by kind.
#include "tdlib_ex/runtime/class_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace td_api::schema_completion_test {
namespace {

const char* const kObjectAreas[] = {"01", "03", "05", "08", "09", "10", "13", "18", "21", "22", "24", "29", "30"};

struct Figures {
  int abstract = 0, withFields = 0, withoutFields = 0;
  int fields = 0, integer = 0, int64 = 0, dbl = 0, boolean = 0, text = 0;
  int requiredObject = 0, optionalObject = 0, list = 0;
};

Figures countObjectSide() {
  Figures f;
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (!cls->isObject() || cls->area == "borrowed") continue;
    f.abstract += cls->kind == rt::ClassKind::Abstract;
    f.withFields += cls->kind == rt::ClassKind::WithFields;
    f.withoutFields += cls->kind == rt::ClassKind::WithoutFields;
    for (const rt::FieldInfo& field : cls->fields) {
      ++f.fields;
      switch (field.type->kind) {
        case rt::Kind::Int:
          ++f.integer;
          break;
        case rt::Kind::Int64:
          ++f.int64;
          break;
        case rt::Kind::Double:
          ++f.dbl;
          break;
        case rt::Kind::Bool:
          ++f.boolean;
          break;
        case rt::Kind::String:
          ++f.text;
          break;
        case rt::Kind::Object:
          ++(field.has(rt::kOptional) ? f.optionalObject : f.requiredObject);
          break;
        case rt::Kind::List:
          ++f.list;
          break;
      }
    }
  }
  return f;
}

TEST(SchemaCompletion, ObjectSideMatchesTdlibSchema) {
  const auto files = rt::schemaFiles();
  for (const char* area : kObjectAreas) {
    const std::string name = std::string("objects_") + area + ".tl";
    if (std::find(files.begin(), files.end(), name) == files.end()) {
      GTEST_SKIP() << "area " << area << " has no schema file yet";
    }
  }
  const Figures f = countObjectSide();
  EXPECT_EQ(f.abstract + f.withFields + f.withoutFields, 2470);
  EXPECT_EQ(f.abstract, 219);
  EXPECT_EQ(f.withFields, 1672);
  EXPECT_EQ(f.withoutFields, 579);
  EXPECT_EQ(f.fields, 5022);
  EXPECT_EQ(f.integer, 1369);
  EXPECT_EQ(f.int64, 136);
  EXPECT_EQ(f.dbl, 39);
  EXPECT_EQ(f.boolean, 888);
  EXPECT_EQ(f.text, 936);
  EXPECT_EQ(f.requiredObject + f.optionalObject, 1276);
  EXPECT_EQ(f.list, 378);
}

// Field by field against TDLib's own marking (tests/tdlib_ex/data): a required field that TDLib
// may send as null would fail the whole object that holds it, and an optional one that TDLib
// always sends would hide a malformed answer. Every object field of a listed class is listed.
TEST(SchemaCompletion, RequiredAndOptionalObjectFieldsSplitAsTdlibDoes) {
  std::ifstream in(std::string(TDLIB_EX_TEST_DATA) + "/tdlib_object_fields.txt");
  ASSERT_TRUE(in) << "no field list";
  std::map<std::pair<std::string, std::string>, bool> tdlib;  // (type name, key) -> may be null
  std::set<std::pair<std::string, std::string>> newer;        // no marking of TDLib's to compare with
  std::set<std::string> listedClasses;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string type, key, marking;
    words >> type >> key >> marking;
    ASSERT_TRUE(marking == "optional" || marking == "required" || marking == "newer") << line;
    if (marking == "newer") {
      newer.insert({type, key});
    } else {
      tdlib[{type, key}] = marking == "optional";
    }
    listedClasses.insert(type);
  }
  ASSERT_FALSE(tdlib.empty());

  std::size_t compared = 0;
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (!cls->isObject() || !listedClasses.count(std::string(cls->typeName))) continue;
    for (const rt::FieldInfo& field : cls->fields) {
      if (field.type->kind != rt::Kind::Object) continue;
      const std::pair<std::string, std::string> name{std::string(cls->typeName), std::string(field.key)};
      if (newer.count(name)) continue;
      const auto it = tdlib.find(name);
      if (it == tdlib.end()) {
        ADD_FAILURE() << cls->typeName << "." << field.key << " is an object field TDLib's class does not have";
        continue;
      }
      ++compared;
      EXPECT_EQ(field.has(rt::kOptional), it->second)
          << cls->typeName << "." << field.key << ": TDLib marks it " << (it->second ? "optional" : "required");
    }
  }
  // A listed field the schema lost is a field TDLib sends that nothing reads.
  EXPECT_EQ(compared, tdlib.size());
}

// A kind whose base is missing, or a base without kinds, leaves holders undecodable.
TEST(SchemaCompletion, EveryAbstractBaseHasKinds) {
  for (const rt::ClassInfo* base : rt::allClasses()) {
    if (base->kind != rt::ClassKind::Abstract) continue;
    const auto all = rt::allClasses();
    const bool hasKind = std::any_of(all.begin(), all.end(), [&](const rt::ClassInfo* c) { return c->base == base; });
    EXPECT_TRUE(hasKind) << base->typeName;
  }
}

}  // namespace
}  // namespace td_api::schema_completion_test
