# SPDX-License-Identifier: MIT
# 32-bit ARM, hard float (Debian armhf):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(triple arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(deb_arch armhf)  # Debian's name for it, for the package
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
