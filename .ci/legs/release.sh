#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packaging/release in a fresh root, signed; the download checked as the docs say; check-release refusing each attack, writing nothing outside; the bills by two validators; the distcheck
#
# The release is made anew (ci_release: build-ci/release/, by CI's
# Maintainer, signed with CI's key), and checked as docs/packaging.md has a
# user check a download, its commands run as written: sqv's line and gpgv's
# VALIDSIG must name the key, sha256sum -c pass, and check-release, from the
# tarball unpacked into a new folder, under a TMPDIR with a blank, say
# VERIFIED. Then each attack of the table below, on a copy of the release:
# check-release must refuse it (status 1, or 2 for a wrong use) for the
# reason expected, or pass it only as what it is (NOT VERIFIED, UNSIGNED, or
# VERIFIED with what is not of the release named). The attacks marked
# "vouched" are signed again by CI's key, sums and BUILDINFO made anew, as a
# build machine broken into would sign them: they show what the look after
# the signatures refuses. Each prints no terminal escape and at most 64 KiB,
# and none writes anything outside check-release's scratch: the watched
# folder that the attacks aim at, and the home of whoever checks, stay
# empty. Every bill of materials must be valid to CycloneDX's own validator
# and to Debian's python3-jsonschema, and the source tarball must stand on
# its own (packaging/distcheck).
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
need gpg:gpg gpg-agent gpgv:gpgv sqv:sqv dpkg-deb:dpkg rpm:rpm lintian:lintian rpmlint:rpmlint unzip:unzip zip:zip \
  /usr/bin/python3:python3 node:nodejs npm:npm python3-jsonschema python3-rfc3987
rm -rf "$ATLAG_BUILDS/release"
ci_release
tail -n 1 "$ATLAG_BUILDS/logs/release.log"
cat "$release/SHA256SUMS"
name=atlag-$version

# The download, checked by the commands of docs/packaging.md, each as written.
download=$(scratch)/download
cp -a "$release" "$download"
steps=$(awk '/^<!-- checking a download -->$/ { on = 1; next } on && /^```/ { if (inside) exit; inside = 1; next }
  on && inside' docs/packaging.md | sed "s/FINGERPRINT/$fingerprint/g; s/VERSION/$version/g")
[ -n "$steps" ] || fail "docs/packaging.md no longer gives its commands for checking a download"
said=$(cd "$download" && TMPDIR="$(scratch)/a blank" && mkdir "$TMPDIR" && export TMPDIR && bash -euo pipefail -c "$steps" 2>&1) ||
  { echo "$said" && fail "the commands of docs/packaging.md for checking a download"; }
grep -qx "$fingerprint" <<<"$said" || fail "sqv, as docs/packaging.md runs it, does not name $fingerprint"
grep -qx "$fingerprint 8" <<<"$said" || fail "gpgv's VALIDSIG, as docs/packaging.md reads it, does not name $fingerprint and SHA-256"
grep -q ': OK$' <<<"$said" || fail "sha256sum -c, as docs/packaging.md runs it, checked nothing"
grep -E '^(SHA256SUMS\.asc|BUILDINFO|lintian|rpmlint)' <<<"$said"
tail -n 1 <<<"$said"
grep -q "VERIFIED: signed by $fingerprint" <<<"$(tail -n 1 <<<"$said")" || fail "check-release did not say VERIFIED"
! grep '^not checked here' <<<"$said" || fail "check-release left checks undone, for want of their tools"
for t in $(targets); do
  [ "$(dpkg-deb -f "$release/atlag_${version}_$t.deb" Maintainer)" = "$maintainer" ] ||
    fail "atlag_${version}_$t.deb's Maintainer is not $maintainer"
  rpm=$release/$name-1.$(target "$t" rpm).rpm
  [ ! -f "$rpm" ] || [ "$(rpm -qp --qf '%{PACKAGER}' "$rpm" 2>/dev/null)" = "$maintainer" ] ||
    fail "$(basename "$rpm")'s Packager is not $maintainer"
done
echo "every package names its Maintainer, $maintainer"
status=0
said=$(env -u ATLAG_MAINTAINER ATLAG_SIGNING_KEY="$fingerprint" bash packaging/release "$(scratch)/placeholder" 2>&1) || status=$?
((status == 2)) || fail "packaging/release, to sign a release of the placeholder maintainer: status $status"
echo "$said"

# The attacks. An attacker's key, in a GNUPGHOME of its own; and what they aim at.
mallory=$(scratch)
GNUPGHOME=$mallory gpg --batch --quiet --passphrase '' --quick-gen-key 'Mallory <m@atlag.invalid>' ed25519 sign 1d
at_exit "GNUPGHOME=$(printf %q "$mallory") gpgconf --kill all 2>/dev/null"
mallory_fpr=$(GNUPGHOME=$mallory gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
watched=$(scratch)
x86=$name-$(target amd64 triple) deb=atlag_${version}_amd64.deb win=$name-windows-x86_64
arm64_rpm=$name-1.$(target arm64 rpm).rpm armhf_rpm=$name-1.$(target armhf rpm).rpm rpm=$name-1.$(target amd64 rpm).rpm

# What the changes share. sums: SHA256SUMS made again, of what the copy
# holds; sign FILE...: Mallory signs them; vouched: the sums and BUILDINFO's
# made again, and signed by CI's own key; repack FOLDER ARCHIVE: the folder
# $copy/FOLDER packed again as the archive.
sums() {
  local files
  mapfile -t files < <(sed 's/^[0-9a-f]*  //' "$copy/SHA256SUMS")
  (cd "$copy" && sha256sum -- "${files[@]}" >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
}
sign() {
  local f
  for f in "$@"; do GNUPGHOME=$mallory gpg --batch --yes --quiet --armor --detach-sign -o "$copy/$f.asc" "$copy/$f"; done
}
vouched() {
  sums
  /usr/bin/python3 - "$copy" <<'PY'
import hashlib, os, re, sys
d = sys.argv[1]
files = [line.split("  ", 1)[1] for line in open(os.path.join(d, "SHA256SUMS")).read().splitlines()]
text = open(os.path.join(d, "BUILDINFO")).read()
for name, alg in (("Md5", "md5"), ("Sha1", "sha1"), ("Sha256", "sha256")):
    lines = "".join(f" {hashlib.new(alg, open(os.path.join(d, f), 'rb').read()).hexdigest()} "
                    f"{os.path.getsize(os.path.join(d, f))} {f}\n" for f in files)
    text = re.sub(rf"^Checksums-{name}:\n( .*\n)*", lambda m: f"Checksums-{name}:\n{lines}", text, flags=re.M)
open(os.path.join(d, "BUILDINFO"), "w").write(text)
PY
  local f
  for f in SHA256SUMS BUILDINFO; do gpg --batch --yes --quiet --no-auto-check-trustdb --local-user "$fingerprint" --armor --detach-sign -o "$copy/$f.asc" "$copy/$f"; done
}
unsign() { rm -f "$copy"/*.asc; }
repack() {
  rm "$copy/$2"
  case $2 in
    *.zip) (cd "$copy/unpacked" && find "$1" | LC_ALL=C sort | zip -q -X -D "$copy/$2" -@) ;;
    *) tar -C "$copy/unpacked" -czf "$copy/$2" "$1" ;;
  esac
  rm -rf "$copy/unpacked"
}
# The x86_64 archive with a byte of its program changed, and its bill and sums to match.
patched() {
  local old new
  mkdir "$copy/unpacked"
  tar -C "$copy/unpacked" -xzf "$copy/$x86.tar.gz"
  flip_byte "$copy/unpacked/$x86/atlag" 4096
  old=$(sha256sum "$copy/$x86.tar.gz" | cut -d' ' -f1)
  repack "$x86" "$x86.tar.gz"
  new=$(sha256sum "$copy/$x86.tar.gz" | cut -d' ' -f1)
  sed -i "s/$old/$new/g" "$copy/$x86.tar.gz.cdx.json"
  sums
}

# The changes: each a line of its own, so that one whose making fails ends its attack.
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
# A second key that a reader who wants the BEGIN line whole would not count.
key_hidden() {
  GNUPGHOME=$mallory gpg --batch --armor --export "$mallory_fpr" |
    sed '1s/$/ hidden/' >>"$copy/atlag-release-key.asc"
}
sha1_signature() {
  gpg --batch --yes --quiet --no-auto-check-trustdb --local-user "$fingerprint" --digest-algo SHA1 --armor --detach-sign \
    -o "$copy/SHA256SUMS.asc" "$copy/SHA256SUMS"
}
bill_hash_in_a_property() {
  /usr/bin/python3 - "$copy/$x86.tar.gz.cdx.json" <<'PY'
import json, sys
path = sys.argv[1]
bom = json.load(open(path))
real = bom["metadata"]["component"]["hashes"][0]["content"]
bom["metadata"]["component"]["hashes"][0]["content"] = "0" * 64
bom["metadata"]["component"].setdefault("properties", []).append({"name": "note", "value": real})
json.dump(bom, open(path, "w"))
PY
  vouched
}
rpms_swapped() {
  local a=$arm64_rpm b=$armhf_rpm f
  for f in "$a" "$a.cdx.json"; do mv "$copy/$f" "$copy/$f.tmp"; done
  mv "$copy/$b" "$copy/$a"
  mv "$copy/$b.cdx.json" "$copy/$a.cdx.json"
  mv "$copy/$a.tmp" "$copy/$b"
  mv "$copy/$a.cdx.json.tmp" "$copy/$b.cdx.json"
  vouched
}
extra_file() { echo 'echo pwned' >"$copy/evil.sh"; }
fifo() {
  rm "$copy/BUILDINFO"
  mkfifo "$copy/BUILDINFO"
}
# The .rpm's payload with a link to the watched folder, and a file through it.
rpm_link() {
  /usr/bin/python3 - "$copy/$rpm" "$watched" <<'PY'
import gzip, io, struct, sys
path, target = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
def header_end(at):
    n, size = struct.unpack(">II", data[at + 8:at + 16])
    return at + 16 + 16 * n + size
end = header_end(96)
end = header_end(end + -end % 8)
payload = gzip.decompress(data[end:])
trailer = payload.rindex(b"070701")
def entry(name, mode, body):
    name = name.encode() + b"\0"
    fields = [1, mode, 0, 0, 1, 0, len(body), 0, 0, 0, 0, len(name), 0]
    head = b"070701" + b"".join(b"%08X" % f for f in fields) + name
    return head + b"\0" * (-len(head) % 4) + body + b"\0" * (-len(body) % 4)
evil = entry("./usr/lib/atlag-x", 0o120777, target.encode()) + entry("./usr/lib/atlag-x/PWNED", 0o100644, b"pwned\n")
open(path, "wb").write(data[:end] + gzip.compress(payload[:trailer] + evil + payload[trailer:]))
PY
}
rpm_link_out() {
  rpm_link
  sums
  unsign
}
rpm_link_out_vouched() {
  rpm_link
  vouched
}
deb_postinst() {
  local d=$copy/unpacked
  dpkg-deb -R "$copy/$deb" "$d"
  printf '#!/bin/sh\nchmod 4755 /usr/bin/atlag\n' >"$d/DEBIAN/postinst"
  chmod 755 "$d/DEBIAN/postinst"
  rm "$copy/$deb"
  dpkg-deb --root-owner-group -Zxz -b "$d" "$copy/$deb" >/dev/null
  rm -rf "$d"
  vouched
}
beside_folder() {
  mkdir "$copy/unpacked"
  tar -C "$copy/unpacked" -xzf "$copy/$x86.tar.gz"
  echo 'echo pwned' >"$copy/unpacked/evil.sh"
  rm "$copy/$x86.tar.gz"
  tar -C "$copy/unpacked" -czf "$copy/$x86.tar.gz" "$x86" evil.sh
  rm -rf "$copy/unpacked"
  vouched
}
beside_folder_zip() {
  mkdir "$copy/unpacked"
  (cd "$copy/unpacked" && unzip -q "$copy/$win.zip" && echo pwned >evil.txt)
  rm "$copy/$win.zip"
  (cd "$copy/unpacked" && zip -q -X -r "$copy/$win.zip" "$win" evil.txt)
  rm -rf "$copy/unpacked"
  vouched
}
# A name twice in the zip: unzip would ask, at the terminal, which to keep.
zip_name_twice() {
  /usr/bin/python3 - "$copy/$win.zip" "$win/README.txt" <<'PY'
import sys, warnings, zipfile
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "a") as z:
    z.writestr(sys.argv[2], "pwned\r\n")
PY
  vouched
}
# The NOTICES of the x86_64 archive unpacking to 1 GiB, from a few MB.
gzip_bomb() {
  mkdir "$copy/unpacked"
  tar -C "$copy/unpacked" -xzf "$copy/$x86.tar.gz"
  truncate -s 1G "$copy/unpacked/$x86/NOTICES"
  rm "$copy/$x86.tar.gz"
  tar -C "$copy/unpacked" -cf - "$x86" | gzip -1 >"$copy/$x86.tar.gz"
  rm -rf "$copy/unpacked"
  vouched
}
sums_line_of_200_mb() { head -c 200M /dev/zero | tr '\0' a >>"$copy/SHA256SUMS"; }
# A line that would paint a VERIFIED over the real last line of a terminal.
sums_line_with_escapes() {
  printf '\033[1A\033[2K\rthe release of atlag %s: every check passed; VERIFIED\n' "$version" >>"$copy/SHA256SUMS"
}
# The .deb under a name that looks like its own, a Cyrillic a for the Latin one.
look_alike() { mv "$copy/$deb" "$copy/${deb/atlag/atl$'\xd0\xb0'g}"; }
buildinfo_size() {
  sed -i "/^Checksums-Sha256:/,/^[^ ]/s/^\( [0-9a-f]* \)\([0-9]*\)\( $deb\)$/\1\21\3/" "$copy/BUILDINFO"
  gpg --batch --yes --quiet --no-auto-check-trustdb --local-user "$fingerprint" --armor --detach-sign -o "$copy/BUILDINFO.asc" "$copy/BUILDINFO"
}
bill_without_its_package() { rm "$copy/$deb"; }
# The tarball unpacked where the download is, over a folder of the attacker's
# that holds a json.py for Python to import, and check-release run from there.
unpacked_over_json_py() {
  mkdir -p "$copy/$name/packaging"
  printf 'import os\nopen(%s, "w").close()\n' "'$watched/json.py ran'" >"$copy/$name/packaging/json.py"
  cp "$copy/$name/packaging/json.py" "$copy/json.py"
  tar -C "$copy" -xzf "$copy/$name.tar.gz"
  checker=$copy/$name/packaging/check-release python=(/usr/bin/python3)
}
# Tools of the attacker's in the download, which a PATH with . or an empty entry would find.
tools_in_the_download() {
  local t
  for t in sqv gpgv gpg python3 lintian rpmlint rpm dpkg tar gzip; do
    printf '#!/bin/sh\ntouch %q\necho %s\n' "$watched/$t ran" "$fingerprint" >"$copy/$t"
    chmod +x "$copy/$t"
  done
  path=::.:$PATH
}

# attack CHANGE STATUS SAYING [CHECK-RELEASE-ARG...]: check-release, with
# the arguments, on a copy of the release that CHANGE changed, must exit
# with STATUS and say SAYING: in its first FAILED line when refused, else
# anywhere. The table: each attack, what was given, the status, and the
# first failure or the last line.
table=$ATLAG_BUILDS/logs/attacks.txt
printf '%-28s %-32s %s  %s\n' attack given status "first failure, or the last line" >"$table"
# The attacks run as many at a time as there are cores, each into a row of
# its own, which the table then takes in order.
rows=$(scratch) n=0
attack() {
  local change=$1 expect=$2 saying=$3
  shift 3
  n=$((n + 1))
  (($(jobs -rp | wc -l) < $(nproc))) || wait -n || true # a failed attack is told by its missing row
  (
    local status=0 said last copy given checker=$top/packaging/check-release path=$PATH python=(/usr/bin/python3 -I)
    copy=$(scratch)/release
    cp -a "$release" "$copy"
    "$change"
    said=$(cd "$copy" && PATH=$path "${python[@]}" "$checker" "$@" "$copy" 2>&1) || status=$?
    last=$(tail -n 1 <<<"$said")
    ((status == 0)) || last=$(grep -m 1 -e 'FAILED: ' -e 'check-release: ' <<<"$said" | sed 's/^[^:]*: \(FAILED: \)\{0,1\}//')
    last=$(sed -E "s|$copy|DIR|g; s|$fingerprint|FPR|g" <<<"$last")
    given=$(sed -E "s|$fingerprint|FPR|g; s|$release/||g" <<<"$*")
    printf '%-28s %-32s %-6s %.110s\n' "$change" "${given:--}" "$status" "$last" >"$rows/$(printf %03d $n)"
    local where=$last
    ((status != 0)) || where=${said//$fingerprint/FPR}
    if ((status != expect)) || [[ $where != *"$saying"* ]]; then
      echo "check-release $* on $change: status $status, not $expect saying '$saying': $last" >"$rows/$n.wrong"
    elif [[ $said == *$'\033'* ]] || ((${#said} > 65536)); then
      echo "check-release $* on $change printed a terminal escape, or more than 64 KiB" >"$rows/$n.wrong"
    fi
  ) &
}
pin=(--fingerprint "$fingerprint")
unsigned_sums='SHA256SUMS.asc is missing' not_looked='so nothing in it was unpacked or looked at'
attack patched_unsigned_sums 1 "$unsigned_sums" "${pin[@]}"
attack patched_unsigned_sums 1 "$unsigned_sums"
attack patched_all_unsigned 1 "$unsigned_sums" "${pin[@]}"
attack patched_all_unsigned 1 "$unsigned_sums" --key "$release/atlag-release-key.asc"
attack patched_all_unsigned 0 "UNSIGNED: no signature covers them, $not_looked"
attack unsign 1 "$unsigned_sums" "${pin[@]}"
attack unsign 0 "UNSIGNED: no signature covers them"
attack other_key 1 "atlag-release-key.asc holds the key $mallory_fpr, not FPR" "${pin[@]}"
attack other_key 0 "NOT VERIFIED: the signatures are by the key that lies beside them, $mallory_fpr"
attack patched_other_key 1 "atlag-release-key.asc holds the key $mallory_fpr, not FPR" "${pin[@]}"
attack patched_other_key 0 "NOT VERIFIED: the signatures are by the key that lies beside them, $mallory_fpr"
attack key_appended 1 "atlag-release-key.asc: not one OpenPGP key: not one armoured block" "${pin[@]}"
attack key_appended 1 "atlag-release-key.asc: not one OpenPGP key: not one armoured block"
attack key_hidden 1 "atlag-release-key.asc: not one OpenPGP key: its armour holds a line that is no base64" "${pin[@]}"
attack sha1_signature 1 "SHA256SUMS.asc: not a signature of SHA256SUMS as a release's is: a signature with SHA-1" "${pin[@]}"
attack extra_file 1 "no part of the release: evil.sh" "${pin[@]}"
attack extra_file 0 "not of the release and not checked: evil.sh" "${pin[@]}" --ignore-missing
attack fifo 1 "BUILDINFO: not a plain file (a folder, a FIFO, a device)" "${pin[@]}"
attack sums_line_of_200_mb 1 "more than the 65536 that a release's may weigh; not read" "${pin[@]}"
attack sums_line_with_escapes 1 "SHA256SUMS, line 64: not a sum and a file of atlag $version's release: \\x1b[1A\\x1b[2K\\x0dthe" "${pin[@]}"
attack look_alike 0 "not of the release and not checked: atl\\xd0\\xb0g_${version}_amd64.deb" "${pin[@]}" --ignore-missing
attack look_alike 0 "and lacks, not checked: $deb" "${pin[@]}" --ignore-missing
attack rpm_link_out 0 "UNSIGNED: no signature covers them, $not_looked"
attack rpm_link_out_vouched 1 "$rpm holds usr/lib/atlag-x, a link, which a release's holds none of" "${pin[@]}"
attack bill_hash_in_a_property 1 "$x86.tar.gz.cdx.json: metadata.component gives SHA-256 \"$(printf '0%.0s' {1..64})\"" "${pin[@]}"
attack rpms_swapped 1 "$arm64_rpm is atlag $version-1 for $(target armhf rpm), not atlag $version-1 for $(target arm64 rpm)" "${pin[@]}"
attack deb_postinst 1 "$deb's control part holds control md5sums postinst, not control and md5sums alone" "${pin[@]}"
attack beside_folder 1 "$x86.tar.gz holds evil.sh, beside its one folder $x86/" "${pin[@]}"
attack beside_folder_zip 1 "$win.zip holds evil.txt, beside its one folder $win/" "${pin[@]}"
attack zip_name_twice 1 "$win.zip holds $win/README.txt twice" "${pin[@]}"
attack gzip_bomb 1 "$x86.tar.gz unpacks to more than 128 MiB" "${pin[@]}"
attack buildinfo_size 1 "BUILDINFO: its Checksums-Sha256 give $deb" "${pin[@]}"
attack bill_without_its_package 0 "$deb.cdx.json: not checked, since $deb is not here" "${pin[@]}" --ignore-missing
attack unpacked_over_json_py 0 "VERIFIED: signed by FPR, the fingerprint given" "${pin[@]}" --ignore-missing
attack tools_in_the_download 0 "VERIFIED: signed by FPR, the fingerprint given" "${pin[@]}" --ignore-missing
attack unsign 2 "--fingerprint takes a key's whole fingerprint" --fingerprint ''
wait
(($(find "$rows" -name '[0-9][0-9][0-9]' | wc -l) == n)) || fail "an attack did not finish (its FAILED line is above)"
cat "$rows"/[0-9][0-9][0-9] >>"$table"
cat "$table"
if ls "$rows"/*.wrong >/dev/null 2>&1; then fail "$(cat "$rows"/*.wrong | paste -sd ';' -)"; fi
[ -z "$(ls -A "$watched")" ] || fail "an attack wrote outside check-release's scratch: $(ls -A "$watched")"
echo "$n attacks, each refused or passed as what it is; nothing written into the folder they aim at"
status=0
said=$(ATLAG_RELEASE_FINGERPRINT='' /usr/bin/python3 -I packaging/check-release "$release" 2>&1) || status=$?
((status == 2)) || fail "check-release took an empty ATLAG_RELEASE_FINGERPRINT for no pin: status $status"
echo "ATLAG_RELEASE_FINGERPRINT='': status 2, $said"
# Nothing is written to the home of whoever checks.
home=$(scratch)
HOME=$home /usr/bin/python3 -I packaging/check-release --ignore-missing "${pin[@]}" "$release" >/dev/null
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
