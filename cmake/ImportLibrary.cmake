# lumidor_import(NAME DIR LIBS ... [DEFINES ...] [LINK ...]): an imported
# target over static libraries built by scripts/build-deps.sh into DIR.

# Each library file is an imported static library of its own, so that CMake
# orders them after everything that needs them on the link line.
function(lumidor_import name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;DEFINES;LINK" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(lib IN LISTS ARG_LIBS)
    string(MAKE_C_IDENTIFIER "${name}_${lib}" part)
    add_library(${part} STATIC IMPORTED GLOBAL)
    set_target_properties(${part} PROPERTIES IMPORTED_LOCATION "${dir}/lib/${lib}")
    list(APPEND libs ${part})
  endforeach()
  # A library's own dependencies follow it.
  foreach(part IN LISTS libs)
    target_link_libraries(${part} INTERFACE ${ARG_LINK})
  endforeach()
  target_link_libraries(${name} INTERFACE ${libs} ${ARG_LINK})
  target_include_directories(${name} SYSTEM INTERFACE "${dir}/include")
  if(ARG_DEFINES)
    target_compile_definitions(${name} INTERFACE ${ARG_DEFINES})
  endif()
endfunction()
