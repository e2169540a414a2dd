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

# orvex_add_test(<name> SOURCES ... LIBS ...): one GoogleTest executable run by ctest.
function(orvex_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main orvex_options)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
