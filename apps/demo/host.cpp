// host.cpp - the host's run: query run 1, then every phase on one cache,
// then what is left outstanding and the summary.
#include "host.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "beside.h"
#include "cache.h"
#include "check.h"
#include "load.h"
#include "memory_budget.h"
#include "record_load.h"
#include "runs.h"
#include "scans.h"
#include "served.h"
#include "stored_rows.h"
#include "summary.h"

namespace demo {

namespace {

// --refuse-block: the stand-in refuses its Nth block request from here on,
// the first the load makes (the result's reading asks the host library for
// none).
void ArmRefusal(uint32_t refuseBlock, const HostControls &controls) {
    if (refuseBlock == 0) {
        return;
    }
    if (controls.refuse == nullptr) {
        throw LoadError("--refuse-block needs the stand-in host library beside the module");
    }
    constexpr uint32_t kOutOfMemory = 12; // ENOMEM, as the last-error code
    controls.refuse(HOSTSVC_BLOCK, refuseBlock, kOutOfMemory);
}

// When the host stops early, the cache is terminated by the time the error
// leaves the phases: what to say after the reason, that nothing is left of
// it (the host library's counts against `before`, where it counts).
std::string Terminated(const HostControls &controls, const HostsvcCounts &before) {
    const HostsvcCounts after = CountsOf(controls);
    const std::string left =
        controls.present() ? ": " + Thousands(after.records - before.records) + " records, " +
                                 Thousands(after.blocks - before.blocks) + " blocks, " +
                                 Thousands(after.misuses - before.misuses) + " misuses outstanding"
                           : std::string();
    return "\nrowcache_demo: cache terminated" + left;
}

// Query run 1, the host's own check: the digest of every row, which the
// cache's rows and every later run are checked against.
void Digests(QueryRuns &query, uint32_t batch, RowChecks &checks, Timings &timings) {
    Stopwatch watch;
    query.source().SetFetchRows(batch);
    std::vector<Value> values;
    query.KeepFirst(query.Digests(values));
    checks.Expect(query.first());
    timings.Record("digests", query.first().size(), 0, watch,
                   "query run 1: the host's check, not in the load");
    timings.AddCheck(watch);
}

// Starts the load's run and makes the record layout from the result's
// column types and the run's first batch, which the load keeps to store
// first: the run is read once, and nothing of it before Init but that
// batch.  The rows' bytes are claimed from what this process may store.
std::unique_ptr<RecordLoad> Lay(RowStream &stream, QueryRuns &query, const RowCacheExports &x,
                                uint32_t batch) {
    query.Rerun();
    query.source().SetFetchRows(batch);
    return std::make_unique<RecordLoad>(stream, x, MemoryBudget::ForThisProcess(), batch);
}

// The chunks and records of a cache, read from the records themselves.
ChunkShape ShapeOf(const RowCache &cache) {
    ChunkShape shape;
    shape.chunkBytes = cache.chunkBytes;
    shape.rowsPerChunk = cache.rowsPerChunk;
    for (const RowChunk *chunk = cache.head; chunk != nullptr; chunk = chunk->next) {
        ++shape.chunks;
    }
    shape.records = 1 + shape.chunks;
    shape.recordBytes = sizeof(RowCache) + shape.chunks * sizeof(RowChunk);
    return shape;
}

// What the cache and its store of long values hold once loaded.
Held HeldOnceLoaded(const Cache &cache, const LongValueStore &longs, const HostControls &controls) {
    Held held;
    held.counts = CountsOf(controls);
    held.shape = ShapeOf(*cache.handle());
    held.longValues = longs.values();
    if (longs.handle() != nullptr) {
        held.longShape = ShapeOf(*longs.handle());
    }
    return held;
}

// Where the host library counts (`counted`), it must agree with the records
// of both caches.
void CheckHeld(const Held &held, bool counted, RowChecks &checks) {
    const ChunkShape &shape = held.shape;
    const ChunkShape &l = held.longShape;
    const HostsvcCounts &counts = held.counts;
    if (counted &&
        (counts.blocks != shape.chunks + l.chunks ||
         counts.blockBytes != shape.chunks * shape.chunkBytes + l.chunks * uint64_t{l.chunkBytes} ||
         counts.records != shape.records + l.records ||
         counts.recordBytes != shape.recordBytes + l.recordBytes)) {
        checks.Mismatch("the caches' records show " + Thousands(shape.chunks + l.chunks) +
                        " chunks in " + Thousands(shape.records + l.records) +
                        " records, the host library counts " + Thousands(counts.blocks) +
                        " blocks and " + Thousands(counts.records) + " records");
    }
}

// A row's record and its long values' rows, on average: what a read of it
// reads, which the sampled phases size their samples by.
uint64_t RowBytes(const Served &served) {
    const uint64_t rows = served.count;
    return served.rowSize + (rows == 0 ? 0 : (served.load.longs().bytes() + rows - 1) / rows);
}

// Empties the cache and stores the query's next run in the kept chunks,
// which must need no new memory; then checks it as the load was checked.
// The cache holds the database's values again, the updates' edits gone.
void Refill(Served &served, QueryRuns &query, const HostControls &controls,
            std::vector<ClassesSeen> &seen, RowChecks &checks, Timings &timings) {
    Cache &cache = served.cache;
    Stopwatch watch;
    if (cache.Reset() != 1 || cache.LastRow() != 0) {
        checks.Mismatch("Reset must answer 1 and leave LastRow at 0");
    }
    served.load.Restart();
    served.rows.Forget();
    const HostsvcCounts before = CountsOf(controls);
    query.Rerun();
    Phase refill = Load(served, query, false, "refill", watch, checks);
    refill.note.insert(0, "Reset, ");
    const HostsvcCounts after = CountsOf(controls);
    if (after.blockRequests != before.blockRequests ||
        after.recordRequests != before.recordRequests) {
        checks.Mismatch("the refill obtained new memory instead of reusing the chunks");
    }
    refill.note += controls.present() ? ", no new memory" : ", memory not counted";
    timings.Add(std::move(refill));
    CheckLoad(served, query, "refill check", seen, checks, timings);
    checks.Expect(query.first());
}

void Finish(Served &served, Timings &timings) {
    Stopwatch watch;
    served.cache.Terminate();
    served.load.longs().Terminate();
    timings.Record("terminate", 0, 0, watch, "all chunks given back");
}

// The columns' lines of the summary: each column's name, the classes the
// loads stored and its field's bytes.
std::vector<std::string> Columns(const SlotLayout &layout, const ResultSource &source,
                                 const std::vector<ClassesSeen> &seen) {
    std::vector<std::string> columns;
    for (size_t c = 0; c < layout.columns(); ++c) {
        columns.push_back(source.ColumnName(c) + " (" + seen[c].Describe() + ", " +
                          Thousands(layout.fieldBytes(c)) + " B)");
    }
    return columns;
}

// Every phase on one cache and its store of long values, from Init to
// Terminate, each given the parts it works on; the summary gets what they
// found.  The load's time is what a host pays to have the whole result in
// the cache: the first batch read and the layout made from it, Init, the
// transfer, decoding, packing and storing; the host's checks of it are
// timed on their own.
void Serve(const Options &options, const LoadedModule &module, QueryRuns &query, RowChecks &checks,
           Timings &timings, Summary &summary) {
    Stopwatch loadWatch;
    ResultSource &source = query.source();
    SourceStream stream(source);
    const std::unique_ptr<RecordLoad> load = Lay(stream, query, module.exports(), options.batch);
    Cache cache(module.exports(), load->recordSize(), options.chunkHint);
    load->CountChunks(*cache.handle());
    StoredRows rows(*cache.handle(), load->layout(), load->longs());
    rows.ClaimFrom(load->budget()); // the values it reads whole count with the rows
    const auto count = static_cast<uint32_t>(query.first().size());
    Served served{cache, *load, rows, count, load->recordSize()};
    timings.Add(Load(served, query, source.FetchRows() == 0, "load", loadWatch, checks));
    const double loadSeconds = timings.last().seconds;
    summary.held = HeldOnceLoaded(cache, load->longs(), module.controls());
    CheckHeld(summary.held, summary.counted, checks);
    Sampler sampler(count, RowBytes(served));
    std::vector<ClassesSeen> seen(load->layout().columns());
    CheckLoad(served, query, "load check", seen, checks, timings);

    summary.sideBySide = SideBySide(served, CacheCost{loadSeconds, summary.held.Bytes()}, sampler,
                                    query, checks, timings);
    ForwardScan(served, query, checks, timings);
    Updates(served, sampler, checks, timings);
    BackwardScan(served, checks, timings);
    Jumps(served, sampler, checks, timings);
    ReadPaths(served, sampler, checks, timings);
    summary.badCall = BadCall(served, module.exports(), checks);
    Refill(served, query, module.controls(), seen, checks, timings);
    Rescan(served, checks, timings);
    summary.columns = Columns(load->layout(), source, seen);
    summary.rowSize = served.rowSize;
    Finish(served, timings);
}

// After Terminate nothing may be held, and the bad call was the only
// report.  Returns the host library's counts then.
HostsvcCounts CheckOutstanding(const HostControls &controls, const HostsvcCounts &before,
                               RowChecks &checks) {
    const HostsvcCounts after = CountsOf(controls);
    if (!controls.present()) {
        return after;
    }
    if (after.records != before.records || after.blocks != before.blocks || after.misuses != 0) {
        checks.Mismatch("memory is still outstanding after Terminate: " + Thousands(after.records) +
                        " records, " + Thousands(after.blocks) + " blocks, " +
                        Thousands(after.misuses) + " misuses");
    }
    if (after.reports != 1) {
        checks.Mismatch("the host library filled " + Thousands(after.reports) +
                        " error records; only the bad call should have");
    }
    return after;
}

} // namespace

int ServeQuery(const Options &options, const LoadedModule &module, const std::string &moduleShown,
               ResultSource &source, Timings &timings) {
    const HostControls &controls = module.controls();
    Summary summary;
    summary.module = moduleShown;
    summary.hostLibrary = kHostLibraryFile;
    summary.counted = controls.present();
    if (controls.present()) {
        controls.clearTotals();
    }
    ArmRefusal(options.refuseBlock, controls);
    const HostsvcCounts before = CountsOf(controls);
    QueryRuns query(source);
    RowChecks checks(source);
    try {
        Digests(query, options.batch, checks, timings);
        Serve(options, module, query, checks, timings, summary);
    } catch (const DatabaseError &e) {
        throw DatabaseError(e.what() + Terminated(controls, before));
    } catch (const CacheFull &e) {
        throw CacheFull(e.what() + Terminated(controls, before));
    } catch (const std::bad_alloc &) {
        // Unwinding gave back the phase's memory, so this message can be had.
        throw OutOfMemory("while the cache was in use", Terminated(controls, before));
    }
    summary.after = CheckOutstanding(controls, before, checks);
    summary.title = source.Title();
    summary.source = source.Describe();
    summary.query = options.query;
    summary.rows = static_cast<uint32_t>(query.first().size());
    summary.phases = timings.phases();
    summary.mismatches = checks.mismatches();
    summary.checked = checks.checked();
    PrintSummary(summary);
    return checks.mismatches() == 0 ? kExitOk : kExitFault;
}

} // namespace demo
