# The native build of the libraries that the fuzz targets link
# (scripts/build-deps.sh native): clang from Debian with the instrumentation
# flags that build-deps.sh passes in LUMIDOR_NATIVE_FLAGS.
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_FLAGS_INIT "$ENV{LUMIDOR_NATIVE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "$ENV{LUMIDOR_NATIVE_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "$ENV{LUMIDOR_NATIVE_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "$ENV{LUMIDOR_NATIVE_FLAGS}")
