# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the project's scripts share: .ci/run and its legs, the scripts of
# packaging/, tests/checks/ and the run scripts of tests/, bench/run and
# po/update each source it by its path from their own folder, as
# packaging/release does:
#
#   . "$(dirname "$0")/../scripts/lib.sh"
#
# It sets root, the checkout's top folder, and me, the script's path from
# there, which its messages begin with. A failing command or check prints
# one line with FAILED in it, the line that a CI summary quotes; the
# folders of scratch are removed when the script exits, on every path. It
# holds the shell's one reader of CHANGELOG and of packaging/targets.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
me=$(realpath -m --relative-to="$root" "$0")

# fail WHY: a check failed; exits 1.
fail() {
  echo "$me: FAILED: $*" >&2
  exit 1
}

# die WHY: the script cannot do what it was asked (a wrong argument, say); exits 2.
die() {
  echo "$me: $*" >&2
  exit 2
}

# A command that fails where set -e ends the script says so, in functions
# and subshells too, so that no failure goes without its FAILED line, and the
# script exits 1, the status of a failure, whatever the command's own was.
set -E
trap 'echo "$me: FAILED: \"$BASH_COMMAND\" exited with $? (line $LINENO)" >&2 && exit 1' ERR

# at_exit COMMAND: COMMAND is run when the script exits, however it exits;
# the latest first.
cleanups=()
at_exit() {
  cleanups=("$1" "${cleanups[@]}")
}

# scratch: a new temporary folder (in TMPDIR, as mktemp makes it), removed
# with all it holds when the script exits (made writable first: a check may
# have made it read-only), even when made in a subshell: work=$(scratch).
scratch_list=$(mktemp)
scratch() {
  local d
  d=$(mktemp -d)
  echo "$d" >>"$scratch_list"
  echo "$d"
}

run_cleanups() {
  local c d
  for c in "${cleanups[@]}"; do
    eval "$c" || true
  done
  # Neither step leaves the folder's own filesystem, should a mount in it outlive its umount.
  while read -r d; do
    find "$d" -xdev -type d ! -perm -u+w -exec chmod u+w {} + 2>/dev/null || true
    rm -rf --one-file-system "$d" || true
  done <"$scratch_list"
  rm -f "$scratch_list"
}
trap run_cleanups EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# build_dir NAME: the folder a script builds NAME in: build-NAME/ at the
# root, or NAME/ in ATLAG_BUILDS when that names a folder (CI's build-ci/).
build_dir() {
  if [ -n "${ATLAG_BUILDS:-}" ]; then echo "$ATLAG_BUILDS/$1"; else echo "$root/build-$1"; fi
}

# need [COMMAND:]PACKAGE...: installs, with apt-get, each Debian package
# whose command (or, with no command given, the package itself) is absent.
# As another user than root it stops instead, naming them.
need() {
  local missing=() p
  for p in "$@"; do
    if [[ $p == *:* ]]; then
      command -v "${p%%:*}" >/dev/null || missing+=("${p#*:}")
    elif [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != installed ]; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]})) || return 0
  [ "$(id -u)" = 0 ] || die "needs the Debian packages ${missing[*]}: sudo apt-get install ${missing[*]}"
  echo "$me: installing ${missing[*]}" >&2
  # Waiting for another apt-get, rather than failing, where another process installs too.
  apt-get -o DPkg::Lock::Timeout=900 update -q
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
}

# need_build: what CMake builds with: cmake, its build tool make (only a
# Recommends of Debian's cmake) and g++.
need_build() {
  need cmake:cmake make:make g++:g++
}

# changelog FIELD [FILE]: of the latest entry of FILE (CHANGELOG at the
# root; - for standard input), its version, its epoch (its date in seconds
# since 1970) or its day (YYYY-MM-DD). The shell's one reader of CHANGELOG
# (cmake/changelog.cmake is CMake's; the test lint.changelog holds them to
# one another); it fails, saying why, where the entry lacks the field.
changelog() {
  local text v trailer
  text=$(cat "${2:-$root/CHANGELOG}")
  case $1 in
    version)
      v=$(sed -n '1s/^atlag (\([0-9][0-9.]*\)) .*/\1/p' <<<"$text")
      [ -n "$v" ] || { echo 'CHANGELOG does not begin with an entry "atlag (VERSION) ..."' >&2 && return 1; }
      echo "$v"
      ;;
    epoch | day)
      trailer=$(sed -n '/^ -- .*>  /{s///p;q}' <<<"$text")
      if [ -z "$trailer" ] || ! date -u -d "$trailer" "+$([ "$1" = epoch ] && echo %s || echo %F)"; then
        echo "CHANGELOG: no date in its latest entry's last line" >&2
        return 1
      fi
      ;;
    *) die "changelog: no field $1" ;;
  esac
}

# target NAME FIELD: the FIELD of the target NAME (Debian's name or its
# triple) in packaging/targets, found by the field's name in the table's
# header; it fails, saying why, for a target or field the table has not.
# targets: the names of every target, one a line.
target() {
  awk -F'|' -v want="$1" -v field="$2" '
    function trim(s) { gsub(/^ +| +$/, "", s); return s }
    /^#/ || !NF { next }
    !cols { for (i = 1; i <= NF; i++) col[trim($i)] = i; cols = NF
            if (!(field in col)) { print "packaging/targets has no field " field > "/dev/stderr"; bad = 1; exit 1 }
            next }
    trim($1) == want || trim($col["triple"]) == want { print trim($col[field]); found = 1; exit }
    END { if (!found && !bad) { print "packaging/targets has no target " want > "/dev/stderr"; exit 1 } }
  ' "$root/packaging/targets"
}
targets() {
  awk -F'|' '/^#/ || !NF { next } seen++ { gsub(/ /, "", $1); print $1 }' "$root/packaging/targets"
}

# in_checkout SOURCE: into SOURCE, a check that reads the files of its git
# checkout, or skips where it is none of its own. Git is told to trust it
# when another user owns it: the build that runs the check runs its scripts.
in_checkout() {
  requires git:git
  cd "$1" || exit 1
  export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*'
  [ "$(git rev-parse --show-toplevel 2>/dev/null)" -ef . ] || skip "reads the files of a git checkout, and $1 is none"
}

# checkout_files [PATHSPEC...]: the files of the git checkout at the current
# folder that git tracks, and those it does not that .gitignore does not
# leave out, but for what a build folder holds: one with a CMakeCache.txt,
# of any name, anywhere in the checkout (or the checkout itself).
checkout_files() {
  local f d
  git ls-files -z --cached -- "$@" | while IFS= read -r -d '' f; do if [ -f "$f" ]; then echo "$f"; fi; done
  [ ! -f CMakeCache.txt ] || return 0
  git ls-files -z --others --exclude-standard -- "$@" |
    while IFS= read -r -d '' f; do
      d=$f
      while [[ $d == */* ]]; do
        d=${d%/*}
        [ ! -f "$d/CMakeCache.txt" ] || continue 2
      done
      if [ -f "$f" ]; then echo "$f"; fi
    done
}

# contents KIND: the files that packaging/contents gives a KIND (install,
# deb, rpm, linux, windows), one a line, sorted.
contents() {
  awk -v kind="$1" '$1 == kind { print $2 }' "$root/packaging/contents" | LC_ALL=C sort
}

# installed_atlag PREFIX: whether an install into PREFIX wrote what
# packaging/contents gives, nothing else; if not, it says what it wrote.
installed_atlag() {
  local files
  files=$(cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
  [ "$files" = "$(contents install)" ] || { echo "the install wrote: $files" >&2 && return 1; }
}

# have COMMAND: whether COMMAND is here.
have() { command -v "$1" >/dev/null; }

# gives_result PROGRAM [RUNNER...]: whether PROGRAM, started by RUNNER (an
# emulator) if one is given, run on a file of the lines 1 and 2, writes the
# prompt and 0.3, and nothing else. It runs in the file's folder and is
# given the file's name alone: the program reads one word, and TMPDIR may
# hold a blank.
gives_result() {
  local d seen program
  program=$(realpath -- "$1")
  shift
  d=$(mktemp -d)
  printf '1\n2\n' >"$d/two"
  seen=$(cd "$d" && echo two | "$@" "$program" 2>&1; echo "status $?")
  rm -rf "$d"
  [ "$seen" = $' Mi a f\341jl neve?:az eredm\351ny 0.3status 0' ] || { echo "$program gave: $seen" >&2 && return 1; }
}

# flip_byte FILE OFFSET: the byte at OFFSET of FILE, one bit of it changed, in place.
flip_byte() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N 1 "$1")
  printf '%b' "\\x$(printf %02x $((byte ^ 1)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# apt_sources: this machine's apt sources and its settings of how to fetch
# (a proxy, say), as mmdebstrap's arguments, in the arrays apt_sources and
# apt_options; no file names a mirror of its own.
apt_sources() {
  local f
  apt_sources=() apt_options=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ] && grep -qvE '^[[:space:]]*(#|$)' "$f"; then apt_sources+=("$f"); fi
  done
  for f in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
    if [ -f "$f" ] && grep -q '^[[:space:]]*Acquire' "$f"; then apt_options+=("--aptopt=$f"); fi
  done
  ((${#apt_sources[@]})) || die "this machine has no apt sources to make a Debian root from"
}

# bookworm_sources: each of apt_sources (a sources file, or a line of one)
# names bookworm's suites alone, as a Debian 12 root needs; else it says which does not.
bookworm_sources() {
  local s suites suite
  for s in "${apt_sources[@]}"; do
    if [ -f "$s" ] && [[ $s == *.sources ]]; then
      suites=$(sed -n 's/^[Ss]uites:[[:space:]]*//p' "$s")
    else
      # One-line entries: deb [OPTIONS] URI SUITE COMPONENT...
      suites=$({ if [ -f "$s" ]; then cat "$s"; else echo "$s"; fi; } | sed 's/#.*//; s/\[[^]]*\]//' |
        awk '$1 ~ /^deb(-src)?$/ { print $3 }')
    fi
    for suite in $suites; do
      [[ $suite == bookworm || $suite == bookworm[-/]* ]] ||
        die "a Debian 12 root is made of bookworm's packages, and the apt sources ($s) name $suite: give bookworm's (--sources), or run this on a Debian 12 machine"
    done
  done
}

# in_debian_root IN OUT [MMDEBSTRAP-ARG...]: a minimal Debian 12 root, made
# by mmdebstrap (as root, or as another user in a user namespace), of the
# apt sources of the array apt_sources (which apt_sources fills), bookworm's
# or it stops; the folder IN is copied into it as /build/in, its script
# /build/in/run run there by bash as root with no environment but a PATH and
# HOME, and what that leaves in /build/out copied into OUT; the root is gone
# when it ends. The .debs it fetches are kept in ATLAG_APT_CACHE, when that
# names a folder, and taken from there the next time.
in_debian_root() {
  local in=$1 out=$2
  shift 2
  bookworm_sources
  apt_cache_hooks
  mkdir -p "$out"
  # shellcheck disable=SC2016 # the hooks' $1, the root, as mmdebstrap gives it
  mmdebstrap --quiet --variant=apt "${apt_options[@]}" "${apt_cache[@]}" \
    --customize-hook='mkdir -p "$1/build/out"' \
    --customize-hook="copy-in $(quoted "$in") /build" \
    --customize-hook='chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash /build/in/run' \
    --customize-hook="sync-out /build/out $(quoted "$out")" "${apt_keep[@]}" \
    "$@" bookworm /dev/null "${apt_sources[@]}"
}

# apt_cache_hooks: mmdebstrap's hooks that take the .debs of a root from
# ATLAG_APT_CACHE, when that names a folder, in the array apt_cache, and
# those that keep there what it fetched, last of all, in apt_keep.
apt_cache_hooks() {
  apt_cache=() apt_keep=()
  [ -n "${ATLAG_APT_CACHE:-}" ] || return 0
  mkdir -p "$ATLAG_APT_CACHE"
  # shellcheck disable=SC2016 # the hook's $1, the root
  apt_cache=(--skip=essential/unlink --setup-hook='mkdir -p "$1/var/cache/apt/archives/"'
    --setup-hook="sync-in $(quoted "$ATLAG_APT_CACHE") /var/cache/apt/archives/")
  apt_keep=(--customize-hook="sync-out /var/cache/apt/archives $(quoted "$ATLAG_APT_CACHE")")
}

# quoted WORD: WORD as the shell, and mmdebstrap's hooks, read it back.
quoted() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# ---------------------------------------------------------------------------
# For the checks of tests/checks/, which ctest runs.

# skip WHY: the check cannot be made here; ctest counts it as skipped.
skip() {
  echo "$me: Skipped"
  echo "$*"
  exit 77
}

# requires COMMAND:PACKAGE...: skips the check unless each COMMAND is there.
requires() {
  local p missing=()
  for p in "$@"; do
    command -v "${p%%:*}" >/dev/null || missing+=("${p%%:*} (Debian's ${p#*:})")
  done
  ((${#missing[@]} == 0)) || skip "needs ${missing[*]}"
}

# problem WHY: one check of several failed; the script goes on to the
# others, and finish ends it with status 1.
problems=0
problem() {
  echo "$me: FAILED: $*" >&2
  problems=$((problems + 1))
}

# finish SUMMARY: exits 1 after a problem, else says SUMMARY and exits 0.
finish() {
  if ((problems)); then
    echo "$me: $problems of its checks FAILED" >&2
    exit 1
  fi
  echo "$*"
  exit 0
}

# ---------------------------------------------------------------------------
# For CI's legs, .ci/legs/*.sh, each of which calls ci_leg first.

# ci_leg: into the root; CI's builds in ATLAG_BUILDS (build-ci/, which
# .gitignore names), with the .debs that Debian roots fetch kept in its
# apt-cache/; version and epoch from CHANGELOG; ci, the settings of a build
# that a leg configures itself: warnings are errors, the compile lines are
# kept, and the workshop's checks are registered; maintainer, the
# Maintainer that CI's packages name.
# shellcheck disable=SC2034 # for the legs
ci_leg() {
  cd "$root" || exit
  export ATLAG_BUILDS=${ATLAG_BUILDS:-$root/build-ci}
  export ATLAG_APT_CACHE=${ATLAG_APT_CACHE:-$ATLAG_BUILDS/apt-cache}
  export CMAKE_COMPILE_WARNING_AS_ERROR=ON  # for the scripts that configure builds of their own
  mkdir -p "$ATLAG_BUILDS/logs"
  version=$(changelog version)
  epoch=$(changelog epoch)
  ci=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DATLAG_WORKSHOP=ON)
  suite=$ATLAG_BUILDS/suite
  maintainer='atlag CI <ci@atlag.invalid>'
}

# wine_prefix: Wine for this script alone: a prefix of its own, with no
# display, whose server is stopped when the script exits; the server and
# Wine's own services are started now, so that none of them later holds a
# test's pipes.
wine_prefix() {
  need wine:wine wine64
  WINEPREFIX=$(scratch)
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
  at_exit "WINEPREFIX=$(printf %q "$WINEPREFIX") wineserver -k 2>/dev/null"
  wineserver -p
  wineboot -i </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# suite: the program, the suite and the checks, configured in $suite by
# README's test command, with CI's settings, and built; the test leg runs
# them, and the other legs the suite against programs of their own.
suite() {
  need_build
  need libgtest-dev
  cmake -S . -B "$suite" "${ci[@]}" >/dev/null
  cmake --build "$suite" >/dev/null
}

# ci_build DIR [CMAKE-ARG...]: the program alone, configured in DIR with CI's
# settings and built; main.cpp's compile line must ask for standard C++17.
ci_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "${ci[@]}" -DBUILD_TESTING=OFF "$@" >/dev/null
  cmake --build "$dir" >/dev/null
  check_std "$dir"
}

# check_std BUILD: the compile lines of main.cpp and the reader ask for standard C++17.
check_std() {
  local lines
  lines=$(grep -E '"command": .*(main|reader)\.cpp' "$1/compile_commands.json")
  [ "$(grep -c -- ' -std=c++17 ' <<<"$lines")" = 2 ] || fail "$1 does not compile main.cpp and reader.cpp with -std=c++17"
}

# junit FILE STATUS: the cases of a ctest JUnit file with that status (run,
# fail, notrun), one a line; with STATUS notrun, each with the reason it gave.
junit() {
  awk -v want="$2" '
    /<testcase / { name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
                   status = $0; sub(/.*status="/, "", status); sub(/".*/, "", status)
                   if (status == want && want != "notrun") print name }
    status == "notrun" && after { gsub(/&apos;/, "\047"); gsub(/&quot;/, "\""); gsub(/&lt;/, "<")
                                  gsub(/&gt;/, ">"); gsub(/&amp;/, "\\&"); print name ": " $0; after = 0 }
    status == "notrun" && want == "notrun" && /: Skipped$/ { after = 1 }' "$1"
}

# skips JUNIT: what a run skipped, and why, indented; or none.
skips() {
  echo "skipped:"
  junit "$1" notrun | sed 's/^/  /' | grep . || echo "  none"
}

# tests [--release TARGET] [--sanitized] [--retry] NAME PROGRAM [RUNNER...]:
# the suite of $suite, through ctest, against PROGRAM started by RUNNER; with
# --release, PROGRAM is a release's for TARGET (Debian's name, or windows),
# whose hardening is checked too; --sanitized, it was built with
# AddressSanitizer; --retry, a case that fails is run once more, and named.
# Then its summary and what it skipped.
tests() {
  local labels='^suite$' sanitized='' retry='' release='' junit log failed
  while [[ $1 == --* ]]; do
    case $1 in
      --release) labels='^(suite|binary)$' release=$2 && shift ;;
      --sanitized) sanitized=address ;;
      --retry) retry=1 ;;
    esac
    shift
  done
  junit=$ATLAG_BUILDS/logs/junit-$1.xml log=$ATLAG_BUILDS/logs/ctest-$1.log
  local program=$2
  shift 2
  export ATLAG=$program ATLAG_RUNNER="$*" ATLAG_SANITIZED=$sanitized ATLAG_TARGET=${release/windows/}
  rm -f "$log.again"
  if ! ctest --test-dir "$suite" -L "$labels" --output-on-failure --output-junit "$junit" >"$log" 2>&1; then
    failed=$(junit "$junit" fail 2>/dev/null || true) # no JUnit file when ctest itself failed
    if [ -z "$retry" ] || ! ctest --test-dir "$suite" -L "$labels" --rerun-failed --output-on-failure \
      --output-junit "$junit.again" >"$log.again" 2>&1; then
      tail -n 60 "$log.again" 2>/dev/null || tail -n 60 "$log"
      fail "the suite against $program: ${failed//$'\n'/, }"
    fi
    printf 'passed only at the second run:\n  %s\n' "${failed//$'\n'/$'\n'  }"
  fi
  unset ATLAG ATLAG_RUNNER ATLAG_SANITIZED ATLAG_TARGET
  grep -E 'tests passed' "$log"
  skips "$junit"
}

# ci_release: the release that CI makes, in $release (build-ci/release/),
# of the commit checked out, by CI's Maintainer, signed with a key of CI's
# own (build-ci/gnupg/, made at the first run and kept, its fingerprint in
# $fingerprint); the legs that test a release's files take them from there,
# and make it if it is not there yet or is of another commit.
ci_release() {
  release=$ATLAG_BUILDS/release
  export GNUPGHOME=$ATLAG_BUILDS/gnupg
  need git:git gpg:gpg mmdebstrap:mmdebstrap
  if [ ! -d "$GNUPGHOME" ]; then
    mkdir -m 700 "$GNUPGHOME"
    gpg --batch --quiet --passphrase '' --quick-gen-key "$maintainer" ed25519 sign never
  fi
  at_exit "GNUPGHOME=$(printf %q "$GNUPGHOME") gpgconf --kill all 2>/dev/null"
  fingerprint=$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
  if [ ! -f "$release/SHA256SUMS" ] ||
    [ "$(sed -n 's/^Commit: //p' "$release/BUILDINFO" 2>/dev/null)" != "$(git rev-parse HEAD)" ]; then
    rm -rf "$release"
    ATLAG_MAINTAINER=$maintainer ATLAG_SIGNING_KEY=$fingerprint bash packaging/release "$release" \
      >"$ATLAG_BUILDS/logs/release.log" 2>&1 || { tail -n 40 "$ATLAG_BUILDS/logs/release.log" && fail "packaging/release"; }
  fi
}
