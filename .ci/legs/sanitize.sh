#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The suite against a build with AddressSanitizer and UBSan
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
suite
build=$ATLAG_BUILDS/sanitize
cmake -S . -B "$build" "${ci[@]}" -DBUILD_TESTING=OFF -DATLAG_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" >/dev/null
check_std "$build"
tests --sanitized sanitize "$build/atlag"
