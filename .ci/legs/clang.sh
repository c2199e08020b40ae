#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A build with clang++, made by Ninja, with libstdc++ and with libc++, each through the default ctest, as a user's runs
#
# So that CI leans on neither one compiler nor one generator. GoogleTest,
# Debian's, links only with libstdc++: the libc++ build's ctest runs the
# checks of its program, and the suite of the suite leg's build runs against it.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
suite
need clang++:clang ninja:ninja-build libc++-dev libc++abi-dev
for lib in libstdc++ libc++; do
  echo "-- clang++, $lib"
  build=$ATLAG_BUILDS/clang-$lib log=$ATLAG_BUILDS/logs/ctest-clang-$lib.log junit=$ATLAG_BUILDS/logs/junit-clang-$lib.xml
  CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_CXX_FLAGS="$([ $lib = libstdc++ ] || echo -stdlib=libc++)" >/dev/null
  cmake --build "$build" >/dev/null
  check_std "$build"
  if ! ctest --test-dir "$build" --output-on-failure --output-junit "$junit" >"$log" 2>&1; then
    tail -n 60 "$log"
    fail "the default ctest of clang++'s build with $lib: $(junit "$junit" fail 2>/dev/null | paste -sd ' ' || true)"
  fi
  grep -E 'tests passed' "$log"
  skips "$junit"
done
echo "-- the suite against clang++'s libc++ build"
tests clang-libc++ "$ATLAG_BUILDS/clang-libc++/atlag"
