# Helpers that keep every target's settings in one place.

# norvel_library(<name> [STATIC|SHARED] [NO_UNITY] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]
#                [UNITY_ALONE ...])
# A layer of the program. Its include root is src/, so headers are included by their path
# below it (`#include "app/core/log.h"`). It compiles with the program's precompiled header.
# While NORVEL_UNITY_LAYERS is on, its files compile NORVEL_UNITY_LAYERS_BATCH at a time as one
# translation unit (unless NO_UNITY is given: the generated model, whose files are large
# already), except the UNITY_ALONE files, whose file-local helpers share a name with another
# file's (scripts/unity-collisions lists such names; a helper renamed leaves the list).
function(norvel_library name)
  cmake_parse_arguments(ARG "SHARED;NO_UNITY" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;UNITY_ALONE" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  # The layers end up inside `app`, which exports its entry point and nothing else: hidden
  # symbols are bound when `app` is linked instead of looked up by the loader at every start.
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  norvel_warnings(${name})
  norvel_precompiled(${name} PROGRAM)
  # A class's source file includes the moc output of its header (`#include "moc_<header>.cpp"`
  # at its end), so the moc compilation of a layer is empty: loading the precompiled header
  # would cost it seconds instead of nothing. A header whose source file does not include its
  # moc output still builds, parsing all it includes.
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  if(NORVEL_UNITY_LAYERS AND NOT ARG_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${NORVEL_UNITY_LAYERS_BATCH})
    # GCC takes the files included in a batch for headers and warns about every coroutine frame
    # that holds a lambda or a type of the file's anonymous namespace.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    if(ARG_UNITY_ALONE)
      set_source_files_properties(${ARG_UNITY_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  if(NORVEL_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=address,undefined -fsanitize=fuzzer-no-link
                                           -fno-sanitize-recover=undefined)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# norvel_layer(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]): a static library that
# becomes part of `app`.
function(norvel_layer name)
  norvel_library(${name} ${ARGN})
  norvel_register_layer(${name})
endfunction()

# Aggregate initializers (designated or not) leave the members they do not name to their default
# member initializers or to value initialization on purpose, which -Wextra reports as missing.
function(norvel_warnings name)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
endfunction()

# norvel_module(<name> OUTPUT <file> SOURCES ... LIBS ... [MOC])
# A library the program loads on first use, bin/data/<file>.so beside the application module:
# no "lib" prefix, every symbol hidden but the entry the loader looks up; moc runs only for a
# module with Qt classes of its own (MOC).
function(norvel_module name)
  cmake_parse_arguments(ARG "MOC" "OUTPUT" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME "${ARG_OUTPUT}" LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/data"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(NOT ARG_MOC)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
  norvel_warnings(${name})
endfunction()

# norvel_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK <resource>] [NO_UNITY])
# One test executable; each of its tests becomes a CTest test when CTest runs. Tests naming the
# same resource never run at the same time (two fakes of one service name on the shared test
# bus, for instance). Its files compile NORVEL_UNITY_TESTS_BATCH at a time as one translation
# unit (while NORVEL_UNITY_TESTS is on; NO_UNITY keeps one unit a file): helpers at namespace
# scope then need names of their own within the executable, so a file whose helper shares a name
# with another file's keeps its helpers in a namespace named after the file
# (scripts/unity-collisions finds them).
function(norvel_gtest name)
  cmake_parse_arguments(ARG "NO_UNITY" "RESOURCE_LOCK;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(NOT ARG_NO_UNITY AND NORVEL_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${NORVEL_UNITY_TESTS_BATCH})
    # GCC takes the included test files for headers and warns about every coroutine frame that
    # holds a lambda of a test body.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
  if(NOT ARG_SOURCES MATCHES "main\\.cpp")
    target_link_libraries(${name} PRIVATE norvel_test_main)
  endif()
  norvel_warnings(${name})
  norvel_precompiled(${name} TESTS)
  # The moc output of a test executable is empty or a few Qt classes: loading the precompiled
  # header would cost it seconds instead of nothing.
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  # One CTest test a suite, registered when CTest runs (cmake/gtest_suites.cmake): a suite's
  # tests share one process instead of starting the executable, Qt and its fonts once a test.
  # A suite runs through the target's CROSSCOMPILING_EMULATOR when it has one (norvel_netless).
  set(properties "ENVIRONMENT QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    string(APPEND properties " LABELS \"${ARG_LABELS}\"")
  endif()
  if(ARG_RESOURCE_LOCK)
    string(APPEND properties " RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\"")
  endif()
  # The longest a suite may run before CTest ends it as hung.
  if(ARG_TIMEOUT)
    string(APPEND properties " TIMEOUT ${ARG_TIMEOUT}")
  endif()
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(NORVEL_EXE [==[$<TARGET_FILE:${name}>]==])
set(NORVEL_EMULATOR [==[$<TARGET_PROPERTY:${name},CROSSCOMPILING_EMULATOR>]==])
if(EXISTS \"\${NORVEL_EXE}\")
  if(NOT EXISTS [==[${tests_file}]==] OR NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${NORVEL_EXE}\"
     OR NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\"
     OR NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake]==])
    set(NORVEL_TARGET ${name})
    set(NORVEL_TESTS_FILE [==[${tests_file}]==])
    set(NORVEL_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(NORVEL_PROPERTIES [==[${properties}]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake]==])
  endif()
  include([==[${tests_file}]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Every layer library registers itself here; `app` links all of them.
function(norvel_register_layer name)
  set_property(GLOBAL APPEND PROPERTY NORVEL_APP_LAYERS ${name})
endfunction()

# norvel_netless(<target>): the target's tests run in a network namespace of their own with
# only loopback up, so a real TDLib client can never reach the network.
function(norvel_netless target)
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/netless")
endfunction()

# Adds every folder below `root` that has a CMakeLists.txt, in path order. Folders never add
# their own children, so a new folder needs no edit anywhere else.
function(norvel_add_tree root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${root}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir "${list_file}" DIRECTORY)
    add_subdirectory("${dir}")
  endforeach()
endfunction()
