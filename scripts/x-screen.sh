# Shared by the screenshot scripts: the build's program, the tools a virtual X screen with a
# window manager needs, and a temporary HOME and working folder removed on exit.
#   source scripts/x-screen.sh [build dir] [output dir]
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/screenshots}")
mkdir -p "$out"
program="$build/app/sendrilo"
[ -x "$program" ] || { echo "no program at $program; build it first" >&2; exit 1; }
for tool in xvfb-run import openbox wmctrl xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps --test" >&2; exit 1; }
done
home=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$home" "$work"' EXIT

# Writes the start of the session script to stdout: the window manager, then the program (its
# output into $1), waiting for the start window. `wait_for TITLE` waits up to 20 s for a window.
session_start() {
    cat <<EOF
#!/usr/bin/env bash
set -u
export HOME="$home"
wait_for() {
    for _ in \$(seq 100); do
        wmctrl -l 2>/dev/null | grep -q "\$1" && break
        sleep 0.2
    done
}
openbox >/dev/null 2>&1 &
wm=\$!
sleep 1
cd "$work"
"$program" >"$1" 2>&1 &
app=\$!
wait_for "Ovrani软件"
sleep 1.5
EOF
}

# Ends $work/session.sh by closing the program and the window manager, and runs it on a
# 1600x900 virtual screen.
run_session() {
    printf 'kill $app $wm 2>/dev/null\nwait $app 2>/dev/null\nexit 0\n' >>"$work/session.sh"
    chmod +x "$work/session.sh"
    xvfb-run -a -s "-screen 0 1600x900x24" "$work/session.sh"
    echo "screenshots in $out"
}
