# Bash completion for korvata-designer, korvata-bag and korvata-gen: command words, each
# command's options and the values of the options that take a fixed set of words. Installed
# under each program's name, so that bash-completion loads it for whichever is typed first.

# Completes cur from the words, or from file names when the words are "@files" ("@dirs").
_korvata_reply()
{
    local words=$1 cur=$2
    case $words in
    @files)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        ;;
    @dirs)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        ;;
    *)
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
        ;;
    esac
}

# The command of the line: the first word after the program's name, when it is one of commands.
_korvata_command()
{
    local commands=$1 word=${COMP_WORDS[1]}
    [[ $COMP_CWORD -gt 1 && " $commands " == *" $word "* ]] && printf '%s' "$word"
}

_korvata_designer()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="compare edit export options print"
    local command
    command=$(_korvata_command "$commands")
    case $prev in
    --group) _korvata_reply "courses users" "$cur"; return ;;
    --page-size) _korvata_reply "A4 Letter" "$cur"; return ;;
    -o | --output) _korvata_reply @files "$cur"; return ;;
    --plan | --learner | --below | --stalled | --inactive-since | --sort | --selected | --delete | --reset | --insert-folder | \
        --rename | --move | --copy | --set) return ;;
    esac
    local options
    case $command in
    compare) options="--group --learner --changed --summary --stalled --show-ids -o --help
        --version" ;;
    export) options="--group --sort --show-ids --learner --below --not-done --inactive-since -o
        --help --version" ;;
    edit) options="--plan -o --output --dry-run --delete --reset --insert-folder --rename --move
        --copy --set --help --version" ;;
    options) options="--all --help --version" ;;
    print) options="--group --selected --page-size --landscape --no-fit -o --help --version" ;;
    *)
        if [[ $COMP_CWORD -eq 1 && $cur != [-/]* ]]; then
            _korvata_reply "$commands" "$cur"
            local words=("${COMPREPLY[@]}")
            _korvata_reply @files "$cur"
            COMPREPLY=("${words[@]}" "${COMPREPLY[@]}")
            return
        fi
        options="--help --help-all --version /ALLOWINSTANCE /TAGGED /BAG="
        [[ $cur == [-/]* ]] || { _korvata_reply @files "$cur"; return; }
        ;;
    esac
    if [[ $cur == -* ]]; then
        _korvata_reply "$options" "$cur"
    else
        _korvata_reply @files "$cur"
    fi
}

_korvata_bag()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="list extract pack table dump mark-player serve"
    local command
    command=$(_korvata_command "$commands")
    if [[ -z $command ]]; then
        [[ $COMP_CWORD -eq 1 ]] && _korvata_reply "$commands --help --version" "$cur"
        return
    fi
    case $command:$prev in
    pack:--version) _korvata_reply "2 3" "$cur"; return ;;
    extract:-o) _korvata_reply @dirs "$cur"; return ;;
    *:--priority | *:--scramble | *:--bind | *:--port) return ;;
    esac
    local options="--help --version"
    case $command in
    extract) options="-o --help --version" ;;
    pack) options="--version --compress --priority --scramble --help" ;;
    serve) options="--bind --port --help --version" ;;
    esac
    if [[ $cur == -* ]]; then
        _korvata_reply "$options" "$cur"
    elif [[ $command == serve ]]; then
        _korvata_reply @dirs "$cur"
    else
        _korvata_reply @files "$cur"
    fi
}

_korvata_gen()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="generate media"
    local command
    command=$(_korvata_command "$commands")
    case $prev in
    --preset) _korvata_reply "small large" "$cur"; return ;;
    --out) _korvata_reply @dirs "$cur"; return ;;
    --scale | --seed | --exercises | --dialogs | --words | --features | --texts | --plans | \
        --nodes-per-plan | --name) return ;;
    esac
    local options="--preset --scale --seed --exercises --dialogs --words --features --texts
        --plans --nodes-per-plan --name --out --help --version"
    if [[ $command == media ]]; then
        options="--help --version"
        [[ $cur == -* ]] || { _korvata_reply @files "$cur"; return; }
    elif [[ $COMP_CWORD -eq 1 && $cur != -* ]]; then
        _korvata_reply "$commands" "$cur"
        return
    fi
    _korvata_reply "$options" "$cur"
}

complete -F _korvata_designer korvata-designer
complete -F _korvata_bag korvata-bag
complete -F _korvata_gen korvata-gen
