#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's test command, as written but for its folder: build/ becomes
# build-ci/suite/, whose cache, made first, holds CI's settings, so that a
# newcomer's build/ stays as the README makes it. The other legs run this
# suite against their own programs.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
need_build
need libgtest-dev
grep -qF "$test_command" README.md || fail "README.md no longer gives the test command this leg runs"
command="${test_command// build / $suite } --output-junit $ATLAG_BUILDS/logs/junit-test.xml"
cmake -S . -B "$suite" "${ci[@]}" >/dev/null
echo "$command"
bash -c "$command"
check_std "$suite"
echo "skipped:"
junit "$ATLAG_BUILDS/logs/junit-test.xml" notrun | sed 's/^/  /' | grep . || echo "  none"
