#!/usr/bin/env bash
# Checks what the docs say against the tree they describe:
#
#   - every relative link of README.md and docs/*.md ([text](path) or
#     [text](path#anchor)) names a file or folder that exists, and an
#     anchor into a Markdown file (or a bare #anchor) names one of its
#     headings, as the heading's slug: lower case, spaces as hyphens,
#     other punctuation dropped;
#   - the CMake version the build requires is the one the presets and the
#     docs name ("needs CMake X.Y").
#
#   tests/scripts/docs_check.sh [ROOT]     (default: the project's root)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 1

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The slugs of a Markdown file's headings, one a line (fenced code left out).
slugs() {
    awk '/^```/ { fenced = !fenced; next } !fenced && /^#+ / { sub(/^#+ /, ""); print }' "$1" |
        tr '[:upper:]' '[:lower:]' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

docs=(README.md docs/*.md)
for doc in "${docs[@]}"; do
    while IFS= read -r link; do
        target=${link%%#*}
        anchor=
        [[ $link == *'#'* ]] && anchor=${link#*#}
        case $target in *://* | mailto:*) continue ;; esac
        file=$doc
        if [ -n "$target" ]; then
            file=$(dirname "$doc")/$target
            [ -e "$file" ] || { fail "$doc links to $link: no such file"; continue; }
        fi
        if [ -n "$anchor" ] && [[ $file == *.md ]] && ! slugs "$file" | grep -qxF -- "$anchor"; then
            fail "$doc links to $link: $file has no heading of that anchor"
        fi
    done < <(sed '/^```/,/^```/d' "$doc" | grep -o '\]([^) ]*)' | sed 's/^](//; s/)$//')
done

required=$(sed -nE 's/^cmake_minimum_required\(VERSION ([0-9]+\.[0-9]+)[^)]*\)/\1/p' CMakeLists.txt)
presets=$(tr -d ' \n' <CMakePresets.json |
    sed -nE 's/.*"cmakeMinimumRequired":\{"major":([0-9]+),"minor":([0-9]+).*/\1.\2/p')
[ -n "$required" ] || fail "CMakeLists.txt names no cmake_minimum_required version"
[ "$presets" = "$required" ] ||
    fail "CMakePresets.json asks for CMake $presets, CMakeLists.txt for $required"
named=$(grep -ohiE 'needs CMake [0-9]+\.[0-9]+' "${docs[@]}" | sort -u)
[ -n "$named" ] || fail "no doc says which CMake the build needs"
while IFS= read -r line; do
    [ -z "$line" ] || [ "${line##* }" = "$required" ] ||
        fail "a doc says \"$line\", CMakeLists.txt requires $required"
done <<<"$named"

if [ $failures -ne 0 ]; then
    echo "docs: $failures failures" >&2
    exit 1
fi
echo "docs: every relative link resolves, and the CMake version is $required throughout"
