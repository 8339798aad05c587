#!/usr/bin/env bash
# Checks the Debian package as the distribution, an office and a user who never built it would,
# in the C locale (LANG and LC_ALL unset, as on a fresh root login): lintian --pedantic over the
# source and binary packages, the files it holds and their hardening, the desktop entry and
# AppStream validators, the packaged programs on a fresh home folder, bash completion, the desktop
# program starting. As root it is then installed with apt from a local repository
# (scripts/make-apt-repo, signed), the autopkgtest's commands run on the installed package, it is
# upgraded there to a higher version and purged: the user's data folder survives both.
#
#   check-package.sh SOURCE_DIR VERSION
# The package checked is $SENDRILO_DEB (scripts/run-tests passes the one its build made, whose
# build ran the tests); without it, one is built here from a copy of the source, without tests.
set -euo pipefail
unset LANG LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE
src=$(cd "$1" && pwd) version=$2
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
chmod 755 "$work"  # apt reads the local repository as its own user
installed=
cleanup() {
    [ -n "$installed" ] && DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq sendrilo >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM  # a test timeout still removes what was installed
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in dpkg-buildpackage dpkg-source dpkg-scanpackages lintian desktop-file-validate \
    appstreamcli readelf file man python3 gpg gpg-agent; do
    command -v "$tool" >/dev/null || fail "$tool is missing (./scripts/install-deps --test)"
done
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is missing"

# A copy of the source as a clean tree holds it: no build folders, no version control.
copy_source() {
    mkdir -p "$2"
    tar -C "$src" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./out \
        --exclude=./debian/sendrilo --exclude=./debian/.debhelper --exclude=./debian/tmp \
        --exclude=./debian/files --exclude='./debian/*.substvars' \
        --exclude='./debian/*.debhelper.log' --exclude=./debian/debhelper-build-stamp \
        -cf - . | tar -C "$2" -xf -
}

# The build dependencies are what scripts/install-deps installs: its build list all of them
# (build-essential is implied), its test list the rest.
words() { tr -s ' ,' '\n\n' | sed '/^$/d'; }
build_list=$(sed -n '/^packages=(/,/^)/p' "$src/scripts/install-deps" | sed 's/#.*//; s/packages=(//; s/)//' | words)
test_list=$(sed -n 's/^ *packages+=(\(.*\))/\1/p' "$src/scripts/install-deps" | words)
build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z][a-zA-Z-]*: /{/^Build-Depends:/{s/^Build-Depends://;p;d};/^ /p}' \
    "$src/debian/control" | sed 's/([^)]*)//g; s/<[^>]*>//g' | words | grep -v '^debhelper-compat$')
for p in $build_list; do
    [ "$p" = build-essential ] || grep -qx "$p" <<<"$build_depends" || fail "debian/control lacks $p"
done
for p in $build_depends; do
    grep -qx "$p" <<<"$build_list"$'\n'"$test_list" || fail "scripts/install-deps lacks $p"
done

deb=${SENDRILO_DEB:-}
if [ -z "$deb" ]; then
    copy_source "$src" "$work/build/sendrilo"
    (cd "$work/build/sendrilo" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
        dpkg-buildpackage -us -uc -b -Pnocheck) >"$work/build.log" 2>&1 ||
        { tail -40 "$work/build.log"; fail "dpkg-buildpackage"; }
    deb=$work/build/sendrilo_${version}_${arch}.deb
fi
[ -f "$deb" ] || fail "no package $deb"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
echo "checking $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# The distribution's judgement of the source package and the binary one.
copy_source "$src" "$work/source/sendrilo"
(cd "$work/source" && dpkg-source -b sendrilo >/dev/null) || fail "dpkg-source -b"
lintian --pedantic --fail-on error,warning "$work/source/sendrilo_${version}.dsc" "$deb" || fail "lintian"

root=$work/root
dpkg-deb -x "$deb" "$root"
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
for page in "$share"/man/man1/*.gz; do
    gzip -dc "$page" | iconv -f UTF-8 -t UTF-8 >/dev/null || fail "$(basename "$page") is not UTF-8"
done

# Built with the distribution's hardening: position independent, read-only relocations bound at
# start, stack protector and fortified functions.
for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    readelf -h "$program" | grep -q 'Type: *DYN' || fail "$name is not position independent"
    readelf -lW "$program" | grep -q GNU_RELRO || fail "$name has no read-only relocations"
    readelf -d "$program" | grep -q 'BIND_NOW' || fail "$name is not bound now"
    symbols=$(readelf --dyn-syms -W "$program")
    [[ $symbols == *__stack_chk_fail* ]] || fail "$name has no stack protector"
    [[ $symbols == *_chk@* ]] || fail "$name has no fortified functions"
done

desktop-file-validate "$share/applications/sendrilo.desktop" || fail "desktop-file-validate"
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo release is not $version"
# The screenshots it names are the real ones in packaging/screenshots/, at their sizes.
shots=$(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">.*/\([^/<]*\)</image>.*|\1 \2 \3|p' "$metainfo")
[ "$(printf '%s\n' "$shots" | wc -l)" -ge 2 ] || fail "metainfo names fewer than two screenshots: $shots"
while read -r width height name; do
    file "$src/packaging/screenshots/$name" | grep -q "PNG image data, $width x $height," ||
        fail "screenshot $name is not a $width x $height picture in packaging/screenshots"
done <<<"$shots"

# The packaged programs, unpacked, from an unrelated folder with a home that has no data.
export HOME=$work/unpacked-home
mkdir -p "$HOME" "$work/elsewhere"
cd "$work/elsewhere"
cli=$root/usr/bin/sendrilo-cli
[ "$("$cli" --version)" = "sendrilo-cli $version" ] || fail "--version: $("$cli" --version)"
[ "$("$cli" records | wc -l)" -ge 3 ] || fail "records from the seed data bank"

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

# Installed, upgraded and purged as an office's desktop would, from a signed local repository,
# where this runs as root and nothing named sendrilo is installed already. apt reads only that
# repository here (its own lists), so the machine's sources are neither needed nor touched.
if [ "$(id -u)" -ne 0 ]; then
    echo "package checked (not installed: not root)"
    exit 0
elif dpkg -s sendrilo >/dev/null 2>&1; then
    echo "package checked (not installed: a package named sendrilo is installed already)"
    exit 0
fi
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key "Sendrilo test archive" ed25519 sign 1d 2>/dev/null ||
    fail "gpg key"
repo=$work/repo
make_repo() { "$src/scripts/make-apt-repo" --sign "Sendrilo test archive" "$repo" "$@" >/dev/null 2>&1 ||
    fail "make-apt-repo $*"; }
make_repo "$deb"
echo "deb [signed-by=$repo/sendrilo-archive-keyring.gpg] file:$repo ./" >"$work/sources.list"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts"
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 -o Dir::Etc::SourceList="$work/sources.list" \
        -o Dir::Etc::SourceParts="$work/apt/parts" -o Dir::State::Lists="$work/apt/lists" \
        -o Dir::Cache="$work/apt/cache" "$@" >>"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get $*"; }
}
apt_get update
apt_get install --no-install-recommends sendrilo
installed=yes
[ "$(dpkg-query -W -f '${Version}' sendrilo)" = "$version" ] || fail "installed version"
user=$work/user
mkdir -p "$user"
AUTOPKGTEST_TMP=$user "$src/debian/tests/command-line" || fail "the autopkgtest's commands"
data=$user/home/OV_fold/SDR_dataBank
sums() { (cd "$data" && sha256sum -- *); }
before=$(sums)

# A higher version, repacked from this one, reaches the desktop by apt's upgrade.
newer=${version}+repack1
dpkg-deb -R "$deb" "$work/newer"
sed -i "s/^Version: .*/Version: $newer/" "$work/newer/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/newer" "$work/sendrilo_${newer}_${arch}.deb" >/dev/null
make_repo "$work/sendrilo_${newer}_${arch}.deb"
apt_get update
apt_get upgrade
[ "$(dpkg-query -W -f '${Version}' sendrilo)" = "$newer" ] || fail "not upgraded to $newer"
[ "$(sums)" = "$before" ] || fail "the upgrade changed the data folder"
(cd / && HOME=$user/home sendrilo-cli prices) | grep -q "^尿素	百分比(%)	2.5	" ||
    fail "the upgraded program does not read the user's price"

apt_get purge sendrilo
installed=
[ ! -e /usr/bin/sendrilo-cli ] || fail "sendrilo-cli left behind"
[ "$(sums)" = "$before" ] || fail "the purge changed the data folder"
echo "package checked: installed from the repository, upgraded to $newer and purged; the data folder stayed"
