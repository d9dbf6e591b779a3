#!/usr/bin/env python3
"""isql or iusql runs a query through the driver on one source.

    isql_case.py TOOL sqlite|pg

The DSN is written to an odbc.ini of the case's own (beside the scratch
SQLite file); the driver comes from ODBCSYSINI's odbcinst.ini, the build's.
The query's rows, a non-ASCII text among them, must come back whole."""
import os
import sqlite3
import subprocess
import sys

tool, source = sys.argv[1], sys.argv[2]
scratch = os.environ["ROWCACHE_ODBC_SCRATCH"]
name = os.path.basename(tool)
ini = os.path.join(scratch, f"{name}_{source}.ini")
env = dict(os.environ, ODBCINI=ini, LANG="C.UTF-8", LC_ALL="C.UTF-8")

if source == "sqlite":
    db = os.path.join(scratch, f"{name}.db")
    if os.path.exists(db):
        os.remove(db)
    with sqlite3.connect(db) as con:
        con.execute("CREATE TABLE t(id INTEGER, word TEXT)")
        con.executemany("INSERT INTO t VALUES (?, ?)", [(1, "alpha"), (2, "grüße"), (3, None)])
    dsn = f"Source = sqlite\nDatabase = {db}\n"
    query = "SELECT id, word FROM t ORDER BY id"
else:
    state = {}
    with open(os.environ["ROWCACHE_PG_STATE"]) as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            state[key] = value.strip("'")
    env["PGPASSFILE"] = state["passfile"]  # the password never on a command line
    dsn = f"Server = {state['folder']}\nDatabase = rowcache\nUID = rowcache_reader\n"
    # The accented word is made on the server: iusql widens the query's
    # bytes one by one, so only ASCII goes in as SQL text.
    query = ("SELECT i AS id, CASE i WHEN 1 THEN 'alpha' "
             "WHEN 2 THEN 'gr' || chr(252) || chr(223) || 'e' END AS word "
             "FROM generate_series(1, 3) AS i")

with open(ini, "w") as f:
    f.write(f"[case]\nDriver = Rowcache\n{dsn}")

run = subprocess.run([tool, "-b", "-v", "case"], input=(query + "\n").encode(), env=env,
                     capture_output=True, timeout=60)
# isql prints the driver's UTF-8 as it comes; iusql reads UTF-16 and prints
# each character as one byte, its low one: ü comes out as 0xFC, which is
# Latin-1, and shows the driver's UTF-16 was right.
encoding = "latin-1" if name == "iusql" else "utf-8"
out = (run.stdout + run.stderr).decode(encoding, errors="replace")
print(out)
missing = [w for w in ("alpha", "grüße") if w not in out]
if run.returncode != 0 or missing or "[ISQL]ERROR" in out:
    sys.exit(f"{name} on {source}: exit {run.returncode}, missing {missing}")
