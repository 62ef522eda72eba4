# bash completion for vorka-records                                    -*- shell-script -*-
# Installed as /usr/share/bash-completion/completions/vorka-records, where bash-completion
# loads it the first time the program's name is completed.
#
# Completes the commands, each command's options, the values of --layout, directories where
# check and preflight take them and file names where list, csv and browse take one.

_vorka_records() {
    local cur prev words cword split
    _init_completion -s || return

    # The command is the first word after the program's name that is no option.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'check preflight list csv browse' -- "$cur"))
        fi
        return
    fi

    local options takes_files=1
    case $command in
        check) options='--cp850 --json --help' ;;
        preflight) options='--json --help' ;;
        list) options='--from --count --layout --utf8 --cp850 --help' ;;
        csv) options='--layout --help' ;;
        browse) options='--help' ;;
        *) return ;;
    esac

    # The value of an option that takes one.
    case $prev in
        --layout)
            COMPREPLY=($(compgen -W '04 05' -- "$cur"))
            return
            ;;
        --from | --count)
            return  # a number
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case $command in
        check | preflight)
            _filedir -d  # any number of directories
            ;;
        list | csv | browse)
            # One file; once it is given, only options follow.
            local given=0
            for ((i = i + 1; i < cword; i++)); do
                case ${words[i]} in
                    --from | --count | --layout) ((i++)) ;;
                    -*) ;;
                    *) ((given++)) ;;
                esac
            done
            ((given == 0)) || takes_files=0
            ((takes_files)) && _filedir
            ;;
    esac
} &&
    complete -F _vorka_records vorka-records

# ex: filetype=sh
