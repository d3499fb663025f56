#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses what landed there as a user
# would: the programs on an installed example, the desktop entry with its file
# type and icon, and the bash completion.
#   installed.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

share=$prefix/share
# All that the README's install section lists (this build has every part).
for f in bin/veldrift bin/veldrift-render bin/veldrift-rule bin/veldrift-sweep; do
  [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for f in man/man1/veldrift.1.gz man/man1/veldrift-render.1.gz man/man1/veldrift-rule.1.gz \
         man/man1/veldrift-sweep.1.gz man/man5/veldrift.5.gz bash-completion/completions/veldrift-rule \
         veldrift/examples/langton.tm applications/veldrift.desktop \
         mime/packages/veldrift.xml bash-completion/completions/veldrift-render; do
  [ -f "$share/$f" ] || fail "share/$f is not installed"
done

# The installed programs, on the installed example, with no display: headless.
examples=$share/veldrift/examples
out=$(printf 'p.p\033' | env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$prefix/bin/veldrift" "$examples/langton.tm") \
  && rc=0 || rc=$?
[ "$rc" = 0 ] || fail "veldrift exited with $rc"
[ "$out" = $'VELDRIFT  version 1.0    by the VELDRIFT developers\n1 step' ] || fail "veldrift printed: $out"
out=$(timeout 20 "$prefix/bin/veldrift-render" --steps 11000 --state "$examples/langton.tm") || fail "veldrift-render failed"
[ "$out" = "x=126 y=114 dir=2 state=0 steps=11000" ] || fail "veldrift-render --state printed: $out"
for tm in "$examples"/*.tm; do
  timeout 20 "$prefix/bin/veldrift-render" --state "$tm" >/dev/null || fail "installed example $(basename "$tm") does not load"
done

# The desktop entry opens program files with the window program; their type is
# registered, and the icon it names is there, square, at the size its folder says.
desktop=$share/applications/veldrift.desktop
desktop-file-validate "$desktop" || fail "veldrift.desktop does not validate"
grep -qx 'Exec=veldrift %f' "$desktop" || fail "veldrift.desktop: no 'Exec=veldrift %f'"
grep -qx 'Terminal=false' "$desktop" || fail "veldrift.desktop: no 'Terminal=false'"
type=$(sed -n 's/^MimeType=\([^;]*\);.*/\1/p' "$desktop")
update-mime-database "$share/mime" >/dev/null 2>&1 || fail "update-mime-database rejects veldrift.xml"
grep -qx "[0-9]*:$type:\*\.tm" "$share/mime/globs2" || fail "type '$type' is not registered for *.tm"
icon=$(grep -x 'Icon=.*' "$desktop" | cut -d= -f2)
pngs=("$share"/icons/hicolor/*/apps/"$icon".png)
[ -f "${pngs[0]}" ] || fail "no icon $icon.png in the hicolor theme"
for png in "${pngs[@]}"; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  n=${size%x*}
  file "$png" | grep -q "PNG image data, $n x $n," || fail "$png is not a $size PNG: $(file -b "$png")"
done

# Bash completion: options, with every option the program knows among them, and
# files after an option that takes one.
complete1() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _veldrift_render; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$share/bash-completion/completions/veldrift-render" "$@"
}
words=$(complete1 veldrift-render -)
for opt in $("$prefix/bin/veldrift-render" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
  grep -qx -- "$opt" <<<"$words" || fail "completion does not offer $opt"
done
[ "$(complete1 veldrift-render --st | sort | tr '\n' ' ')" = "--state --steps " ] || fail "completion of --st: $(complete1 veldrift-render --st)"
[ "$(complete1 veldrift-render --png "$examples/lang")" = "$examples/langton.tm" ] || fail "no file completion after --png"
[ "$(complete1 veldrift-render --steps 5 "$examples/rl")" = "$examples/rllr.tm" ] || fail "no program file completion"
[ -z "$(complete1 veldrift-render --steps '')" ] || fail "completion offers words for a number"

# veldrift-rule, when the build has it: installed with its page and completion, and
# the installed program reads an installed example back as the ant it is.
if [ -x "$build/veldrift-rule" ]; then
  rule=$prefix/bin/veldrift-rule
  [ -x "$rule" ] || fail "bin/veldrift-rule is not installed as a program"
  for f in man/man1/veldrift-rule.1.gz bash-completion/completions/veldrift-rule; do
    [ -f "$share/$f" ] || fail "share/$f is not installed"
  done
  "$rule" describe "$examples/llrr.tm" | grep -qx 'ant: LLRR' || fail "veldrift-rule describe llrr.tm: $("$rule" describe "$examples/llrr.tm" 2>&1)"
  "$rule" ant RL --colors 0,1 -o "$prefix/ant.tm" || fail "veldrift-rule ant RL failed"
  out=$("$prefix/bin/veldrift-render" --steps 11000 --state "$prefix/ant.tm") || fail "veldrift-rule ant RL does not run"
  [ "$out" = "x=126 y=114 dir=2 state=0 steps=11000" ] || fail "veldrift-rule ant RL ran to: $out"
  rcomplete() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _veldrift_rule; printf "%s\n" "${COMPREPLY[@]}"' \
      _ "$share/bash-completion/completions/veldrift-rule" "$@"
  }
  [ "$(rcomplete veldrift-rule '' | grep -v '^-' | sort | tr '\n' ' ')" = "ant describe golly turmite " ] ||
    fail "completion of the subcommands: $(rcomplete veldrift-rule '')"
  for sub in ant turmite describe golly; do
    words=$(rcomplete veldrift-rule "$sub" -)
    for opt in $("$rule" "$sub" --help | sed -n '/^Options:/,$p' | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
      grep -qx -- "$opt" <<<"$words" || fail "completion of veldrift-rule $sub does not offer $opt"
    done
  done
  [ "$(rcomplete veldrift-rule describe "$examples/lla")" = "" ] || fail "completion offers a missing file"
  [ "$(rcomplete veldrift-rule describe "$examples/fib")" = "$examples/fibonacci.tm" ] || fail "no program file completion after describe"
  [ "$(rcomplete veldrift-rule ant --picture "$examples/lang")" = "$examples/langton.tm" ] || fail "no program file completion after --picture"
fi

# veldrift-sweep, when the build has it: installed with its page, completion and the
# Slurm script, and the installed program finds Langton's highway.
if [ -x "$build/veldrift-sweep" ]; then
  sweep=$prefix/bin/veldrift-sweep
  [ -x "$sweep" ] || fail "bin/veldrift-sweep is not installed as a program"
  for f in man/man1/veldrift-sweep.1.gz bash-completion/completions/veldrift-sweep veldrift/sweep.sbatch; do
    [ -f "$share/$f" ] || fail "share/$f is not installed"
  done
  out=$(echo RL | "$sweep" --steps 16000) || fail "veldrift-sweep does not run: $out"
  grep -q '"highway":{"start":9977,"period":104,' <<<"$out" || fail "veldrift-sweep on RL: $out"
  scomplete() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _veldrift_sweep; printf "%s\n" "${COMPREPLY[@]}"' \
      _ "$share/bash-completion/completions/veldrift-sweep" "$@"
  }
  words=$(scomplete veldrift-sweep -)
  for opt in $("$sweep" --help | sed -n '/^Options:/,$p' | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    grep -qx -- "$opt" <<<"$words" || fail "completion of veldrift-sweep does not offer $opt"
  done
  [ "$(scomplete veldrift-sweep --keep high)" = "highway" ] || fail "completion of a filter: $(scomplete veldrift-sweep --keep high)"
  [ "$(scomplete veldrift-sweep --picture "$examples/lang")" = "$examples/langton.tm" ] || fail "no program file completion after --picture"
fi

[ "$fails" = 0 ]
