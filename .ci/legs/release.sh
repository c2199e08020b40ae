#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packaging/release in a fresh root, signed; the download checked by the docs' commands and a pinned check-release; attacks refused, nothing written out; faults not signed; the bills
#
# The release (ci_release: build-ci/release/, by CI's Maintainer, signed
# with CI's key) is checked by docs/packaging.md's commands as written,
# under a TMPDIR with a blank; then as an attacker would have a user run
# them: tools of the attacker's in the download, . first in PATH, and a
# SHA256SUMS naming /etc/hostname and /dev/zero. Then each attack of the
# table, on a copy: check-release refuses it (status 1, or 2 for a wrong
# use) for the reason expected, or passes it only as what it is (NOT
# VERIFIED, UNSIGNED, or VERIFIED naming what is not of the release), with
# no terminal escape, at most 64 KiB, and nothing written outside its
# scratch (the folder the attacks aim at, and its user's home, stay empty).
# A release that the project's own key signs again is the rebuild
# leg's to name; a careless maker's faults, packaging/release's to refuse
# to sign (the last rows). The bills are packaging/bill.py's; the source
# tarball must stand on its own (packaging/distcheck).
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
need gpg:gpg gpg-agent gpgv:gpgv sqv:sqv dpkg-deb:dpkg rpm:rpm lintian:lintian rpmlint:rpmlint unzip:unzip zip:zip \
  /usr/bin/python3:python3 python3-jsonschema python3-rfc3987
rm -rf "$ATLAG_BUILDS/release"
ci_release
tail -n 1 "$ATLAG_BUILDS/logs/release.log"
cat "$release/SHA256SUMS"
name=atlag-$version zeros=$(printf '0%.0s' {1..64})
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

# The download, checked by the commands of docs/packaging.md, each as
# written: the signature and the sums; then check-release, run only when
# they passed. docs DIR [PATH]: their output, run in DIR.
block() {
  awk -v m="<!-- $1 -->" '$0 == m { on = 1; next } on && /^```/ { if (inside) exit; inside = 1; next } on && inside' \
    docs/packaging.md | sed "s/FINGERPRINT/$fingerprint/g; s/VERSION/$version/g"
}
by_hand=$(block 'checking a download') one_command=$(block 'checking a download in one command')
if [ "$(grep -c . <<<"$by_hand")" != 6 ] || [ "$(grep -c . <<<"$one_command")" != 2 ]; then
  fail "docs/packaging.md no longer gives its commands for checking a download"
fi
docs() {
  local path=${2:-$PATH}
  (cd "$1" && TMPDIR="$(scratch)/a blank" && mkdir "$TMPDIR" && export TMPDIR &&
    PATH=$path timeout 60 bash -c "$by_hand" 2>&1 && PATH=$path timeout 60 bash -c "$one_command" 2>&1)
}
download=$(scratch)/download && cp -a "$release" "$download"
said=$(docs "$download") || { echo "$said" && fail "the commands of docs/packaging.md for checking a download"; }
grep -v ': OK$' <<<"$said"
[ "$(grep -cx "$fingerprint" <<<"$said")" = 2 ] || fail "sqv and gpgv's VALIDSIG, as the docs read them, do not name $fingerprint"
files=$(wc -l <"$release/SHA256SUMS")
[ "$(grep -c ': OK$' <<<"$said")" = "$files" ] || fail "sha256sum -c, as the docs run it, did not say OK for every file"
echo "sha256sum -c: $files files OK"
grep -q "VERIFIED: signed by $fingerprint" <<<"$(tail -n 1 <<<"$said")" || fail "check-release did not say VERIFIED"

# The docs' commands, as an attacker would have them run: every tool they
# name, and any a PATH could find, faked in the download, with . first in
# PATH; and a SHA256SUMS naming a file outside and a device, whose sums'
# line, run alone, must still read neither.
watched=$(scratch)
# fake DIR TOOL...: each TOOL a program of the attacker's in DIR, which leaves a mark in $watched.
fake() {
  local t
  for t in "${@:2}"; do
    printf '#!/bin/sh\ntouch %q\necho %s\n' "$watched/$t ran" "$fingerprint" >"$1/$t"
    chmod +x "$1/$t"
  done
}
fakes=$(scratch)/fakes && cp -a "$release" "$fakes"
fake "$fakes" sqv gpgv gpg awk sha256sum mktemp tar python3 grep
status=0
said=$(docs "$fakes" ".:$PATH") || status=$?
[ -z "$(ls -A "$watched")" ] || fail "the docs' commands ran tools of the download: $(ls -A "$watched")"
if ((status != 1)) || [ "$(grep -c ': OK$' <<<"$said")" != "$files" ] ||
  ! grep -q 'holds, and no release does: awk gpg gpgv grep mktemp python3 sha256sum sqv tar' <<<"$said"; then
  echo "$said" && fail "the docs' commands, with tools of the attacker's first in PATH: status $status"
fi
echo "the docs' commands, with . first in PATH and fake tools in the download: none ran; check-release names them"
outside=$(scratch)/outside && cp -a "$release" "$outside"
printf '%s  /etc/hostname\n%s  /dev/zero\n' "$zeros" "$zeros" >>"$outside/SHA256SUMS"
status=0
said=$(docs "$outside") || status=$?
if ((status != 1)) || grep -qx "$fingerprint" <<<"$said" || grep -q -e hostname -e zero <<<"$said"; then
  echo "$said" && fail "the docs' commands on a SHA256SUMS naming /etc/hostname and /dev/zero: status $status"
fi
said=$(cd "$outside" && timeout 20 bash -c "signer=$fingerprint && $(tail -n 2 <<<"$by_hand")" 2>&1) ||
  { echo "$said" && fail "the docs' sums line, alone, on a SHA256SUMS naming /etc/hostname and /dev/zero"; }
if [ "$(grep -c ': OK$' <<<"$said")" != "$files" ] || grep -q -e hostname -e zero <<<"$said"; then
  echo "$said" && fail "the docs' sums line read what SHA256SUMS names outside the folder"
fi
echo "the docs' commands, SHA256SUMS naming /etc/hostname and /dev/zero: stopped at the signature; its sums' line alone reads neither"

# The attacks on check-release. An attacker's key, in a GNUPGHOME of its
# own, and an expired one; the changes each a function, on the copy $copy.
mallory=$(scratch) old=$(scratch)
GNUPGHOME=$mallory gpg --batch --quiet --passphrase '' --quick-gen-key 'Mallory <m@atlag.invalid>' ed25519 sign 1d
GNUPGHOME=$old gpg --batch --quiet --passphrase '' --faked-system-time '20200101T000000!' \
  --quick-gen-key 'Old <o@atlag.invalid>' ed25519 sign 1d 2>/dev/null
for home in "$mallory" "$old"; do at_exit "GNUPGHOME=$(printf %q "$home") gpgconf --kill all 2>/dev/null"; done
mallory_fpr=$(GNUPGHOME=$mallory gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
mallory_key=$(scratch)/mallory.asc
GNUPGHOME=$mallory gpg --batch --armor --export "$mallory_fpr" >"$mallory_key"
x86=$name-$(target amd64 triple) deb=atlag_${version}_amd64.deb

# sums: SHA256SUMS made again, of what the copy holds; sign FILE...: Mallory
# signs them; ours FILE [GPG-ARG...]: CI's key signs FILE; edit MODE [ARG...]:
# the signature of SHA256SUMS changed, or laid out anew, and armoured by gpg.
sums() {
  local files
  mapfile -t files < <(sed 's/^[0-9a-f]*  //' "$copy/SHA256SUMS")
  (cd "$copy" && sha256sum -- "${files[@]}" >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
}
sign() {
  local f
  for f in "$@"; do GNUPGHOME=$mallory gpg --batch --yes --quiet --armor --detach-sign -o "$copy/$f.asc" "$copy/$f"; done
}
ours() {
  gpg --batch --yes --quiet --no-auto-check-trustdb --local-user "$fingerprint" "${@:2}" --armor --detach-sign -o "$copy/$1.asc" "$copy/$1"
}
edit() {
  gpg --batch --dearmor <"$copy/SHA256SUMS.asc" >"$copy.sig"
  /usr/bin/python3 - "$copy.sig" "$@" <<'PY'
import sys
path, mode = sys.argv[1], sys.argv[2]
sig = open(path, "rb").read()
def body(packet):
    if packet[0] & 0x40:
        return packet[2:] if packet[1] < 192 else packet[3:]
    return packet[1 + {0: 1, 1: 2, 2: 4}[packet[0] & 3]:]
if mode == "v3":  # its values, laid out as a version 3 signature
    b = body(sig)
    hashed, at = b[6:6 + int.from_bytes(b[4:6], "big")], 0
    while at < len(hashed):
        if hashed[at + 1] == 2:
            created = hashed[at + 2:at + 6]
        if hashed[at + 1] == 33:
            keyid = hashed[at + 3 + 12:at + 3 + 20]
        at += 1 + hashed[at]
    rest = b[6 + len(hashed):]
    v3 = bytes([3, 5, b[1]]) + created + keyid + b[2:4] + rest[2 + int.from_bytes(rest[:2], "big"):]
    sig = bytes([0x88, len(v3)]) + v3
elif mode == "issuer":  # another key's, claiming in every field the key FPR
    other, claimed = bytes.fromhex(sys.argv[3]), bytes.fromhex(sys.argv[4])
    sig = sig.replace(other, claimed).replace(other[-8:], claimed[-8:])
elif mode == "two":  # and the signature of ANOTHER, in one armour
    sig += open(sys.argv[3], "rb").read()
elif mode == "forge":  # a byte of the signature's value changed
    sig = sig[:-3] + bytes([sig[-3] ^ 1]) + sig[-2:]
open(path, "wb").write(sig)
PY
  gpg --batch --enarmor <"$copy.sig" |
    sed 's/ARMORED FILE/SIGNATURE/; /^Comment: /d' >"$copy/SHA256SUMS.asc"
}

# The changes (a row's A+B: A, then B), each a command of its own, so that
# one whose making fails ends its attack.
unsign() { rm -f "$copy"/*.asc; }
unsign_sums() { rm "$copy/SHA256SUMS.asc"; }
archive_changed() { flip_byte "$copy/$x86.tar.gz" 4096; }
patched() { archive_changed; sums; }  # and its sums to match
signature_appended() {
  GNUPGHOME=$mallory gpg --batch --yes --quiet --armor --detach-sign -o - "$copy/SHA256SUMS" >>"$copy/SHA256SUMS.asc"
}
forged_signature() { edit forge; }
other_key() {
  cp "$mallory_key" "$copy/atlag-release-key.asc"
  sign SHA256SUMS "$name.tar.gz" BUILDINFO
}
unchanged() { :; }
claims_our_key() { sign SHA256SUMS; edit issuer "$mallory_fpr" "$fingerprint"; }
key_appended() { cat "$mallory_key" >>"$copy/atlag-release-key.asc"; sign SHA256SUMS; }
# A second key that a reader who wants the BEGIN line whole would not count.
key_hidden() { sed '1s/$/ hidden/' "$mallory_key" >>"$copy/atlag-release-key.asc"; }
# Both keys in one armour, which the armour's check lets by: the signer is what counts.
two_keys_in_one_armour() {
  { gpg --batch --export "$fingerprint" && GNUPGHOME=$mallory gpg --batch --export "$mallory_fpr"; } |
    gpg --batch --enarmor | sed 's/ARMORED FILE/PUBLIC KEY BLOCK/; /^Comment: /d' >"$copy/atlag-release-key.asc"
  sign SHA256SUMS
}
v3_signature() { edit v3; }
expired_key() {
  local f
  GNUPGHOME=$old gpg --batch --armor --export >"$copy/atlag-release-key.asc"
  for f in SHA256SUMS "$name.tar.gz" BUILDINFO; do
    GNUPGHOME=$old gpg --batch --yes --quiet --faked-system-time '20200101T010000!' --armor --detach-sign \
      -o "$copy/$f.asc" "$copy/$f" 2>/dev/null
  done
}
text_mode() { ours SHA256SUMS --textmode; }
cleartext() {
  gpg --batch --yes --quiet --no-auto-check-trustdb --local-user "$fingerprint" --clearsign -o "$copy/SHA256SUMS.asc" "$copy/SHA256SUMS"
}
two_in_one_armour() {
  GNUPGHOME=$mallory gpg --batch --yes --quiet --detach-sign -o "$copy.mallory" "$copy/SHA256SUMS"
  edit two "$copy.mallory"
}
sha1_signature() { ours SHA256SUMS --digest-algo SHA1; }
# SHA256SUMS with a line more, its signature the release's.
sums_with() { printf '%s\n' "$@" >>"$copy/SHA256SUMS"; }
sums_dotdot() { sums_with "$zeros  ../$deb"; }
sums_absolute() { sums_with "$zeros  /etc/hostname"; }
sums_dev_zero() { sums_with "$zeros  /dev/zero"; }
sums_crlf() { sed -i 's/$/\r/' "$copy/SHA256SUMS"; }
sums_duplicate() { sums_with "$(head -n 1 "$copy/SHA256SUMS")"; }
sums_not_utf8() { sums_with "$zeros  atlag"$'\xff'".deb"; }
sums_line_of_200_mb() { head -c 200M /dev/zero | tr '\0' a >>"$copy/SHA256SUMS"; }
# A line that would paint a VERIFIED over the real last line of a terminal.
sums_line_with_escapes() {
  printf '\033[1A\033[2K\rthe release of atlag %s: every check passed; VERIFIED\n' "$version" >>"$copy/SHA256SUMS"
}
extra_file() { echo 'echo pwned' >"$copy/evil.sh"; }
fifo() { rm "$copy/BUILDINFO"; mkfifo "$copy/BUILDINFO"; }
# The .deb a link to the release's own: were it followed, its sum would match.
link() { ln -sf "$release/$deb" "$copy/$deb"; }
oversize() { truncate -s 1G "$copy/$deb"; }
# The .deb under a name that looks like its own, a Cyrillic a for the Latin one.
look_alike() { mv "$copy/$deb" "$copy/${deb/atlag/atl$'\xd0\xb0'g}"; }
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
  fake "$copy" sqv gpgv gpg python3
  path=::.:$PATH
}
empty_pin_variable() { python=(env ATLAG_RELEASE_FINGERPRINT= /usr/bin/python3 -I); }

# attack CHANGE STATUS SAYING [CHECK-RELEASE-ARG...], three at a time:
# check-release, with the arguments and $watched for its home, on a copy
# of the release that CHANGE changed, must exit with STATUS and say SAYING,
# in its first FAILED line when refused, else anywhere. Its row: the
# attack, what was given, the status, and the first failure or the last line.
rows=$(scratch) n=0
masked() {
  sed -E "s|$copy|DIR|g; s|$release/||g; s|$fingerprint|FPR|g; s|$mallory_fpr|MALLORY|g; s|$zeros|0...0|g"
}
attack() {
  local change=$1 expect=$2 saying=$3
  shift 3
  n=$((n + 1))
  (($(jobs -rp | wc -l) < 3)) || wait -n || true # a failed attack is told by its missing row
  (
    local status=0 said last where c copy checker=$top/packaging/check-release
    local path=$PATH python=(/usr/bin/python3 -I)
    copy=$(scratch)/release
    cp -a "$release" "$copy"
    for c in ${change//+/ }; do "$c"; done
    said=$(cd "$copy" && HOME=$watched PATH=$path "${python[@]}" "$checker" "$@" "$copy" 2>&1) ||
      status=$?
    last=$(tail -n 1 <<<"$said") where=$said
    ((status == 0)) || where=$(grep -m 1 -e 'FAILED: ' -e 'check-release: ' <<<"$said" | sed 's/^[^:]*: \(FAILED: \)\{0,1\}//')
    ((status == 0)) || last=$where
    where=$(masked <<<"$where") last=$(masked <<<"$last")
    printf '%-24s %-36s %-6s %.110s\n' "$change" "$(masked <<<"${*:--}")" "$status" "$last" \
      >"$rows/$(printf %03d $n).row"
    if ((status != expect)) || [[ $where != *"$saying"* ]]; then
      echo "check-release $* on $change: status $status, not $expect saying '$saying': $last" >"$rows/$n.wrong"
    elif [[ $said == *$'\033'* ]] || ((${#said} > 65536)); then
      echo "check-release $* on $change printed a terminal escape, or more than 64 KiB" >"$rows/$n.wrong"
    fi
  ) &
}
# table DIR N WHAT HEADER: once the N rows of DIR (*.row) are made, them under HEADER; any that
# came out wrong (*.wrong) fails the leg.
table() {
  (($(find "$1" -name '*.row' | wc -l) == $2)) || fail "$3 did not finish (its FAILED line is above)"
  printf '%s\n' "$4" && cat "$1"/*.row
  if ls "$1"/*.wrong >/dev/null 2>&1; then fail "$(cat "$1"/*.wrong | paste -sd ';' -)"; fi
}
pin=(--fingerprint "$fingerprint")
unsigned_sums='SHA256SUMS.asc is missing' bad='not a good signature of SHA256SUMS to'
attack patched+unsign_sums 1 "$unsigned_sums" "${pin[@]}"
attack patched+unsign_sums 1 "$unsigned_sums"
attack patched+unsign 1 "$unsigned_sums" "${pin[@]}"
attack patched+unsign 1 "$unsigned_sums" --key "$release/atlag-release-key.asc"
attack patched+unsign 0 "UNSIGNED: no signature covers them"
attack patched 1 "SHA256SUMS.asc: $bad sqv" "${pin[@]}"
attack archive_changed 1 "$x86.tar.gz does not match its sum in SHA256SUMS" "${pin[@]}"
attack archive_changed 1 "$x86.tar.gz does not match its sum in SHA256SUMS"
attack forged_signature 1 "SHA256SUMS.asc: $bad sqv" "${pin[@]}"
attack unsign 1 "$unsigned_sums" "${pin[@]}"
attack unsign 0 "UNSIGNED: no signature covers them"
attack other_key 1 "SHA256SUMS.asc is made by MALLORY, not by FPR" "${pin[@]}"
attack other_key 0 "NOT VERIFIED: the signatures are by the key that lies beside them, MALLORY"
attack patched+other_key 1 "SHA256SUMS.asc is made by MALLORY, not by FPR" "${pin[@]}"
attack patched+other_key 0 "NOT VERIFIED: the signatures are by the key that lies beside them, MALLORY"
attack unchanged 1 "SHA256SUMS.asc is made by FPR, not by MALLORY" --fingerprint "$mallory_fpr"
attack claims_our_key 1 "SHA256SUMS.asc: $bad sqv" "${pin[@]}"
attack key_appended 1 "atlag-release-key.asc: not one armoured OpenPGP key and nothing else" "${pin[@]}"
attack key_appended 1 "atlag-release-key.asc: not one armoured OpenPGP key and nothing else"
attack key_hidden 1 "atlag-release-key.asc: not one armoured OpenPGP key and nothing else" "${pin[@]}"
attack two_keys_in_one_armour 1 "SHA256SUMS.asc is made by MALLORY, not by FPR" "${pin[@]}"
attack v3_signature 1 "Signature Packet v3 is not considered secure" "${pin[@]}"
attack expired_key 1 "to gpgv: status 0, EXPKEYSIG"
attack text_mode 1 "SHA256SUMS.asc: to gpgv, a signature of version 4, hash algorithm 8, class 01" "${pin[@]}"
attack signature_appended 1 "SHA256SUMS.asc: not one armoured, detached signature and nothing else" "${pin[@]}"
attack cleartext 1 "SHA256SUMS.asc: not one armoured, detached signature and nothing else" "${pin[@]}"
attack two_in_one_armour 1 "SHA256SUMS.asc: $bad gpgv: status 2, ERRSIG NO_PUBKEY" "${pin[@]}"
attack sha1_signature 1 "SHA1 is not considered secure" "${pin[@]}"
attack sums_dotdot 1 "SHA256SUMS, line 64: not a sum and a file of $name's release: 0...0  ../$deb" "${pin[@]}"
attack sums_absolute 1 "SHA256SUMS, line 64: not a sum and a file of $name's release: 0...0  /etc/hostname" "${pin[@]}"
attack sums_dev_zero 1 "SHA256SUMS, line 64: not a sum and a file of $name's release: 0...0  /dev/zero" "${pin[@]}"
attack sums_crlf 1 "SHA256SUMS, line 1: not a sum and a file of $name's release:" "${pin[@]}"
attack sums_duplicate 1 "SHA256SUMS lists" "${pin[@]}"
attack sums_not_utf8 1 "SHA256SUMS, line 64: not a sum and a file of $name's release: 0...0  atlag\\xff.deb" "${pin[@]}"
attack sums_line_of_200_mb 1 "SHA256SUMS: $(($(wc -c <"$release/SHA256SUMS") + 209715200)) bytes, more than the 65536" "${pin[@]}"
attack sums_line_with_escapes 1 "SHA256SUMS, line 64: not a sum and a file of $name's release: \\x1b[1A\\x1b[2K\\x0dthe" "${pin[@]}"
attack extra_file 1 "holds, and no release does: evil.sh" "${pin[@]}"
attack extra_file 0 "not of the release, not checked: evil.sh; lacking: -" "${pin[@]}" --ignore-missing
attack fifo 1 "BUILDINFO: not a plain file (a folder, a FIFO, a device)" "${pin[@]}"
attack link 1 "$deb: not a plain file that reads (Too many levels of symbolic links)" "${pin[@]}"
attack oversize 1 "$deb: 1073741824 bytes, more than the 33554432 that a release's may weigh; not read" "${pin[@]}"
attack look_alike 1 "lacks: $deb" "${pin[@]}"
attack look_alike 0 "not of the release, not checked: atl\\xd0\\xb0g_${version}_amd64.deb; lacking: $deb" "${pin[@]}" --ignore-missing
attack unpacked_over_json_py 0 "VERIFIED: signed by FPR, the fingerprint given" "${pin[@]}" --ignore-missing
attack tools_in_the_download 0 "VERIFIED: signed by FPR, the fingerprint given" "${pin[@]}" --ignore-missing
attack unsign 2 "--fingerprint takes a key's whole fingerprint" --fingerprint ''
attack empty_pin_variable 2 "ATLAG_RELEASE_FINGERPRINT is set, but empty: unset it, or give the fingerprint"
wait
header=$(printf '%-24s %-36s %s  %s' attack given status 'first failure, or the last line')
table "$rows" "$n" 'an attack' "$header" | tee "$ATLAG_BUILDS/logs/attacks.txt"
[ -z "$(ls -A "$watched")" ] || fail "an attack wrote outside check-release's scratch: $(ls -A "$watched")"
echo "$n attacks, each refused or passed as what it is; what they aim at, and their home, left empty"

# The maintainer's check, packaging/check-build, as packaging/release runs
# it before signing: CI's release passed it (its log's line); each row is
# a copy of the release, unsigned, with one fault a careless maker could
# leave, which release --sign must refuse with status 1, naming the fault
# in its first FAILED line (and the others given), and leave unsigned.
grep '^check-build: ' "$ATLAG_BUILDS/logs/release.log"
need rpmbuild:rpm
rpm=$name-1.$(target amd64 rpm).rpm win=$name-windows-x86_64
# repacked COPY COMMAND: COPY's .deb unpacked, COMMAND run in its DEBIAN/, and packed again.
repacked() {
  dpkg-deb -R "$1/$deb" "$1/x"
  (cd "$1/x/DEBIAN" && eval "$2")
  dpkg-deb --root-owner-group -b "$1/x" "$1/$deb" >/dev/null && rm -rf "$1/x"
}
postinst_in_deb() {
  repacked "$1" 'printf "#!/bin/sh\nchmod 4755 /usr/bin/atlag\n" >postinst && chmod 755 postinst'
}
conflicts_in_deb() { repacked "$1" "echo 'Conflicts: openssh-client, git' >>control"; }
# The amd64 .rpm made again by rpmbuild of a recipe that gives its program to mail:mail, with a capability.
rpm_mail_cap_obsoletes() {
  mkdir "$1/x" "$1/x/root"
  rpm2archive - <"$1/$rpm" | tar -C "$1/x/root" -xzf -
  printf '%s\n' 'Name: atlag' "Version: $version" 'Release: 1' 'Summary: atlag' 'License: MIT' 'Obsoletes: sudo' \
    '%description' 'atlag' '%install' "cp -a $1/x/root/. %{buildroot}/" '%files' \
    '%attr(0755,mail,mail) %caps(cap_setuid=ep) /usr/bin/atlag' /usr/share/licenses/atlag /usr/share/man >"$1/x/atlag.spec"
  SOURCE_DATE_EPOCH=$epoch rpmbuild -bb --quiet --target x86_64-linux --define "_topdir $1/x" --define "_rpmdir $1/x" \
    --define '_rpmfilename atlag.rpm' --define '__os_install_post %{nil}' --define 'debug_package %{nil}' "$1/x/atlag.spec"
  mv "$1/x/atlag.rpm" "$1/$rpm" && rm -rf "$1/x"
}
zip_file_unlisted() {
  mkdir -p "$1/x/$win" && echo pwned >"$1/x/$win/evil.txt" && touch -d "@$epoch" "$1/x/$win/evil.txt"
  (cd "$1/x" && TZ=UTC0 zip -q -X "../$win.zip" "$win/evil.txt") && rm -rf "$1/x"
}
tarball_file_unlisted() {
  mkdir "$1/x" && tar -C "$1/x" -xzf "$1/$x86.tar.gz" && cp -p "$1/x/$x86/README" "$1/x/$x86/evil.sh"
  touch -d "@$epoch" "$1/x/$x86"
  tar -C "$1/x" --owner=0 --group=0 --numeric-owner -czf "$1/$x86.tar.gz" "$x86" && rm -rf "$1/x"
}
bill_wrong_sha256() { sed -i "s/$(sha256sum "$1/$deb" | cut -d' ' -f1)/$zeros/" "$1/$deb.cdx.json"; }
made=$(scratch)
refused() {
  local row=$1 saying=("${@:2}") copy=$made/$1 status=0 said first s
  cp -a "$release" "$copy" && rm "$copy"/*.asc
  "$row" "$copy"
  said=$(ATLAG_SIGNING_KEY=$fingerprint bash packaging/release --sign "$copy" 2>&1) || status=$?
  first=$(grep -m 1 '^FAILED: ' <<<"$said" | sed "s|$copy|COPY|g") || true
  printf '%-24s %s  %.150s\n' "$row" "$status" "$first" >"$made/$row.row"
  ((status == 1)) && [[ $first == *"${saying[0]}"* ]] || echo "$row: status $status, first $first" >"$made/$row.wrong"
  for s in "${saying[@]:1}"; do grep -qF "$s" <<<"$said" || echo "$row: nothing says $s" >>"$made/$row.wrong"; done
  ! ls "$copy"/*.asc >/dev/null 2>&1 || echo "$row: signed" >>"$made/$row.wrong"
}
refusals=(
  "postinst_in_deb|$deb's control part holds control md5sums postinst, not control and md5sums alone"
  "conflicts_in_deb|$deb: Conflicts: openssh-client, git, where control.in gives none"
  "rpm_mail_cap_obsoletes|$rpm: Obsoletes sudo, which atlag.spec.in does not give|$rpm: /usr/bin/atlag is of mail:mail|cap_setuid=ep"
  "zip_file_unlisted|$win.zip holds LICENSE.txt NOTICES.txt OLVASSEL.txt README.txt atlag.exe atlag.html atlag.hu.html evil.txt;"
  "tarball_file_unlisted|$x86.tar.gz holds LICENSE NOTICES OLVASSEL README atlag atlag.1 atlag.html atlag.hu.1 atlag.hu.html evil.sh;"
  "bill_wrong_sha256|$deb.cdx.json: metadata.component gives SHA-256 \"$zeros\", but it has"
)
for r in "${refusals[@]}"; do
  (($(jobs -rp | wc -l) < 3)) || wait -n || true
  IFS='|' read -ra r <<<"$r"
  refused "${r[@]}" &
done
wait
header=$(printf '%-24s %s  %s' refused status 'first FAILED line')
table "$made" ${#refusals[@]} 'a refusal' "$header"
echo "${#refusals[@]} releases refused before signing, each for its fault; none signed"

# The bills, by packaging/bill.py: CycloneDX 1.6's schema, purls, the NTIA minimum elements.
/usr/bin/python3 packaging/bill.py "$release"/*.cdx.json
bash packaging/distcheck "$release/atlag-$version.tar.gz"
