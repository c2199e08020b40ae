# SPDX-License-Identifier: MIT
# Cross-compiles for a Linux target of packaging/targets, named as Debian
# names it, with Debian's cross compiler for it (g++-TRIPLE):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux.cmake -DATLAG_TARGET=arm64
# Programs of the build that CTest runs (the step checker's) run under the
# target's qemu-user.
if(NOT ATLAG_TARGET)
  message(FATAL_ERROR "cmake/linux.cmake builds for the target that -DATLAG_TARGET=NAME names (packaging/targets)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
atlag_target(${ATLAG_TARGET} triple triple)
atlag_target(${ATLAG_TARGET} processor CMAKE_SYSTEM_PROCESSOR)
atlag_target(${ATLAG_TARGET} qemu qemu)
set(CMAKE_SYSTEM_NAME Linux)
if(NOT qemu STREQUAL native)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu}-static)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ATLAG_TARGET)  # read again in each check's own project
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
