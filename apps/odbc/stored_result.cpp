// stored_result.cpp - batches of the load appended to the cache.
#include "stored_result.h"

#include <new>

#include "diagnostics.h"

namespace odbc {
namespace {

// Rows of the first batch and of each later one.
constexpr uint32_t kBatchRows = 1000;
// The largest chunks: a reader walks nothing, so the chunk size only sets
// how often memory is asked for.
constexpr uint32_t kChunkHint = 524288;

} // namespace

StoredResult::StoredResult(const hostside::LoadedModule &module,
                           std::unique_ptr<hostside::RowStream> rows)
    : stream_(std::move(rows)),
      load_(*stream_, module.exports(), hostside::MemoryBudget::ForThisProcess(), kBatchRows),
      cache_(module.exports(), load_.recordSize(), kChunkHint),
      rows_(
          std::make_unique<hostside::StoredRows>(*cache_.handle(), load_.layout(), load_.longs())) {
    load_.CountChunks(*cache_.handle());
    StoreThrough(1);
}

bool StoredResult::StoreThrough(uint64_t n) {
    while (stored() < n && stream_ != nullptr) {
        try {
            StoreBatch();
        } catch (const hostside::CacheFull &full) {
            Refused(full);
        } catch (const std::bad_alloc &full) {
            Refused(full);
        } catch (...) {
            End(); // the query failed: the rows before it stay
            throw;
        }
    }
    if (refused_ && stored() < n) {
        throw OdbcError("HY001", "the result did not fit in memory: only " +
                                     std::to_string(stored()) + " rows were stored");
    }
    return stored() >= n;
}

void StoredResult::StoreBatch() {
    const hostside::Batch batch = load_.Next(load_.batchRows(), hostside::Pull::Block);
    if (batch.rows > 0) {
        cache_.Append(batch.records, batch.rows);
    }
    if (batch.ended) {
        End();
    }
}

void StoredResult::Refused(const std::exception &why) {
    End();
    refused_ = true;
    throw OdbcError("HY001", std::string("the result does not fit in memory: ") + why.what());
}

const unsigned char *StoredResult::Record(uint64_t n) {
    if (n < first_ || n > stored()) {
        return nullptr;
    }
    return rows_->Record(static_cast<uint32_t>(n - first_ + 1));
}

void StoredResult::Release(uint64_t next) {
    if (next > stored() && rows_->count() > 0) {
        first_ = stored() + 1;
        cache_.Reset();
        load_.DropStored();
        rows_->Forget();
    }
}

} // namespace odbc
