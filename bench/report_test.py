#!/usr/bin/env python3
"""The report of a filtered benchmark run: a section shows only over rows.

    report_test.py REPORT_PY

Feeds report.py results of runs filtered to a few cases and checks that
every heading of report.md and matrix.md stands over a table with at least
one row, and that the sections the cases do measure are there.
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

CONTEXT = {"subjects": "module.h0,module.h512,limit,vector,deque",
           "compared_kinds": "first,refill"}


def case(name, ns=10.0):
    return {"run_name": name + "/manual_time", "run_type": "iteration", "real_time": ns,
            "time_unit": "ns", "rows": 1.0}


# Each filtered run: its cases, and a heading its report must show.
RUNS = [
    (["last/get/module.h0/100/1000", "last/get/module.h512/100/1000"],
     "### GetRow of the last row"),
    (["first/append4096/module.h0/100/1000000"], "### Comparison"),
    (["scan-fwd/read/deque/100/1000"], "### Reading many rows: ns per row"),
]


def empty_sections(text):
    """The headings (after the title) with no table row below them before
    the next heading of their level or above: a table row is a line of a
    table after its |---| line."""
    lines = text.splitlines()
    data = [False] * len(lines)
    for i, line in enumerate(lines):
        data[i] = line.startswith("|") and i > 0 and (lines[i - 1].startswith("|---") or data[i - 1])
    empty = []
    for i, line in enumerate(lines):
        level = len(line) - len(line.lstrip("#"))
        if level < 2:
            continue
        end = next((j for j in range(i + 1, len(lines))
                    if 0 < len(lines[j]) - len(lines[j].lstrip("#")) <= level), len(lines))
        if not any(data[i + 1:end]):
            empty.append(line)
    return empty


def main():
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for names, shown in RUNS:
            results = Path(folder) / "results.json"
            results.write_text(json.dumps({"context": CONTEXT,
                                           "benchmarks": [case(n) for n in names]}))
            subprocess.run([sys.executable, sys.argv[1], str(results), folder], check=True)
            for report in ("report.md", "matrix.md"):
                text = (Path(folder) / report).read_text()
                for heading in empty_sections(text):
                    failures.append(f"{names}: {report} has an empty section: {heading}")
            if shown not in (Path(folder) / "report.md").read_text():
                failures.append(f"{names}: report.md lacks {shown}")
    for failure in failures:
        print("report_test:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
