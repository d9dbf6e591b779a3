"""The throwaway PostgreSQL cluster of scripts/pg-test-cluster, by its state
file: its socket folder, the reader's password file, and psql as the
cluster's superuser."""

import os
import subprocess


def by_name(database):
    """psql's -d naming the database by its name alone, whatever it looks
    like (psql reads a name that is a URI as one)."""
    return "dbname='%s'" % database.replace("\\", "\\\\").replace("'", "\\'")


class Cluster:
    def __init__(self, state):
        values = dict(line.split("=", 1) for line in open(state).read().split())
        self.folder = values["folder"]
        self.passfile = os.path.abspath(values["passfile"])
        self.conninfo = self.reader("rowcache")

    def reader(self, database, options=""):
        return "host=%s dbname='%s' user=rowcache_reader %s" % (self.folder, database, options)

    def admin(self, sql, database="rowcache", names=False):
        """psql's unaligned text of the SQL in UTF-8, fields split by 0x1f,
        NULL as NULL; with `names`, the column names on the first line."""
        return subprocess.run(
            ["psql", "-X", "-q", "-A", "-v", "ON_ERROR_STOP=1", "-h", self.folder,
             "-U", "rowcache_admin", "-d", by_name(database), "-F", "\x1f", "-P", "null=NULL",
             "-P", "footer=off"] + ([] if names else ["-t"]),
            input=sql, check=True, capture_output=True, text=True,
            env=dict(os.environ, PGCLIENTENCODING="UTF8")).stdout
