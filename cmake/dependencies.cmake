# Third-party libraries. Native builds use Debian's shared libraries; WAVELARK_STATIC builds
# (the device executables) link static archives and a small libcurl built from Debian's source.
option(WAVELARK_STATIC "Link one fully static executable" OFF)
set(CURL_SOURCE_DIR "" CACHE PATH "Unpacked curl source for the static build (fetched when empty)")

if(WAVELARK_STATIC)
  # Every library below resolves to its static archive.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  set(OPENSSL_USE_STATIC_LIBS ON)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)

if(WAVELARK_STATIC)
  include(${CMAKE_CURRENT_LIST_DIR}/curl-minimal.cmake)
else()
  find_package(CURL REQUIRED)
  set(WAVELARK_CURL CURL::libcurl)
endif()

# The program decodes through libjpeg's own API (its error and progress hooks let a decode be
# refused or cancelled part way); the tests and benchmarks make their JPEG files with TurboJPEG.
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)

if(WAVELARK_WINDOW)
  find_package(SDL2 REQUIRED)
endif()
