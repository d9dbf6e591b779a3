#!/usr/bin/env python3
"""Turns the runs of `rowcache_browse --measure` that scripts/run-browse-bench
made into its Markdown tables, each target beside its figure.

Usage: browse_figures.py RUNS.txt

RUNS.txt holds one block per run: a line `==> LABEL` (the same label for
every run of a case), optionally `weight BYTES` (what the values of the
case's table weigh) and `longest BYTES` (its longest row's values), then
the program's output.  Every figure is the median over the case's runs; a
ratio is the median of the runs' own ratios.  A figure whose line the
program did not print (a build without that measurement) shows as
"n/a (not built)".
"""
import re
import statistics
import sys
from pathlib import Path

NOT_BUILT = "n/a (not built)"

FIRST_SCREEN_MS = 50.0   # the first screen after the query starts
SEARCH_MS = 200.0        # a search that finds nothing over 10,000,000 rows
SORT_MS = 1000.0         # a sort of 1,000,000 rows
FRAME_MS = 1000.0 / 60   # one frame: the window with 10 MB values
WEIGHT_RATIO = 2.0       # the cache against what its values weigh: "about" it

PATTERNS = {
    "first": r"^first screen\s+([0-9.]+) s",
    "last": r"^last row\s+([0-9.]+) s \(([0-9,]+) rows",
    "drawn_top": r"^window drawn\s+([0-9.]+) ms at row 1",
    "drawn_last": r"^window drawn\s+[0-9.]+ ms at row 1, ([0-9.]+) ms at the last row",
    "search": r"^search\s+([0-9.]+) ms .* over ([0-9,]+) rows",
    "sort": r"^sort\s+([0-9.]+) ms .* over ([0-9,]+) rows",
    "cache": r"^cache bytes\s+([0-9,]+)",
    "libpq": r"^PQexec\s+([0-9.]+) s, PGresult ([0-9,]+) bytes",
    "fetch": r"^first FETCH\s+([0-9.]+) s",
    "weight": r"^weight ([0-9]+)",
    "longest": r"^longest ([0-9]+)",
}


def number(text):
    return float(text.replace(",", ""))


def parse(path):
    """{label: [run, ...]} in the file's order; a run maps a figure's name to
    its numbers."""
    cases = {}
    run = None
    for line in Path(path).read_text().splitlines():
        if line.startswith("==> "):
            run = {}
            cases.setdefault(line[4:].strip(), []).append(run)
            continue
        if run is None:
            continue
        for name, pattern in PATTERNS.items():
            found = re.search(pattern, line)
            if found:
                run[name] = [number(g) for g in found.groups()]
    return cases


def median(runs, name, index=0, scale=1.0):
    values = [r[name][index] * scale for r in runs if name in r]
    return statistics.median(values) if values else None


def median_ratio(runs, top, bottom, top_index=0, bottom_index=0):
    values = [r[top][top_index] / r[bottom][bottom_index] for r in runs
              if top in r and bottom in r and r[bottom][bottom_index] > 0]
    return statistics.median(values) if values else None


def shown(value, form):
    return NOT_BUILT if value is None else form.format(value)


def verdict(value, goal):
    if value is None:
        return NOT_BUILT
    return "met" if value <= goal else "missed"


def rows_of(runs):
    count = median(runs, "last", 1)
    return "" if count is None else f"{count:,.0f}"


def load_table(cases):
    lines = ["### The load: first screen and last row", "",
             f"Medians of the runs; the first screen counts from the query's start "
             f"(target <= {FIRST_SCREEN_MS:.0f} ms).", "",
             "| case | rows | first screen | target | last row | PQexec | first FETCH | "
             "cache bytes | PGresult bytes | cache / PGresult |",
             "|---|---:|---:|---|---:|---:|---:|---:|---:|---:|"]
    for label, runs in cases.items():
        first = median(runs, "first", scale=1e3)
        libpq = median(runs, "libpq")
        lines.append(" | ".join([
            f"| {label}", rows_of(runs), shown(first, "{:.1f} ms"),
            f"<= {FIRST_SCREEN_MS:.0f} ms: {verdict(first, FIRST_SCREEN_MS)}",
            shown(median(runs, "last"), "{:.3f} s"),
            "-" if libpq is None else f"{libpq:.3f} s",
            "-" if libpq is None else shown(median(runs, "fetch", scale=1e3), "{:.1f} ms"),
            shown(median(runs, "cache"), "{:,.0f}"),
            "-" if libpq is None else f"{median(runs, 'libpq', 1):,.0f}",
            "-" if libpq is None else shown(median_ratio(runs, "cache", "libpq", 0, 1),
                                            "{:.2f}")]) + " |")
    return lines + [""]


def feature_table(cases):
    lines = ["### The features on the loaded result", "",
             "Each figure is the program's median of 5 in one run (`--measure`), then the "
             "median over the runs.  Targets: a search that finds nothing over 10,000,000 rows "
             f"<= {SEARCH_MS:.0f} ms, a sort of 1,000,000 rows <= {SORT_MS / 1e3:.0f} s, the "
             f"window drawn within one frame ({FRAME_MS:.1f} ms).", "",
             "| case | rows | window at row 1 | window at the last row | target | search | "
             "target | sort (rows) | target |",
             "|---|---:|---:|---:|---|---:|---|---:|---|"]
    for label, runs in cases.items():
        top = median(runs, "drawn_top")
        last = median(runs, "drawn_last")
        search = median(runs, "search")
        searched = median(runs, "search", 1)
        sort = median(runs, "sort")
        sorted_rows = median(runs, "sort", 1)
        slowest = None if top is None or last is None else max(top, last)
        search_goal = ("-" if searched is None or searched < 10e6
                       else f"<= {SEARCH_MS:.0f} ms: {verdict(search, SEARCH_MS)}")
        sort_goal = ("-" if sorted_rows is None or sorted_rows < 1e6
                     else f"<= {SORT_MS:.0f} ms: {verdict(sort, SORT_MS)}")
        sort_text = NOT_BUILT if sort is None else f"{sort:.1f} ms ({sorted_rows:,.0f})"
        lines.append(" | ".join([
            f"| {label}", rows_of(runs), shown(top, "{:.2f} ms"), shown(last, "{:.2f} ms"),
            f"<= {FRAME_MS:.1f} ms: {verdict(slowest, FRAME_MS)}",
            shown(search, "{:.1f} ms"), search_goal, sort_text, sort_goal]) + " |")
    return lines + [""]


def weight_table(cases):
    weighed = {label: runs for label, runs in cases.items()
               if any("weight" in r for r in runs)}
    if not weighed:
        return []
    lines = ["### Memory against what the values weigh", "",
             "Values weigh 8 bytes an integer, real or date, a text its bytes, NULL nothing; "
             "`rows x longest` is what records as wide as the longest row would hold.  Target: "
             f"about what the values weigh (here: at most {WEIGHT_RATIO:.0f} times).", "",
             "| case | rows | cache bytes | value bytes | cache / values | target | "
             "rows x longest |",
             "|---|---:|---:|---:|---:|---|---:|"]
    for label, runs in weighed.items():
        ratio = median_ratio(runs, "cache", "weight")
        rows = median(runs, "last", 1)
        longest = median(runs, "longest")
        wide = "" if rows is None or longest is None else f"{rows * longest:,.0f}"
        lines.append(" | ".join([
            f"| {label}", rows_of(runs), shown(median(runs, "cache"), "{:,.0f}"),
            shown(median(runs, "weight"), "{:,.0f}"), shown(ratio, "{:.2f}"),
            f"<= {WEIGHT_RATIO:.0f}: {verdict(ratio, WEIGHT_RATIO)}", wide]) + " |")
    return lines + [""]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    cases = parse(sys.argv[1])
    print("\n".join(load_table(cases) + feature_table(cases) + weight_table(cases)))


if __name__ == "__main__":
    main()
