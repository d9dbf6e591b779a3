#!/usr/bin/env bash
# A cursor's steps are inlined into a host's loop by every compiler the
# README names, at -O0 too: cursor_inline.c is compiled by each and its
# object must hold no copy of RowCursorNext or RowCursorPrev.
#
#   check_inline.sh NM SOURCE INCLUDE_DIR... -- COMPILER [FLAG...] [-- COMPILER ...]
#
# Each compiler line after a "--" is run with "-c SOURCE -o OBJECT" (or, for
# clang-cl, "/c /FoOBJECT -- SOURCE") and the include folders.
set -euo pipefail
nm=$1
source=$2
shift 2
includes=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    includes+=("$1")
    shift
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
checked=0
check() {
    local object=$work/host$checked.o
    checked=$((checked + 1))
    local compiler=("$@")
    case "$(basename "${compiler[0]}")" in
    clang-cl*) "${compiler[@]}" "${includes[@]/#/-I}" /c /Fo"$object" -- "$source" ;; # a path may look like an option
    *) "${compiler[@]}" "${includes[@]/#/-I}" -c "$source" -o "$object" ;;
    esac
    local copies
    copies=$("$nm" "$object" | grep -E 'RowCursor(Next|Prev)\b' || true)
    if [ -n "$copies" ]; then
        echo "FAIL: ${compiler[*]} left the step out of line:"$'\n'"$copies"
        status=1
    else
        echo "inlined: ${compiler[*]}"
    fi
}
line=()
for word in "$@" --; do
    if [ "$word" = -- ]; then
        if [ ${#line[@]} -gt 0 ]; then check "${line[@]}"; fi
        line=()
    else
        line+=("$word")
    fi
done
exit $status
