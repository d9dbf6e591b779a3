// load.h - the example host's load: the records of a run of the query
// stored in its cache as AppendRow batches, with runs of InsertRow between
// them when the source hands rows over one by one.
#ifndef DEMO_LOAD_H
#define DEMO_LOAD_H

#include <cstdint>
#include <string>

#include "cache.h"
#include "options.h"
#include "record_load.h"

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

} // namespace demo

#endif // DEMO_LOAD_H
