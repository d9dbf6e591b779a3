#!/usr/bin/env bash
# Ends the reader's server backend from the cluster's admin role while the
# example host's load streams its COPY, and checks that the host stops with
# exit 2, says why, and holds nothing of the cache:
#
#   end_backend_case.sh PROGRAM STATE
#
# STATE is the state file of scripts/pg-test-cluster.  The load is the
# host's second COPY (its first is run 1, the digests), told from the first
# by its start time; the backend is ended once it has streamed for a moment.
set -uo pipefail
program=$1
state=$2
folder=$(sed -n 's/^folder=//p' "$state")
passfile=$(sed -n 's/^passfile=//p' "$state")
password=$(sed -n '1s/^.*://p' "$passfile") # to check that no output holds it
out=$(mktemp)
trap 'rm -f "$out"' EXIT

admin() {
    psql -X -At -h "$folder" -U rowcache_admin -d rowcache -c "$1" 2>/dev/null
}
# Only this case's own backend: other cases may run beside it as the same user.
application=rowcache_end_backend_$$
copy_start() { # when this case's active COPY started; empty when none is active
    admin "SELECT query_start FROM pg_stat_activity WHERE application_name = '$application'
           AND state = 'active' AND query LIKE 'COPY%'"
}

# The password comes from the cluster's password file, never an argument.
query="SELECT i, repeat('x', 100 + i % 50) AS pad FROM generate_series(1, 2000000) AS i ORDER BY i"
PGPASSFILE=$passfile "$program" --pg "host=$folder dbname=rowcache user=rowcache_reader application_name=$application" \
    --query "$query" >"$out" 2>&1 &
host=$!

ended=0
first_copy=
while kill -0 "$host" 2>/dev/null; do
    started=$(copy_start)
    if [ -z "$first_copy" ]; then
        first_copy=$started
    elif [ -n "$started" ] && [ "$started" != "$first_copy" ]; then
        sleep 0.2 # let rows reach the cache
        admin "SELECT pg_terminate_backend(pid) FROM pg_stat_activity
               WHERE application_name = '$application' AND query LIKE 'COPY%'" >/dev/null
        ended=1
        break
    fi
    sleep 0.02
done
wait "$host"
status=$?
sed "s/$password/********/g" "$out"

failed=0
[ "$ended" -eq 1 ] || { echo "end_backend_case: the load's COPY was never seen"; failed=1; }
[ "$status" -eq 2 ] || { echo "end_backend_case: exit status $status, expected 2"; failed=1; }
for pattern in 'the query failed: terminating connection due to administrator command' \
    'cache terminated: 0 records, 0 blocks, 0 misuses outstanding'; do
    grep -q "$pattern" "$out" || { echo "end_backend_case: no \"$pattern\""; failed=1; }
done
if grep -qF "$password" "$out"; then echo "end_backend_case: the output shows the password"; failed=1; fi
exit "$failed"
