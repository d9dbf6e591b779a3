#!/usr/bin/env bash
# scripts/fetch-sqlite-source stopped by SIGTERM while configure runs: the
# script must end, configure and what it started must end with it, and no
# FOLDER.partial.* be left.  No network: apt-get, apt-config, dpkg-source,
# tclsh and make are stubs on PATH; apt-get source makes a tree whose
# configure starts a child and waits, as a slow configure would.
#   fetch_sqlite_source_test.sh SCRIPT
set -uo pipefail
script=$1
. "$(dirname "$0")/fetch_stubs.sh"

stub_quiet apt-config dpkg-source tclsh make
# apt-get source: a tree whose configure records its own PID and its child's.
stub_apt_source <<STUB
mkdir sqlite3-3.0.0 && : >sqlite3_3.0.0.dsc
cat >sqlite3-3.0.0/configure <<'CONFIGURE'
#!/bin/sh
sleep 300 &
echo "\$\$ \$!" >"$work/configure.pids"
wait
CONFIGURE
chmod +x sqlite3-3.0.0/configure
STUB

PATH=$stubs:$PATH "$script" "$work/cache/sqlite3" >"$work/out" 2>&1 &
run=$!
for _ in $(seq 1000); do
    [ -s "$work/configure.pids" ] && break
    kill -0 "$run" 2>/dev/null || break
    sleep 0.01
done
if [ ! -s "$work/configure.pids" ]; then
    fail "configure never ran: $(cat "$work/out")"
    kill -TERM "$run" 2>/dev/null
fi
pids=$(cat "$work/configure.pids" 2>/dev/null)
kill -TERM "$run"
status=0
for _ in $(seq 500); do
    kill -0 "$run" 2>/dev/null || break
    sleep 0.01
done
if kill -0 "$run" 2>/dev/null; then
    fail "the script kept running after SIGTERM"
    kill -KILL "$run"
fi
wait "$run" || status=$?
[ "$status" -eq 143 ] || fail "exit $status after SIGTERM, expected 143"
# Running: neither gone nor a zombie waiting for its reaper.
running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state#Z}" = "$state" ]
}
for pid in $pids; do
    if running "$pid"; then
        fail "configure's process $pid kept running: $(ps -o args= -p "$pid")"
        kill -KILL "$pid"
    fi
done
left=$(ls -A "$work/cache")
[ -z "$left" ] || fail "left behind: $left"

finish
