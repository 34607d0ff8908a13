# A small static libcurl for the device executables: HTTP and HTTPS only, OpenSSL, zlib. Debian's
# libcurl.a cannot be linked statically (Kerberos, SASL and others ship no static libraries), so
# this builds Debian's own curl source, patches applied, with the project's toolchain.
# Sets WAVELARK_CURL to the static library target.
set(curl_source "${CURL_SOURCE_DIR}")
if(NOT curl_source)
  include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)
  wavelark_debian_source(curl curl_source)
endif()
if(NOT EXISTS "${curl_source}/CMakeLists.txt")
  message(FATAL_ERROR "${curl_source} holds no curl source")
endif()

set(OPENSSL_USE_STATIC_LIBS ON)
set(ZLIB_USE_STATIC_LIBS ON)
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
foreach(off BUILD_CURL_EXE BUILD_TESTING ENABLE_MANUAL CURL_ENABLE_EXPORT_TARGET PICKY_COMPILER
            CURL_USE_LIBSSH2 CURL_USE_LIBSSH CURL_USE_LIBPSL USE_LIBIDN2 CURL_USE_GSSAPI CURL_BROTLI
            CURL_ZSTD USE_NGHTTP2 USE_NGTCP2 USE_QUICHE USE_MSH3 ENABLE_ARES CURL_USE_MBEDTLS
            CURL_USE_WOLFSSL CURL_USE_BEARSSL CURL_USE_NSS ENABLE_WEBSOCKETS)
  set(${off} OFF CACHE BOOL "" FORCE)
endforeach()
foreach(on HTTP_ONLY CURL_USE_OPENSSL CURL_ENABLE_SSL CURL_DISABLE_LDAP CURL_DISABLE_LDAPS
           CURL_DISABLE_NETRC CURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG ENABLE_THREADED_RESOLVER)
  set(${on} ON CACHE BOOL "" FORCE)
endforeach()
# No certificate store is assumed on the device: the program hands curl its embedded bundle.
set(CURL_CA_BUNDLE "none" CACHE STRING "" FORCE)
set(CURL_CA_PATH "none" CACHE STRING "" FORCE)
set(CURL_CA_FALLBACK OFF CACHE BOOL "" FORCE)

add_subdirectory(${curl_source} ${CMAKE_BINARY_DIR}/curl-minimal EXCLUDE_FROM_ALL SYSTEM)
set(WAVELARK_CURL CURL::libcurl)
