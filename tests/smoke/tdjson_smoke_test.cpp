#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The real libtdjson, as installed by the bootstrap, answers a synchronous request offline.
TEST(TdjsonSmoke, RealLibraryParsesTextEntities) {
  const char* path = std::getenv("TDJSON_PATH");
  ASSERT_NE(path, nullptr) << "TDJSON_PATH is not set";
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Execute = const char* (*)(const char*);
  auto execute = reinterpret_cast<Execute>(dlsym(lib, "td_execute"));
  ASSERT_NE(execute, nullptr);

  const char* answer = execute(R"({"@type":"getTextEntities","text":"see https://example.org @norvel"})");
  ASSERT_NE(answer, nullptr);
  const std::string text = answer;
  EXPECT_NE(text.find("\"@type\":\"textEntities\""), std::string::npos) << text;
  EXPECT_NE(text.find("textEntityTypeUrl"), std::string::npos) << text;
  EXPECT_NE(text.find("textEntityTypeMention"), std::string::npos) << text;
}

}  // namespace
