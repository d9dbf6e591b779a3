"""Runs the browser on a key script and compares what it printed (its
screens, each file the run left in its folder, its exit status) with the
saved screens:

    run_screens.py PROGRAM CASE WORK [PG_STATE]

CASE is a folder and a name: CASE.args holds the browser's arguments, one a
line, where \\xHH stands for the byte HH and \\\\ for a backslash (so that
control bytes can be written without being in the file); CASE.keys the key
script (script.h); CASE.screens what the run must print.  The browser runs
in an empty WORK/run with HOME set to it, so a save to ~/ lands there too.
On a difference the run's output is left in WORK/NAME.screens, to read, or
to copy over the saved one when the change is meant.

With PG_STATE (scripts/pg-test-cluster's state file) the case runs on the
throwaway cluster: the argument after --pg is a connection string that
names the database and options only, and the cluster's socket folder and
the reader's role are put before it, and CASE.sql, when there is one, is
run first as the cluster's superuser (to make what the case reads; it must
hold when run again).  Then every screen's rows are also set
against psql's own text of the same query, row by row number, cell by cell
(cut cells by their start), so that the saved screens show the server's
values."""

import difflib
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pg_cluster import Cluster  # noqa: E402
from screen_text import Failed, Screen, check_rows, expect, matches  # noqa: E402


def read_args(path):
    def byte(match):
        return b"\\" if match.group(0) == b"\\\\" else bytes([int(match.group(1), 16)])
    lines = open(path, "rb").read().split(b"\n")
    while lines and lines[-1] == b"":
        lines.pop()
    return [re.sub(rb"\\\\|\\x([0-9a-fA-F]{2})", byte, line) for line in lines]


def on_cluster(cluster, given):
    """The case's connection string on the cluster, as the reader."""
    return b"host=%s user=rowcache_reader %s" % (cluster.folder.encode(), given)


def psql_rows(cluster, database, query):
    """psql's text of the query: the column names, then each row."""
    lines = cluster.admin(query + "\n;", database, names=True).split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines[0].split("\x1f"), [line.split("\x1f") for line in lines[1:]]


def value_after(args, option):
    at = args.index(option)
    return args[at + 1]


def screen_of(block):
    """A block's screen: the lines after its label, to the message line below
    the status line (the last screen is followed by the final lines)."""
    lines = block.split("\n")[1:]
    for at, line in enumerate(lines):
        if re.match(r"rows [0-9,]+ ", line):
            return "\n".join(lines[:at + 2])
    return ""


def check_against_psql(cluster, args, output):
    """Each screen of rows in the output set against psql's rows; nothing
    when no screen shows rows (a query that could not be used)."""
    screens = [Screen(screen_of(block)) for block in re.split(r"(?m)^--- ", output)[1:]]
    screens = [screen for screen in screens if screen.names()]  # not a record, help, notice
    if not screens:
        return
    database = re.search(rb"dbname='?([^' ]+)", value_after(args, b"--pg")).group(1).decode()
    try:
        names, rows = psql_rows(cluster, database, value_after(args, b"--query").decode())
    except subprocess.CalledProcessError:
        if any("INCOMPLETE" in screen.status for screen in screens):
            return  # psql refuses the whole result of a query that fails midway
        raise
    for screen in screens:
        columns = []
        for _, name in screen.names():
            found = [i for i, n in enumerate(names) if matches(name, n)]
            expect(found, "the column %r is not psql's" % name, screen)
            columns.append(found[0])
        check_rows(screen, lambda numbers: {n: rows[n - 1] for n in numbers
                                             if 0 < n <= len(rows)}, columns)


def run(program, case, work, cluster):
    name = os.path.basename(case)
    run_folder = os.path.join(work, "run")
    shutil.rmtree(run_folder, ignore_errors=True)
    os.makedirs(run_folder)
    args = read_args(case + ".args")
    env = dict(os.environ, HOME=run_folder)
    if cluster is not None:
        if os.path.exists(case + ".sql"):
            cluster.admin(open(case + ".sql", encoding="utf-8").read())
        at = args.index(b"--pg") + 1
        args[at] = on_cluster(cluster, args[at])
        env["PGPASSFILE"] = cluster.passfile
    done = subprocess.run([program.encode()] + args + [b"--script", (case + ".keys").encode()],
                          cwd=run_folder, env=env, capture_output=True)
    actual = done.stdout.decode("utf-8", "backslashreplace")
    if done.stderr:
        actual += "--- standard error\n" + done.stderr.decode("utf-8", "backslashreplace")
    for saved in sorted(os.listdir(run_folder)):
        # A saved CSV's CRLF line ends read as LF, so that the saved screens
        # are plain text (browse_core checks the CSV's bytes).
        content = open(os.path.join(run_folder, saved), "rb").read().replace(b"\r\n", b"\n")
        actual += "--- file %s\n%s" % (saved, content.decode("utf-8", "backslashreplace"))
    actual += "--- exit %d\n" % done.returncode
    # The run's folder is named as the home folder it stands for, and the
    # cases' and the cluster's folders by what they are, so that the saved screens hold no path
    # of the machine that made them.
    actual = actual.replace(run_folder, "~").replace(os.path.dirname(case), "<cases>")
    if cluster is not None:
        actual = actual.replace(cluster.folder, "<cluster>")
    with open(os.path.join(work, name + ".screens"), "w", encoding="utf-8", newline="") as out:
        out.write(actual)
    saved = open(case + ".screens", encoding="utf-8", newline="").read()
    if actual != saved:
        sys.stdout.writelines(difflib.unified_diff(
            saved.splitlines(True), actual.splitlines(True), case + ".screens",
            os.path.join(work, name + ".screens")))
        raise Failed("%s: the screens differ from the saved ones; this run's are in %s"
                     % (name, os.path.join(work, name + ".screens")))
    if cluster is not None:
        check_against_psql(cluster, args, actual)


def main():
    program, case, work = (os.path.abspath(a) for a in sys.argv[1:4])
    cluster = Cluster(sys.argv[4]) if len(sys.argv) > 4 else None
    os.makedirs(work, exist_ok=True)
    try:
        run(program, case, work, cluster)
    except Failed as failure:
        print("FAILED: %s" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
