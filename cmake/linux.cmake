# SPDX-License-Identifier: MIT
# Cross-compiles for a Linux target of packaging/targets, by its Debian name,
# with Debian's cross compiler for it (g++-TRIPLE):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux.cmake -DATLAG_TARGET=arm64
# The programs that CTest runs run as scripts/lib.sh's runner says, asked at
# the first configuration and kept; each check's own project is handed it.
if(NOT ATLAG_TARGET)
  message(FATAL_ERROR "cmake/linux.cmake builds for the target that -DATLAG_TARGET=NAME names (packaging/targets)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
atlag_target(${ATLAG_TARGET} triple triple)
atlag_target(${ATLAG_TARGET} processor CMAKE_SYSTEM_PROCESSOR)
set(CMAKE_SYSTEM_NAME Linux)
if(NOT DEFINED atlag_runner)
  execute_process(COMMAND bash -c [[. "$0/scripts/lib.sh" && runner "$1"]] ${CMAKE_CURRENT_LIST_DIR}/..
    ${ATLAG_TARGET} OUTPUT_VARIABLE atlag_runner ERROR_VARIABLE why OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(atlag_runner "${atlag_runner}" CACHE INTERNAL "how the target's programs run here (scripts/lib.sh's runner)")
  set(atlag_runner_why "${why}" CACHE INTERNAL "which, and why")
  message(STATUS "atlag: ${why}")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${atlag_runner})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ATLAG_TARGET atlag_runner)  # read again in each check's own project
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
