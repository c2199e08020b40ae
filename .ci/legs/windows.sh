#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The MinGW-w64 build needs no DLL of the compiler's, its version resource
# names CHANGELOG's version, a second build from a clone at another path
# under another umask gives the same bytes, and the suite passes under Wine,
# in a prefix of this leg's own.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
suite
need x86_64-w64-mingw32-g++:g++-mingw-w64-x86-64 wine:wine wine64 strings:binutils git:git
stage=$(scratch)
win=$ATLAG_BUILDS/windows
ci_build "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
dlls=$(x86_64-w64-mingw32-objdump -p "$win/atlag.exe" | sed -n 's/.*DLL Name: //p' | sort -f | tr '\n' ' ')
echo "atlag.exe imports: $dlls"
! grep -Eqi 'libstdc|libgcc|winpthread|libssp' <<<"$dlls" || fail "atlag.exe needs a DLL of the compiler's: $dlls"
versions=$(strings -el "$win/atlag.exe" | grep -A1 -xE 'FileVersion|ProductVersion')
grep -qx "$version" <<<"$versions" || fail "atlag.exe's version resource does not name $version"
echo "atlag.exe's version resource: $version"
git clone -q . "$stage/again"
(umask 077 && cmake -S "$stage/again" -B "$stage/again/build" "${ci[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$stage/again/cmake/mingw-w64.cmake" >/dev/null &&
  cmake --build "$stage/again/build" >/dev/null)
cmp "$win/atlag.exe" "$stage/again/build/atlag.exe" || fail "two builds of atlag.exe differ"
echo "atlag.exe built twice, from another path under umask 077: the same bytes"

wine_prefix
# Wine has been seen to start a program whose standard output and error
# are lost (no prompt, status 1, nothing on standard error), so a case that
# fails is run once more.
tests windows "$win/atlag.exe" wine '' retry
