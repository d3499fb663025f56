#!/usr/bin/env bash
# The core, the engine and headless veldrift build with the compiler and CMake
# alone: configured with every optional part off, in a folder of its own, the
# program builds and runs a program file with keys on standard input.
#   minimal.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
off=()
for f in WINDOW TERMINAL IMAGES RENDER RULE TESTS BENCH MANPAGES; do off+=("-DVELDRIFT_$f=OFF"); done
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release "${off[@]}" >"$work/configure.log"
# The summary says what was left out.
grep -q -- "- the window host:" "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j 2 >"$work/build.log" || { tail -30 "$work/build.log"; exit 1; }
# Nothing but the three layers and the headless host was built.
built=$(cd "$work/build" && ls ./*.a | sort | tr '\n' ' ')
[ "$built" = "./libhost_headless.a ./libveldrift_core.a ./libveldrift_engine.a ./libveldrift_run.a " ] ||
  { echo "built: $built"; exit 1; }
out=$(printf 'pxyzp\033' | env -u DISPLAY -u WAYLAND_DISPLAY "$work/build/veldrift" "$src/examples/langton.tm")
expected=$'VELDRIFT  version 1.0    by the VELDRIFT developers\n3 steps'
[ "$out" = "$expected" ] || { echo "got: $out"; exit 1; }
