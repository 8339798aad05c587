#!/usr/bin/env bash
# Runs the work-window session on a virtual X screen with a window manager. Exit 77 (skipped)
# when the X server, the window manager or the input tool cannot be had, saying why.
#
#   run.sh <session program> <asset folder> [screenshot folder]
set -u
program=$1
assets=$2
shots=${3:-}
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in Xvfb openbox xdotool wmctrl; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps --test)"
done
if [ -n "$shots" ]; then
    command -v import >/dev/null || skip "import (imagemagick) is not installed"
    mkdir -p "$shots"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || skip "the X server (Xvfb) did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
unset WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
done
wmctrl -m >/dev/null 2>&1 || skip "the window manager (openbox) did not start: $(tail -n 3 "$work/openbox.log")"

QT_QPA_PLATFORM=xcb HOME="$work" "$program" "$assets" ${shots:+"$shots"}
