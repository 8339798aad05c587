#!/usr/bin/env bash
# Screenshots of the soil overview on a virtual X screen with a window manager: the work window's
# menu command "土壤概况" for all plots of a data folder, at the opening size and maximised.
#
#   scripts/overview-screenshots.sh [build dir] [output dir] [data folder]
#   (defaults: build, build/screenshots, the shipped demonstration data bank)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/x-screen.sh "$@"
data=${3:-}
name=overview-demo
if [ -n "$data" ]; then
    mkdir -p "$home/OV_fold/SDR_dataBank"
    cp "$data/data_bank_施肥.txt" "$home/OV_fold/SDR_dataBank/"
    name=overview-$(basename "$data")
fi

{
    session_start "$out/$name.log"
    cat <<EOF
xdotool key space
sleep 3
# The menu command by its access key, wherever it stands in the menu bar.
xdotool key alt+o
wait_for "土壤概况"
sleep 2
import -window root "$out/$name-plot.png"
# The range list has the focus: its last entry takes every plot of the data bank.
xdotool key End
wait_for "全部地块"
sleep 2
import -window root "$out/$name.png"
wmctrl -r "全部地块" -b add,maximized_vert,maximized_horz
sleep 2
import -window root "$out/$name-maximised.png"
wmctrl -l >"$out/$name-windows.txt"
EOF
} >"$work/session.sh"
run_session
