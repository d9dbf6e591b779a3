"""The browser in a real terminal (tmux_driver.py), one case a run:

    browse_test.py PROGRAM WORKDIR CASE [PG_STATE]

Cases on SQLite: sqlite_file (makes the file), walk (a 1,000,000-row file: the first screen while
loading, PgDn, End, Home, go to row 500,000, back up, each screen against
the database, q), bad_query, escapes
(control bytes in a name, a value and a message, shown escaped), signals
(resize, SIGINT, SIGTERM).  On the throwaway PostgreSQL cluster (PG_STATE
from scripts/pg-test-cluster): pg_table (makes the table), pg_walk, pg_lost (the backend ended
mid-load), pg_bad_query, pg_no_columns, pg_secrets (no secret of a connection
string shown), pg_masked_db (nor of a database named by a URI), and the small
results of PG_SHOWN, each shown whole and set against psql's text of it."""

import os
import signal
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_driver import Browser, Failed, check_end, check_rows, expect  # noqa: E402

ROWS = 1000000
LONG = "x" * 40  # wider than a column is drawn: shown cut and marked

# The same rows in SQLite and PostgreSQL: an integer key, a text, a real,
# a column with NULLs, a long text.
SQLITE_QUERY = "SELECT id, name, ratio, maybe, note FROM t ORDER BY id"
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

# Small results the browser must load whole and show as the server prints
# them: case -> (database, connection options, query).
PG_SHOWN = {
    # The query is wrapped with its closing parenthesis on a line of its
    # own, which a comment ending it cannot reach.
    "pg_comment": ("rowcache", "",
                   "SELECT id, name FROM items WHERE id <= 3 ORDER BY id -- the first three"),
    # A LATIN1 database read in UTF-8: its accented letters take more bytes
    # as sent than on the server, in an unbounded and a bounded column.
    "pg_latin1": ("rowcache_latin1", "client_encoding=UTF8",
                  "SELECT id, word, short FROM words ORDER BY id"),
    # SQL_ASCII sends the UTF-8 bytes as they are: a varchar(5) of
    # five letters may take more than five bytes.
    "pg_sql_ascii": ("rowcache", "client_encoding=SQL_ASCII",
                     "SELECT k, (CASE WHEN k = 1 THEN 'abc' ELSE 'grüße' END)::varchar(5) AS w "
                     "FROM generate_series(1, 3) AS k ORDER BY k"),
    # Types without a binary reading, as their output functions print them.
    "pg_output_text": ("rowcache", "",
                       "SELECT * FROM (VALUES (1, '192.168.0.1'::inet, '10.0.0.0/8'::cidr, "
                       "'<?xml version=\"1.0\"?><a/>'::xml, '::1'::address, "
                       "interval '1 day 02:03:04', '12.5'::money), "
                       "(2, '::1', '::/0', '<b>x</b>', '10.1.2.3', NULL, NULL)) "
                       "AS t(k, ip, net, doc, addr, span, cash) ORDER BY k"),
    # More than 32,767 base-10,000 digits.
    "pg_big_numeric": ("rowcache", "", "SELECT 9e131071 + 1 AS n"),
    # Reals at their own precision, the non-finite values and booleans as
    # the server writes them.
    "pg_numbers": ("rowcache", "",
                   "SELECT * FROM (VALUES (1, 0.1::real, 0.1::float8, true), "
                   "(2, 'NaN'::real, 'NaN'::float8, false), "
                   "(3, 'Infinity'::real, '-Infinity'::float8, NULL), "
                   "(4, 1234567::real, 1e15::float8, true), "
                   "(5, -1461210::real, 1.5e-7::float8, false)) AS t(k, r, d, b) ORDER BY k"),
    # An EUC_JIS_2004 database's varchar(1) of 6 bytes in UTF-8: no bound
    # is taken ahead, so it loads (make_euc_jis_db.sh makes the database).
    "pg_euc_jis": ("rowcache_eucjis", "client_encoding=UTF8", "SELECT id, k FROM kana ORDER BY id"),
    # Long values out of line: one of 1 MB among short ones, and a column
    # where every value is long.
    "pg_long_values": ("rowcache", "",
                       "SELECT k, CASE WHEN k = 3 THEN 'long ' || k || repeat('x', 1000000) "
                       "ELSE 'v' || k END AS t, k || ':' || repeat(chr(97 + k % 26), 300000) AS w "
                       "FROM generate_series(1, 10) AS k ORDER BY k"),
}
# A query that keeps the server busy in the opening step.
PG_SLEEP_QUERY = "SELECT pg_sleep(20)::text AS slept"
# A query SQLite works on for many seconds before its one row.
SQLITE_SLOW_QUERY = ("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                     "WHERE i < 1000000000) SELECT max(i) AS m FROM c")
# A database whose name is a URI with a password in it.
URI_DATABASE = "postgresql://u:Hunter2Secret@h/d"


def row_of(i):
    return [str(i), "name %d" % i, i / 8.0, None if i % 3 == 0 else str(i * 7),
            LONG if i % 1000 == 1 else "n%d" % (i % 10)]


def rendered(values):
    return ["NULL" if v is None else v for v in values]


def make_sqlite(path):
    if os.path.exists(path):
        return
    db = sqlite3.connect(path + ".part")
    db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, ratio REAL, maybe INTEGER, note TEXT)")
    db.executemany("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
                   ((i, "name %d" % i, i / 8.0, None if i % 3 == 0 else i * 7,
                     LONG if i % 1000 == 1 else "n%d" % (i % 10)) for i in range(1, ROWS + 1)))
    db.commit()
    db.close()
    os.rename(path + ".part", path)


def sqlite_truth(path):
    def expected(numbers):
        db = sqlite3.connect(path)
        marks = ",".join(str(n) for n in numbers)
        rows = db.execute("SELECT id, name, ratio, maybe, note FROM t WHERE id IN (%s)" % marks)
        truth = {r[0]: rendered([str(r[0]), r[1], r[2], None if r[3] is None else str(r[3]), r[4]])
                 for r in rows}
        db.close()
        return truth
    return expected


class Cluster:
    def __init__(self, state):
        values = dict(line.split("=", 1) for line in open(state).read().split())
        self.folder, self.passfile = values["folder"], values["passfile"]
        self.conninfo = self.reader("rowcache")

    def reader(self, database, options=""):
        return "host=%s dbname='%s' user=rowcache_reader %s" % (self.folder, database, options)

    def admin(self, sql, database="rowcache"):
        return subprocess.run(
            ["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", self.folder,
             "-U", "rowcache_admin", "-d", database, "-F", "\x1f", "-P", "null=NULL"],
            input=sql, check=True, capture_output=True, text=True,
            env=dict(os.environ, PGCLIENTENCODING="UTF8")).stdout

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


def walk(browser, expected):
    """The first screen while loading, then PgDn, End, Home, go to row
    500,000 and back up, each screen against the database; q."""
    first = browser.wait("the first screen", lambda s: 1 in s.rows() and "loading" in s.status)
    expect(loaded(first) < ROWS, "the first screen came after the whole load", first)
    shown = check_rows(first, expected)
    expect(sorted(shown) == list(range(1, len(shown) + 1)), "the first screen is not rows 1..N", first)
    expect("row 1 " in first.status + " ", "the status does not show the row under the cursor", first)
    page = len(shown)
    browser.keys("NPage")
    s = browser.wait("PgDn", lambda s: page + 1 in s.rows())
    check_rows(s, expected)
    browser.keys("End")
    s = browser.wait("End following to the last row",
                     lambda s: "complete" in s.status and ROWS in s.rows(), timeout=120)
    check_rows(s, expected)
    expect("row 1,000,000" in s.status, "End does not put the cursor on the last row", s)
    browser.keys("Home")
    s = browser.wait("Home", lambda s: 1 in s.rows())
    check_rows(s, expected)
    browser.keys("g", "500000", "Enter")
    s = browser.wait("row 500,000", lambda s: 500000 in s.rows() and "row 500,000" in s.status)
    check_rows(s, expected)
    browser.keys("Up", "Up", "PPage")
    s = browser.wait("back up", lambda s: 500000 - 2 - page in s.rows() and 500000 not in s.rows())
    check_rows(s, expected)
    browser.keys("Right", "Right")
    s = browser.wait("two columns to the right, the first in place",
                     lambda s: [n for _, n in s.names()] == ["id", "ratio", "maybe", "note"])
    check_rows(s, expected, columns=[0, 2, 3, 4])
    browser.keys("q")
    check_end(*browser.ended(), want_rc=0)


def case_sqlite_file(_program, workdir, _):
    make_sqlite(os.path.join(workdir, "browse-rows.db"))


def case_walk(program, workdir, _):
    path = os.path.join(workdir, "browse-rows.db")
    make_sqlite(path)
    browser = Browser(program, ["--db", path, "--query", SQLITE_QUERY, "--pause", "5"], workdir)
    try:
        walk(browser, sqlite_truth(path))
    finally:
        browser.close()


def case_pg_table(_program, _workdir, state):
    Cluster(state).admin(PG_TABLE_SQL)


def case_pg_walk(program, workdir, state):
    cluster = Cluster(state)
    browser = Browser(program, ["--pg", cluster.conninfo, "--query", PG_QUERY, "--pause", "5"],
                      workdir, env={"PGPASSFILE": cluster.passfile})
    try:
        first = browser.wait("the first screen", lambda s: 1 in s.rows())
        expect("libpq's whole result" in first.status, "no libpq figure in the status", first)
        walk(browser, cluster.expected)
    finally:
        browser.close()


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


# The generated table's ids with long values beside them: t holds one text
# of 1 MB among short ones (its slot sized by the short ones, so all of
# what is shown of it comes from the store of long values), w only values
# of 300,000 bytes and more.
def bad_query(browser, wanted):
    try:
        s = browser.wait("the query's error", lambda s: wanted in s.text)
        expect("nothing was loaded" in s.status, "the status does not say nothing loaded", s)
        browser.keys("q")
        rc, same, text = browser.ended()
        expect(rc == 2 and same, "exit %d, terminal same %s: %s" % (rc, same, text))
        expect("no cache outstanding" in text, "the final line is missing: " + text)
    finally:
        browser.close()


def case_bad_query(program, workdir, _):
    bad_query(Browser(program, ["--rows", "10", "--query", "SELEC id FROM items"], workdir),
              'near "SELEC": syntax error')


# ESC ] 52 (a clipboard write), BEL, CR and two C1 controls (U+0085, and
# U+009B, CSI to some terminals), and how the browser shows them: escaped,
# so the terminal draws them as text and acts on none.
HOSTILE = "\x1b]52;c;SGVsbG8=\x07\r\u0085\u009b2J"
HOSTILE_SHOWN = "\\x1b]52;c;SGVsbG8=\\x07\\x0d\\u0085\\u009b2J"


def case_escapes(program, workdir, _):
    # A column name and a value on screen (cut at a third of the screen's
    # 120 cells, marked).
    value = "char(27, 93, 48, 59, 116, 7, 13, 133, 155)"
    query = "SELECT id, %s AS `n%s` FROM items ORDER BY id" % (value, HOSTILE)
    browser = Browser(program, ["--rows", "10", "--query", query], workdir)
    try:
        s = browser.wait("the rows", lambda s: 10 in s.rows() and "complete" in s.status)
        expect(s.names() and s.names()[1][1] == ("n" + HOSTILE_SHOWN)[:39] + "~",
               "the column name is not shown escaped", s)
        expect(s.rows()[1][1] == "\\x1b]0;t\\x07\\x0d\\u0085\\u009b",
               "the value is not shown escaped", s)
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        browser.close()
    # A database's message quoting the bytes: on the message line, and in
    # the final lines after the screen is given back.
    browser = Browser(program, ["--rows", "10", "--query", "SELECT `n%s` FROM items" % HOSTILE],
                      workdir)
    wanted = "no such column: n" + HOSTILE_SHOWN
    try:
        s = browser.wait("the query's error", lambda s: "no such column" in s.text)
        expect(wanted[:60] in s.message, "the message line does not show it escaped", s)
        browser.keys("q")
        rc, _same, text = browser.ended()
        expect(rc == 2 and wanted in text, "the final lines do not show it escaped: " + text)
    finally:
        browser.close()


def case_pg_bad_query(program, workdir, state):
    cluster = Cluster(state)
    bad_query(Browser(program, ["--pg", cluster.conninfo, "--query", "SELEC 1"], workdir,
                      env={"PGPASSFILE": cluster.passfile}), 'syntax error at or near "SELEC"')


def case_pg_no_columns(program, workdir, state):
    cluster = Cluster(state)
    bad_query(Browser(program, ["--pg", cluster.conninfo, "--query", "SELECT FROM (VALUES (1)) AS v"],
                      workdir, env={"PGPASSFILE": cluster.passfile}),
              "the query returns no columns")


def shown_whole(program, workdir, state, case):
    """The result loaded whole, every row on screen as psql prints it."""
    database, options, query = PG_SHOWN[case]
    cluster = Cluster(state)
    lines = cluster.admin(query + "\n;", database).splitlines()
    truth = {n: line.split("\x1f") for n, line in enumerate(lines, 1)}
    browser = Browser(program, ["--pg", cluster.reader(database, options), "--query", query],
                      workdir, env={"PGPASSFILE": cluster.passfile})
    try:
        s = browser.wait("the end of the load",
                         lambda s: "complete" in s.status or "INCOMPLETE" in s.status)
        expect("INCOMPLETE" not in s.status, "the load stopped", s)
        shown = check_rows(s, lambda numbers: {n: truth[n] for n in numbers if n in truth})
        expect(sorted(shown) == sorted(truth), "not every row is shown", s)
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        browser.close()


def case_pg_masked_db(program, workdir, state):
    # The final line names the database by the masked connection string.
    cluster = Cluster(state)
    if not cluster.admin("SELECT 1 FROM pg_database WHERE datname = '%s';" % URI_DATABASE):
        cluster.admin('CREATE DATABASE "%s";' % URI_DATABASE)
    browser = Browser(program, ["--pg", cluster.reader(URI_DATABASE), "--query", "SELECT 1 AS one"],
                      workdir, env={"PGPASSFILE": cluster.passfile})
    try:
        s = browser.wait("the end of the load", lambda s: "complete" in s.status)
        browser.keys("q")
        rc, same, text = browser.ended()
        check_end(rc, same, text, want_rc=0)
        expect("Hunter2Secret" not in s.text + text, "the password is shown: " + s.text + text)
        expect("dbname=********" in text, "the final lines do not name the database: " + text)
    finally:
        browser.close()


def case_pg_secrets(program, workdir, _):
    # A connection string's secret values (every option libpq marks secret)
    # never reach the screen or the final lines: on a failed connection, and
    # on a URI that libpq cannot read because of a quote in its password.
    for conninfo, wanted in (
            ("host=/nowhere password=PWSECRET1 sslpassword=SSLSECRET2", "cannot connect"),
            ('postgresql://u:ab"c%zzSECRET3@/db', "cannot be read")):
        browser = Browser(program, ["--pg", conninfo, "--query", "SELECT 1"], workdir)
        try:
            s = browser.wait("the connection's error", lambda s: wanted in s.text)
            browser.keys("q")
            rc, _same, text = browser.ended()
            for secret in ("PWSECRET1", "SSLSECRET2", "SECRET3"):
                expect(secret not in s.text + text, "a secret is shown: " + s.text + text)
            expect(rc == 2, "exit %d after a failed connection" % rc)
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
        if case in PG_SHOWN:
            shown_whole(program, workdir, state, case)
        else:
            globals()["case_" + case](program, workdir, state)
    except Failed as failure:
        print("FAILED: %s" % failure)
        return 1
    print("passed: %s" % case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
