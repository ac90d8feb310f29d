// The TDLib stand-in's answer to getPhoneNumberInfoSync beside the real library's, both through
// td_execute: the same JSON for the numbers of the countries the stand-in knows, in every
// language the program asks in. Runs offline (synchronous requests need no network).

#include "td_stand_in/td_stand_in.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace norvel {
namespace {

using InfoJson = nlohmann::json;
using ExecuteFn = const char* (*)(const char*);

ExecuteFn libraryExecute(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<ExecuteFn>(dlsym(library, "td_execute"));
}

InfoJson executed(ExecuteFn execute, const InfoJson& request) {
  const char* answer = execute(request.dump().c_str());
  return answer != nullptr ? InfoJson::parse(answer) : InfoJson();
}

TEST(StandInPhoneNumberInfo, AnswersAsTheRealLibraryDoes) {
  const ExecuteFn real = libraryExecute(NORVEL_REAL_TDJSON);
  ASSERT_NE(real, nullptr) << dlerror();
  const ExecuteFn standIn = libraryExecute(stand_in::TdStandIn::libraryPath());
  ASSERT_NE(standIn, nullptr) << dlerror();
  (void)executed(real, {{"@type", "setLogVerbosityLevel"}, {"new_verbosity_level", 0}});
  // Whole numbers, numbers still being typed and longer ones; digits among other characters;
  // digits that only begin a calling code, and those of no country.
  const char* prefixes[] = {"",           "+",
                            "9",          "99",
                            "998",        "9989",
                            "99890",      "998901234567",
                            "+998 90 123-45-67", "9989012345678",
                            "7",          "79",
                            "76",         "77",
                            "7701",       "79161234567",
                            "77011234567", "791612345678",
                            "1",          "12",
                            "1202",       "12025550123",
                            "4",          "44",
                            "4479",       "447911123456",
                            "44791112345", "999123"};
  for (const char* language : {"uz", "ru", "en"}) {
    for (const char* prefix : prefixes) {
      const InfoJson request{{"@type", "getPhoneNumberInfoSync"}, {"language_code", language}, {"phone_number_prefix", prefix}};
      EXPECT_EQ(executed(standIn, request), executed(real, request)) << language << " " << prefix;
    }
  }
  // A prefix that is not text is refused by both, in the same words.
  const InfoJson number{{"@type", "getPhoneNumberInfoSync"}, {"language_code", "en"}, {"phone_number_prefix", 998}};
  EXPECT_EQ(executed(standIn, number), executed(real, number));
}

}  // namespace
}  // namespace norvel
