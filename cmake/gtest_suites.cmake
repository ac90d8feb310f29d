# Run by CTest before the tests (from the include file norvel_gtest writes): lists the tests of
# one GoogleTest executable and registers one CTest test a suite, `<target>:<suite>`, which runs
# that suite's tests in one process. Set by the caller: NORVEL_EXE (the executable),
# NORVEL_EMULATOR (what runs it, if anything: scripts/netless), NORVEL_TARGET (its name; the
# list `<target>_TESTS` receives the registered names), NORVEL_TESTS_FILE (written here and
# included by the caller), NORVEL_WORKDIR and NORVEL_PROPERTIES (a set_tests_properties tail).
#
# A suite's tests share a process, as they do when the executable is run by hand: a test may not
# depend on running first. The list is made again only when the executable is newer than it.
# A suite with a skipped test (GTEST_SKIP) passes: a SKIP_REGULAR_EXPRESSION would mark the whole
# suite skipped whatever its exit status, hiding a failure beside the skip.

execute_process(
  COMMAND "${NORVEL_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${NORVEL_WORKDIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  # A test that reports the failure beats an empty suite that passes.
  file(WRITE "${NORVEL_TESTS_FILE}"
    "add_test([==[${NORVEL_TARGET}_NOT_LISTED]==] [==[${NORVEL_EXE}]==] --gtest_list_tests)\n"
    "set(${NORVEL_TARGET}_TESTS [==[${NORVEL_TARGET}_NOT_LISTED]==])\n")
  return()
endif()

# Suites stand at the start of a line and end in a dot, perhaps followed by a comment naming a
# type parameter ("Typed/0.  # TypeParam = int"); their tests are indented below them.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(runner "")
foreach(word IN LISTS NORVEL_EMULATOR ITEMS "${NORVEL_EXE}")
  string(APPEND runner " [==[${word}]==]")
endforeach()
set(script "")
set(names "")
foreach(suite IN LISTS suites)
  # Suite names are unique within an executable only; the executable's name leads.
  set(name "${NORVEL_TARGET}:${suite}")
  string(APPEND script
    "add_test([==[${name}]==] ${runner} [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${NORVEL_WORKDIR}]==] "
    "${NORVEL_PROPERTIES})\n")
  list(APPEND names "${name}")
endforeach()
string(APPEND script "set(${NORVEL_TARGET}_TESTS [==[${names}]==])\n")
file(WRITE "${NORVEL_TESTS_FILE}" "${script}")
