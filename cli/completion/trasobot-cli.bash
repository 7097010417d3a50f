# bash completion for trasobot-cli: its commands, each command's options, and files for maps and logs.

_trasobot_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command="" word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in
        drive | check | plan)
            command=$word
            break
            ;;
        esac
    done
    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "drive check plan -h --help -V --version" -- "$cur")
        return
    fi
    case $prev in
    -o | --out | --svg)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    --max-moves | --memory | --time | -j | --jobs)
        return # a number of the user's
        ;;
    esac
    local options="-h --help --svg --json -q --quiet -j --jobs"
    case $command in
    drive) options+=" -o --out --max-moves" ;;
    plan) options+=" -o --out --memory --time" ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _trasobot_cli trasobot-cli
