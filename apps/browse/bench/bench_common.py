"""What the browser's benchmark scripts share: the project's root, the
program they time, and scripts/bench-data's INTEGER PRIMARY KEY file."""

import os
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
# ROWCACHE_BROWSE names another build of the program, to time it the same way.
BROWSER = os.environ.get("ROWCACHE_BROWSE", str(ROOT / "build" / "release" / "bin" / "rowcache_browse"))
KEYED_QUERY = "SELECT * FROM t ORDER BY id"


def keyed_file(rows):
    """The path of scripts/bench-data's keyed file of `rows` rows, made on first use."""
    return subprocess.run([str(ROOT / "scripts" / "bench-data"), "keyed", str(rows)], check=True,
                          capture_output=True, text=True).stdout.strip()
