# Warning and sanitizer flags shared by every target of the project. -Wpedantic holds the
# code to standard C++17: without it g++ and clang take some later features silently.
add_library(orvex_options INTERFACE)
target_compile_options(orvex_options INTERFACE -Wall -Wextra -Wpedantic)
# A library's calls to its own functions bind to them: no lookup of each when the library
# loads, and no call through a table at run time.
target_compile_options(orvex_options INTERFACE -fno-semantic-interposition)
target_link_options(orvex_options INTERFACE -Wl,-Bsymbolic-functions)
if(ORVEX_WERROR)
  target_compile_options(orvex_options INTERFACE -Werror)
endif()
# Options of the engine's libraries alone (not their tests, tools or benchmarks): they destroy
# nothing at exit, since a host may still compute from its own exit, after the objects of
# static storage are gone. Only clang has the warning; ORVEX_WERROR makes it an error.
add_library(orvex_library_options INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(orvex_library_options INTERFACE -Wexit-time-destructors)
endif()
if(ORVEX_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(orvex_options INTERFACE ${_san})
  target_link_options(orvex_options INTERFACE ${_san})
endif()
# ThreadSanitizer, for the tests of engines on several threads; excludes the two above.
option(ORVEX_TSAN "Build with ThreadSanitizer" OFF)
if(ORVEX_TSAN)
  if(ORVEX_SANITIZE)
    message(FATAL_ERROR "ORVEX_TSAN and ORVEX_SANITIZE cannot be combined")
  endif()
  set(_tsan -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(orvex_options INTERFACE ${_tsan})
  target_link_options(orvex_options INTERFACE ${_tsan})
endif()

# Coverage instrumentation for the libFuzzer targets under fuzz/ (clang only), on every
# target of the tree, so that the engine those targets link is the one that is installed.
option(ORVEX_FUZZ "Build the libFuzzer targets (clang, with ORVEX_SANITIZE)" OFF)
if(ORVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT ORVEX_SANITIZE)
    message(FATAL_ERROR "ORVEX_FUZZ needs clang and ORVEX_SANITIZE")
  endif()
  # The functions fuzz/coverage-ignore.txt names are left out of the coverage. The list is
  # copied under a name of its contents: a change to it changes the flags, and so rebuilds.
  set(_ignore ${PROJECT_SOURCE_DIR}/fuzz/coverage-ignore.txt)
  file(SHA1 ${_ignore} _ignore_hash)
  string(SUBSTRING ${_ignore_hash} 0 12 _ignore_hash)
  set(_ignore_copy ${PROJECT_BINARY_DIR}/coverage-ignore-${_ignore_hash}.txt)
  configure_file(${_ignore} ${_ignore_copy} COPYONLY)
  target_compile_options(orvex_options INTERFACE -fsanitize=fuzzer-no-link
                         -fsanitize-coverage-ignorelist=${_ignore_copy})
endif()

# Compile options of the tests' own sources, after those of the build type: CI compiles them
# with -O0, which takes a third of the time of -O1 under the sanitizers, while the engine they
# test stays optimized. Empty by default: the tests build as the rest of the tree.
set(ORVEX_TEST_FLAGS "" CACHE STRING "Extra compile options of the tests' sources (e.g. -O0)")
separate_arguments(ORVEX_TEST_FLAGS_LIST UNIX_COMMAND "${ORVEX_TEST_FLAGS}")
add_library(orvex_test_options INTERFACE)
target_compile_options(orvex_test_options INTERFACE ${ORVEX_TEST_FLAGS_LIST})

# The headers that tests and benchmarks share (testing/): what they write as files.
add_library(orvex_test_support INTERFACE)
target_include_directories(orvex_test_support INTERFACE ${PROJECT_SOURCE_DIR}/testing)
target_link_libraries(orvex_test_options INTERFACE orvex_test_support)

# The headers that dominate the tests' compile times, GoogleTest and the Boost and standard
# headers under the engine's public headers, parsed once into one precompiled header that
# every test reuses. No header of the engine is in it, so a change to one rebuilds only the
# tests that include it. Off with -DORVEX_TEST_PCH=OFF.
option(ORVEX_TEST_PCH "Precompile the headers the tests share" ON)
function(orvex_test_pch target)
  if(NOT ORVEX_TEST_PCH)
    return()
  endif()
  if(NOT TARGET orvex_test_pch)
    # Written only when it differs, so that configuring again rebuilds nothing.
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/orvex_test_pch.cpp
         CONTENT "// The tests' precompiled header.\n")
    add_library(orvex_test_pch OBJECT ${PROJECT_BINARY_DIR}/orvex_test_pch.cpp)
    # Every test links the same (orvex_add_test): a definition that differs voids the header.
    target_link_libraries(orvex_test_pch PRIVATE Boost::headers GTest::gtest orvex_options
                          orvex_test_options)
    target_precompile_headers(orvex_test_pch PRIVATE
      <gtest/gtest.h>
      <boost/shared_ptr.hpp> <boost/weak_ptr.hpp> <boost/enable_shared_from_this.hpp>
      <boost/make_shared.hpp> <boost/operators.hpp> <boost/container/flat_set.hpp>
      <boost/container/small_vector.hpp> <boost/date_time/posix_time/posix_time_types.hpp>
      <algorithm> <functional> <map> <memory> <sstream> <string> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM orvex_test_pch)
endfunction()

# orvex_add_test(<name> SOURCES ... LIBS ... [SLOW test...]): one GoogleTest executable, run
# by ctest as one test of that name. The SLOW tests (full names, "Suite.Test") run apart as
# the test <name>.slow, with a high COST so that a parallel ctest starts them first, beside
# the rest of the binary; <name>.slow fails unless each of them ran and passed, so a mark
# cannot outlive its test.
function(orvex_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;SLOW" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Boost::headers GTest::gtest GTest::gtest_main
                        orvex_options orvex_test_options)
  orvex_test_pch(${name})
  if(T_SLOW)
    list(JOIN T_SLOW ":" slow)
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${slow})
    add_test(NAME ${name}.slow COMMAND ${name} --gtest_filter=${slow})
    list(LENGTH T_SLOW count)
    set_tests_properties(${name}.slow PROPERTIES COST 1000
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] ${count} tests?\\."
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES COST 100)
endfunction()
