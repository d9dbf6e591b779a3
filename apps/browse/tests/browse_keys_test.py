"""The browser's keys on the throwaway PostgreSQL cluster, in a real
terminal (tmux_driver.py):

    browse_keys_test.py PROGRAM WORKDIR pg_keys PG_STATE

pg_keys: the record view names the server's types, S sorts as psql's
ORDER BY does, / finds a row.  The keys over SQLite and generated rows are
tested without a terminal, by key scripts (tests/screens)."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browse_test import Cluster  # noqa: E402
from tmux_driver import Browser, Failed, check_end, check_rows, expect  # noqa: E402

WIDTH = 120


def cursor_row(screen):
    match = re.search(r"\| row ([\d,]+)", screen.status)
    return int(match.group(1).replace(",", "")) if match else -1


def shown_order(screen):
    numbers = []
    for line in screen.lines[1:-2]:
        match = re.match(r"\s*([0-9][0-9,]*) ", line)
        if match:
            numbers.append(int(match.group(1).replace(",", "")))
    return numbers


def case_pg_keys(program, workdir, state):
    cluster = Cluster(state)
    query = "SELECT id, name, ratio, maybe, note FROM browse_rows WHERE id <= 3000 ORDER BY id"
    browser = Browser(program, ["--pg", cluster.conninfo, "--query", query], workdir,
                      env={"PGPASSFILE": cluster.passfile}, width=WIDTH)
    try:
        browser.wait("the rows", lambda s: "complete" in s.status)
        browser.keys("Enter")
        s = browser.wait("the record", lambda s: s.lines[0].startswith("record of row 1"))
        lines = s.lines[1:-2]
        for heading in ("id  integer", "name  character varying(24)", "ratio  double precision",
                        "maybe  integer", "note  text"):
            expect(heading in lines, "the record does not name the type: " + heading, s)
        browser.keys("Escape", "Right", "Right", "Right", "S")
        s = browser.wait("sorted by maybe", lambda s: "sorted by maybe \u2193" in s.status)
        want = [int(x) for x in cluster.admin(
            "SELECT id FROM (%s) q ORDER BY maybe DESC NULLS LAST, id LIMIT %d;"
            % (query, len(shown_order(s)))).split()]
        expect(shown_order(s) == want, "not psql's order: %s" % want, s)
        shown = [0, 3, 4]  # id stays, the columns from maybe on
        check_rows(s, cluster.expected, columns=shown)
        browser.keys("u", "/", "name 2999", "Enter")
        s = browser.wait("the match", lambda s: cursor_row(s) == 2999)
        check_rows(s, cluster.expected, columns=shown)
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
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
