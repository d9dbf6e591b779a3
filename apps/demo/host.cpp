// host.cpp - the host's phases.
#include "host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "load.h"
#include "memory_budget.h"

namespace demo {

namespace {

// The sampled phases read at most this many rows, and never more rows than
// the result has nor, with their full-row reads, more bytes than
// kSampleBytes a phase: a result of a few wide rows samples a few.
constexpr uint32_t kJumps = 10000;
constexpr uint32_t kSampleReads = 10000;
constexpr uint32_t kGetRowSample = 10000; // GetRow against the reader
constexpr uint64_t kSampleBytes = 64ULL << 20;

// How many of `wanted` rows a phase samples out of `rows` of `rowBytes`
// bytes (a record and its long values), with `spent` bytes of its budget
// gone already.
uint32_t SampleSize(uint32_t wanted, uint32_t rows, uint64_t rowBytes, uint64_t spent = 0) {
    const uint64_t budget = spent < kSampleBytes ? (kSampleBytes - spent) / rowBytes : 0;
    return static_cast<uint32_t>(std::min<uint64_t>({wanted, rows, budget}));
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

// Edits a row as a user of the cursor might: numbers change, texts are
// reversed, blobs inverted, NULLs stay.  `owned` keeps the edited bytes.
std::vector<Value> Edited(const std::vector<Value> &row, std::vector<std::string> &owned) {
    std::vector<Value> edited = row;
    owned.assign(row.size(), std::string());
    for (size_t c = 0; c < row.size(); ++c) {
        Value &value = edited[c];
        switch (value.storage) {
        case Storage::Null:
            break;
        case Storage::Integer:
            value.integer = static_cast<int64_t>(static_cast<uint64_t>(value.integer) + 1);
            break;
        case Storage::Real:
            value.real = -value.real;
            break;
        case Storage::Text:
        case Storage::Blob:
            owned[c].assign(reinterpret_cast<const char *>(value.bytes), value.size);
            std::reverse(owned[c].begin(), owned[c].end());
            if (value.storage == Storage::Blob) {
                for (char &byte : owned[c]) {
                    byte = static_cast<char>(~static_cast<unsigned char>(byte));
                }
            }
            value.bytes = reinterpret_cast<const unsigned char *>(owned[c].data());
            break;
        }
    }
    return edited;
}

std::string PerRow(uint64_t bytes, uint32_t rows) {
    return rows == 0 ? "-" : Decimal(static_cast<double>(bytes) / rows);
}

} // namespace

Host::Host(const Options &options, const LoadedModule &module, std::string moduleShown,
           ResultSource &source)
    : options_(options), x_(module.exports()), controls_(module.controls()), source_(source),
      query_(source), checks_(source) {
    summary_.module = std::move(moduleShown);
    summary_.hostLibrary = kHostLibraryFile;
    summary_.counted = controls_.present();
}

void Host::Record(const char *name, uint64_t rows, uint64_t bytes, const Stopwatch &watch,
                  std::string note) {
    timings_.Record(name, rows, bytes, watch, std::move(note));
}

// --refuse-block: the stand-in refuses its Nth block request from here on,
// the first the load makes (the result's reading asks the host library for
// none).
void Host::ArmRefusal() const {
    if (options_.refuseBlock == 0) {
        return;
    }
    if (controls_.refuse == nullptr) {
        throw LoadError("--refuse-block needs the stand-in host library beside the module");
    }
    constexpr uint32_t kOutOfMemory = 12; // ENOMEM, as the last-error code
    controls_.refuse(HOSTSVC_BLOCK, options_.refuseBlock, kOutOfMemory);
}

HostsvcCounts Host::Counts() const {
    return CountsOf(controls_);
}

void Host::CheckRow(StoredRows &rows, uint32_t n, const char *phase) {
    checks_.Row(rows, n, expected_[n - 1], phase, values_);
}

int Host::Run() {
    if (controls_.present()) {
        controls_.clearTotals();
    }
    ArmRefusal();
    const HostsvcCounts before = Counts();
    // When the host stops early, the cache is terminated by the time the
    // error gets here: after the reason, say that nothing is left of it.
    auto terminated = [&]() {
        const HostsvcCounts after = Counts();
        const std::string left = controls_.present()
                                     ? ": " + Thousands(after.records - before.records) +
                                           " records, " + Thousands(after.blocks - before.blocks) +
                                           " blocks, " + Thousands(after.misuses - before.misuses) +
                                           " misuses outstanding"
                                     : std::string();
        return "\nrowcache_demo: cache terminated" + left;
    };
    try {
        Digests();
        Serve();
    } catch (const DatabaseError &e) {
        throw DatabaseError(e.what() + terminated());
    } catch (const CacheFull &e) {
        throw CacheFull(e.what() + terminated());
    } catch (const std::bad_alloc &) {
        // Unwinding gave back the phase's memory, so this message can be had.
        throw OutOfMemory("while the cache was in use", terminated());
    }
    CheckOutstanding(before);
    SummaryHeader();
    summary_.phases = timings_.phases();
    summary_.mismatches = checks_.mismatches();
    summary_.checked = checks_.checked();
    PrintSummary(summary_);
    return checks_.mismatches() == 0 ? kExitOk : kExitFault;
}

// Every phase on one cache and its store of long values, from Init to
// Terminate.  The load's time is what a host pays to have the whole result
// in the cache: the first batch read and the layout made from it, Init,
// the transfer, decoding, packing and storing; the host's checks of it are
// timed on their own.
void Host::Serve() {
    Stopwatch loadWatch;
    SourceStream stream(source_);
    const std::unique_ptr<RecordLoad> load = Lay(stream);
    Cache cache(x_, rowSize_, options_.chunkHint);
    load->CountChunks(*cache.handle());
    StoredRows rows(*cache.handle(), load->layout(), load->longs());
    rows.ClaimFrom(load->budget()); // the values it reads whole count with the rows
    Served served{cache, *load, rows};
    Load(served, source_.FetchRows() == 0, "load", loadWatch);
    const double loadSeconds = timings_.last().seconds;
    summary_.held = Counts();
    summary_.shape = ShapeOf(*cache.handle());
    CheckShapes(load->longs());
    rowsPerChunk_ = summary_.shape.rowsPerChunk;
    rowBytes_ = rowSize_ + (rows_ == 0 ? 0 : (load->longs().bytes() + rows_ - 1) / rows_);
    CheckLoad(served, query_.runs(), "load check");

    SideBySide(served, loadSeconds);
    ForwardScan(served);
    Updates(served);
    BackwardScan(served);
    Jumps(served);
    ReadPaths(served);
    BadCall(cache);
    Refill(served);
    Rescan(served);
    SummaryColumns(load->layout());
    Finish(served);
}

// Where the host library counts, it must agree with the records of both
// caches.
void Host::CheckShapes(const LongValueStore &longs) {
    summary_.longValues = longs.values();
    if (longs.handle() != nullptr) {
        summary_.longShape = ShapeOf(*longs.handle());
    }
    const ChunkShape &shape = summary_.shape;
    const ChunkShape &l = summary_.longShape;
    const HostsvcCounts &held = summary_.held;
    if (summary_.counted &&
        (held.blocks != shape.chunks + l.chunks ||
         held.blockBytes != shape.chunks * shape.chunkBytes + l.chunks * uint64_t{l.chunkBytes} ||
         held.records != shape.records + l.records ||
         held.recordBytes != shape.recordBytes + l.recordBytes)) {
        checks_.Mismatch("the caches' records show " + Thousands(shape.chunks + l.chunks) +
                         " chunks in " + Thousands(shape.records + l.records) +
                         " records, the host library counts " + Thousands(held.blocks) +
                         " blocks and " + Thousands(held.records) + " records");
    }
}

// Query run 1, the host's own check: the digest of every row, which the
// cache's rows and every later run are checked against.
void Host::Digests() {
    Stopwatch watch;
    source_.SetFetchRows(options_.batch);
    query_.KeepFirst(query_.Digests(values_));
    rows_ = static_cast<uint32_t>(query_.first().size());
    expected_ = query_.first();
    timings_.Record("digests", rows_, 0, watch, "query run 1: the host's check, not in the load");
    timings_.AddCheck(watch);
}

// Starts the load's run and makes the record layout from the result's
// column types and the run's first batch, which the load keeps to store
// first: the run is read once, and nothing of it before Init but that
// batch.  The rows' bytes are claimed from what this process may store.
std::unique_ptr<RecordLoad> Host::Lay(RowStream &stream) {
    query_.Rerun();
    source_.SetFetchRows(options_.batch);
    auto load =
        std::make_unique<RecordLoad>(stream, x_, MemoryBudget::ForThisProcess(), options_.batch);
    rowSize_ = load->recordSize();
    seen_.assign(load->layout().columns(), ClassesSeen());
    return load;
}

// Stores every row of the run (StoreRun), then checks what the cache
// counts and its error record; the rows themselves CheckLoad checks after.
void Host::Load(Served &served, bool mixed, const char *phase, const Stopwatch &watch) {
    const std::string runName = "run " + std::to_string(query_.runs());
    Cache &cache = served.cache;
    const StoreCounts counts = StoreRun(cache, served.load, mixed, rows_, runName, phase);
    if (cache.LastRow() != rows_) {
        checks_.Mismatch(std::string(phase) + ": LastRow says " + Thousands(cache.LastRow()) +
                         " after storing " + Thousands(rows_));
    }
    checks_.RecordUntouched(cache, phase);
    std::string note = "query " + runName + ": " + Thousands(rows_ - counts.inserted) +
                       " appended in " + Thousands(counts.calls) +
                       (counts.calls == 1 ? " call" : " calls");
    if (mixed) {
        note += ", " + Thousands(counts.inserted) + " inserted";
    } else if (!source_.Transfer().empty()) {
        note += ", " + source_.Transfer();
    }
    timings_.Record(phase, rows_, uint64_t{rows_} * rowSize_, watch, note);
}

// The host's check of a load: every row the cache holds against query
// run 1.  When they differ, one more run tells whose fault it is: a run
// that gives run 1's rows again shows the cache is wrong; else the query
// changed, or gave its rows in another order.
void Host::CheckLoad(Served &served, int run, const char *phase) {
    Stopwatch watch;
    std::vector<uint64_t> held(rows_);
    for (uint32_t n = 1; n <= rows_; ++n) {
        if (!checks_.Unpacked(served.rows, n, phase, values_)) {
            continue;
        }
        for (size_t c = 0; c < values_.size(); ++c) {
            seen_[c].Note(values_[c]);
        }
        held[n - 1] = Digest(values_);
    }
    checks_.Checked(rows_);
    if (held != query_.first()) {
        if (query_.Digests(values_) != query_.first()) {
            query_.Changed(held, "run " + std::to_string(run));
        }
        for (uint32_t n = 1; n <= rows_; ++n) {
            if (held[n - 1] != query_.first()[n - 1]) {
                checks_.Mismatch(std::string(phase) + ": row " + Thousands(n) +
                                 " differs from the database's answer");
            }
        }
    }
    checks_.RecordUntouched(served.cache, phase);
    timings_.Record(phase, rows_, uint64_t{rows_} * rowSize_, watch,
                    "the host's check: the cache's rows vs query run 1");
    timings_.AddCheck(watch);
}

// A host without the cache keeps the client library's own result: the
// whole result at once, held in memory.  The table sets the memory, the time
// to have it all and random reads of the same rows beside the cache's.
// Every value the cache holds is checked against that result first, apart
// from the timed reads.
void Host::SideBySide(Served &served, double loadSeconds) {
    Stopwatch watch;
    std::unique_ptr<HeldResult> held = source_.HoldWhole();
    if (held == nullptr) {
        BesideBareRun(loadSeconds);
        return;
    }
    const HeldNames names = held->names();
    const std::string heldResult = names.library + "'s result";
    timings_.Record("whole result", held->rows(), 0, watch,
                    "the query at once, one " + names.library + " result");
    const double wholeSeconds = timings_.last().seconds;
    if (held->rows() != rows_) {
        throw NotRepeatable("its run at once gave " + Thousands(held->rows()) +
                            " rows, its first " + Thousands(rows_));
    }
    CheckBeside(served.rows, *held, heldResult);
    const ChunkShape &shape = summary_.shape;
    const ChunkShape &longShape = summary_.longShape;
    const uint64_t cacheBytes = shape.chunks * shape.chunkBytes + shape.recordBytes +
                                longShape.chunks * longShape.chunkBytes + longShape.recordBytes;
    std::vector<std::string> &lines = summary_.sideBySide;
    lines.push_back(
        SideLine("same query, same run", heldResult, "cache", "cache/" + names.library));
    lines.push_back(
        SideLine("bytes held", Thousands(held->bytes()), Thousands(cacheBytes),
                 Ratio(static_cast<double>(cacheBytes), static_cast<double>(held->bytes()))));
    lines.push_back(
        SideLine("bytes a row", PerRow(held->bytes(), rows_), PerRow(cacheBytes, rows_),
                 Ratio(static_cast<double>(cacheBytes), static_cast<double>(held->bytes()))));
    TimeLines(summary_.sideBySide, wholeSeconds, loadSeconds, timings_.checkSeconds(),
              names.library + ", " + names.wholeCall);
    const std::vector<uint32_t> sample = Sample(SampleSize(kSampleReads, rows_, rowBytes_));
    if (sample.empty()) {
        return;
    }
    const ReadSeconds seconds = TimeReads(served.rows, *held, sample);
    const double rows = static_cast<double>(sample.size());
    lines.push_back(SideLine("random read of a row", Decimal(seconds.held * 1e9 / rows) + " ns",
                             Decimal(seconds.cache * 1e9 / rows) + " ns",
                             Ratio(seconds.cache, seconds.held)));
    lines.push_back("(" + Thousands(sample.size()) + " rows, every field: " + names.fieldCall +
                    " | the reader and unpack; every value checked before)");
    checks_.RecordUntouched(served.cache, ("the reads beside " + heldResult).c_str());
}

// The same rows read from the cache (the reader and unpack) and every field
// of them from the held result, each way timed.
Host::ReadSeconds Host::TimeReads(StoredRows &rows, const HeldResult &held,
                                  const std::vector<uint32_t> &sample) {
    const size_t columns = rows.columns();
    Stopwatch cacheReads;
    for (uint32_t n : sample) {
        rows.Unpack(rows.Record(n), values_);
    }
    const double cacheSeconds = cacheReads.Seconds();
    Stopwatch heldReads;
    uint32_t length = 0;
    for (uint32_t n : sample) {
        for (size_t c = 0; c < columns; ++c) {
            held.Field(n - 1, c, length);
        }
    }
    return ReadSeconds{cacheSeconds, heldReads.Seconds()};
}

// Every value of every row the cache holds against the held result, the
// database's own text of its run at once.  That result is read apart from
// the batches (a text result beside binary ones), so a reading of the
// batches that gives other text than the database's shows here, where run
// against run it cannot.  A difference is the cache's mismatch, unless one
// more run shows the query itself changes: on the first difference the
// host runs it again against run 1.
void Host::CheckBeside(StoredRows &rows, HeldResult &held, const std::string &heldResult) {
    Stopwatch watch;
    const char *phase = "beside check";
    std::vector<Value> whole(rows.columns());
    bool rerun = false;
    for (uint32_t n = 1; n <= rows_; ++n) {
        for (size_t c = 0; c < whole.size(); ++c) {
            whole[c] = held.Read(n - 1, c);
        }
        checks_.Checked();
        if (!checks_.Unpacked(rows, n, phase, values_) || RowChecks::SameRow(values_, whole)) {
            continue;
        }
        if (!rerun) {
            rerun = true;
            const std::vector<uint64_t> again = query_.Digests(values_); // reads into values_
            if (again != query_.first()) {
                query_.Changed(again, "run " + std::to_string(query_.runs()));
            }
            checks_.Unpacked(rows, n, phase, values_);
        }
        checks_.CompareRow(n, values_, whole, phase, heldResult);
    }
    timings_.Record(phase, rows_, uint64_t{rows_} * rowSize_, watch,
                    "the host's check: every value vs " + heldResult);
    timings_.AddCheck(watch);
}

// `count` row numbers of 1..rows_, drawn from where the last phase's left off.
std::vector<uint32_t> Host::Sample(uint32_t count) {
    std::vector<uint32_t> sample(count);
    for (uint32_t &n : sample) {
        n = sampler_.Next(rows_);
    }
    return sample;
}

// Without a client library's result to set the cache beside, the source's
// bare run is the limit: the query stepped and every column read, nothing
// kept.
void Host::BesideBareRun(double loadSeconds) {
    const double bare = source_.BareRun();
    if (bare < 0) {
        return;
    }
    query_.CountRun();
    std::vector<std::string> &lines = summary_.sideBySide;
    lines.push_back(SideLine("same query, same run", "bare run", "cache", "cache/bare"));
    TimeLines(summary_.sideBySide, bare, loadSeconds, timings_.checkSeconds(),
              "bare, the query stepped and every column read");
}

// The next run: every row in order, compared value by value.
void Host::ForwardScan(Served &served) {
    Stopwatch watch;
    std::vector<Value> cached;
    const std::string run = "run " + std::to_string(query_.Rerun());
    uint32_t n = 0;
    while (n < rows_ && source_.Next(values_)) {
        query_.Printed(values_);
        if (Digest(values_) != query_.first()[n]) {
            throw NotRepeatable("row " + Thousands(n + 1) + " of its " + run +
                                " differs from its first run");
        }
        ++n;
        checks_.Checked();
        if (checks_.Unpacked(served.rows, n, "forward scan", cached)) {
            checks_.CompareRow(n, cached, values_, "forward scan", "the database gave");
        }
    }
    if (n < rows_ || source_.Next(values_)) {
        throw NotRepeatable("its " + run + " gave another number of rows than its first, " +
                            Thousands(rows_));
    }
    checks_.RecordUntouched(served.cache, "the forward scan");
    timings_.Record("forward scan", n, uint64_t{n} * rowSize_, watch, "values vs query " + run);
}

// Overwrites a few rows in place and reads each back.
void Host::Updates(Served &served) {
    Stopwatch watch;
    std::vector<uint32_t> rows;
    if (rows_ > 0) {
        rows = {1, rows_ / 2 + 1, rows_, sampler_.Next(rows_), sampler_.Next(rows_)};
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    StoredRows &reader = served.rows;
    std::vector<unsigned char> packed(rowSize_);
    std::vector<std::string> owned;
    std::vector<Value> readBack;
    uint32_t updates = 0;
    uint32_t skipped = 0;
    MemoryBudget &budget = served.load.budget();
    for (uint32_t n : rows) {
        if (!checks_.Unpacked(reader, n, "updates", values_)) {
            continue;
        }
        // The edit's copies of the texts and blobs, held while it runs, and
        // the store's rows its long values take, which stay: both claimed
        // from the budget the load was checked against, and a row whose edit
        // does not fit is left as it is.
        const uint64_t copies = CopiedBytes(values_);
        const uint64_t longBytes = served.load.layout().StoredBytes(values_) - rowSize_;
        if (!budget.MayStore(copies + longBytes)) {
            ++skipped;
            continue;
        }
        HeldBytes held(&budget);
        held.Hold(copies, "the edited values");
        budget.Claim(longBytes, 1, rows_);
        const std::vector<Value> edited = Edited(values_, owned);
        served.load.layout().Pack(edited, packed.data(), served.load.longs());
        served.cache.Update(n, packed.data());
        const unsigned char *record = reader.Record(n);
        checks_.Checked();
        if (std::memcmp(record, packed.data(), packed.size()) != 0 ||
            !reader.Unpack(record, readBack) || Digest(readBack) != Digest(edited)) {
            checks_.Mismatch("updates: row " + Thousands(n) + " does not read back as written");
        }
        expected_[n - 1] = Digest(edited);
        ++updates;
    }
    checks_.RecordUntouched(served.cache, "the updates");
    timings_.Record("updates", updates, uint64_t{updates} * rowSize_, watch,
                    skipped == 0 ? "UpdateRow, read back"
                                 : "UpdateRow, read back; " + Count(skipped, "row", "rows") +
                                       " left as stored, the edit past the memory budget");
}

// Reads every row from the last to the first; the updated rows must show
// their new values and no other row may have changed.
void Host::BackwardScan(Served &served) {
    Stopwatch watch;
    for (uint32_t n = rows_; n >= 1; --n) {
        CheckRow(served.rows, n, "backward scan");
    }
    checks_.RecordUntouched(served.cache, "the backward scan");
    timings_.Record("backward scan", rows_, uint64_t{rows_} * rowSize_, watch,
                    "digests vs query run 1");
}

// Jumps to the rows on both sides of every chunk boundary, then to random rows.
void Host::Jumps(Served &served) {
    Stopwatch watch;
    StoredRows &reader = served.rows;
    uint64_t jumps = 0;
    if (rowsPerChunk_ > 0) {
        for (uint64_t last = rowsPerChunk_; last < rows_; last += rowsPerChunk_) {
            CheckRow(reader, static_cast<uint32_t>(last), "jumps");
            CheckRow(reader, static_cast<uint32_t>(last + 1), "jumps");
            jumps += 2;
        }
    }
    const uint32_t randomJumps = SampleSize(kJumps, rows_, rowBytes_, jumps * rowBytes_);
    for (uint32_t i = 0; i < randomJumps; ++i) {
        CheckRow(reader, sampler_.Next(rows_), "jumps");
        ++jumps;
    }
    checks_.RecordUntouched(served.cache, "the jumps");
    timings_.Record("jumps", jumps, jumps * rowSize_, watch, "chunk edges, random rows");
}

// Why the host reads through the reader: the same random rows through
// GetRow, which walks the chain from its head on every call, and through the
// reader's index, each address checked against the other.
void Host::ReadPaths(Served &served) {
    Cache &cache = served.cache;
    const std::vector<uint32_t> sample = Sample(SampleSize(kGetRowSample, rows_, rowBytes_));
    if (sample.empty()) {
        return;
    }
    std::vector<const unsigned char *> viaGetRow(sample.size());
    Stopwatch getRow;
    for (size_t i = 0; i < sample.size(); ++i) {
        viaGetRow[i] = cache.Get(sample[i]);
    }
    const double getRowSeconds = getRow.Seconds();
    StoredRows &reader = served.rows;
    std::vector<const unsigned char *> viaReader(sample.size());
    Stopwatch read;
    for (size_t i = 0; i < sample.size(); ++i) {
        viaReader[i] = reader.Record(sample[i]);
    }
    const double readerSeconds = read.Seconds();
    for (size_t i = 0; i < sample.size(); ++i) {
        checks_.Checked();
        if (viaGetRow[i] != viaReader[i]) {
            checks_.Mismatch("read paths: row " + Thousands(sample[i]) +
                             " lies at another address through the reader than through GetRow");
        }
    }
    checks_.RecordUntouched(cache, "the read paths");
    const double rows = static_cast<double>(sample.size());
    timings_.Add(Phase{"getrow sample", sample.size(), 0, getRowSeconds,
                       "random rows, one GetRow each: " + Decimal(getRowSeconds * 1e9 / rows) +
                           " ns a row"});
    timings_.Add(Phase{"reader sample", sample.size(), 0, readerSeconds,
                       "the same rows through the reader: " + Decimal(readerSeconds * 1e9 / rows) +
                           " ns a row"});
}

// GetRow one row past the end must fail with the module's code and tag,
// leave the address slot alone, and have the host library fill the record.
void Host::BadCall(Cache &cache) {
    const uint32_t past = rows_ + 1;
    int marker = 0;
    void *slot = &marker;
    const int32_t result = cache.TryGet(&slot, past);
    const ErrorRecord &r = cache.record();
    summary_.badCall.push_back(Printf("GetRow(row %s of %s) returned %d", Thousands(past).c_str(),
                                      Thousands(rows_).c_str(), static_cast<int>(result)));
    summary_.badCall.push_back(Printf("errorCode %d, location \"%.*s\", systemError %u",
                                      static_cast<int>(r.errorCode), HOSTSVC_LOCATION_BYTES,
                                      r.location, static_cast<unsigned>(r.systemError)));
    summary_.badCall.push_back(Printf("message \"%.*s\"", HOSTSVC_MESSAGE_BYTES, r.message));
    if (result != 0 || r.errorCode != ROWCACHE_ERROR_BAD_ARGUMENT ||
        std::memcmp(r.location, "mgetrow,1", sizeof "mgetrow,1") != 0 ||
        r.messageNumber != ROWCACHE_MESSAGE_NUMBER) {
        checks_.Mismatch("the bad call was not reported as error 60 at mgetrow,1");
    }
    if (r.message[0] == '\0' || std::memchr(r.message, '\0', sizeof r.message) == nullptr) {
        checks_.Mismatch("the host library left no readable message for the bad call");
    }
    if (slot != &marker) {
        checks_.Mismatch("the failed GetRow wrote the caller's address slot");
    }
    cache.ClearRecord();

    // The two exports that do no work answer without a report.
    if (x_.deleteRow() != 0 || x_.hint() != 1) {
        checks_.Mismatch("DeleteRow must answer 0 and Hint 1");
    }
    checks_.RecordUntouched(cache, "DeleteRow and Hint");
}

// Empties the cache and stores query run 4 in the kept chunks.
void Host::Refill(Served &served) {
    Cache &cache = served.cache;
    Stopwatch watch;
    if (cache.Reset() != 1 || cache.LastRow() != 0) {
        checks_.Mismatch("Reset must answer 1 and leave LastRow at 0");
    }
    served.load.Restart();
    served.rows.Forget();
    const HostsvcCounts before = Counts();
    query_.Rerun();
    Load(served, false, "refill", watch);
    timings_.last().note.insert(0, "Reset, ");
    const HostsvcCounts after = Counts();
    if (after.blockRequests != before.blockRequests ||
        after.recordRequests != before.recordRequests) {
        checks_.Mismatch("the refill obtained new memory instead of reusing the chunks");
    }
    timings_.last().note += controls_.present() ? ", no new memory" : ", memory not counted";
    CheckLoad(served, query_.runs(), "refill check");
}

void Host::Rescan(Served &served) {
    Stopwatch watch;
    expected_ = query_.first(); // the refill brought back the database's values
    for (uint32_t n = 1; n <= rows_; ++n) {
        CheckRow(served.rows, n, "rescan");
    }
    checks_.RecordUntouched(served.cache, "the rescan");
    timings_.Record("rescan", rows_, uint64_t{rows_} * rowSize_, watch, "digests vs query run 1");
}

void Host::Finish(Served &served) {
    Stopwatch watch;
    served.cache.Terminate();
    served.load.longs().Terminate();
    timings_.Record("terminate", 0, 0, watch, "all chunks given back");
}

// After Terminate nothing may be held, and the bad call was the only report.
void Host::CheckOutstanding(const HostsvcCounts &before) {
    const HostsvcCounts after = Counts();
    summary_.after = after;
    if (!controls_.present()) {
        return;
    }
    if (after.records != before.records || after.blocks != before.blocks || after.misuses != 0) {
        checks_.Mismatch("memory is still outstanding after Terminate: " +
                         Thousands(after.records) + " records, " + Thousands(after.blocks) +
                         " blocks, " + Thousands(after.misuses) + " misuses");
    }
    if (after.reports != 1) {
        checks_.Mismatch("the host library filled " + Thousands(after.reports) +
                         " error records; only the bad call should have");
    }
}

// The columns' lines of the summary: each column's name, the classes the
// load stored and its field's bytes.
void Host::SummaryColumns(const SlotLayout &layout) {
    for (size_t c = 0; c < layout.columns(); ++c) {
        summary_.columns.push_back(source_.ColumnName(c) + " (" + seen_[c].Describe() + ", " +
                                   Thousands(layout.fieldBytes(c)) + " B)");
    }
}

void Host::SummaryHeader() {
    summary_.title = source_.Title();
    summary_.source = source_.Describe();
    summary_.query = options_.query;
    summary_.rows = rows_;
    summary_.rowSize = rowSize_;
}

} // namespace demo
