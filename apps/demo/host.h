// host.h - the example host: one query's result cached in the row cache
// module and served as a scrollable cursor, phase by phase, every row read
// checked against the database's answer.
#ifndef DEMO_HOST_H
#define DEMO_HOST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache.h"
#include "check.h"
#include "module_loader.h"
#include "options.h"
#include "record_format.h"
#include "record_load.h"
#include "result_source.h"
#include "runs.h"
#include "split_mix.h"
#include "stored_rows.h"
#include "summary.h"
#include "timing.h"
#include "value.h"

namespace demo {

// The example host is built on the host-side library.
using namespace hostside;

// Row numbers for the sampled phases, the same for every run of the host:
// one sequence that each phase takes up where the last left it.
class Sampler {
public:
    // A row number of 1..rows.
    uint32_t Next(uint32_t rows) {
        return static_cast<uint32_t>(SplitMix(state_) % rows) + 1;
    }

private:
    uint64_t state_ = 4242;
};

// What Serve's phases work on: its cache, the load that fills it and the
// reader of its rows, Serve's own from Init to Terminate.
struct Served {
    Cache &cache;
    RecordLoad &load;
    StoredRows &rows;
};

class Host {
public:
    Host(const Options &options, const LoadedModule &module, std::string moduleShown,
         ResultSource &source);

    // Runs every phase and prints the summary; returns the exit status.
    // Throws DatabaseError (NotRepeatable included) and RunFailed; a cache
    // still held is terminated on the way out.
    int Run();
    // Records a phase the caller timed before Run (making the source).
    void Record(const char *name, uint64_t rows, uint64_t bytes, const Stopwatch &watch,
                std::string note = std::string());

private:
    HostsvcCounts Counts() const;
    void ArmRefusal() const;
    // Row n against the digest the cache should hold for it.
    void CheckRow(StoredRows &rows, uint32_t n, const char *phase);
    std::vector<uint32_t> Sample(uint32_t count);

    // The phases, in the order Run and Serve take them.
    void Digests();
    void Serve();
    std::unique_ptr<RecordLoad> Lay(RowStream &stream);
    void CheckShapes(const LongValueStore &longs);
    void Load(Served &served, bool mixed, const char *phase, const Stopwatch &watch);
    void CheckLoad(Served &served, int run, const char *phase);
    void SideBySide(Served &served, double loadSeconds);
    struct ReadSeconds {
        double cache;
        double held;
    };
    ReadSeconds TimeReads(StoredRows &rows, const HeldResult &held,
                          const std::vector<uint32_t> &sample);
    void CheckBeside(StoredRows &rows, HeldResult &held, const std::string &heldResult);
    void BesideBareRun(double loadSeconds);
    void ForwardScan(Served &served);
    void Updates(Served &served);
    void BackwardScan(Served &served);
    void Jumps(Served &served);
    void ReadPaths(Served &served);
    void BadCall(Cache &cache);
    void Refill(Served &served);
    void Rescan(Served &served);
    void Finish(Served &served);
    void CheckOutstanding(const HostsvcCounts &before);

    void SummaryColumns(const SlotLayout &layout);
    void SummaryHeader();

    const Options &options_;
    const RowCacheExports &x_;
    const HostControls &controls_;
    ResultSource &source_;

    std::vector<ClassesSeen> seen_;  // per column, the classes the load stored
    std::vector<uint64_t> expected_; // digest of each row as the cache should hold it
    std::vector<Value> values_;
    uint32_t rows_ = 0;
    uint32_t rowSize_ = 0;
    uint64_t rowBytes_ =
        1; // a row's record and its long values' rows, on average: what a read of it reads
    uint32_t rowsPerChunk_ = 0;
    Sampler sampler_; // the sampled phases' rows, in the order Serve takes them
    Summary summary_;
    QueryRuns query_;  // the query's runs, and run 1's answer
    RowChecks checks_; // every check's mismatches
    Timings timings_;  // every phase's time, the checks' apart
};

} // namespace demo

#endif // DEMO_HOST_H
