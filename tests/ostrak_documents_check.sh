#!/usr/bin/env bash
# Checks that what `ostrak --help` names is documented where users look:
# every option has an entry in the manual page and is offered by the bash
# completion (which completes file names after an option that takes a FILE),
# every setting has an entry in the manual page and a line in the example
# settings file, every environment variable an entry in the manual page.
# Also renders the manual page and fails on any warning of man.
#
# usage: ostrak_documents_check.sh OSTRAK_BINARY TOOL_SOURCE_FOLDER
set -euo pipefail
ostrak=$1
tool=$2
manual=$tool/ostrak.1
completion=$tool/ostrak.bash-completion
example=$tool/ostrak.ini.example

usage=$("$ostrak" --help)
mapfile -t options < <(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$usage" | sort -u)
# Options that take a value, with their placeholder: "--config FILE".
mapfile -t valued < <(grep -oE -- '--[a-z][a-z0-9-]*[ =][A-Z][A-Z_]*' <<<"$usage" | tr '=' ' ' | sort -u)
mapfile -t settings < <(sed -nE 's/^[[:space:]]+([A-Z][A-Za-z0-9]*)=.*/\1/p' <<<"$usage" | sort -u)
mapfile -t variables < <(grep -oE '\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b' <<<"$usage" | sort -u)
if ((${#options[@]} < 2 || ${#settings[@]} < 2)); then
    echo "found no options or no settings in the output of ostrak --help:" >&2
    echo "$usage" >&2
    exit 1
fi

failures=0
fail() {
    echo "$*" >&2
    failures=$((failures + 1))
}

# The manual page's source with "\-" as "-" and without font changes. An
# entry is a line of a bold macro (.B, .BR, .BI) that holds the name.
plain_manual=$(sed -E 's/\\-/-/g; s/\\f(\[[A-Z]*\]|\(..|.)//g' "$manual")
has_entry() {
    grep -qE "^\.(B|BR|BI) (.*[^A-Za-z0-9_-])?\"?$1\"?([^A-Za-z0-9_-]|\$)" <<<"$plain_manual"
}
for name in "${options[@]}" "${settings[@]}" "${variables[@]}"; do
    has_entry "$name" || fail "$manual: no entry for $name, which ostrak --help names"
done

for setting in "${settings[@]}"; do
    grep -qiE "^;?$setting=" "$example" || fail "$example: no line for the setting $setting"
done

# The completion, as bash runs it for "ostrak <words>"; prints its offers.
complete_words() (
    set +euo pipefail  # as bash runs a completion
    # shellcheck source=/dev/null
    source "$completion"
    COMP_WORDS=("$ostrak" "$@")
    COMP_CWORD=$#
    _ostrak "$ostrak" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
)
offered=$(complete_words --)
for option in "${options[@]}"; do
    grep -qxF -- "$option" <<<"$offered" || fail "$completion: does not offer $option"
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/list of bans.txt"
for pair in "${valued[@]}"; do
    read -r option placeholder <<<"$pair"
    if [[ $placeholder == FILE ]]; then
        for words in "$option|$scratch/list" "$option|=|$scratch/list"; do
            IFS='|' read -ra split <<<"$words"
            grep -qxF "$scratch/list of bans.txt" < <(complete_words "${split[@]}") ||
                fail "$completion: offers no file after ${split[*]}"
        done
    else
        [[ -z $(complete_words "$option" "") ]] || fail "$completion: offers something for the $placeholder of $option"
    fi
done

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >/dev/null) || true
[[ -z $warnings ]] || fail "man reports on $manual: $warnings"

if ((failures)); then
    echo "$failures gaps: document each option, setting and variable of ostrak --help in $tool" >&2
    exit 1
fi
echo "documented: ${options[*]} ${settings[*]} ${variables[*]}"
