# Cross build for 32-bit ARM (armv7 hard-float) with Debian's cross compiler and multiarch -dev packages
# (scripts/bootstrap-cross.sh installs both). Use with -DWAVELARK_STATIC=ON -DWAVELARK_WINDOW=OFF.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(WAVELARK_TRIPLET arm-linux-gnueabihf)
set(WAVELARK_QEMU qemu-arm-static)
# Every object is built by this one compiler, so GCC 7.1's ARM argument-passing change is no
# concern: silence its notes.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
include(${CMAKE_CURRENT_LIST_DIR}/cross-toolchain.cmake)
