#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source tarball, made alone (packaging/release --source), built as
# distributions build it, linked dynamically with their flags:
# - Debian's way: dpkg-buildflags exported (CPPFLAGS in CXXFLAGS, as
#   debhelper merges them), CMAKE_BUILD_TYPE=None, the suite under ctest -j,
#   a DESTDIR install holding what the install rules name and nothing else,
#   the suite against the installed program, and blhc on the build's log;
# - RPM's way: rpmbuild -ta with the tarball's atlag.spec, whose %check
#   runs the suite; rpmlint on the spec and the packages; the package into a
#   scratch root, where it gives the result. atlag.spec's version, summary,
#   description and changelog must be those that CMake makes from CHANGELOG
#   and packaging/description for the release's .rpm.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
need_build
need libgtest-dev blhc:blhc dpkg-buildflags:dpkg-dev rpmbuild:rpm rpmlint:rpmlint git:git
stage=$(scratch)
maintainer='atlag CI <ci@atlag.invalid>'
jobs=$(nproc)
bash packaging/release --source "$stage/source"
tarball=$stage/source/atlag-$version.tar.gz

echo "-- Debian's way"
mkdir "$stage/debian"
tar -C "$stage/debian" -xzf "$tarball"
src=$stage/debian/atlag-$version
(
  cd "$src"
  eval "$(dpkg-buildflags --export=sh)"
  # shellcheck disable=SC2153 # set by the line above
  export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
  # The lines of dpkg-buildpackage's own that blhc reads a log by.
  echo "dpkg-buildpackage: info: source package atlag"
  echo "dpkg-buildpackage: info: host architecture $(dpkg --print-architecture)"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=None -DATLAG_STATIC=OFF -DCMAKE_INSTALL_PREFIX=/usr -DATLAG_TESTS=ON
  cmake --build build -v -j "$jobs"
) >"$stage/debian/build.log" 2>&1 || { tail -n 40 "$stage/debian/build.log"; fail "the build of Debian's way"; }
grep -m 1 -E '^/usr/bin/c\+\+ .*main\.cpp' "$stage/debian/build.log"
blhc=$(blhc --debian --all "$stage/debian/build.log" 2>&1) || { echo "$blhc"; fail "blhc --debian --all on the build log"; }
[ -z "$blhc" ] || fail "blhc --debian --all: $blhc"
echo "blhc --debian --all: nothing to report on $(grep -cE '^(cd [^ ]+ && )?/usr/bin/c\+\+ ' "$stage/debian/build.log") compile and link lines"
ctest --test-dir "$src/build" -j "$jobs" --output-on-failure >"$stage/debian/ctest.log" 2>&1 ||
  { tail -n 40 "$stage/debian/ctest.log"; fail "the suite of Debian's way"; }
grep 'tests passed' "$stage/debian/ctest.log"
DESTDIR=$stage/debian/staging cmake --install "$src/build" >/dev/null
installed_atlag "$stage/debian/staging/usr" || fail "the DESTDIR install"
echo "DESTDIR install: $(cd "$stage/debian/staging" && find . ! -type d | sed 's|^\./||' | sort | tr '\n' ' ')"
ATLAG=$stage/debian/staging/usr/bin/atlag ctest --test-dir "$src/build" -j "$jobs" --output-on-failure \
  >"$stage/debian/installed.log" 2>&1 || { tail -n 40 "$stage/debian/installed.log"; fail "the suite against the installed program"; }
echo "against the installed program: $(grep 'tests passed' "$stage/debian/installed.log")"

echo "-- RPM's way"
top=$stage/rpm
rpmbuild -ta --nodeps --define "_topdir $top" --define "packager $maintainer" "$tarball" >"$stage/rpmbuild.log" 2>&1 ||
  { tail -n 40 "$stage/rpmbuild.log"; fail "rpmbuild -ta $(basename "$tarball")"; }
grep -E '^Wrote: |tests passed' "$stage/rpmbuild.log"
tar -xOzf "$tarball" "atlag-$version/atlag.spec" >"$stage/atlag.spec"
lint=$(rpmlint --config packaging/rpmlint.toml "$stage/atlag.spec" "$top"/RPMS/*/*.rpm "$top"/SRPMS/*.rpm 2>&1) ||
  { echo "$lint"; fail "rpmlint on the spec and the packages"; }
grep -q ' 0 errors, ' <<<"$lint" || { echo "$lint"; fail "rpmlint found errors"; }
awk '/: [EW]: / { print "  " $0 } END { print "rpmlint: " $0 }' <<<"$lint"
rpm=$(echo "$top"/RPMS/*/atlag-"$version"-1.*.rpm)
r=(rpm --root "$stage/root" --dbpath /db)
mkdir "$stage/root"
"${r[@]}" --initdb
"${r[@]}" --nodeps -i "$rpm" 2>/dev/null
gives_result "$stage/root/usr/bin/atlag" || fail "the program of $(basename "$rpm"), in a scratch root, does not give the result"
echo "$(basename "$rpm"): $(rpm -qpl "$rpm" 2>/dev/null | tr '\n' ' '); installed into a scratch root, the result there"

# section FILE: atlag.spec's version, summary, description and changelog.
section() {
  awk '/^Version:/ || /^Summary:/ { print $1, $2; next }
       /^%description/ || /^%changelog/ { on = 1; print; next } /^%/ { on = 0 } on' "$1" | sed 's/  */ /g'
}
cmake -S . -B "$ATLAG_BUILDS/distro" "${ci[@]}" -DATLAG_STATIC=ON >/dev/null
made=$ATLAG_BUILDS/distro/packaging/atlag.rpm.txt
[ -f "$made" ] || fail "CMake made no RPM recipe in $made"
diff <(section "$made") <(section atlag.spec) || fail "atlag.spec is not as CHANGELOG and packaging/description give it"
echo "atlag.spec: version $version, its summary, description and changelog, as CMake makes them"
