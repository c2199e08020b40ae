# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the workshop's scripts share: .ci/run, packaging/release and
# distcheck, tests/fuzz/run and bench/ each source it, from the root:
#
#   . "$root/.ci/lib.sh"
#
# CMake reads CHANGELOG on its own (it cannot source this); CI checks that
# the two agree (the arch leg: the package's version and date).

# need [COMMAND:]PACKAGE...: installs, with apt-get, each Debian package whose
# command (or, with no command given, the package itself) is absent.
need() {
  local missing=() p
  for p in "$@"; do
    if [[ $p == *:* ]]; then
      command -v "${p%%:*}" >/dev/null || missing+=("${p#*:}")
    else
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    fi
  done
  ((${#missing[@]})) || return 0
  echo "installing: ${missing[*]}" >&2
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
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
  trailer=$(sed -n 's/^ -- .*>  //p' | head -n 1)
  if [ -z "$trailer" ] || ! date -u -d "$trailer" +%s; then
    echo "CHANGELOG: no date in its latest entry's last line" >&2
    return 1
  fi
}

# installed_atlag PREFIX: whether an install into PREFIX wrote bin/atlag and
# share/man/man1/atlag.1, nothing else; if not, it says what it wrote.
installed_atlag() {
  local files
  files=$(cd "$1" && find . ! -type d | sed 's|^\./||' | sort)
  [ "$files" = $'bin/atlag\nshare/man/man1/atlag.1' ] || { echo "installed tree holds: $files" >&2 && return 1; }
}
