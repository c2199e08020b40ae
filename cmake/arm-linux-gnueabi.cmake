# SPDX-License-Identifier: MIT
# 32-bit ARM, soft float (Debian armel):
#   cmake -S . -B build-armel -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(triple arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(deb_arch armel)  # Debian's name for it, for the package
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
