#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The step checker, sampled, on each kind of long double beyond amd64's x87:
# the x87 with excess precision (i386), IBM double-double (ppc64el), IEEE
# quad (arm64) and double (armhf). The float-only control must differ, or
# the comparison shows nothing.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
for triple in i686-linux-gnu powerpc64le-linux-gnu aarch64-linux-gnu arm-linux-gnueabihf; do
  log=$ATLAG_BUILDS/logs/steps-$triple.log
  bash bench/steps --triple "$triple" --sample 974 | tee "$log" || fail "step checker on $triple"
  awk '/^[0-9]+ steps compared/ { steps = $1 } /^(region|random),/ { control += $NF }
       END { exit !(steps >= 1e8 && control > 0) }' "$log" ||
    fail "step checker on $triple: fewer than 10^8 steps, or a float control that never differs"
done
