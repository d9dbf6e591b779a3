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
#include "memory_budget.h"
#include "module_loader.h"
#include "options.h"
#include "record_format.h"
#include "result_source.h"
#include "split_mix.h"
#include "summary.h"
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
    void CheckRecordUntouched(Cache &cache, const char *phase);
    // Unpacks row n's record into `values`; false, and a mismatch of
    // `phase`, when it is not a record this host packed.
    bool Unpacked(const unsigned char *record, uint32_t n, const std::string &phase,
                  std::vector<Value> &values);
    // Whether each value of `a` is SameValue as its column's value of `b`.
    static bool SameRow(const std::vector<Value> &a, const std::vector<Value> &b);
    // Counts a mismatch of `phase` at row n's first column where the cache's
    // value differs from the other's (`otherGave` says whose).
    void CompareRow(uint32_t n, const std::vector<Value> &cached, const std::vector<Value> &other,
                    const char *phase, const std::string &otherGave);
    void CheckRow(ReadPath &reader, uint32_t n, const char *phase);
    std::vector<uint32_t> Sample(uint32_t count);

    // The phases, in the order Run and Serve take them.
    void Digests();
    std::vector<uint64_t> RunDigests();
    int Rerun();
    void Printed(std::vector<Value> &row);
    void Serve();
    void Lay();
    void CheckShapes(const LongValueStore &longs);
    void Load(Cache &cache, bool mixed, const char *phase, const Stopwatch &watch);
    void CheckLoad(Cache &cache, int run, const char *phase);
    [[noreturn]] void Changed(const std::vector<uint64_t> &digests, const std::string &run);
    void SideBySide(Cache &cache, double loadSeconds);
    struct ReadSeconds {
        double cache;
        double held;
    };
    ReadSeconds TimeReads(ReadPath &reader, const HeldResult &held,
                          const std::vector<uint32_t> &sample);
    void CheckBeside(ReadPath &reader, HeldResult &held, const std::string &heldResult);
    void BesideBareRun(double loadSeconds);
    void TimeLines(double other, double loadSeconds, const std::string &how);
    void ForwardScan(Cache &cache);
    void Updates(Cache &cache);
    void BackwardScan(Cache &cache);
    void Jumps(Cache &cache);
    void ReadPaths(Cache &cache);
    void BadCall(Cache &cache);
    void Refill(Cache &cache);
    void Rescan(Cache &cache);
    void Finish(Cache &cache);
    void CheckOutstanding(const HostsvcCounts &before);

    uint32_t BatchRows() const;
    void SummaryHeader();

    const Options &options_;
    const RowCacheExports &x_;
    const HostControls &controls_;
    ResultSource &source_;

    std::unique_ptr<SlotLayout> layout_;
    std::unique_ptr<MemoryBudget> budget_; // what the loads may store
    // The load's run's first batch, kept while the layout is made from it;
    // firstEnded_: the run ended inside it.
    FirstRows first_;
    bool firstEnded_ = false;
    // The store of long values and its reader, Serve's own, while it runs.
    LongValueStore *longs_ = nullptr;
    LongValueReader *longReader_ = nullptr;
    std::vector<unsigned char> scratch_; // long values read back, for values_ and the like
    std::vector<ClassesSeen> seen_;      // per column, the classes the load stored
    std::vector<std::string> printed_;   // the prints of a source row's forms (Printed)
    std::vector<uint64_t> database_;     // digest of each row as the database gave it
    std::vector<uint64_t> expected_;     // digest of each row as the cache should hold it
    std::vector<Value> values_;
    uint32_t rows_ = 0;
    uint32_t rowSize_ = 0;
    uint64_t rowBytes_ =
        1; // a row's record and its long values' rows, on average: what a read of it reads
    uint32_t rowsPerChunk_ = 0;
    int runs_ = 0;              // runs of the query so far
    double checkSeconds_ = 0.0; // the host's own checks of the load, timed apart
    Sampler sampler_;           // the sampled phases' rows, in the order Serve takes them
    Summary summary_;
    Checker checker_;
};

} // namespace demo

#endif // DEMO_HOST_H
