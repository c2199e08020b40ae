#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a machine that is not ours shows: README's packages and two commands on a minimal Debian 12 root, then CI's test leg on one with nothing installed
#
# Two minimal roots (in_debian_root), each with a clone of the checkout,
# gone when the leg ends. In the first, README.md's packages for the program
# (a plain apt-get install) and its first command (the result, with no
# GoogleTest), then its packages for the tests and its second command (every
# test passed), and the manual page. In the second, with nothing installed,
# CI's test leg, which must install what it needs.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
need mmdebstrap:mmdebstrap git:git
[ "$(id -u)" = 0 ] || die "makes and enters Debian roots: run it as root"
apt_sources
packages=$(sed -n 's/^    sudo apt-get install //p' README.md)
commands=$(grep -E '^    cmake -S \. -B build ' README.md | sed 's/^    //')
[[ $(wc -l <<<"$packages") == 2 && $(wc -l <<<"$commands") == 2 ]] ||
  fail "README.md no longer gives, indented, its two apt-get install lines and its two commands"
logs=$ATLAG_BUILDS/logs/fresh
rm -rf "$logs"

# fresh_root NAME SCRIPT: SCRIPT in a fresh root's clone of the checkout, its files in
# $logs/NAME; it records what it saw and exits 0, so that only a root not made fails here.
fresh_root() {
  local in
  in=$(scratch)/in
  git clone -q "$top" "$in/atlag"
  printf 'export LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive\ncd /build/in/atlag\n%s\n' "$2" >"$in/run"
  in_debian_root "$in" "$logs/$1" >"$ATLAG_BUILDS/logs/fresh-$1.log" 2>&1 ||
    { tail -n 20 "$ATLAG_BUILDS/logs/fresh-$1.log" && fail "the root $1"; }
}

echo "-- README.md's packages and commands, on a minimal root"
program=$(sed -n 1p <<<"$packages") tests=$(sed -n 2p <<<"$packages")
run=$(sed -n 1p <<<"$commands") test=$(sed -n 2p <<<"$commands")
fresh_root readme "
apt-get update -q >/build/out/apt.log 2>&1
apt-get install -y -q $program >>/build/out/apt.log 2>&1; echo \$? >/build/out/apt-program
seq 10 >data.txt
echo data.txt | { $run; } >/build/out/run.txt 2>&1; echo \$? >>/build/out/run.txt
apt-get install -y -q $tests >>/build/out/apt.log 2>&1; echo \$? >/build/out/apt-tests
{ $test; } >/build/out/test.log 2>&1; echo \$? >/build/out/test-status
man -P cat -l atlag.1 >/build/out/man.txt 2>&1
exit 0"
echo "apt-get install $program"
[ "$(cat "$logs/readme/apt-program")" = 0 ] || { tail -n 20 "$logs/readme/apt.log" && fail "apt-get install $program"; }
echo "$run"
grep -F 'atlag: the black-box suite is not built: no GoogleTest was found' "$logs/readme/run.txt" ||
  fail "README's first command, with no GoogleTest, does not say that the suite is not built"
seen=$(tail -n 1 "$logs/readme/run.txt")  # the result, then the status of the three
[ "$seen" = $' Mi a f\341jl neve?:az eredm\351ny 5.50' ] || fail "README's first command, on the numbers 1 to 10, ends: $seen"
echo "  ... Mi a f?jl neve?:az eredm?ny 5.5"
echo "apt-get install $tests"
[ "$(cat "$logs/readme/apt-tests")" = 0 ] || { tail -n 20 "$logs/readme/apt.log" && fail "apt-get install $tests"; }
echo "$test"
[ "$(cat "$logs/readme/test-status")" = 0 ] || { tail -n 40 "$logs/readme/test.log" && fail "README's test command"; }
grep -x '100% tests passed, 0 tests failed out of [0-9]*' "$logs/readme/test.log" || fail "README's test command: not every test passed"
grep -A 30 'The following tests did not run' "$logs/readme/test.log" | grep Skipped | sed 's/^/  /' || true
grep -q "sum of the numbers on a file's first ten lines" "$logs/readme/man.txt" || fail "man -l atlag.1 shows: $(head -n 5 "$logs/readme/man.txt")"
echo "man -l atlag.1: $(grep -m 1 'sum of the numbers' "$logs/readme/man.txt" | sed 's/^ *//')"

echo "-- CI's test leg, on a minimal root with nothing installed"
fresh_root bare "CI=true bash .ci/run test >/build/out/ci.log 2>&1; echo \$? >/build/out/ci-status; exit 0"
[ "$(cat "$logs/bare/ci-status")" = 0 ] || { tail -n 40 "$logs/bare/ci.log" && fail "CI=true bash .ci/run test, on a minimal root"; }
sed -n '/^== summary/,$p' "$logs/bare/ci.log"
