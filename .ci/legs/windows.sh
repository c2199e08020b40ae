#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release's atlag.exe: no DLL of the compiler's, ASLR and DEP, its version resource; the suite under Wine
#
# The program is the release's zip's (ci_release makes it, if the release
# leg has not), in a Wine prefix of this leg's own. Wine has been seen to lose
# a program's standard output and error (no prompt, status 1), so a case
# that fails is run once more, and named.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
ci_release
suite
need unzip:unzip x86_64-w64-mingw32-objdump:binutils-mingw-w64-x86-64 strings:binutils
stage=$(scratch)
win=atlag-$version-windows-x86_64
unzip -q "$release/$win.zip" "$win/atlag.exe" -d "$stage"
wine_prefix
tests --release windows --retry windows "$stage/$win/atlag.exe" wine
