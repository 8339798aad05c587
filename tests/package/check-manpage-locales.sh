#!/usr/bin/env bash
# The command line's manual page is written the same, as valid UTF-8, whatever the locale of the
# build: none (LANG and LC_ALL unset, as on a fresh root login), C, and C.UTF-8.
#
#   check-manpage-locales.sh CLI_MANPAGE_SH SENDRILO_CLI
set -euo pipefail
script=$1 cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

env -u LANG -u LC_ALL -u LC_CTYPE sh "$script" "$cli" 1.0 2026-01-01 "$work/unset.1" || fail "no locale"
LC_ALL=C sh "$script" "$cli" 1.0 2026-01-01 "$work/c.1" || fail "C"
LC_ALL=C.UTF-8 sh "$script" "$cli" 1.0 2026-01-01 "$work/utf8.1" || fail "C.UTF-8"
iconv -f UTF-8 -t UTF-8 "$work/unset.1" >/dev/null || fail "the page without a locale is not UTF-8"
cmp "$work/unset.1" "$work/c.1" || fail "C differs from no locale"
cmp "$work/unset.1" "$work/utf8.1" || fail "C.UTF-8 differs from no locale"
# Chinese text may break after its punctuation, but the name line that whatis reads stays whole.
grep -q '，\\:' "$work/unset.1" || fail "no break allowed after Chinese punctuation"
grep '^sendrilo\\-cli \\- ' "$work/unset.1" | grep -q '\\:' && fail "a break in the name line"
[ ! -e "$work/unset.1.tmp" ] || fail "a temporary page left behind"
echo "the manual page is the same in every locale"
