#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a machine that is not ours shows: two minimal Debian 12 roots, made
# by mmdebstrap from this machine's own apt sources, each with a clone of
# the checkout. In the first, the packages that README.md names, installed
# with a plain apt-get install, then README's two commands as written: the
# result, every test passed, and the manual page. In the second, with
# nothing installed, CI's install and test legs, which must install what
# they need. Each root is unmounted and removed when the leg ends, failed
# or not.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
need mmdebstrap:mmdebstrap git:git
[ "$(id -u)" = 0 ] || die "makes and enters Debian roots: run it as root"

# The machine's apt sources and its settings of how to fetch (a proxy, say).
sources=() options=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && grep -qvE '^[[:space:]]*(#|$)' "$f" && sources+=("$f")
done
for f in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
  [ -f "$f" ] && grep -q '^[[:space:]]*Acquire' "$f" && options+=("--aptopt=$f")
done
((${#sources[@]})) || die "this machine has no apt sources to make a root from"

# fresh_root: a minimal Debian 12 root, in r, with /proc, /sys and /dev,
# and a clone of the checkout in /root/atlag.
fresh_root() {
  r=$(TMPDIR=$ATLAG_BUILDS scratch)
  at_exit "umount -R $(printf %q "$r/dev") $(printf %q "$r/proc") $(printf %q "$r/sys") 2>/dev/null"
  mmdebstrap --quiet --variant=apt "${options[@]}" bookworm "$r" "${sources[@]}" >&2
  cp /etc/resolv.conf "$r/etc/resolv.conf"
  mount -t proc proc "$r/proc"
  mount -t sysfs sys "$r/sys"
  mount --rbind /dev "$r/dev"
  git clone -q "$root" "$r/root/atlag"
}

# inside ROOT COMMAND: COMMAND run by bash in ROOT's clone, as root, with
# none of this machine's environment.
inside() {
  chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive /bin/bash -c "cd /root/atlag && $2"
}

echo "-- README.md's packages and commands, on a minimal root"
fresh_root
packages=$(sed -n 's/^    sudo apt-get install //p' README.md)
commands=$(grep -E '^    cmake -S \. -B build ' README.md | sed 's/^    //')
if [ -z "$packages" ] || [ "$(wc -l <<<"$commands")" != 2 ]; then
  fail "README.md no longer gives, indented, its apt-get install line and its two commands"
fi
run=$(sed -n 1p <<<"$commands") test=$(sed -n 2p <<<"$commands")
echo "apt-get install $packages"
inside "$r" "apt-get update -q && apt-get install -y -q $packages" >"$ATLAG_BUILDS/logs/fresh-apt.log" 2>&1 ||
  { tail -n 20 "$ATLAG_BUILDS/logs/fresh-apt.log"; fail "apt-get install $packages"; }
echo "$run"
seen=$(inside "$r" "seq 10 >data.txt && echo data.txt | { $run; }" 2>&1 | tail -c 32)
[ "$seen" = $' Mi a f\341jl neve?:az eredm\351ny 5.5' ] || fail "README's first command, on the numbers 1 to 10, ends: $seen"
echo "  ... Mi a f?jl neve?:az eredm?ny 5.5"
echo "$test"
inside "$r" "$test" >"$ATLAG_BUILDS/logs/fresh-test.log" 2>&1 || { tail -n 40 "$ATLAG_BUILDS/logs/fresh-test.log"; fail "README's test command"; }
grep -x '100% tests passed, 0 tests failed out of [0-9]*' "$ATLAG_BUILDS/logs/fresh-test.log" || fail "README's test command: not every test passed"
page=$(inside "$r" "man -P cat -l atlag.1" 2>&1)
grep -q 'average of the first ten numbers' <<<"$page" || fail "man -l atlag.1 shows: $(head -n 5 <<<"$page")"
echo "man -l atlag.1: $(grep -m 1 'average of' <<<"$page" | sed 's/^ *//')"

echo "-- CI's install and test legs, on a minimal root with nothing installed"
fresh_root
inside "$r" "CI=true bash .ci/run install test" >"$ATLAG_BUILDS/logs/fresh-ci.log" 2>&1 ||
  { tail -n 40 "$ATLAG_BUILDS/logs/fresh-ci.log"; fail "CI=true bash .ci/run install test, on a minimal root"; }
sed -n '/^== summary/,$p' "$ATLAG_BUILDS/logs/fresh-ci.log"
