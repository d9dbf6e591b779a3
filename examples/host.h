// host.h - the example host: one query's result cached in the row cache
// module and served as a scrollable cursor, phase by phase, every row read
// checked against the database's answer.
#ifndef EXAMPLES_HOST_H
#define EXAMPLES_HOST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache.h"
#include "module_loader.h"
#include "options.h"
#include "report.h"
#include "result_source.h"
#include "row_format.h"

namespace demo {

constexpr int kExitOk = 0;
constexpr int kExitMismatch = 1; // a row, a count or a call did not match
constexpr int kExitSetup = 2;    // bad arguments, no module, no database, bad query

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
    void CheckRecordUntouched(Cache &cache, const char *phase);
    void CheckRow(ReadPath &reader, uint32_t n, const char *phase);

    // The phases, in the order Run and Serve take them.
    void Digests();
    std::vector<uint64_t> RunDigests();
    int Rerun();
    void Serve();
    void Lay();
    void Load(Cache &cache, bool mixed, const char *phase, const Stopwatch &watch);
    void CheckLoad(Cache &cache, int run, const char *phase);
    [[noreturn]] void Changed(const std::vector<uint64_t> &digests, const std::string &run);
    void SideBySide(Cache &cache, double loadSeconds);
    void BesideBareRun(double loadSeconds);
    void TimeLines(double other, double loadSeconds, const char *how);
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

    std::unique_ptr<RowLayout> layout_;
    std::vector<uint64_t> database_; // digest of each row as the database gave it
    std::vector<uint64_t> expected_; // digest of each row as the cache should hold it
    std::vector<Value> values_;
    uint32_t rows_ = 0;
    uint32_t rowSize_ = 0;
    uint32_t rowsPerChunk_ = 0;
    int runs_ = 0;              // runs of the query so far
    double checkSeconds_ = 0.0; // the host's own checks of the load, timed apart
    Summary summary_;
    Checker checker_;
};

} // namespace demo

#endif // EXAMPLES_HOST_H
