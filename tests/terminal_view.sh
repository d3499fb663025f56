#!/usr/bin/env bash
# The terminal view driven as a user drives it: veldrift in a tmux pane of known
# size (no DISPLAY, so no window is chosen), keys sent with send-keys, the screen
# read back with capture-pane. After each way out the terminal must be as it was:
# normal screen, cursor shown, the same stty settings.
#
# usage: terminal_view.sh VELDRIFT_BINARY EXAMPLES_DIR
set -u
bin=$1
examples=$2
if ! command -v tmux >/dev/null; then
    echo "tmux is not installed: skipped"
    exit 77
fi

sock=veldrift-test-$$
work=$(mktemp -d)
tm() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
# A session that outlives the others, so the server never exits between cases (a
# new session started while the last one's server shuts down would be lost).
tm new-session -d -s keepalive sleep 600

# Runs in the pane: the program, then what it left behind. With --job, under job
# control as an interactive shell runs it: a stopped program hands the terminal
# back to the script, which says how it found it, waits for a line, then runs fg.
cat >"$work/run.sh" <<'SCRIPT'
cooked() {
    flags=$(stty -a | tr ' ;' '\n\n')
    grep -qx icanon <<<"$flags" && grep -qx echo <<<"$flags"
}
job=false
[ "$1" = --job ] && { job=true; shift; set -m; }
ulimit -c 0
before=$(stty -g)
"$@"
rc=$?
if $job; then
    echo "first=$rc"
    cooked && echo "stopped=cooked"
    read -r _
    fg
    rc=$?
fi
echo "rc=$rc"
[ "$(stty -g)" = "$before" ] && echo "stty=same" || echo "stty=changed"
cooked && echo "mode=cooked"
exec sleep 600
SCRIPT
printf 'bogus 1 2\nend\n' >"$work/bad.tm"

failures=0
fail() {
    echo "FAIL [$case]: $*"
    echo "--- screen of $case:"
    tm capture-pane -p -t "$case" | grep -av '^$'
    echo "---"
    failures=$((failures + 1))
}
screen() { tm capture-pane -p -t "$case"; }
# Waits up to 5 s for a line matching the pattern.
waitfor() {
    for _ in $(seq 100); do
        screen | grep -aqE "$1" && return 0
        sleep 0.05
    done
    return 1
}
flag() { tm display -p -t "$case" "#{$1}"; }
start() {  # case file [--job | SCRIPT]; options in $opts, the pane's width in $width
    case=$1
    local script=run.sh job=""
    [ "${3:-}" = --job ] && job=--job
    [ -n "${3:-}" ] && [ "$3" != --job ] && script=$3
    # A sanitizer's own SEGV report would stand in for the signal's exit status.
    tm new-session -d -s "$case" -c "$work" -x "${width:-100}" -y 40 env -u DISPLAY \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0" bash "$work/$script" $job "$bin" ${opts:-} "$2"
}
# The step count after running or paused, without its thousands commas.
steps() { screen | grep -aoE "$1 - [0-9,]+ steps?" | tr -d , | grep -oE '[0-9]+' | tail -1; }
# A count as the status line writes it: 12345 as 12,345.
g() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
restored() {  # the pane's terminal after the program ended
    [ "$(flag alternate_on)" = 0 ] || fail "still in the alternate screen"
    [ "$(flag cursor_flag)" = 1 ] || fail "cursor still hidden"
    screen | grep -aqx "stty=same" || fail "stty settings not restored"
    screen | grep -aqx "mode=cooked" || fail "icanon and echo not back on"
}
banner() { screen | grep -aq "VELDRIFT  version"; }
# The status line starts with the name, or with "..." and the name's end where it is
# too long for the line; compared as text, since a path can hold any character.
shows_name() {
    local line shown
    line=$(screen | grep -aE " - VELDRIFT - running - [0-9,]+ steps?( - |$)" | tail -1)
    shown=${line% - VELDRIFT - running*}
    [ "$shown" = "$1" ] && return 0
    [ "${shown:0:3}" = ... ] && [ ${#shown} -gt 3 ] && [ "${1: -$((${#shown} - 3))}" = "${shown:3}" ]
}
# shows_name, asked again for up to 5 s: a pane caught in the middle of a redraw
# holds part of the old line and part of the new.
waitname() {
    for _ in $(seq 100); do
        shows_name "$1" && return 0
        sleep 0.05
    done
    return 1
}

# Picture, status line, pausing, single steps, cursor keys, resize, Esc.
file=$examples/framed-ant.tm
start keys "$file"
status=" - VELDRIFT - (running|paused) - [0-9,]+ steps?( - |$)"  # the name may lose its start
if ! waitfor " - VELDRIFT - running - [0-9,]+ steps"; then
    fail "no status line"
elif ! waitname "$file"; then
    fail "the status line does not start with the name $file"
else
    [ "$(flag alternate_on)" = 1 ] || fail "not in the alternate screen"
    [ "$(flag cursor_flag)" = 0 ] || fail "cursor shown while running"
    row=$(screen | grep -anE "$status" | cut -d: -f1)
    drawn=$(screen | head -n $((row - 1)) | grep -acv '^ *$')
    [ "$drawn" -ge 25 ] || fail "only $drawn picture rows above the status line (row $row)"

    tm send-keys -t keys p
    waitfor "paused - [0-9,]+ steps" || fail "p did not pause"
    n=$(steps paused)
    tm send-keys -t keys a
    waitfor "paused - $(g $((n + 1))) steps" || fail "a paused step did not show: $n before"
    tm send-keys -t keys b
    waitfor "paused - $(g $((n + 2))) steps" || fail "a second paused step did not show"
    tm send-keys -t keys C-c  # paused, Ctrl-C is the ordinary code 3
    waitfor "paused - $(g $((n + 3))) steps" || fail "Ctrl-C while paused did not make one step"
    tm send-keys -t keys Up  # 0 then 72: two steps
    waitfor "paused - $(g $((n + 5))) steps" || fail "Up did not make two steps"
    tm send-keys -t keys Down  # 0 steps, then 80 ("P") ends the pause
    waitfor "running - [0-9,]+ steps" || fail "Down while paused did not resume"
    tm send-keys -t keys Down  # 0 is ignored, 80 pauses
    waitfor "paused - [0-9,]+ steps" || fail "Down while running did not pause"
    m=$(steps paused)
    tm send-keys -t keys F1 Home PageDown  # two steps each, still paused
    waitfor "paused - $(g $((m + 6))) steps" || fail "F1, Home, PageDown did not make six steps"
    tm send-keys -t keys P
    waitfor "running - [0-9,]+ steps" || fail "P did not resume"

    tm resize-window -t keys -x 60 -y 30
    # At 60 columns a long step count leaves no room for the brand, which goes first.
    narrow=" - (VELDRIFT - )?(running|paused) - [0-9,]+ steps?( - |$)"
    for _ in $(seq 100); do
        newrow=$(screen | grep -anE "$narrow" | cut -d: -f1 | tail -1)
        [ -n "$newrow" ] && [ "$newrow" -lt 25 ] && break
        sleep 0.05
    done
    [ "${newrow:-99}" -lt 25 ] || fail "not fitted to 60x30: status line on row ${newrow:-none}"

    tm send-keys -t keys Escape
    waitfor "^rc=" || fail "Esc did not end the run"
    screen | grep -aqx "rc=0" || fail "exit status not 0"
    banner || fail "no banner on the normal screen"
    screen | grep -aqE "^[0-9]+ steps$" || fail "no step count in the banner"
    restored
fi
tm kill-session -t keys

# Steering: start paused under a limit, F12 and F11 along the ladder, the machine
# described while it is slow enough to follow; resumed, it keeps to the limit.
machine="x [0-9]+ y [0-9]+ (north|east|south|west) state [0-9]+ colour [0-9]+"
opts="--paused --speed 1000" start steer "$examples/langton.tm"
if waitfor "paused - 0 steps - limit 1,000 steps/s - x 160 y 100 north state 0 colour 0$"; then
    tm send-keys -t steer F12
    waitfor "paused - 0 steps - limit 2,000 steps/s - $machine" || fail "F12 did not raise the limit"
    tm send-keys -t steer F11 F11 F11 F11 F11  # 1,000 500 200 100 50
    waitfor "paused - 0 steps - limit 50 steps/s - $machine" || fail "F11 did not lower the limit"
    tm send-keys -t steer x
    waitfor "paused - 1 step - limit 50 " || fail "a paused step under a limit"
    tm send-keys -t steer p
    waitfor "running - [0-9,]+ steps - limit 50 steps/s - $machine" || fail "not running at 50 a second"
    sleep 0.3
    n=$(steps running)
    [ "${n:-999}" -lt 100 ] || fail "$n steps within about half a second at 50 a second"
    tm send-keys -t steer Escape
    waitfor "^rc=0" || fail "Esc did not end the run"
    screen | grep -aqE "^[0-9]+ steps?$" || fail "no banner"
    restored
else
    fail "--paused --speed 1000: no status line with the limit and the machine"
fi
tm kill-session -t steer

# --pause-at: the machine waits at exactly that step; two Esc resume and end it
# before the next step, due half a second later.
opts="--speed 2 --pause-at 1" start pauseat "$examples/langton.tm"
if waitfor "paused - 1 step - limit 2 steps/s"; then
    tm send-keys -t pauseat Escape Escape
    waitfor "^rc=" || fail "Esc Esc did not end the run"
    screen | grep -aqx "1 step" || fail "the banner does not give exactly 1 step"
else
    fail "--pause-at 1 did not pause"
fi
tm kill-session -t pauseat

# --watch: a broken save keeps the run and says why; a good save starts it again.
cp "$examples/langton.tm" "$work/watched.tm"
width=140 opts="--watch --pause-at 1000" start watch "$work/watched.tm"
if waitfor "paused - 1,000 steps"; then
    tm send-keys -t watch x
    waitfor "paused - 1,001 steps" || fail "no step"
    printf 'bogus\n' >"$work/watched.tm"
    waitfor "paused - 1,001 steps - .* - not loaded: watched.tm:1:1: bad command: bogus" ||
        fail "a broken save was not told"
    sed 's/position 160 100/position 10 10/' "$examples/langton.tm" >"$work/new.tm"
    mv "$work/new.tm" "$work/watched.tm"  # as editors save
    waitfor "paused - 1,000 steps - x [0-9]+ y [0-9]+ [a-z]+ state [0-9]+ colour [0-9]+$" ||
        fail "a good save did not start the run again"
    tm send-keys -t watch p
    waitfor "running" && tm send-keys -t watch Escape
    waitfor "^rc=0" || fail "Esc did not end the run"
else
    fail "--watch --pause-at 1000 did not pause"
fi
tm kill-session -t watch
opts=""

# Standard output a pipe: the view on the terminal, the banner in the pipe.
cat >"$work/pipe.sh" <<SCRIPT
"\$@" | cat >"$work/piped"
echo "rc=\$?"
exec sleep 600
SCRIPT
start piped "$examples/langton.tm" pipe.sh
if waitfor "running - [0-9,]+ steps"; then
    tm send-keys -t piped Escape
    waitfor "^rc=0" || fail "Esc did not end the run"
    [ "$(head -1 "$work/piped")" = "VELDRIFT  version 1.0    by the VELDRIFT developers" ] ||
        fail "the banner did not go into the pipe"
else
    fail "no terminal view with standard output a pipe"
fi
tm kill-session -t piped

# No controlling terminal (setsid), but a terminal on standard input: headless,
# reading it a key at a time without echo, and leaving it as it was (standard
# output a file, so the view is not drawn there either).
cat >"$work/nocttty.sh" <<'SCRIPT'
before=$(stty -g)
setsid -w "$@" >"$(dirname "$0")/headless.out"
echo "rc=$?"
cat "$(dirname "$0")/headless.out"
[ "$(stty -g)" = "$before" ] && echo "stty=same" || echo "stty=changed"
exec sleep 600
SCRIPT
opts=--paused start headlesstty "$examples/langton.tm" nocttty.sh
sleep 0.5
tm send-keys -t headlesstty x y z p Escape
if waitfor "^rc="; then
    screen | grep -aqx "rc=0" || fail "exit status not 0"
    screen | grep -aqx "3 steps" || fail "paused, x y z p Esc without Enter did not make 3 steps"
    screen | grep -aq '\^\[' && fail "Esc was echoed"
    screen | grep -aqx "stty=same" || fail "stty settings not restored"
else
    fail "the keys did not end the run: read a line at a time?"
fi
tm kill-session -t headlesstty

# --graphics names the drawing: kitty's or sixel's sequences whatever TERM says.
if command -v script >/dev/null; then
    for g in kitty:$'\e_G' sixel:$'\eP'; do
        rm -f "$work/typescript"
        # Esc once the image is there (or after 10 s), however slow the start.
        (for _ in $(seq 200); do
            grep -aqF "${g#*:}" "$work/typescript" 2>/dev/null && break
            sleep 0.05
        done
        printf '\033') | TERM=xterm script -qefc "env -u DISPLAY $bin --graphics ${g%%:*} $examples/langton.tm" \
            "$work/typescript" >/dev/null 2>&1
        grep -aqF "${g#*:}" "$work/typescript" || { case=graphics; fail "--graphics ${g%%:*} drew no such image"; }
    done
fi

# A loader error: both message lines on the normal screen.
start loader "$work/bad.tm"
if waitfor "^rc="; then
    screen | grep -aqx "rc=1" || fail "exit status not 1"
    screen | grep -aqx "Turing machine initialization program error!" || fail "no first message line"
    screen | grep -aqx "bad command: bogus" || fail "no second message line"
    restored
else
    fail "the loader error did not end the run"
fi
tm kill-session -t loader

# Signals from outside (a stop, a crash, an abort), and Ctrl-C while running, which
# is a break that ends the run as SIGINT does. None prints a banner.
for end in TERM:143 SEGV:139 ABRT:134 HUP:129 USR1:138 PIPE:141 Ctrl-C:130; do
    how=${end%:*} rc=${end#*:}
    start "end$how" "$examples/langton.tm"
    if waitfor "running - [0-9,]+ steps"; then
        if [ "$how" = Ctrl-C ]; then
            tm send-keys -t "$case" C-c
        else
            kill -"$how" "$(pgrep -P "$(flag pane_pid)" -x veldrift)"
        fi
        waitfor "^rc=" || fail "$how did not end the run"
        screen | grep -aqx "rc=$rc" || fail "exit status not $rc"
        banner && fail "a banner after $how"
        restored
    else
        fail "no status line"
    fi
    tm kill-session -t "$case"
done

# A stop gives the terminal back to the shell; the continue takes it again, in raw
# mode (a key needs no Enter), and draws the picture afresh.
start stop "$examples/langton.tm" --job
if waitfor "running - [0-9,]+ steps"; then
    kill -TSTP "$(pgrep -P "$(flag pane_pid)" -x veldrift)"
    waitfor "^first=" || fail "SIGTSTP did not stop it"
    [ "$(flag alternate_on)" = 0 ] || fail "still in the alternate screen when stopped"
    [ "$(flag cursor_flag)" = 1 ] || fail "cursor still hidden when stopped"
    screen | grep -aqx "stopped=cooked" || fail "icanon and echo not back on when stopped"
    tm send-keys -t stop Enter  # fg
    waitfor "running - [0-9,]+ steps" || fail "no picture after fg"
    [ "$(flag alternate_on)" = 1 ] || fail "not back in the alternate screen"
    [ "$(flag cursor_flag)" = 0 ] || fail "cursor shown after the continue"
    tm send-keys -t stop p
    waitfor "paused - [0-9,]+ steps" || fail "p did not pause after the continue: cooked mode?"
    tm send-keys -t stop Escape
    waitfor "running - [0-9,]+ steps" || fail "Esc did not resume"
    tm send-keys -t stop Escape
    waitfor "^rc=" || fail "Esc did not end the run"
    screen | grep -aqx "rc=0" || fail "exit status not 0"
    restored
else
    fail "no status line"
fi
tm kill-session -t stop

# Ctrl-C while the program file still loads (a FIFO that never ends) ends the run
# at once, as SIGINT, with no message.
mkfifo "$work/slow.tm"
start slowload "$work/slow.tm"
exec 7>"$work/slow.tm"
printf 'line 1 1 2 2 1\n' >&7
for _ in $(seq 100); do [ "$(flag alternate_on)" = 1 ] && break; sleep 0.05; done
tm send-keys -t slowload C-c
if waitfor "^rc="; then
    screen | grep -aqx "rc=130" || fail "exit status not 130"
    screen | grep -aq "error" && fail "a message after Ctrl-C in the load"
    restored
else
    fail "Ctrl-C did not end the load"
fi
exec 7>&-
tm kill-session -t slowload

# Going back and to a step: Alt+F11 and digits, Shift+F11 one back, Shift+F12
# step 0. A step reached by going to it and by going past it and back is the same
# machine; restart is the start again.
opts="--paused" start explore "$examples/langton.tm"
if waitfor "paused - 0 steps - x 160 y 100 north state 0 colour 0$"; then
    tm send-keys -t explore M-F11 1 2 3 4 5
    waitfor "paused - 0 steps - .* - go to step: 12345_$" || fail "Alt+F11 and digits not shown"
    tm send-keys -t explore Enter
    waitfor "paused - 12,345 steps - $machine$" || fail "Enter did not go to step 12,345"
    at=$(screen | grep -aoE "12,345 steps - $machine$")
    tm send-keys -t explore M-F11 1 2 3 4 6 Enter
    waitfor "paused - 12,346 steps - " || fail "no step 12,346"
    tm send-keys -t explore S-F11
    waitfor "paused - 12,345 steps - " || fail "Shift+F11 did not go one step back"
    [ "$(screen | grep -aoE "12,345 steps - $machine$")" = "$at" ] || fail "step 12,345 differs the second time"
    tm send-keys -t explore S-F12
    waitfor "paused - 0 steps - x 160 y 100 north state 0 colour 0$" || fail "Shift+F12 did not restart"
    tm send-keys -t explore M-F12
    waitfor "paused - 0 steps - .* - saved as langton-0\.tm$" || fail "Alt+F12 did not save the moment"
    tm send-keys -t explore Escape Escape
    waitfor "^rc=0" || fail "Esc Esc did not end the run"
    restored
else
    fail "--paused: no status line"
fi
tm kill-session -t explore

# At 60 columns, paused: the status line keeps where the machine is, its state and
# colour, and lets the name and the heading's word go.
width=60 opts="--paused" start narrow "$examples/langton.tm"
waitfor "^paused - 0 steps - x 160 y 100 state 0 colour 0 *$" || fail "the narrow status line lost the machine"
tm send-keys -t narrow Escape Escape
waitfor "^rc=0" || fail "Esc Esc did not end the run"
tm kill-session -t narrow

# A program on standard input: the keys then come from the terminal.
printf 'table 0 0 0 1 1 0 1 0 0 3 endtable end\n' >"$work/piped.tm"
cat >"$work/piped.sh" <<SCRIPT
"\$@" <"$work/piped.tm"
echo "rc=\$?"
exec sleep 600
SCRIPT
opts="--paused" start piped - piped.sh
if waitfor "^- - VELDRIFT - paused - 0 steps - "; then
    tm send-keys -t piped x
    waitfor "paused - 1 step - " || fail "a key from the terminal made no step"
    tm send-keys -t piped Escape Escape
    waitfor "^rc=0" || fail "Esc Esc did not end the run"
else
    fail "veldrift - with the program on standard input: no terminal view"
fi
tm kill-session -t piped

[ "$failures" -eq 0 ] && echo "terminal view: all checks passed"
exit $((failures > 0))
