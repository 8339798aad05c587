#!/usr/bin/env bash
# Runs the desktop program on a virtual X screen with a window manager and takes screenshots of
# the start window at its opening size and maximised, then of the work window opened from it and
# of the start window after the work window closed. A temporary HOME keeps the user's data folder
# out of it.
#
#   scripts/screenshot.sh [build dir] [output dir]    (defaults: build, build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/x-screen.sh "$@"

{
    session_start "$out/program.log"
    cat <<EOF
import -window root "$out/start-window.png"
wmctrl -r "Ovrani软件" -b add,maximized_vert,maximized_horz
sleep 1.5
import -window root "$out/start-window-maximised.png"
# The button has the focus: Space opens the work window, maximised like the start window.
xdotool key space
sleep 1.5
import -window root "$out/work-window.png"
wmctrl -l >"$out/windows.txt"
wmctrl -c :ACTIVE:
sleep 1.5
import -window root "$out/start-window-back.png"
EOF
} >"$work/session.sh"
run_session
ls "$out"
