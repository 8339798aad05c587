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
