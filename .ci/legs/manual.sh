#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages, English and Hungarian: clean under groff and mandoc,
# with CHANGELOG's version and date, as the file names of a release in the
# documents must be; the Hungarian page as po4a makes it from atlag.1 and
# po/hu.po, every entry translated and none fuzzy; and both as HTML pages,
# opened in a real browser (Debian's chromium, headless), whose text must
# hold the prompt's letters as letters and every heading, and whose
# examples show their lines as the page writes them, with no empty line
# between them. Screenshots of both go to build-ci/logs/.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
ci_leg
need_build
need groff:groff-base mandoc:mandoc chromium:chromium
pages=(atlag.1 po/hu/atlag.1)
released=$(date -u -d "@$epoch" +%F)
for page in "${pages[@]}"; do
  warnings=$(groff -man -ww -z -Tutf8 -K utf8 "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff on $page: $warnings"
  mandoc -T lint -K utf-8 "$page" || fail "mandoc -T lint $page"
  grep -q "^\\.TH ATLAG 1 $released \"atlag $version\" \"" "$page" ||
    fail "$page's .TH line does not give CHANGELOG's version and date: atlag $version, $released"
done
echo "groff -ww and mandoc -T lint: clean on ${pages[*]}, each of atlag $version of $released"
stale=$(grep -noE 'atlag[-_][0-9]+\.[0-9]+\.[0-9]+' ./*.md docs/*.md | grep -vF -e "atlag_$version" -e "atlag-$version" || true)
[ -z "$stale" ] || fail "file names of another version than CHANGELOG's $version: $stale"
echo "the file names in the documents: of $version, as CHANGELOG gives it"

# po4a on a copy, so that a change of atlag.1 shows here as the entries it
# leaves fuzzy or untranslated, and a page not made again as a difference.
copy=$(scratch)
cp --parents atlag.1 po/po4a.cfg po/atlag.pot po/hu.po po/hu.add po/hu/atlag.1 "$copy"
stats=$(bash po/update "$copy" 2>&1 | tail -n 1)
echo "po/hu.po: $stats"
grep -Eq '^[0-9]+ translated messages\.$' <<<"$stats" || fail "po/hu.po, for atlag.1 as it is: $stats (bash po/update)"
cmp -s "$copy/po/hu/atlag.1" po/hu/atlag.1 || fail "po/hu/atlag.1 is not what po4a makes of atlag.1 and po/hu.po (bash po/update)"
echo "po/hu/atlag.1: as po4a makes it"

# The HTML pages, as a release carries them, in the browser.
html=$ATLAG_BUILDS/manual
cmake -S . -B "$html" >/dev/null
cmake --build "$html" --target html >/dev/null
browser=(chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync)
[ "$(id -u)" != 0 ] || browser+=(--no-sandbox)  # chromium will not start as root with its sandbox
layout='document.body.insertAdjacentHTML("beforeend", "<p id=\"examples\">" + Array.from(document.querySelectorAll("pre"),
  pre => pre.innerText.replace(/\n$/, "").split("\n").map(line => line.trim() ? "x" : "-").join("")).join(" ") + "</p>")'
for page in "${pages[@]}"; do
  file=$html/download/$([ "$page" = atlag.1 ] && echo atlag.html || echo atlag.hu.html)
  shot=$ATLAG_BUILDS/logs/$(basename "$file" .html).png
  lang=$([ "$page" = atlag.1 ] && echo en || echo hu)
  dom=$("${browser[@]}" --user-data-dir="$(scratch)" --dump-dom "file://$file" 2>/dev/null)
  grep -q "<html lang=\"$lang\">" <<<"$dom" || fail "$(basename "$file") is not a page of lang $lang"
  # shellcheck disable=SC2001 # every tag, which no expansion matches
  text=$(sed 's/<[^>]*>//g' <<<"$dom" | tr -s '[:space:]' ' ')
  headings=$(sed -n 's/^\.S[HS] //p' "$page" | tr -d '"')
  while read -r want; do
    grep -qF -- "$want" <<<"$text" || fail "$(basename "$file") in chromium does not show: $want"
  done < <(printf '%s\n' "Mi a fájl neve?:" "az eredmény" "$headings")
  # The examples' lines as the browser lays them out, a letter a line (x, or
  # - for an empty one), against the page's .EX blocks: mandoc puts a <br/>
  # into <pre> before a line that begins with a blank, which then shows
  # empty lines that the program never prints.
  probe=$(scratch)/$(basename "$file")
  { cat "$file" && echo "<script>$layout</script>"; } >"$probe"
  shown=$("${browser[@]}" --user-data-dir="$(scratch)" --dump-dom "file://$probe" 2>/dev/null |
    sed -n 's/.*<p id="examples">\([x -]*\)<\/p>.*/\1/p')
  written=$(awk '/^\.EE/ { printf "%s%s", sep, ex; sep = " "; on = 0 }
    on && !/^\.\\"/ { l = $0; gsub(/\\[ &]|[ \t]/, "", l); ex = ex (l == "" ? "-" : "x") }
    /^\.EX/ { on = 1; ex = "" }' "$page")
  [ "$shown" = "$written" ] ||
    fail "$(basename "$file") in chromium: its examples' lines (x a line, - an empty one) show as \"$shown\", $page writes \"$written\""
  "${browser[@]}" --user-data-dir="$(scratch)" --window-size=1000,1400 --screenshot="$shot" "file://$file" 2>/dev/null
  [ -s "$shot" ] || fail "chromium took no screenshot of $(basename "$file")"
  echo "$(basename "$file") in chromium: lang $lang; \"Mi a fájl neve?:\", \"az eredmény\" and its $(wc -l <<<"$headings") headings as letters; the examples' lines as written ($shown); $shot"
done
