#!/usr/bin/env python3
"""pyodbc (its wide calls, as Python strings are Unicode) runs statements
through the driver on a scratch SQLite file: parameters, rows with every
storage class, a non-ASCII text, row counts and a transaction.

    pyodbc_case.py"""
import os
import sys

import pyodbc

path = os.path.join(os.environ["ROWCACHE_ODBC_SCRATCH"], "pyodbc.db")
if os.path.exists(path):
    os.remove(path)

con = pyodbc.connect(f"Driver=Rowcache;Source=sqlite;Database={path}", autocommit=False)
cur = con.cursor()
cur.execute("CREATE TABLE t(id INTEGER, word TEXT, price REAL, data BLOB)")
cur.executemany("INSERT INTO t VALUES (?, ?, ?, ?)",
                [(1, "alpha", 1.5, b"\x00\x01"), (2, "grüße", None, None), (3, None, -2.25, b"\xff")])
con.commit()
cur.execute("UPDATE t SET price = price * 2 WHERE price IS NOT NULL")
updated = cur.rowcount
con.rollback()
rows = [tuple(r) for r in cur.execute("SELECT id, word, price, data FROM t WHERE id >= ? ORDER BY id", 1)]
names = [d[0] for d in cur.description]
want = [(1, "alpha", 1.5, b"\x00\x01"), (2, "grüße", None, None), (3, None, -2.25, b"\xff")]
failures = []
if updated != 2:
    failures.append(f"rowcount {updated}")
if rows != want:
    failures.append(f"rows {rows}")
if names != ["id", "word", "price", "data"]:
    failures.append(f"names {names}")
print(rows, names, updated)
sys.exit("; ".join(failures) if failures else 0)
