# bash completion for ondrel(1).
_ondrel() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
    }
    local families="3j 6j 9j cg racah-w fano-x gaunt gaunt-real ylm-matrix"
    local options="--help --version --batch --threads --float --double --long-double --fixed
        --digits --exact --two-j --why --max-j --fix --format --progress --no-progress"
    case $prev in
        --format) COMPREPLY=($(compgen -W "text csv json" -- "$cur")); return ;;
        --threads | --digits | --max-j | --fix) return ;;
        table) COMPREPLY=($(compgen -W "$families" -- "$cur")); return ;;
        series) COMPREPLY=($(compgen -W "3j 6j cg gaunt" -- "$cur")); return ;;
        rotation) COMPREPLY=($(compgen -W "half-pi d D" -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    local i
    for ((i = 1; i < COMP_CWORD; ++i)); do
        case ${COMP_WORDS[i]} in
            3j | 6j | 9j | cg | racah-w | fano-x | gaunt | gaunt-real | ylm-matrix | table | series | rotation)
                return ;;
        esac
    done
    COMPREPLY=($(compgen -W "$families table series rotation ylm real-ylm" -- "$cur"))
}
complete -F _ondrel ondrel
