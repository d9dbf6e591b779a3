"""The browser in a real terminal (tmux_driver.py), one case a run, for
what only a terminal shows: signals, resizes, the terminal given back, the
keys' bytes as a terminal sends them, and a load ended from outside while
it runs.  The features are tested without a terminal, by key scripts
(run_screens.py, tests/screens).

    browse_test.py PROGRAM WORKDIR CASE [PG_STATE]

Cases on SQLite: signals (resize, SIGINT, SIGTERM), signals_complete,
sqlite_cancel, resize_opening, typed_keys.  On the throwaway PostgreSQL
cluster (PG_STATE from scripts/pg-test-cluster): pg_table (makes the
table), pg_lost (the backend ended mid-load), pg_cancel."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pg_cluster  # noqa: E402
from screen_text import Failed, check_rows, expect  # noqa: E402
from tmux_driver import Browser, check_end  # noqa: E402

ROWS = 1000000

# An integer key, a text, a real, a column with NULLs, a long text.
PG_TABLE_SQL = """
DROP TABLE IF EXISTS browse_rows;
CREATE TABLE browse_rows AS
SELECT i AS id, ('name ' || i)::varchar(24) AS name, i / 8.0::float8 AS ratio,
       CASE WHEN i % 3 = 0 THEN NULL ELSE i * 7 END AS maybe,
       CASE WHEN i % 1000 = 1 THEN repeat('x', 40) ELSE 'n' || i % 10 END AS note
FROM generate_series(1, ROWS) AS i;
ALTER TABLE browse_rows ADD PRIMARY KEY (id);
GRANT SELECT ON browse_rows TO rowcache_reader;
""".replace("ROWS", str(ROWS))
PG_QUERY = "SELECT id, name, ratio, maybe, note FROM browse_rows ORDER BY id"

# A query that keeps the server busy in the opening step.
PG_SLEEP_QUERY = "SELECT pg_sleep(20)::text AS slept"
# A query SQLite works on for many seconds before its one row.
SQLITE_SLOW_QUERY = ("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                     "WHERE i < 1000000000) SELECT max(i) AS m FROM c")


class Cluster(pg_cluster.Cluster):
    def expected(self, numbers):
        out = self.admin("SELECT id, name, ratio, maybe, note FROM browse_rows WHERE id IN (%s);"
                         % ",".join(str(n) for n in numbers))
        truth = {}
        for line in out.splitlines():
            f = line.split("\x1f")
            truth[int(f[0])] = [f[0], f[1], float(f[2]), f[3], f[4]]
        return truth


def loaded(screen):
    """The rows-loaded count the status line shows."""
    words = screen.status.split()
    return int(words[1].replace(",", "")) if len(words) > 1 and words[0] == "rows" else -1


def case_pg_table(_program, _workdir, state):
    Cluster(state).admin(PG_TABLE_SQL)


def case_pg_lost(program, workdir, state):
    cluster = Cluster(state)
    browser = Browser(program, ["--pg", cluster.conninfo, "--query", PG_QUERY, "--pause", "20"],
                      workdir, env={"PGPASSFILE": cluster.passfile})
    try:
        browser.wait("some rows loading", lambda s: loaded(s) >= 20000 and "loading" in s.status)
        cluster.admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                      "WHERE usename = 'rowcache_reader' AND query LIKE 'COPY%browse_rows%';")
        s = browser.wait("the load stopped", lambda s: "INCOMPLETE" in s.status)
        expect("terminating connection" in s.message or "lost" in s.message,
               "the message line does not say the connection went", s)
        held = loaded(s)
        expect(0 < held < ROWS, "no partial load", s)
        browser.keys("End")
        s = browser.wait("End on what is loaded", lambda s: held in s.rows())
        check_rows(s, cluster.expected)
        browser.keys("g", str(held // 2), "Enter")
        s = browser.wait("row %d" % (held // 2), lambda s: held // 2 in s.rows())
        check_rows(s, cluster.expected)
        browser.keys("q")
        rc, same, text = browser.ended()
        check_end(rc, same, text, want_rc=2)
        expect("incomplete" in text, "the final lines do not say the load was incomplete: " + text)
    finally:
        browser.close()


def case_signals(program, workdir, _):
    # A resize redraws the rows to the new height, the status at the bottom.
    # While loading, a first Ctrl-C cancels the load and a second quits.
    for stop, rc in (("resize", None), ("INT", 130), ("INT then q", 0), ("TERM", 143)):
        browser = Browser(program, ["--rows", "1000000", "--pause", "20"], workdir, height=20)
        try:
            s = browser.wait("the first screen", lambda s: 1 in s.rows() and "loading" in s.status)
            expect(browser.alternate_screen(), "the browser does not take the whole screen", s)
            if stop == "resize":
                browser.resize(100, 40)
                s = browser.wait("the resized screen",
                                 lambda s: len(s.lines) == 40 and 37 in s.rows())
                expect(s.status.startswith("rows "), "the status is not above the message", s)
                browser.keys("q")
                check_end(*browser.ended(), want_rc=0)
                continue
            if stop.startswith("INT"):
                browser.keys("C-c")
                s = browser.wait("the cancelled load", lambda s: "cancelled" in s.status)
                rows = loaded(s)
                expect(rows > 0 and rows < 1000000, "the rows loaded are not kept", s)
                time.sleep(0.3)
                expect(loaded(browser.screen()) == rows, "the load goes on after the cancel", s)
                if stop == "INT then q":
                    # Cancelling is the user's choice, as q mid-load is: 0.
                    browser.keys("q")
                    got, same, text = browser.ended()
                    check_end(got, same, text, want_rc=0)
                    continue
                browser.keys("C-c")
            else:
                os.kill(browser.pid(), signal.SIGTERM)
            got, same, text = browser.ended()
            check_end(got, same, text, want_rc=rc)
            expect(not browser.alternate_screen(), "the screen was not given back: " + text)
            expect("stopped by SIG" + stop in text, "the final lines do not name the signal: " + text)
        finally:
            browser.close()


def case_typed_keys(program, workdir, _):
    # What the terminal sends for a character beyond ASCII (UTF-8 bytes) and
    # for End is read as one key each: /café finds café on row 3, not cafe
    # on row 2.
    query = ("SELECT 1 AS id, 'x' AS t UNION ALL SELECT 2, 'cafe' UNION ALL SELECT 3, 'café' "
             "UNION ALL SELECT 4, 'y'")
    browser = Browser(program, ["--query", query], workdir)
    try:
        browser.wait("the rows", lambda s: 4 in s.rows() and "complete" in s.status)
        browser.keys("/", "café", "Enter")
        s = browser.wait("the match", lambda s: "found in t of row 3" in s.message)
        browser.keys("Home", "End")
        browser.wait("the last row", lambda s: "| row 4 |" in s.status)
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        browser.close()


def case_signals_complete(program, workdir, _):
    # With the load complete there is nothing to cancel: Ctrl-C quits at once.
    browser = Browser(program, ["--rows", "100"], workdir)
    try:
        browser.wait("the complete load", lambda s: "complete" in s.status)
        browser.keys("C-c")
        got, same, text = browser.ended()
        check_end(got, same, text, want_rc=130)
        expect("stopped by SIGINT" in text, "the final lines do not name the signal: " + text)
    finally:
        browser.close()


def cancel_opening(browser, what):
    """Ctrl-C while the query opens: the notice says cancelled within a
    second, and a second Ctrl-C quits with 130."""
    try:
        browser.wait("the opening screen", lambda s: "running the query" in s.status)
        time.sleep(0.5)
        asked = time.monotonic()
        browser.keys("C-c")
        s = browser.wait("the cancel", lambda s: "cancelled" in s.status, timeout=10)
        took = time.monotonic() - asked
        expect(took < 1.5, "%s: the cancel took %.1f s" % (what, took), s)
        browser.keys("C-c")
        rc, same, text = browser.ended(timeout=10)
        expect(rc == 130 and same, "%s: exit %d after the second Ctrl-C: %s" % (what, rc, text))
        expect("nothing was cached" in text, "%s: the final lines: %s" % (what, text))
    finally:
        browser.close()


def case_sqlite_cancel(program, workdir, _):
    cancel_opening(Browser(program, ["--rows", "10", "--query", SQLITE_SLOW_QUERY], workdir),
                   "SQLite")


def case_pg_cancel(program, workdir, state):
    cluster = Cluster(state)
    cancel_opening(Browser(program, ["--pg", cluster.conninfo, "--query", PG_SLEEP_QUERY], workdir,
                           env={"PGPASSFILE": cluster.passfile}), "PostgreSQL")


def case_resize_opening(program, workdir, _):
    # The opening step's screen follows a resize while the query runs.
    browser = Browser(program, ["--rows", "10", "--query", SQLITE_SLOW_QUERY], workdir, height=20)
    try:
        browser.wait("the opening screen", lambda s: "running the query" in s.status)
        browser.resize(100, 40)
        browser.wait("the resized opening screen",
                     lambda s: len(s.lines) == 40 and "running the query" in s.status, timeout=5)
        browser.keys("C-c")
        browser.wait("the cancel", lambda s: "cancelled" in s.status, timeout=10)
        # Cancelled before the first row, q still ends what the user chose.
        browser.keys("q")
        rc, same, _text = browser.ended(timeout=10)
        expect(rc == 0 and same, "exit %d after q" % rc)
    finally:
        browser.close()


def main():
    program, workdir, case = sys.argv[1:4]
    state = sys.argv[4] if len(sys.argv) > 4 else None
    os.makedirs(workdir, exist_ok=True)
    try:
        globals()["case_" + case](program, workdir, state)
    except Failed as failure:
        print("FAILED: %s" % failure)
        return 1
    print("passed: %s" % case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
