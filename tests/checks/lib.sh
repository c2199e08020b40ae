# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the checks of this folder share, which ctest runs: each sources it,
#
#   . "$(dirname "$0")/lib.sh"
#
# and with it scripts/lib.sh. A check that cannot be made here skips,
# saying why, and ctest counts it as skipped; one that finds a problem goes
# on to its other checks, and ends with status 1.
# Where TMPDIR names no folder, the checks use /tmp, saying so once (ctest
# says it once for a whole run, and hands its tests /tmp).
if [ -n "${TMPDIR:-}" ] && [ ! -d "$TMPDIR" ]; then
  echo "TMPDIR=$TMPDIR names no folder: the checks use /tmp" >&2
  export TMPDIR=/tmp
fi
# shellcheck source=scripts/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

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

# fortifies CXX: the format functions whose calls the compiler CXX, at
# -O2 -D_FORTIFY_SOURCE=2, turns into their checked __NAME_chk whatever it
# knows of the buffer, one a line: g++ all five; clang 14 only vsnprintf:
# glibc's headers forward a variadic call to its checked form by a builtin
# that clang has not, and in C++ by no other way.
fortifies() {
  local d
  d=$(mktemp -d)
  cat >"$d/probe.cpp" <<'PROBE'
#include <cstdarg>
#include <cstdio>
int a(char* p, unsigned long n, double x) { return std::snprintf(p, n, "%g", x); }
int b(char* p, double x) { return std::sprintf(p, "%g", x); }
int c(double x) { return std::printf("%g", x); }
int d(std::FILE* f, double x) { return std::fprintf(f, "%g", x); }
int e(char* p, unsigned long n, const char* f, va_list v) { return std::vsnprintf(p, n, f, v); }
PROBE
  "$1" -std=c++17 -O2 -D_FORTIFY_SOURCE=2 -c "$d/probe.cpp" -o "$d/probe.o" || { rm -rf "$d" && return 1; }
  LC_ALL=C readelf -sW "$d/probe.o" | awk '$7 == "UND" && $8 ~ /^__.*_chk$/ { sub(/^__/, "", $8); sub(/_chk$/, "", $8); print $8 }'
  rm -rf "$d"
}
