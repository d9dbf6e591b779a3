// served.h - what the example host's phases work on once the result is in
// its cache: the cache, the load that filled it, the reader of its rows,
// and the rows its sampled phases read.
#ifndef DEMO_SERVED_H
#define DEMO_SERVED_H

#include <cstdint>
#include <vector>

#include "cache.h"
#include "record_load.h"
#include "stored_rows.h"

namespace demo {

// The example host is built on the host-side library.
using namespace hostside;

// The served result.  The references are the serving function's own, from
// Init to Terminate; every phase it calls gets this and reads or changes
// the cache through it.
struct Served {
    Cache &cache;
    RecordLoad &load;
    StoredRows &rows;
    uint32_t count;   // rows stored, as the query's first run gave them
    uint32_t rowSize; // a record's bytes

    // The bytes `rows` records take in the cache.
    uint64_t RecordBytes(uint64_t rows) const {
        return rows * rowSize;
    }
};

// Row numbers for the sampled phases, the same for every run of the host:
// one sequence that each phase takes up where the last left it.  A phase
// reads at most kSampleBytes of rows, so a result of a few wide rows
// samples a few.
class Sampler {
public:
    static constexpr uint64_t kSampleBytes = 64ULL << 20;

    // Over `rows` rows (at least 1 for Next) of `rowBytes` bytes each, a
    // record and its long values on average: what a read of one reads.
    Sampler(uint32_t rows, uint64_t rowBytes) : rows_(rows), rowBytes_(rowBytes) {}

    // A row number of 1..rows.
    uint32_t Next();
    // `count` row numbers, drawn one after the other.
    std::vector<uint32_t> Draw(uint32_t count);
    // How many of `wanted` rows a phase may read, never more than the
    // result has, once it has read `read` rows already.
    uint32_t Size(uint32_t wanted, uint64_t read = 0) const;

private:
    uint32_t rows_;
    uint64_t rowBytes_;
    uint64_t state_ = 4242;
};

} // namespace demo

#endif // DEMO_SERVED_H
