# Bash completion for veldrift-rule: its subcommands, their options, program files
# (*.tm) where a program file goes and folders for the Golly export.

_veldrift_rule()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev= sub= i
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            ant | turmite | describe | golly) sub=${COMP_WORDS[i]}; break ;;
        esac
    done
    local IFS=$'\n'
    if [[ -z $sub ]]; then
        COMPREPLY=($(compgen -W $'ant\nturmite\ndescribe\ngolly\n--help\n-h\n--version' -- "$cur"))
        return
    fi
    case $prev in
        --picture)
            COMPREPLY=($(compgen -f -X '!*.tm' -- "$cur") $(compgen -d -- "$cur"))
            return
            ;;
        -o | --output)
            if [[ $sub == golly ]]; then
                COMPREPLY=($(compgen -d -- "$cur"))
            else
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            return
            ;;
        --colors | --start | --steps)
            COMPREPLY=()
            return
            ;;
    esac
    local opts
    case $sub in
        ant | turmite) opts=$'--colors\n--start\n--picture\n-o\n--output\n--help\n-h' ;;
        describe) opts=$'--help\n-h' ;;
        golly) opts=$'--steps\n-o\n--output\n--help\n-h' ;;
    esac
    # A random starting picture.
    [[ $prev == --soup ]] && { COMPREPLY=(); return; }
    [[ $sub == ant || $sub == turmite ]] && opts+=$'\n--soup'
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
        return
    fi
    case $sub in
        describe | golly) COMPREPLY=($(compgen -f -X '!*.tm' -- "$cur") $(compgen -d -- "$cur")) ;;
        ant) COMPREPLY=($(compgen -W $'LangtonsAnt_' -- "$cur")) ;;
        turmite) COMPREPLY=($(compgen -W $'Turmite_\nAbsoluteTurmite_' -- "$cur")) ;;
    esac
}
complete -o filenames -F _veldrift_rule veldrift-rule
