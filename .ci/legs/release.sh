#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packaging/release, with a Maintainer set, checked by packaging/check-release
# (which must fail, naming the file, when one byte of one archive changes);
# every bill of materials valid by CycloneDX's own validator; BUILDINFO
# naming packages installed at those versions; the package of the working
# tree must be the release's; the distcheck; and a second release, from a
# clone at another path (on another filesystem where there is one) under
# umask 077, signed with a key made for the run, must give the same
# SHA256SUMS, signatures that gpgv and sqv accept and refuse on a changed
# byte, and pass the same checks.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
need_build
need git:git rpm:rpm node:nodejs npm:npm gpg:gpg gpgv:gpgv sqv:sqv  # packaging/release installs its compilers
maintainer='atlag CI <ci@atlag.invalid>'
stage=$(scratch)
first=$stage/release

ATLAG_MAINTAINER=$maintainer bash packaging/release "$first"
cat "$first/SHA256SUMS"
bash packaging/check-release "$first"
# It can fail: one byte of one archive changed, it names that archive.
cp -r "$first" "$stage/changed"
one=atlag-$version-x86_64-linux-gnu.tar.gz
flip_byte "$stage/changed/$one" 100
if cmp -s "$first/$one" "$stage/changed/$one"; then fail "the byte of $one did not change"; fi
if said=$(bash packaging/check-release "$stage/changed" 2>&1); then
  fail "packaging/check-release passed a release with one byte of $one changed"
fi
grep -F "$one" <<<"$(grep FAILED <<<"$said")" || fail "packaging/check-release failed without naming $one: $said"
while read -r arch _ _ _ rpm_arch _; do
  [ "$(dpkg-deb -f "$first/atlag_${version}_$arch.deb" Maintainer)" = "$maintainer" ] ||
    fail "atlag_${version}_$arch.deb's Maintainer is not $maintainer"
  [ "$rpm_arch" = - ] || [ "$(rpm -qp --qf '%{PACKAGER}' "$first/atlag-$version-1.$rpm_arch.rpm" 2>/dev/null)" = "$maintainer" ] ||
    fail "atlag-$version-1.$rpm_arch.rpm's Packager is not $maintainer"
done < <(grep -v '^#' packaging/targets)
echo "every package names its Maintainer, $maintainer"

# The bills of materials, by the JSON schema of CycloneDX 1.6, with the
# validator of CycloneDX's own library, as .ci/sbom/package-lock.json pins it.
(cd .ci/sbom && npm ci --no-audit --no-fund --loglevel=error)
node .ci/sbom/validate.js "$first"/*.cdx.json
# The record of the build: each package it names is installed here, at that version.
while read -r package _ v; do
  v=${v%),} v=${v%)}
  [ "$(dpkg-query -W -f='${Version}' "$package")" = "$v" ] || fail "BUILDINFO names $package $v, not the version installed"
done < <(sed -n 's/^ \([^ ]*\) (= /\1 = /p' "$first/BUILDINFO")
echo "BUILDINFO: $(grep -c '^ ' "$first/BUILDINFO") packages, each installed at the version it names"

cmake -S . -B "$stage/tree" "${ci[@]}" -DATLAG_MAINTAINER="$maintainer" >/dev/null
cmake --build "$stage/tree" --target deb >/dev/null
cmp "$stage/tree/atlag_${version}_amd64.deb" "$first/atlag_${version}_amd64.deb" ||
  fail "the package of the working tree and that of the source tarball differ"
echo "the package of the working tree is the release's"
bash packaging/distcheck "$first/atlag-$version.tar.gz"

other=$(TMPDIR=$([ -w /dev/shm ] && echo /dev/shm || echo "$stage") scratch)
git clone -q . "$other/atlag"
# A key of this run's own, in a GNUPGHOME of its own, whose agent is stopped at the end.
export GNUPGHOME=$stage/gnupg
mkdir -m 700 "$GNUPGHOME"
at_exit "GNUPGHOME=$(printf %q "$GNUPGHOME") gpgconf --kill all 2>/dev/null"
gpg --batch --quiet --passphrase '' --quick-gen-key 'atlag CI <ci@atlag.invalid>' ed25519 sign 1d
fpr=$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
second=$other/release
(umask 077 && cd "$other/atlag" && ATLAG_MAINTAINER=$maintainer ATLAG_SIGNING_KEY=$fpr bash packaging/release "$second" >"$stage/second.log")
tail -n 1 "$stage/second.log"
if ! cmp -s "$first/SHA256SUMS" "$second/SHA256SUMS"; then
  diff "$first/SHA256SUMS" "$second/SHA256SUMS" || true
  for f in $(diff "$first/SHA256SUMS" "$second/SHA256SUMS" | sed -n 's/^< [0-9a-f]*  //p'); do
    if command -v diffoscope >/dev/null; then
      diffoscope "$first/$f" "$second/$f" || true
    else
      cmp -l "$first/$f" "$second/$f" | head -n 20 || true
    fi
  done
  fail "two runs of the release, one unsigned and one signed, gave two SHA256SUMS"
fi
echo "the release made a second time, from another path under umask 077, signed: the same SHA256SUMS"
bash packaging/check-release "$second" | grep -E 'signing key|\.asc:|every check'

# Each signature, by gpgv and by sqv, good on the release's bytes and bad on one changed.
gpg --dearmor <"$second/atlag-release-key.asc" >"$stage/keyring.gpg"
for f in SHA256SUMS "atlag-$version.tar.gz"; do
  gpgv --keyring "$stage/keyring.gpg" "$second/$f.asc" "$second/$f" 2>&1 | grep -F 'Good signature'
  sqv --keyring "$second/atlag-release-key.asc" "$second/$f.asc" "$second/$f"
  cp "$second/$f" "$stage/changed-$f"
  flip_byte "$stage/changed-$f" 10
  if gpgv --keyring "$stage/keyring.gpg" "$second/$f.asc" "$stage/changed-$f" 2>"$stage/gpgv"; then
    fail "gpgv accepted $f.asc on $f with one byte changed"
  fi
  if sqv --keyring "$second/atlag-release-key.asc" "$second/$f.asc" "$stage/changed-$f" 2>"$stage/sqv"; then
    fail "sqv accepted $f.asc on $f with one byte changed"
  fi
  echo "$f with one byte changed: gpgv says $(grep -o 'BAD signature' "$stage/gpgv"), sqv $(grep -m 1 -oE 'manipulated|[Bb]ad.*' "$stage/sqv")"
done
