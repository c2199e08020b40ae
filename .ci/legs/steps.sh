#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The step checker, sampled, on each kind of long double beyond amd64's x87: i386, ppc64el, arm64, armhf
#
# The x87 with excess precision (i386), IBM double-double (ppc64el), IEEE
# quad (arm64) and double (armhf). The float-only control must differ, or
# the comparison shows nothing.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
for t in i386 ppc64el arm64 armhf; do
  log=$ATLAG_BUILDS/logs/steps-$t.log
  bash tests/steps/run --target "$t" --sample 974 | tee "$log" || fail "step checker on $t"
  awk '/^[0-9]+ steps compared/ { steps = $1 } /^(region|random),/ { control += $NF }
       END { exit !(steps >= 1e8 && control > 0) }' "$log" ||
    fail "step checker on $t: fewer than 10^8 steps, or a float control that never differs"
done
