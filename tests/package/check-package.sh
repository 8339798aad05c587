#!/usr/bin/env bash
# Builds the Debian package from the build folder's install rules and checks it as the
# distribution and a user who never built it would: lintian, the desktop entry and AppStream
# validators, the files it holds, the packaged programs run from the unpacked package on a fresh
# home folder (records from the seed data bank, a formula document, the manual page, bash
# completion, the desktop program starting) and one version throughout. As root, it is also
# installed with apt-get and removed again, which must leave the user's data folder alone.
#
#   check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
installed=
cleanup() {
    [ -n "$installed" ] && apt-get purge -y -qq sendrilo >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM  # a test timeout still removes what was installed
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in cpack lintian desktop-file-validate appstreamcli dpkg-shlibdeps file man python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (./scripts/install-deps --test)"
done
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is missing"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/out/sendrilo_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# The distribution's judgement: no error, and no warning that the package does not override.
lintian --fail-on error,warning --display-level ">=warning" "$deb" || fail "lintian"

root=$work/root
dpkg-deb -x "$deb" "$root"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libqt6widgets6 fonts-noto-cjk; do
    [[ $depends == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done

share=$root/usr/share
metainfo=$share/metainfo/org.example.sendrilo.metainfo.xml
for f in usr/bin/sendrilo usr/bin/sendrilo-cli \
    "usr/share/sendrilo/data_bank_施肥(begin).txt" usr/share/sendrilo/tb.ico \
    usr/share/sendrilo/花生.JPG usr/share/sendrilo/花生Sendrilo帮助.docx \
    usr/share/sendrilo/作物营养特点和施肥原理.docx \
    usr/share/applications/sendrilo.desktop usr/share/metainfo/org.example.sendrilo.metainfo.xml \
    usr/share/man/man1/sendrilo.1.gz usr/share/man/man1/sendrilo-cli.1.gz \
    usr/share/bash-completion/completions/sendrilo-cli \
    usr/share/doc/sendrilo/copyright usr/share/doc/sendrilo/changelog.gz; do
    [ -s "$root/$f" ] || fail "the package lacks $f"
done
for size in 16 22 24 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x${size}/apps/sendrilo.png
    file "$icon" | grep -q "PNG image data, $size x $size," || fail "icon $size: $(file "$icon")"
done

desktop-file-validate "$share/applications/sendrilo.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo release is not $version"

# The packaged command line, started from an unrelated folder with a home that has no data.
export HOME=$work/home
mkdir -p "$HOME" "$work/elsewhere"
cd "$work/elsewhere"
cli=$root/usr/bin/sendrilo-cli
[ "$("$cli" --version)" = "sendrilo-cli $version" ] || fail "--version: $("$cli" --version)"
records=$("$cli" records) || fail "records"
[ "$(printf '%s\n' "$records" | wc -l)" -ge 3 ] || fail "records from the seed data bank: $records"
data=$HOME/OV_fold/SDR_dataBank
[ -d "$data" ] || fail "no data folder in the home folder"
"$cli" backup >/dev/null || fail "backup"
[ -s "$data/data_bank_施肥备份.txt" ] || fail "backup wrote no history"
"$cli" formula --record 1 --out "$work/docs" >/dev/null || fail "formula"
python3 - "$work/docs" "$version" <<'PY' || fail "the formula document does not carry version $version"
import pathlib, re, sys, zipfile
docs = list(pathlib.Path(sys.argv[1]).glob("*.docx"))
major, minor = (sys.argv[2].split(".") + ["0"])[:2]
with zipfile.ZipFile(docs[0]) as z:
    app = z.read("docProps/app.xml").decode()
    header = "".join(z.read(n).decode() for n in z.namelist() if re.match(r"word/header\d*\.xml", n))
assert f"<AppVersion>{int(major):02d}.{int(minor):04d}</AppVersion>" in app, app
assert "SendriloV" + sys.argv[2] + "<" in header, header
PY

# The manual pages as man shows them, and their whatis lines.
man_page=$share/man/man1/sendrilo-cli.1.gz
page=$(MANWIDTH=80 man -l "$man_page" 2>&1)
for word in records import formula --data-dir --summary 退出状态; do
    [[ $page == *"$word"* ]] || fail "the manual page lacks $word"
done
lexgrog "$man_page" "$share/man/man1/sendrilo.1.gz" >/dev/null || fail "whatis line"

# Completion from the packaged script over the packaged program.
PATH=$root/usr/bin:$PATH bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    complete_line() {
        COMP_LINE=$1 COMP_POINT=${#1}
        read -ra COMP_WORDS <<<"$1"
        [[ $1 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMPREPLY=()
        _sendrilo_cli
        echo "${COMPREPLY[*]}"
    }
    expect() { [[ " $(complete_line "$1") " == *" $2 "* ]] || { echo "[$1] gives [$(complete_line "$1")], not $2"; exit 1; }; }
    expect "sendrilo-cli " records
    expect "sendrilo-cli pri" prices
    expect "sendrilo-cli --data-dir /tmp fo" formula
    expect "sendrilo-cli formula --su" --summary
    expect "sendrilo-cli formula --where 村=张庄 --j" --json
    expect "sendrilo-cli formula --kind " quick
    expect "sendrilo-cli prices " import
    expect "sendrilo-cli records --w" --wait
    [ -z "$(complete_line "sendrilo-cli formula --record ")" ] || { echo "a value was completed as a command"; exit 1; }
' _ "$share/bash-completion/completions/sendrilo-cli" || fail "bash completion"

# The menu entry's command starts the packaged desktop program (still running after a while).
exec_line=$(sed -n 's/^Exec=//p' "$share/applications/sendrilo.desktop")
status=0
PATH=$root/usr/bin:$PATH QT_QPA_PLATFORM=offscreen timeout 5 $exec_line >"$work/gui.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "the desktop program ended (status $status): $(cat "$work/gui.log")"

# Installed and removed as a user would, where this runs as root and nothing named sendrilo is
# installed already.
if [ "$(id -u)" -ne 0 ]; then
    echo "not installed: not root"
elif dpkg -s sendrilo >/dev/null 2>&1; then
    echo "not installed: a package named sendrilo is installed already"
else
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
    installed=yes
    [ "$(cd / && sendrilo-cli records | wc -l)" -ge 3 ] || fail "installed sendrilo-cli records"
    MANWIDTH=80 man sendrilo-cli 2>/dev/null | grep -q formula || fail "man sendrilo-cli"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq sendrilo >/dev/null 2>&1 || fail "purge"
    installed=
    [ ! -e /usr/bin/sendrilo-cli ] || fail "sendrilo-cli left behind"
    [ -s "$data/data_bank_施肥备份.txt" ] || fail "removal touched the data folder"
    echo "installed with apt-get and purged; the data folder stayed"
fi
echo "package checked"
