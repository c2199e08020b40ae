#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The install rules, from a build of the program alone: the program and its
# manual page, nothing else.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
need_build
stage=$(scratch)
ci_build "$ATLAG_BUILDS/install"
cmake --install "$ATLAG_BUILDS/install" --prefix "$stage/usr"
installed_atlag "$stage/usr" || fail "the install rules"
echo "cmake --install: $(cd "$stage/usr" && find . ! -type d | sed 's|^\./||' | sort | tr '\n' ' ')"
gives_result "$stage/usr/bin/atlag" || fail "the installed program does not give the result"
echo "the installed program gives the result"
