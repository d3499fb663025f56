# Bash completion for veldrift-sweep: its options, the spaces and filters, program
# files (*.tm) where a program file goes, folders where a folder goes.

_veldrift_sweep()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local IFS=$'\n'
    # --keep FILTER DIR: the folder is its second word.
    if ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 2]} == --keep ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
        return
    fi
    case $prev in
        --space)
            COMPREPLY=($(compgen -W $'ant:\nturmite:' -- "$cur"))
            return
            ;;
        --keep | --sheet-of | --where)
            COMPREPLY=($(compgen -W $'cycle\nrunning\nhighway\nwrap\nall' -- "$cur"))
            return
            ;;
        --sheet-at)
            COMPREPLY=($(compgen -W $'end\nwrap\nhighway' -- "$cur"))
            return
            ;;
        --picture)
            COMPREPLY=($(compgen -f -X '!*.tm' -- "$cur") $(compgen -d -- "$cur"))
            return
            ;;
        --raw | --report)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --sheet)
            COMPREPLY=($(compgen -f -X '!*.png' -- "$cur") $(compgen -d -- "$cur"))
            return
            ;;
        -o | --output | --resume | --merge | --read | --summary | --summary-json)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --turns | --sample | --seed | --steps | --start | --threads | --shard | --sheet-max)
            COMPREPLY=()
            return
            ;;
        # The unbounded plane.
        --world)
            COMPREPLY=($(compgen -W $'torus\nplane' -- "$cur"))
            return
            ;;
        --memory)
            COMPREPLY=()
            return
            ;;
    esac
    # Soups.
    [[ $prev == --soup || $prev == --soups ]] && { COMPREPLY=(); return; }
    COMPREPLY=()
    [[ $cur == -* ]] && COMPREPLY=($(compgen -W $'--soup\n--soups' -- "$cur"))
    if [[ $cur == -* ]]; then
        COMPREPLY+=($(compgen -W $'--space\n--turns\n--sample\n--seed\n--steps\n--picture\n--start\n--canonical\n--no-canonical\n--threads\n-o\n--output\n--resume\n--shard\n--merge\n--sheet\n--sheet-of\n--sheet-max\n--keep\n--raw\n--where\n--sheet-at\n--summary\n--summary-json\n--report\n--report-page\n--read\n--show\n--world\n--memory\n--version\n--help\n-h' -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -X '!*.tm' -- "$cur") $(compgen -d -- "$cur"))
}
complete -o filenames -F _veldrift_sweep veldrift-sweep
