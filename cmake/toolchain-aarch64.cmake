# Cross build for 64-bit ARM (aarch64) with Debian's cross compiler and multiarch -dev packages
# (scripts/bootstrap-cross.sh installs both). Use with -DWAVELARK_STATIC=ON -DWAVELARK_WINDOW=OFF.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(WAVELARK_TRIPLET aarch64-linux-gnu)
set(WAVELARK_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-toolchain.cmake)
