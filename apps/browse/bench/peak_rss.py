#!/usr/bin/env python3
"""The browser's peak resident memory after its load, a search and a sort,
as a user meets them: rowcache_browse started in a tmux pane (160 x 53),
left to load the whole result ("complete" on the status line), then
`/zqxj` Enter until "not found" shows, then `s` (a sort by the first
column) until "sorted" shows.  After each step it prints the process's
peak resident set (VmHWM in /proc) beside the cache's bytes and what the
browser keeps beside them, as its status line gives them, and the target
of 1.2 times the cache plus 30 MB.

  apps/browse/bench/peak_rss.py --pg CONNINFO --query SQL
  apps/browse/bench/peak_rss.py --db FILE --query SQL

The release build must be there (cmake --build --preset release);
ROWCACHE_BROWSE names another build, as for save_search.py.
"""
import re
import sys
import time
from pathlib import Path

# The pane and the program's path, as the save and the search are timed.
from save_search import BROWSER, Pane

MB = 1e6


def program_pid(pane):
    """The pane's shell's one child: the browser."""
    shell = pane.tmux("display-message", "-p", "#{pane_pid}").strip()
    children = Path("/proc/%s/task/%s/children" % (shell, shell)).read_text().split()
    if len(children) != 1:
        raise SystemExit("the pane's shell has %d children, not the browser alone" %
                         len(children))
    return children[0]


def peak_bytes(pid):
    status = Path("/proc/%s/status" % pid).read_text()
    return int(re.search(r"^VmHWM:\s+(\d+) kB", status, re.M).group(1)) * 1024


def status_figures(screen):
    """The cache's bytes and the bytes kept beside them, from the status line."""
    cache = re.search(r"cache ([\d.]+) ([KMG])B", screen)
    kept = re.search(r"kept ([\d.]+) ([KMG])B", screen)
    scale = {"K": 1e3, "M": 1e6, "G": 1e9}
    def bytes_of(match):
        return float(match.group(1)) * scale[match.group(2)] if match else 0.0
    if cache is None:
        raise SystemExit("no cache bytes on the status line:\n" + screen)
    return bytes_of(cache), bytes_of(kept)


def main():
    args = sys.argv[1:]
    if len(args) != 4 or args[0] not in ("--pg", "--db") or args[2] != "--query":
        raise SystemExit(__doc__)
    pane = Pane()
    try:
        pane.literal("%s %s '%s' --query '%s'" % (BROWSER, args[0], args[1], args[3]))
        pane.keys("Enter")
        pane.wait_for("complete", 600)
        time.sleep(0.5)
        pid = program_pid(pane)
        steps = [("load", None, None), ("search", "/zqxj", "not found"), ("sort", "s", "sorted")]
        for name, keys, done in steps:
            if keys is not None:
                pane.literal(keys)
                if keys.startswith("/"):
                    pane.keys("Enter")
                pane.wait_for(done, 600)
                time.sleep(0.5)
            cache, kept = status_figures(pane.tmux("capture-pane", "-p"))
            peak = peak_bytes(pid)
            target = 1.2 * cache + 30 * MB
            print("after the %s: peak RSS %.1f MB, cache %.1f MB, kept %.1f MB; target %.1f MB: %s"
                  % (name, peak / MB, cache / MB, kept / MB, target / MB,
                     "met" if peak <= target else "missed by %.1f MB" % ((peak - target) / MB)))
        pane.keys("q")
        time.sleep(0.5)
    finally:
        pane.close()


if __name__ == "__main__":
    main()
