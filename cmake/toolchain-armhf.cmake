# Cross build for the appliance: 32-bit ARM Linux with hardware floating
# point (ARMv7, Debian's armhf), with GCC from crossbuild-essential-armhf.
#
#   cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
#
# Executables built here (the test suite included) run on this machine
# through qemu-user: ctest starts them with the emulator below, and the
# tests start the sandboxed programs the same way.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
# The Debian architecture of what is built here, for the packages.
set(PACKAGE_ARCHITECTURE armhf)

set(CROSS_TRIPLE arm-linux-gnueabihf)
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
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${CROSS_TRIPLE})
