# nlohmann/json.hpp without its two string literal operators (`"…"_json`, `"…"_json_pointer`).
#
# They are the header's only non-template functions that use the library: their bodies name
# `nlohmann::json::parse`, so every translation unit that includes the header instantiates the
# parser, the lexer and the DOM builder of `nlohmann::json` at its end, used or not — 1.1 s a
# file alone, 0.85 s with the precompiled headers' other contents, for each of the build's 400
# objects. The project uses `nlohmann::ordered_json` and no literal of either kind.
#
# The copy is made from the installed header at configure time, placed first on every target's
# include path, and rewritten only when its text changes; the rest of the library's headers are
# the installed ones. Where the installed header does not have the expected text the build uses
# it as it is, and says so.
set(norvel_json_installed "")
foreach(dir IN LISTS nlohmann_json_INCLUDE_DIRS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  if(EXISTS "${dir}/nlohmann/json.hpp")
    set(norvel_json_installed "${dir}/nlohmann/json.hpp")
    break()
  endif()
endforeach()
if(NOT norvel_json_installed)
  get_target_property(norvel_json_dirs nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir IN LISTS norvel_json_dirs)
    if(EXISTS "${dir}/nlohmann/json.hpp")
      set(norvel_json_installed "${dir}/nlohmann/json.hpp")
      break()
    endif()
  endforeach()
endif()

set(norvel_json_begin "inline namespace literals\n{\ninline namespace json_literals\n{\n")
set(norvel_json_end "}  // namespace json_literals\n}  // namespace literals\n")
set(norvel_json_global "#if JSON_USE_GLOBAL_UDLS\n")
set(norvel_json_override "${PROJECT_BINARY_DIR}/include-override")

if(norvel_json_installed)
  file(READ "${norvel_json_installed}" norvel_json_text)
  string(FIND "${norvel_json_text}" "${norvel_json_begin}" norvel_json_at)
  string(FIND "${norvel_json_text}" "${norvel_json_end}" norvel_json_end_at)
  string(FIND "${norvel_json_text}" "${norvel_json_global}" norvel_json_global_at)
endif()
if(norvel_json_installed AND norvel_json_at GREATER -1 AND norvel_json_end_at GREATER norvel_json_at
   AND norvel_json_global_at GREATER norvel_json_end_at)
  string(LENGTH "${norvel_json_end}" norvel_json_end_length)
  math(EXPR norvel_json_after "${norvel_json_end_at} + ${norvel_json_end_length}")
  string(SUBSTRING "${norvel_json_text}" 0 ${norvel_json_at} norvel_json_head)
  string(SUBSTRING "${norvel_json_text}" ${norvel_json_after} -1 norvel_json_tail)
  # The global using-declarations of the removed operators are left out with them.
  string(REPLACE "${norvel_json_global}" "#if 0 // the literal operators are left out\n"
    norvel_json_tail "${norvel_json_tail}")
  file(WRITE "${PROJECT_BINARY_DIR}/CMakeFiles/json.hpp.new"
    "// Made at configure time from ${norvel_json_installed} (cmake/NorvelJsonHeader.cmake).\n"
    "${norvel_json_head}${norvel_json_tail}")
  configure_file("${PROJECT_BINARY_DIR}/CMakeFiles/json.hpp.new"
    "${norvel_json_override}/nlohmann/json.hpp" COPYONLY)
  include_directories(BEFORE SYSTEM "${norvel_json_override}")
else()
  file(REMOVE "${norvel_json_override}/nlohmann/json.hpp")
  message(STATUS "nlohmann/json.hpp is used as installed: its literal operators were not found")
endif()
