# Test executables run through Wine (the build's CMAKE_CROSSCOMPILING_EMULATOR,
# scripts/wine-run.sh) in the build tree's own prefix.
enable_testing()
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine-run.sh")

# lumidor_add_test(name SOURCES ... [LIBS ...]): one GoogleTest executable, one CTest entry.
function(lumidor_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} dep::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "LUMIDOR_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
