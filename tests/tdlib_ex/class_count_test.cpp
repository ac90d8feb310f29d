// The number of classes per area that the schema must end up with. An area whose schema
// file does not exist yet is skipped; the borrowed classes belong to no area's count.
#include "tdlib_ex/runtime/class_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace td_api {
namespace {

// What the schema of one area must yield. The area string serves twice: it completes the file
// name, so "05" looks for objects_05.tl, and it is compared with the area of each class, so the
// leading zero matters.
struct AreaCount {
  const char* area;
  int abstract;
  int withFields;
  int withoutFields;
};

const AreaCount kObjectAreas[] = {
    {"01", 6, 42, 25},  {"03", 1, 195, 0},   {"05", 31, 198, 105}, {"08", 25, 163, 77}, {"09", 6, 131, 17},
    {"10", 23, 75, 57}, {"13", 14, 100, 14}, {"18", 28, 150, 58},  {"21", 21, 93, 58},  {"22", 14, 211, 30},
    {"24", 6, 57, 19},  {"29", 24, 158, 88}, {"30", 20, 99, 31},
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the struct's
// namespace. Without it a failing parameter would be shown as raw bytes.
void PrintTo(const AreaCount& c, std::ostream* out) { *out << "area " << c.area; }

bool hasSchemaFile(const std::string& name) {
  const auto files = rt::schemaFiles();
  return std::find(files.begin(), files.end(), name) != files.end();
}

class ObjectClassCount : public ::testing::TestWithParam<AreaCount> {};

TEST_P(ObjectClassCount, MatchesTheArea) {
  const AreaCount& expected = GetParam();
  if (!hasSchemaFile(std::string("objects_") + expected.area + ".tl")) {
    GTEST_SKIP() << "no schema file for area " << expected.area << " yet";
  }
  int abstract = 0, withFields = 0, withoutFields = 0;
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (cls->area != expected.area || !cls->isObject()) continue;
    // Each comparison adds 0 or 1. A class has one kind, so it raises at most one of the three
    // counters.
    abstract += cls->kind == rt::ClassKind::Abstract;
    withFields += cls->kind == rt::ClassKind::WithFields;
    withoutFields += cls->kind == rt::ClassKind::WithoutFields;
  }
  EXPECT_EQ(abstract, expected.abstract);
  EXPECT_EQ(withFields, expected.withFields);
  EXPECT_EQ(withoutFields, expected.withoutFields);
}

// The generated suffix may hold only letters, digits and underscores and must differ between
// parameters; area "01" gives area01.
INSTANTIATE_TEST_SUITE_P(Areas, ObjectClassCount, ::testing::ValuesIn(kObjectAreas),
                         [](const auto& info) { return std::string("area") + info.param.area; });

TEST(RequestClassCount, MatchesTheRequestAreas) {
  const bool first = hasSchemaFile("functions_06.tl");
  const bool second = hasSchemaFile("functions_17.tl");
  if (!first && !second) GTEST_SKIP() << "no request schema files yet";
  // Reading an absent area through operator[] gives 0, so a schema file that is present but yields
  // no requests fails the comparison below.
  std::map<std::string, int> perArea;
  int withoutParameters = 0;
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (cls->kind != rt::ClassKind::Request) continue;
    ++perArea[std::string(cls->area)];
    withoutParameters += cls->fields.empty();
  }
  if (first) {
    EXPECT_EQ(perArea["06"], 416);
  }
  if (second) {
    EXPECT_EQ(perArea["17"], 424);
  }
  // The count of requests without parameters is summed over both areas, so it can be compared only
  // when both files are there.
  if (first && second) {
    EXPECT_EQ(withoutParameters, 91);
  }
}

}  // namespace
}  // namespace td_api
