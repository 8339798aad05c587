#!/bin/sh
# Writes the manual page of sendrilo-cli from the program's own help: the global options, then
# each command (and sub-command) with its usage, positionals and options, as the program that is
# packaged prints them. The sections that help does not tell (exit status, files) are kept here.
#
#   cli-manpage.sh SENDRILO_CLI VERSION DATE OUTPUT
set -eu
cli=$1 version=$2 date=$3 out=$4

# One help text to roff: its first line is the description, "Usage:" the synopsis, then
# ".TP" items for positionals and options, less the help options every command repeats. With
# "items" (the top level, whose description and usage stand in the head), only the items.
to_roff() {
    awk -v only="${1:-}" '
    function esc(s) { gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s); return s }
    function term_roff(t,    first, rest) {
        first = t; rest = ""
        if (index(t, " ")) { first = substr(t, 1, index(t, " ") - 1); rest = substr(t, index(t, " ")) }
        if (first ~ /^-/) return "\\fB" esc(first) "\\fR" esc(rest)
        return "\\fI" esc(first) "\\fR" esc(rest)
    }
    function flush() {
        if (term != "" && (only == "items" || term !~ /^-h,--help|^--help-all/))
            printf ".TP\n%s\n%s\n", term_roff(term), esc(desc)
        term = ""; desc = ""
    }
    NR == 1 { if (only != "items") print esc($0); next }
    /^Usage: / {
        if (only == "items") next
        u = $0; sub(/^Usage: [^ ]*sendrilo-cli/, "sendrilo-cli", u)
        printf ".PP\n\\fB%s\\fR\n", esc(u); next
    }
    /^[A-Za-z]+:$/ { flush(); section = $0; next }
    section == "Subcommands:" { next }
    /^  [^ ]/ {
        flush()
        line = substr($0, 3)
        if (match(line, /  +/)) { term = substr(line, 1, RSTART - 1); desc = substr(line, RSTART + RLENGTH) }
        else term = line
        next
    }
    /^   +[^ ]/ { d = $0; sub(/^ +/, "", d); desc = (desc == "" ? d : desc " " d); next }
    END { flush() }
    '
}

# The names listed under "Subcommands:" in a help text.
commands_of() {
    awk '/^Subcommands:$/ { on = 1; next } /^[A-Za-z]+:$/ { on = 0 } on && /^  [a-z]/ { print $1 }'
}

top=$("$cli" --help)
name=$(printf '%s\n' "$top" | head -n 1)
{
    printf '.TH SENDRILO\\-CLI 1 "%s" "sendrilo\\-cli %s" "花生Sendrilo"\n' "$date" "$version"
    # Chinese is not justified, and may break after its punctuation (but not in the name line,
    # which whatis reads).
    echo '.ad l'
    printf '.SH 名称\nsendrilo\\-cli \\- %s\n' "$name"
    printf '.SH 概述\n.B sendrilo\\-cli\n[\\fI选项\\fR] \\fI命令\\fR [\\fI命令的选项和参数\\fR]\n'
    cat <<'TEXT'
.SH 描述
\fBsendrilo\-cli\fR 不开窗口，在与桌面程序 \fBsendrilo\fR(1) 相同的数据文件夹上工作：列出土壤记录，导入导出土壤数据表，备份和还原数据库，为一块或多块地块写出施肥配方文档，设置肥料单价，统计土壤概况。
.PP
会保存的命令在数据文件夹被另一个程序使用时等待，最长 \fB\-\-wait\fR 秒；只读的命令从不等待。
.SH 选项
TEXT
    printf '%s\n' "$top" | to_roff items
    echo '.SH 命令'
    for c in $(printf '%s\n' "$top" | commands_of); do
        help=$("$cli" "$c" --help)
        printf '.SS %s\n' "$c"
        printf '%s\n' "$help" | to_roff
        for s in $(printf '%s\n' "$help" | commands_of); do
            printf '.SS "%s %s"\n' "$c" "$s"
            "$cli" "$c" "$s" --help | to_roff
        done
    done
    cat <<'TEXT'
.SH 退出状态
.TP
.B 0
成功。
.TP
.B 1
配方计算中止或命令失败。
.TP
.B 2
用法错误。
.TP
.B 3
数据文件夹被另一个程序占用超过 \fB\-\-wait\fR 秒，未做任何更改。
.SH 文件
.TP
.I ~/OV_fold/SDR_dataBank/
默认的数据文件夹：数据库、备份历史和当前记录；其中的 back_path.txt 可以指向另一个文件夹。
.TP
.I /usr/share/sendrilo/
随程序安装的初始数据库、图片和帮助文档。
.SH 参见
.BR sendrilo (1)
TEXT
} | sed '/^sendrilo\\-cli \\- /!s/\(，\|。\|：\|；\|、\|）\)/\1\\:/g' >"$out.tmp"
# Written whole and valid, or not at all: a failed run leaves no page that make takes as done.
iconv -f UTF-8 -t UTF-8 "$out.tmp" >/dev/null || { rm -f "$out.tmp"; echo "$out: not UTF-8" >&2; exit 1; }
mv "$out.tmp" "$out"
