#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each Linux target of packaging/targets, or the one named (Debian's name or
# the triple): the build and its compile line, a static, hardened ELF for
# the right machine, the suite under its qemu-user (i386 natively; amd64's
# build is the test leg's), and its Debian package, as check-release checks
# a download.
#
#   bash .ci/legs/arch.sh [DEBARCH|TRIPLE]
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
targets=$(grep -v '^#' packaging/targets | awk -v one="${1:-}" 'one == "" || $1 == one || $2 == one')
[ -n "$targets" ] || die "packaging/targets has no target ${1:-}"
suite
pkgs=(readelf:binutils)
while read -r arch triple runner _; do
  [ "$arch" = amd64 ] || pkgs+=("$triple-g++:g++-$triple")
  [ "$runner" = native ] || pkgs+=("qemu-$runner-static:qemu-user-static")
done <<<"$targets"
need "${pkgs[@]}"
stage=$(scratch)

# check_elf FILE MACHINE TYPE: a static, hardened build for MACHINE (as
# readelf names it); TYPE is DYN for a static PIE, EXEC for a plain static link.
check_elf() {
  local elf
  elf=$(readelf -lhdW "$1")
  grep -q "Machine: .*$2\$" <<<"$elf" || fail "$1 is not for $2"
  grep -q "Type: *$3 " <<<"$elf" || fail "$1 is not of type $3"
  ! grep -q 'INTERP' <<<"$elf" || fail "$1 is not statically linked (it has an interpreter)"
  ! grep -q 'NEEDED' <<<"$elf" || fail "$1 needs a shared library"
  grep -q 'GNU_RELRO' <<<"$elf" || fail "$1 has no GNU_RELRO segment"
  [ "$3" = EXEC ] || grep -q 'FLAGS.*BIND_NOW' <<<"$elf" || fail "$1 has no BIND_NOW"
  grep -Eq 'GNU_STACK +(0x[0-9a-f]+ +){5}RW ' <<<"$elf" || fail "$1: stack not RW without execute"
  grep -q '__stack_chk_fail' <<<"$(readelf -sW "$1")" || fail "$1 has no stack protector"
  echo "$1: $2, $([ "$3" = DYN ] && echo "static-pie, BIND_NOW" || echo "static"), GNU_RELRO, GNU_STACK RW, stack protector: ok"
}

while read -r arch triple runner type _ machine; do
  echo "-- $arch"
  if [ "$arch" = amd64 ]; then
    build=$suite
    echo "the host's build, which the test leg tests"
  else
    build=$ATLAG_BUILDS/arch-$arch
    ci_build "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$triple.cmake"
    tests "$arch" "$build/atlag" "$([ "$runner" = native ] || echo "qemu-$runner-static")"
  fi
  check_std "$build"
  check_elf "$build/atlag" "$machine" "$type"
  # Its package, checked as a download of it alone.
  deb=atlag_${version}_$arch.deb
  rm -f "$build"/atlag_*.deb
  cmake --build "$build" --target deb >/dev/null
  mkdir "$stage/$arch"
  cp "$build/$deb" "$stage/$arch/"
  (cd "$stage/$arch" && sha256sum "$deb" >SHA256SUMS)
  bash packaging/check-release --ignore-missing "$stage/$arch"
done <<<"$targets"

# Only a 32-bit program that meets the kernel's own 32-bit interface shows
# that large files open: qemu-user hands its opens to the 64-bit host kernel.
if grep -q '^i386 ' <<<"$targets"; then
  grep -qx 'Atlag.ReadingStopsWhenTheTableIsFull' <<<"$(junit "$ATLAG_BUILDS/logs/junit-i386.xml" run)" ||
    fail "the i386 suite did not pass the terabyte case natively"
fi
