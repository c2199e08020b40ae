#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole ctest, the build's checks and the workshop's, in each sandbox and place that distributions and users build in: none fails, each skip says why
#
# A table at the end: each sandbox, and for the build's checks and the
# workshop's their tests passed, skipped (with the reasons) and failed.
# One build, from a read-only copy of the checkout, serves every sandbox but
# those whose build is made in them; each sees that build's source, so the
# checks that read it run. As root: a Debian root, a plain uid, mounts in
# namespaces that go with their command; every folder made is removed.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
[ "$(id -u)" = 0 ] || die "makes a Debian root, takes another uid and mounts: run it as root"
need_build
# Every check's tool, so that a check skips only for what its sandbox takes away.
need libgtest-dev mmdebstrap:mmdebstrap fakeroot:fakeroot git:git clang-format:clang-format \
  shellcheck:shellcheck readelf:binutils groff:groff-base mandoc:mandoc po4a:po4a msgfmt:gettext chromium:chromium \
  dpkg-deb:dpkg rpmbuild:rpm rpm2archive:rpm2cpio lintian:lintian rpmlint:rpmlint python3:python3
unset CTEST_PARALLEL_LEVEL SOURCE_DATE_EPOCH # one test at a time, but in the sandbox of ctest -j; the date where a row sets it
logs=$ATLAG_BUILDS/logs
config=(-DATLAG_TESTS=ON "${ci[@]}")

# The plain user: a uid that no account has, as a build sandbox may give.
uid=20000
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do
  uid=$((uid + 1))
done

work=$(scratch)
chmod 755 "$work"
src=$work/src build=$work/build tree=$work/tree
mkdir "$src" "$tree"
odd=$work/$'dir \xc3\xa9\xe9 \xc3\xbc' # a space, UTF-8 and a byte of Latin-1
mkdir -p "$odd/src" "$odd/tmp"
chmod 700 "$odd/tmp" # private, as mktemp -d makes it

# The Debian root first, in the background: its downloads overlap the builds.
apt_sources
apt_cache_hooks
r=$(TMPDIR=$ATLAG_BUILDS scratch)
mmdebstrap --quiet --variant=buildd --include=cmake "${apt_options[@]}" "${apt_cache[@]}" "${apt_keep[@]}" \
  bookworm "$r" "${apt_sources[@]}" >"$logs/sandbox-root.log" 2>&1 &
root_made=$!
at_exit "kill $root_made 2>/dev/null; wait $root_made 2>/dev/null"

# checkout: the checkout's files, with its .git, as a tar on standard output.
checkout() {
  (cd "$top" && { printf '.git\0' && git ls-files -z --cached --others --exclude-standard; } | tar --null -T - -cf -)
}
# The source tree that the sandboxes see: a copy, readable by anyone as a
# user's own checkout is, whatever the modes of the folder CI cloned into.
checkout | tar -C "$tree" -xf -
chmod -R a+rX "$tree"

# The ways into the sandboxes: each runs the command it is given there.
# shellcheck disable=SC2016 # expanded by the inner sh
tree_at() { # tree_at DIR COMMAND: the source tree, read-only at DIR
  unshare -m sh -c 'mount --bind -o ro "$0" "$1" && shift && exec "$@"' "$tree" "$@"
}
read_only_tree() { tree_at "$src" "$@"; }
plain=(setpriv --reuid="$uid" --regid="$uid" --clear-groups) # that uid: no other group, no capability
plain_user() { # the shared build made its own, then as the plain user
  chown -R "$uid:$uid" "$build"
  read_only_tree "${plain[@]}" env HOME="$build" "$@"
}
# in_root OPTIONS: the Debian root, /proc mounted with OPTIONS (none: not at
# all), the source tree read-only and the build where they are here, nothing else.
# shellcheck disable=SC2016 # expanded by the inner sh
in_root() {
  unshare -m sh -c '{ [ "$4" = none ] || mount -t proc -o "$4" proc "$0/proc"; } &&
    mkdir -p "$0$1" "$0$2" && mount --bind -o ro "$3" "$0$1" && mount --bind "$2" "$0$2" && shift 4 &&
    exec chroot "$0" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"' \
    "$r" "$src" "$build" "$tree" "$@"
}
buildd_root() { in_root ro,nosuid,nodev,noexec "$@"; }
bare_root() { in_root none "$@"; }
no_terminal() { read_only_tree setsid -w "$@" </dev/null; }
umask_077() { (umask 077 && read_only_tree "$@"); }
odd_paths() { tree_at "$odd/src" env TMPDIR="$odd/tmp" "$@"; }
# The plain user's own copy of the checkout, read-only by its modes (chmod -R a-w), and built.
own=$work/own
own_tree() { "${plain[@]}" env HOME="$own" "$@"; }
now() { read_only_tree env SOURCE_DATE_EPOCH="$(date +%s)" "$@"; }

# made BUILD SOURCE [WAY...]: SOURCE built in BUILD with $config, in the sandbox that WAY goes into.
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
made "$work/umask" "$src" umask_077 || fail "the build under umask 077"
made "$odd/build" "$odd/src" odd_paths || fail "the build of a source, in a folder, whose paths hold a space and non-ASCII bytes"
mkdir "$own"
chown "$uid:$uid" "$own"
checkout | own_tree tar -C "$own" -xf - --one-top-level=src
own_tree chmod -R a-w "$own/src"
made "$own/build" "$own/src" own_tree || fail "the build of the plain user's read-only tree"
config+=(-DATLAG_STATIC=ON)
made "$work/static" "$src" read_only_tree || fail "the static build"
wait "$root_made" || { tail -n 20 "$logs/sandbox-root.log"; fail "mmdebstrap --variant=buildd bookworm"; }

# sandbox NAME BUILD [WAY...]: the whole ctest of BUILD in the sandbox that WAY (a function
# above, or a command) goes into: NAME's row of the table, and its skips with their reasons.
table=() skipped='' failed=()
# count W LIST: how many names of LIST (name: ... lines too) are the workshop's (W 1) or not (0).
count() { awk -v w="$1" -v ws="$workshop" 'BEGIN { split(ws, a, "\n"); for (i in a) in_ws[a[i]] = 1 }
  NF { sub(/: .*/, ""); c += ($0 in in_ws) == w } END { print c + 0 }' <<<"$2"; }
sandbox() {
  local name=$1 dir=$2 log run fail skip row='' w
  shift 2
  log=$logs/sandbox-$((${#table[@]} + 1)).log
  echo "$name"
  rm -f "$dir/junit.xml"
  "$@" ctest --test-dir "$dir" --output-on-failure --output-junit "$dir/junit.xml" >"$log" 2>&1 || true
  if [ ! -s "$dir/junit.xml" ]; then
    tail -n 20 "$log"
    failed+=("$name: ctest wrote no JUnit output")
    table+=("$(printf '%-40s %6s %7s %6s   %6s %7s %6s' "$name" - - - - - -)")
    return
  fi
  cp "$dir/junit.xml" "$log.xml"
  workshop=$("$@" ctest --test-dir "$dir" -N -L workshop | sed -n 's/^ *Test *#[0-9]*: //p')
  run=$(junit "$log.xml" run) fail=$(junit "$log.xml" fail) skip=$(junit "$log.xml" notrun)
  for w in 0 1; do
    row+=$(printf ' %6d %7d %6d  ' "$(count $w "$run")" "$(count $w "$skip")" "$(count $w "$fail")")
  done
  table+=("$(printf '%-40s%s' "$name" "$row")")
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
sandbox "no network (unshare -n)" "$build" read_only_tree unshare -n
if "${plain[@]}" unshare -r true 2>/dev/null; then
  sandbox "user namespace of the plain user" "$build" plain_user unshare -r
else # a kernel may give a plain user none
  table+=("$(printf '%-40s not made: unshare -r fails as the plain user' "user namespace of the plain user")")
fi
sandbox "umask 077, build and run" "$work/umask" umask_077
sandbox "odd paths: source, build, private TMPDIR" "$odd/build" odd_paths
sandbox "read-only source tree (a mount)" "$build" read_only_tree
sandbox "read-only by its modes, the plain user's" "$own/build" own_tree
sandbox "SOURCE_DATE_EPOCH now, static build" "$work/static" now
sandbox "static build" "$work/static" read_only_tree
sandbox "ctest -j$(nproc)" "$build" read_only_tree env CTEST_PARALLEL_LEVEL="$(nproc)"

echo
printf '%-40s %-24s %-24s\n' '' "the build's checks" "the workshop's"
printf '%-40s %6s %7s %6s   %6s %7s %6s\n' sandbox passed skipped failed passed skipped failed
printf '%s\n' "${table[@]}"
[ -z "$skipped" ] || printf 'skipped:\n%s' "$skipped" | sed '2,$s/^/  /'
((${#failed[@]} == 0)) || fail "ctest, in: $(printf '%s; ' "${failed[@]}")"
