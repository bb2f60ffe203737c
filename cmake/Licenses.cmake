# lumidor_add_license(<file> <name>): a licence text that the installed
# program folder carries as licenses/<name> (see cmake/Install.cmake). Every
# part that ships code or data from elsewhere adds its own.
function(lumidor_add_license file name)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Licence text not found: ${file}")
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMIDOR_LICENSES ${file} ${name})
endfunction()

# The libraries linked into the executables: their licence texts come from
# the sources scripts/build-deps.sh built them from (<cache>/src/<package>,
# beside each library's prefix <cache>/<arch>/<package>_<recipe>), and from
# Debian's copyright files of the header-only libraries and the runtime.
function(lumidor_add_dependency_license prefix file name)
  get_filename_component(arch_dir ${prefix} DIRECTORY)
  get_filename_component(cache ${arch_dir} DIRECTORY)
  get_filename_component(package ${prefix} NAME)
  string(REGEX REPLACE "_[0-9a-f]+$" "" package ${package})
  lumidor_add_license(${cache}/src/${package}/${file} ${name})
endfunction()

lumidor_add_dependency_license(${LUMIDOR_DEP_ZLIB} LICENSE zlib-minizip.txt)
lumidor_add_dependency_license(${LUMIDOR_DEP_LIBJPEG_TURBO} LICENSE.md libjpeg-turbo.txt)
lumidor_add_dependency_license(${LUMIDOR_DEP_LIBJPEG_TURBO} README.ijg libjpeg-turbo-ijg.txt)
lumidor_add_dependency_license(${LUMIDOR_DEP_LIBPNG} LICENSE libpng.txt)
lumidor_add_dependency_license(${LUMIDOR_DEP_LIBWEBP} COPYING libwebp.txt)
lumidor_add_dependency_license(${LUMIDOR_DEP_LIBWEBP} PATENTS libwebp-patents.txt)
lumidor_add_dependency_license(${LUMIDOR_DEP_PUGIXML} LICENSE.md pugixml.txt)
lumidor_add_dependency_license(${LUMIDOR_DEP_CURL} COPYING curl.txt)
lumidor_add_dependency_license(${LUMIDOR_DEP_CURLPP} doc/LICENSE curlpp.txt)
lumidor_add_license(/usr/share/doc/nlohmann-json3-dev/copyright nlohmann-json.txt)
lumidor_add_license(/usr/share/doc/libcxxopts-dev/copyright cxxopts.txt)
# Boost: the copyright notices of the headers the telemetry is compiled with
# and the Boost Software License (scripts/boost-notices.py), not Debian's
# copyright file for all of Boost.
file(GLOB boost_copyright /usr/share/doc/libboost1.*-dev/copyright)
if(NOT boost_copyright)
  message(FATAL_ERROR "Boost's copyright file not found (install libboost-dev)")
endif()
list(GET boost_copyright 0 boost_copyright)
file(GLOB boost_users CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/telemetry/src/*.cpp
     ${CMAKE_SOURCE_DIR}/telemetry/include/telemetry/*.h)
set(boost_notices ${CMAKE_BINARY_DIR}/licenses/boost.txt)
execute_process(
  COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/boost-notices.py ${CMAKE_CXX_COMPILER}
          ${LUMIDOR_HEADERS_DIR} ${boost_copyright} ${boost_notices} ${boost_users}
  COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/scripts/boost-notices.py ${boost_users})
lumidor_add_license(${boost_notices} boost.txt)
lumidor_add_license(/usr/share/doc/mingw-w64-common/copyright mingw-w64.txt)
