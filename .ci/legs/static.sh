#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The static build of the host, as a release makes it: its hardening, its install, its .deb and .rpm with lintian and rpmlint
#
# -DATLAG_STATIC=ON with CI's settings, then ctest -L 'binary|install|package'
# (tests/CMakeLists.txt names the checks), in a folder whose name has a blank,
# as a maintainer's path may: rpmbuild and dpkg-deb must cope with it.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
need_build
need readelf:binutils dpkg-deb:dpkg rpmbuild:rpm rpm2archive:rpm2cpio lintian:lintian rpmlint:rpmlint python3:python3
build="$ATLAG_BUILDS/static build"
junit=$ATLAG_BUILDS/logs/junit-static.xml
cmake -S . -B "$build" "${ci[@]}" -DATLAG_STATIC=ON -DATLAG_TESTS=OFF | grep -F 'atlag: linked'
cmake --build "$build" >/dev/null
check_std "$build"
ctest --test-dir "$build" -L '^(binary|install|package)$' --output-on-failure --output-junit "$junit" \
  >"$ATLAG_BUILDS/logs/ctest-static.log" 2>&1 || { tail -n 60 "$ATLAG_BUILDS/logs/ctest-static.log" && fail "ctest -L 'binary|install|package'"; }
grep -E 'tests passed' "$ATLAG_BUILDS/logs/ctest-static.log"
skips "$junit"
