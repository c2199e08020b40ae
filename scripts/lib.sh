# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the project's scripts share, sourced by its path from the script's
# folder: . "$(dirname "$0")/../scripts/lib.sh" (tests/checks/lib.sh and
# .ci/lib.sh source it and add their own). It sets top, the checkout, and
# me, the script's path from there, which its messages begin with. A
# failure prints one FAILED line, the one a CI summary quotes, and exits 1;
# scratch folders go at exit, on every path. It holds the shell's one reader
# of CHANGELOG, packaging/targets and packaging/contents, and what makes a
# Debian root.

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

# A command that set -e ends the script at says so, in functions and
# subshells too, and the script exits 1 whatever the command's status.
set -E
trap 'echo "$me: FAILED: \"$BASH_COMMAND\" exited with $? (line $LINENO)" >&2 && exit 1' ERR

# at_exit COMMAND: run when the script exits, however it exits; the latest first.
cleanups=()
at_exit() {
  cleanups=("$1" "${cleanups[@]}")
}

# scratch: a new folder in TMPDIR, removed when the script exits (made
# writable first: a check may make it read-only), even from a subshell.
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

# build_dir NAME: build-NAME/ at the top, or NAME/ in ATLAG_BUILDS (CI's build-ci/).
build_dir() {
  if [ -n "${ATLAG_BUILDS:-}" ]; then echo "$ATLAG_BUILDS/$1"; else echo "$top/build-$1"; fi
}

# need [COMMAND:]PACKAGE...: apt-get installs each Debian package whose
# command (or itself) is absent; another user than root is told to.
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

# need_build: cmake, its make (only a Recommends of Debian's cmake) and g++.
need_build() { need cmake:cmake make:make g++:g++; }

# changelog FIELD [FILE]: the version, epoch or day (YYYY-MM-DD) of the
# latest entry of FILE (CHANGELOG; - for standard input), or it fails, saying
# why; cmake/changelog.cmake is CMake's reader, held to it by lint.changelog.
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

# target NAME FIELD: the FIELD (by the header's names) of the target NAME
# (Debian's name or the triple) in packaging/targets, or it fails, saying
# why. targets: the names of every target, one a line.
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

# runner NAME: the command that runs the target's programs here (none where
# they run natively), and on standard error which, and why: its qemu-user
# of packaging/targets, or, for i386, natively where this kernel runs a
# static i386 program that exits with 42 (started by ATLAG_I386_TRY where
# set: false imitates a kernel that runs none), else qemu-i386-static.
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
  d=$(scratch)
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
  by=${try[*]:+ (started by ATLAG_I386_TRY=${try[*]})}
  if ((status == 42)); then
    echo "i386: natively: this kernel ran a static i386 program$by" >&2
  else
    echo "qemu-i386-static"
    echo "i386: under qemu-i386-static: this kernel ran no static i386 program$by: ${said:+${said##*: }, }status $status" >&2
  fi
}

# contents KIND: the files packaging/contents gives KIND, one a line, sorted.
contents() {
  awk -v kind="$1" '$1 == kind { print $2 }' "$top/packaging/contents" | LC_ALL=C sort
}

# gives_result PROGRAM [RUNNER...]: whether PROGRAM (started by RUNNER, an
# emulator), on a file of the lines 1 and 2, writes the prompt and 0.3
# alone; given the file's name alone, as it reads one word and TMPDIR may
# hold a blank.
gives_result() {
  local d seen program
  program=$(realpath -- "$1")
  shift
  d=$(scratch)
  printf '1\n2\n' >"$d/two"
  seen=$(cd "$d" && echo two | "$@" "$program" 2>&1; echo "status $?")
  [ "$seen" = $' Mi a f\341jl neve?:az eredm\351ny 0.3status 0' ] || { echo "$program gave: $seen" >&2 && return 1; }
}

# apt_sources: this machine's apt sources and settings of fetching (a proxy),
# as mmdebstrap's arguments, in the arrays apt_sources and apt_options.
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

# bookworm_sources: each of apt_sources (a file, or a line of one) names
# bookworm's suites alone, as a Debian 12 root needs; else it says which.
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

# in_debian_root IN OUT [MMDEBSTRAP-ARG...]: a minimal Debian 12 root that
# mmdebstrap makes of apt_sources (bookworm's, or it stops), IN copied in as
# /build/in, /build/in/run run by bash as root with only a PATH and HOME, and
# /build/out copied out into OUT; the root is gone at the end.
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

# apt_cache_hooks: mmdebstrap's hooks that take a root's .debs from
# ATLAG_APT_CACHE, where set (apt_cache), and keep there what it fetched (apt_keep).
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
