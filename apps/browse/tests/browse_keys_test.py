"""The browser's keys in a real terminal (tmux_driver.py), one case a run:

    browse_keys_test.py PROGRAM WORKDIR CASE [PG_STATE]

Each check reads the screen and sets it against the database.  On SQLite
files: record (the record view over a 10 MB text, a blob's hex dump, a text
of lines), search (/, |, n, N, smart case, not found, over rows still
loading, the match marked), sort (s, S, u, NULLs last, while loading),
save (w, a count, the overwrite question), keys (help, an unknown key,
j/k/Space/b/Ctrl-F/Ctrl-B, the status line at 80 columns, m), columns
(widths that stay while scrolling, the frozen first column, < and >, h and
l, numbers right-aligned).  On the throwaway PostgreSQL cluster: pg_keys
(the server's type names, a sort and a search against psql)."""

import csv
import os
import re
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browse_test import ROWS, SQLITE_QUERY, Cluster, loaded, make_sqlite, sqlite_truth  # noqa: E402
from tmux_driver import Browser, Failed, check_end, check_rows, expect  # noqa: E402

WIDTH = 120
VALUE_CELLS = WIDTH - 2  # the record view's values, indented by two
BIG = "".join("%07d " % i for i in range(1250000))  # 10,000,000 bytes
BLOB = bytes([0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x41])


def make_records(path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE r(k INTEGER, note TEXT, data BLOB)")
    db.executemany("INSERT INTO r VALUES (?, ?, ?)",
                   [(1, "short", BLOB), (2, BIG, None), (3, "line one\nline two", b"")])
    db.commit()
    db.close()


def record_lines(screen):
    """The record view's lines under its heading line."""
    return screen.lines[1:-2]


def big_offsets(lines):
    """Where in BIG each shown value line starts; None unless every line is
    a whole line of the wrapped value, each after the one before."""
    offsets = []
    for line in lines:
        text = line[2:]
        at = BIG.find(text)
        if not line.startswith("  ") or at < 0 or at % VALUE_CELLS != 0 or \
                BIG[at:at + VALUE_CELLS].rstrip() != text:
            return None
        offsets.append(at)
    if any(b - a != VALUE_CELLS for a, b in zip(offsets, offsets[1:])):
        return None
    return offsets


def case_record(program, workdir, _):
    path = os.path.join(workdir, "records.db")
    make_records(path)
    browser = Browser(program, ["--db", path, "--query", "SELECT k, note, data FROM r ORDER BY k"],
                      workdir, width=WIDTH)
    try:
        browser.wait("the rows", lambda s: 3 in s.rows() and "complete" in s.status)
        browser.keys("Enter")
        s = browser.wait("the record of row 1", lambda s: s.lines[0].startswith("record of row 1"))
        lines = record_lines(s)
        expect(lines[:6] == ["k  INTEGER", "  1", "note  TEXT", "  short", "data  BLOB",
                             "  00000000  de ad be ef 00 41" + " " * 30 + "  |.....A|"],
               "the record does not show each name, type and value", s)
        browser.keys("Down")
        # The value wrapped from its start, after the names and types.
        browser.wait("the record of row 2", lambda s: record_lines(s)[2] == "note  TEXT" and
                     (big_offsets(record_lines(s)[3:]) or [-1])[0] == 0)
        # Each page goes on where the last ended: 27 lines a page, 3 of them
        # above the value on the first.
        page = 27 * VALUE_CELLS
        browser.keys(*(["NPage"] * 20 + ["Space"] * 20))
        far = 40 * page - 3 * VALUE_CELLS
        browser.wait("40 pages into the value",
                     lambda s: (big_offsets(record_lines(s)) or [-1])[0] == far)
        browser.keys("b", "PPage")
        browser.wait("two pages back",
                     lambda s: (big_offsets(record_lines(s)) or [-1])[0] == far - 2 * page)
        browser.keys("j")
        s = browser.wait("the record of row 3", lambda s: s.lines[0].startswith("record of row 3"))
        lines = record_lines(s)
        expect(lines[2:5] == ["note  TEXT", "  line one\\n", "  line two"],
               "a text of two lines is not shown on two lines", s)
        expect(lines[6] == "  (an empty blob)", "an empty blob is not said so", s)
        browser.keys("k", "Escape")
        s = browser.wait("the rows again", lambda s: s.names() and 2 in s.rows())
        expect("row 2" in s.status, "back from the record view the cursor is not on row 2", s)
        browser.keys("x")
        browser.wait("x opens it too", lambda s: s.lines[0].startswith("record of row 2"))
        browser.keys("q")
        browser.wait("q goes back", lambda s: s.names())
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        browser.close()


def walk_file(workdir):
    path = os.path.join(workdir, "browse-rows.db")
    make_sqlite(path)
    return path


def cursor_row(screen):
    match = re.search(r"\| row ([\d,]+)", screen.status)
    return int(match.group(1).replace(",", "")) if match else -1


UNDERLINED = re.compile(r"\x1b\[([0-9;]*;)?4(;[0-9;]*)?m")


def case_search(program, workdir, _):
    path = walk_file(workdir)
    truth = sqlite_truth(path)
    browser = Browser(program, ["--db", path, "--query", SQLITE_QUERY, "--pause", "20"], workdir,
                      width=WIDTH)
    try:
        browser.wait("the first screen", lambda s: 1 in s.rows() and "loading" in s.status)
        # A row far past the load: the search goes on over rows arriving.
        browser.keys("/", "name 999998", "Enter")
        s = browser.wait("searching while loading", lambda s: "searching" in s.status)
        expect(loaded(s) < 999998, "the search began after the row loaded", s)
        s = browser.wait("the match", lambda s: cursor_row(s) == 999998, timeout=120)
        check_rows(s, truth)
        expect("found in name of row 999,998" in s.message, "the match is not told", s)
        line = next(l for l in browser.styled().split("\n") if "name 999998" in re.sub(r"\x1b\[[0-9;]*m", "", l))
        expect(UNDERLINED.search(line), "the match is not marked on screen: %r" % line)
        # Smart case: a capital is kept, and not found is said.
        browser.keys("Home", "/", "Name 5", "Enter")
        s = browser.wait("not found", lambda s: "not found: Name 5" in s.message, timeout=60)
        # / looks at the cursor's own row first; n goes on past it, N goes back.
        browser.keys("Home", "/", "name 1", "Enter")
        s = browser.wait("the cursor's own row", lambda s: "found in name of row 1" in s.message)
        browser.keys("n")
        s = browser.wait("the next match", lambda s: cursor_row(s) == 10)
        browser.keys("n")
        s = browser.wait("the one after", lambda s: cursor_row(s) == 11)
        browser.keys("N")
        s = browser.wait("the match before", lambda s: cursor_row(s) == 10)
        check_rows(s, truth)
        # | in the current column only: note holds 40 x's on row 1,001.
        browser.keys("Right", "Right", "Right", "Right", "|", "xxxx", "Enter")
        s = browser.wait("a match in note", lambda s: cursor_row(s) == 1001)
        expect("found in note" in s.message, "the column search matched elsewhere", s)
        browser.keys("Left", "|", "xxxx", "Enter")
        s = browser.wait("no x in maybe", lambda s: "not found: xxxx" in s.message, timeout=60)
        # Esc stops a search.
        browser.keys("Home", "/", "no such text", "Enter", "Escape")
        s = browser.wait("stopped", lambda s: "search stopped" in s.message or "not found" in s.message)
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        browser.close()


def make_sortable(path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE s(id INTEGER, grp INTEGER, word TEXT)")
    db.executemany("INSERT INTO s VALUES (?, ?, ?)",
                   [(i, None if i % 4 == 0 else (i * 37) % 11, "w%03d" % ((i * 53) % 200))
                    for i in range(1, 3001)])
    db.commit()
    db.close()


def sortable_truth(path):
    db = sqlite3.connect(path)
    rows = {r[0]: [str(r[0]), "NULL" if r[1] is None else str(r[1]), r[2]]
            for r in db.execute("SELECT id, grp, word FROM s")}
    db.close()
    return rows


def shown_order(screen):
    numbers = []
    for line in screen.lines[1:-2]:
        match = re.match(r"\s*([0-9][0-9,]*) ", line)
        if match:
            numbers.append(int(match.group(1).replace(",", "")))
    return numbers


def case_sort(program, workdir, _):
    path = os.path.join(workdir, "sortable.db")
    make_sortable(path)
    rows = sortable_truth(path)
    truth = lambda numbers: {n: rows[n] for n in numbers if n in rows}  # noqa: E731
    # The database's own order: grp descending, NULLs last, equal grp by id.
    by_grp = [r[0] for r in sqlite3.connect(path).execute(
        "SELECT id FROM s ORDER BY grp IS NULL, grp DESC, id")]
    by_word = [r[0] for r in sqlite3.connect(path).execute("SELECT id FROM s ORDER BY word, id")]
    browser = Browser(program, ["--db", path, "--query", "SELECT id, grp, word FROM s ORDER BY id"],
                      workdir, width=WIDTH)
    try:
        browser.wait("the rows", lambda s: "complete" in s.status)
        browser.keys("Right", "S")
        s = browser.wait("sorted by grp descending", lambda s: "sorted by grp \u2193" in s.status)
        expect(shown_order(s) == by_grp[:len(shown_order(s))], "not the database's order", s)
        check_rows(s, truth)
        browser.keys("End")
        s = browser.wait("the sort's end", lambda s: shown_order(s)[-1:] == by_grp[-1:])
        expect(shown_order(s) == by_grp[-len(shown_order(s)):], "NULLs are not last", s)
        expect(all(rows[n][1] == "NULL" for n in shown_order(s)), "NULLs are not last", s)
        browser.keys("Right", "s")
        s = browser.wait("sorted by word", lambda s: "sorted by word \u2191" in s.status)
        expect(shown_order(s) == by_word[:len(shown_order(s))], "not the database's order", s)
        browser.keys("Down", "Down")
        row = by_word[2]
        s = browser.wait("the third", lambda s: cursor_row(s) == row)
        browser.keys("u")
        s = browser.wait("the stored order", lambda s: "sorted" not in s.status and row in s.rows())
        expect(cursor_row(s) == row, "u does not keep the cursor's row", s)
        expect(shown_order(s) == sorted(shown_order(s)), "not the stored order", s)
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        browser.close()
    # While loading: the sort covers the rows loaded, and says so.
    path = walk_file(workdir)
    browser = Browser(program, ["--db", path, "--query", SQLITE_QUERY, "--pause", "20"], workdir,
                      width=WIDTH)
    try:
        browser.wait("the first screen", lambda s: 1 in s.rows() and "loading" in s.status)
        browser.keys("Right", "Right", "S")
        s = browser.wait("a partial sort", lambda s: re.search(
            r"sorted by ratio \u2193, [\d,]+ of [\d,]+ rows loaded", s.status))
        covered, total = [int(x.replace(",", "")) for x in re.search(
            r"sorted by ratio \u2193, ([\d,]+) of ([\d,]+) rows", s.status).groups()]
        expect(covered < total, "the sort covers rows loaded after it", s)
        expect(shown_order(s)[0] == covered, "the highest ratio loaded is not first", s)
        check_rows(s, sqlite_truth(path), columns=[0, 2, 3, 4])
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        browser.close()


def case_save(program, workdir, _):
    path = os.path.join(workdir, "sortable.db")
    make_sortable(path)
    rows = sortable_truth(path)
    out = os.path.join(workdir, "saved.csv")
    if os.path.exists(out):
        os.remove(out)
    browser = Browser(program, ["--db", path, "--query", "SELECT id, grp, word FROM s ORDER BY id"],
                      workdir, width=WIDTH)

    def saved():
        with open(out, newline="") as f:
            return list(csv.reader(f))

    def expected(numbers):
        return [["id", "grp", "word"]] + [[rows[n][0], "" if rows[n][1] == "NULL" else rows[n][1],
                                           rows[n][2]] for n in numbers]
    try:
        browser.wait("the rows", lambda s: "complete" in s.status)
        browser.keys("w")
        browser.wait("the name asked for", lambda s: "save the loaded rows to:" in s.message)
        browser.keys(out + "x", "BSpace", "Enter")
        browser.wait("saved", lambda s: "saved 3,000 rows to " + out in s.message)
        expect(saved() == expected(range(1, 3001)), "the file is not the result")
        # A count from the cursor, in the order shown; never over a file unasked.
        browser.keys("Right", "s", "Down", "3", "w")
        s = browser.wait("a count", lambda s: "save 3 rows to:" in s.message)
        browser.keys(out, "Enter")
        s = browser.wait("the question", lambda s: ("overwrite %s? (y/n)" % out) in s.message)
        browser.keys("n")
        s = browser.wait("kept", lambda s: "not saved" in s.message)
        expect(len(saved()) == 3001, "the file changed without a yes")
        browser.keys("3", "w", out, "Enter")
        browser.wait("the question again", lambda s: "overwrite" in s.message)
        browser.keys("y")
        browser.wait("saved three", lambda s: "saved 3 rows to" in s.message)
        by_grp = [r[0] for r in sqlite3.connect(path).execute(
            "SELECT id FROM s ORDER BY grp IS NULL, grp, id")]
        expect(saved() == expected(by_grp[1:4]), "not the three rows from the cursor: %s" % saved())
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        browser.close()
    # A large save shows its progress.
    big = walk_file(workdir)
    browser = Browser(program, ["--db", big, "--query", SQLITE_QUERY], workdir, width=WIDTH)
    try:
        browser.wait("the whole load", lambda s: "complete" in s.status, timeout=120)
        browser.keys("w", out, "Enter", "y")
        browser.wait("the progress", lambda s: re.search(r"saving .*[\d,]+ of 1,000,000 rows", s.status))
        browser.wait("saved", lambda s: "saved 1,000,000 rows" in s.message, timeout=120)
        with open(out, newline="") as f:
            expect(sum(1 for _ in f) == ROWS + 1, "not every row saved")
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        os.remove(out)
        browser.close()


def case_keys(program, workdir, _):
    browser = Browser(program, ["--rows", "5000"], workdir, width=80, height=24)
    page = 24 - 3
    try:
        s = browser.wait("the rows", lambda s: "complete" in s.status)
        expect(len(s.status) <= 80 and not s.status.endswith("~"), "the status is cut", s)
        for part in ("rows 5,000 complete", "row 1 ", "1 of 7"):
            expect(part in s.status, "the status at 80 columns lost " + part, s)
        for keys, want in ((["j", "j"], 3), (["k"], 2), (["Space"], 2 + page), (["b"], 2),
                           (["C-f"], 2 + page), (["C-b"], 2), (["Down"], 3)):
            browser.keys(*keys)
            browser.wait("%s to row %d" % (keys, want), lambda s: cursor_row(s) == want)
        browser.keys("Z")
        s = browser.wait("the unknown key", lambda s: "the key Z does nothing here" in s.message)
        expect("?" in s.message, "the unknown key's message does not name ?", s)
        browser.keys("?")
        s = browser.wait("the help", lambda s: s.lines[0].startswith("keys"))
        help_text = s.text
        browser.keys("NPage")
        s = browser.wait("its next page", lambda s: s.text != help_text)
        help_text += s.text
        browser.keys("NPage")
        s = browser.wait("its last page", lambda s: "In this help" in s.text or "At a prompt" in s.text)
        help_text += s.text
        for key in ("/ ", "| ", "n ", "N ", "s ", "S ", "u ", "w ", "0-9", "Space", "Ctrl-F",
                    "Ctrl-B", "j ", "k ", "Enter x", "< ", "> ", "h ", "l ", "m ", "q Q"):
            expect(key in help_text, "the help does not list " + key.strip(), s)
        browser.keys("q")
        s = browser.wait("back from the help", lambda s: s.names())
        # A message longer than the line: cut, marked, and m shows it whole.
        browser.keys("g", "99999999", "Enter")
        s = browser.wait("a notice", lambda s: "not loaded" in s.message)
        browser.resize(40, 24)
        browser.keys("Z")
        s = browser.wait("a cut message", lambda s: s.message.endswith("(m: whole)"))
        browser.keys("m")
        s = browser.wait("the message whole", lambda s: s.lines[0].startswith("the last message"))
        whole = "".join(s.lines[1:-2])
        expect("the key Z does nothing here: ? shows every key" in whole, "not the whole message", s)
        browser.keys("Escape")
        browser.resize(80, 24)  # the final lines unwrapped
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        browser.close()


def name_positions(screen):
    return [(x, n) for x, n in screen.names()]


def case_columns(program, workdir, _):
    path = walk_file(workdir)
    truth = sqlite_truth(path)
    # note (wide on row 1 and every 1,000th) before name: a width taken from
    # the rows on screen would move name while scrolling.
    query = "SELECT id, note, name, ratio, maybe FROM t ORDER BY id"
    order = [0, 4, 1, 2, 3]

    def shown_truth(numbers):
        return {n: [row[c] for c in order] for n, row in truth(numbers).items()}
    browser = Browser(program, ["--db", path, "--query", query], workdir, width=WIDTH)
    try:
        browser.wait("the whole load", lambda s: "complete" in s.status, timeout=120)
        browser.keys("Home")
        s = browser.wait("the top", lambda s: 1 in s.rows())
        header = s.lines[0]
        for keys in (["NPage"], ["NPage", "NPage"], ["g", "500000", "Enter"], ["End"]):
            browser.keys(*keys)
            s = browser.wait("moved by %s" % keys, lambda s: s.lines[0] and cursor_row(s) > 1)
            expect(s.lines[0] == header, "the columns moved while scrolling", s)
            check_rows(s, shown_truth)
        # Numbers right-aligned: 999,999 ends where 1,000,000 does.
        id_start, id_end = s.names()[0][0], s.names()[1][0] - 1
        cells = {n: l[id_start:id_end] for n, l in
                 ((int(l.split()[0].replace(",", "")), l) for l in s.lines[1:-2])}
        expect(cells[ROWS] == "1000000" and cells[ROWS - 1] == " 999999",
               "the ids are not right-aligned: %r" % cells, s)
        # The first column stays while the rest scroll.
        browser.keys("Home", "Right", "Right")
        s = browser.wait("scrolled right", lambda s: [n for _, n in s.names()] == ["id", "name", "ratio", "maybe"])
        check_rows(s, lambda numbers: {n: [r[0], r[2], r[3], r[4]] for n, r in shown_truth(numbers).items()})
        # > widens the current column, < narrows it back.
        before = name_positions(s)
        browser.keys(">", ">")
        s = browser.wait("wider", lambda s: name_positions(s)[2][0] == before[2][0] + 4)
        browser.keys("<", "<")
        s = browser.wait("narrower", lambda s: name_positions(s) == before)
        # h and l: a value wider than its column is read by characters.
        browser.resize(60, 30)
        browser.keys("Left")
        s = browser.wait("note current", lambda s: [n for _, n in s.names()][:2] == ["id", "note"])
        cell = s.rows()[1][1]
        expect(cell.endswith("~") and len(cell) < 40, "the long note is not cut: %r" % cell, s)
        browser.keys("l")
        s = browser.wait("shifted", lambda s: s.rows()[1][1].startswith("~x"))
        expect(len(s.rows()[1][1]) <= len(cell), "the shifted cell is wider than its column", s)
        browser.keys("h")
        s = browser.wait("back", lambda s: s.rows()[1][1] == cell)
        browser.resize(WIDTH, 30)
        browser.keys("q")
        check_end(*browser.ended(), want_rc=0)
    finally:
        browser.close()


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
