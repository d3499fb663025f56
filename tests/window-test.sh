#!/usr/bin/env bash
# Drives veldrift's window under a private Xvfb, as a person would with a keyboard.
#   window-test.sh MODE VELDRIFT RENDER XWIN NOTHREADS
# keys:        p, three letters, a screenshot compared pixel by pixel with the
#              expected screen, the cursor keys' two codes, resume, Esc: the banner
# printscreen: Print Screen writes veldrift-YYYYMMDD-HHMMSS.png here, and it is the
#              screen; names taken (a file, a FIFO) get -2, -3, ... and are left as
#              they are, and the window still answers
# fallback:    with DISPLAY naming no server, the headless backend reads stdin
# close:       closing the window (the window manager's way, and destroying it
#              outright) ends the run with the banner and status 0; SIGINT and
#              SIGTERM end it with 130 and 143 and no banner
# steer:       --paused --speed: the limit and the machine in the title, the
#              machine ringed in a grab but not in the Print Screen file, F11/F12,
#              Ctrl+F11 and the wheel along the ladder, --pause-at exact, and the
#              window kept at 320 x 200 or more
# watch:       --watch: a broken save keeps the run and says why, a good one restarts
# messagebox:  no terminal on standard output: the usage and the loader's message
#              in a message box too
# stopped:     with the X server stopped, SIGINT and SIGTERM still end the run at
#              once; a server that never answers at start-up is no display
# lost:        the X server ending, running or paused: one line and status 3
# threads:     with no thread to be had (NOTHREADS, preloaded), headless runs as
#              ever and a named display ends with a message and status 1
# explore:     Shift+F11 one step back, Alt+F11 and digits a step gone to, Shift+F12
#              restart, each shown as veldrift-render draws that step; Alt+F12 saves
#              the moment as a program file that loads to that step's screen, and
#              Ctrl+Shift+F12 the picture
# paint:       while paused, the mouse paints a pixel, a dragged trail and a
#              Shift-dragged block, picks a colour, places the machine, turns it and
#              sets its state: the window, the saved moment and a step back show
#              what a program file painting the same shows
# zoom:        Ctrl and the wheel zoom the view about the pointer, Ctrl and a left
#              drag move it, nearest-neighbour, each view the screen's part enlarged;
#              Ctrl+Shift+F11 shows the whole screen again
# Exits 77 (skipped) only when Xvfb or xdotool is not installed.
set -euo pipefail
mode=$1 veldrift=$2 render=$3 xwin=$4 nothreads=$5

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs it)"
    exit 77
  fi
done

# Under AddressSanitizer, the window system's libraries (D-Bus, and those SDL loads
# and unloads) leave allocations behind at exit that are not ours to free; leaks in
# veldrift's own code are caught by the headless tests, which share it.
# NOTHREADS comes before the runtime when preloaded, which is harmless here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"

work=$(mktemp -d /tmp/veldrift-window-test.XXXXXX)
xvfb=""
run=""
cleanup() {
  [ -n "$run" ] && kill "$run" 2>/dev/null || true
  [ -n "$xvfb" ] && { kill -CONT "$xvfb"; kill "$xvfb"; } 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$work/out" ] && { echo "--- veldrift's output:"; cat "$work/out"; }
  exit 1
}

# A private X server on a display number nobody else holds; sets $xvfb and DISPLAY.
startx() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.05
  done
  [ -s "$work/display" ] || fail "Xvfb did not report its display"
  export DISPLAY=":$(head -1 "$work/display")"
}
startx

# A machine trapped in state 5, whose 64 rules write back the colour read, on a
# picture that shows a flip, a transpose or a wrong palette entry: whatever the
# number of steps, the screen is the starting picture.
{
  echo "position 7 150 state 5 direction north"
  echo "block 0 0 319 199 1"
  echo "block 2 2 60 30 14"
  echo "block 5 120 40 190 40"
  echo "block 250 10 300 60 200"
  echo "block 100 150 310 160 100"
  echo "line 0 0 319 60 4"
  echo "line 160 40 170 199 63"
  echo "line 200 199 300 100 20"
  echo "pixel 319 199 15 pixel 318 0 9 pixel 0 199 12"
  echo "table"
  for c in $(seq 0 63); do echo "5 $c 5 $c 0"; done
  echo "endtable end"
} >"$work/trapped.tm"
"$render" --raw "$work/expected.raw" "$work/trapped.tm" || fail "veldrift-render failed"

cd "$work"

# Starts veldrift on the trapped machine and sets $run and $win.
start() {  # [OPTION...] (before the file)
  "$veldrift" "$@" "${file:-$work/trapped.tm}" >"$work/out" 2>"$work/err" &
  run=$!
  win=""
  for _ in $(seq 200); do
    win=$(xdotool search --onlyvisible --pid "$run" 2>/dev/null | head -1) && [ -n "$win" ] && break
    kill -0 "$run" 2>/dev/null || fail "veldrift ended before its window appeared"
    sleep 0.05
  done
  [ -n "$win" ] || fail "no window appeared"
  timeout 10 xdotool windowfocus --sync "$win" || fail "the window never took the keyboard focus"
}

title() { xdotool getwindowname "$win"; }
# A count as the title writes it: 12345 as 12,345.
g() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }

# Waits until the title matches the pattern; sets $t to it and $s to its step count.
waittitle() {
  t=""
  for _ in $(seq 200); do
    t=$(title)
    if [[ $t =~ $1 ]]; then
      [[ $t =~ ([0-9,]+)\ steps? ]] && s=${BASH_REMATCH[1]//,/}
      return 0
    fi
    sleep 0.025
  done
  fail "the title never matched '$1'; it is '$t'"
}

# Waits for veldrift to end; checks status 0 and the closing banner, whose step
# count it leaves in $n.
finish() {
  local rc=0
  wait "$run" || rc=$?
  run=""
  [ "$rc" -eq 0 ] || fail "exit status $rc"
  [ "$(sed -n 1p out)" = "VELDRIFT  version 1.0    by the VELDRIFT developers" ] || fail "no banner"
  [[ "$(sed -n 2p out)" =~ ^[0-9]+\ steps?$ ]] || fail "no step count in the banner"
  [ "$(wc -l <out)" -eq 2 ] || fail "more than the banner was printed"
  n=$(sed -n 2p out | cut -d' ' -f1)
}

# Waits up to $1 seconds for veldrift to end; its status in $rc.
endswithin() {
  for _ in $(seq $(($1 * 20))); do
    kill -0 "$run" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$run" 2>/dev/null && fail "still running $1 s later"
  rc=0
  wait "$run" || rc=$?
  run=""
}

case $mode in
keys)
  start
  waittitle '^trapped\.tm - VELDRIFT - running - [0-9,]+ steps?( - [0-9.,]+ M? ?steps/s)?$'
  xdotool key p
  waittitle ' - paused - '
  p=$s
  xdotool key a b c
  waittitle " - paused - $(g $((p + 3))) steps - x [0-9]+ y [0-9]+ north state 5 colour [0-9]+\$"
  [[ $t =~ x\ ([0-9]+)\ y\ ([0-9]+) ]] && mx=${BASH_REMATCH[1]} my=${BASH_REMATCH[2]}
  "$xwin" shot "$win" expected.raw "$mx" "$my" || fail "the window does not show the screen and the machine's mark"
  # Keys the window keeps for itself: full screen and Print Screen make no step.
  xdotool key alt+Return alt+Return Print
  waittitle " - paused - $(g $((p + 3))) steps - .* - saved "
  # Resized, the screen keeps its shape: the largest whole scale, centred on black.
  xdotool windowmove --sync "$win" 0 0 windowsize --sync "$win" 1000 700
  for try in $(seq 40); do
    "$xwin" shot "$win" expected.raw "$mx" "$my" >"$work/shot" && break
    [ "$try" -lt 40 ] || fail "the resized window does not show the screen: $(cat "$work/shot")"
    sleep 0.05
  done
  xdotool key Up  # 0 and 72: two steps
  waittitle " - paused - $(g $((p + 5))) steps( |$)"
  xdotool key ctrl+c  # paused, Ctrl-C is the ordinary code 3: one step
  waittitle " - paused - $(g $((p + 6))) steps( |$)"
  xdotool key shift+p
  waittitle ' - running - '
  xdotool key Down  # 0, ignored while running, then 80, "P": pauses
  waittitle ' - paused - '
  xdotool key Escape  # ends the pause
  waittitle ' - running - '
  xdotool key Escape
  finish
  [ "$n" -gt "$s" ] || fail "the banner counts $n steps, no more than the $s at the last pause"
  ;;
printscreen)
  start
  waittitle ' - running - '
  xdotool key Print
  waittitle 'saved .*veldrift-[0-9]{8}-[0-9]{6}\.png$'
  shots=(veldrift-*.png)
  [ ${#shots[@]} -eq 1 ] && [ -f "${shots[0]}" ] || fail "expected one screenshot, found: ${shots[*]}"
  [[ $t == *"saved $work/${shots[0]}" ]] || fail "the title '$t' does not say where ${shots[0]} went"
  "$xwin" png "${shots[0]}" expected.raw || fail "the screenshot is not the screen"
  rm "${shots[0]}"
  # The names of the next seconds are taken, by a file and by a FIFO (opening one
  # would wait for a reader for ever): two presses, within a second or not, give two
  # new files and leave the others as they were.
  now=$(date +%s)
  for s in $(seq "$now" $((now + 9))); do
    stem=veldrift-$(date -d "@$s" +%Y%m%d-%H%M%S)
    if [ $((s % 2)) -eq 0 ]; then
      echo kept >"$stem.png"
      mkfifo "$stem-2.png"
    else
      mkfifo "$stem.png"
      echo kept >"$stem-2.png"
    fi
  done
  xdotool key Print
  waittitle 'saved .*-3\.png$'
  first=$t
  xdotool key Print
  for _ in $(seq 200); do
    t=$(title)
    [[ $t =~ saved\ .*-[34]\.png$ && $t != "$first" ]] && break
    sleep 0.025
  done
  [[ $t =~ saved\ .*-[34]\.png$ && $t != "$first" ]] || fail "the second press was not saved: '$t'"
  shots=(veldrift-*-[34].png)
  [ ${#shots[@]} -eq 2 ] || fail "expected two new screenshots, found: ${shots[*]}"
  for f in "${shots[@]}"; do
    "$xwin" png "$f" expected.raw || fail "$f is not the screen"
  done
  for f in veldrift-*.png; do
    case $f in *-3.png | *-4.png) continue ;; esac
    [ -p "$f" ] || [ "$(cat "$f")" = kept ] || fail "$f was overwritten"
  done
  leftover=$(find . -name '.veldrift*')
  [ -z "$leftover" ] || fail "temporary files left: $leftover"
  xdotool key Escape
  finish
  ;;
fallback)
  # A display that cannot be reached is no display: keys come from standard input.
  printf 'pxyzp\033' | DISPLAY=:99999 "$veldrift" "$work/trapped.tm" >out 2>"$work/err" &
  run=$!
  finish
  [ "$n" -eq 3 ] || fail "headless fallback made $n steps, not 3"
  ;;
close)
  start
  waittitle ' - running - '
  "$xwin" close "$win"
  finish
  start
  waittitle ' - running - '
  xdotool windowclose "$win"
  finish
  # A stop signal, running or paused, still ends the run in text mode, no banner;
  # so does Ctrl-C while running, a break as under DOS.
  for sig in INT TERM ctrl+c; do
    start
    waittitle ' - running - '
    if [ $sig = TERM ]; then
      xdotool key p
      waittitle ' - paused - '
    fi
    if [ $sig = ctrl+c ]; then
      xdotool key ctrl+c
      sig=INT
    else
      kill -$sig "$run"
    fi
    rc=0
    wait "$run" || rc=$?
    run=""
    want=$((128 + $(kill -l $sig)))
    [ "$rc" -eq "$want" ] || fail "SIG$sig: exit status $rc, not $want"
    [ ! -s out ] || fail "SIG$sig: something was printed"
  done
  ;;
steer)
  start --paused --speed 1000
  waittitle '^trapped\.tm - VELDRIFT - paused - 0 steps - limit 1,000 steps/s - x 7 y 150 north state 5 colour 40$'
  "$xwin" shot "$win" expected.raw 7 150 || fail "no mark on the machine in the grab"
  xdotool key Print
  waittitle ' - saved '
  shots=(veldrift-*.png)
  "$xwin" png "${shots[0]}" expected.raw || fail "the Print Screen file is not the true screen"
  xdotool key F12
  waittitle ' - limit 2,000 steps/s - '
  xdotool key ctrl+F11 F11 F11
  waittitle ' - limit 200 steps/s - '
  xdotool click 5 click 5  # the wheel down: slower
  waittitle ' - limit 50 steps/s - '
  xdotool click 4  # up: faster
  waittitle ' - paused - 0 steps - limit 100 steps/s - '
  xdotool key p
  waittitle ' - running - [0-9,]+ steps? - limit 100 steps/s - x [0-9]+ y [0-9]+ north '
  # Never smaller than the screen, with or without a window manager.
  xdotool windowsize --sync "$win" 100 60 || true
  for _ in $(seq 100); do
    geom=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
    w=${geom%x*} h=${geom#*x}
    [ "$w" -ge 320 ] && [ "$h" -ge 200 ] && break
    sleep 0.02
  done
  [ "$w" -ge 320 ] && [ "$h" -ge 200 ] || fail "the window is $geom, smaller than the screen"
  xdotool key Escape
  finish
  # --pause-at: exactly that step; two Esc resume and end before the next step is due.
  start --speed 2 --pause-at 1
  waittitle ' - paused - 1 step - limit 2 steps/s - '
  xdotool key Escape Escape
  finish
  [ "$n" -eq 1 ] || fail "--pause-at 1 ended with $n steps"
  ;;
explore)
  file=$work/ant.tm
  printf 'position 160 100 table 0 0 0 1 1 0 1 0 0 3 endtable end\n' >"$file"
  # The window shows step $1 as the renderer draws it, the machine ringed.
  showsstep() {
    "$render" --steps "$1" --raw "step$1.raw" "$file" || fail "veldrift-render failed"
    [[ $t =~ x\ ([0-9]+)\ y\ ([0-9]+) ]] || fail "no place in the title '$t'"
    "$xwin" shot "$win" "step$1.raw" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" || fail "the window is not step $1"
  }
  start --paused
  waittitle '^ant\.tm - VELDRIFT - paused - 0 steps - '
  xdotool key x y z
  waittitle ' - paused - 3 steps - '
  xdotool key shift+F11
  waittitle ' - paused - 2 steps - x '
  showsstep 2
  xdotool key alt+F11 1 2 3 4 6 BackSpace 5
  waittitle ' - paused - 2 steps - .* - go to step: 12345_$'
  xdotool key Return
  waittitle ' - paused - 12,345 steps - x '
  showsstep 12345
  xdotool key shift+F11
  waittitle ' - paused - 12,344 steps - x '
  showsstep 12344
  xdotool key alt+F12
  waittitle ' - saved as ant-12344\.tm$'
  "$render" --raw saved.raw ant-12344.tm || fail "the saved moment does not render"
  cmp -s saved.raw step12344.raw || fail "the saved moment is not step 12344"
  xdotool key shift+F12
  waittitle ' - paused - 0 steps - x 160 y 100 north '
  xdotool key ctrl+shift+F12
  waittitle ' - saved '
  "$render" --raw step0.raw "$file"
  shots=(veldrift-*.png)
  "$xwin" png "${shots[0]}" step0.raw || fail "the picture saved is not the screen"
  xdotool key Escape Escape
  finish
  ;;
paint)
  file=$work/ant.tm
  table='table 0 0 0 1 1 0 1 0 0 3 endtable'
  printf 'position 160 100 %s block 0 0 9 9 4 end\n' "$table" >"$file"
  start --paused
  waittitle '^ant\.tm - VELDRIFT - paused - 0 steps - '
  # The window is at a whole scale, the screen centred: a pixel's middle in it.
  geom=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
  ww=${geom%x*} wh=${geom#*x}
  k=$((ww / 320 < wh / 200 ? ww / 320 : wh / 200))
  ox=$(((ww - 320 * k) / 2)) oy=$(((wh - 200 * k) / 2))
  at() { xdotool mousemove --window "$win" $((ox + $1 * k + k / 2)) $((oy + $2 * k + k / 2)); }
  at 50 60; xdotool click 1
  at 70 60; xdotool mousedown 1; at 80 60; at 80 65; xdotool mouseup 1
  at 5 5; xdotool click 3  # the colour of the block: 4
  waittitle ' - paint colour 4$'
  xdotool keydown shift; at 100 100; xdotool mousedown 1; at 110 105; xdotool mouseup 1; xdotool keyup shift
  at 200 150; xdotool click 2
  waittitle ' - x 200 y 150 north state 0 '
  xdotool click 2  # on the machine: a right turn
  waittitle ' - x 200 y 150 east state 0 '
  xdotool keydown shift click 2 keyup shift
  waittitle ' - x 200 y 150 east state 1 '
  printf 'position 200 150 state 1 direction east %s block 0 0 9 9 4 pixel 50 60 1\n' "$table" >painted.tm
  printf 'block 70 60 80 60 1 block 80 60 80 65 1 block 100 100 110 105 4 end\n' >>painted.tm
  "$render" --raw painted.raw painted.tm || fail "veldrift-render failed"
  "$xwin" shot "$win" painted.raw 200 150 || fail "the window does not show what was painted"
  xdotool key alt+F12
  waittitle ' - saved as ant-0\.tm$'
  "$render" --raw saved.raw ant-0.tm && cmp -s saved.raw painted.raw || fail "the saved moment is not what was painted"
  [ "$("$render" --state ant-0.tm)" = "x=200 y=150 dir=1 state=1 steps=0" ] || fail "the saved machine is not where it was put"
  # The change is the run from then: a step, and back to it.
  xdotool key x
  waittitle ' - paused - 1 step - '
  xdotool key shift+F11
  waittitle ' - paused - 0 steps - x 200 y 150 east state 1 '
  "$xwin" shot "$win" painted.raw 200 150 || fail "a step back is not what was painted"
  # Running, the mouse paints nothing.
  xdotool key p
  waittitle ' - running - '
  xdotool key Escape
  finish
  ;;
zoom)
  start
  waittitle '^trapped\.tm - VELDRIFT - running - '
  geom=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
  ww=${geom%x*} wh=${geom#*x}
  k=$((ww / 320 < wh / 200 ? ww / 320 : wh / 200))
  ox=$(((ww - 320 * k) / 2)) oy=$(((wh - 200 * k) / 2))
  at() { xdotool mousemove --window "$win" $((ox + $1 * k + k / 2)) $((oy + $2 * k + k / 2)); }
  # The view from (X, Y) at zoom Z, as a 320 x 200 screen.
  view() {  # Z X Y FILE
    python3 - "$@" <<'PY'
import sys
z, x0, y0 = map(int, sys.argv[1:4])
src = open("expected.raw", "rb").read()
out = bytearray(64000)
for y in range(200):
    for x in range(320):
        out[y * 320 + x] = src[(y0 + y // z) * 320 + x0 + x // z]
open(sys.argv[4], "wb").write(out)
PY
  }
  shows() {  # Z X Y: the window shows that view, sooner or later
    view "$@" view.raw
    for _ in $(seq 40); do "$xwin" shot "$win" view.raw >/dev/null 2>&1 && return 0; sleep 0.05; done
    "$xwin" shot "$win" view.raw || fail "the window does not show zoom $1 from ($2, $3)"
  }
  at 100 50
  xdotool keydown ctrl click 4 keyup ctrl
  shows 2 50 25
  xdotool keydown ctrl click 4 keyup ctrl
  shows 4 75 38
  xdotool keydown ctrl mousedown 1; at 60 30; xdotool mouseup 1 keyup ctrl  # dragged by (-40, -20) of the view
  shows 4 85 43
  xdotool keydown ctrl click 5 keyup ctrl  # out again, about the pointer at (60, 30) of the view
  shows 2 70 35
  xdotool key ctrl+shift+F11
  shows 1 0 0
  # The plain wheel is still the speed.
  xdotool click 5
  waittitle ' - limit 10,000,000 steps/s'
  xdotool key Escape
  finish
  ;;
watch)
  file=$work/watched.tm
  cp trapped.tm "$file"
  start --watch --paused
  waittitle ' - paused - 0 steps - x 7 y 150 '
  xdotool key x
  waittitle ' - paused - 1 step - '
  printf 'bogus\n' >"$file"
  waittitle ' - paused - 1 step - .* - not loaded: watched.tm:1:1: bad command: bogus$'
  sed 's/position 7 150/position 9 150/' trapped.tm >new.tm
  mv new.tm "$file"
  waittitle ' - paused - 0 steps - x 9 y 150 north state 5 colour [0-9]+$'
  xdotool key p
  waittitle ' - running - '
  xdotool key Escape
  finish
  ;;
messagebox)
  # Standard output a file, as when started from a desktop's menu.
  boxed() {  # expected status, then veldrift's arguments
    local want=$1 rc=0 box="" sawbox=""
    shift
    "$veldrift" "$@" >"$work/out" 2>"$work/err" &
    run=$!
    # Closed as a window manager would; the run's own window, which has the same
    # name while the file loads, may be found first, so until veldrift ends.
    for _ in $(seq 200); do
      box=$("$xwin" find VELDRIFT) && "$xwin" close "$box" && sawbox=1
      kill -0 "$run" 2>/dev/null || break
      sleep 0.05
    done
    [ -n "${sawbox:-}" ] || fail "veldrift $*: no message box"
    wait "$run" || rc=$?
    run=""
    [ "$rc" -eq "$want" ] || fail "veldrift $*: exit status $rc, not $want"
  }
  boxed 2
  grep -q "Usage:" out || fail "the usage text did not reach standard output"
  printf 'bogus\n' >bad.tm
  boxed 1 bad.tm
  grep -qx "bad command: bogus" out || fail "the loader's message did not reach standard output"
  grep -qx "bad.tm:1:1: here" err || fail "the loader's place did not reach standard error"
  ;;
stopped)
  # Whatever the display thread waits for, the run thread answers a stop at once.
  for sig in INT TERM; do
    start
    waittitle ' - running - '
    kill -STOP "$xvfb"
    sleep 0.2
    kill -$sig "$run"
    endswithin 2
    kill -CONT "$xvfb"
    want=$((128 + $(kill -l $sig)))
    [ "$rc" -eq "$want" ] || fail "SIG$sig with the server stopped: exit status $rc, not $want"
  done
  # A stopped server still accepts connections, and never answers: after a few
  # seconds veldrift goes on without it, and a stop while it waits ends it at once.
  kill -STOP "$xvfb"
  printf 'pxyzp\033' | "$veldrift" "$work/trapped.tm" >out 2>"$work/err" &
  run=$!
  endswithin 10
  [ "$rc" -eq 0 ] || fail "with a display that never answers: exit status $rc"
  [ "$(sed -n 2p out)" = "3 steps" ] || fail "with a display that never answers, not headless: $(cat out)"
  "$veldrift" "$work/trapped.tm" </dev/null >out 2>"$work/err" &
  run=$!
  sleep 0.5
  kill -TERM "$run"
  endswithin 2
  [ "$rc" -eq 143 ] || fail "SIGTERM while the display does not answer: exit status $rc, not 143"
  kill -CONT "$xvfb"
  ;;
lost)
  for state in running paused; do
    start
    waittitle ' - running - '
    if [ $state = paused ]; then
      xdotool key p
      waittitle ' - paused - '
    fi
    kill -KILL "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
    endswithin 5
    [ "$rc" -eq 3 ] || fail "display lost while $state: exit status $rc, not 3; $(cat "$work/err")"
    [ "$(cat "$work/err")" = "veldrift: the display was lost" ] || fail "display lost while $state: $(cat "$work/err")"
    [ ! -s out ] || fail "display lost while $state: something was printed"
    startx
  done
  ;;
threads)
  # No window is looked for where none is named, so headless needs no thread.
  printf 'pxyzp\033' | env -u DISPLAY -u WAYLAND_DISPLAY LD_PRELOAD="$nothreads" \
    "$veldrift" "$work/trapped.tm" >out 2>"$work/err" &
  run=$!
  finish
  [ "$n" -eq 3 ] || fail "headless without threads made $n steps, not 3"
  LD_PRELOAD="$nothreads" "$veldrift" "$work/trapped.tm" </dev/null >out 2>"$work/err" &
  run=$!
  endswithin 5
  [ "$rc" -eq 1 ] || fail "a window without a thread: exit status $rc, not 1"
  [ ! -s out ] || fail "a window without a thread: something was printed on standard output"
  [[ "$(cat "$work/err")" =~ ^veldrift:\ .*thread.*$ ]] || fail "a window without a thread: '$(cat "$work/err")'"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "a window without a thread: more than one line: $(cat "$work/err")"
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac
echo "PASS: $mode"
