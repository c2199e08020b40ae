#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# README's test command: the program, the suite and every check that ctest runs, with each check's tool there
#
# As README.md gives it, in build-ci/suite/ for build/ (so that a newcomer's
# build/ stays as README makes it), its cache made first with CI's settings;
# every check's tool is installed, so that none is skipped for want of one.
# The other legs run this build's suite against programs of their own.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
need_build
need libgtest-dev git:git clang-format:clang-format shellcheck:shellcheck readelf:binutils groff:groff-base \
  mandoc:mandoc po4a:po4a msgfmt:gettext chromium:chromium
junit=$ATLAG_BUILDS/logs/junit-test.xml
test_command=$(sed -n 's/^    \(cmake -S \. -B build .*ctest .*\)$/\1/p' README.md)
[[ -n $test_command && $(wc -l <<<"$test_command") == 1 ]] ||
  fail "README.md no longer gives one test command, indented, that ends with ctest"
command="${test_command// build / $(printf %q "$suite") } --output-junit $(printf %q "$junit")"
cmake -S . -B "$suite" "${ci[@]}" >/dev/null
echo "$command"
bash -c "$command" >"$ATLAG_BUILDS/logs/ctest-test.log" 2>&1 ||
  { tail -n 60 "$ATLAG_BUILDS/logs/ctest-test.log" && fail "README's test command: $(junit "$junit" fail | tr '\n' ' ')"; }
grep -E 'tests passed' "$ATLAG_BUILDS/logs/ctest-test.log"
check_std "$suite"
# Each label's tests, passed; the checks are named LABEL.NAME, the suite's cases otherwise.
junit "$junit" run | awk -F. '/^[a-z]+\.[a-z0-9-]+$/ { n[$1]++; next } { n["suite"]++ }
  END { for (l in n) printf "  %-10s %d passed\n", l, n[l] }' | sort
skips "$junit"
! junit "$junit" notrun | grep -F ': needs ' || fail "a check was skipped for want of its tool"
