#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source tarball built by three distributions' own recipes, unchanged, as a plain user: Debian's dh, RPM's rpmbuild -ta, Arch's makepkg
#
# The tarball (packaging/release --source) is built as each distribution's
# guidelines write a CMake package, with no option of the project's: the
# defaults must be a distribution's (a dynamic link, the suite run by the
# recipe's own test step). The distributions' tools judge: lintian -EvIL
# +pedantic on Debian's .changes (clean but for the tags only a real upload
# clears), blhc on its log, rpmlint on the spec and the RPMs. Debian's
# package, and a static one by the debian/rules that docs/packaging.md
# proposes, installed here, and RPM's in a scratch root, give the result;
# Arch's (Arch's makepkg.conf flags) holds what packaging/contents gives an
# install. The debian/ (its copyright, watch and upstream/metadata those
# that docs/packaging.md proposes) and the PKGBUILD are CI's.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
need_build
# makepkg stops where it finds no pacman, which it does not depend on.
need git:git libgtest-dev build-essential dh:debhelper dpkg-buildpackage:dpkg-dev lintian:lintian blhc:blhc \
  rpmbuild:rpm rpmlint:rpmlint makepkg:makepkg pacman:pacman-package-manager bsdtar:libarchive-tools zstd:zstd
[ "$(id -u)" = 0 ] || die "makes a plain user to build as, and installs the package: run it as root"
user=atlag-build
id "$user" >/dev/null 2>&1 || useradd --system --user-group --no-create-home --shell /bin/bash "$user"
stage=$(scratch)
chmod 755 "$stage"
bash packaging/release --source "$stage/source" >/dev/null
tarball=$stage/source/atlag-$version.tar.gz
summary=$(sed -n 's/^  DESCRIPTION "\(.*\)")$/\1/p' CMakeLists.txt)
# as_user FOLDER COMMAND: COMMAND in FOLDER (made, and the user's) as the
# plain user, with a home of its own and no other environment than a build's.
as_user() {
  mkdir -p "$1" "$stage/home"
  chown -R "$user:$user" "$1" "$stage/home"
  runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$stage/home" LANG=C.UTF-8 bash -c "cd $(printf %q "$1") && $2"
}
# proposed FILE: the block that docs/packaging.md proposes as FILE.
proposed() {
  awk -v want="<!-- $1 -->" '$0 == want { on = 1; next }
    on && /^```/ { if (inside) exit; inside = 1; next } on && inside' docs/packaging.md
}

# users_ctest LOG WHAT: the recipe whose log LOG is ran the build's checks
# alone, as a user's ctest does, and passed them; what it skipped, and why.
users_ctest() {
  grep -F "atlag: ctest checks this build's program; the workshop's checks are not registered" "$1" ||
    fail "$2's configuration does not say that it leaves the workshop's checks out"
  grep -E '^[0-9]+% tests passed' "$1" || fail "$2 ran no test"
  ! grep -qE '^workshop +=' "$1" || fail "$2 ran the workshop's checks"
  grep -A 20 'The following tests did not run' "$1" | grep -E 'Skipped' | sed 's/^/  /' || true
}

# The tags that only a real upload, or the project's first published
# release, can clear, each with its reason.
upload=(
  initial-upload-closes-no-bugs                  # an upload to Debian closes its ITP bug; CI files none
  no-homepage-field                              # atlag has no home page to name yet
  debian-watch-does-not-check-openpgp-signature  # no release is signed with a published key yet
  upstream-metadata-missing-bug-tracking         # the project publishes no bug tracker yet
  upstream-metadata-missing-repository           # nor a public repository
  orig-tarball-missing-upstream-signature        # no signed release yet to take it from
)
# debian NAME DATE: Debian's source package atlag_VERSION-1 in $stage/NAME,
# its debian/rules $rules, control's extra lines $fields (each after a
# newline), blhc's extra arguments $blhc_ignore, its changelog dated DATE
# (the build's SOURCE_DATE_EPOCH); built as the plain user, checked,
# installed, purged. $package is the .deb.
debian() {
  local deb=$stage/$1 date=$2 src blhc changes tags f
  src=$deb/atlag-$version
  mkdir -p "$src/debian/source" "$src/debian/upstream"
  cp "$tarball" "$deb/atlag_$version.orig.tar.gz"
  tar -C "$deb" -xzf "$tarball"
  cat >"$src/debian/control" <<CONTROL
Source: atlag
Section: utils
Priority: optional
Maintainer: $maintainer
Build-Depends: debhelper-compat (= 13), cmake, libgtest-dev
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: atlag
Architecture: any
Depends: \${shlibs:Depends}, \${misc:Depends}$fields
Description: $summary
$(sed 's/^$/./; s/^/ /' packaging/description)
CONTROL
  echo "$rules" >"$src/debian/rules"
  chmod +x "$src/debian/rules"
  echo '3.0 (quilt)' >"$src/debian/source/format"
  printf 'atlag (%s-1) unstable; urgency=medium\n\n  * Initial release.\n\n -- %s  %s\n' \
    "$version" "$maintainer" "$(date -u -R -d "@$date")" >"$src/debian/changelog"
  cat >"$src/debian/source/lintian-overrides" <<'OVERRIDES'
# The fuzz corpus's names longer than PATH_MAX, each one word on one line.
atlag source: very-long-line-length-in-source-file * [tests/fuzz/corpus/word/*]
OVERRIDES
  for f in copyright watch upstream/metadata "${proposals[@]}"; do
    proposed "debian/$f" >"$src/debian/$f"
    [ -s "$src/debian/$f" ] || fail "docs/packaging.md proposes no debian/$f"
  done
  as_user "$deb" "cd atlag-$version && dpkg-buildpackage -us -uc" >"$deb/build.log" 2>&1 ||
    { tail -n 40 "$deb/build.log" && fail "dpkg-buildpackage -us -uc"; }
  grep -m 1 -E '^/usr/bin/c\+\+ .*main\.cpp' "$deb/build.log"
  grep -m 1 -F 'atlag: linked' "$deb/build.log"
  users_ctest "$deb/build.log" dh_auto_test
  blhc=$(blhc --all "${blhc_ignore[@]}" "$deb/build.log" 2>&1) || { echo "$blhc" && fail "blhc --all on the build log"; }
  echo "blhc --all${blhc_ignore[*]:+ ${blhc_ignore[*]}}: nothing to report on $(grep -cE '^(cd [^ ]+ && )?/usr/bin/c\+\+ ' "$deb/build.log") compile and link lines"
  changes=$(echo "$deb"/atlag_"$version"-1_*.changes)
  tags=$(lintian -EvIL +pedantic --fail-on error,warning,info,pedantic --suppress-tags "$(IFS=, && echo "${upload[*]}")" \
    "$changes" 2>&1) || { echo "$tags" && fail "lintian -EvIL +pedantic on $(basename "$changes")"; }
  tags=$(grep -E '^[EWIPX]: ' <<<"$tags" || true)
  echo "lintian -EvIL +pedantic on $(basename "$changes"): ${tags:-no tags}, but for those of a real upload: ${upload[*]}"
  package=$(echo "$deb"/atlag_"$version"-1_*.deb)
  echo "$(basename "$package"): Depends: $(dpkg-deb -f "$package" Depends | grep . || echo none)"
  dpkg -i "$package" >/dev/null
  at_exit "dpkg --purge atlag >/dev/null 2>&1"
  gives_result /usr/bin/atlag || fail "the installed $(basename "$package") does not give the result"
  dpkg --purge atlag >/dev/null
  echo "$(basename "$package"): installed here, the result there, purged"
}

echo "-- Debian: dpkg-buildpackage -us -uc"
rules=$(printf '#!/usr/bin/make -f\n%%:\n\tdh $@') fields='' proposals=() blhc_ignore=()
debian debian "$epoch"

echo "-- Debian, static: dpkg-buildpackage -us -uc, its changelog dated now"
# By the debian/rules and overrides that docs/packaging.md proposes (its
# tabs written as four blanks); Built-Using names the C library the link
# copied in. The Debian revision is dated later than CHANGELOG, as one made later is.
now=$(date +%s)
rules=$(proposed 'debian/rules, static' | sed 's/^    /\t/')
grep -q 'DATLAG_STATIC=ON' <<<"$rules" || fail "docs/packaging.md proposes no debian/rules, static, that links statically"
fields=$'\nBuilt-Using: ${atlag:Built-Using}' proposals=(atlag.lintian-overrides)
# blhc knows no -static-pie, which makes a static PIE (readelf shows it below) with no -pie.
blhc_ignore=(--ignore-line '.* -static-pie .*')
debian debian-static "$now"
[ "$(dpkg-deb -f "$package" Built-Using)" = "$(dpkg-query -W -f='${source:Package} (= ${source:Version})' libc6-dev)" ] ||
  fail "$(basename "$package")'s Built-Using is not the C library's source: $(dpkg-deb -f "$package" Built-Using)"
echo "$(basename "$package"): Built-Using: $(dpkg-deb -f "$package" Built-Using)"
dpkg-deb -x "$package" "$stage/debian-static/unpacked"
elf=$(readelf -hlWd "$stage/debian-static/unpacked/usr/bin/atlag")
! grep -qE 'INTERP|\(NEEDED\)' <<<"$elf" || fail "$(basename "$package")'s atlag is not linked statically"
grep -qE 'Type: +DYN' <<<"$elf" || fail "$(basename "$package")'s atlag is no static PIE"
# dpkg-deb dates what is newer than SOURCE_DATE_EPOCH at it: the program,
# made in the build; the pages keep the tarball's date, CHANGELOG's.
dated=$(TZ=UTC0 find "$stage/debian-static/unpacked" -type f -newermt "@$now" -printf '%P %TF %TT\n')
[ -z "$dated" ] || fail "$(basename "$package") holds files dated after debian/changelog, SOURCE_DATE_EPOCH $now: $dated"
[ "$(stat -c %Y "$stage/debian-static/unpacked/usr/bin/atlag")" = "$now" ] ||
  fail "$(basename "$package")'s atlag is not dated as debian/changelog, SOURCE_DATE_EPOCH $now"
echo "$(basename "$package"): atlag a static PIE, dated as debian/changelog (SOURCE_DATE_EPOCH $now), no file later"

echo "-- RPM: rpmbuild -ta"
rpm=$stage/rpm
mkdir -p "$rpm"
cp "$tarball" "$rpm/"
as_user "$rpm" "rpmbuild -ta --nodeps atlag-$version.tar.gz" >"$rpm/build.log" 2>&1 ||
  { tail -n 40 "$rpm/build.log" && fail "rpmbuild -ta atlag-$version.tar.gz"; }
users_ctest "$rpm/build.log" "rpmbuild's %check"
grep -E '^Wrote: ' "$rpm/build.log" | sed "s|$stage/home|~|"
tar -xOzf "$tarball" "atlag-$version/atlag.spec" >"$rpm/atlag.spec"
lint=$(rpmlint --config packaging/rpmlint.toml "$rpm/atlag.spec" "$stage"/home/rpmbuild/RPMS/*/*.rpm \
  "$stage"/home/rpmbuild/SRPMS/*.rpm 2>&1) || { echo "$lint" && fail "rpmlint on the spec and the packages"; }
grep -q ' 0 errors, ' <<<"$lint" || { echo "$lint" && fail "rpmlint found errors"; }
awk '/: [EW]: / { print "  " $0 } END { print "rpmlint: " $0 }' <<<"$lint" | sed "s|$stage/home|~|"
built=$(echo "$stage"/home/rpmbuild/RPMS/*/atlag-"$version"-1.*.rpm)
mkdir "$rpm/root"
rpm --root "$rpm/root" --dbpath /db --nodeps -i "$built" 2>/dev/null
gives_result "$rpm/root/usr/bin/atlag" || fail "the program of $(basename "$built"), in a scratch root, does not give the result"
echo "$(basename "$built"): $(rpm -qpl "$built" 2>/dev/null | tr '\n' ' '); installed into a scratch root, the result there"

echo "-- Arch: makepkg"
arch=$stage/arch
mkdir -p "$arch"
cp "$tarball" "$arch/"
cat >"$arch/PKGBUILD" <<PKGBUILD
pkgname=atlag
pkgver=$version
pkgrel=1
pkgdesc='$summary'
arch=('x86_64')
license=('MIT')
depends=('gcc-libs' 'glibc')
makedepends=('cmake' 'gtest')
source=("atlag-\$pkgver.tar.gz")
sha256sums=('$(sha256sum "$tarball" | cut -d' ' -f1)')

build() {
  cmake -B build -S "atlag-\$pkgver" \\
    -DCMAKE_BUILD_TYPE='None' \\
    -DCMAKE_INSTALL_PREFIX='/usr' \\
    -Wno-dev
  cmake --build build
}

check() {
  ctest --test-dir build --output-on-failure
}

package() {
  DESTDIR="\$pkgdir" cmake --install build
  install -Dm644 "atlag-\$pkgver/LICENSE" "\$pkgdir/usr/share/licenses/\$pkgname/LICENSE"
}
PKGBUILD
# Arch's makepkg.conf, where Debian's leaves the flags empty.
cat /etc/makepkg.conf - >"$arch/makepkg.conf" <<'FLAGS'
CFLAGS="-march=x86-64 -mtune=generic -O2 -pipe -fno-plt -fexceptions -Wp,-D_FORTIFY_SOURCE=3 -Wformat -Werror=format-security -fstack-clash-protection -fcf-protection -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer"
CXXFLAGS="$CFLAGS -Wp,-D_GLIBCXX_ASSERTIONS"
LDFLAGS="-Wl,-O1 -Wl,--sort-common -Wl,--as-needed -Wl,-z,relro -Wl,-z,now -Wl,-z,pack-relative-relocs"
PKGEXT='.pkg.tar.zst'
FLAGS
as_user "$arch" "makepkg --nodeps --config makepkg.conf" >"$arch/build.log" 2>&1 ||
  { tail -n 40 "$arch/build.log" && fail "makepkg"; }
grep -qF -- '-Wp,-D_FORTIFY_SOURCE=3' "$arch/src/build/CMakeFiles/atlag.dir/flags.make" ||
  fail "makepkg's build did not compile with Arch's flags"
users_ctest "$arch/build.log" "makepkg's check()"
pkg=$arch/atlag-$version-1-x86_64.pkg.tar.zst
held=$(bsdtar -tf "$pkg" | grep -v '^\.' | grep -v '/$' | LC_ALL=C sort)
# makepkg's zipman compresses the manual pages, as in every Arch package.
want=$( (contents install | sed 's|^|usr/|; s|^usr/share/man/.*|&.gz|' && echo usr/share/licenses/atlag/LICENSE) | LC_ALL=C sort)
[ "$held" = "$want" ] || fail "$(basename "$pkg") holds: $(tr '\n' ' ' <<<"$held"); want: $(tr '\n' ' ' <<<"$want")"
echo "$(basename "$pkg"): $(tr '\n' ' ' <<<"$held")(what an install holds, its pages compressed, and Arch's licence file)"
