#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The suite against a build with AddressSanitizer and UBSan
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
suite
ci_build "$ATLAG_BUILDS/sanitize" -DATLAG_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
tests --sanitized sanitize "$ATLAG_BUILDS/sanitize/atlag"
