#!/usr/bin/env bash
# The ODBC driver installed from the package as docs/odbc.md says: the
# package made with CPack and unpacked into a scratch prefix, the shipped
# odbcinst.ini template given that prefix and registered with
# `odbcinst -i -d -f` in a private ODBCSYSINI, then pyodbc connecting
# through the registered name and running a statement with a parameter.
# Nothing of the machine's ODBC files is read or changed.
# Usage: odbc_registration.sh BUILD-DIR PYTHON
set -euo pipefail
build=$1
python=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; exit 1; }
prefix=$work/prefix
mkdir -p "$prefix/etc"
tar xzf "$work"/packages/Quenlithrmc10-*.tar.gz -C "$prefix" --strip-components=1
sed "s|PREFIX|$prefix|" "$prefix/share/Quenlithrmc10/odbcinst.ini" >"$prefix/etc/rowcache.ini"
export ODBCSYSINI=$prefix/etc ODBCINI=$prefix/etc/odbc.ini
odbcinst -i -d -f "$prefix/etc/rowcache.ini"
grep -qx "Driver *= *$prefix/lib/librowcache_odbc.so" "$prefix/etc/odbcinst.ini" ||
    { echo "FAIL: odbcinst did not register the unpacked driver:"; cat "$prefix/etc/odbcinst.ini"; exit 1; }

"$python" - "$prefix/try.db" <<'PY'
import sys
import pyodbc

assert "Rowcache" in pyodbc.drivers(), pyodbc.drivers()
connection = pyodbc.connect("Driver=Rowcache;Source=sqlite;Database=" + sys.argv[1])
cursor = connection.cursor()
cursor.execute("CREATE TABLE t(a TEXT)")
cursor.execute("INSERT INTO t VALUES (?)", "from the package")
value = cursor.execute("SELECT a FROM t").fetchval()
assert value == "from the package", value
print("pyodbc through the unpacked driver:", value)
PY
