# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the project's scripts share: .ci/run and its legs, packaging/release,
# check-release and distcheck, tests/fuzz/run and bench/ each source it by
# its path from their own folder, as packaging/release does:
#
#   . "$(dirname "$0")/../scripts/lib.sh"
#
# It sets root, the checkout's top folder, and me, the script's path from
# there, which its messages begin with. A failing command or check prints
# one line with FAILED in it, the line that a CI summary quotes; the
# folders of scratch are removed when the script exits, on every path.
# CMake reads CHANGELOG on its own (it cannot source this); CI checks that
# the two agree.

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
# and subshells too, so that no failure goes without its FAILED line.
set -E
trap 'echo "$me: FAILED: \"$BASH_COMMAND\" exited with $? (line $LINENO)" >&2' ERR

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
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# need_build: what CMake builds with: cmake, its build tool make (only a
# Recommends of Debian's cmake) and g++.
need_build() {
  need cmake:cmake make:make g++:g++
}

# changelog_version, changelog_epoch: the version of the latest entry of the
# CHANGELOG on standard input, and its date in seconds since 1970; each
# fails, saying why, when the entry does not have one.
changelog_version() {
  local v
  v=$(sed -n '1s/^atlag (\([0-9.]*\)) .*/\1/p')
  [ -n "$v" ] || { echo 'CHANGELOG does not begin with an entry "atlag (VERSION) ..."' >&2 && return 1; }
  echo "$v"
}
changelog_epoch() {
  local trailer
  trailer=$(sed -n '/^ -- .*>  /{s///p;q}')
  if [ -z "$trailer" ] || ! date -u -d "$trailer" +%s; then
    echo "CHANGELOG: no date in its latest entry's last line" >&2
    return 1
  fi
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

# gives_result PROGRAM: whether PROGRAM, run on a file of the lines 1 and 2,
# writes the prompt and 0.3, and nothing else.
gives_result() {
  local d seen
  d=$(mktemp -d)
  printf '1\n2\n' >"$d/two"
  seen=$(echo "$d/two" | "$1" 2>&1; echo "status $?")
  rm -rf "$d"
  [ "$seen" = $' Mi a f\341jl neve?:az eredm\351ny 0.3status 0' ] || { echo "$1 gave: $seen" >&2 && return 1; }
}

# flip_byte FILE OFFSET: the byte at OFFSET of FILE, one bit of it changed, in place.
flip_byte() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N 1 "$1")
  printf '%b' "\\x$(printf %02x $((byte ^ 1)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# ---------------------------------------------------------------------------
# For CI's legs, .ci/legs/*.sh, each of which calls ci_leg first.

# ci_leg: into the root; CI's builds in ATLAG_BUILDS (build-ci/, which
# .gitignore names); version and epoch from CHANGELOG; ci, the settings of
# a build that a leg configures itself: warnings are errors, and the
# compile lines are kept.
# shellcheck disable=SC2034 # for the legs
ci_leg() {
  cd "$root" || exit
  export ATLAG_BUILDS=${ATLAG_BUILDS:-$root/build-ci}
  export CMAKE_COMPILE_WARNING_AS_ERROR=ON  # for the scripts that configure builds of their own
  mkdir -p "$ATLAG_BUILDS/logs"
  version=$(changelog_version <CHANGELOG)
  epoch=$(changelog_epoch <CHANGELOG)
  ci=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
  suite=$ATLAG_BUILDS/suite
  # The README's test command, which the test leg runs as written but in $suite.
  test_command='cmake -S . -B build -DATLAG_TESTS=ON && cmake --build build && ctest --test-dir build --output-on-failure'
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

# suite: the program and the suite, built in $suite as the test leg builds them.
suite() {
  need_build
  need libgtest-dev
  cmake -S . -B "$suite" "${ci[@]}" -DATLAG_TESTS=ON >/dev/null
  cmake --build "$suite" >/dev/null
}

# ci_build DIR [CMAKE-ARG...]: the program, configured in DIR with CI's
# settings and built; main.cpp's compile line must ask for standard C++17.
ci_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "${ci[@]}" "$@" >/dev/null
  cmake --build "$dir" >/dev/null
  check_std "$dir"
}

# main_line BUILD: the compile line of main.cpp, from compile_commands.json.
main_line() {
  grep -E '"command": .*atlag\.dir/main\.cpp' "$1/compile_commands.json"
}

# check_std BUILD: the compile line of main.cpp asks for standard C++17.
check_std() {
  grep -q -- ' -std=c++17 ' <<<"$(main_line "$1")" || fail "$1 does not compile main.cpp with -std=c++17"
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

# tests NAME PROGRAM [RUNNER [SANITIZED [RETRY]]]: the suite of $suite,
# through ctest, against PROGRAM started by RUNNER (SANITIZED: address, for
# a build with AddressSanitizer); then its summary and what it skipped.
# With RETRY, a case that fails is run once more, and named.
tests() {
  local junit=$ATLAG_BUILDS/logs/junit-$1.xml log=$ATLAG_BUILDS/logs/ctest-$1.log failed
  rm -f "$log.again"
  if ! ATLAG=$2 ATLAG_RUNNER=${3:-} ATLAG_SANITIZED=${4:-} \
    ctest --test-dir "$suite" --output-on-failure --output-junit "$junit" >"$log" 2>&1; then
    failed=$(junit "$junit" fail)
    if [ -z "${5:-}" ] || ! ATLAG=$2 ATLAG_RUNNER=${3:-} ATLAG_SANITIZED=${4:-} ctest --test-dir "$suite" \
      --rerun-failed --output-on-failure --output-junit "$junit.again" >"$log.again" 2>&1; then
      tail -n 60 "$log.again" 2>/dev/null || tail -n 60 "$log"
      fail "the suite against $1: ${failed//$'\n'/, }"
    fi
    printf 'passed only at the second run:\n  %s\n' "${failed//$'\n'/$'\n  '}"
  fi
  grep -E 'tests passed' "$log"
  echo "skipped:"
  junit "$junit" notrun | sed 's/^/  /' | grep . || echo "  none"
}
