#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The reader and the reading of the name against their models, 600000 inputs each (tests/fuzz/run)
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
bash tests/fuzz/run --runs 600000
