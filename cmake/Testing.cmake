# Test executables run through Wine (the build's CMAKE_CROSSCOMPILING_EMULATOR,
# scripts/wine-run.sh) in the build tree's own prefix.
enable_testing()
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine-run.sh")

# The shared portraits lie beside the clone, in shared/fixtures/portraits.
get_filename_component(LUMIDOR_PORTRAITS_DIR ${CMAKE_SOURCE_DIR}/../shared/fixtures/portraits
                       ABSOLUTE)

# lumidor_add_test(name SOURCES ... [LIBS ...] [SHARDS n]): one GoogleTest
# executable and its CTest entry, or n entries name_1 .. name_n that each run
# a share of its tests (GoogleTest's sharding), so no entry nears the time-out.
# Each finds the test files through LUMIDOR_TEST_DATA (tests/data) and
# LUMIDOR_FUZZ_REGRESSIONS (fuzz/regressions, whose crafted inputs some tests
# read too), and the shared portraits at LUMIDOR_PORTRAITS_DIR.
# lumidor_test_property(name PROPERTY values...) appends to every entry of it.
function(lumidor_add_test name)
  cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} dep::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  lumidor_precompile(${name} test_headers.h)
  target_compile_definitions(${name} PRIVATE LUMIDOR_PORTRAITS_DIR="Z:${LUMIDOR_PORTRAITS_DIR}")
  set(data "LUMIDOR_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
           "LUMIDOR_FUZZ_REGRESSIONS=${CMAKE_SOURCE_DIR}/fuzz/regressions")
  if(NOT ARG_SHARDS)
    set(entries ${name})
  else()
    set(entries)
    foreach(i RANGE 1 ${ARG_SHARDS})
      list(APPEND entries ${name}_${i})
    endforeach()
  endif()
  set(index 0)
  foreach(entry ${entries})
    # Each entry's report names its skipped tests (scripts/test-skips.py).
    add_test(NAME ${entry} COMMAND ${name} --gtest_brief=1
                                   --gtest_output=xml:Z:${CMAKE_BINARY_DIR}/test-results/${entry}.xml)
    set(env ${data})
    if(ARG_SHARDS)
      list(APPEND env GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index})
    endif()
    set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${env}")
    math(EXPR index "${index} + 1")
  endforeach()
  set_property(GLOBAL PROPERTY LUMIDOR_TEST_ENTRIES_${name} ${entries})
endfunction()

function(lumidor_test_property name property)
  get_property(entries GLOBAL PROPERTY LUMIDOR_TEST_ENTRIES_${name})
  set_property(TEST ${entries} APPEND PROPERTY ${property} ${ARGN})
endfunction()

# The engines and component archives of both bitnesses: this tree's own and
# those of the sibling tree of the other bitness (scripts/build.sh builds both
# trees before any test runs).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(LUMIDOR_TREE32 ${CMAKE_BINARY_DIR}/../i686)
  set(LUMIDOR_TREE64 ${CMAKE_BINARY_DIR})
else()
  set(LUMIDOR_TREE32 ${CMAKE_BINARY_DIR})
  set(LUMIDOR_TREE64 ${CMAKE_BINARY_DIR}/../x86_64)
endif()
set(LUMIDOR_ENGINES32_DIR ${LUMIDOR_TREE32}/engines)
set(LUMIDOR_ENGINES64_DIR ${LUMIDOR_TREE64}/engines)
set(LUMIDOR_COMPONENT32_ZIP ${LUMIDOR_TREE32}/engines/component/vemo32.zip)
set(LUMIDOR_COMPONENT64_ZIP ${LUMIDOR_TREE64}/engines/component/vemo64.zip)
