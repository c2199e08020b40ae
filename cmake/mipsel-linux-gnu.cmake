# SPDX-License-Identifier: MIT
# 32-bit MIPS, little-endian (Debian mipsel):
#   cmake -S . -B build-mipsel -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(triple mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(deb_arch mipsel)  # Debian's name for it, for the package
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
