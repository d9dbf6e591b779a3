#!/usr/bin/env bash
# scripts/fetch-pyodbc-source with its tools stubbed on PATH (no network):
# it asks apt-get for the source of the installed python3-pyodbc's version,
# moves the tree whole to FOLDER, does nothing once FOLDER holds the suites,
# and leaves nothing behind when the source has no tests3/.
#   fetch_pyodbc_source_test.sh SCRIPT
set -uo pipefail
script=$1
. "$(dirname "$0")/fetch_stubs.sh"

stub_quiet apt-config dpkg-source
echo 'echo 4.0.34-1' | stub_tool dpkg-query
# apt-get source: records what it was asked and makes a tree, with the
# suites unless NO_SUITES is set.
stub_apt_source <<STUB
echo "\$@" >>"$work/apt-get.calls"
mkdir -p pyodbc-4.0.34/tests3 && : >pyodbc_4.0.34-1.dsc
[ -n "\${NO_SUITES:-}" ] || touch pyodbc-4.0.34/tests3/pgtests.py pyodbc-4.0.34/tests3/sqlitetests.py
STUB
folder=$work/cache/pyodbc

PATH=$stubs:$PATH "$script" "$folder" >"$work/out" 2>&1 || fail "first run: $(cat "$work/out")"
grep -q 'source pyodbc=4.0.34-1$' "$work/apt-get.calls" ||
    fail "apt-get was not asked for the installed version: $(cat "$work/apt-get.calls")"
[ -f "$folder/tests3/pgtests.py" ] || fail "no suites in $folder"
grep -q '^pyodbc_4.0.34-1 ' "$folder/SOURCE" 2>/dev/null || fail "SOURCE does not name the version"
PATH=$stubs:$PATH "$script" "$folder" >"$work/out" 2>&1 || fail "second run: $(cat "$work/out")"
[ "$(wc -l <"$work/apt-get.calls")" -eq 1 ] || fail "the second run fetched again"

rm -rf "$folder"
if NO_SUITES=1 PATH=$stubs:$PATH "$script" "$folder" >"$work/out" 2>&1; then
    fail "a source without tests3/ was taken"
fi
left=$(ls -A "$work/cache")
[ -z "$left" ] || fail "left behind: $left"

finish
