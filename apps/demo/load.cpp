// load.cpp - the example host's load of one run into its cache.
#include "load.h"

#include <algorithm>

#include "errors.h"
#include "format.h"
#include "summary.h"

namespace demo {

using namespace hostside;

// Takes batches from the load until one is marked as ended, and stores each before asking for the
// next. The row count is checked in two places: too many rows stop the loop before the surplus is
// stored, too few are noticed only once the run has ended.
StoreCounts StoreRun(Cache &cache, RecordLoad &load, bool mixed, uint32_t rows,
                     const std::string &runName, const char *phase) {
    ProgressBar progress(phase, rows);
    const uint32_t batchRows = load.batchRows();
    // The lower bound of 1 matters because 0 means "no inserts" in the loop below: a batch smaller
    // than the share would divide to 0 and turn a mixed load into an append-only one.
    const uint32_t insertRun = mixed ? std::max<uint32_t>(1, batchRows / kInsertShare) : 0;
    const size_t rowSize = load.recordSize();
    StoreCounts counts;
    // Starts with an append. In a mixed load the flag then flips on each pass, so 1,000 rows a
    // batch and runs of 100 would go 1,000 appended, 100 inserted, 1,000 appended; with no insert
    // run it stays true.
    for (bool appending = true;; appending = insertRun == 0 || !appending) {
        const Batch batch = load.Next(appending ? batchRows : insertRun, Pull::Block);
        // Tested before storing, so the cache never takes more rows than the first run gave, the
        // number its readers count on.
        if (counts.stored + batch.rows > rows) {
            throw NotRepeatable("its " + runName + " gave more rows than its first, " +
                                Thousands(rows));
        }
        // The run may end with an empty batch, which must neither reach the cache nor count as a
        // call.
        if (batch.rows > 0 && appending) {
            cache.Append(batch.records, batch.rows);
            ++counts.calls;
        }
        // The records of a batch lie back to back, so row r starts r record sizes in.
        for (uint32_t r = 0; r < batch.rows && !appending; ++r) {
            cache.Insert(batch.records + r * rowSize);
            ++counts.inserted;
        }
        counts.stored += batch.rows;
        progress.Update(counts.stored);
        // Looked at only after storing, since the batch that ends the run can still carry rows.
        if (batch.ended) {
            break;
        }
    }
    progress.Done();
    if (counts.stored != rows) {
        throw NotRepeatable("its " + runName + " gave " + Thousands(counts.stored) +
                            " rows, its first " + Thousands(rows));
    }
    return counts;
}

// The watch comes from the caller and is already running, so the phase's time also covers what
// went before: layout and Init for the first load, Reset for the refill. The caller must have
// started the query's run by then, as the run number is read here.
Phase Load(Served &served, QueryRuns &query, bool mixed, const char *phase, const Stopwatch &watch,
           RowChecks &checks) {
    const std::string runName = "run " + std::to_string(query.runs());
    Cache &cache = served.cache;
    const uint32_t rows = served.count;
    const StoreCounts counts = StoreRun(cache, served.load, mixed, rows, runName, phase);
    // A wrong count is noted as a mismatch and the run goes on, unlike a wrong number of rows from
    // the query, which throws.
    if (cache.LastRow() != rows) {
        checks.Mismatch(std::string(phase) + ": LastRow says " + Thousands(cache.LastRow()) +
                        " after storing " + Thousands(rows));
    }
    checks.RecordUntouched(cache, phase);
    // Whatever was not inserted was appended: of 10,000 rows with 1,000 inserted, the note says
    // 9,000.
    std::string note = "query " + runName + ": " + Thousands(rows - counts.inserted) +
                       " appended in " + Thousands(counts.calls) +
                       (counts.calls == 1 ? " call" : " calls");
    if (mixed) {
        note += ", " + Thousands(counts.inserted) + " inserted";
    } else if (!query.source().Transfer().empty()) {
        note += ", " + query.source().Transfer();
    }
    return Phase{phase, rows, served.RecordBytes(rows), watch.Seconds(), note};
}

// Compares digests rather than values, so one number a row is enough to hold the whole result
// against run 1. The refill's check passes the same `seen` again, so the classes add up over both
// loads.
void CheckLoad(Served &served, QueryRuns &query, const char *phase, std::vector<ClassesSeen> &seen,
               RowChecks &checks, Timings &timings) {
    Stopwatch watch;
    const std::string run = "run " + std::to_string(query.runs()); // the load's
    const uint32_t rows = served.count;
    std::vector<Value> values;
    // Cache rows count from 1 and this vector from 0, so row n belongs at n - 1. A row that cannot
    // be unpacked keeps the initial 0 as its digest.
    std::vector<uint64_t> held(rows);
    for (uint32_t n = 1; n <= rows; ++n) {
        if (!checks.Unpacked(served.rows, n, phase, values)) {
            continue;
        }
        for (size_t c = 0; c < values.size(); ++c) {
            seen[c].Note(values[c]);
        }
        held[n - 1] = Digest(values);
    }
    checks.Checked(rows);
    // Both vectors have one entry a row in row order, so rows that merely changed places differ
    // too.
    if (held != query.first()) {
        // The extra run is made only after a difference, so a good load costs no further query.
        // Changed throws; getting past it means the query still gives its first answer, and the
        // differing rows are then reported one by one as the cache's.
        if (query.Digests(values) != query.first()) {
            query.Changed(held, run);
        }
        for (uint32_t n = 1; n <= rows; ++n) {
            if (held[n - 1] != query.first()[n - 1]) {
                checks.Mismatch(std::string(phase) + ": row " + Thousands(n) +
                                " differs from the database's answer");
            }
        }
    }
    checks.RecordUntouched(served.cache, phase);
    timings.Record(phase, rows, served.RecordBytes(rows), watch,
                   "the host's check: the cache's rows vs query run 1");
    // The same watch is also added to the checks' total, as for the digests of run 1, to keep the
    // host's own checking apart from the load's time.
    timings.AddCheck(watch);
}

} // namespace demo
