# Bash completion for veldrift-render: its options, and program files (*.tm).

_veldrift_render()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local IFS=$'\n'
    case $prev in
        --png | --raw | --gif | --save-program)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --png-dir | --gif-dir)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --steps | --scale | --every | --threads)
            COMPREPLY=()
            return
            ;;
        # The unbounded plane.
        --world)
            COMPREPLY=($(compgen -W $'torus\nplane' -- "$cur"))
            return
            ;;
        --view | --png-limit | --memory)
            COMPREPLY=()
            return
            ;;
    esac
    # The checks before a run, traces and soups.
    case $prev in
        --max-frames | --delay | --trace-every | --soup)
            COMPREPLY=()
            return
            ;;
        --trace)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --trace-format)
            COMPREPLY=($(compgen -W $'text\nbinary' -- "$cur"))
            return
            ;;
    esac
    COMPREPLY=()
    [[ $cur == -* ]] && COMPREPLY=($(compgen -W $'--max-frames\n--delay\n--trace\n--trace-every\n--trace-format\n--soup' -- "$cur"))
    if [[ $cur == -* ]]; then
        COMPREPLY+=($(compgen -W $'--steps\n--png\n--scale\n--gif\n--every\n--raw\n--state\n--png-dir\n--gif-dir\n--threads\n--save-program\n--world\n--view\n--png-limit\n--memory\n--help\n-h\n--version' -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -X '!*.tm' -- "$cur") $(compgen -d -- "$cur"))
}
complete -o filenames -F _veldrift_render veldrift-render
