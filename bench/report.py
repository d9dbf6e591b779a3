#!/usr/bin/env python3
"""Turns the benchmark program's JSON output into the benchmark report.

Usage: report.py RESULTS.json OUTDIR

Writes into OUTDIR:
  report.md     the targets, reading many rows (GetRow, the reader, the
                containers), the comparison at 100-byte rows and 1,000,000
                rows, memory per byte of row data, GetRow of the last row
  matrix.md     the comparison for every row size and row count measured
  last-row.dat  GetRow of the last row against the row count (for gnuplot)
  last-row.gp   the gnuplot script that draws last-row.png from it

Every figure is the median of the repetitions.  Times are per row; a ratio
"x limit" is the subject's time over the limit's time for the same work
(below 1 is faster), and likewise for the other alternatives.
"""
import json
import sys
from pathlib import Path

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
TARGET_ROWS = 1000000
TARGET_SIZE = 100


def load(path):
    data = json.loads(Path(path).read_text())
    results = {}
    for bench in data["benchmarks"]:
        if bench.get("run_type") == "aggregate" and bench.get("aggregate_name") != "median":
            continue
        name = bench["run_name"].removesuffix("/manual_time")
        kind, op, subject, size, rows = name.split("/")
        ns = bench["real_time"] * UNIT_NS[bench["time_unit"]]
        per_iteration = bench.get("rows", 1.0)
        results[(kind, op, subject, int(size), int(rows))] = {
            "ns_per_row": ns / per_iteration,
            "bytes_per_second": bench.get("bytes_per_second", 0.0),
            "obtained": bench.get("obtained"),
            "held": bench.get("held"),
            "mapped": bench.get("mapped"),
            "repetitions": bench.get("repetitions", 1),
        }
    return data.get("context", {}), results


def limit_op(op):
    # The limit copies one row a call for InsertRow and one-row appends.
    return "insert" if op in ("insert", "append1") else op


def reference(results, key, subject):
    kind, op, _, size, rows = key
    if subject == "limit":
        return results.get((kind, limit_op(op), "limit", size, rows))
    if kind in ("first", "refill"):
        return results.get((kind, "insert", subject, size, rows))
    return results.get((kind, op, subject, size, rows))


def section(head, rows):
    """A section's heading and table head over its rows, then a blank line;
    nothing at all without rows, as a run filtered to some cases measures
    only those."""
    return head + rows + [""] if rows else []


def fmt_ns(ns):
    return f"{ns:.3g}" if ns < 100 else f"{ns:,.0f}"


def fmt_rate(bps):
    return f"{bps / 1e9:.2f} GB/s" if bps >= 1e9 else f"{bps / 1e6:.0f} MB/s"


def ratio(value, other):
    return "" if value is None or other is None else f"{value['ns_per_row'] / other['ns_per_row']:.2f}"


# The subjects, in the order the comparison lists them, and the kinds it
# compares: the benchmark program's own tables (harness.h), read from the
# results' context.
def names(context):
    return context["subjects"].split(","), context["compared_kinds"].split(",")


OP_ORDER = ["insert", "append1", "append64", "append4096", "get", "update"]


def comparison(results, order, size, rows):
    subjects, kinds = order
    keys = [k for k in results if k[3] == size and k[4] == rows and k[0] in kinds]
    keys.sort(key=lambda k: (kinds.index(k[0]), OP_ORDER.index(k[1]), subjects.index(k[2])))
    head = [f"#### {size}-byte rows, {rows:,} rows", "",
            "| case | op | subject | ns/row | rate | x limit | x vector | x deque |",
            "|---|---|---|---:|---:|---:|---:|---:|"]
    lines = []
    for key in keys:
        r = results[key]
        lines.append("| {} | {} | {} | {} | {} | {} | {} | {} |".format(
            key[0], key[1], key[2], fmt_ns(r["ns_per_row"]), fmt_rate(r["bytes_per_second"]),
            ratio(r, reference(results, key, "limit")), ratio(r, reference(results, key, "vector")),
            ratio(r, reference(results, key, "deque"))))
    return section(head, lines)


def targets(results):
    s, n = TARGET_SIZE, TARGET_ROWS
    get = results.get
    rows = []

    def speed(name, module, limit, goal):
        # A fraction of the limit's speed: the limit's time over the module's.
        if module and limit:
            value = limit["ns_per_row"] / module["ns_per_row"]
            rows.append((name, f"{value:.3f} of the limit's speed", f">= {goal}",
                         "met" if value >= goal else f"short by {goal - value:.3f}"))

    def time(name, module, other, goal, what):
        if module and other:
            value = module["ns_per_row"] / other["ns_per_row"]
            rows.append((name, f"{value:.3f} of {what}'s time", f"<= {goal}",
                         "met" if value <= goal else f"over by {value - goal:.3f}"))

    speed("first fill, AppendRow 4,096-row blocks, hint 0",
          get(("first", "append4096", "module.h0", s, n)),
          get(("first", "append4096", "limit", s, n)), 0.90)
    speed("first fill, AppendRow 4,096-row blocks, hint 512 KiB",
          get(("first", "append4096", "module.h512", s, n)),
          get(("first", "append4096", "limit", s, n)), 0.97)
    for hint in ("h0", "h512"):
        time(f"first fill, InsertRow, {hint}", get(("first", "insert", f"module.{hint}", s, n)),
             get(("first", "insert", "vector", s, n)), 0.6, "std::vector")
    for hint in ("h0", "h512"):
        speed(f"refill, AppendRow 4,096-row blocks, {hint}",
              get(("refill", "append4096", f"module.{hint}", s, n)),
              get(("refill", "append4096", "limit", s, n)), 0.98)
    for hint in ("h0", "h512"):
        time(f"refill, InsertRow, {hint}", get(("refill", "insert", f"module.{hint}", s, n)),
             get(("refill", "insert", "limit", s, n)), 1.2, "per-row memcpy")
    for key in sorted(k for k in results if k[0] == "chunk1" and k[2].startswith("module")
                      and k[3] == s):
        deque = get(("chunk1", "get", "deque", s, key[4]))
        time(f"GetRow, first chunk ({key[4]:,} rows) scattered, {key[2][7:]}", results[key],
             deque, 1.2, "std::deque")
        floor = get(("chunk1", "get", "call-floor." + key[2][7:], s, key[4]))
        if floor and deque:
            rows.append((f"... of which the export call alone (Hint + indexing in the caller), "
                         f"{key[2][7:]}",
                         f"{floor['ns_per_row'] / deque['ns_per_row']:.3f} of std::deque's time; "
                         f"GetRow {fmt_ns(results[key]['ns_per_row'])} ns, floor "
                         f"{fmt_ns(floor['ns_per_row'])} ns, deque {fmt_ns(deque['ns_per_row'])} ns",
                         "", "for reference"))
    for hint in ("h0", "h512"):
        r = get(("first", "append4096", f"module.{hint}", s, n))
        if r and r["obtained"] is not None:
            rows.append((f"bytes asked of the host per byte of row data, {hint}",
                         f"{r['obtained']:.5f} (pages mapped: {r['mapped']:.5f})", "<= 1.001",
                         "met" if r["obtained"] <= 1.001 else f"over by {r['obtained'] - 1.001:.5f}"))
    return section([f"### Targets ({s}-byte rows, {n:,} rows unless said)", "",
                    "| target | measured | goal | verdict |", "|---|---|---|---|"],
                   [f"| {a} | {b} | {c} | {d} |" for a, b, c, d in rows])


def decomposition(results):
    s, n = TARGET_SIZE, TARGET_ROWS
    head = [f"### The module's part and the stand-in's ({s}-byte rows, {n:,} rows)", "",
             "`standin` copies the same rows with plain memcpy into blocks of the module's chunk "
             "size, split where the module splits them: on a first fill it obtains them from the "
             "stand-in as rows spill over (one `ssmem_valloc`, so one mmap, per chunk, and the "
             "page faults of first touch), on a refill it reuses them.  It is the module's work "
             "with the module taken out: module / standin is the module's own share, standin / "
             "limit that of the stand-in, the system and the chunked layout.", "",
             "| case | op | hint | module ns/row | standin ns/row | limit ns/row | module / standin | standin / limit |",
             "|---|---|---|---:|---:|---:|---:|---:|"]
    lines = []
    for kind in ("first", "refill"):
        for op in ("insert", "append4096"):
            limit = results.get((kind, limit_op(op), "limit", s, n))
            for hint in ("h0", "h512"):
                module = results.get((kind, op, f"module.{hint}", s, n))
                standin = results.get((kind, op, f"standin.{hint}", s, n))
                if module and standin and limit:
                    lines.append(f"| {kind} | {op} | {hint} | {fmt_ns(module['ns_per_row'])} | "
                                 f"{fmt_ns(standin['ns_per_row'])} | "
                                 f"{fmt_ns(limit['ns_per_row'])} | {ratio(module, standin)} | "
                                 f"{ratio(standin, limit)} |")
    return section(head, lines)


def memory(results):
    s, n = TARGET_SIZE, TARGET_ROWS
    head = [f"### Memory per byte of row data ({s}-byte rows, {n:,} rows, first fill)", "",
            "obtained: bytes asked of the host (module) or of operator new (containers) during "
            "the fill; held: still held at its end; mapped: pages behind the blocks.", "",
            "| subject | op | obtained | held | mapped |", "|---|---|---:|---:|---:|"]
    lines = []
    for subject in ("module.h0", "module.h512", "limit", "vector", "deque"):
        op = "append4096" if subject.startswith("module") or subject == "limit" else "insert"
        r = results.get(("first", op, subject, s, n))
        if r and r["obtained"] is not None:
            mapped = "" if r["mapped"] is None else f"{r['mapped']:.5f}"
            lines.append(f"| {subject} | {op} | {r['obtained']:.5f} | {r['held']:.5f} | {mapped} |")
    return section(head, lines)


READ_PASSES = [("scan-fwd", "forward scan"), ("scan-back", "backward scan"),
               ("read-rand", "random reads")]
SCAN_GOAL = 1.15    # the cursor, row by row, against iterating a std::deque
RANDOM_GOAL = 1.2   # RowReaderRow against indexing a std::deque, and a plain block index
RANDOM_ROWS = 2000000


def reading(results):
    """Reading many rows: one GetRow per row, the reader, its cursor, a plain
    block index, the deque and the flat array, with the targets: the cursor's
    scans against the deque's, the reader's random reads against the deque's
    and the block index's."""
    counts = sorted({k[4] for k in results if k[0] in ("scan-fwd", "scan-back", "read-rand")})
    if not counts:
        return []
    get = results.get
    goals_head = ["### Reading many rows: the targets (100-byte rows)", "",
             "Scans: the cursor (`RowCursorNext`, `RowCursorPrev`, row by row) against "
             "iterating a std::deque; random reads: `RowReaderRow` against indexing it and "
             "against a plain block index over the same chunks.", "",
             "| rows | hint | pass | against | ratio | goal | verdict |",
             "|---:|---|---|---|---:|---|---|"]
    goals = []
    table_head = ["### Reading many rows: ns per row", "",
             "`GetRow` reads a sample (16 windows of 128 consecutive rows evenly spread, in the "
             "scan's order, or 512 of the random row numbers): its figure is the sample's time "
             "per row, and `GetRow full` the whole pass estimated as that times the rows of the "
             "pass.  Every other way reads every row (scans) or all the random row numbers "
             f"({RANDOM_ROWS:,} distinct rows, or every row when there are fewer).", "",
             "| rows | pass | hint | GetRow | GetRow full | reader | cursor | blocks | deque | "
             "flat array | GetRow / reader |",
             "|---:|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    table = []

    def verdict(value, goal):
        return "met" if value <= goal else f"over by {value - goal:.2f}"

    def goal_row(n, hint, label, name, way, reference, goal):
        if way and reference:
            value = way["ns_per_row"] / reference["ns_per_row"]
            goals.append(f"| {n:,} | {hint} | {label} | {name} | {value:.3f} | <= {goal} | "
                         f"{verdict(value, goal)} |")

    for n in counts:
        for kind, label in READ_PASSES:
            deque = get((kind, "read", "deque", 100, n))
            limit = get((kind, "read", "limit", 100, n))
            for hint in ("h0", "h512"):
                reader = get((kind, "read", f"reader.{hint}", 100, n))
                getrow = get((kind, "read", f"getrow.{hint}", 100, n))
                cursor = get((kind, "read", f"cursor.{hint}", 100, n))
                blocks = get((kind, "read", f"blocks.{hint}", 100, n))
                if kind == "read-rand":
                    goal_row(n, hint, label, "reader / deque", reader, deque, RANDOM_GOAL)
                    goal_row(n, hint, label, "reader / blocks", reader, blocks, RANDOM_GOAL)
                else:
                    goal_row(n, hint, label, "cursor / deque", cursor, deque, SCAN_GOAL)

                if not any((getrow, reader, cursor, blocks, deque, limit)):
                    continue

                def cell(r):
                    return fmt_ns(r["ns_per_row"]) if r else ""
                full = ""
                if getrow:
                    passes = min(n, RANDOM_ROWS) if kind == "read-rand" else n
                    full = f"{getrow['ns_per_row'] * passes / 1e9:.3g} s"
                table.append(f"| {n:,} | {label} | {hint} | {cell(getrow)} | {full} | "
                             f"{cell(reader)} | {cell(cursor)} | {cell(blocks)} | {cell(deque)} | "
                             f"{cell(limit)} | {ratio(getrow, reader)} |")
    return section(goals_head, goals) + section(table_head, table)


def last_row(results, outdir):
    points = sorted({k[4] for k in results if k[0] == "last"})
    head = ["### GetRow of the last row against the row count (100-byte rows)", "",
            "| rows | hint 0 ns | hint 512 KiB ns |", "|---:|---:|---:|"]
    lines = []
    data = ["# rows  hint0_ns  hint512_ns"]
    for n in points:
        h0 = results.get(("last", "get", "module.h0", 100, n))
        h512 = results.get(("last", "get", "module.h512", 100, n))
        if h0 and h512:
            lines.append(f"| {n:,} | {fmt_ns(h0['ns_per_row'])} | {fmt_ns(h512['ns_per_row'])} |")
            data.append(f"{n} {h0['ns_per_row']:.3f} {h512['ns_per_row']:.3f}")
    (outdir / "last-row.dat").write_text("\n".join(data) + "\n")
    (outdir / "last-row.gp").write_text("""set terminal png size 900,600
set output 'last-row.png'
set title 'GetRow of the last row (100-byte rows): the walk from the chain head'
set xlabel 'rows stored'
set ylabel 'ns per GetRow'
set logscale xy
set grid
set key top left
plot 'last-row.dat' using 1:2 with linespoints title 'hint 0 (656 rows a chunk)', \\
     'last-row.dat' using 1:3 with linespoints title 'hint 512 KiB (5,242 rows a chunk)'
""")
    if not lines:
        return []
    return section(head, lines) + ["![GetRow of the last row](last-row.png)", ""]


def main():
    context, results = load(sys.argv[1])
    order = names(context)
    outdir = Path(sys.argv[2])
    reps = max((r["repetitions"] for r in results.values()), default=1)
    head = ["# Row cache benchmarks", "",
            f"Run {context.get('date', '')} on {context.get('num_cpus', '?')} CPUs at "
            f"{context.get('mhz_per_cpu', '?')} MHz; medians of {reps} repetitions.  Times are "
            "per row; `x limit` is the time over the limit's for the same work (memcpy into one "
            "buffer: freshly mapped for a first fill, already touched for a refill), `x vector` "
            "and `x deque` over those containers storing row by row, or reading the same rows.", ""]
    report = head + targets(results) + reading(results) + decomposition(results) + memory(results)
    compared = comparison(results, order, TARGET_SIZE, TARGET_ROWS)
    report += section(["### Comparison", ""], compared)
    report += last_row(results, outdir)
    (outdir / "report.md").write_text("\n".join(report))
    matrix = head[:]
    for size, rows in sorted({(k[3], k[4]) for k in results if k[0] in order[1]}):
        matrix += comparison(results, order, size, rows)
    (outdir / "matrix.md").write_text("\n".join(matrix))


if __name__ == "__main__":
    main()
