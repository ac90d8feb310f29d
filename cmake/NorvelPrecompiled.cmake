# Precompiled headers and the build's job pools.
#
# Two headers are built once each and reused by every target of their group: cmake/pch/program.h
# for the program's layers and cmake/pch/tests.h for the tests and their fixtures. GCC takes a
# precompiled header only where it was built with the same options, so each group has one donor
# target with the group's flags; -Winvalid-pch makes a header the compiler refuses visible in the
# build log instead of a silent slow build. NORVEL_PCH=OFF builds without them, which checks that
# every file includes what it uses.
option(NORVEL_PCH "Build with the shared precompiled headers" ON)

# Heavy steps (a unity batch of eight test files peaks near 2 GB) share a pool sized by the
# machine's memory, so a small machine builds as fast as its cores allow without going into swap.
# Links get a pool of their own: each one holds every layer's objects at once.
# A sanitized build's batches take more: scripts/sanitize sets NORVEL_HEAVY_JOB_MIB.
set(NORVEL_HEAVY_JOB_MIB 3072 CACHE STRING "Memory a heavy step is given when sizing its pool (MiB)")
cmake_host_system_information(RESULT norvel_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR norvel_heavy_jobs "${norvel_memory_mib} / ${NORVEL_HEAVY_JOB_MIB}")
if(norvel_heavy_jobs LESS 1)
  set(norvel_heavy_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS norvel_heavy=${norvel_heavy_jobs} norvel_link=2)
set(CMAKE_JOB_POOL_LINK norvel_link)

if(NORVEL_PCH)
  add_library(norvel_pch_program OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch/anchor.cpp")
  target_link_libraries(norvel_pch_program PRIVATE Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json)
  target_include_directories(norvel_pch_program PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
  target_precompile_headers(norvel_pch_program PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch/program.h")
  set_target_properties(norvel_pch_program PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  norvel_warnings(norvel_pch_program)
endif()
if(NORVEL_PCH AND NORVEL_BUILD_TESTS)
  add_library(norvel_pch_tests OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch/anchor.cpp")
  target_link_libraries(norvel_pch_tests PRIVATE Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json
    GTest::gtest)
  target_include_directories(norvel_pch_tests PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
  target_precompile_headers(norvel_pch_tests PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch/tests.h")
  norvel_warnings(norvel_pch_tests)
endif()

# norvel_precompiled(<target> PROGRAM|TESTS): the target's objects start from that group's
# precompiled header and compile in the heavy pool.
function(norvel_precompiled name group)
  set_property(TARGET ${name} PROPERTY JOB_POOL_COMPILE norvel_heavy)
  if(NOT NORVEL_PCH)
    return()
  endif()
  if(group STREQUAL "PROGRAM")
    target_precompile_headers(${name} REUSE_FROM norvel_pch_program)
    # Qt's headers in it make every object refer to Qt Core's version tag, even where the file
    # itself uses no Qt (the generated model).
    target_link_libraries(${name} PRIVATE Qt6::Core)
  else()
    target_precompile_headers(${name} REUSE_FROM norvel_pch_tests)
    # GoogleTest's definitions are part of that header's.
    target_link_libraries(${name} PRIVATE GTest::gtest)
  endif()
  target_compile_options(${name} PRIVATE -Winvalid-pch)
endfunction()

# The generated model comes first: the precompiled headers hold it.
function(norvel_precompiled_after_model)
  if(NORVEL_PCH)
    add_dependencies(norvel_pch_program tdlib_ex_generated)
  endif()
  if(NORVEL_PCH AND NORVEL_BUILD_TESTS)
    add_dependencies(norvel_pch_tests tdlib_ex_generated)
  endif()
endfunction()
