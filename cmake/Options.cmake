# Compiler and linker flags shared by every target of the project.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
add_compile_options(
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers
  $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
# Everything static: the executables need no DLL of the toolchain.
add_link_options(-static -static-libgcc -static-libstdc++)
# Sections at page boundaries in the file as in memory: the loader can map an
# executable's sections where they lie instead of reading the whole file into
# fresh pages at every start (each engine step is a process start).
add_link_options(-Wl,--file-alignment,4096)
