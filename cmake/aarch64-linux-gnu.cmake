# Cross-compiling for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu,
# the programs run under qemu-user (qemu-aarch64) with the ARM64 C and C++
# libraries that the cross compiler's packages put in /usr/aarch64-linux-gnu.
# For the headless-only build (SOLIDS_HEADLESS_ONLY=ON), which needs no ARM64
# libraries beyond those:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DSOLIDS_HEADLESS_ONLY=ON
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(solids_cross_prefix aarch64-linux-gnu)
set(solids_cross_root /usr/${solids_cross_prefix})
set(CMAKE_C_COMPILER ${solids_cross_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${solids_cross_prefix}-g++)

# Libraries and headers of the target only from its own root; programs (cmake,
# qemu) from the build machine. Header-only packages installed for the build
# machine (CLI11's CMake package in /usr/share) are found through the
# package search, which is allowed both roots.
set(CMAKE_FIND_ROOT_PATH ${solids_cross_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# What runs a target program here: ctest's tests, gtest_discover_tests's
# listing of the test binary, and any custom command that runs one.
find_program(solids_qemu qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${solids_qemu} -L ${solids_cross_root})
