#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The form checker, which builds main.cpp's own reader, on a sample of its
# strings: natively, against glibc's atof, and under Wine, against the
# Windows runtime's.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
bash bench/forms --sample 50
wine_prefix
bash bench/forms --windows --sample 50
