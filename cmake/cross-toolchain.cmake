# What both ARM cross builds share. The including toolchain file sets CMAKE_SYSTEM_PROCESSOR,
# WAVELARK_TRIPLET (the Debian multiarch triplet) and WAVELARK_QEMU (the qemu-user program).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER   ${WAVELARK_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${WAVELARK_TRIPLET}-g++)
set(CMAKE_ASM_COMPILER ${WAVELARK_TRIPLET}-gcc)
set(CMAKE_AR      ${WAVELARK_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB  ${WAVELARK_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP   ${WAVELARK_TRIPLET}-strip CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${WAVELARK_TRIPLET}-objcopy CACHE FILEPATH "")
set(CMAKE_LIBRARY_ARCHITECTURE ${WAVELARK_TRIPLET})

# Target headers and libraries live in two places: the cross libc sysroot /usr/<triplet> and the
# multiarch folders under / (/usr/lib/<triplet>, /usr/include/<triplet>, arch-independent headers
# such as nlohmann in /usr/include). Programs always come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${WAVELARK_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(PKG_CONFIG_EXECUTABLE /usr/bin/${WAVELARK_TRIPLET}-pkg-config CACHE FILEPATH "")

# The cross toolchain brings an older glibc than the multiarch libc6-dev that the static libraries
# were built against: take crt files and libc.a from the multiarch copy so both halves match.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B/usr/lib/${WAVELARK_TRIPLET}/")

# CTest and try_run run target programs through qemu user-mode emulation; the programs those
# start (sh, curl, ffmpeg, ...) are the host's own.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${WAVELARK_QEMU};-L;/usr/${WAVELARK_TRIPLET})
