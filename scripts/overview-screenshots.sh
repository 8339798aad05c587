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

cat >"$work/session.sh" <<EOF
#!/usr/bin/env bash
set -u
export HOME="$home"
openbox >/dev/null 2>&1 &
wm=\$!
sleep 1
cd "$work"
"$program" >"$out/$name.log" 2>&1 &
app=\$!
for _ in \$(seq 100); do
    wmctrl -l 2>/dev/null | grep -q "Ovrani软件" && break
    sleep 0.2
done
sleep 1.5
xdotool key space
sleep 3
# The menu bar by keyboard: Alt selects its first command, "土壤概况" is the eighth.
xdotool key alt
sleep 0.5
for _ in 1 2 3 4 5 6 7; do xdotool key Right; sleep 0.2; done
xdotool key Return
for _ in \$(seq 100); do
    wmctrl -l 2>/dev/null | grep -q "土壤概况" && break
    sleep 0.2
done
sleep 2
import -window root "$out/$name-plot.png"
# The range list has the focus: its last entry takes every plot of the data bank.
xdotool key End
for _ in \$(seq 100); do
    wmctrl -l 2>/dev/null | grep -q "全部地块" && break
    sleep 0.2
done
sleep 2
import -window root "$out/$name.png"
wmctrl -r "全部地块" -b add,maximized_vert,maximized_horz
sleep 2
import -window root "$out/$name-maximised.png"
wmctrl -l >"$out/$name-windows.txt"
kill \$app \$wm 2>/dev/null
wait \$app 2>/dev/null
exit 0
EOF
chmod +x "$work/session.sh"
xvfb-run -a -s "-screen 0 1600x900x24" "$work/session.sh"
echo "screenshots in $out"
