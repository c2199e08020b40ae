#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packaging/release in a fresh root, signed; check-release, the key pinned, passing it and refusing each attack on it; the bills by two validators; the distcheck
#
# The release is made anew (ci_release: build-ci/release/, by CI's
# Maintainer, signed with CI's key), and checked as a user checks a
# download: packaging/check-release with the fingerprint pinned must say
# VERIFIED. Then each attack of the table below, on a copy of the release:
# check-release must refuse it (status 1) for the reason expected, or pass
# it only as what it is (NOT VERIFIED, UNSIGNED); the table is printed, each
# attack with the status and the line it got. Every bill of materials must be valid to
# CycloneDX's own validator and to Debian's python3-jsonschema, and the
# source tarball must stand on its own (packaging/distcheck).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
need gpg:gpg gpgv:gpgv sqv:sqv dpkg-deb:dpkg rpm:rpm rpm2archive:rpm2cpio lintian:lintian rpmlint:rpmlint \
  unzip:unzip python3:python3 node:nodejs npm:npm python3-jsonschema python3-rfc3987
rm -rf "$ATLAG_BUILDS/release"
ci_release
tail -n 1 "$ATLAG_BUILDS/logs/release.log"
cat "$release/SHA256SUMS"
said=$(bash packaging/check-release --fingerprint "$fingerprint" "$release") || { echo "$said" && fail "check-release"; }
grep -E '^(SHA256SUMS\.asc|BUILDINFO|lintian|rpmlint)' <<<"$said"
tail -n 1 <<<"$said"
grep -q "VERIFIED: signed by $fingerprint" <<<"$(tail -n 1 <<<"$said")" || fail "check-release did not say VERIFIED"
! grep '^not checked here' <<<"$said" || fail "check-release left checks undone, for want of their tools"
for t in $(targets); do
  [ "$(dpkg-deb -f "$release/atlag_${version}_$t.deb" Maintainer)" = "$maintainer" ] ||
    fail "atlag_${version}_$t.deb's Maintainer is not $maintainer"
  rpm=$release/atlag-$version-1.$(target "$t" rpm).rpm
  [ ! -f "$rpm" ] || [ "$(rpm -qp --qf '%{PACKAGER}' "$rpm" 2>/dev/null)" = "$maintainer" ] ||
    fail "$(basename "$rpm")'s Packager is not $maintainer"
done
echo "every package names its Maintainer, $maintainer"

# The attacks. An attacker's key, in a GNUPGHOME of its own.
mallory=$(scratch)
GNUPGHOME=$mallory gpg --batch --quiet --passphrase '' --quick-gen-key 'Mallory <m@atlag.invalid>' ed25519 sign 1d
at_exit "GNUPGHOME=$(printf %q "$mallory") gpgconf --kill all 2>/dev/null"
mallory_fpr=$(GNUPGHOME=$mallory gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
name=atlag-$version
x86=$name-$(target amd64 triple)
# sums: SHA256SUMS made again, of what the copy holds; sign FILE...: Mallory signs them.
sums() {
  local files
  mapfile -t files < <(sed 's/^[0-9a-f]*  //' "$copy/SHA256SUMS")
  (cd "$copy" && sha256sum -- "${files[@]}" >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
}
sign() {
  local f
  for f in "$@"; do GNUPGHOME=$mallory gpg --batch --yes --quiet --armor --detach-sign -o "$copy/$f.asc" "$copy/$f"; done
}
unsign() { rm -f "$copy"/*.asc; }
# The x86_64 archive with a byte of its program changed, and its bill and sums to match.
patched() {
  local d=$copy/patched old new
  mkdir "$d"
  tar -C "$d" -xzf "$copy/$x86.tar.gz"
  flip_byte "$d/$x86/atlag" 4096
  old=$(sha256sum "$copy/$x86.tar.gz" | cut -d' ' -f1)
  tar -C "$d" -czf "$copy/$x86.tar.gz" "$x86"
  rm -rf "$d"
  new=$(sha256sum "$copy/$x86.tar.gz" | cut -d' ' -f1)
  sed -i "s/$old/$new/g" "$copy/$x86.tar.gz.cdx.json"
  sums
}
# Each change a line of its own, so that one whose making fails ends its attack.
patched_unsigned_sums() {
  patched
  rm "$copy/SHA256SUMS.asc"
}
patched_all_unsigned() {
  patched
  unsign
}
other_key() {
  GNUPGHOME=$mallory gpg --batch --armor --export "$mallory_fpr" >"$copy/atlag-release-key.asc"
  sign SHA256SUMS "$name.tar.gz" BUILDINFO
}
patched_other_key() {
  patched
  other_key
}
key_appended() {
  GNUPGHOME=$mallory gpg --batch --armor --export "$mallory_fpr" >>"$copy/atlag-release-key.asc"
  sign SHA256SUMS
}
bill_hash_in_a_property() {
  python3 - "$copy/$x86.tar.gz.cdx.json" <<'PY'
import json, sys
path = sys.argv[1]
bom = json.load(open(path))
real = bom["metadata"]["component"]["hashes"][0]["content"]
bom["metadata"]["component"]["hashes"][0]["content"] = "0" * 64
bom["metadata"]["component"].setdefault("properties", []).append({"name": "note", "value": real})
json.dump(bom, open(path, "w"))
PY
  sums
  unsign
}
arm64_rpm=$name-1.$(target arm64 rpm).rpm armhf_rpm=$name-1.$(target armhf rpm).rpm
rpms_swapped() {
  local a=$arm64_rpm b=$armhf_rpm f
  for f in "$a" "$a.cdx.json"; do mv "$copy/$f" "$copy/$f.tmp"; done
  mv "$copy/$b" "$copy/$a"
  mv "$copy/$b.cdx.json" "$copy/$a.cdx.json"
  mv "$copy/$a.tmp" "$copy/$b"
  mv "$copy/$a.cdx.json.tmp" "$copy/$b.cdx.json"
  sums
  unsign
}
extra_file() { echo 'echo pwned' >"$copy/evil.sh"; }
# attack CHANGE STATUS SAYING [CHECK-RELEASE-ARG...]: check-release, with
# the arguments, on a copy of the release that CHANGE changed, must exit
# with STATUS, 1 (refused) or 0, and say SAYING in its first failure or,
# passed, in its last line. The table: each attack, what was given, the
# status, and that line.
table=$ATLAG_BUILDS/logs/attacks.txt
printf '%-24s %-32s %s  %s\n' attack given status "first failure, or the last line" >"$table"
# The attacks run as many at a time as there are cores, each into a row of
# its own, which the table then takes in order.
rows=$(scratch) n=0
attack() {
  local change=$1 expect=$2 saying=$3
  shift 3
  n=$((n + 1))
  (($(jobs -rp | wc -l) < $(nproc))) || wait -n || true # a failed attack is told by its missing row
  (
    local status=0 said last copy given
    copy=$(scratch)/release
    cp -a "$release" "$copy"
    "$change"
    said=$(bash packaging/check-release "$@" "$copy" 2>&1) || status=$?
    last=$(tail -n 1 <<<"$said")
    ((status == 0)) || last=$(grep -m 1 'FAILED: ' <<<"$said" | sed 's/^[^:]*: FAILED: //')
    last=$(sed -E "s|$copy|DIR|g; s|/[^ ]*/tmp\.[A-Za-z0-9]+/unpacked/[^ ]*/|.../|g; s|$fingerprint|FPR|g" <<<"$last")
    given=$(sed -E "s|$fingerprint|FPR|g; s|$release/||g" <<<"$*")
    printf '%-24s %-32s %-6s %.110s\n' "$change" "$given" "$status" "$last" >"$rows/$(printf %03d $n)"
    if ((status != expect)) || [[ $last != *"$saying"* ]]; then
      echo "check-release $* on $change: status $status, not $expect saying '$saying': $last" >"$rows/$n.wrong"
    fi
  ) &
}
pin=(--fingerprint "$fingerprint")
no_sums_asc='SHA256SUMS.asc is missing' by_mallory="made by the key $mallory_fpr, not by FPR"
patched_bill="$x86.tar.gz.cdx.json: the file atlag gives SHA-256"
attack patched_unsigned_sums 1 "$no_sums_asc" "${pin[@]}"
attack patched_unsigned_sums 1 "$no_sums_asc"
attack patched_all_unsigned 1 "$no_sums_asc" "${pin[@]}"
attack patched_all_unsigned 1 "$no_sums_asc" --key "$release/atlag-release-key.asc"
attack patched_all_unsigned 1 "$patched_bill"
attack unsign 1 "$no_sums_asc" "${pin[@]}"
attack unsign 0 "UNSIGNED: no signature covers them"
attack other_key 1 "$by_mallory" "${pin[@]}"
attack other_key 0 "NOT VERIFIED: the signatures are by the key that lies beside them, $mallory_fpr"
attack patched_other_key 1 "$by_mallory" "${pin[@]}"
attack patched_other_key 1 "$patched_bill"
attack key_appended 1 "atlag-release-key.asc holds 2 keys" "${pin[@]}"
attack key_appended 1 "atlag-release-key.asc holds 2 keys"
attack bill_hash_in_a_property 1 "$x86.tar.gz.cdx.json: metadata.component gives SHA-256 $(printf '0%.0s' {1..64})"
attack rpms_swapped 1 "$arm64_rpm is atlag $version-1 for $(target armhf rpm), not atlag $version-1 for $(target arm64 rpm)"
attack extra_file 1 "no part of the release: evil.sh" "${pin[@]}"
attack extra_file 0 "VERIFIED: signed by FPR, the fingerprint given" "${pin[@]}" --ignore-missing
wait
(($(find "$rows" -name '[0-9][0-9][0-9]' | wc -l) == n)) || fail "an attack did not finish (its FAILED line is above)"
cat "$rows"/[0-9][0-9][0-9] >>"$table"
cat "$table"
if ls "$rows"/*.wrong >/dev/null 2>&1; then fail "$(cat "$rows"/*.wrong | paste -sd ';' -)"; fi
# Nothing is written to the home of whoever checks.
home=$(scratch)
HOME=$home bash packaging/check-release --ignore-missing "${pin[@]}" "$release" >/dev/null
[ -z "$(ls -A "$home")" ] || fail "check-release wrote into its user's home: $(ls -A "$home")"
echo "check-release leaves its user's home as it was"

# The bills of materials, by the JSON schema of CycloneDX 1.6, with the
# validator of CycloneDX's own library, as .ci/sbom/package-lock.json pins
# it, and its purls and the NTIA minimum elements; then by Debian's
# python3-jsonschema, against the same schema files, its formats checked.
(cd .ci/sbom && npm ci --no-audit --no-fund --loglevel=error)
node .ci/sbom/validate.js "$release"/*.cdx.json
/usr/bin/python3 .ci/sbom/validate.py "$release"/*.cdx.json
bash packaging/distcheck "$release/atlag-$version.tar.gz"
