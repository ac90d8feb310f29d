#pragma once

#include "td_stand_in/td_stand_in.h"

#include <dlfcn.h>

#include <optional>

namespace norvel::testing {

// The real library's own text parsers answering the stand-in's parse requests, so that a
// sent text is parsed exactly as TDLib parses it. The library is opened privately (its
// symbols stay out of the stand-in's way). False when it cannot be opened.
inline bool useRealParsers(stand_in::TdStandIn& standIn) {
  using Execute = const char* (*)(const char*);
  static const Execute execute = []() -> Execute {
    void* library = dlopen(NORVEL_REAL_TDJSON, RTLD_NOW | RTLD_LOCAL);
    auto found = library ? reinterpret_cast<Execute>(dlsym(library, "td_execute")) : nullptr;
    // The library's own log would print every request it parses.
    if (found) found(R"({"@type":"setLogVerbosityLevel","new_verbosity_level":1})");
    return found;
  }();
  if (execute == nullptr) return false;
  for (const char* type : {"parseMarkdown", "parseTextEntities"}) {
    standIn.handle(type, [](int, const stand_in::Json& request) -> std::optional<stand_in::Json> {
      const char* answer = execute(request.dump().c_str());
      if (answer == nullptr) return std::nullopt;
      return stand_in::Json::parse(answer);
    });
  }
  return true;
}

}  // namespace norvel::testing
