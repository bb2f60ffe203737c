# Imported targets over the libraries built by scripts/build-deps.sh.

include(${CMAKE_CURRENT_LIST_DIR}/ImportLibrary.cmake)

# Header-only: nlohmann-json, cxxopts and Boost's headers from Debian's -dev packages.
add_library(dep::headers INTERFACE IMPORTED GLOBAL)
target_include_directories(dep::headers SYSTEM INTERFACE "${LUMIDOR_HEADERS_DIR}")

lumidor_import(dep::zlib "${LUMIDOR_DEP_ZLIB}" LIBS libz.a)
lumidor_import(dep::minizip "${LUMIDOR_DEP_ZLIB}" LIBS libminizip.a LINK dep::zlib)
lumidor_import(dep::jpeg "${LUMIDOR_DEP_LIBJPEG_TURBO}" LIBS libturbojpeg.a libjpeg.a)
lumidor_import(dep::png "${LUMIDOR_DEP_LIBPNG}" LIBS libpng16.a LINK dep::zlib)
lumidor_import(dep::webp "${LUMIDOR_DEP_LIBWEBP}" LIBS libwebpdemux.a libwebp.a)
lumidor_import(dep::pugixml "${LUMIDOR_DEP_PUGIXML}" LIBS libpugixml.a)

# curl takes only its random bytes from bcrypt.dll, and only in some transfers:
# the DLL is loaded at that first call instead of with the program (under Wine
# loading it starts the TLS library, about 10 ms of a start-up).
set(_delayed "${CMAKE_BINARY_DIR}/delayload")
file(MAKE_DIRECTORY "${_delayed}")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  file(WRITE "${_delayed}/bcrypt.def" "LIBRARY bcrypt.dll\nEXPORTS\nBCryptGenRandom@16\n")
else()
  file(WRITE "${_delayed}/bcrypt.def" "LIBRARY bcrypt.dll\nEXPORTS\nBCryptGenRandom\n")
endif()
execute_process(
  COMMAND "${CMAKE_DLLTOOL}" --kill-at --input-def bcrypt.def --output-delaylib libbcrypt_delayed.a
  WORKING_DIRECTORY "${_delayed}" RESULT_VARIABLE _dlltool_result)
if(NOT _dlltool_result EQUAL 0)
  message(FATAL_ERROR "dlltool could not make the delay-load library of bcrypt.dll")
endif()
add_library(dep::bcrypt_delayed STATIC IMPORTED GLOBAL)
set_target_properties(dep::bcrypt_delayed PROPERTIES
  IMPORTED_LOCATION "${_delayed}/libbcrypt_delayed.a" INTERFACE_LINK_LIBRARIES delayimp)

lumidor_import(dep::curl "${LUMIDOR_DEP_CURL}" LIBS libcurl.a
  DEFINES CURL_STATICLIB LINK dep::zlib ws2_32 crypt32 dep::bcrypt_delayed advapi32)
lumidor_import(dep::curlpp "${LUMIDOR_DEP_CURLPP}" LIBS libcurlpp.a LINK dep::curl)
lumidor_import(dep::gtest "${LUMIDOR_DEP_GOOGLETEST}" LIBS libgmock.a libgtest.a)
lumidor_import(dep::gtest_main "${LUMIDOR_DEP_GOOGLETEST}" LIBS libgtest_main.a LINK dep::gtest)
