#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The suite on the dynamic build, in each sandbox that distributions build in: none fails, each skip says why
#
# A table at the end: each sandbox, its cases passed, skipped (with the
# reasons) and failed. It fails if any case fails anywhere. One build,
# made from a read-only source tree, serves every sandbox but the two whose
# build must be made inside them. It runs as root: it makes a Debian root,
# takes a plain user's uid and mounts, each mount in a namespace of its own
# that goes when its command ends; every folder it makes is removed.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
[ "$(id -u)" = 0 ] || die "makes a Debian root, takes another uid and mounts: run it as root"
need_build
need libgtest-dev mmdebstrap:mmdebstrap fakeroot:fakeroot
unset CTEST_PARALLEL_LEVEL # one case at a time, but in the sandbox of ctest -j
logs=$ATLAG_BUILDS/logs
config=(-DATLAG_TESTS=ON "${ci[@]}")

# The plain user: a uid that no account has, as a build sandbox may give.
uid=20000
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do
  uid=$((uid + 1))
done

work=$(scratch)
chmod 755 "$work"
src=$work/src build=$work/build
mkdir "$src"

# The Debian root first, in the background: its downloads overlap the builds.
apt_sources
apt_cache_hooks
r=$(TMPDIR=$ATLAG_BUILDS scratch)
mmdebstrap --quiet --variant=buildd --include=cmake "${apt_options[@]}" "${apt_cache[@]}" "${apt_keep[@]}" \
  bookworm "$r" "${apt_sources[@]}" >"$logs/sandbox-root.log" 2>&1 &
root_made=$!
at_exit "kill $root_made 2>/dev/null; wait $root_made 2>/dev/null"

# The ways into the sandboxes: each runs the command it is given there.
# shellcheck disable=SC2016 # expanded by the inner sh
read_only_tree() { # the source tree, read-only at $src
  unshare -m sh -c 'mount --bind -o ro "$0" "$1" && shift && exec "$@"' "$root" "$src" "$@"
}
plain_user() { # the shared build made its own, then as that uid: no other group, no capability
  chown -R "$uid:$uid" "$build"
  setpriv --reuid="$uid" --regid="$uid" --clear-groups env HOME="$build" "$@"
}
# in_root OPTIONS: the Debian root, /proc mounted with OPTIONS (none: not at
# all) and the build where it is here, nothing else.
# shellcheck disable=SC2016 # expanded by the inner sh
in_root() {
  unshare -m sh -c '{ [ "$2" = none ] || mount -t proc -o "$2" proc "$0/proc"; } &&
    mkdir -p "$0$1" && mount --bind "$1" "$0$1" && shift 2 &&
    exec chroot "$0" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"' \
    "$r" "$build" "$@"
}
buildd_root() { in_root ro,nosuid,nodev,noexec "$@"; }
bare_root() { in_root none "$@"; }
no_terminal() { setsid -w "$@" </dev/null; }
umask_077() { (umask 077 && "$@"); }
odd=$work/$'dir \xc3\xa9\xe9 \xc3\xbc' # a space, UTF-8 and a byte of Latin-1
odd_paths() { TMPDIR=$odd/tmp "$@"; }

# made BUILD SOURCE [WAY...]: the dynamic build of SOURCE, in BUILD, made in
# the sandbox that WAY goes into.
made() {
  local dir=$1 from=$2
  shift 2
  if ! { "$@" cmake -S "$from" -B "$dir" "${config[@]}" &&
    "$@" cmake --build "$dir" --parallel "$(nproc)"; } >>"$logs/sandbox-builds.log" 2>&1; then
    tail -n 20 "$logs/sandbox-builds.log"
    return 1
  fi
}

echo "-- the builds"
rm -f "$logs/sandbox-builds.log"
(umask 022 && made "$build" "$src" read_only_tree) || fail "the build from a read-only source tree"
made "$work/umask" . umask_077 || fail "the build under umask 077"
mkdir -p "$odd/tmp"
chmod 700 "$odd/tmp" # private, as mktemp -d makes it
made "$odd/build" . odd_paths || fail "the build in a folder whose path holds a space and non-ASCII bytes"
wait "$root_made" || { tail -n 20 "$logs/sandbox-root.log"; fail "mmdebstrap --variant=buildd bookworm"; }

# sandbox NAME BUILD [WAY...]: the suite of BUILD, by ctest, in the sandbox
# that WAY (one of the functions above, or a command) goes into: NAME's row
# of the table, and its skips with their reasons.
table=() skipped='' failed=()
count() { if [ -n "$1" ]; then wc -l <<<"$1"; else echo 0; fi; }
sandbox() {
  local name=$1 dir=$2 log run fail skip
  shift 2
  log=$logs/sandbox-$((${#table[@]} + 1)).log
  echo "$name"
  rm -f "$dir/junit.xml"
  "$@" ctest --test-dir "$dir" -L suite --output-on-failure --output-junit "$dir/junit.xml" >"$log" 2>&1 || true
  if [ ! -s "$dir/junit.xml" ]; then
    tail -n 20 "$log"
    failed+=("$name: ctest wrote no JUnit output")
    table+=("$(printf '%-34s %6s %7s %6s' "$name" - - -)")
    return
  fi
  cp "$dir/junit.xml" "$log.xml"
  run=$(junit "$log.xml" run) fail=$(junit "$log.xml" fail) skip=$(junit "$log.xml" notrun)
  table+=("$(printf '%-34s %6d %7d %6d' "$name" "$(count "$run")" "$(count "$skip")" "$(count "$fail")")")
  [ -z "$skip" ] || skipped+=$(echo "$name:" && junit "$log.xml" notrun | sed 's/^/  /')$'\n'
  if [ -n "$fail" ] || [ -z "$run" ]; then
    tail -n 60 "$log"
    failed+=("$name: ${fail//$'\n'/, }")
  fi
}

echo "-- the sandboxes"
sandbox "buildd root, /proc read-only" "$build" buildd_root
sandbox "buildd root, no /proc" "$build" bare_root
sandbox "plain user" "$build" plain_user
sandbox "fakeroot, as the plain user" "$build" plain_user fakeroot
sandbox "no controlling terminal (setsid)" "$build" no_terminal
sandbox "no network (unshare -n)" "$build" unshare -n
if plain_user unshare -r true 2>/dev/null; then
  sandbox "user namespace of the plain user" "$build" plain_user unshare -r
else # a kernel may give a plain user none
  table+=("$(printf '%-34s not made: unshare -r fails as the plain user' "user namespace of the plain user")")
fi
sandbox "umask 077, build and run" "$work/umask" umask_077
sandbox "odd paths, private TMPDIR" "$odd/build" odd_paths
sandbox "read-only source tree" "$build" read_only_tree
sandbox "ctest -j$(nproc)" "$build" env CTEST_PARALLEL_LEVEL="$(nproc)"

echo
printf '%-34s %6s %7s %6s\n' sandbox passed skipped failed
printf '%s\n' "${table[@]}"
if [ -n "$skipped" ]; then
  echo "skipped:"
  printf '%s' "$skipped" | sed 's/^/  /'
fi
((${#failed[@]} == 0)) || fail "the suite, in: $(printf '%s; ' "${failed[@]}")"
