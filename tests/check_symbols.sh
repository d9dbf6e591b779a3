#!/usr/bin/env bash
# Reads the built libraries' dynamic symbol tables:
#  - the module exports its ten functions and nothing else;
#  - it imports the five host functions and lstrcpyA and GetLastError, all
#    found in the host library, and nothing of the runtime heap;
#  - it needs the host library by name and looks for it beside itself.
set -euo pipefail
module=$1
host=$2
status=0
fail() { echo "FAIL: $*"; status=1; }

exports=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort)
expected=$(printf '%s\n' AppendRow DeleteRow GetRow Hint Init InsertRow LastRow Reset Terminate \
    UpdateRow | sort)
[ "$exports" = "$expected" ] || fail "module exports differ:"$'\n'"$(diff <(echo "$expected") <(echo "$exports"))"

imports=$(nm -D --undefined-only "$module" | awk '{print $NF}' | sed 's/@.*//' | sort)
module_defines=$(nm -D --defined-only "$module" | awk '{print $3}')
host_exports=$(nm -D --defined-only "$host" | awk '{print $3}')
# Each list is read in full before it is searched: grep -q stopping early
# would break a pipeline under pipefail.
has() { grep -qx "$1" <<<"$2"; }
for name in ssmem_alloc ssmem_free ssmem_valloc ssmem_vfree RowErrorMsgSet lstrcpyA GetLastError; do
    has "$name" "$imports" || fail "module does not import $name"
    has "$name" "$host_exports" || fail "host library does not export $name"
done
heap=$(grep -E '^(malloc|calloc|realloc|free|aligned_alloc|posix_memalign|memalign|valloc|_Zn[wa].*|_Zd[la].*)$' <<<"$imports" || true)
[ -z "$heap" ] || fail "module imports runtime heap functions: $heap"
for name in lstrcpyA GetLastError SetLastError; do
    if has "$name" "$module_defines"; then fail "module defines $name itself"; fi
done

dynamic=$(readelf -d "$module")
grep -q "NEEDED.*\[$(basename "$host")\]" <<<"$dynamic" || fail "module does not need $(basename "$host")"
grep -Eq 'R(UN)?PATH.*\[\$ORIGIN\]' <<<"$dynamic" || fail "module does not look beside itself (\$ORIGIN)"

[ $status -eq 0 ] && echo "module symbols: $(echo $exports | wc -w) exports, imports ok"
exit $status
