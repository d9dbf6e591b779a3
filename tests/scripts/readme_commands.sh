#!/usr/bin/env bash
# Runs the commands of the command tables in README.md and docs/*.md as a
# user types them, at the project's root, with their own build steps:
#
#   tests/scripts/readme_commands.sh          runs every command
#   tests/scripts/readme_commands.sh --list   lists them with their rules
#
# A command table is one whose header is `| what | command |`, in README.md
# or any Markdown file under docs/; its last column holds the command in
# backticks.  Each command must have a rule below, saying how it is driven;
# a command the tables show without a rule fails the run, and so does a
# rule whose command no table shows any more.  Adding a command to a table
# is adding its line here.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1

# command | rule | what its output must hold (run, terminal) or why it is
# not run (skip):
#   run       runs to its end; exit 0 and the text in its output
#   terminal  runs in a terminal (tmux); once the browser's status line
#             shows, q quits it; exit 0 and the text on the screen
#   skip      not run here, for the reason given
rules=(
    "cmake --preset release && cmake --build --preset release|run|"
    "scripts/run-demo|run|every row matched"
    "scripts/run-demo-server|run|every row matched"
    "cpack --config build/release/CPackConfig.cmake -B build/release/packages|run|CPack: - package: "
    "scripts/run-odbc|run|10 rows fetched"
    "scripts/run-odbc --server|run|10 rows fetched"
    "scripts/run-browse|terminal|blocks outstanding, nothing left"
    "scripts/run-browse-server|terminal|blocks outstanding, nothing left"
    "scripts/run-browse-bench|skip|a benchmark of many minutes; its figures are in docs/browser.md"
    "scripts/run-browse-peers|skip|a benchmark beside other programs; its figures are in docs/browser.md"
)

# Each command of every command table, one a line, in the tables' order.
table_commands() {
    local file
    for file in README.md docs/*.md; do
        [ -f "$file" ] || continue
        awk '
            /^\| what \| command \|$/ { table = 1; next }
            table && !/^\|/ { table = 0 }
            table && /^\|---/ { next }
            table {
                if (match($0, /`[^`]*` \|$/)) print substr($0, RSTART + 1, RLENGTH - 4)
                else { print "unreadable row: " $0; exit 1 }
            }' "$file"
    done
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The rule line of COMMAND, or nothing.
rule_of() {
    local line
    for line in "${rules[@]}"; do
        if [ "${line%%|*}" = "$1" ]; then
            printf '%s\n' "$line"
            return
        fi
    done
}

work=$(mktemp -d -t rowcache-readme.XXXXXX) || exit 1
socket=rowcache-readme-$$
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

run_plain() {
    local command=$1 expect=$2 log=$work/out status=0
    timeout 1800 bash -c "$command" >"$log" 2>&1 </dev/null || status=$?
    if [ $status -ne 0 ]; then
        tail -n 40 "$log" >&2
        fail "$command: exit $status"
    elif [ -n "$expect" ] && ! grep -qF -- "$expect" "$log"; then
        tail -n 40 "$log" >&2
        fail "$command: its output does not say \"$expect\""
    fi
}

# The screen of the terminal, with what scrolled off it.
screen() {
    tmux -L "$socket" capture-pane -p -S -200 2>/dev/null
}

# Waits up to SECONDS for the screen to show the pattern.
await() {
    local pattern=$1 seconds=$2 ticks=0
    until screen | grep -qE -- "$pattern"; do
        ticks=$((ticks + 1))
        [ $ticks -le $((seconds * 10)) ] || return 1
        sleep 0.1
    done
}

# The browser's status line starts with "rows "; the shell below it prints
# the command's exit status once it has ended.
run_terminal() {
    local command=$1 expect=$2
    command -v tmux >/dev/null ||
        { fail "$command: tmux not found (scripts/ci-install installs it)"; return; }
    # From a file, so that no quote in the command meets tmux's own.
    printf '%s\n' "$command" >"$work/command"
    tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 30 -c "$root" \
        "bash '$work/command'; echo \"readme-exit \$?\"; sleep 600" ||
        { fail "$command: tmux did not start"; return; }
    if ! await '^rows ' 1800; then
        screen >&2
        fail "$command: the browser's first screen did not show"
    fi
    tmux -L "$socket" send-keys q
    if ! await '^readme-exit [0-9]+$' 120; then
        screen >&2
        fail "$command: q did not end it"
    elif ! screen | grep -qx 'readme-exit 0'; then
        screen >&2
        fail "$command: $(screen | grep '^readme-exit')"
    elif ! screen | grep -qF -- "$expect"; then
        screen >&2
        fail "$command: the screen does not say \"$expect\""
    fi
    tmux -L "$socket" kill-server 2>/dev/null
}

commands=$(table_commands) || { echo "$commands" | tail -n 1 >&2; exit 1; }
[ -n "$commands" ] || { echo "no command table found" >&2; exit 1; }

if [ "${1:-}" = --list ]; then
    while IFS= read -r command; do
        printf '%-75s %s\n' "$command" "$(rule_of "$command" | cut -d'|' -f2)"
    done <<<"$commands"
    exit 0
fi

for line in "${rules[@]}"; do
    grep -qxF -- "${line%%|*}" <<<"$commands" ||
        fail "a rule for a command no table shows: ${line%%|*}"
done
while IFS= read -r command; do
    IFS='|' read -r _ rule detail <<<"$(rule_of "$command")"
    case $rule in
    run)
        echo "readme: $command"
        run_plain "$command" "$detail"
        ;;
    terminal)
        echo "readme: $command"
        run_terminal "$command" "$detail"
        ;;
    skip) echo "readme: $command: not run: $detail" ;;
    *) fail "a command without a rule in $0: $command" ;;
    esac
done <<<"$commands"

if [ $failures -ne 0 ]; then
    echo "readme: $failures failures" >&2
    exit 1
fi
echo "readme: every command of the docs' command tables ran as shown"
