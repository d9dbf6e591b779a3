// main.cpp - the benchmark program: the row cache against the limit and
// against what a host would use instead, measured side by side in one run.
//
// Subjects:
//   module.h0, module.h512  the row cache, chunk hint 0 and 512 KiB
//   limit                   memcpy into one buffer of N*S bytes: mapped fresh
//                           for a first fill, already touched for a refill
//   standin.h0, standin.h512
//                           the stand-in host library's blocks, one
//                           ssmem_valloc per chunk of the module's size, filled
//                           by plain memcpy split where the module splits: the
//                           module's fills without the module
//   vector                  std::vector<std::byte> growing by one row a push
//   deque                   std::deque of fixed-size rows
//
// Case names are <case>/<op>/<subject>/<row bytes>/<rows>.  The cases, by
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    HeldDataset().reset();
    benchmark::Shutdown();
    return 0;
}
