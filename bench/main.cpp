// main.cpp - the benchmark program: the row cache against the limit and
// against what a host would use instead, measured side by side in one run.
//
// Case names are <kind>/<op>/<subject>/<row bytes>/<rows>; the subjects and
// kinds are named once, in harness.h's kSubjects and kKinds, and reach
// bench/report.py through the results' context.  The cases, by
// concern: filling (stores.cpp), reading and updating a row a call
// (reads.cpp), reading many rows (scans.cpp), with what fills obtain and
// hold (memory.h) and the common harness (harness.h).  Counters: rows
// handled per iteration, and for first fills the memory counters.
#include "harness.h"
#include "memory.h"

namespace {

using namespace rowcache_bench;

constexpr uint32_t kRowSizes[] = {16, 100, 1000};
constexpr uint32_t kRowCounts[] = {10000, 100000, 1000000, 10000000};
// Data sets up to 1 GB (10M rows of 100 bytes); rows of 1,000 bytes stop at
// 100,000 rows (100 MB), which keeps the whole run near ten minutes.
constexpr double kMaxDataBytes = 1e9;
constexpr uint32_t kMaxLargeRows = 100000;

// Each row size and row count's stores and reads in turn, then the series
// across row counts.  The read cases of one data set follow one another, so
// that they share one filling of it.
void RegisterAll() {
    for (const uint32_t rowSize : kRowSizes) {
        for (const uint32_t rows : kRowCounts) {
            if (static_cast<double>(rows) * rowSize > kMaxDataBytes ||
                (rowSize >= 1000 && rows > kMaxLargeRows)) {
                continue;
            }
            RegisterStores(rowSize, rows);
            RegisterReads(rowSize, rows);
        }
    }
    RegisterFirstChunks();
    RegisterLastRows();
    RegisterScans();
}

} // namespace

int main(int argc, char **argv) {
    ReturnFreedMemoryToTheSystem();
    RegisterAll();
    AddNamesToContext();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    HeldDataset().reset();
    benchmark::Shutdown();
    return 0;
}
