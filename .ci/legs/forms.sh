#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The form checker, sampled: the program's own reader against atof, glibc's natively and the Windows runtime's under Wine
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
ci_leg
bash tests/forms/run --sample 50
wine_prefix
bash tests/forms/run --windows --sample 50
