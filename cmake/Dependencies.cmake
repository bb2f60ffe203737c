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

lumidor_import(dep::curl "${LUMIDOR_DEP_CURL}" LIBS libcurl.a
  DEFINES CURL_STATICLIB LINK dep::zlib ws2_32 crypt32 bcrypt advapi32)
lumidor_import(dep::curlpp "${LUMIDOR_DEP_CURLPP}" LIBS libcurlpp.a LINK dep::curl)
lumidor_import(dep::gtest "${LUMIDOR_DEP_GOOGLETEST}" LIBS libgmock.a libgtest.a)
lumidor_import(dep::gtest_main "${LUMIDOR_DEP_GOOGLETEST}" LIBS libgtest_main.a LINK dep::gtest)
