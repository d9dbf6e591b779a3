// load.cpp - the example host's load of one run into its cache.
#include "load.h"

#include <algorithm>

#include "errors.h"
#include "format.h"
#include "summary.h"

namespace demo {

using namespace hostside;

StoreCounts StoreRun(Cache &cache, RecordLoad &load, bool mixed, uint32_t rows,
                     const std::string &runName, const char *phase) {
    ProgressBar progress(phase, rows);
    const uint32_t batchRows = load.batchRows();
    const uint32_t insertRun = mixed ? std::max<uint32_t>(1, batchRows / kInsertShare) : 0;
    const size_t rowSize = load.recordSize();
    StoreCounts counts;
    for (bool appending = true;; appending = insertRun == 0 || !appending) {
        const Batch batch = load.Next(appending ? batchRows : insertRun, Pull::Block);
        if (counts.stored + batch.rows > rows) {
            throw NotRepeatable("its " + runName + " gave more rows than its first, " +
                                Thousands(rows));
        }
        if (batch.rows > 0 && appending) {
            cache.Append(batch.records, batch.rows);
            ++counts.calls;
        }
        for (uint32_t r = 0; r < batch.rows && !appending; ++r) {
            cache.Insert(batch.records + r * rowSize);
            ++counts.inserted;
        }
        counts.stored += batch.rows;
        progress.Update(counts.stored);
        if (batch.ended) {
            break;
        }
    }
    progress.Done();
    if (counts.stored != rows) {
        throw NotRepeatable("its " + runName + " gave " + Thousands(counts.stored) +
                            " rows, its first " + Thousands(rows));
    }
    return counts;
}

} // namespace demo
