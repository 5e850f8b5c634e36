# Cross build for 64-bit ARM Linux (Debian's arm64, AArch64), with GCC from
# crossbuild-essential-arm64.
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
#
# Executables built here (the test suite included) run on this machine
# through qemu-user: ctest starts them with the emulator below, and the
# tests start the sandboxed programs the same way.
#
# The default 64 KiB segment alignment makes small executables large
# (about 68 KB for a tiny dynamic one); a firmware for a kernel with 4 KiB
# pages may add -DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,max-page-size=4096.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# The Debian architecture of what is built here, for the packages.
set(PACKAGE_ARCHITECTURE arm64)

set(CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)

# Programs come from the host; libraries, headers and packages only from
# the target's tree.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L lets the emulator find the target's dynamic loader and libraries;
# fully static executables run with or without it.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${CROSS_TRIPLE})
