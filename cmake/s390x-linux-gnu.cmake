# SPDX-License-Identifier: MIT
# IBM Z, 64-bit (Debian s390x):
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(triple s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(deb_arch s390x)  # Debian's name for it, for the package
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
