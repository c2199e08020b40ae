#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A stranger's rebuild of CI's release in a second fresh root (packaging/rebuild): every file the same bytes, and a changed release refused before any root is made
#
# The release is the release leg's (ci_release makes it, if that leg has
# not), made with a Maintainer of CI's own: BUILDINFO's environment must
# bring it back too. First, copies of it changed as an attacker would:
# BUILDINFO's environment with a command in it, the source tarball with a
# byte changed, and BUILDINFO signed again by another key (the first
# unsigned, so that it reaches the reading of BUILDINFO). The rebuild must
# refuse each (status 1), naming what is at fault, before it makes a root,
# and run nothing of it. Then the release itself, with the fingerprint
# pinned, its rebuilt files kept.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
ci_release
watched=$(scratch)
# refused CHANGE SAYING [REBUILD-ARG...]: the rebuild of a copy of the
# release that CHANGE changed exits 1, saying SAYING, before it makes a root.
refused() {
  local change=$1 saying=$2 copy status=0 said
  shift 2
  copy=$(scratch)/release
  cp -a "$release" "$copy"
  "$change"
  said=$(bash packaging/rebuild "$@" "$copy" 2>&1) || status=$?
  if ((status != 1)) || [[ $said != *"$saying"* ]] || [[ $said == *'== a fresh root'* ]]; then
    echo "$said"
    fail "packaging/rebuild $* on $change: status $status, not 1 saying '$saying' before any root"
  fi
  printf '%-24s refused: %s\n' "$change" "$(grep -m 1 -F "$saying" <<<"$said" | sed 's/^[^:]*: FAILED: //')"
}
command_in_environment() {
  sed -i "s|^ ATLAG_MAINTAINER=.*| TZ=\"UTC0\$(touch $watched/ran)\"|" "$copy/BUILDINFO"
  rm "$copy"/*.asc
}
tarball_changed() { flip_byte "$copy/atlag-$version.tar.gz" 1000; }
buildinfo_signed_by_another() {
  local other
  other=$(scratch)
  GNUPGHOME=$other gpg --batch --quiet --passphrase '' --quick-gen-key 'Mallory <m@atlag.invalid>' ed25519 sign 1d
  sed -i 's/^ ATLAG_MAINTAINER=.*/ ATLAG_MAINTAINER="Mallory <m@atlag.invalid>"/' "$copy/BUILDINFO"
  GNUPGHOME=$other gpg --batch --yes --quiet --armor --detach-sign -o "$copy/BUILDINFO.asc" "$copy/BUILDINFO"
  GNUPGHOME=$other gpgconf --kill all
}
refused command_in_environment 'BUILDINFO: an Environment line that is not NAME="VALUE"'
refused tarball_changed "atlag-$version.tar.gz does not match its sum in SHA256SUMS"
refused buildinfo_signed_by_another "BUILDINFO.asc: not a good signature of BUILDINFO" --fingerprint "$fingerprint"
[ -z "$(ls -A "$watched")" ] || fail "a rebuild ran a command of BUILDINFO's: $(ls -A "$watched")"
kept=$(scratch)/rebuilt
bash packaging/rebuild --fingerprint "$fingerprint" --keep "$kept" "$release"
mapfile -t files < <(sed 's/^[0-9a-f]*  //' "$release/SHA256SUMS")
(cd "$kept" && sha256sum -- "${files[@]}") | cmp -s - "$release/SHA256SUMS" ||
  fail "the rebuilt files kept in $kept are not those of SHA256SUMS"
echo "the rebuilt files, kept, are those of SHA256SUMS"
