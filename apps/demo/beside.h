// beside.h - the example host's cache set beside another way of holding the
// result: the client library's own result held whole when the source has
// one (every value checked against it, then bytes, time and reads side by
// side), else the source's bare run (time only).
#ifndef DEMO_BESIDE_H
#define DEMO_BESIDE_H

#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "runs.h"
#include "served.h"
#include "timing.h"

namespace demo {

// The cache's side of the table: what its load took and what it holds.
struct CacheCost {
    double loadSeconds;
    uint64_t bytesHeld; // both caches' chunks and records
};

// Sets the served cache beside the other way and returns the table's
// lines; none when the source has neither.  Throws NotRepeatable when the
// result held whole has another number of rows, and what QueryRuns::Changed
// throws when a difference turns out to be the query's.
std::vector<std::string> SideBySide(Served &served, const CacheCost &cost, Sampler &sampler,
                                    QueryRuns &query, RowChecks &checks, Timings &timings);

} // namespace demo

#endif // DEMO_BESIDE_H
