# SPDX-License-Identifier: MIT
# 64-bit RISC-V (Debian riscv64):
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(triple riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(deb_arch riscv64)  # Debian's name for it, for the package
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
