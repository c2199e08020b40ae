#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A stranger's rebuild of CI's release in a second fresh root (packaging/rebuild): every file the same bytes
#
# The release is the release leg's (ci_release makes it, if that leg has
# not), made with a Maintainer of CI's own: BUILDINFO's environment must
# bring it back too.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
ci_release
bash packaging/rebuild "$release"
