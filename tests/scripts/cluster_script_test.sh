#!/usr/bin/env bash
# The server scripts' own safety, against a real cluster:
#
#   cluster_script_test.sh refusals ROOT
#       scripts/pg-test-cluster stop refuses every folder it did not make
#       (a path out through "..", a symbolic link, a folder without the
#       marker, a forged marker, a folder outside the temporary directory),
#       and removes none of them.
#   cluster_script_test.sh signals ROOT PROGRAM
#       scripts/run-demo-server, running PROGRAM, is signalled by its own
#       PID at each stage of its run: the cluster's folder made, initdb
#       running, the server starting, the database being filled, the host
#       running; and its whole process group at some of them, as Ctrl-C and
#       timeout signal it.  Each time it must end leaving no server and no
#       file behind.
#       Throughout every run, and in one run left to finish, no process's
#       arguments, no environment of the run's processes and none of the
#       output may hold the reader's password.
#   cluster_script_test.sh browse_signals ROOT BROWSER
#       scripts/run-browse-server, running BROWSER in a terminal (tmux), is
#       sent SIGTERM by its own PID once the browser shows its first screen:
#       the browser must end with it, and no server and no file be left.
#   cluster_script_test.sh plants ROOT
#       (as root) scripts/pg-test-cluster start runs while a watcher, as
#       nobody, plants a file and then a link to one of root's files at
#       every name in the cluster's folder (once nobody owns it) and at the
#       password file's name: the start must refuse or stay safe, root's
#       files must not change, and the password must be in no file but a
#       root-owned one of mode 0600.
#   cluster_script_test.sh exclusive ROOT
#       scripts/pg-test-cluster --help prints its whole help; a start
#       refuses a FIFO at the password file's name without writing to it;
#       a second start on one STATE while the first runs refuses and
#       leaves the first's cluster whole; a start once the first has ended
#       replaces its cluster, and stop removes that.
#
# Everything happens in a private temporary directory (TMPDIR is set to it),
# so that what a run leaves behind is seen, and nothing else is touched.
set -uo pipefail
mode=$1
root=$2
program=${3:-}
cluster=$root/scripts/pg-test-cluster
work=$(mktemp -d -t rowcache-scripts.XXXXXX) || exit 1
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
chmod 711 "$work" "$TMPDIR" # a cluster run as root belongs to nobody, who must reach it
echo "$TMPDIR" >"$work/tmpdir"
# The example host's command line starts with the program (pgrep leaves
# itself out).
program_re=$(printf '%s' "$program" | sed 's/[][\.*^$+?(){}|]/\\&/g')
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A server a failed case left running is stopped (it is a child of this
# test's runs), then the folder goes.
cleanup() {
    local pidfile
    for pidfile in "$TMPDIR"/rowcache-pg.*/data/postmaster.pid; do
        [ -f "$pidfile" ] && kill -QUIT "$(head -n 1 "$pidfile")" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

refusals() {
    local victim=$work/victim made=$TMPDIR/rowcache-pg.abcdef
    mkdir -p "$victim" "$made" "$work/rowcache-pg.outsid"
    touch "$victim/keep"
    ln -s "$victim" "$TMPDIR/rowcache-pg.linked"
    printf '%s\n' "$made" >"$made/.pg-test-cluster.forged"
    mkdir "$TMPDIR/rowcache-pg.forged"
    printf '%s\n' "$victim" >"$TMPDIR/rowcache-pg.forged/.pg-test-cluster"
    printf '%s\n' "$work/rowcache-pg.outsid" >"$work/rowcache-pg.outsid/.pg-test-cluster"
    local folders=("$made/../../victim" "$made/.." "$TMPDIR/rowcache-pg.linked" "$made"
        "$TMPDIR/rowcache-pg.forged" "$work/rowcache-pg.outsid" "$TMPDIR/./rowcache-pg.forged")
    local folder state=$work/state
    for folder in "${folders[@]}"; do
        printf 'folder=%s\n' "$folder" >"$state"
        if "$cluster" stop "$state" 2>"$work/err"; then
            fail "stop took $folder"
        elif ! grep -q "refusing to remove" "$work/err"; then
            fail "stop of $folder: $(cat "$work/err")"
        fi
        [ -f "$state" ] || fail "stop of $folder removed the state file"
    done
    [ -f "$victim/keep" ] && [ -d "$made" ] && [ -d "$TMPDIR/rowcache-pg.forged" ] &&
        [ -d "$work/rowcache-pg.outsid" ] || fail "a refused folder was removed"
    # A file that is not a state file is left alone; an empty one (a start
    # signalled before it wrote) goes.
    echo "not a state file" >"$state"
    "$cluster" stop "$state" 2>/dev/null && fail "stop took a file that is not a state file"
    [ -f "$state" ] || fail "stop removed a file that is not a state file"
    : >"$state"
    "$cluster" stop "$state" && [ ! -e "$state" ] || fail "stop kept an empty state file"
}

exclusive() {
    local help state=$work/state first status=0 ticks=0
    help=$("$cluster" --help) || fail "--help exited $?"
    local piece
    for piece in "start STATE" "stop STATE" "rowcache_admin -d rowcache" "GRANT SELECT" "PGPASSFILE"; do
        grep -qF -- "$piece" <<<"$help" || fail "--help does not say \"$piece\""
    done

    # Before, bash's noclobber opened the FIFO and blocked on it.
    mkfifo "$state.pgpass"
    timeout 60 "$cluster" start "$state" >"$work/out" 2>&1 || status=$?
    [ $status -eq 1 ] && grep -q "refusing to start" "$work/out" ||
        fail "a FIFO at the password file's name: exit $status: $(cat "$work/out")"
    [ -p "$state.pgpass" ] || fail "the planted FIFO was replaced"
    rm -f "$state.pgpass"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "the refused start left: $(ls -A "$TMPDIR" | tr '\n' ' ')"

    "$cluster" start "$state" >"$work/first" 2>&1 &
    first=$!
    until reached initdb || [ $ticks -gt 6000 ]; do
        ticks=$((ticks + 1))
        sleep 0.01
    done
    status=0
    "$cluster" start "$state" >"$work/out" 2>&1 || status=$?
    [ $status -eq 1 ] && grep -q "another start runs" "$work/out" ||
        fail "a second start on one STATE: exit $status: $(cat "$work/out")"
    wait "$first" || fail "the first start failed beside the second: $(cat "$work/first")"
    local folder
    folder=$(sed -n 's/^folder=//p' "$state")
    [ -f "$folder/data/postmaster.pid" ] && [ -f "$(sed -n 's/^passfile=//p' "$state")" ] ||
        fail "the first start's cluster is not whole: $(cat "$state" 2>&1)"
    # The running server holds no lock: a start on the same STATE once the
    # first has ended takes the leftover cluster down and makes its own.
    "$cluster" start "$state" >"$work/out" 2>&1 || fail "a start after the first ended: $(cat "$work/out")"
    [ ! -e "$folder" ] || fail "the start after the first left its cluster at $folder"
    "$cluster" stop "$state" || fail "stop after the refused second start failed"
    [ -z "$(leftovers)" ] || fail "after stop, left behind: $(leftovers | tr '\n' ' ')"
}

# Every process whose arguments hold the password (grep reads it from a
# file, so its own arguments do not), every process of the run whose
# environment holds it (PGPASSWORD), and the example host when a password
# option is among its arguments (a password this test could not read from
# the password file).
processes_showing() {
    local pid
    if [ -s "$1" ]; then
        grep -F -l -f "$1" /proc/[0-9]*/cmdline 2>/dev/null
        for pid in $(pgrep -s "$run"); do
            grep -a -q -F -f "$1" "/proc/$pid/environ" 2>/dev/null && echo "/proc/$pid/environ"
        done
    fi
    pgrep -s "$run" -f -- "^$program_re .*password=" || true
}

# What is left once a run has ended: files in TMPDIR, processes naming it
# (grep reads the name from a file, so its own arguments do not).
leftovers() {
    ls -A "$TMPDIR"
    grep -F -l -f "$work/tmpdir" /proc/[0-9]*/cmdline 2>/dev/null || true
}

# Whether the run has reached STAGE.
reached() {
    local folder
    folder=$(ls -d "$TMPDIR"/rowcache-pg.* 2>/dev/null | head -n 1)
    case $1 in
    folder) [ -n "$folder" ] ;;
    initdb) [ -n "$folder" ] && [ -d "$folder/data" ] ;;
    server) [ -n "$folder" ] && [ -f "$folder/server.log" ] ;;
    filling) [ -n "$folder" ] && [ -f "$folder/data/postmaster.pid" ] ;;
    host) pgrep -s "$run" -f -- "^$program_re --pg" >/dev/null ;;
    end) ! kill -0 "$run" 2>/dev/null ;;
    esac
}

# Runs scripts/run-demo-server in a process group of its own; at STAGE,
# sends SIGNAL to its PID (none: lets it finish), or group-SIGNAL to the
# whole group, as Ctrl-C and timeout do.  Meanwhile watches every process's
# arguments for the password.
run_until() {
    local stage=$1 signal=$2 query=$3 ticks=0 pattern=$work/password password
    # A background job starts with SIGINT ignored, which a script cannot
    # undo; env gives it back its default, as a terminal's job has.
    ROWCACHE_DEMO=$program setsid env --default-signal=INT "$root/scripts/run-demo-server" --query "$query" >"$work/out" 2>&1 &
    run=$!
    rm -f "$pattern"
    while ! reached "$stage"; do
        if [ ! -s "$pattern" ]; then
            password=$(sed -n 's/.*://p' "$TMPDIR"/*.pgpass 2>/dev/null | head -n 1)
            [ -z "$password" ] || printf '%s\n' "$password" >"$pattern"
        fi
        if [ -n "$(processes_showing "$pattern")" ]; then
            fail "at $stage: a process's arguments or environment hold the password"
        fi
        ticks=$((ticks + 1))
        if [ $ticks -gt 6000 ] || ! kill -0 "$run" 2>/dev/null && [ "$stage" != end ]; then
            fail "the run did not reach $stage"
            break
        fi
        sleep 0.01
    done
    case $signal in
    none) ;;
    group-*) kill "-${signal#group-}" -- "-$run" 2>/dev/null || true ;;
    *) kill "-$signal" "$run" 2>/dev/null || true ;;
    esac
    local status=0
    wait "$run" || status=$?
    if [ "$signal" != none ] && [ $status -eq 0 ]; then
        fail "$signal at $stage: the run finished as if not signalled"
    fi
    if [ -s "$pattern" ] && grep -q -F -f "$pattern" "$work/out"; then
        fail "at $stage: the output shows the password"
    fi
    if [ -n "$(leftovers)" ]; then
        fail "after $signal at $stage, left behind: $(leftovers | tr '\n' ' ')"
    fi
    echo "$signal at $stage: exit $status"
    return 0
}

signals() {
    local all="SELECT * FROM items ORDER BY id"
    run_until folder TERM "$all"
    run_until initdb TERM "$all"
    run_until server HUP "$all"
    run_until filling TERM "$all"
    run_until host TERM "$all"
    run_until initdb group-INT "$all"
    run_until server group-TERM "$all"
    run_until filling group-TERM "$all"
    run_until host group-INT "$all"
    run_until end none "SELECT * FROM items WHERE id <= 2000 ORDER BY id"
    grep -q "result *every row matched" "$work/out" || fail "the full run: $(cat "$work/out")"
}

browse_signals() {
    command -v tmux >/dev/null || { echo "browse_signals: tmux not found; skipped"; return 0; }
    local socket=rowcache-browse-signals-$$ ticks=0 browser script
    # A shell that outlives the script keeps the terminal, as a user's does:
    # a browser left behind stays on it.
    tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 30 \
        "ROWCACHE_BROWSE='$program' '$root/scripts/run-browse-server'; sleep 600" ||
        { fail "tmux did not start"; return 0; }
    # The browser is up once its status line shows.
    while ! tmux -L "$socket" capture-pane -p 2>/dev/null | grep -q "^rows "; do
        ticks=$((ticks + 1))
        if [ $ticks -gt 6000 ]; then
            fail "the browser's first screen did not show: $(tmux -L "$socket" capture-pane -p)"
            break
        fi
        sleep 0.01
    done
    script=$(pgrep -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -f run-browse-server)
    browser=$(pgrep -f -- "^$program_re --pg" | head -n 1)
    [ -n "$browser" ] || fail "no browser process found"
    kill -TERM "$script"
    alive() { kill -0 "$script" 2>/dev/null || { [ -n "$browser" ] && kill -0 "$browser" 2>/dev/null; }; }
    for ticks in $(seq 1000); do
        alive || break
        sleep 0.01
    done
    if kill -0 "$script" 2>/dev/null; then fail "run-browse-server kept running after SIGTERM"; fi
    if [ -n "$browser" ] && kill -0 "$browser" 2>/dev/null; then
        fail "the browser kept running after run-browse-server's SIGTERM: $(ps -o pid,ppid,stat,args -p "$browser")"
        kill -TERM "$browser"
    fi
    tmux -L "$socket" kill-server 2>/dev/null
    sleep 0.2 # the server's stop, if the script was cut short
    if [ -n "$(leftovers)" ]; then fail "after SIGTERM, left behind: $(leftovers | tr '\n' ' ')"; fi
}

# The names root wrote in the cluster's folder, and the password file's.
planted_names="pgpass initdb.log server.log .pg-test-cluster"

# Runs as nobody until killed: plants KIND (file or link to VICTIM) at
# every name of planted_names in each cluster folder nobody can write, and,
# with WHERE "beside", at STATE's password file's name.
plant_watcher() {
    local kind=$1 where=$2 state=$3 victim=$4 folder name target
    while :; do
        targets=()
        for folder in "$TMPDIR"/rowcache-pg.*; do
            [ -d "$folder" ] && [ -w "$folder" ] || continue
            for name in $planted_names; do targets+=("$folder/$name"); done
        done
        [ "$where" != beside ] || targets+=("$state.pgpass")
        for target in "${targets[@]}"; do
            if [ "$kind" = link ]; then
                ln -s "$victim" "$target" 2>/dev/null
            elif [ ! -e "$target" ]; then
                echo planted 2>/dev/null >"$target" && chmod 644 "$target"
            fi
        done
    done
}

plants() {
    [ "$(id -u)" -eq 0 ] || { echo "plants: needs root (the watcher runs as nobody); skipped"; return 0; }
    chmod 1777 "$TMPDIR" # as the system's temporary directory: nobody sees the folders
    local kind where state victim=$work/victim watcher status passfile password file
    for kind_where in file:folder link:folder file:beside link:beside; do
        kind=${kind_where%:*}
        where=${kind_where#*:}
        printf 'root only\n' >"$victim"
        chmod 600 "$victim"
        local before
        before=$(stat -c '%u %a %s %Y' "$victim")
        state=$TMPDIR/state.$kind.$where
        setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups -- \
            bash -c "$(declare -p TMPDIR planted_names); $(declare -f plant_watcher); plant_watcher $kind $where $state $victim" &
        watcher=$!
        status=0
        "$cluster" start "$state" >"$work/out" 2>&1 || status=$?
        kill "$watcher" 2>/dev/null
        wait "$watcher" 2>/dev/null
        [ "$(stat -c '%u %a %s %Y' "$victim")" = "$before" ] && [ "$(cat "$victim")" = "root only" ] ||
            fail "$kind planted in $where: root's file outside the folder changed"
        if [ $status -eq 0 ]; then
            passfile=$(sed -n 's/^passfile=//p' "$state")
            [ -f "$passfile" ] && [ ! -L "$passfile" ] &&
                [ "$(stat -c '%u %a' "$passfile")" = "0 600" ] ||
                fail "$kind planted in $where: the password file is not root's own of mode 0600: $(ls -l "$passfile")"
            password=$(sed -n 's/.*://p' "$passfile")
            # Every file that holds the password, in or beside the cluster.
            while IFS= read -r file; do
                [ "$(stat -c '%u %a' "$file")" = "0 600" ] ||
                    fail "$kind planted in $where: $file holds the password: $(ls -l "$file")"
            done < <(grep -rlF -- "${password:-no password}" "$TMPDIR" 2>/dev/null)
            "$cluster" stop "$state" || fail "$kind planted in $where: stop failed"
            [ -z "$(ls -A "$TMPDIR")" ] ||
                fail "$kind planted in $where, left behind: $(ls -A "$TMPDIR" | tr '\n' ' ')"
        else
            # A refusal is safe; what the watcher planted while the start
            # removed its folder is the watcher's, and goes here.
            echo "$kind planted in $where: start refused: $(tail -n 1 "$work/out")"
        fi
        rm -rf "${TMPDIR:?}"/*
    done
}

"$mode"
if [ $failures -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "all passed"
