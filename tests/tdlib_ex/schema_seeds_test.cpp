// The decoder's fuzz seeds written from the schema (src/tdlib_ex/generator/seed_writer.h): one
// per object class, and each decodes to an object of its own class, so every class's decoder is
// where the fuzzer starts from.
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/generator/schema_parser.h"
#include "tdlib_ex/generator/seed_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(SchemaSeeds, EveryObjectClassHasASeedThatDecodesToItself) {
  std::vector<norvel::tdgen::SchemaSource> sources;
  for (const auto& file : std::filesystem::directory_iterator(NORVEL_SCHEMA_DIR)) {
    if (file.path().extension() != ".tl") continue;
    std::ifstream in(file.path());
    std::ostringstream text;
    text << in.rdbuf();
    sources.push_back({file.path().string(), text.str()});
  }
  norvel::tdgen::Schema schema;
  std::vector<std::string> errors;
  ASSERT_TRUE(norvel::tdgen::parseSchema(sources, schema, errors));
  std::size_t objects = 0;
  for (const auto& d : schema.definitions) objects += d.kind == norvel::tdgen::DefKind::Object ? 1 : 0;

  const auto seeds = norvel::tdgen::writeSeeds(schema);
  EXPECT_EQ(seeds.size(), objects);
  for (const auto& [name, text] : seeds) {
    SCOPED_TRACE(name);
    const td_api::Json json = td_api::Json::parse(text);
    td_api::TdObjectPtr object;
    EXPECT_NO_THROW(object = td_api::ConvertExtensions::toTdObject(json));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->toJson().value("@type", std::string()), json["@type"].get<std::string>());
  }
}

}  // namespace
