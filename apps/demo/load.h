// load.h - the example host's load: the records of a run of the query
// stored in its cache as AppendRow batches, with runs of InsertRow between
// them when the source hands rows over one by one; and the host's check of
// what a load stored.
#ifndef DEMO_LOAD_H
#define DEMO_LOAD_H

#include <cstdint>
#include <string>
#include <vector>

#include "cache.h"
#include "check.h"
#include "format.h"
#include "options.h"
#include "record_load.h"
#include "runs.h"
#include "served.h"
#include "summary.h"
#include "timing.h"

namespace demo {

// What one run's load did: the rows stored, how many of them by InsertRow,
// and the AppendRow calls for the rest.
struct StoreCounts {
    uint64_t stored = 0;
    uint64_t inserted = 0;
    uint64_t calls = 0;
};

// Stores every row of the run (`runName`) the load hands out, `rows` rows
// as the first run gave.  Mixed: batches by AppendRow with runs of
// InsertRow of 1/kInsertShare of a batch between them; else batches only,
// one AppendRow each.  Throws NotRepeatable when the run gives another
// number of rows; nothing else is checked on the way.
StoreCounts StoreRun(hostside::Cache &cache, hostside::RecordLoad &load, bool mixed, uint32_t rows,
                     const std::string &runName, const char *phase);

// The load as a phase (`phase`, timed from `watch`): the query's current
// run stored (StoreRun, `mixed` as there) into the served cache, then what
// the cache counts and its error record checked.  Returns the phase for the
// caller to record, which may add to its note.  The rows themselves
// CheckLoad checks after.
Phase Load(Served &served, QueryRuns &query, bool mixed, const char *phase, const Stopwatch &watch,
           RowChecks &checks);

// The host's check of a load (`phase`), timed apart: every row the cache
// holds against the query's first run, each value's class noted in `seen`
// (a column's).  When they differ, one more run tells whose fault it is: a
// run that gives the first run's rows again shows the cache is wrong; else
// the query changed, or gave its rows in another order (thrown).
void CheckLoad(Served &served, QueryRuns &query, const char *phase, std::vector<ClassesSeen> &seen,
               RowChecks &checks, Timings &timings);

} // namespace demo

#endif // DEMO_LOAD_H
