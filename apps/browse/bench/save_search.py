#!/usr/bin/env python3
"""A save to CSV and a search that finds nothing, timed in a terminal from
the key to the message, as a user meets them: rowcache_browse started in a
tmux pane (160 x 53), left to load the whole result ("complete" on the
status line), then, RUNS times each, `w` with a file name and Enter until
"saved" shows, and `/zqxj` Enter until "not found" shows; the pane is read
every 5 ms.  Prints the median, the fastest and the slowest of each.  A
figure includes tmux's delivery of the key and the capture's cost (a few
ms); --measure gives the inside view.

  apps/browse/bench/save_search.py [ROWS [RUNS]]        (default 10000000 5)
  apps/browse/bench/save_search.py --pg CONNINFO --query SQL [RUNS]
  apps/browse/bench/save_search.py --pspg [ROWS [RUNS]]

--pspg times pspg the same way over the SQLite file as `sqlite3 -csv`
prints it: `\save all csv` and the file name, Enter until its prompt is
gone; `/zqxj` Enter until "Not found".

The SQLite case reads scripts/bench-data's INTEGER PRIMARY KEY file of ROWS
rows.  The file saved is build/save-search.csv, removed after each run.
The release build must be there (cmake --build --preset release).
"""
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

from bench_common import BROWSER, KEYED_QUERY, ROOT, keyed_file

POLL = 0.005
SAVED = ROOT / "build" / "save-search.csv"


class Pane:
    def __init__(self):
        self.socket = "rowcache-save-search-%d" % os.getpid()
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "160", "-y", "53", "sh")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), capture_output=True,
                              text=True).stdout

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def literal(self, text):
        self.tmux("send-keys", "-l", text)

    def wait_for(self, text, limit, gone=False):
        """Seconds until `text` is on screen (or, `gone`, no longer is)."""
        start = time.monotonic()
        while (text in self.tmux("capture-pane", "-p")) == gone:
            if time.monotonic() - start > limit:
                raise SystemExit("no %r after %d s" % (text, limit))
            time.sleep(POLL)
        return time.monotonic() - start

    def close(self):
        self.tmux("kill-server")


def timed(pane, runs, prompt_key, text, done, gone=False):
    """Seconds from Enter to `done`, a run each; the message cleared between."""
    seconds = []
    for _ in range(runs):
        if SAVED.exists():
            SAVED.unlink()
        pane.literal(prompt_key)
        time.sleep(0.2)
        if prompt_key.startswith("\\"):
            pane.keys("Enter") # pspg's command, then its prompt
            time.sleep(0.2)
            pane.keys("C-u") # the prompt holds the last name given
            time.sleep(0.2)
        pane.literal(text)
        time.sleep(0.2)
        start = time.monotonic()
        pane.keys("Enter")
        if gone:
            time.sleep(POLL)
        pane.wait_for(done, 120, gone)
        seconds.append(time.monotonic() - start)
        if prompt_key != "/" and not SAVED.exists():
            raise SystemExit("no file saved at %s" % SAVED)
        pane.keys("Home") # a key that replaces the message
        time.sleep(0.5)
    if SAVED.exists():
        SAVED.unlink()
    return seconds


def report(what, seconds):
    print("%s: median %.3f s, fastest %.3f, slowest %.3f (%d runs)" %
          (what, statistics.median(seconds), min(seconds), max(seconds), len(seconds)))


def pspg_runs(pane, source, label, runs):
    if source[0] != "--db":
        raise SystemExit("--pspg reads the SQLite file only")
    pane.literal("sqlite3 -csv -header %s '%s' | pspg --csv" % (source[1], source[3]))
    pane.keys("Enter")
    pane.wait_for("Search", 600) # its key bar, once the rows are read
    time.sleep(0.5)
    report("pspg, " + label + ", save to CSV, from Enter to its prompt gone",
           timed(pane, runs, "\\save all csv", str(SAVED), "save to CSV file", gone=True))
    report("pspg, " + label + ", search finding nothing, from Enter to \"Not found\"",
           timed(pane, runs, "/", "zqxj", "Not found"))


def main():
    args = sys.argv[1:]
    pspg = args[:1] == ["--pspg"]
    args = args[1:] if pspg else args
    if args[:1] == ["--pg"]:
        source = ["--pg", args[1], "--query", args[3]]
        label = "server"
        runs = int(args[4]) if len(args) > 4 else 5
    else:
        rows = args[0] if args else "10000000"
        runs = int(args[1]) if len(args) > 1 else 5
        db = keyed_file(rows)
        source = ["--db", db, "--query", KEYED_QUERY]
        label = "SQLite, %s rows" % f"{int(rows):,}"
    pane = Pane()
    try:
        if pspg:
            pspg_runs(pane, source, label, runs)
        else:
            pane.literal(" ".join([BROWSER] + ["'%s'" % a for a in source]))
            pane.keys("Enter")
            pane.wait_for("complete", 300)
            time.sleep(0.5)
            report(label + ", save to CSV, from Enter to \"saved\"",
                   timed(pane, runs, "w", str(SAVED), "saved "))
            report(label + ", search finding nothing, from Enter to \"not found\"",
                   timed(pane, runs, "/", "zqxj", "not found"))
        pane.keys("q")
    finally:
        pane.close()


if __name__ == "__main__":
    main()
