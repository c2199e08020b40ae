#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-format on every C++ file, shellcheck on every shell script, and
# what .editorconfig asks of every text file but the fuzz corpus.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
need clang-format:clang-format shellcheck:shellcheck git:git

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "clang-format: $(git ls-files '*.cpp' '*.h' | wc -l) C++ files formatted"

# A shell script: a .sh name, a first line that starts a shell (sh, bash,
# dash, ksh, by path or through env), or shellcheck's shell directive.
scripts=()
while IFS= read -r -d '' f; do
  first=$(head -c 200 "$f" | tr -d '\0')
  first=${first%%$'\n'*}
  if [[ $f == *.sh || $first =~ ^#!.*[/\ ](ba|da|k)?sh([[:space:]]|$) ]] ||
    grep -qE '^# shellcheck shell=' <<<"$(head -n 5 "$f" | tr -d '\0')"; then
    scripts+=("$f")
  fi
done < <(git ls-files -z ':!tests/fuzz/corpus')
shellcheck -x "${scripts[@]}"
echo "shellcheck: clean on ${#scripts[@]} scripts: ${scripts[*]}"

bad=''
while read -r f; do
  if [ -n "$(tail -c 1 "$f")" ]; then bad+="$f: no line end at the end"$'\n'; fi
  if grep -qP '[ \t]$|\t|\r' "$f"; then bad+="$f: a tab, a CR or a blank at a line end"$'\n'; fi
done < <(git ls-files ':!tests/fuzz/corpus')
[ -z "$bad" ] || fail "not as .editorconfig keeps the files:"$'\n'"$bad"
echo ".editorconfig: every file kept so"
