# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What CI's legs (.ci/legs/*.sh, each calling ci_leg first) and .ci/run
# share, beyond scripts/lib.sh: . "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

# ci_leg: into the checkout's top folder; CI's builds in ATLAG_BUILDS (build-ci/, which
# .gitignore names), with the .debs that Debian roots fetch kept in its
# apt-cache/; version and epoch from CHANGELOG; ci, the settings of a build
# that a leg configures itself: warnings are errors, the compile lines are
# kept, and the workshop's checks are registered; maintainer, the
# Maintainer that CI's packages name.
# shellcheck disable=SC2034 # for the legs
ci_leg() {
  cd "$top" || exit
  export ATLAG_BUILDS=${ATLAG_BUILDS:-$top/build-ci}
  export ATLAG_APT_CACHE=${ATLAG_APT_CACHE:-$ATLAG_BUILDS/apt-cache}
  export CMAKE_COMPILE_WARNING_AS_ERROR=ON  # for the scripts that configure builds of their own
  mkdir -p "$ATLAG_BUILDS/logs"
  version=$(changelog version)
  epoch=$(changelog epoch)
  ci=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DATLAG_WORKSHOP=ON)
  suite=$ATLAG_BUILDS/suite
  maintainer='atlag CI <ci@atlag.invalid>'
}

# wine_prefix: Wine in a prefix of this script's own, with no display, its server stopped
# at exit; it and Wine's services start now, so that none later holds a test's pipes.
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
  local keys
  release=$ATLAG_BUILDS/release
  export GNUPGHOME=$ATLAG_BUILDS/gnupg
  need git:git gpg:gpg gpg-agent mmdebstrap:mmdebstrap
  at_exit "GNUPGHOME=$(printf %q "$GNUPGHOME") gpgconf --kill all 2>/dev/null"
  fingerprint=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }') || true
  if [ -z "$fingerprint" ]; then
    # Made aside and put in place whole, so that a key that could not be
    # made leaves nothing that a later leg would take for one.
    keys=$(mktemp -d "$ATLAG_BUILDS/gnupg.XXXXXX")
    at_exit "rm -rf $(printf %q "$keys")"
    GNUPGHOME=$keys gpg --batch --quiet --passphrase '' --quick-gen-key "$maintainer" ed25519 sign never
    GNUPGHOME=$keys gpgconf --kill all
    rm -rf "$GNUPGHOME"
    mv "$keys" "$GNUPGHOME"
    fingerprint=$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
  fi
  [ -n "$fingerprint" ] || fail "CI's signing key, in $GNUPGHOME, has no fingerprint"
  # Likewise a release: made aside, whole and signed, or not at all.
  if [ ! -f "$release/SHA256SUMS.asc" ] ||
    [ "$(sed -n 's/^Commit: //p' "$release/BUILDINFO" 2>/dev/null)" != "$(git rev-parse HEAD)" ]; then
    rm -rf "$release" "$release.new"
    ATLAG_MAINTAINER=$maintainer ATLAG_SIGNING_KEY=$fingerprint bash packaging/release "$release.new" \
      >"$ATLAG_BUILDS/logs/release.log" 2>&1 ||
      { rm -rf "$release.new" && tail -n 40 "$ATLAG_BUILDS/logs/release.log" && fail "packaging/release"; }
    mv "$release.new" "$release"
  fi
}

# flip_byte FILE OFFSET: the byte at OFFSET of FILE, one bit of it changed, in place.
flip_byte() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N 1 "$1")
  printf '%b' "\\x$(printf %02x $((byte ^ 1)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
