// help_text.cpp - the example host's --help text.
#include "help_text.h"

#include "format.h"
#include "options.h"

namespace demo {

namespace {

// The help text, %ROWS%, %BATCH% and %SHARE% standing for the defaults and
// the insert share.
const char *const kHelpText = R"(usage: rowcache_demo [options]

A data-access host for the row cache module.  It loads the module
(libQuenlithrmc10.so, Quenlithrmc10.dll on Windows) by file name from its own
folder (or from ../lib/ beside it, as the Linux package lays it out) and
finds its ten exports by name; the module finds the host utility library
beside itself.  Then it:

  1. runs a query: on SQLite, by default on an in-memory database with a
     generated table `items` (id, name, category, price, stock, code) of
     %ROWS% rows, or on your own database file, opened read-only; or on a
     PostgreSQL server (--pg), in a read-only transaction, in one binary
     COPY stream (else a server-side cursor, --batch rows a FETCH);
  2. sizes a fixed-size record from the result's column types and its
     first batch, and packs each row into it (a value too long for its
     slot goes whole into a second cache, the store of long values);
  3. stores the records in one cache: AppendRow in batches, with runs of
     InsertRow one row at a time in between (SQLite); one AppendRow per
     batch of --batch rows (PostgreSQL);
  4. serves them as a scrollable cursor: a forward scan checked value by
     value against a fresh run of the query, in-place updates (UpdateRow),
     a backward scan, jumps to row numbers (the first and last rows of every
     chunk and random ones), each row checked against the database's answer;
  5. makes one bad call, GetRow one row past the end, and shows the error
     record the host library filled, message text included;
  6. resets the cache, fills it again (the kept chunks must be reused) and
     scans it once more; terminates it;
  7. checks with the stand-in host library's counts that no record or block
     is left outstanding and that the bad call was the only report.

With --pg it also sets the cache beside what a host without it would keep:
the whole result as one libpq result, for memory (bytes per row), time to
have it all, and random reads of the same rows and fields, each value
checked against the other.

It prints a summary: rows, row size, chunks, bytes held, and the time and
throughput of each phase, each line written out as it is printed.  While
loading it draws a progress bar on standard error when that is a terminal (a
console on Windows), never into a pipe or a file.

Options:
  --db FILE       run the query on this SQLite database, opened read-only
                  (needs --query)
  --pg CONNINFO   run the query on a PostgreSQL server: a libpq connection
                  string ("host=... dbname=... user=...") or URI
                  (postgresql://...); a password in it is never printed
                  (needs --query))"
#if !defined(HOSTSIDE_WITH_PG)
                              R"(
                  Not in this build: it has no PostgreSQL client (the
                  Windows build has none; on Linux it needs libpq-dev).)"
#endif
                              R"(
  --query SQL     the query to run, as given: one statement that returns
                  rows (writes are refused); without --db or --pg it runs on
                  the generated table.  It must give the same answer each
                  time it runs (five times), else the host stops with "the
                  query is not repeatable".
  --rows N        rows in the generated table (default %ROWS%)
  --batch N       rows per AppendRow call (default %BATCH%); with SQLite a run
                  of N/%SHARE% InsertRow calls follows each batch; with --pg, also
                  rows per FETCH when a query goes through a cursor
  --chunk BYTES   the chunk size hint passed to Init (default 0: the module's
                  smallest chunk)
  --module FILE   load this module file instead of the one beside the program
  --refuse-block N  have the stand-in host library refuse its Nth block
                  request from the load on (the cache's and the long
                  values' chunks alike), to see a refusal; for testing
  -h, --help      show this text

Records.  The result is read once: its column types and its first batch
size every record before Init.  A record holds the columns in order, each a
tag byte (0 NULL, 1 INTEGER, 2 REAL, 3 TEXT, 4 BLOB) and a slot: INTEGER a
64-bit integer, REAL a double, in 8 bytes; TEXT and BLOB a 4-byte length
and, when the value fits the column's inline width I, its bytes; a longer
value keeps its length, its first I - 4 bytes and, in the slot's last 4,
the row of a second cache (the long values' store, same module, 16-byte
rows) where the rest lies, read back whole; a char(n) value longer than
its slot whose bytes but its trailing blanks fit in I - 4 keeps the
blanks as their count there instead (tag 10) and reads back padded as
the server sent it.  Numbers and booleans: I = 4;
texts and blobs: I keeps the first batch's rows in the fewest bytes (slots,
rests out of line, a weight for each second look-up), capped by a
declared bound (varchar(n): 4n), at most 1,020; unused bytes are zero.
Every row's bytes are claimed first from a budget of the memory this
process may use (machine, rlimits, cgroup; Windows' memory status): a
result past it stops with the rows stored, exit 2.  PostgreSQL values:
boolean, smallint, integer and bigint are INTEGER; real and double
precision REAL; bytea BLOB; numeric (exact digits), date and timestamp
(ISO text), text, varchar and every other type TEXT.

Exit status: 0 when every row and count matched, 1 when anything did not
match or a cache call failed, 2 for bad arguments, a module that cannot be
loaded, a database, server or query that cannot be used, a query that is
not repeatable, or a result past the memory budget or that the module
cannot get memory for (as a 32-bit process runs out of address space).
)";

} // namespace

// Fills the markers in the text above with the defaults of this build, so the help and the parsed
// options draw on the same constants. The text is several raw string pieces that the compiler
// joins into one. Each piece ends without a line break and the next begins with one, so the
// paragraph about the missing PostgreSQL client can be left out without leaving a gap. No piece
// may contain a closing parenthesis directly followed by a double quote, which would end it early.
// Main prints the result before any module is loaded, so the help needs neither the module nor a
// database.
std::string HelpText() {
    // A marker's spelling here must match the one in the text exactly, percent signs included;
    // %ROWS% stands there twice, once in the first step and once under --rows. The two row counts
    // go through Thousands, as the summary's numbers do, while the share is a plain divisor in the
    // text's N/%SHARE%. StoreRun divides the batch by the same constant but never goes below one
    // row, so with a share of 10, say, --batch 50 would give runs of 5 inserts and --batch 3 runs
    // of 1.
    return hostside::Filled(kHelpText,
                            {
                                {"%ROWS%", hostside::Thousands(hostside::kDefaultRows)},
                                {"%BATCH%", hostside::Thousands(hostside::kDefaultBatch)},
                                {"%SHARE%", std::to_string(hostside::kInsertShare)},
                            });
}

} // namespace demo
