// beside.cpp - the example host's cache set beside the client library's
// result or the source's bare run.
#include "beside.h"

#include <memory>

#include "errors.h"
#include "format.h"

namespace demo {

namespace {

// The random reads read at most this many rows (and never more than the
// sampler allows).
constexpr uint32_t kSampleReads = 10000;

std::string PerRow(uint64_t bytes, uint32_t rows) {
    return rows == 0 ? "-" : Decimal(static_cast<double>(bytes) / rows);
}

struct ReadSeconds {
    double cache;
    double held;
};

// The same rows read from the cache (the reader and unpack) and every field
// of them from the held result, each way timed.
ReadSeconds TimeReads(StoredRows &rows, const HeldResult &held,
                      const std::vector<uint32_t> &sample) {
    const size_t columns = rows.columns();
    std::vector<Value> values;
    Stopwatch cacheReads;
    for (uint32_t n : sample) {
        rows.Unpack(rows.Record(n), values);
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
void CheckBeside(Served &served, HeldResult &held, const std::string &heldResult, QueryRuns &query,
                 RowChecks &checks, Timings &timings) {
    Stopwatch watch;
    const char *phase = "beside check";
    StoredRows &rows = served.rows;
    std::vector<Value> values;
    std::vector<Value> whole(rows.columns());
    bool rerun = false;
    for (uint32_t n = 1; n <= served.count; ++n) {
        for (size_t c = 0; c < whole.size(); ++c) {
            whole[c] = held.Read(n - 1, c);
        }
        checks.Checked();
        if (!checks.Unpacked(rows, n, phase, values) || RowChecks::SameRow(values, whole)) {
            continue;
        }
        if (!rerun) {
            rerun = true;
            const std::vector<uint64_t> again = query.Digests(values); // reads into values
            if (again != query.first()) {
                query.Changed(again, "run " + std::to_string(query.runs()));
            }
            checks.Unpacked(rows, n, phase, values);
        }
        checks.CompareRow(n, values, whole, phase, heldResult);
    }
    timings.Record(phase, served.count, served.RecordBytes(served.count), watch,
                   "the host's check: every value vs " + heldResult);
    timings.AddCheck(watch);
}

// Without a client library's result to set the cache beside, the source's
// bare run is the limit: the query stepped and every column read, nothing
// kept.
std::vector<std::string> BesideBareRun(double loadSeconds, QueryRuns &query,
                                       const Timings &timings) {
    const double bare = query.source().BareRun();
    if (bare < 0) {
        return {};
    }
    query.CountRun();
    std::vector<std::string> lines;
    lines.push_back(SideLine("same query, same run", "bare run", "cache", "cache/bare"));
    TimeLines(lines, bare, loadSeconds, timings.checkSeconds(),
              "bare, the query stepped and every column read");
    return lines;
}

} // namespace

// A host without the cache keeps the client library's own result: the
// whole result at once, held in memory.  The table sets the memory, the time
// to have it all and random reads of the same rows beside the cache's.
// Every value the cache holds is checked against that result first, apart
// from the timed reads.
std::vector<std::string> SideBySide(Served &served, const CacheCost &cost, Sampler &sampler,
                                    QueryRuns &query, RowChecks &checks, Timings &timings) {
    Stopwatch watch;
    std::unique_ptr<HeldResult> held = query.source().HoldWhole();
    if (held == nullptr) {
        return BesideBareRun(cost.loadSeconds, query, timings);
    }
    const uint32_t rows = served.count;
    const HeldNames names = held->names();
    const std::string heldResult = names.library + "'s result";
    timings.Record("whole result", held->rows(), 0, watch,
                   "the query at once, one " + names.library + " result");
    const double wholeSeconds = timings.last().seconds;
    if (held->rows() != rows) {
        throw NotRepeatable("its run at once gave " + Thousands(held->rows()) +
                            " rows, its first " + Thousands(rows));
    }
    CheckBeside(served, *held, heldResult, query, checks, timings);
    const uint64_t cacheBytes = cost.bytesHeld;
    const std::string byteRatio =
        Ratio(static_cast<double>(cacheBytes), static_cast<double>(held->bytes()));
    std::vector<std::string> lines;
    lines.push_back(
        SideLine("same query, same run", heldResult, "cache", "cache/" + names.library));
    lines.push_back(
        SideLine("bytes held", Thousands(held->bytes()), Thousands(cacheBytes), byteRatio));
    lines.push_back(
        SideLine("bytes a row", PerRow(held->bytes(), rows), PerRow(cacheBytes, rows), byteRatio));
    TimeLines(lines, wholeSeconds, cost.loadSeconds, timings.checkSeconds(),
              names.library + ", " + names.wholeCall);
    const std::vector<uint32_t> sample = sampler.Draw(sampler.Size(kSampleReads));
    if (sample.empty()) {
        return lines;
    }
    const ReadSeconds seconds = TimeReads(served.rows, *held, sample);
    const double sampled = static_cast<double>(sample.size());
    lines.push_back(SideLine("random read of a row", Decimal(seconds.held * 1e9 / sampled) + " ns",
                             Decimal(seconds.cache * 1e9 / sampled) + " ns",
                             Ratio(seconds.cache, seconds.held)));
    lines.push_back("(" + Thousands(sample.size()) + " rows, every field: " + names.fieldCall +
                    " | the reader and unpack; every value checked before)");
    checks.RecordUntouched(served.cache, ("the reads beside " + heldResult).c_str());
    return lines;
}

} // namespace demo
