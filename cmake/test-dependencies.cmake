# What the test suite links besides the program's own libraries. Native builds use Debian's
# prebuilt GoogleTest and cpp-httplib; static (device) builds compile both from source with the
# target's toolchain, so the test program links statically like the device executable and runs
# under qemu-user.

if(WAVELARK_STATIC OR CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()

# cpp-httplib for the fake HTTP(S) services: link `wavelark_httplib` and include <httplib.h>.
# Natively it is Debian's compiled library (with OpenSSL, zlib and Brotli), whose pkg-config flags
# give every test source the same options.
add_library(wavelark_httplib INTERFACE)
if(WAVELARK_STATIC)
  # Debian ships the library split into a header and a shared object; its source package has the
  # header-only form, which needs no library of its own.
  include(${PROJECT_SOURCE_DIR}/cmake/debian-source.cmake)
  wavelark_debian_source(cpp-httplib httplib_src)
  set(httplib_dir ${CMAKE_BINARY_DIR}/httplib-header-only)
  configure_file(${httplib_src}/httplib.h ${httplib_dir}/httplib.h COPYONLY)
  find_package(OpenSSL REQUIRED)
  target_include_directories(wavelark_httplib SYSTEM INTERFACE ${httplib_dir})
  target_compile_definitions(wavelark_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT)
  target_link_libraries(wavelark_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)
else()
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(OpenSSL REQUIRED)
  target_link_libraries(wavelark_httplib INTERFACE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
endif()

# The path tests use to start the program. Under qemu-user a child process is run by the host
# kernel, which cannot run a target executable, so cross builds start it through the emulator.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(launch_line "exec")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND launch_line " '${word}'")
  endforeach()
  set(WAVELARK_TEST_BINARY ${CMAKE_BINARY_DIR}/emulated/wavelark)
  file(GENERATE OUTPUT ${WAVELARK_TEST_BINARY}
       CONTENT "#!/bin/sh\n${launch_line} '$<TARGET_FILE:wavelark>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  # GoogleTest's default death tests start the test program again, which the host kernel cannot
  # run either; the "fast" style only forks. A run stuck in qemu's fork emulation is cut short
  # sooner than natively (the slowest test takes about 30 s under qemu), and the tests' own runs of
  # openssl and of the program are made once more when one never ends (tests/support/stuck_child.hpp).
  set(WAVELARK_TEST_PROPERTIES ENVIRONMENT GTEST_DEATH_TEST_STYLE=fast)
  set(WAVELARK_TEST_CASE_TIMEOUT 180)
  set(WAVELARK_TESTS_UNDER_QEMU 1)
else()
  set(WAVELARK_TEST_BINARY $<TARGET_FILE:wavelark>)
  set(WAVELARK_TEST_PROPERTIES)
  set(WAVELARK_TEST_CASE_TIMEOUT 300)
  set(WAVELARK_TESTS_UNDER_QEMU 0)
endif()
