# bash completion for sendrilo-cli. The commands and options are read from the program's own
# help, so that they follow the program; only the values of a few options are known here.

# Reads one help text: sets _sdr_options (every option), _sdr_valued (those taking a value) and
# _sdr_commands (the sub-commands listed).
_sendrilo_cli_read_help()
{
    _sdr_options=() _sdr_valued=() _sdr_commands=()
    local line section= names name
    while IFS= read -r line; do
        if [[ $line =~ ^([A-Za-z]+):$ ]]; then
            section=${BASH_REMATCH[1]}
        elif [[ $section == Subcommands && $line =~ ^\ \ ([a-z][a-z-]*) ]]; then
            _sdr_commands+=("${BASH_REMATCH[1]}")
        elif [[ $section == Options && $line =~ ^\ \ (-[^ ]+)(\ [A-Z])? ]]; then
            IFS=, read -ra names <<<"${BASH_REMATCH[1]}"
            for name in "${names[@]}"; do
                _sdr_options+=("$name")
                [[ ${BASH_REMATCH[2]} ]] && _sdr_valued+=("$name")
            done
        fi
    done < <(LC_ALL=C.UTF-8 "$@" --help 2>/dev/null)
}

_sendrilo_cli()
{
    local cur prev words cword
    # Backup times hold colons.
    _init_completion -n : || return

    local cli=${words[0]} i word data_dir=
    local -a command=() _sdr_options _sdr_valued _sdr_commands
    _sendrilo_cli_read_help "$cli"
    # The program's own options may also follow a command.
    local -a global_options=("${_sdr_options[@]}") global_valued=("${_sdr_valued[@]}")
    # The command words typed so far, stepping over options and their values.
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $word == -* ]]; then
            [[ $word == --data-dir ]] && data_dir=${words[i + 1]}
            [[ " ${_sdr_valued[*]} ${global_valued[*]} " == *" $word "* ]] && ((i++))
        elif [[ " ${_sdr_commands[*]} " == *" $word "* ]]; then
            command+=("$word")
            _sendrilo_cli_read_help "$cli" "${command[@]}"
        fi
    done

    case $prev in
        --data-dir)
            _filedir -d
            return ;;
        --out)
            # formula writes its documents into a folder, overview and blends one workbook.
            if [[ ${command[0]} == overview || ${command[0]} == blends ]]; then _filedir xlsx; else _filedir -d; fi
            return ;;
        --summary)
            _filedir xlsx
            return ;;
        --kind)
            COMPREPLY=($(compgen -W 'precise quick' -- "$cur"))
            return ;;
        --form)
            COMPREPLY=($(compgen -W '固态肥 液态肥' -- "$cur"))
            return ;;
        --type)
            COMPREPLY=($(compgen -W '百分比(%) 克/升' -- "$cur"))
            return ;;
    esac
    [[ " ${_sdr_valued[*]} ${global_valued[*]} " == *" $prev "* ]] && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(printf "%s\n" "${_sdr_options[@]}" "${global_options[@]}" | sort -u)' -- "$cur"))
        return
    fi
    if ((${#_sdr_commands[@]})); then
        COMPREPLY=($(compgen -W '${_sdr_commands[*]}' -- "$cur"))
        [[ ${#command[@]} -eq 0 ]] && return
    fi
    case ${command[*]} in
        import) _filedir '@(xlsx|xls|csv|txt)' ;;
        "prices import") _filedir csv ;;
        export) _filedir -d ;;
        restore)
            local -a from=()
            [[ $data_dir ]] && from=(--data-dir "$data_dir")
            COMPREPLY=($(compgen -W '$("$cli" "${from[@]}" backups 2>/dev/null)' -- "$cur"))
            __ltrim_colon_completions "$cur"
            ;;
    esac
} &&
    complete -F _sendrilo_cli sendrilo-cli

# ex: filetype=sh
