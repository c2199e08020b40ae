# SPDX-License-Identifier: MIT
# 64-bit ARM (Debian arm64):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(triple aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(deb_arch arm64)  # Debian's name for it, for the package
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
