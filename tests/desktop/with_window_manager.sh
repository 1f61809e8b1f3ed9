#!/bin/sh
# Runs a test program on a virtual X display (Xvfb) with a window manager
# (openbox), as a person's desktop would show the windows: title bars, frames,
# placement. Both come from scripts/deps; without them the test fails.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }
for tool in Xvfb openbox; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/deps" >&2; exit 1; }
done

work=$(mktemp -d)
x_pid=""
wm_pid=""
finish() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$x_pid" ] && kill "$x_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT INT TERM

# wait_for TEST FILE PID WHAT LOG: waits up to ten seconds, while PID lives,
# until [ TEST FILE ] holds; else says WHAT did not start, shows LOG and fails.
wait_for() {
    test_op=$1 file=$2 pid=$3 what=$4 log=$5
    tries=0
    until [ "$test_op" "$file" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "$what did not start:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
}

# The screen's size and depth: ORVANE_TEST_SCREEN (WIDTHxHEIGHTxDEPTH), else
# 1280x800x24.
screen=${ORVANE_TEST_SCREEN:-1280x800x24}
case "$screen" in
    [0-9]*x[0-9]*x[0-9]*) ;;
    *) echo "ORVANE_TEST_SCREEN must read WIDTHxHEIGHTxDEPTH, not '$screen'" >&2; exit 2 ;;
esac

# Xvfb picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
x_pid=$!
wait_for -s "$work/display" "$x_pid" Xvfb "$work/xvfb.log"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

# openbox runs its start-up command once it manages the screen.
HOME="$work" openbox --sm-disable --startup "touch $work/wm-ready" >"$work/wm.log" 2>&1 &
wm_pid=$!
wait_for -e "$work/wm-ready" "$wm_pid" openbox "$work/wm.log"

QT_QPA_PLATFORM=xcb "$@"
