// scans.cpp - the example host's cursor phases on a loaded cache.
#include "scans.h"

#include <algorithm>
#include <cstring>

#include "errors.h"
#include "format.h"
#include "memory_budget.h"

namespace demo {

namespace {

// The sampled phases read at most this many rows (and never more than the
// sampler allows).
constexpr uint32_t kJumps = 10000;
constexpr uint32_t kGetRowSample = 10000; // GetRow against the reader

// Edits a row as a user of the cursor might: numbers change, texts are
// reversed, blobs inverted, NULLs stay.  `owned` keeps the edited bytes.
std::vector<Value> Edited(const std::vector<Value> &row, std::vector<std::string> &owned) {
    std::vector<Value> edited = row;
    // All the strings are made before any pointer into them is taken. Growing the vector inside
    // the loop could move short strings, which keep their bytes inside the object, and leave the
    // edited values pointing at freed memory.
    owned.assign(row.size(), std::string());
    for (size_t c = 0; c < row.size(); ++c) {
        Value &value = edited[c];
        switch (value.storage) {
        case Storage::Null:
            break;
        case Storage::Integer:
            // The sum is done unsigned because signed overflow is undefined: the largest 64-bit
            // integer wraps to the smallest.
            value.integer = static_cast<int64_t>(static_cast<uint64_t>(value.integer) + 1);
            break;
        case Storage::Real:
            value.real = -value.real;
            break;
        case Storage::Text:
        case Storage::Blob:
            owned[c].assign(reinterpret_cast<const char *>(value.bytes), value.size);
            std::reverse(owned[c].begin(), owned[c].end());
            // A blob is reversed and then inverted, so the bytes 01 02 become FD FE. Neither step
            // changes the length, which is why value.size stays as it was.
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

// The rows the updates overwrite: the first, the middle, the last and two
// drawn, each once, in order.
std::vector<uint32_t> UpdatedRows(uint32_t rows, Sampler &sampler) {
    // Without rows there is no row 1 to update, and drawing from a sampler over no rows would
    // divide by zero.
    if (rows == 0) {
        return {};
    }
    // Ten rows give 1, 6, 10 and the two draws; a single row gives 1 five times, which ends as one
    // update. The sort must come first, since std::unique drops only neighbouring duplicates.
    std::vector<uint32_t> updated = {1, rows / 2 + 1, rows, sampler.Next(), sampler.Next()};
    std::sort(updated.begin(), updated.end());
    updated.erase(std::unique(updated.begin(), updated.end()), updated.end());
    return updated;
}

} // namespace

void ForwardScan(Served &served, QueryRuns &query, RowChecks &checks, Timings &timings) {
    Stopwatch watch;
    ResultSource &source = query.source();
    std::vector<Value> values;
    std::vector<Value> cached;
    const std::string run = "run " + std::to_string(query.Rerun());
    uint32_t n = 0;
    // The count is tested before Next, so the loop takes no source row beyond the last cached one
    // and first()[n] stays in range. Before the increment n is the index of the digest; after it,
    // n is the cache's row number, counted from 1.
    while (n < served.count && source.Next(values)) {
        query.Printed(values);
        // The fresh row is held against run 1 before the cached row is held against it, so a
        // database that answers differently is not taken for a cache mismatch.
        if (Digest(values) != query.first()[n]) {
            throw NotRepeatable("row " + Thousands(n + 1) + " of its " + run +
                                " differs from its first run");
        }
        ++n;
        checks.Checked();
        if (checks.Unpacked(served.rows, n, "forward scan", cached)) {
            checks.CompareRow(n, cached, values, "forward scan", "the database gave");
        }
    }
    // A loop that stopped short means the source has ended, and Next is not called again. After a
    // full count one more Next must find nothing: with 3,000 rows cached, a 3,001st row throws.
    if (n < served.count || source.Next(values)) {
        throw NotRepeatable("its " + run + " gave another number of rows than its first, " +
                            Thousands(served.count));
    }
    checks.RecordUntouched(served.cache, "the forward scan");
    timings.Record("forward scan", n, served.RecordBytes(n), watch, "values vs query " + run);
}

void Updates(Served &served, Sampler &sampler, RowChecks &checks, Timings &timings) {
    Stopwatch watch;
    const std::vector<uint32_t> rows = UpdatedRows(served.count, sampler);
    StoredRows &reader = served.rows;
    const SlotLayout &layout = served.load.layout();
    std::vector<unsigned char> packed(served.rowSize);
    std::vector<Value> values;
    std::vector<std::string> owned;
    std::vector<Value> readBack;
    uint32_t updates = 0;
    uint32_t skipped = 0;
    MemoryBudget &budget = served.load.budget();
    for (uint32_t n : rows) {
        // A row that does not unpack has no values to edit. It is passed over and not counted in
        // skipped, which is kept for edits past the budget.
        if (!checks.Unpacked(reader, n, "updates", values)) {
            continue;
        }
        // The edit's copies of the texts and blobs, held while it runs, and
        // the store's rows its long values take, which stay: both claimed
        // from the budget the load was checked against, and a row whose edit
        // does not fit is left as it is.
        const uint64_t copies = CopiedBytes(values);
        // What a row stores beyond its fixed record is its long values. The figure is taken before
        // the edit and still holds after it, because Edited keeps the storage and size of each
        // value.
        const uint64_t longBytes = layout.StoredBytes(values) - served.rowSize;
        if (!budget.MayStore(copies + longBytes)) {
            ++skipped;
            continue;
        }
        HeldBytes held(&budget);
        held.Hold(copies, "the edited values");
        budget.Claim(longBytes, 1, served.count);
        // The edited texts and blobs point into owned, which the next round overwrites, so
        // packing, comparing and digesting must all be done within this round.
        const std::vector<Value> edited = Edited(values, owned);
        layout.Pack(edited, packed.data(), served.load.longs());
        served.cache.Update(n, packed.data());
        const unsigned char *record = reader.Record(n);
        checks.Checked();
        // The byte comparison covers the record alone; unpacking and digesting also reach the
        // values stored out of line. The order matters: readBack is digested only once Unpack has
        // succeeded.
        if (std::memcmp(record, packed.data(), packed.size()) != 0 ||
            !reader.Unpack(record, readBack) || Digest(readBack) != Digest(edited)) {
            checks.Mismatch("updates: row " + Thousands(n) + " does not read back as written");
        }
        // From here on the row is expected to hold the edit instead of run 1's answer, even if the
        // read-back just failed. Rows skipped above keep their old digest.
        checks.Expect(n, Digest(edited));
        ++updates;
    }
    checks.RecordUntouched(served.cache, "the updates");
    timings.Record("updates", updates, served.RecordBytes(updates), watch,
                   skipped == 0 ? "UpdateRow, read back"
                                : "UpdateRow, read back; " + Count(skipped, "row", "rows") +
                                      " left as stored, the edit past the memory budget");
}

void BackwardScan(Served &served, RowChecks &checks, Timings &timings) {
    Stopwatch watch;
    std::vector<Value> values;
    // The counter is unsigned, so the loop has to end by reaching 0; a test for n >= 0 would never
    // fail. An empty result does not enter it.
    for (uint32_t n = served.count; n >= 1; --n) {
        checks.Row(served.rows, n, "backward scan", values);
    }
    checks.RecordUntouched(served.cache, "the backward scan");
    timings.Record("backward scan", served.count, served.RecordBytes(served.count), watch,
                   "digests vs query run 1");
}

void Jumps(Served &served, Sampler &sampler, RowChecks &checks, Timings &timings) {
    Stopwatch watch;
    StoredRows &reader = served.rows;
    std::vector<Value> values;
    const uint64_t rowsPerChunk = served.cache.handle()->rowsPerChunk;
    uint64_t jumps = 0;
    // A step of zero would never move the loop below forward.
    if (rowsPerChunk > 0) {
        // With 100 rows a chunk and 250 rows, this reads 100 and 101, then 200 and 201. The strict
        // comparison keeps last + 1 within the result: with 200 rows only the first pair is read.
        // The 64-bit counter cannot wrap when the count is near the 32-bit limit.
        for (uint64_t last = rowsPerChunk; last < served.count; last += rowsPerChunk) {
            checks.Row(reader, static_cast<uint32_t>(last), "jumps", values);
            checks.Row(reader, static_cast<uint32_t>(last + 1), "jumps", values);
            jumps += 2;
        }
    }
    // The edge reads above are charged to the phase's byte allowance, so many chunks leave fewer
    // random jumps, down to none.
    const uint32_t randomJumps = sampler.Size(kJumps, jumps);
    for (uint32_t i = 0; i < randomJumps; ++i) {
        checks.Row(reader, sampler.Next(), "jumps", values);
        ++jumps;
    }
    checks.RecordUntouched(served.cache, "the jumps");
    timings.Record("jumps", jumps, served.RecordBytes(jumps), watch, "chunk edges, random rows");
}

// Why the host reads through the reader: GetRow walks the chain from its
// head on every call, the reader goes by its index.
void ReadPaths(Served &served, Sampler &sampler, RowChecks &checks, Timings &timings) {
    Cache &cache = served.cache;
    // The sample is drawn before either clock starts, and both ways read the same rows in the same
    // order, so their times can be compared.
    const std::vector<uint32_t> sample = sampler.Draw(sampler.Size(kGetRowSample));
    // Both notes below divide by the sample's size, so an empty sample records no phase at all.
    if (sample.empty()) {
        return;
    }
    std::vector<const unsigned char *> viaGetRow(sample.size());
    Stopwatch getRow;
    for (size_t i = 0; i < sample.size(); ++i) {
        // Only the address is fetched while the clock runs. The comparisons wait until both times
        // are taken, so they weigh on neither.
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
        checks.Checked();
        if (viaGetRow[i] != viaReader[i]) {
            checks.Mismatch("read paths: row " + Thousands(sample[i]) +
                            " lies at another address through the reader than through GetRow");
        }
    }
    checks.RecordUntouched(cache, "the read paths");
    const double rows = static_cast<double>(sample.size());
    // The bytes are given as 0 because only addresses are fetched, and the summary then shows a
    // dash for MB/s. As for the note, 0.002 seconds for 10,000 rows comes to 200 ns a row.
    timings.Add(Phase{"getrow sample", sample.size(), 0, getRowSeconds,
                      "random rows, one GetRow each: " + Decimal(getRowSeconds * 1e9 / rows) +
                          " ns a row"});
    timings.Add(Phase{"reader sample", sample.size(), 0, readerSeconds,
                      "the same rows through the reader: " + Decimal(readerSeconds * 1e9 / rows) +
                          " ns a row"});
}

// The failed call must leave the address slot alone and have the host
// library fill the record with the module's code and tag.
std::vector<std::string> BadCall(Served &served, const RowCacheExports &x, RowChecks &checks) {
    Cache &cache = served.cache;
    const uint32_t past = served.count + 1;
    // The slot starts at a real address that belongs to nothing in the cache, so a null written by
    // the failed call shows as well; a slot that started null would hide it.
    int marker = 0;
    void *slot = &marker;
    const int32_t result = cache.TryGet(&slot, past);
    const ErrorRecord &r = cache.record();
    std::vector<std::string> lines;
    lines.push_back(Printf("GetRow(row %s of %s) returned %d", Thousands(past).c_str(),
                           Thousands(served.count).c_str(), static_cast<int>(result)));
    // The precision limits each print to the size of its field, so a text that fills the field
    // without a terminator is not read past its end.
    lines.push_back(Printf("errorCode %d, location \"%.*s\", systemError %u",
                           static_cast<int>(r.errorCode), HOSTSVC_LOCATION_BYTES, r.location,
                           static_cast<unsigned>(r.systemError)));
    lines.push_back(Printf("message \"%.*s\"", HOSTSVC_MESSAGE_BYTES, r.message));
    // The sizeof counts the terminator, so ten bytes are compared and a location such as
    // "mgetrow,10" does not pass.
    if (result != 0 || r.errorCode != ROWCACHE_ERROR_BAD_ARGUMENT ||
        std::memcmp(r.location, "mgetrow,1", sizeof "mgetrow,1") != 0 ||
        r.messageNumber != ROWCACHE_MESSAGE_NUMBER) {
        checks.Mismatch("the bad call was not reported as error 60 at mgetrow,1");
    }
    if (r.message[0] == '\0' || std::memchr(r.message, '\0', sizeof r.message) == nullptr) {
        checks.Mismatch("the host library left no readable message for the bad call");
    }
    if (slot != &marker) {
        checks.Mismatch("the failed GetRow wrote the caller's address slot");
    }
    // The lines above are already copies of the report. It is cleared here so that the check after
    // DeleteRow and Hint does not meet what the bad call left.
    cache.ClearRecord();

    // The two exports that do no work answer without a report.
    if (x.deleteRow() != 0 || x.hint() != 1) {
        checks.Mismatch("DeleteRow must answer 0 and Hint 1");
    }
    checks.RecordUntouched(cache, "DeleteRow and Hint");
    return lines;
}

void Rescan(Served &served, RowChecks &checks, Timings &timings) {
    Stopwatch watch;
    std::vector<Value> values;
    for (uint32_t n = 1; n <= served.count; ++n) {
        checks.Row(served.rows, n, "rescan", values);
    }
    checks.RecordUntouched(served.cache, "the rescan");
    timings.Record("rescan", served.count, served.RecordBytes(served.count), watch,
                   "digests vs query run 1");
}

} // namespace demo
