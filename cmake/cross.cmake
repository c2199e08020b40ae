# SPDX-License-Identifier: MIT
# What the toolchain files linux.cmake and mingw-w64.cmake share: each sets
# CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR and `triple`, the GNU name of
# the target (Debian's cross compiler for it is the package g++-TRIPLE),
# then includes this file.
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
