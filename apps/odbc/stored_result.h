// stored_result.h - a statement's result set in the row cache, stored as
// the application's fetches need it.
//
// Execution stores the first batch; StoreThrough(n) stores through row n,
// StoreAll to the end.  Rows are numbered from 1 in the order the query
// gave them, for the whole result: a forward-only cursor lets go of the
// rows before the one it needs next (Release), Resetting the cache so its
// chunks are refilled, and `first()` says which row the cache now starts
// at.  A refusal of memory (the budget, the cache or the long value store)
// stops the load: the rows stored before it stay readable, the rest of the
// query is dropped, and the refusal is an OdbcError HY001.
#ifndef ODBC_STORED_RESULT_H
#define ODBC_STORED_RESULT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "cache.h"
#include "long_values.h"
#include "memory_budget.h"
#include "module_loader.h"
#include "record_format.h"
#include "result_source.h"
#include "session.h"

namespace odbc {

class StoredResult {
public:
    // Takes the rows and stores their first batch.
    StoredResult(const hostside::LoadedModule &module, const std::vector<ColumnInfo> &columns,
                 std::unique_ptr<RowStream> rows);
    StoredResult(const StoredResult &) = delete;
    StoredResult &operator=(const StoredResult &) = delete;

    // Stores rows until row `n` is stored or the result has ended; whether
    // row n exists.  After a refusal, asking past the rows stored is
    // refused again: the result's end is not known.
    bool StoreThrough(uint64_t n);
    void StoreAll() {
        StoreThrough(UINT64_MAX);
    }
    // Drops the rest of a result still arriving, for a statement closed
    // before its end.
    void Abandon() {
        rows_.reset();
    }
    bool complete() const {
        return rows_ == nullptr;
    }
    // Rows stored so far, counted from the result's first row.
    uint64_t stored() const {
        return first_ - 1 + cache_->LastRow();
    }
    // The first row the cache still holds (1 unless Release let go of some).
    uint64_t first() const {
        return first_;
    }
    // The record of row n, null when the cache does not hold it.
    const unsigned char *Record(uint64_t n);
    // Lets go of every row before `next` when the cache holds no row from
    // `next` on: the cache and the store of long values are Reset.
    void Release(uint64_t next);

    const hostside::SlotLayout &layout() const {
        return *layout_;
    }
    hostside::LongValueReader &longs() {
        return longReader_;
    }

private:
    void StoreBatch();
    void Append(const std::vector<hostside::Value> &row);
    void Flush();
    [[noreturn]] void Refused(const std::exception &why);

    const hostside::RowCacheExports &exports_;
    std::unique_ptr<RowStream> rows_; // null once the result has ended
    std::vector<hostside::ColumnShape> shapes_;
    hostside::MemoryBudget budget_;
    hostside::LongValueStore longStore_;
    hostside::LongValueReader longReader_{longStore_};
    std::unique_ptr<hostside::SlotLayout> layout_;
    std::unique_ptr<hostside::Cache> cache_;
    RowReader reader_{};
    std::vector<void *> blocks_; // the reader's index
    std::vector<unsigned char> batch_;
    uint32_t batchRows_ = 0;  // records in batch_
    uint64_t batchBytes_ = 0; // their StoredBytes, claimed with the batch
    uint64_t first_ = 1;
    bool refused_ = false; // the load stopped on a refusal: rows past it are not known
    std::vector<hostside::Value> row_;
};

} // namespace odbc

#endif // ODBC_STORED_RESULT_H
