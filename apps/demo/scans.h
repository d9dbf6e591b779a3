// scans.h - the example host's cursor phases on a loaded cache: the rows
// read forward against a fresh run, overwritten in place, read backward,
// jumped to, read through GetRow beside the reader, asked for past the end,
// and read again after the refill.  Each phase checks what it reads
// (RowChecks) and records its time (Timings).
#ifndef DEMO_SCANS_H
#define DEMO_SCANS_H

#include <string>
#include <vector>

#include "check.h"
#include "module_loader.h"
#include "runs.h"
#include "served.h"
#include "timing.h"

namespace demo {

// The query's next run: every row in order, compared value by value.
// Throws NotRepeatable when the run differs from the first.
void ForwardScan(Served &served, QueryRuns &query, RowChecks &checks, Timings &timings);
// Overwrites a few rows in place and reads each back; what the cache should
// hold follows the edits (RowChecks::Expect).
void Updates(Served &served, Sampler &sampler, RowChecks &checks, Timings &timings);
// Reads every row from the last to the first: the updated rows must show
// their new values and no other row may have changed.
void BackwardScan(Served &served, RowChecks &checks, Timings &timings);
// Jumps to the rows on both sides of every chunk boundary, then to random
// rows.
void Jumps(Served &served, Sampler &sampler, RowChecks &checks, Timings &timings);
// The same random rows through GetRow and through the reader, each way
// timed, each address checked against the other.
void ReadPaths(Served &served, Sampler &sampler, RowChecks &checks, Timings &timings);
// GetRow one row past the end, which must fail with the module's report;
// then the two exports that do no work.  Returns the bad call's lines of
// the summary.
std::vector<std::string> BadCall(Served &served, const RowCacheExports &x, RowChecks &checks);
// Every row in order against the digests the cache should hold.
void Rescan(Served &served, RowChecks &checks, Timings &timings);

} // namespace demo

#endif // DEMO_SCANS_H
