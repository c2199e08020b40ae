#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ATLAG_STATIC: AUTO on a toolchain that cannot link statically gives a
# dynamic build that runs and says so, ON stops with its message, OFF says
# how it links, and another value is refused. The flags of CXXFLAGS win
# where they choose what the project's hardening would.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
need_build
need readelf:binutils
stage=$(scratch)

# A compiler that refuses to link statically, as on macOS or without libc.a.
mkdir -p "$stage/nostatic"
cat >"$stage/nostatic/c++" <<'WRAP'
#!/bin/sh
for a in "$@"; do
  case $a in -static | -static-pie) echo "c++: no static libraries here" >&2; exit 1 ;; esac
done
exec g++ "$@"
WRAP
chmod +x "$stage/nostatic/c++"
log=$(cmake -S . -B "$stage/auto" "${ci[@]}" -DCMAKE_CXX_COMPILER="$stage/nostatic/c++")
grep -xF -- '-- atlag: linked dynamically: this toolchain cannot link statically (-static-pie or -static) (ATLAG_STATIC=AUTO)' <<<"$log" ||
  fail "AUTO did not say that it links dynamically"
cmake --build "$stage/auto" >/dev/null
grep -q INTERP <<<"$(readelf -lW "$stage/auto/atlag")" || fail "AUTO's build is not dynamically linked"
gives_result "$stage/auto/atlag" || fail "AUTO's dynamic build does not give the result"
echo "AUTO: a dynamic build, which gives the result"
if log=$(cmake -S . -B "$stage/on" -DCMAKE_CXX_COMPILER="$stage/nostatic/c++" -DATLAG_STATIC=ON 2>&1); then
  fail "ON configured without a static link"
fi
grep -q 'This toolchain cannot link statically' <<<"$log" || { echo "$log"; fail "ON failed without its message"; }
libstdcxx=libstdc++-$(g++ -dumpversion | cut -d. -f1)-dev
grep -qF "$libstdcxx" <<<"$log" || { echo "$log"; fail "ON's message does not name $libstdcxx"; }
echo "ON: refused, with its message, which names $libstdcxx"
if log=$(cmake -S . -B "$stage/bogus" -DATLAG_STATIC=bogus 2>&1); then
  fail "ATLAG_STATIC=bogus configured"
fi
grep -qF 'ATLAG_STATIC is AUTO, ON or OFF, not "bogus"' <<<"$log" || { echo "$log"; fail "bogus failed without its message"; }
echo "bogus: refused, with its message"
log=$(cmake -S . -B "$stage/off" -DATLAG_STATIC=OFF)
grep -xF -- '-- atlag: linked dynamically (ATLAG_STATIC=OFF)' <<<"$log" || fail "OFF did not say how it links"
echo "OFF: says it links dynamically"

# fortify_levels BUILD: the fortify levels that main.cpp's compile line defines.
fortify_levels() {
  grep -o '_FORTIFY_SOURCE=[0-9]' <<<"$(main_line "$1")" | tr '\n' ' '
}
CXXFLAGS=-fstack-protector-all cmake -S . -B "$stage/ssp" "${ci[@]}" >/dev/null
protectors=$(grep -oE -- '-f(no-)?stack-protector[a-z-]*' <<<"$(main_line "$stage/ssp")" | tr '\n' ' ')
[ "$protectors" = "-fstack-protector-all " ] ||
  fail "with CXXFLAGS=-fstack-protector-all the compile line's stack protectors are: $protectors"
echo "stack protector: CXXFLAGS=-fstack-protector-all stands alone"
CXXFLAGS=-D_FORTIFY_SOURCE=3 cmake -S . -B "$stage/fortify3" "${ci[@]}" >/dev/null
cmake -S . -B "$stage/fortify" "${ci[@]}" >/dev/null
levels=$(fortify_levels "$stage/fortify3")
[ "$levels" = "_FORTIFY_SOURCE=3 " ] || fail "with CXXFLAGS=-D_FORTIFY_SOURCE=3 the compile line holds: $levels"
levels=$(fortify_levels "$stage/fortify")
[ "$levels" = "_FORTIFY_SOURCE=2 " ] || fail "with no level set the compile line holds: $levels"
# Configured again with a level of the user's, the check is made afresh.
cmake -S . -B "$stage/fortify" -DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=3 >/dev/null
levels=$(fortify_levels "$stage/fortify")
[ "$levels" = "_FORTIFY_SOURCE=3 " ] || fail "reconfigured with _FORTIFY_SOURCE=3, the compile line holds: $levels"
echo "fortify: 3 kept where the flags set it, at first or on a reconfigure; 2 added where none is set"

# Each flag that the project adds, and a user's opposite of it: with the
# opposite in the flags, the project's flag is on neither the compile nor
# the link line, and the binary is as the user's flag makes it. The rows:
# what is set; a pattern of the project's flag; what readelf shows of the
# binary with the project's flag (-: nothing of its own); the same with the
# user's.
elf() {  # elf BUILD: what readelf says of its program, one fact a line
  local all
  all=$(readelf -hlWds "$1/atlag")
  sed -n 's/^ *Type: *\([A-Z]*\) .*/type \1/p' <<<"$all"
  grep -q 'GNU_RELRO' <<<"$all" && echo relro
  grep -q 'BIND_NOW\|Flags: NOW' <<<"$all" && echo now
  grep -Eq 'GNU_STACK +(0x[0-9a-f]+ +){5}RWE ' <<<"$all" && echo execstack
  grep -q '__stack_chk_fail' <<<"$all" && echo protector
  grep -q '__snprintf_chk' <<<"$all" && echo fortified
  true
}
rows='
CXXFLAGS=-fno-PIE LDFLAGS=-no-pie ; (-fPIE|-pie)             ; type DYN  ; type EXEC
LDFLAGS=-Wl,-z,lazy               ; -Wl,-z,now               ; now       ; -
LDFLAGS=-Wl,-z,norelro            ; -Wl,-z,relro             ; relro     ; -
LDFLAGS=-Wl,-z,execstack          ; -Wl,-z,noexecstack       ; -         ; execstack
CXXFLAGS=-fno-stack-protector     ; -fstack-protector-strong ; protector ; -
CXXFLAGS=-U_FORTIFY_SOURCE        ; -D_FORTIFY_SOURCE=2      ; fortified ; -
'
ci_build "$stage/plain" -DATLAG_STATIC=OFF
plain=$(elf "$stage/plain")
while IFS=';' read -r set pattern ours theirs; do
  [ -n "$set" ] || continue
  set=${set%"${set##*[! ]}"}
  read -r pattern <<<"$pattern"
  read -r ours <<<"$ours"
  read -r theirs <<<"$theirs"
  build=$stage/flags-$(tr -c 'a-zA-Z0-9\n' - <<<"$set")
  # shellcheck disable=SC2086 # the row's variables, one word each
  env $set cmake -S . -B "$build" "${ci[@]}" -DATLAG_STATIC=OFF >/dev/null
  cmake --build "$build" >/dev/null
  lines="$(main_line "$build")"$'\n'"$(cat "$build/CMakeFiles/atlag.dir/link.txt")"
  if grep -Eq -- " $pattern( |\"|$)" <<<"$lines"; then fail "with $set, the compile or link line holds $pattern: $lines"; fi
  seen=$(elf "$build")
  if [ "$ours" != - ]; then
    grep -qx "$ours" <<<"$plain" || fail "without $set, the program is not: $ours"
    ! grep -qx "$ours" <<<"$seen" || fail "with $set, the program is still: $ours"
  fi
  [ "$theirs" = - ] || grep -qx "$theirs" <<<"$seen" || fail "with $set, the program is not: $theirs"
  echo "$set:${set:+ }the project's $pattern left out; readelf: $(tr '\n' ' ' <<<"$seen")"
done <<<"$rows"
