#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The suite against a build with clang++, made by Ninja, so that CI leans on neither one compiler nor one generator
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
suite
need clang++:clang ninja:ninja-build
CXX=clang++ ci_build "$ATLAG_BUILDS/clang" -G Ninja
tests clang "$ATLAG_BUILDS/clang/atlag"
