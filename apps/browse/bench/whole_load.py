#!/usr/bin/env python3
"""The browser's whole load timed from its launch, as a user meets it,
beside the bare client launched the same way: each started in a tmux pane
(160 x 53), the pane read every 5 ms until `complete` shows (the browser's
status line; the bare client prints the word when it is done), then q.
Runs alternate, browser and bare client, so that both see the same load of
a shared machine.  Prints the medians and their ratio over RUNS runs
(default 5).

  apps/browse/bench/whole_load.py [ROWS [RUNS]]          the INTEGER PRIMARY KEY file
  apps/browse/bench/whole_load.py --pg CONNINFO QUERY [RUNS]

The SQLite file is scripts/bench-data's (default 10000000 rows).  The bare
clients (bare_sqlite.c, bare_pg.c beside this script) are compiled with cc
into build/whole-load/; the release build must be there (cmake --build
--preset release).  With --pg the password comes from libpq's own sources
(PGPASSFILE), never the command line.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time
from pathlib import Path

from bench_common import BROWSER, KEYED_QUERY, ROOT, keyed_file

HERE = Path(__file__).resolve().parent
OUT = ROOT / "build" / "whole-load"
POLL = 0.005


def compile_bare(name, flags):
    OUT.mkdir(parents=True, exist_ok=True)
    program = OUT / name
    subprocess.run(["cc", "-O2", "-o", str(program), str(HERE / (name + ".c"))] + flags,
                   check=True)
    return str(program)


def pg_flags():
    include = subprocess.run(["pg_config", "--includedir"], check=True, capture_output=True,
                             text=True).stdout.strip()
    return ["-I" + include, "-lpq"]


def timed(tmux, command, quit_keys):
    """Seconds from the command typed to `complete` on the pane."""
    tmux("send-keys", "C-u", "clear", "Enter")
    time.sleep(0.3)
    start = time.monotonic()
    tmux("send-keys", command, "Enter")
    while "complete" not in tmux("capture-pane", "-p"):
        if time.monotonic() - start > 120:
            raise SystemExit("not complete after 120 s: " + command)
        time.sleep(POLL)
    seconds = time.monotonic() - start
    if quit_keys:
        tmux("send-keys", quit_keys)
    time.sleep(0.5)
    return seconds


def main():
    args = sys.argv[1:]
    if args and args[0] == "--pg":
        conninfo, query = args[1], args[2]
        runs = int(args[3]) if len(args) > 3 else 5
        source = "--pg %s --query %s" % (shlex.quote(conninfo), shlex.quote(query))
        bare = "%s %s %s" % (compile_bare("bare_pg", pg_flags()), shlex.quote(conninfo),
                             shlex.quote(query))
        label = query
    else:
        rows = args[0] if args else "10000000"
        runs = int(args[1]) if len(args) > 1 else 5
        db = keyed_file(rows)
        query = KEYED_QUERY
        source = "--db %s --query %s" % (shlex.quote(db), shlex.quote(query))
        bare = "%s %s %s" % (compile_bare("bare_sqlite", ["-lsqlite3"]), shlex.quote(db),
                             shlex.quote(query))
        label = "SQLite, %s rows" % f"{int(rows):,}"
    socket = "rowcache-whole-load-%d" % os.getpid()

    def tmux(*words):
        return subprocess.run(["tmux", "-L", socket] + list(words), capture_output=True,
                              text=True).stdout

    tmux("-f", "/dev/null", "new-session", "-d", "-x", "160", "-y", "53", "sh")
    browser, client = [], []
    try:
        for _ in range(runs):
            browser.append(timed(tmux, "%s %s" % (shlex.quote(BROWSER), source), "q"))
            client.append(timed(tmux, bare, None))
    finally:
        tmux("kill-server")
    b, c = statistics.median(browser), statistics.median(client)
    print("whole load from launch, %s: browser median %.3f s (%.3f to %.3f), bare client "
          "%.3f s (%.3f to %.3f), ratio %.2f (%d runs)" % (label, b, min(browser), max(browser),
                                                         c, min(client), max(client), b / c,
                                                         runs))


if __name__ == "__main__":
    main()
