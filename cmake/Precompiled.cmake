# Precompiled headers: the Windows, GDI+ and GoogleTest headers take most of
# the compile time of a translation unit here; parsed once per target they no
# longer do. Only for targets of several sources (building the header costs
# about as much as compiling one of them); the engines' portable code is left
# as it is.
function(lumidor_precompile target header)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 3)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${header})
  if(header STREQUAL "test_headers.h")
    # From a precompiled header GCC 12 no longer takes <string>'s inlined
    # copies for system code, and warns about bounds it cannot prove there.
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overread)
  endif()
endfunction()
