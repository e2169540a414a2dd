# Warning and sanitizer flags shared by every target of the project.
add_library(orvex_options INTERFACE)
target_compile_options(orvex_options INTERFACE -Wall -Wextra)
if(ORVEX_WERROR)
  target_compile_options(orvex_options INTERFACE -Werror)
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

# orvex_add_test(<name> SOURCES ... LIBS ... [SLOW test...]): one GoogleTest executable run
# by ctest. The SLOW tests (full names, "Suite.Test") get a high COST so that a parallel ctest
# starts them first.
function(orvex_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;SLOW" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main orvex_options)
  # Names as the tests give them, without gtest's printout of the parameter.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  if(T_SLOW)
    # Read by ctest after the discovered tests.
    set(costs ${CMAKE_CURRENT_BINARY_DIR}/${name}_costs.cmake)
    set(content "")
    foreach(test IN LISTS T_SLOW)
      string(APPEND content "set_tests_properties([==[${test}]==] PROPERTIES COST 1000)\n")
    endforeach()
    file(WRITE ${costs} "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${costs})
  endif()
endfunction()
