#!/usr/bin/env bash
# The shell completions of trasobot-cli, each loaded as its shell loads it: the commands complete, and
# every option that a command's --help lists completes for that command (bash, fish), and zsh finds its
# function where it looks. A shell that is not installed is skipped (tools/setup installs them).
#   CompletionTest.sh <trasobot-cli> <completion folder>
set -uo pipefail
cli=$1
folder=$2
failures=0
skipped=0

Fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The long and short options of a command's help, one a line, sorted.
HelpOptions() {
    "$cli" "$@" --help | grep -oE '(^|[ ,])--?[a-zA-Z][a-z-]*' | sed 's/^[ ,]//' | sort -u
}

BashComplete() { # words... : what bash offers for the last word
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _trasobot_cli; printf "%s\n" "${COMPREPLY[@]}"' \
        bash "$folder/trasobot-cli.bash" "$@" | sort -u
}

FishComplete() { # command line
    fish --no-config -c "source '$folder/trasobot-cli.fish'; complete -C '$1'" | cut -f1 | sort -u
}

[ "$(BashComplete trasobot-cli pl)" = plan ] || Fail "bash: 'pl' does not complete to plan"
for command in drive check plan; do
    expected=$(HelpOptions "$command")
    offered=$(BashComplete trasobot-cli "$command" -)
    [ "$offered" = "$expected" ] || Fail "bash: $command offers
$offered
where its help lists
$expected"
done

if command -v fish >/dev/null; then
    [ "$(FishComplete 'trasobot-cli pl')" = plan ] || Fail "fish: 'pl' does not complete to plan"
    for command in drive check plan; do
        expected=$(HelpOptions "$command")
        offered=$( (FishComplete "trasobot-cli $command -"; FishComplete "trasobot-cli $command --") | sort -u)
        [ "$offered" = "$expected" ] || Fail "fish: $command offers
$offered
where its help lists
$expected"
    done
else
    echo "fish is not installed: its completion is not tried"
    skipped=1
fi

if command -v zsh >/dev/null; then
    found=$(zsh -f -c "fpath=('$folder' \$fpath); autoload -Uz compinit; compinit -u -d /dev/null; print -r -- \${_comps[trasobot-cli]}" 2>&1)
    [ "$found" = _trasobot-cli ] || Fail "zsh: compinit does not find _trasobot-cli: $found"
    zsh -n "$folder/_trasobot-cli" || Fail "zsh: _trasobot-cli does not parse"
else
    echo "zsh is not installed: its completion is not tried"
    skipped=1
fi

[ "$failures" -eq 0 ] || exit 1
[ "$skipped" -eq 0 ] || exit 77
