#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

namespace td_api {
namespace {

TEST(ReadingRules, DecodesCount) {
  auto object = ConvertExtensions::toTdObject(Json::parse(R"({"@type":"count","count":3})"));
  auto count = std::dynamic_pointer_cast<const Count>(object);
  ASSERT_TRUE(count);
  EXPECT_EQ(count->count, 3);
  EXPECT_EQ(count->toJson().dump(), R"({"count":3,"@type":"count"})");
}

}  // namespace
}  // namespace td_api
