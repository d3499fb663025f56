#!/usr/bin/env bash
# The manual pages: each renders without a warning, says the texts the programs
# print as the programs print them, names every option veldrift-render,
# veldrift-rule and veldrift-sweep have, and its example program files load.
#   manpages.sh BUILD_DIR SOURCE_DIR VELDRIFT_RENDER PRINTTEXTS [VELDRIFT_RULE]
set -euo pipefail
build=$1 src=$2 render=$3 texts=$4 rule=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

pages=("$build"/man/veldrift.1.gz "$build"/man/veldrift-render.1.gz "$build"/man/veldrift.5.gz)
[ -z "$rule" ] || pages+=("$build"/man/veldrift-rule.1.gz)
sweep=
[ ! -x "$build/veldrift-sweep" ] || { sweep=$build/veldrift-sweep; pages+=("$build"/man/veldrift-sweep.1.gz); }
for page in "${pages[@]}"; do
  [ -f "$page" ] || { fail "$page was not built"; continue; }
  for locale in C C.UTF-8; do
    warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page") ($locale): $warnings"
  done
done

# Plain text, one paragraph a line, blanks at the ends of lines dropped.
text() { LC_ALL=C MANWIDTH=1000 man -l "$1" 2>/dev/null | col -bx | sed 's/^ *//; s/ *$//'; }
text "$build/man/veldrift.1.gz" >"$work/veldrift.1.txt"
text "$build/man/veldrift-render.1.gz" >"$work/veldrift-render.1.txt"
text "$build/man/veldrift.5.gz" >"$work/veldrift.5.txt"

# A fixed text of the programs, printed by printtexts from texts.h, as a pattern
# for one line of a page: every %s stands for one word.
pattern() { sed 's/ *$//; s/^ *//; s/[][\.*^$(){}+?|/]/\\&/g; s/%s/[^ ]+/g' <<<"$1"; }
shows() { grep -qxE -- "$(pattern "$2")" "$work/$1.txt"; }  # PAGE TEXT
expect() {  # PAGE TEXT-NAME
  local t
  t=$("$texts" "$2") || { fail "no text $2 in texts.h"; return; }
  [ -n "${t// /}" ] || { fail "the text $2 is empty"; return; }
  shows "$1" "$t" || fail "$1 does not show the text $2: $t"
}
# The usage text, line by line; its blank lines say nothing.
usage=$("$texts" usagetext) || fail "no usage text in texts.h"
[ -n "${usage//[[:space:]]/}" ] || fail "the usage text is empty"
while IFS= read -r line; do
  [ -z "${line// /}" ] || shows veldrift.1 "$line" || fail "veldrift.1 does not show the usage line: $line"
done <<<"$usage"
for name in bannerline1 missingfile; do
  expect veldrift.1 "$name"
done
for name in badcommand1 badcommand2 baddirection1 baddirection2 badtable1 badtable2; do
  expect veldrift.5 "$name"
done
expect veldrift-render.1 heretext

for opt in $("$render" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
  grep -qE -- "(^|[ ,])$opt( |,|$)" "$work/veldrift-render.1.txt" || fail "veldrift-render(1) does not document $opt"
done

expect veldrift.1 heretext
for opt in $("$build/veldrift" --help | grep -oE -- '(^|[ ,])--[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
  grep -qE -- "(^|[ ,|])$opt( |,|=|$)" "$work/veldrift.1.txt" || fail "veldrift(1) does not document $opt"
done
if [ -n "$rule" ]; then
  text "$build/man/veldrift-rule.1.gz" >"$work/veldrift-rule.1.txt"
  for sub in "" ant turmite describe golly; do
    for opt in $("$rule" $sub --help | sed -n '/^Options:/,/^$/p' | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
      grep -qE -- "(^|[ ,])$opt( |,|$)" "$work/veldrift-rule.1.txt" || fail "veldrift-rule(1) does not document $opt of ${sub:-the program}"
    done
  done
  # The forms its examples show are read as they stand.
  while IFS= read -r cmd; do
    out=$(cd "$work" && eval "\"$rule\"${cmd#veldrift-rule}" 2>&1 >/dev/null) || fail "veldrift-rule(1) example fails: $cmd: $out"
  done < <(sed -n 's/^\(veldrift-rule \(ant\|turmite\) [^\\&]*\)$/\1/p' "$src/man/veldrift-rule.1.scd")
fi

if [ -n "$sweep" ]; then
  text "$build/man/veldrift-sweep.1.gz" >"$work/veldrift-sweep.1.txt"
  for opt in $("$sweep" --help | sed -n '/^Options:/,/^$/p' | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    grep -qE -- "(^|[ ,])$opt( |,|$)" "$work/veldrift-sweep.1.txt" || fail "veldrift-sweep(1) does not document $opt"
  done
fi

# The program files that veldrift(5) shows (in its SYNOPSIS and EXAMPLE) load.
n=0
awk -v dir="$work" '
  /^# / { section = $0 }
  /^```/ { inblock = !inblock; if (inblock) n++; next }
  inblock && (section == "# SYNOPSIS" || section == "# EXAMPLE") { print > (dir "/example" n ".tm") }
' "$src/man/veldrift.5.scd"
for tm in "$work"/example*.tm; do
  [ -f "$tm" ] || { fail "veldrift(5) shows no example program file"; break; }
  n=$((n + 1))
  out=$("$render" --steps 1000 --state "$tm" 2>&1 >/dev/null) || fail "an example of veldrift(5) does not load: $out"
done
[ "$n" -ge 2 ] || fail "veldrift(5) shows $n example program files, not 2"

[ "$fails" = 0 ]
