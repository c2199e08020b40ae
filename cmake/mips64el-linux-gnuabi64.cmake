# SPDX-License-Identifier: MIT
# 64-bit MIPS, little-endian (Debian mips64el):
#   cmake -S . -B build-mips64el -DCMAKE_TOOLCHAIN_FILE=cmake/mips64el-linux-gnuabi64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(triple mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(deb_arch mips64el)  # Debian's name for it, for the package
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
