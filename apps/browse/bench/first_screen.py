#!/usr/bin/env python3
"""The browser's first screen timed from its launch, as a user meets it:
rowcache_browse started in a tmux pane (160 x 53) on scripts/bench-data's
INTEGER PRIMARY KEY file, the pane read every 3 ms until row 1's name is on
screen, then q.  Prints the median, the fastest and the slowest of RUNS
runs (default 15).  A figure includes tmux's own start of the command and
its capture's cost (a few ms); --measure gives the inside view.

  apps/browse/bench/first_screen.py [ROWS [RUNS]]     (default 1000000 15)
  apps/browse/bench/first_screen.py --pg CONNINFO --query SQL --until TEXT [RUNS]

--pg runs the query on a server and waits for TEXT, which the first
screen shows and the opening notice does not (a column's name, row 1's
value); the password comes from PGPASSFILE as libpq reads it.

The release build must be there (cmake --build --preset release).
"""
import os
import sqlite3
import statistics
import subprocess
import sys
import time
from pathlib import Path

from bench_common import BROWSER, KEYED_QUERY, ROOT, keyed_file

POLL = 0.003


def first_name(db):
    """Row 1's name, as scripts/bench-data makes it."""
    return sqlite3.connect(db).execute("SELECT name FROM t ORDER BY id LIMIT 1").fetchone()[0]


def main():
    args = sys.argv[1:]
    if args[:1] == ["--pg"]:
        if len(args) < 6 or args[2] != "--query" or args[4] != "--until":
            raise SystemExit(__doc__)
        source = ["--pg", args[1], "--query", args[3]]
        wanted = args[5]
        runs = int(args[6]) if len(args) > 6 else 15
        label = "server"
    else:
        rows = args[0] if args else "1000000"
        runs = int(args[1]) if len(args) > 1 else 15
        db = keyed_file(rows)
        source = ["--db", db, "--query", KEYED_QUERY]
        wanted = first_name(db)
        label = "%s rows" % f"{int(rows):,}"
    command = " ".join([BROWSER] + ["'%s'" % a for a in source])
    socket = "rowcache-first-screen-%d" % os.getpid()

    def tmux(*args):
        return subprocess.run(["tmux", "-L", socket] + list(args), capture_output=True,
                              text=True).stdout

    tmux("-f", "/dev/null", "new-session", "-d", "-x", "160", "-y", "53", "sh")
    seconds = []
    try:
        for _ in range(runs):
            tmux("send-keys", "clear", "Enter")
            time.sleep(0.3)
            start = time.monotonic()
            tmux("send-keys", command, "Enter")
            while wanted not in tmux("capture-pane", "-p"):
                if time.monotonic() - start > 30:
                    raise SystemExit("no first screen after 30 s")
                time.sleep(POLL)
            seconds.append(time.monotonic() - start)
            tmux("send-keys", "q")
            time.sleep(0.5)
    finally:
        tmux("kill-server")
    print("first screen from launch, %s: median %.1f ms, fastest %.1f, slowest %.1f "
          "(%d runs)" % (label, statistics.median(seconds) * 1e3, min(seconds) * 1e3,
                         max(seconds) * 1e3, runs))


if __name__ == "__main__":
    main()
