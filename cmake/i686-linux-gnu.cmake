# SPDX-License-Identifier: MIT
# 32-bit x86 (Debian i386):
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(triple i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(deb_arch i386)  # Debian's name for it, for the package
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
