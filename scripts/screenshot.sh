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

cat >"$work/session.sh" <<EOF
#!/usr/bin/env bash
set -u
export HOME="$home"
openbox >/dev/null 2>&1 &
wm=\$!
sleep 1
cd "$work"
"$program" >"$out/program.log" 2>&1 &
app=\$!
# Wait for the start window to appear.
for _ in \$(seq 50); do
    wmctrl -l 2>/dev/null | grep -q "Ovrani软件" && break
    sleep 0.2
done
sleep 1.5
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
kill \$app \$wm 2>/dev/null
wait \$app 2>/dev/null
exit 0
EOF
chmod +x "$work/session.sh"
xvfb-run -a -s "-screen 0 1600x900x24" "$work/session.sh"
echo "screenshots in $out"
ls "$out"
