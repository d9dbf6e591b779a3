// stored_result.h - a statement's result set in the row cache, stored as
// the application's fetches need it, through the host side's one load
// (record_load.h) and read through its one reader (stored_rows.h).
//
// Execution stores the first batch; StoreThrough(n) stores through row n,
// StoreAll to the end.  Rows are numbered from 1 in the order the query
// gave them, for the whole result: a forward-only cursor lets go of the
// rows before the one it needs next (Release), Resetting the cache so its
// chunks are refilled, and first() says which row the cache now starts at.
// A refusal of memory (the budget, the cache or the long value store)
// stops the load: the rows stored before it stay readable, the rest of the
// query is dropped, and the refusal is an OdbcError HY001.
#ifndef ODBC_STORED_RESULT_H
#define ODBC_STORED_RESULT_H

#include <cstdint>
#include <memory>

#include "cache.h"
#include "module_loader.h"
#include "record_load.h"
#include "stored_rows.h"

namespace odbc {

class StoredResult {
public:
    // Takes the rows and stores their first batch.
    StoredResult(const hostside::LoadedModule &module, std::unique_ptr<hostside::RowStream> rows);
    StoredResult(const StoredResult &) = delete;
    StoredResult &operator=(const StoredResult &) = delete;

    // Stores rows until row `n` is stored or the result has ended; whether
    // row n exists.  After a refusal, asking past the rows stored is
    // refused again: the result's end is not known.
    bool StoreThrough(uint64_t n);
    void StoreAll() {
        StoreThrough(UINT64_MAX);
    }
    bool complete() const {
        return stream_ == nullptr;
    }
    // Rows stored so far, counted from the result's first row.
    uint64_t stored() const {
        return first_ - 1 + rows_->count();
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
        return load_.layout();
    }
    // Column `column` of row n whole, the printed kinds printed; valid
    // while the row is held.
    hostside::Value Whole(uint64_t n, size_t column) {
        return rows_->Get(static_cast<uint32_t>(n - first_ + 1), column);
    }
    // Bytes [from, from + count) of a text or blob field, read in place.
    bool ReadBytes(const hostside::FieldView &field, uint64_t from, uint64_t count,
                   unsigned char *out) {
        return rows_->ReadBytes(field, from, count, out);
    }

private:
    void StoreBatch();
    void End() {
        stream_.reset(); // what a server still sends is read and dropped
    }
    [[noreturn]] void Refused(const std::exception &why);

    std::unique_ptr<hostside::RowStream> stream_; // null once the result has ended
    hostside::RecordLoad load_;                   // reads stream_ while it is there
    hostside::Cache cache_;
    std::unique_ptr<hostside::StoredRows> rows_;
    uint64_t first_ = 1;
    bool refused_ = false; // the load stopped on a refusal: rows past it are not known
};

} // namespace odbc

#endif // ODBC_STORED_RESULT_H
