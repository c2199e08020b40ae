#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each Linux target's program as the release built it: a static, hardened ELF for its machine, and the suite as it runs here
#
#   bash .ci/legs/arch.sh [DEBARCH|TRIPLE]    every target of packaging/targets, or the one named
#
# The programs are those of the release's Linux archives (ci_release makes
# it, if the release leg has not), so that what is tested is what is
# published; each runs as scripts/lib.sh's runner says, which names the
# way it took: amd64 natively, i386 natively where this kernel runs it.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
if [ -n "${1:-}" ]; then one=$(target "$1" name) || die "packaging/targets has no target $1"; fi
ci_release
suite
need readelf:binutils qemu-aarch64-static:qemu-user-static
stage=$(scratch)
for t in ${one:-$(targets)}; do
  echo "-- $t"
  triple=$(target "$t" triple)
  tar -C "$stage" -xzf "$release/atlag-$version-$triple.tar.gz" "atlag-$version-$triple/atlag"
  { read -ra run <<<"$(runner "$t")"; } 2>&1
  [ "$t" != i386 ] || i386_runner=${run[*]}
  tests --release "$t" "$t" "$stage/atlag-$version-$triple/atlag" "${run[@]}"
done

# Only a 32-bit program that meets the kernel's own 32-bit interface shows
# that large files open: qemu-user hands its opens to the 64-bit host kernel.
if [ "${one:-i386}" = i386 ]; then
  if [ -n "$i386_runner" ]; then
    echo "skipped: i386's terabyte case, through the kernel's 32-bit interface: this kernel runs" \
      "no i386 program, and $i386_runner hands the program's opens to the 64-bit one"
  else
    grep -qx 'Atlag.ReadingStopsWhenTheTableIsFull' <<<"$(junit "$ATLAG_BUILDS/logs/junit-i386.xml" run)" ||
      fail "the i386 suite did not pass the terabyte case natively"
    echo "i386's terabyte case passed natively, through the kernel's 32-bit interface"
  fi
fi
