# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the project's scripts share, each sourcing it by its path from its
# own folder, as packaging/release does:
#
#   . "$(dirname "$0")/../scripts/lib.sh"
#
# The checks of tests/checks/ source tests/checks/lib.sh, and CI's legs
# .ci/lib.sh, each of which sources this and adds what only they use.
#
# It sets top, the checkout's top folder, and me, the script's path from
# there, which its messages begin with. A failing command or check prints
# one line with FAILED in it, the line that a CI summary quotes, and exits
# 1; the folders of scratch are removed when the script exits, on every
# path. It holds the shell's one reader of CHANGELOG, packaging/targets and
# packaging/contents, and what makes a Debian root.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
me=$(realpath -m --relative-to="$top" "$0")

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
# top, or NAME/ in ATLAG_BUILDS when that names a folder (CI's build-ci/).
build_dir() {
  if [ -n "${ATLAG_BUILDS:-}" ]; then echo "$ATLAG_BUILDS/$1"; else echo "$top/build-$1"; fi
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
# top; - for standard input), its version, its epoch (its date in seconds
# since 1970) or its day (YYYY-MM-DD). The shell's one reader of CHANGELOG
# (cmake/changelog.cmake is CMake's; the test lint.changelog holds them to
# one another); it fails, saying why, where the entry lacks the field.
changelog() {
  local text v trailer
  text=$(cat "${2:-$top/CHANGELOG}")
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
  ' "$top/packaging/targets"
}
targets() {
  awk -F'|' '/^#/ || !NF { next } seen++ { gsub(/ /, "", $1); print $1 }' "$top/packaging/targets"
}

# runner NAME: how this machine runs the programs of the target NAME: on
# standard output the command that starts them (none where they run
# natively), on standard error one line of which, and why; the one place
# that chooses it. packaging/targets gives each foreign target its qemu-user.
# i386, which it marks native, runs natively only where this kernel runs
# 32-bit x86 programs: a static one that only exits with 42 is tried, not
# the host's name, started by the command ATLAG_I386_TRY where that is set
# (ATLAG_I386_TRY=false imitates a kernel that runs none); elsewhere i386
# runs under qemu-i386-static.
runner() {
  local name qemu d said status try=() by
  name=$(target "$1" name) && qemu=$(target "$name" qemu) || return 1
  if [ "$qemu" != native ]; then
    echo "qemu-$qemu-static"
    echo "$name: under qemu-$qemu-static, as packaging/targets gives it" >&2
    return 0
  elif [ "$name" != i386 ]; then
    echo "$name: natively, as packaging/targets gives it" >&2
    return 0
  fi
  read -ra try <<<"${ATLAG_I386_TRY:-}"
  d=$(mktemp -d)
  # ELF header, its one program header, then: mov eax,1 (exit); mov ebx,42; int 0x80.
  {
    printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000\002\000\003\000\001\000\000\000T\200\004\010'
    printf '4\000\000\000\000\000\000\000\000\000\000\0004\000\040\000\001\000\000\000\000\000\000\000'
    printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010\140\000\000\000\140\000\000\000'
    printf '\005\000\000\000\000\020\000\000\270\001\000\000\000\273*\000\000\000\315\200'
  } >"$d/exit42"
  chmod +x "$d/exit42"
  if "${try[@]}" "$d/exit42" 2>"$d/said"; then status=0; else status=$?; fi
  said=$(tail -n 1 "$d/said")
  rm -rf "$d"
  by=${try[*]:+ (started by ATLAG_I386_TRY=${try[*]})}
  if ((status == 42)); then
    echo "i386: natively: this kernel ran a static i386 program$by" >&2
  else
    echo "qemu-i386-static"
    echo "i386: under qemu-i386-static: this kernel ran no static i386 program$by: ${said:+${said##*: }, }status $status" >&2
  fi
}

# contents KIND: the files that packaging/contents gives a KIND (install,
# deb, rpm, linux, windows), one a line, sorted.
contents() {
  awk -v kind="$1" '$1 == kind { print $2 }' "$top/packaging/contents" | LC_ALL=C sort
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
