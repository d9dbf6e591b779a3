#!/usr/bin/env bash
# Reads the headers of the DLLs of the Windows build (objdump -p):
#  - both are PE32 images for i386;
#  - the module exports its ten functions and nothing else, undecorated;
#  - each of them returns with a plain `ret`: the caller removes the
#    arguments, as the C calling convention wants;
#  - the module imports exactly the five host functions from the host
#    library, lstrcpyA and GetLastError from KERNEL32 and memmove from
#    msvcrt, and nothing else: no C runtime start-up, no runtime heap;
#  - the module has no TLS directory, and its entry point is its own;
#  - the host library exports those five;
#  - neither DLL needs a DLL beyond the system's and each other: the GCC,
#    C++ and threads runtimes are linked into the host library.
set -euo pipefail
objdump=$1
module=$2
host=$3
status=0
fail() { echo "FAIL: $*"; status=1; }

# "DLL<TAB>function" for every import.
imports() {
    "$objdump" -p "$1" | awk '
        /^[[:space:]]*DLL Name: / { dll = $3; next }
        dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]+$/ { print dll "\t" $3 }
        /^The Export Tables/ { dll = "" }'
}
# The exported names, sorted.
exports() {
    "$objdump" -p "$1" | awk '
        /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
        on && /^\t\[ *[0-9]+\] / { print $NF; next }
        on { on = 0 }' | sort
}
# The DLLs an image needs.
needed() { "$objdump" -p "$1" | awk '/^[[:space:]]*DLL Name: / {print $3}' | sort -u; }

host_functions="RowErrorMsgSet ssmem_alloc ssmem_free ssmem_valloc ssmem_vfree"
module_exports="AppendRow DeleteRow GetRow Hint Init InsertRow LastRow Reset Terminate UpdateRow"
system_dlls='^(KERNEL32|msvcrt)\.dll$'

for image in "$module" "$host"; do
    name=$(basename "$image")
    file=$("$objdump" -f "$image")
    grep -q 'file format pei-i386' <<<"$file" || fail "$name is not a PE image for i386"
    grep -q '^architecture: i386,' <<<"$file" || fail "$name is not built for i386"
    "$objdump" -p "$image" | grep -Ec '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' >/dev/null ||
        fail "$name is not PE32"
done

exported=$(exports "$module")
expected=$(printf '%s\n' $module_exports | sort)
[ "$exported" = "$expected" ] ||
    fail "module exports differ:"$'\n'"$(diff <(echo "$expected") <(echo "$exported") || true)"

disassembly=$("$objdump" -d --no-show-raw-insn "$module")
for name in $module_exports; do
    body=$(awk -v label="<_$name>:" '$2 == label {on = 1; next} on && /^$/ {exit} on' <<<"$disassembly")
    [ -n "$body" ] || { fail "no code for $name (symbol _$name) in the module"; continue; }
    grep -Eq $'\tret *$' <<<"$body" || fail "$name has no plain ret"
    if grep -Eq $'\tret +\\$' <<<"$body"; then fail "$name removes its own arguments (ret \$n)"; fi
done

module_imports=$(imports "$module" | sort)
expected_imports=$( {
    for name in $host_functions; do printf '%s\t%s\n' "$(basename "$host")" "$name"; done
    printf 'KERNEL32.dll\t%s\n' GetLastError lstrcpyA
    printf 'msvcrt.dll\tmemmove\n'
} | sort)
[ "$module_imports" = "$expected_imports" ] ||
    fail "module imports differ (< expected, > found):"$'\n'"$(diff <(echo "$expected_imports") <(echo "$module_imports") || true)"

headers=$("$objdump" -p "$module")
tls=$(awk '/Thread Storage Directory/ {print $3, $4}' <<<"$headers")
[ "$tls" = "00000000 00000000" ] || fail "module has a TLS directory ($tls)"
entry=$(awk '$1 == "AddressOfEntryPoint" {print $2}' <<<"$headers")
base=$(awk '$1 == "ImageBase" {print $2}' <<<"$headers")
entry_symbol=$(awk -v at="$(printf '%08x' $((0x$base + 0x$entry)))" '$1 == at && /^[0-9a-f]+ </ {print $2}' <<<"$disassembly")
[ "$entry_symbol" = "<_RowCacheDllEntry@12>:" ] || fail "module's entry point is ${entry_symbol:-none}, not its own"

host_exports=$(exports "$host")
for name in $host_functions; do
    grep -qx "$name" <<<"$host_exports" || fail "host library does not export $name"
done

while read -r dll; do
    [ "$dll" = "$(basename "$host")" ] || [[ $dll =~ $system_dlls ]] || fail "module needs $dll"
done < <(needed "$module")
while read -r dll; do
    [[ $dll =~ $system_dlls ]] || fail "host library needs $dll"
done < <(needed "$host")

[ $status -eq 0 ] && echo "DLL headers: PE32 i386, $(echo $exported | wc -w) cdecl exports, imports ok"
exit $status
