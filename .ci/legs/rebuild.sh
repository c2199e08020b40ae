#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A stranger's rebuild (packaging/rebuild): CI's release the same bytes; an insider's .deb named, a swap during it unread; no pin refused; Ctrl-C leaves nothing
#
# The release is the release leg's (ci_release makes it). First what is
# refused before any root: no pin, a link or too much in the download, and
# BUILDINFO changed by an insider or unsigned, none of it run. Then the
# release rebuilt, pinned, and kept. Then a copy whose .deb an insider
# repacked and signed again, with its bill, SHA256SUMS and BUILDINFO made to
# agree, which check-release takes as VERIFIED: rebuilt --unverified
# --diffoscope while the copy's .deb and SHA256SUMS are put back and its
# tarball broken (read again, either would change the verdict), it must name
# the .deb, its bill and SHA256SUMS alone, each line NOT VERIFIED. Last, an
# interrupt during the root's install: it ends at once, and leaves nothing.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
ci_release
need pgrep:procps
watched=$(scratch)
deb=atlag_${version}_amd64.deb

# rehash COPY FILE: FILE's lines of COPY's SHA256SUMS and BUILDINFO made those of FILE as COPY has it.
rehash() {
  local a o n
  for a in md5 sha1 sha256; do
    o=$("${a}sum" <"$release/$2" | cut -d' ' -f1) n=$("${a}sum" <"$1/$2" | cut -d' ' -f1)
    sed -i "s/^ $o $(stat -c %s "$release/$2") $2\$/ $n $(stat -c %s "$1/$2") $2/" "$1/BUILDINFO"
  done
  sed -i "s/^$o  $2\$/$n  $2/" "$1/SHA256SUMS"
}
# resign COPY: what a signer signs, signed again with CI's key.
resign() {
  for f in "atlag-$version.tar.gz" SHA256SUMS BUILDINFO; do
    gpg --batch --yes --quiet --local-user "$fingerprint" --armor --detach-sign -o "$1/$f.asc" "$1/$f"
  done
}
# The changes of a copy, $copy, of the release.
no_pin() { :; }
a_link() { ln -s "$release/BUILDINFO" "$copy/NOTES"; }
oversized() { truncate -s 300M "$copy/NOTES"; }
command_in_environment() {
  sed -i "s|^ ATLAG_MAINTAINER=.*| TZ=\"UTC0\$(touch $watched/ran)\"|" "$copy/BUILDINFO" && resign "$copy"
}
command_in_packages() { sed -i "s|^ zlib1g (= |&\$(touch $watched/ran)|" "$copy/BUILDINFO" && resign "$copy"; }
buildinfo_unsigned() { sed -i 's/^ ATLAG_MAINTAINER=.*/ ATLAG_MAINTAINER="Mallory <m@atlag.invalid>"/' "$copy/BUILDINFO" && rm "$copy/BUILDINFO.asc"; }
deb_repacked() {
  local d
  d=$(scratch)
  dpkg-deb -R "$copy/$deb" "$d/deb"
  SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz -z1 -b "$d/deb" "$copy/$deb" >/dev/null
  sed -i "s/$(sha256sum <"$release/$deb" | cut -d' ' -f1)/$(sha256sum <"$copy/$deb" | cut -d' ' -f1)/" "$copy/$deb.cdx.json"
  rehash "$copy" "$deb" && rehash "$copy" "$deb.cdx.json" && resign "$copy"
}
# a_copy CHANGE: $copy, a copy of the release that CHANGE changed.
a_copy() {
  copy=$(scratch)/release
  cp -a "$release" "$copy"
  "$1"
}

# refused CHANGE STATUS SAYING [REBUILD-ARG...]: the rebuild of a copy that
# CHANGE changed exits with STATUS, saying what matches SAYING, before any root.
refused() {
  local change=$1 want=$2 saying=$3 status=0 said
  shift 3
  a_copy "$change"
  said=$(bash packaging/rebuild "$@" "$copy" 2>&1) || status=$?
  if ((status != want)) || ! grep -qE "$saying" <<<"$said" || [[ $said == *'== a fresh root'* ]]; then
    echo "$said"
    fail "packaging/rebuild $* on $change: status $status, not $want saying '$saying' before any root"
  fi
  printf '%-24s refused, %s: %s\n' "$change" "$status" "$(grep -m 1 -E "$saying" <<<"$said" | cut -c -100)"
}
refused no_pin 2 'no pinned key'
refused a_link 1 'NOTES.*no plain file' --fingerprint "$fingerprint"
refused oversized 1 'NOTES.*more than' --fingerprint "$fingerprint"
refused command_in_environment 1 'BUILDINFO: .*Environment' --fingerprint "$fingerprint"
refused command_in_packages 1 'BUILDINFO: .*Installed-Build-Depends' --fingerprint "$fingerprint"
refused buildinfo_unsigned 1 'BUILDINFO(.asc)? is (not signed|missing)' --fingerprint "$fingerprint"
[ -z "$(ls -A "$watched")" ] || fail "a rebuild ran a command of BUILDINFO's: $(ls -A "$watched")"

kept=$(scratch)/rebuilt
bash packaging/rebuild --fingerprint "$fingerprint" --keep "$kept" "$release"
mapfile -t files < <(sed 's/^[0-9a-f]*  //' "$release/SHA256SUMS")
(cd "$kept" && sha256sum -- "${files[@]}") | cmp -s - "$release/SHA256SUMS" ||
  fail "the rebuilt files kept in $kept are not those of SHA256SUMS"
echo "the rebuilt files, kept, are those of SHA256SUMS"

a_copy deb_repacked
said=$(python3 -I packaging/check-release --fingerprint "$fingerprint" "$copy" | tail -n 1)
[[ $said == *VERIFIED* && $said != *'NOT VERIFIED'* ]] ||
  fail "check-release, pinned, does not take the insider's copy as VERIFIED: the rebuild is not what catches it"
log=$(scratch)/log
bash packaging/rebuild --unverified --diffoscope "$copy" >"$log" 2>&1 &
rebuild=$!
until grep -q '^== a fresh root' "$log" || ! kill -0 "$rebuild" 2>/dev/null; do sleep 1; done
cp "$release/$deb" "$release/SHA256SUMS" "$copy/"
flip_byte "$copy/atlag-$version.tar.gz" 1000
status=0 && wait "$rebuild" || status=$?
verdict=$(grep -E ': differs|the rebuild of atlag' "$log") || true
unverified=' (NOT VERIFIED: no pinned key)'
want="$deb: differs$unverified
$deb.cdx.json: differs$unverified
SHA256SUMS: differs$unverified
packaging/rebuild: FAILED: the rebuild of atlag $version: 3 of $((${#files[@]} + 1)) files differ$unverified"
if ((status != 1)) || [ "$verdict" != "$want" ] || ! grep -qxF -- "--- ./$deb" "$log" || ! grep -q 'data.tar.xz' "$log"; then
  tail -n 60 "$log"
  fail "the rebuild of the insider's copy, swapped while it ran: status $status, not 1 with the verdict of $deb and its bill, each line NOT VERIFIED, and diffoscope's why"
fi
echo "$verdict"
echo "diffoscope, in the root: $(grep -c . "$log") lines of the log, $deb's data.tar.xz among them"

# An interrupt during the root's install: in a process group of its own, as
# a terminal's Ctrl-C reaches it.
tmp=$(scratch)
set -m
TMPDIR=$tmp bash packaging/rebuild --fingerprint "$fingerprint" "$release" >"$log" 2>&1 &
rebuild=$!
set +m
until grep -q '^== installing' "$log" || ! kill -0 "$rebuild" 2>/dev/null; do sleep 1; done
sleep 5
kill -INT -- "-$rebuild"
start=$(date +%s)
status=0 && wait "$rebuild" || status=$?
took=$(($(date +%s) - start))
left=$(pgrep -g "$rebuild" || true; grep -F "$tmp" /proc/self/mountinfo || true; ls -A "$tmp")
if ((status != 130)) || ((took > 10)) || [ -n "$left" ]; then
  tail -n 40 "$log"
  fail "an interrupt during the root's install: status $status after $took s, not 130 at once; left: $left"
fi
echo "interrupted during the root's install: status 130 after $took s, no process, mount or file left"
